/*
 * Maps the image below through a lookup image picked by name from a built-in set and writes the
 * result straight to the output image. A pick, a random draw or a load sets imageFileName;
 * render() then gets the image from preparedLookup(), which caches the decoded and the recoloured
 * form, and a faster table from tableFor() when the picture is large enough. Subclasses change the
 * sets and the recolouring through virtual methods. tableFor() builds its key from state that
 * preparedLookup() leaves behind, so preparedLookup() has to run first.
 */
#include "effects/support/ColorFilter.h"

#include "core/GenericAppComponent.h"
#include "core/SxPropertySet.h"
#include "core/SxRandom.h"
#include "core/SxResourcePack.h"
#include "effects/support/SupportKernels.h"
#include "layers/GlobalRenderLock.h"
#include "ui/kit/base/SxComponent.h"
#include "ui/kit/lists/GenericImageList.h"
#include "ui/kit/tabs/SxMainTabComponent.h"

#include <algorithm>
#include <cmath>

ColorFilter::ColorFilter()
{
    // The lookup name stays "LUT_1" until the layer is randomised.
    ColorFilter::initParameters();
}

void ColorFilter::loadUserContent (GenericImageList*, int index)
{
    const auto names = getResourceGroupNames (getLookupSetName(), false);
    // Tested while still signed: as a size_t, -1 would turn into a huge index.
    if (index < 0 || index >= (int) names.size())
        return;
    imageFileName = names[(size_t) index];
    reportParametersChanged();
    notifyChanged (nullptr);
    updateControls();
}

void ColorFilter::deleteControls()
{
    // The panel owns the list, so the pointer is dropped before the controls go; updateControls()
    // tests it for null.
    imageList = nullptr;
    SupportEffectLayerBase::deleteControls();
}

void ColorFilter::randomize()
{
    seed = randomSeedFloat();
    strength = randomUnitFloat() * 0.35f + 0.65f;
    const auto names = getResourceGroupNames (getLookupSetName(), false);
    const float r = randomUnitFloat();
    // With 10 names, r = 0.37 gives index 3; the min keeps r = 1 on the last name instead of one
    // past it. An empty set leaves the name as it was.
    if (! names.empty())
        imageFileName = names[std::min (names.size() - 1, (size_t) std::floor (r * (float) names.size()))];
    if (! panelPages.empty())
        updateControls();
}

void ColorFilter::addImageList (const juce::String& bounds)
{
    auto* page = getAdjustPage();
    if (page == nullptr)
        return;
    imageList = new GenericImageList (false, false, "0, 0, left + parent.width, top + parent.height", false);
    imageList->setName ("imageList");
    imageList->callback = this;
    imageList->setImageSource (getThumbnailSetName(), {});
    imageList->setColumnCount (4);
    imageList->thumbnailSize = 50;
    imageList->showNumbers = imageList->showSelectionFrame = true;
    imageList->title = "Colors";
    imageList->setSize (256, 200);
    page->addAndMakeVisible (imageList, -1);
    // Set once the list is on the page, because the expression measures against the parent.
    sx::setBounds (*imageList, bounds);
    imageList->build();
}

void ColorFilter::createAdjustPanel()
{
    addAdjustTabHead (true);
    addImageList ("0,40,parent.width,parent.height");
    layOutAdjustRows();
    updateControls();
}

void ColorFilter::updateControls()
{
    if (imageList != nullptr)
        imageList->setSelectedName (imageFileName);
    Layer::updateControls();
}

void ColorFilter::saveParameters (SxPropertySet& set, const LayerSaveOptions* options, int index)
{
    SupportEffectLayerBase::saveParameters (set, options, index);
    setStringProperty (set, "imageFileName", imageFileName);
    setFloatProperty (set, "strength", strength);
}

void ColorFilter::loadParameters (const SxPropertySet& set, const LayerSaveOptions* options, int index)
{
    imageFileName = set.getValue ("imageFileName", juce::String());
    strength = finiteOr (getFloatProperty (set, "strength", 0.0f), 0.0f);
    SupportEffectLayerBase::loadParameters (set, options, index);
}

SxImageRgbaBytes* ColorFilter::loadLookupImage() const
{
    // Only an item of the layer's own set: a stored name never reaches a path.
    const auto names = getResourceGroupNames (getLookupSetName(), false);
    if (imageFileName.isEmpty() || std::find (names.begin(), names.end(), imageFileName) == names.end())
        return nullptr;
    return loadResourceRgbaBytes (getLookupSetName(), imageFileName);
}

SxRef<SxImageRgbaBytes> ColorFilter::preparedLookup()
{
    const auto key = juce::String (getResourcePackVersion()) + "/" + getLookupSetName() + "/" + imageFileName;
    if (key != decodedLookupKey)
    {
        // The loader returns a new buffer, and adopt() hands its ownership to the reference.
        decodedLookup = SxRef<SxImageRgbaBytes>::adopt (loadLookupImage());
        // Stored even when the lookup came back null, so a name that fails is not tried again at
        // each render, only once the pack, set or name changes.
        decodedLookupKey = key;
        // recolouredLookupKey records the tint but not the image, so a new image has to clear the
        // old recoloured copy itself.
        recolouredLookup = {};
    }
    if (! decodedLookup)
        return {};
    const auto preparation = lookupPreparation();
    if (preparation.isEmpty())
        return decodedLookup;
    if (! recolouredLookup || preparation != recolouredLookupKey)
    {
        // Recolouring works on a duplicate: the next tint must start from the decoded texels, not
        // from ones already tinted.
        recolouredLookup = SxRef<SxImageRgbaBytes>::adopt (SxImageRgbaBytes::duplicate (decodedLookup.get()));
        prepareLookup (*recolouredLookup);
        recolouredLookupKey = preparation;
    }
    return recolouredLookup;
}

const sx::LookupGradingTable* ColorFilter::tableFor (const SxImageRgbaBytes& lookup, size_t pixels)
{
    // Below about a table's worth of pixels its layout costs more than it saves.
    constexpr size_t fewestPixels = 512 * 512;
    // 640 x 480 is 307200 pixels and passes the limit of 262144; 600 x 400 is 240000 and goes
    // without a table.
    if (pixels < fewestPixels || lookup.getWidth() != 512 || lookup.getHeight() != 512)
        return nullptr;
    // What the prepared lookup was made from, as preparedLookup keeps it.
    const auto key = decodedLookupKey + "|" + lookupPreparation();
    if (key != tableKey)
    {
        lookupTable.layOut (reinterpret_cast<const uint32_t*> (lookup.getPixels()));
        tableKey = key;
    }
    return lookupTable.isEmpty() ? nullptr : &lookupTable;
}

void ColorFilter::render (LayerRenderContext& context)
{
    Layer::render (context);
    const juce::ScopedLock lock (globalRenderLock);
    // The toning below writes to outputImage directly, so this layer keeps no effect image.
    releaseImage (effectImage);
    setSharedRandomSeed ((int) std::floor ((double) seed * 100000.0));

    if (outputImage != nullptr && context.current != nullptr)
    {
        // The toning reads the image below and writes the output: no copy first.
        if (auto lookup = preparedLookup())
        {
            const auto& below = *context.current;
            // The opacity goes into the kernel, so toning and mixing with the image below are one
            // pass.
            kernels->applyLookup (below, *outputImage, *lookup,
                                  tableFor (*lookup, (size_t) below.getWidth() * (size_t) below.getHeight()),
                                  std::clamp (finiteOr (layerOpacity, 1.0f), 0.0f, 1.0f));
        }
        else
            copyInStrips (*outputImage, *context.current);
    }
    endEffectRender();
}

SxImageRgbaBytes* ColorFilter::getRenderedImage (LayerRenderContext& context)
{
    const auto* below = context.current;
    const bool sameSize = outputImage != nullptr && below != nullptr && outputImage->getWidth() == below->getWidth()
                          && outputImage->getHeight() == below->getHeight();
    // No image below counts as a size mismatch, so such a call renders even when the layer is not
    // dirty.
    if (dirty || ! sameSize)
    {
        render (context);
        dirty = false;
    }
    return outputImage;
}
