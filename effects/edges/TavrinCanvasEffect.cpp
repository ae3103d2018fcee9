/*
 * Makes the paper under the whole picture, either one flat colour or a film built from textures,
 * scratches and two edge passes, and embosses the finished picture with a surface texture.
 * getRenderedImage renders the paper and the relief mask when they are stale but hands the picture
 * below up unchanged; finishingPass later lays the finished picture over that paper and applies
 * the relief. The film's records are drawn from the seed when their lists are empty. Lists and
 * modes are read and replaced together through takeFilmRecords and putFilmRecords, so a save or
 * load can run beside a render. Render and finishing pass share the global render lock.
 */
#include "effects/edges/TavrinCanvasEffect.h"

#include "core/GenericAppComponent.h"
#include "core/SxComposite.h"
#include "core/SxGeometry.h"
#include "core/SxKernelRect.h"
#include "core/SxMaskResample.h"
#include "core/SxParallel.h"
#include "core/SxPlacementHandles.h"
#include "core/SxPropertySet.h"
#include "core/SxRandom.h"
#include "core/SxResample.h"
#include "core/SxResourcePack.h"
#include "effects/edges/CanvasKernels.h"
#include "effects/edges/EdgeTransferMasks.h"
#include "effects/edges/EffectPanelRows.h"
#include "effects/edges/EffectStoredValues.h"
#include "effects/edges/EffectUserItems.h"
#include "layers/GlobalRenderLock.h"
#include "layers/LayerCallback.h"
#include "layers/LayerManager.h"
#include "layers/gpu/GPUImageOpenGLESContext.h"
#include "layers/gpu/GPURunners.h"
#include "ui/kit/base/SxComponent.h"
#include "ui/kit/base/SxImageComponent.h"
#include "ui/kit/base/SxKitArtwork.h"
#include "ui/kit/buttons/SxThreeImageButton.h"
#include "ui/kit/controls/SxColorChipSelectionSlider.h"
#include "ui/kit/controls/SxColorPicker.h"
#include "ui/kit/controls/SxLabelColorPicker.h"
#include "ui/kit/controls/SxLabelImageListSlider.h"
#include "ui/kit/controls/SxLabelSegmentController.h"
#include "ui/kit/controls/SxLabelSlider.h"
#include "ui/kit/lists/GenericImageList.h"
#include "ui/kit/tabs/SxMainTabComponent.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

// The panel's list reads the table that storeCustomPaper writes and removeCustomPaper deletes
// from, so all of them must use this one name.
const char* const TavrinCanvasEffect::customPapersTable = "BackgroundLayerCustomPapers";
const char* const TavrinCanvasEffect::paperTextureGroup = "Paper_Texture_Maps";
const char* const TavrinCanvasEffect::defaultSurfaceTexture = "Texture06_t";

namespace
{
constexpr juce::uint32 opaque (int r, int g, int b) noexcept
{
    return sx::makePixelWord (255, (uint8_t) r, (uint8_t) g, (uint8_t) b);
}

// Two colours stand twice, (136, 93, 40) at 1 and 2 and white at 10 and 11, so with even draws
// each comes up once in six and the others once in twelve. Changing the length means changing the
// 12 and the 11 in paletteEntry.
const juce::uint32 canvasPalette[12] = {
    opaque (55, 21, 9),     opaque (136, 93, 40), opaque (136, 93, 40),   opaque (174, 141, 100),
    opaque (133, 141, 210), opaque (64, 66, 91),  opaque (97, 39, 55),    opaque (163, 105, 87),
    opaque (69, 29, 17),    opaque (10, 8, 5),    opaque (255, 255, 255), opaque (255, 255, 255),
};

juce::uint32 paletteEntry (float r) noexcept
{
    // A draw of 0.5 gives entry 6. The clamp catches a draw of exactly 1, which would give 12, one
    // past the end.
    return canvasPalette[std::clamp ((int) (r * 12.0f), 0, 11)];
}

juce::uint32 withAlpha (juce::uint32 word, int alpha) noexcept
{
    // The alpha sits in the low byte of a pixel word: 0x12345680 with alpha 255 becomes
    // 0x123456ff.
    return (word & 0xffffff00u) | (juce::uint32) (alpha & 0xff);
}

SxSize sizeOf (const SxImageRgbaBytes* image) noexcept
{
    // A null image gives a default size, which is why callers test the sides before they divide or
    // scale by them.
    return image != nullptr ? SxSize { (float) image->getWidth(), (float) image->getHeight() } : SxSize {};
}

/** A new paper-size mask holding mask drawn whole over it (bilinear). */
SxRef<SxImageAlphaByte> paperSizeMask (const SxImageAlphaByte* mask, int w, int h)
{
    // The record masks come at the paper's size, where the draw is a copy.
    if (mask != nullptr && mask->width == w && mask->height == h)
        return SxRef<SxImageAlphaByte>::retain (const_cast<SxImageAlphaByte*> (mask));
    // Reached for a null mask or one of another size. A null mask leaves the new one as its
    // constructor made it; the caller gets a usable mask either way.
    auto result = SxRef<SxImageAlphaByte>::adopt (new SxImageAlphaByte (w, h));
    if (mask != nullptr)
        drawAlphaImageScaled (*result, *mask, SxKernelRect::ofSize (mask->width, mask->height),
                              SxKernelRect::ofSize (w, h), sx::maskBilinear);
    return result;
}

void invertMask (SxImageAlphaByte& mask) noexcept
{
    // The count is formed in size_t, so a large picture cannot overflow an int. A value of 200
    // becomes 55.
    for (size_t i = 0, n = (size_t) mask.width * (size_t) mask.height; i < n; ++i)
        mask.values[i] = (uint8_t) (255 - mask.values[i]);
}

int drawCount (float base, float span) noexcept
{
    // The cast cuts the fraction off: base 1 and span 3 with a draw of 0.7 give 3.1, so 3. Draws
    // below 1 thus give base up to base + span - 1. Each call uses up one number of the shared
    // generator, so its place among the other draws matters.
    return (int) (nextSharedRandomFloat() * span + base);
}
} // namespace

bool canvasReliefRunsOnCpu()
{
    // The policy keeps the CPU form on llvmpipe, where the benchmark shows it well ahead.
    return ! shouldRunOnGPU (GPUStep::bumpMapRelief);
}

//==============================================================================
TavrinCanvasEffect::TavrinCanvasEffect()
{
    // The paper comes from the layer's own settings and the output's size; renderFilm even puts
    // the paper in place of the context's picture, so the pixels below do not enter it.
    dependsOnLayersBelow = false;
    if (auto* app = GenericAppComponent::getInstance())
        placementItem.document = app->getDocument();
    // The list points at a member and does not own it, so nothing may delete its entries.
    placedItems.push_back (&placementItem);
    backgroundColor = opaque (255, 255, 255);
    backgroundColorStrength = 1.0f;
    // This ends in randomize, so a new canvas starts with a random seed, style and colours, and
    // its record lists stay empty until a film is rendered.
    initParameters();
}

TavrinCanvasEffect::~TavrinCanvasEffect()
{
    // The controls point into this object's members: they go first.
    deleteControls();
    releaseRenderImages();
    emptyRecordLists();
    placedItems.clear();
}

void TavrinCanvasEffect::releaseRenderImages() noexcept
{
    releaseImage (paperImage);
    // reliefMask is a raw pointer that owns one reference, so it is given up by hand. It must be
    // nulled afterwards, because renderRelief adopts whatever it finds there.
    if (reliefMask != nullptr)
        reliefMask->decRef();
    reliefMask = nullptr;
}

Layer* TavrinCanvasEffect::clone()
{
    // The new layer takes none of this one's settings: its constructor draws random ones, so a
    // true copy also needs this layer's parameters saved and loaded into it.
    return new TavrinCanvasEffect();
}

void TavrinCanvasEffect::emptyRecordLists()
{
    // Empty lists are the sign for renderFilm to draw new records from the seed. They are put back
    // as a replacement, not as a render's result, so the generation moves on and a render already
    // at work cannot bring its old records back. The three modes pass through unchanged.
    auto records = takeFilmRecords();
    records.edgeList1.clear();
    records.edgeList2.clear();
    records.textureList.clear();
    records.scratchList.clear();
    putFilmRecords (std::move (records), false);
}

TavrinCanvasEffect::FilmRecords TavrinCanvasEffect::takeFilmRecords() const
{
    // Lists, modes and generation are copied under one lock, so they belong together. The values
    // are positional and must keep the order of FilmRecords. The lock is held just for the copy,
    // so a save need not wait for a whole render.
    const juce::ScopedLock lock (recordsLock);
    return { edgeList1,          edgeList2,          textureList,          scratchList,
             edge1CompositeMode, edge2CompositeMode, scratchCompositeMode, recordsGeneration };
}

void TavrinCanvasEffect::putFilmRecords (FilmRecords records, bool fromRender)
{
    // Example: a render takes the lists at generation 4, then a load replaces them and makes it 5.
    // The render's result still carries 4 and is dropped, so the loaded film stays. A render's own
    // result leaves the number alone, since it fills the same lists and does not replace them.
    const juce::ScopedLock lock (recordsLock);
    // A render's draws came from the lists it took: stale once they were replaced.
    if (fromRender && records.generation != recordsGeneration)
        return;
    edgeList1 = std::move (records.edgeList1);
    edgeList2 = std::move (records.edgeList2);
    textureList = std::move (records.textureList);
    scratchList = std::move (records.scratchList);
    edge1CompositeMode = records.edge1CompositeMode;
    edge2CompositeMode = records.edge2CompositeMode;
    scratchCompositeMode = records.scratchCompositeMode;
    if (! fromRender)
        ++recordsGeneration;
}

void TavrinCanvasEffect::initParameters()
{
    edgeColorStrength = 1.0f;
    textureColorStrength = 0.75f;
    scratchColorStrength = 0.75f;
    edgeColor = textureColor = scratchColor = opaque (63, 51, 25);
    ripBumpMaskFileName = defaultSurfaceTexture;
    ripBumpMaskStrength = 0.0f;
    edge1CompositeMode = edge2CompositeMode = scratchCompositeMode = 0;
    // This overwrites the colours and colour strengths set above. The relief strength of 0 and the
    // three modes stay, as randomize does not touch them.
    randomize();
}

void TavrinCanvasEffect::randomize()
{
    // Nothing here seeds a generator with the new value: the seed decides the film's records,
    // while the colours and strengths below are drawn separately. That is why saveParameters
    // stores them beside the seed.
    seed = randomSeedFloat();
    emptyRecordLists();
    backgroundColorStrength = randomUnitFloat() > 0.5f ? 1.0f : 0.0f;
    backgroundColor = randomUnitFloat() > 0.25f ? opaque (255, 255, 255) : opaque (0, 0, 0);
    // The palette serves the three film colours; the background is white for about three draws in
    // four and black otherwise.
    edgeColor = paletteEntry (randomUnitFloat());
    textureColor = paletteEntry (randomUnitFloat());
    scratchColor = paletteEntry (randomUnitFloat());
    // About one draw in four picks the film, the rest the flat colour.
    imageStyleMode = randomUnitFloat() > 0.75f ? 1 : 0;
    // The edge strength lands between 0.75 and 1, for example 0.85 for a draw of 0.4. The scratch
    // and texture strengths run from 0.5 to 0.75 and are halved again when the film is tinted.
    edgeColorStrength = randomUnitFloat() * 0.25f + 0.75f;
    scratchColorStrength = randomUnitFloat() * 0.25f + 0.5f;
    textureColorStrength = randomUnitFloat() * 0.25f + 0.5f;
    ripBumpMaskFileName = defaultSurfaceTexture;
    updateControls();
    // The constructor also comes through here, before the layer need belong to a manager.
    if (layerManager != nullptr)
        layerManager->markAllDirty();
}

void TavrinCanvasEffect::randomizeAll()
{
    // A new seed is all that changes here: colours, style and record lists stay as they are.
    seed = randomSeedFloat();
    updateControls();
    if (layerManager != nullptr)
        layerManager->markAllDirty();
}

juce::Component* TavrinCanvasEffect::createToolPanel()
{
    return panelComponent;
}

void TavrinCanvasEffect::reportEdit()
{
    reportParametersChanged();
    notifyChanged (nullptr);
}

//==============================================================================
void TavrinCanvasEffect::controlChanged (juce::Component* sender)
{
    // Buttons are told apart by name. A null sender has an empty name and takes the plain edit
    // path at the end.
    const auto name = sender != nullptr ? sender->getName() : juce::String();
    // Adding or removing a stored paper changes the user table and not this layer, so this branch
    // returns without reporting an edit.
    if (name == "addDBButton" || name == "removeDBButton")
    {
        if (name == "addDBButton")
            storeCustomPaper();
        else
            removeCustomPaper();
        if (customPapersList != nullptr)
            customPapersList->reloadEntries();
        updateControls();
        return;
    }
    // The seed alone would not change a film whose lists are filled, so they are emptied too and
    // the next film render draws them afresh.
    if (name == "randomButton")
    {
        seed = randomSeedFloat();
        emptyRecordLists();
    }
    layOutStyleRows (false);
    updateControls();
    reportEdit();
}

void TavrinCanvasEffect::loadUserContent (GenericImageList* list, int index)
{
    if (list == nullptr)
        return;
    if (surfaceTextureSlider != nullptr && list == surfaceTextureSlider->getImageList())
    {
        // The index counts the names in the order the resource group gives them, so the picture
        // list must show them in that order. Only the name is stored; renderRelief sees that it
        // differs and loads the texture.
        const auto names = getResourceGroupNames (paperTextureGroup, false);
        if (index < 0 || index >= (int) names.size())
            return;
        ripBumpMaskFileName = names[(size_t) index];
        reportEdit();
        return;
    }
    if (list == customPapersList)
    {
        // The keys are read afresh for each pick, and an index past their end, as after a removal,
        // is ignored.
        const auto keys = sx::edges::listUserItems (customPapersTable);
        if (index < 0 || index >= (int) keys.size())
            return;
        const auto& key = keys[(size_t) index];
        seed = sx::edges::seedFromUserItemKey (key);
        // Needed because loadParameters keeps the present lists when a set has no
        // "edgeDictionary". Emptied first, such an entry gets a film drawn from its seed and not
        // the records of the paper before it.
        emptyRecordLists();
        loadParameters (sx::edges::loadUserItemParameters (customPapersTable, key), nullptr, 0);
        reportEdit();
    }
}

bool TavrinCanvasEffect::storeCustomPaper()
{
    // The key comes from the seed alone, so storing again after a colour change replaces the entry
    // of that seed and does not add a second one.
    const auto key = sx::edges::userItemKey (seed);
    // The thumbnail shows the bare paper: the picture and the relief go into the work image, not
    // into paperImage.
    const auto thumbnail = sx::edges::makeUserItemThumbnail (paperImage);
    SxPropertySet parameters;
    saveParameters (parameters, nullptr, 0);
    return sx::edges::storeUserItem (customPapersTable, key, *thumbnail, parameters,
                                     sx::edges::UserItemWrite::replaceExisting);
}

bool TavrinCanvasEffect::removeCustomPaper()
{
    // The entry goes by the present seed, the same key by which updateControls marks an entry in
    // the list.
    return sx::edges::removeUserItem (customPapersTable, sx::edges::userItemKey (seed));
}

//==============================================================================
void TavrinCanvasEffect::customImageChanged (SxImageRgbaBytes* image, const juce::String& path)
{
    // Both must be missing to count as a removal; an image without a path, or a path without an
    // image, is handled as a change.
    if (image == nullptr && path.isEmpty())
    {
        customImageRemoved();
        return;
    }
    customImageHook();
    reportEdit();
}

void TavrinCanvasEffect::customImageRemoved()
{
    imageStyleMode = 0;
    if (styleControl != nullptr)
    {
        // Setting the segment and then calling controlChanged takes the path of a click on the
        // style control, so rows, controls and the edit report all follow.
        styleControl->setSelectedSegment (0);
        controlChanged (styleControl);
    }
}

void TavrinCanvasEffect::componentMovedOrResized (juce::Component& component, bool, bool)
{
    if (component.getName() != "randomAddDeleteContainer" || customPapersList == nullptr)
        return;
    // Keeps the list 8 below the button row as that row moves: a row at 100 with a height of 44
    // puts the list at 152. This takes over from the fixed 52 given when the panel is built.
    sx::setBounds (*customPapersList, "0, " + juce::String (component.getY() + component.getHeight() + 8)
                                          + ", parent.width, parent.height");
}

//==============================================================================
void TavrinCanvasEffect::placedItemsChanged (bool notify)
{
    // Without notify there is nothing to do, since the item already holds its new geometry.
    if (! notify)
        return;
    updateControls();
    reportEdit();
}

void TavrinCanvasEffect::resetPlacementTo (const SxImageRgbaBytes* image)
{
    const auto size = sizeOf (image);
    placementItem.center = { size.width * 0.5f, size.height * 0.5f };
    placementItem.size = size;
    placementItem.orientation = 0.0;
    // Called last, once centre, size and orientation are all set, so the corners match the new
    // geometry. The other methods that change the item end the same way.
    placementItem.updateCorners();
}

void TavrinCanvasEffect::resetPlacementItem()
{
    // The reset measures against the output image, whereas setSourceImage uses the image it is
    // handed.
    resetPlacementTo (outputImage);
    reportEdit();
}

void TavrinCanvasEffect::setSourceImage (SxImageRgbaBytes* image, bool flag)
{
    Layer::setSourceImage (image, flag);
    resetPlacementTo (image);
}

void TavrinCanvasEffect::mapToImageSize (SxImageRgbaBytes* newImage, SxImageRgbaBytes* oldImage)
{
    Layer::mapToImageSize (newImage, oldImage);
    placementItem.rescale (sizeOf (newImage), sizeOf (oldImage), 1);
    placementItem.updateCorners();
}

void TavrinCanvasEffect::mapFromImageSize (SxImageRgbaBytes* newImage, SxImageRgbaBytes* oldImage)
{
    Layer::mapFromImageSize (newImage, oldImage);
    // The sizes go in the opposite order to mapToImageSize, so the same pair of images rescales
    // the item the other way.
    placementItem.rescale (sizeOf (oldImage), sizeOf (newImage), 1);
    placementItem.updateCorners();
}

//==============================================================================
void TavrinCanvasEffect::saveParameters (SxPropertySet& set, const LayerSaveOptions* options, int index)
{
    // A render hands its filled lists and modes back at once: saved whole or empty.
    const auto film = takeFilmRecords();
    Layer::saveParameters (set, options, index);
    setFloatProperty (set, "seed", seed);
    setIntProperty (set, "imageStyleMode", imageStyleMode);
    sx::writeStoredColour (set, "backgroundColor", backgroundColor);
    setFloatProperty (set, "backgroundColorStrength", backgroundColorStrength);
    setStringProperty (set, "ripBumpMaskFileName", ripBumpMaskFileName);
    setFloatProperty (set, "ripBumpMaskStrength", ripBumpMaskStrength);
    setFloatProperty (set, "edgeColorStrength", edgeColorStrength);
    sx::writeStoredColour (set, "edgeColor", edgeColor);
    setFloatProperty (set, "textureColorStrength", textureColorStrength);
    sx::writeStoredColour (set, "textureColor", textureColor);
    setFloatProperty (set, "scratchColorStrength", scratchColorStrength);
    sx::writeStoredColour (set, "scratchColor", scratchColor);
    // The modes come from the copy taken with the lists, not from the members, which a render may
    // be replacing at this moment.
    setIntProperty (set, "edge1CompositeMode", film.edge1CompositeMode);
    setIntProperty (set, "edge2CompositeMode", film.edge2CompositeMode);
    setIntProperty (set, "scratchCompositeMode", film.scratchCompositeMode);

    const auto source = sizeOf (layerCallback != nullptr ? layerCallback->getSourceImage() : nullptr);
    setFloatProperty (set, "oldDocumentSize.x", source.width);
    setFloatProperty (set, "oldDocumentSize.y", source.height);
    placementItem.saveToPropertySet (set, nullptr);
    // The item always covers the image; without an image there is no ratio,
    // and 1 keeps it covering the next one.
    const float scale = source.height > 0.0f ? placementItem.size.height / source.height : 1.0f;
    // Despite the key's name this is the ratio of the heights, and a load applies it to both
    // sides. An item 1500 high on a source 3000 high is stored as 0.5; loaded over a 2000 by 1000
    // source it becomes 1000 by 500.
    setFloatProperty (set, "placement_scaleX", std::isfinite (scale) ? scale : 1.0f);

    SxPropertySet records;
    // Each list is stored as a count and one numbered prefix per record. loadParameters reads the
    // same names, so the two must be changed together.
    setIntProperty (records, "edgeTransferCount", (int) film.edgeList1.size());
    for (size_t i = 0; i < film.edgeList1.size(); ++i)
        film.edgeList1[i].saveToPropertySet (records, "edgeTransfer" + juce::String ((int) i));
    // This prefix ends in a digit, so the second list starts at "edgeTransfer20". The first list
    // would need 21 records to reach that name; a draw gives it two to four.
    setIntProperty (records, "edgeTransferCount2", (int) film.edgeList2.size());
    for (size_t i = 0; i < film.edgeList2.size(); ++i)
        film.edgeList2[i].saveToPropertySet (records, "edgeTransfer2" + juce::String ((int) i));
    setIntProperty (records, "textureTransferCount", (int) film.textureList.size());
    for (size_t i = 0; i < film.textureList.size(); ++i)
        writeTextureTransfer (film.textureList[i], records, "textureTransfer" + juce::String ((int) i));
    setIntProperty (records, "scratchTransferCount", (int) film.scratchList.size());
    for (size_t i = 0; i < film.scratchList.size(); ++i)
        writeScratchTransfer (film.scratchList[i], records, "scratchTransfer" + juce::String ((int) i));
    // Written for empty lists too, with counts of 0, so a later load clears its lists and the next
    // film render fills them from the seed.
    setNestedSetProperty (set, "edgeDictionary", records);
}

void TavrinCanvasEffect::loadParameters (const SxPropertySet& set, const LayerSaveOptions* options, int index)
{
    Layer::loadParameters (set, options, index);
    seed = sx::readStoredFloat (set, "seed", 0.0f);
    imageStyleMode = set.getIntValue ("imageStyleMode", 0);
    // The strength's presence decides for the colour as well: a set without it gets opaque white,
    // whatever colour it holds.
    if (set.containsKey ("backgroundColorStrength"))
    {
        backgroundColor = sx::readStoredColour (set, "backgroundColor");
        backgroundColorStrength = sx::readStoredFloat (set, "backgroundColorStrength", 0.0f);
    }
    else
    {
        backgroundColor = opaque (255, 255, 255);
        backgroundColorStrength = 1.0f;
    }
    // A set without a name gets "mint", not the default texture that initParameters uses.
    ripBumpMaskFileName = set.getValue ("ripBumpMaskFileName", "mint");
    // Resource names are looked up without their extension, so a stored "mint.jpg" must become
    // "mint". Both endings are four characters long with the dot.
    if (ripBumpMaskFileName.endsWith (".jpg") || ripBumpMaskFileName.endsWith (".png"))
        ripBumpMaskFileName = ripBumpMaskFileName.dropLastCharacters (4);
    ripBumpMaskStrength = sx::readStoredFloat (set, "ripBumpMaskStrength", 0.0f);
    edgeColorStrength = sx::readStoredFloat (set, "edgeColorStrength", 0.0f);
    edgeColor = sx::readStoredColour (set, "edgeColor");
    textureColorStrength = sx::readStoredFloat (set, "textureColorStrength", 0.0f);
    textureColor = sx::readStoredColour (set, "textureColor");
    scratchColorStrength = sx::readStoredFloat (set, "scratchColorStrength", 0.0f);
    scratchColor = sx::readStoredColour (set, "scratchColor");
    // Modes and lists are changed in this copy and put back in one step below, so a render or save
    // never sees half of a loaded film.
    auto film = takeFilmRecords();
    film.edge1CompositeMode = set.getIntValue ("edge1CompositeMode", 0);
    film.edge2CompositeMode = set.getIntValue ("edge2CompositeMode", 0);
    film.scratchCompositeMode = set.getIntValue ("scratchCompositeMode", 0);

    placementItem.loadFromPropertySet (set, nullptr);
    const auto source = sizeOf (layerCallback != nullptr ? layerCallback->getSourceImage() : nullptr);
    const float v = sx::readStoredFloat (set, "placement_scaleX", 1.0f);
    // Without a source image there is nothing to scale by, and the item keeps the size it was
    // loaded with.
    if (source.width > 0.0f && source.height > 0.0f)
        placementItem.size = { v * source.width, v * source.height };
    placementItem.updateCorners();

    SxPropertySet records;
    // A set without this dictionary leaves the present records in place; callers that want a new
    // film must empty the lists beforehand.
    if (getNestedSetProperty (set, "edgeDictionary", records))
    {
        film.edgeList1.clear();
        film.edgeList2.clear();
        film.textureList.clear();
        film.scratchList.clear();
        const int edges1 = sx::storedRecordCount (records, "edgeTransferCount", "edgeTransfer");
        for (int i = 0; i < edges1; ++i)
        {
            film.edgeList1.emplace_back();
            film.edgeList1.back().loadFromPropertySet (records, "edgeTransfer" + juce::String (i));
        }
        const int edges2 = sx::storedRecordCount (records, "edgeTransferCount2", "edgeTransfer2");
        for (int i = 0; i < edges2; ++i)
        {
            film.edgeList2.emplace_back();
            film.edgeList2.back().loadFromPropertySet (records, "edgeTransfer2" + juce::String (i));
        }
        const int textures = sx::storedRecordCount (records, "textureTransferCount", "textureTransfer");
        for (int i = 0; i < textures; ++i)
        {
            film.textureList.emplace_back();
            readTextureTransfer (film.textureList.back(), records, "textureTransfer" + juce::String (i));
        }
        const int scratches = sx::storedRecordCount (records, "scratchTransferCount", "scratchTransfer");
        for (int i = 0; i < scratches; ++i)
        {
            film.scratchList.emplace_back();
            readScratchTransfer (film.scratchList.back(), records, "scratchTransfer" + juce::String (i));
        }
    }
    // Put back as a replacement, so a render that took the old lists cannot overwrite the loaded
    // ones when it ends.
    putFilmRecords (std::move (film), false);
    updateControls();
}

//==============================================================================
void TavrinCanvasEffect::render (LayerRenderContext& context)
{
    Layer::render (context);
    beforeRenderHook (context);

    // Held through the film and the relief, because finishingPass may take paperImage away and
    // works under the same lock.
    const juce::ScopedLock lock (globalRenderLock);
    if (outputImage == nullptr)
    {
        releaseImage (paperImage);
        return;
    }
    // A paper of the right size that nobody else holds is cleared in place:
    // a fresh one costs a large allocation and its page faults every render.
    const bool reusable = paperImage != nullptr && paperImage->getReferenceCount() == 1
                          && paperImage->getWidth() == outputImage->getWidth()
                          && paperImage->getHeight() == outputImage->getHeight();
    if (! reusable)
    {
        releaseImage (paperImage);
        paperImage = new SxImageRgbaBytes (outputImage->getWidth(), outputImage->getHeight());
        // -1 means that the paper is not known to hold one colour, so a new paper is always filled
        // in the flat style.
        paperFill = -1;
    }
    else if (imageStyleMode != 0 && imageStyleMode != 1)
    {
        paperImage->clear(); // the colour and the film fill every pixel anyway
        paperFill = -1;
    }
    // A paper that still holds the colour is not filled again: a change below
    // the canvas or above it leaves the colour as it was.
    const auto colour = withAlpha (backgroundColor, sx::edges::alphaFromStrength (backgroundColorStrength));
    // The comparison is made in 64 bits so that -1 differs from every pixel word: opaque white is
    // 0xffffffff, which would equal -1 in 32 bits.
    const bool fill = imageStyleMode == 0 && paperFill != (juce::int64) colour;
    // The layer pass hands the picture below up as it is: the output only
    // gives the paper its size.
    if (fill)
    {
        const int w = outputImage->getWidth();
        auto* pixels = reinterpret_cast<juce::uint32*> (paperImage->getPixels());
        // The bands split the rows without overlap, so the threads fill separate parts of the
        // paper and need no lock.
        sx::parallelRows (0, outputImage->getHeight(), sx::rowsForPixels (w), [&] (int y0, int y1) {
            std::fill (pixels + (size_t) y0 * (size_t) w, pixels + (size_t) y1 * (size_t) w, colour);
        });
    }
    // Noted whether or not the fill ran. finishingPass also relies on this value, reading one row
    // of the colour in place of the paper, so whatever draws on the paper must set it back to -1.
    if (imageStyleMode == 0)
        paperFill = (juce::int64) colour;
    else if (imageStyleMode == 1)
    {
        paperFill = -1;
        renderFilm (context);
    }

    // This prepares the relief mask and leaves the paper untouched; the embossing happens on the
    // work image in finishingPass.
    renderRelief (context);
}

// Builds the film bottom up: ground, textures, scratches, first edges, second edges. Each pass
// reads what the ones before it left on the paper. All draws come from one seeded generator, so a
// stored seed gives the same film only while counts, records and modes are drawn in this order.
void TavrinCanvasEffect::renderFilm (const LayerRenderContext& context)
{
    // The render works on its own copy of the lists and hands the filled ones back.
    auto film = takeFilmRecords();
    auto& paper = *paperImage;
    const int w = paper.getWidth(), h = paper.getHeight();
    // The masks are built at the paper's size.
    LayerRenderContext sized = context;
    sized.current = paperImage;

    // Records of one film often share pictures: each is read once.
    const sx::edges::ScopedTransferPictures pictures;
    // The film's ground is opaque whatever the background strength; that slider belongs to the
    // flat style, and layOutStyleRows hides it for the film.
    paper.fill (withAlpha (backgroundColor, 255));
    // The product in single precision, as the custom paper's key forms it.
    setSharedRandomSeed (truncateCoordinate (std::floor (seed * 100000.0f)));

    using sx::edges::MergeRule;
    // F2: textures.
    if (film.textureList.empty())
        for (int i = drawCount (1.0f, 2.0f); i > 0; --i)
        {
            // One or two records, drawn just for an empty list: a loaded film, or one drawn by an
            // earlier render, keeps its textures.
            film.textureList.emplace_back();
            randomizeTextureTransfer (film.textureList.back());
        }
    // Each pass's pictures decoded at once, one a thread, before its masks
    // are built in turn: a new film reads a dozen of them from the pack.
    findTextureTransferPictures (film.textureList, sized);
    {
        // Screen never darkens: two records of 128 at the same spot give about 192, and a record
        // of 0 leaves the others as they are.
        auto merged = sx::edges::mergedListMask (
            film.textureList.size(),
            [&] (size_t i) {
                return buildTextureTransferMask (film.textureList[i], sized);
            },
            MergeRule::screen);
        auto mask = paperSizeMask (merged.get(), w, h);
        // Inverted so that the tint goes where the merged texture is dark: 40 becomes 215. When
        // the sizes match, mask and merged are one object and both change here; merged is not read
        // again.
        invertMask (*mask);
        // Half the slider's strength, because the same colour goes on twice, first as a plain fill
        // and then as an overlay. At 0.75 each step gets the alpha for 0.375.
        const auto colour = withAlpha (textureColor, sx::edges::alphaFromStrength (textureColorStrength * 0.5));
        paper.fillColourThroughMask (colour, *mask);
        overlayTintThroughMask (paper, paper, *mask, colour);
    }

    // F3: scratches.
    if (film.scratchList.empty())
    {
        // One to three records, followed by the mode, and only when the list is empty.
        for (int i = drawCount (1.0f, 3.0f); i > 0; --i)
        {
            film.scratchList.emplace_back();
            randomizeScratchTransfer (film.scratchList.back());
        }
        // Gives 0 to 8. The draw also moves the shared generator on, so removing it would change
        // the edges drawn next from the same seed.
        film.scratchCompositeMode = (int) (nextSharedRandomFloat() * 9.0f);
    }
    findScratchTransferPictures (film.scratchList, sized);
    {
        // Multiply where the textures use screen: a record of 255 changes nothing and one of 0
        // wins, so the dark marks of every record survive. After the inversion they are what takes
        // the scratch colour.
        auto merged = sx::edges::mergedListMask (
            film.scratchList.size(),
            [&] (size_t i) {
                return buildScratchTransferMask (film.scratchList[i], sized);
            },
            MergeRule::multiply);
        auto mask = paperSizeMask (merged.get(), w, h);
        invertMask (*mask);
        const auto colour = withAlpha (scratchColor, sx::edges::alphaFromStrength (scratchColorStrength * 0.5));
        paper.fillColourThroughMask (colour, *mask);
        overlayTintThroughMask (paper, paper, *mask, colour);
    }

    // F4 and F5: the first edge pass, drawn ten per cent larger about the centre.
    auto fillEdges = [] (std::vector<OutsideEdgeCompositeTransfer>& list, int& mode) {
        // List and mode are drawn together or not at all, so records that were kept or loaded keep
        // their mode too.
        if (! list.empty())
            return;
        // Two to four records.
        for (int i = drawCount (2.0f, 3.0f); i > 0; --i)
        {
            list.emplace_back();
            list.back().randomize();
        }
        // Gives 2 to 8: a draw of 0.5 makes 5.5, cut to 5.
        mode = (int) (nextSharedRandomFloat() * 7.0f + 2.0f);
    };
    SxPlacement enlarged;
    enlarged.center = { (float) w * 0.5f, (float) h * 0.5f };
    enlarged.orientation = 0.0;
    // A paper of 1000 by 800 gets edges of 1100 by 880 about the same centre, so 50 at the left
    // and right and 40 at the top and bottom fall outside it.
    enlarged.size = { (float) (1.1 * (double) w), (float) (1.1 * (double) h) };
    enlarged.updateCorners();

    auto enlargedEdgeMask = [&] (std::vector<OutsideEdgeCompositeTransfer>& list) {
        // The fields are gathered first so that the pictures of all records can be found in one
        // go; buildMask then runs record by record.
        std::vector<CompositeTransferRecord> fields;
        for (const auto& record : list)
            fields.push_back (record.getFields());
        sx::edges::findPicturesAtOnce (fields, sized, EdgeCompositeTransfer::pictureSet,
                                       EdgeCompositeTransfer::previewPictureSet);
        auto merged = sx::edges::mergedListMask (
            list.size(),
            [&] (size_t i) {
                // Each record's own mask is its first picture minus the second; the screen rule
                // then joins the records, so an edge set in one of them stays set.
                return list[i].buildMask (sized);
            },
            MergeRule::screen);
        auto edges = paperSizeMask (merged.get(), w, h);
        // A separate mask, since the placement reads edges while it writes this one.
        auto placed = SxRef<SxImageAlphaByte>::adopt (new SxImageAlphaByte (w, h));
        sx::edges::placeMaskInStrips (enlarged, *placed, *edges);
        return placed;
    };

    fillEdges (film.edgeList1, film.edge1CompositeMode);
    {
        auto placed = enlargedEdgeMask (film.edgeList1);
        // F6
        paper.fillColourThroughMask (withAlpha (edgeColor, sx::edges::alphaFromStrength (edgeColorStrength)), *placed);
    }

    // F7 and F8: the second edge pass and its blend.
    fillEdges (film.edgeList2, film.edge2CompositeMode);
    {
        // The list and mode were drawn separately, so this edge differs from the first. It shares
        // the edge colour and strength but is blended by its mode over the first edge.
        auto placed = enlargedEdgeMask (film.edgeList2);
        blendEdgeMode (paper, *placed, edgeColor, edgeColorStrength, film.edge2CompositeMode);
    }
    // Handed back after the last pass with modes and records complete, so the next render and a
    // save use this very film. If the lists were replaced meanwhile, the result is dropped.
    putFilmRecords (std::move (film), true);
}

void TavrinCanvasEffect::renderRelief (const LayerRenderContext& context)
{
    // The resource option is a percentage: "150" gives 1.5. Missing, zero or non-numeric text
    // leaves the scale at 1.
    reliefScale = 1.0f;
    const auto option = getResourceOptionData (paperTextureGroup, ripBumpMaskFileName);
    if (ripBumpMaskFileName.isNotEmpty() && option.isNotEmpty())
        if (const int v = option.getIntValue(); v != 0)
            reliefScale = (float) v / 100.0f;

    // previous takes over the reference and the member is null from here on. If there is no
    // texture or no paper, the early return leaves it null and finishingPass applies no relief;
    // previous frees the old mask on its own.
    SxRef<SxImageAlphaByte> previous = SxRef<SxImageAlphaByte>::adopt (std::exchange (reliefMask, nullptr));
    // The texture is loaded again only for a new name or when the last load gave nothing, so a
    // failed load is tried at every render.
    if (! surfaceTexture || surfaceTextureName != ripBumpMaskFileName)
    {
        surfaceTexture =
            SxRef<SxImageAlphaByte>::adopt (loadResourceAlphaByte (paperTextureGroup, ripBumpMaskFileName));
        surfaceTextureName = ripBumpMaskFileName;
    }
    if (! surfaceTexture || paperImage == nullptr)
        return;
    // The tiling writes every value, so a mask of the right size is reused as
    // it is, and kept untouched when it was tiled from the same texture at the same scale.
    const double tileScale = (double) context.scale * 0.5;
    if (previous && previous->getReferenceCount() == 1 && previous->width == paperImage->getWidth()
        && previous->height == paperImage->getHeight())
    {
        reliefMask = previous.release();
        // The size was checked above, so with the same texture and scale the values would come out
        // the same and tiling can be skipped.
        if (reliefTiledFrom.get() == surfaceTexture.get() && reliefTileScale == tileScale)
            return;
    }
    else
    {
        reliefMask = new SxImageAlphaByte (paperImage->getWidth(), paperImage->getHeight());
    }
    tileAlphaImageScaled (*reliefMask, *surfaceTexture, 0.0, 0.0, tileScale);
    // Holding a reference keeps the old texture alive, so a new one cannot appear at its address
    // and pass the pointer comparison above by chance.
    reliefTiledFrom = surfaceTexture;
    reliefTileScale = tileScale;
}

void TavrinCanvasEffect::lastResultReused (LayerRenderContext&)
{
    // getRenderedImage writes the same 0, so the layers above read one value whether this layer
    // was rendered or its last result reused.
    if (layerManager != nullptr)
        setIntProperty (layerManager->settings, "InsideEdge_Created", 0);
}

SxImageRgbaBytes* TavrinCanvasEffect::getRenderedImage (LayerRenderContext& context)
{
    const auto* below = context.current;
    // A missing output or picture counts as a different size, which forces a render even when the
    // layer is not marked dirty.
    const bool sameSize = outputImage != nullptr && below != nullptr && outputImage->getWidth() == below->getWidth()
                          && outputImage->getHeight() == below->getHeight();
    if (dirty || ! sameSize)
    {
        render (context);
        dirty = false;
    }
    if (layerManager != nullptr)
        setIntProperty (layerManager->settings, "InsideEdge_Created", 0);
    // Nothing above writes into the picture it reads, so the picture below
    // goes up itself rather than a copy of it.
    return below != nullptr && outputImage != nullptr ? context.current : outputImage;
}

SxImageRgbaBytes* TavrinCanvasEffect::finishingPass (LayerRenderContext& context)
{
    const juce::ScopedLock lock (globalRenderLock);
    // A full-size pass composites straight onto the paper: the layers are
    // rendered again after it, so the paper is not needed twice, and a third
    // picture-sized buffer would raise the save's peak memory by a third.
    const auto whole = context.current != nullptr
                           ? SxKernelRect::ofSize (context.current->getWidth(), context.current->getHeight())
                           : SxKernelRect();
    // Clipped before the comparison, so a rectangle larger than the picture still counts as the
    // whole of it.
    auto wanted = context.rectangle;
    if (context.current != nullptr)
        clipRectToBounds (wanted, whole);
    // The paper may be given up only if intermediates are to be released, nobody else holds it,
    // and the pass covers a picture of exactly its size; otherwise a later pass or another holder
    // would miss it.
    const bool ontoPaper = context.releaseIntermediates && context.current != nullptr && paperImage != nullptr
                           && paperImage->getReferenceCount() == 1
                           && paperImage->getWidth() == context.current->getWidth()
                           && paperImage->getHeight() == context.current->getHeight() && wanted == whole;
    if (ontoPaper)
    {
        releaseWorkImage();
        // paperImage is null from here, which steers the code below into its second branch:
        // nothing is copied, and the picture is laid over the paper where it stands.
        workImage = std::exchange (paperImage, nullptr);
        dirty = true; // the next pass makes a new paper
    }
    else
        prepareWorkImage (context);
    if (workImage == nullptr || context.current == nullptr)
        return nullptr;

    auto rect = context.rectangle;
    const int w = workImage->getWidth(), h = workImage->getHeight();
    clipRectToBounds (rect, SxKernelRect::ofSize (w, h));
    auto sizeOfWork = [w, h] (const SxImageRgbaBytes* image) {
        return image != nullptr && image->getWidth() == w && image->getHeight() == h;
    };
    // The row walk writes every pixel of the work image, so it needs the whole rectangle and three
    // images of one size; anything else takes the slower path below.
    if (rect == SxKernelRect::ofSize (w, h) && sizeOfWork (paperImage) && sizeOfWork (context.current))
    {
        // The whole picture: each row is the paper with the picture laid over
        // it in one walk. A paper of one colour is read from one row of the
        // colour, which stays in the cache, instead of from the paper.
        std::vector<juce::uint32> colourRow;
        // paperFill is 0 or more only while the paper holds that one colour. A film has -1 and is
        // read row by row from the paper itself.
        if (paperFill >= 0)
            colourRow.assign ((size_t) w, (juce::uint32) paperFill);
        sx::parallelRows (0, h, sx::rowsForPixels (w), [&] (int y0, int y1) {
            for (int y = y0; y < y1; ++y)
            {
                const auto* under = colourRow.empty() ? paperImage->getLinePointer (y)
                                                      : reinterpret_cast<const uint8_t*> (colourRow.data());
                sx::compositeRowOverOnto (workImage->getLinePointer (y), under, context.current->getLinePointer (y), w,
                                          1.0f);
            }
        });
    }
    else
    {
        // The paper must go in first, as the picture is laid over what the work image holds. Both
        // steps keep to the clipped rectangle.
        if (paperImage != nullptr)
            copyRgbaImageRegion (*workImage, *paperImage, rect, { rect.left, rect.top });
        workImage->compositeOver (*context.current, &rect);
    }

    if (reliefMask != nullptr)
    {
        // For a texture scale of 1.5 and a slider at 0.4 the depth is 9; a slider at 0 gives 0.
        const float depth = reliefScale * 15.0f * ripBumpMaskStrength;
        const float bumpScale = context.scale + 1.0f;
        // The GPU is tried only where the policy allows it, and a false result falls through to
        // the CPU form, so the relief is applied by one of them and not by both.
        const bool onGpu = ! canvasReliefRunsOnCpu()
                           && renderBumpMapReliefDefaultLight (*workImage, reliefMask, bumpScale, depth, 1.0f, 1.0f);
        if (onGpu)
            resetSharedGLContextUseCount();
        else
            renderReliefOnCpu (*workImage, *reliefMask, bumpScale, -45.0f, 55.0f, depth, 1.0f, 1.0f, reliefWeights);
    }
    return workImage;
}

//==============================================================================
// Settings panel

SxMainTabComponent* TavrinCanvasEffect::getAdjustPage() const noexcept
{
    // Null until the panel is built, which is how the control methods find out that they have
    // nothing to refresh.
    return panelPages.empty() ? nullptr : panelPages.front();
}

void TavrinCanvasEffect::createAdjustPanel()
{
    // The base class makes the page that the rows below are added to, so it must run first.
    Layer::createAdjustPanel();
    auto* page = getAdjustPage();
    if (page == nullptr)
        return;
    auto* main = GenericAppComponent::getInstance();
    const int tabWidth = page->getWidth();
    sx::edges::prepareAdjustTab (*page);

    // The style row: the style segments and the background colour chip.
    styleRow = new SxComponent ("backgroundStyleRow");
    sx::setBounds (*styleRow, "0, 0, left + parent.width, top + 60");
    page->addRow (styleRow, true);

    // The control writes the segment's index straight into imageStyleMode, so the order of the
    // segments fixes the meaning: 0 is the solid colour, 1 the film.
    styleControl =
        new SxLabelSegmentController ("imageStyleSegmentController", "Background Style", &imageStyleMode, 0, false);
    styleControl->changedCallback = this;
    styleControl->setSize (tabWidth, 53);
    styleControl->setDefaultTooltip ({});
    styleControl->addSegments (" ", 2);
    styleControl->addSegmentTooltip (
        "Changes the background to a solid color. Select the box to bring up the color picker.");
    styleControl->addSegmentTooltip ("Changes the background to film");
    const std::pair<const char*, int> icons[] = { { "backgroundStyleSolid.png", 38 },
                                                  { "backgroundStyleFilm.png", 120 } };
    for (auto [picture, x] : icons)
    {
        auto* icon = new SxImageComponent (juce::String ("styleIcon") + juce::String (x));
        icon->setImage (SxKitArtwork::get (picture), juce::RectanglePlacement::stretchToFit);
        // The icons lie on top of the segments, and a click on one has to reach the segment
        // underneath.
        icon->setInterceptsMouseClicks (false, false);
        icon->setBounds (x, 18, 30, 30);
        styleControl->addAndMakeVisible (icon, -1);
    }
    styleControl->setSize (180, styleControl->getHeight());
    styleControl->buildSegments();
    styleRow->addAndMakeVisible (styleControl, -1);

    backgroundColorChip = new SxLabelColorPicker ("backgroundColorChip", "Background Color", &backgroundColor, false);
    backgroundColorChip->owner = this;
    backgroundColorChip->setSize (tabWidth, 35);
    if (auto* label = backgroundColorChip->getLabel())
        label->setVisible (false);
    if (auto* picker = backgroundColorChip->getPicker())
        sx::setBounds (*picker, "0, 0, left + parent.width, top + parent.height");
    styleRow->addAndMakeVisible (backgroundColorChip, -1);
    sx::setBounds (*backgroundColorChip, "parent.width - 50, 8, left + 50, top + 49");
    // Shown for the flat style and the film alike, since both start from the background colour.
    backgroundColorChip->setVisible (imageStyleMode < 2);

    backgroundStrengthSlider = new SxLabelSlider ("backgroundColorStrengthSlider", main, "Background Strength", 0);
    // The sliders work on the layer's members through pointers, so the panel must not outlive the
    // layer.
    backgroundStrengthSlider->setValuePointer (&backgroundColorStrength);
    backgroundStrengthSlider->addSliderListener (this);
    backgroundStrengthSlider->getSliderBase()->setTooltip ("Background paper strength.");
    page->appendRow (backgroundStrengthSlider);

    surfaceTextureSlider = new SxLabelImageListSlider (
        "bumpMaskImageList", main, "Surface Texture", "Thumbnail_Paper_Texture_Maps", "Surface Texture", true, true,
        "0, 0, left + parent.width, top + parent.height", false, true, false);
    surfaceTextureSlider->setValuePointer (&ripBumpMaskStrength);
    surfaceTextureSlider->addSliderListener (this);
    if (auto* list = surfaceTextureSlider->getImageList())
    {
        list->callback = this;
        list->setColumnCount (2);
    }
    surfaceTextureSlider->selectImageByName (ripBumpMaskFileName);
    surfaceTextureSlider->selectedNamePointer = &ripBumpMaskFileName;
    page->appendRow (surfaceTextureSlider);

    const std::tuple<SxColorChipSelectionSlider**, const char*, const char*, float*, juce::uint32*> colourRows[] = {
        { &edgeColorSlider, "edgeColorSlider", "Edge Color", &edgeColorStrength, &edgeColor },
        { &textureColorSlider, "textureColorSlider", "Texture Color", &textureColorStrength, &textureColor },
        { &scratchColorSlider, "scratchColorSlider", "Scratch Color", &scratchColorStrength, &scratchColor },
    };
    // slot is the address of the member pointer, so each new slider is kept in its own member,
    // where layOutStyleRows can fade it. The strength pointer goes to the slider and the colour
    // pointer to its chip.
    for (auto [slot, id, title, strength, colour] : colourRows)
    {
        auto* slider = new SxColorChipSelectionSlider (id, main, title, colour, false);
        slider->setValuePointer (strength);
        slider->addSliderListener (this);
        slider->owner = this;
        *slot = slider;
        page->appendRow (slider);
    }

    // The layer goes in as the listener of the row and its buttons; deleteControls has to undo
    // both.
    auto row =
        sx::edges::buildRandomAddRemoveRow (tabWidth, "Generate New Background", "Generates a background.", this, this);
    randomAddRemoveRow = row.row;
    page->addRow (randomAddRemoveRow, true);
    page->setSpaceAfter (randomAddRemoveRow, 10);

    customPapersList = new GenericImageList (false, false, "0, 0, left + parent.width, top + parent.height", false);
    customPapersList->setName ("customPapersList");
    customPapersList->callback = this;
    customPapersList->setImageSource (customPapersTable, sx::edges::userItemDatabase);
    customPapersList->setColumnCount (4);
    customPapersList->thumbnailSize = 50;
    customPapersList->showNumbers = customPapersList->showSelectionFrame = customPapersList->insetThumbnails = true;
    customPapersList->title = "Colors";
    customPapersList->setSize (256, 200);
    page->addAndMakeVisible (customPapersList, -1);
    sx::setBounds (*customPapersList, "0,52,parent.width,parent.height");
    // Built last, after the source table, column count and thumbnail size are set.
    customPapersList->build();

    page->layoutRows();
    // Placed without animation first, so the panel opens with the right rows for the present
    // style.
    layOutStyleRows (true);
    updateControls();
}

void TavrinCanvasEffect::layOutStyleRows (bool building)
{
    auto* page = getAdjustPage();
    if (page == nullptr || page->controller == nullptr)
        return;
    auto& c = *page->controller;
    // Fades still queued from an earlier style are dropped, or they would run along with the new
    // ones.
    c.clearFadeQueue();
    c.queueFade (backgroundStrengthSlider, imageStyleMode == 0);
    const bool film = imageStyleMode == 1;
    // The flat style shows the strength slider, the film shows these five rows, and any other
    // style shows neither. The casts give the list one element type.
    for (juce::Component* row : { (juce::Component*) edgeColorSlider, (juce::Component*) textureColorSlider,
                                  (juce::Component*) scratchColorSlider, (juce::Component*) randomAddRemoveRow,
                                  (juce::Component*) customPapersList })
        c.queueFade (row, film);
    if (building)
        page->animateRows (0, true);
    else
        page->animateRows (400, false);
}

void TavrinCanvasEffect::controlsShown()
{
    if (auto* page = getAdjustPage())
    {
        // Nothing is queued anew here: the rows are laid out again with the visibility they
        // already have.
        if (page->controller != nullptr)
            page->controller->clearFadeQueue();
        page->animateRows (400, false);
    }
}

void TavrinCanvasEffect::updateControls()
{
    Layer::updateControls();
    // Loading and randomising call this whether or not a panel exists, even from the constructor,
    // so a missing page or control is a normal case.
    if (getAdjustPage() == nullptr || styleControl == nullptr)
        return;
    // Marks the stored paper whose key matches the present seed. After the random button there is
    // normally no such entry.
    if (customPapersList != nullptr)
        customPapersList->setSelectedName (sx::edges::userItemKey (seed));
    if (backgroundColorChip != nullptr)
        backgroundColorChip->setVisible (imageStyleMode < 2);
    layOutStyleRows (false);
}

void TavrinCanvasEffect::deleteControls()
{
    // The listeners come off while the row still exists. The destructor calls this again after the
    // panel may already have gone; the pointer is then null and this step is skipped.
    if (randomAddRemoveRow != nullptr)
    {
        randomAddRemoveRow->removeComponentListener (this);
        for (auto* child : randomAddRemoveRow->getChildren())
            if (auto* button = dynamic_cast<juce::Button*> (child))
                button->removeListener (this);
    }
    // All pointers are cleared before the base class deletes the controls, so a callback during
    // the deletion finds null and updateControls returns early.
    customPapersList = nullptr;
    styleControl = nullptr;
    styleRow = nullptr;
    backgroundStrengthSlider = nullptr;
    surfaceTextureSlider = nullptr;
    backgroundColorChip = nullptr;
    edgeColorSlider = textureColorSlider = scratchColorSlider = nullptr;
    randomAddRemoveRow = nullptr;
    Layer::deleteControls();
}
