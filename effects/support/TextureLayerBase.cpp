/*
 * Turns a seed into transfer records, the records into one merged alpha mask, and the mask into a
 * styled version of the picture below. A render runs these stages in that order and reuses records
 * and mask that are still there, so whoever changes the seed has to drop both, and whoever
 * replaces the records has to drop the mask. The panel and the loaders may replace the records
 * while a render is drawing its own; recordsLock and a generation count settle which list stays.
 * Stored textures carry their records along with a key made from the seed.
 */
#include "effects/support/TextureLayerBase.h"

#include "core/GenericAppComponent.h"
#include "core/SxPixelWord.h"
#include "core/SxPropertySet.h"
#include "core/SxRandom.h"
#include "effects/edges/EffectPanelRows.h"
#include "effects/edges/EffectStoredValues.h"
#include "effects/edges/EffectUserItems.h"
#include "layers/GlobalRenderLock.h"
#include "ui/kit/base/SxComponent.h"
#include "ui/kit/controls/SxColorPickerStandAlone.h"
#include "ui/kit/controls/SxLabelComboBox.h"
#include "ui/kit/controls/SxLabelSlider.h"
#include "ui/kit/lists/GenericImageList.h"
#include "ui/kit/tabs/SxMainTabComponent.h"

#include <algorithm>
#include <cmath>

namespace
{
const juce::uint32 white = sx::makePixelWord (255, 255, 255, 255);

// The name may sit on the combo box itself or on the labelled control around it, so both are
// tried. A true result also proves that sender is a juce::ComboBox, which the static_cast in
// controlChanged relies on.
bool isStyleBox (const juce::Component* sender)
{
    if (dynamic_cast<const juce::ComboBox*> (sender) == nullptr)
        return false;
    const auto* parent = sender->getParentComponent();
    return sender->getName() == "styleComboBox" || (parent != nullptr && parent->getName() == "styleComboBox");
}
} // namespace

TextureLayerBase::TextureLayerBase (const TextureLayerKind& k)
    : kind (k)
{
    TextureLayerBase::initParameters();
}

TextureLayerBase::~TextureLayerBase()
{
    // The controls point into this object: they go first.
    deleteControls();
    textureMask = {};
}

// Calls the base's randomize by name, not this class's own, so strength and colorStyle are not
// drawn here. In a new object they keep their initialisers, 0.6 and the Mask style.
void TextureLayerBase::initParameters()
{
    textureColorStrength = 1.0f;
    textureColor = white;
    textureMask = {};
    SupportEffectLayerBase::randomize();
}

void TextureLayerBase::randomize()
{
    seed = randomSeedFloat();
    // A draw of 0.5 gives 0.5 x 0.35 + 0.45 = 0.625; draws from 0 to 1 keep strength between 0.45
    // and 0.8.
    strength = randomUnitFloat() * 0.35f + 0.45f;
    // Picks between the first two styles: a draw of 0.3 gives 0 (Mask), one of 0.7 gives 1
    // (Color). Negative and Difference come from the panel or a stored layer.
    colorStyle = (int) std::floor (randomUnitFloat() * 2.0f);
    dropRecords();
    if (! panelPages.empty())
        updateControls();
}

// The two go together: an empty list is what makes ensureTransfers draw again, and
// buildTextureMask compares size and picture set but not records, so a mask left here would go on
// showing the old texture.
void TextureLayerBase::dropRecords()
{
    textureMask = {};
    replaceRecords ({});
}

void TextureLayerBase::replaceRecords (std::vector<CompositeTransferRecord> records)
{
    const juce::ScopedLock lock (recordsLock);
    transfers = std::move (records);
    // Counted even when the new list is empty, since a render that is drawing records could not
    // tell that change from the empty list it started with.
    ++recordsGeneration;
}

// Returns a copy made while the lock is held, so callers can take their time over it without
// keeping other threads waiting.
std::vector<CompositeTransferRecord> TextureLayerBase::takeRecords() const
{
    const juce::ScopedLock lock (recordsLock);
    return transfers;
}

// Record i is read under the prefix "edgeTransfer" plus i, as writeRecords names them. A set that
// yields a count of zero gives an empty list, which a later render fills from the seed.
std::vector<CompositeTransferRecord> TextureLayerBase::readRecords (const SxPropertySet& set) const
{
    std::vector<CompositeTransferRecord> records ((size_t) sx::storedRecordCount (set, "edgeTransferCount", "edgeTransfer"));
    for (size_t i = 0; i < records.size(); ++i)
        kind.readRecord (records[i], set, "edgeTransfer" + juce::String ((int) i));
    return records;
}

void TextureLayerBase::writeRecords (SxPropertySet& set) const
{
    // Count and records come from the same copy, so they agree even if the list is replaced during
    // the save.
    const auto records = takeRecords();
    setIntProperty (set, "edgeTransferCount", (int) records.size());
    for (size_t i = 0; i < records.size(); ++i)
        kind.writeRecord (records[i], set, "edgeTransfer" + juce::String ((int) i));
}

//==============================================================================
// Panel

void TextureLayerBase::createAdjustPanel()
{
    addAdjustTabHead (false);
    auto* page = getAdjustPage();
    if (page == nullptr)
        return;
    auto* main = GenericAppComponent::getInstance();

    auto* strengthSlider = new SxLabelSlider ("textureStrengthSlider", main, "Layer Opacity", 0);
    strengthSlider->setValuePointer (&strength);
    strengthSlider->addSliderListener (this);
    strengthSlider->getSliderBase()->setTooltip ({});
    page->appendRow (strengthSlider);

    auto* styleRow = new SxComponent (juce::String());
    sx::setBounds (*styleRow, "0,0, parent.width, 25");
    page->addRow (styleRow, true);
    page->setSpaceBefore (styleRow, 5);
    page->setSpaceAfter (styleRow, 5);
    styleCombo = new SxLabelComboBox ("styleComboBox", "Color Style", this, 380);
    // Item ids are the style plus one, because a juce::ComboBox uses id 0 for no selection: Color,
    // style 1, has id 2.
    int id = 1;
    for (const char* entry : { "Mask", "Color", "Negative", "Difference" })
        styleCombo->addItem (entry, id++);
    styleRow->addAndMakeVisible (styleCombo, -1);
    sx::setBounds (*styleCombo, "0,0, 200, top + 25");
    // Set without notification, so that showing the current style does not come back through
    // controlChanged as an edit.
    if (styleCombo->comboBox != nullptr)
        styleCombo->comboBox->setSelectedId (colorStyle + 1, juce::dontSendNotification);
    colorPicker = new SxColorPickerStandAlone ("colorPicker", {}, &textureColor);
    colorPicker->setName ("colorPicker");
    colorPicker->owner = this;
    styleRow->addAndMakeVisible (colorPicker, -1);
    sx::setBounds (*colorPicker, "210, 0, 235, 25");

    auto row = sx::edges::buildRandomAddRemoveRow (page->getWidth(), "Generate New Texture", "Generates a new texture.",
                                                   this, this);
    buttonContainer = row.row;
    page->addRow (buttonContainer, true);
    page->setSpaceAfter (buttonContainer, 10);

    imageList = new GenericImageList (false, false, "0, 0, left + parent.width, top + parent.height", false);
    imageList->setName ("userTextureList");
    imageList->callback = this;
    imageList->setImageSource (getUserTableName(), sx::edges::userItemDatabase);
    imageList->setColumnCount (4);
    imageList->thumbnailSize = 50;
    imageList->showNumbers = imageList->showSelectionFrame = imageList->insetThumbnails = true;
    imageList->title = "Colors";
    imageList->setSize (256, 200);
    page->addAndMakeVisible (imageList, -1);
    // The top of 52 holds until the button row first moves or changes size; from then on
    // componentMovedOrResized places the list.
    sx::setBounds (*imageList, "0,52,parent.width,parent.height");
    imageList->build();

    layOutAdjustRows();
    updateColorPickerVisibility (true);
    updateControls();
}

// Keeps the image list under the button row. Both pointers are null before the page is built and
// after deleteControls, so callbacks at those times do nothing.
void TextureLayerBase::componentMovedOrResized (juce::Component& component, bool, bool)
{
    if (imageList == nullptr || buttonContainer == nullptr || &component != buttonContainer)
        return;
    // Leaves a gap of 8: a row at y 60 with height 30 puts the list's top at 98.
    sx::setBounds (*imageList,
                   "0, " + juce::String (component.getY() + component.getHeight() + 8) + ", parent.width, parent.height");
}

void TextureLayerBase::updateColorPickerVisibility (bool immediate)
{
    auto* page = getAdjustPage();
    if (page == nullptr || colorPicker == nullptr || page->controller == nullptr)
        return;
    // Fades still waiting are dropped first, so quick changes of style do not play through one
    // after the other.
    page->controller->clearFadeQueue();
    page->controller->queueFade (colorPicker, colorStyle == textureColorStyle);
    if (immediate)
        page->animateRows (0, true);
    else
        page->animateRows (400, false);
}

void TextureLayerBase::updateControls()
{
    updateColorPickerVisibility (false);
    if (styleCombo != nullptr && styleCombo->comboBox != nullptr)
        styleCombo->comboBox->setSelectedId (colorStyle + 1, juce::dontSendNotification);
    // Looks the entry up by the key that storeUserTexture writes for this seed, so a texture
    // picked from the list or just stored shows as selected.
    if (imageList != nullptr)
        imageList->setSelectedName (sx::edges::userItemKey (seed));
    Layer::updateControls();
}

// Takes this object off the row and its buttons while they still exist, then forgets the pointers
// before the base removes the controls. The controls belong to the page, so nothing is deleted
// here.
void TextureLayerBase::deleteControls()
{
    if (buttonContainer != nullptr)
    {
        buttonContainer->removeComponentListener (this);
        for (auto* child : buttonContainer->getChildren())
            if (auto* button = dynamic_cast<juce::Button*> (child))
                button->removeListener (this);
    }
    buttonContainer = nullptr;
    imageList = nullptr;
    colorPicker = nullptr;
    styleCombo = nullptr;
    SupportEffectLayerBase::deleteControls();
}

void TextureLayerBase::controlChanged (juce::Component* sender)
{
    const auto name = sender != nullptr ? sender->getName() : juce::String();
    if (name == "addDBButton" || name == "removeDBButton")
    {
        // Storing is no edit of the layer: no undo snapshot, no render.
        if (name == "addDBButton")
            storeUserTexture();
        else
            removeUserTexture();
        // The list is reloaded before updateControls selects by key; otherwise a texture just
        // added would not be there to select.
        if (imageList != nullptr)
            imageList->reloadEntries();
        updateControls();
        return;
    }
    if (name == "randomButton")
    {
        // A new seed alone would change nothing while records exist, because ensureTransfers fills
        // only an empty list.
        seed = randomSeedFloat();
        dropRecords();
    }
    else if (isStyleBox (sender))
    {
        colorStyle = static_cast<juce::ComboBox*> (sender)->getSelectedId() - 1;
    }
    // The base hears of the change last, when seed, records and style already have their new
    // values.
    SupportEffectLayerBase::controlChanged (sender);
}

//==============================================================================
// Personal list

bool TextureLayerBase::storeUserTexture()
{
    const auto thumbnail = sx::edges::makeUserMaskThumbnail (textureMask.get());
    // The records are stored beside the thumbnail, so a later pick brings back this very texture
    // without drawing it again.
    SxPropertySet records;
    writeRecords (records);
    return sx::edges::storeUserItem (getUserTableName(), sx::edges::userItemKey (seed), *thumbnail, records,
                                     sx::edges::UserItemWrite::keepExisting);
}

bool TextureLayerBase::removeUserTexture()
{
    // The entry is found by the current seed, not by what the list shows as selected.
    return sx::edges::removeUserItem (getUserTableName(), sx::edges::userItemKey (seed));
}

void TextureLayerBase::pickUserTexture (int index)
{
    const auto table = getUserTableName();
    // The keys are read anew for each pick, so index is checked against the table as it stands
    // now.
    const auto keys = sx::edges::listUserItems (table);
    if (index < 0 || index >= (int) keys.size())
        return;
    const auto& key = keys[(size_t) index];
    // The upper bound is the largest float below 1, which keeps the seed in the half-open range
    // from 0 to 1: scaled by 100000 and floored it gives 99999 at most.
    seed = std::clamp (sx::edges::seedFromUserItemKey (key), 0.0f, 0.99999994f);
    textureMask = {};
    replaceRecords (readRecords (sx::edges::loadUserItemParameters (table, key)));
}

// Only this page's own list leads to a pick; the base is called for other lists too, and after
// seed and records are in place.
void TextureLayerBase::loadUserContent (GenericImageList* list, int index)
{
    if (list != nullptr && list == imageList)
        pickUserTexture (index);
    SupportEffectLayerBase::loadUserContent (list, index);
}

//==============================================================================
// Saving and loading

void TextureLayerBase::saveParameters (SxPropertySet& set, const LayerSaveOptions* options, int index)
{
    SupportEffectLayerBase::saveParameters (set, options, index);
    setFloatProperty (set, "strength", strength);
    setFloatProperty (set, "textureColorStrength", textureColorStrength);
    sx::writeStoredColour (set, "textureColor", textureColor);
    setIntProperty (set, "colorStyle", colorStyle);
    // A render fills an empty list all at once: saved whole or empty.
    writeRecords (set);
}

void TextureLayerBase::loadParameters (const SxPropertySet& set, const LayerSaveOptions* options, int index)
{
    // The cached mask may well have the right size for the next render, so its check would not
    // notice that other records were loaded.
    textureMask = {};
    // Values absent from the set become 0 and not a new layer's defaults: without "strength" the
    // layer loads with 0, not 0.6.
    strength = sx::readStoredFloat (set, "strength", 0.0f);
    textureColorStrength = sx::readStoredFloat (set, "textureColorStrength", 0.0f);
    textureColor = sx::readStoredColour (set, "textureColor");
    colorStyle = set.getIntValue ("colorStyle", 0);
    replaceRecords (readRecords (set));
    SupportEffectLayerBase::loadParameters (set, options, index);
}

void TextureLayerBase::mapToImageSize (SxImageRgbaBytes* newImage, SxImageRgbaBytes* oldImage)
{
    SupportEffectLayerBase::mapToImageSize (newImage, oldImage);
    // Seed and records stay, so the next render rebuilds the same texture at the new size.
    textureMask = {};
}

void TextureLayerBase::mapFromImageSize (SxImageRgbaBytes* newImage, SxImageRgbaBytes* oldImage)
{
    SupportEffectLayerBase::mapFromImageSize (newImage, oldImage);
    textureMask = {};
}

//==============================================================================
// Rendering

void TextureLayerBase::ensureTransfers()
{
    juce::int64 generation = 0;
    {
        const juce::ScopedLock lock (recordsLock);
        // Minus one marks a list that needs no filling; the real count starts at 0 and only grows,
        // so the two cannot be confused.
        generation = transfers.empty() ? recordsGeneration : -1;
    }
    // A seed of 0.25 becomes 25000. Seeding comes before the early return, so the generator is set
    // even when the records are already there.
    setSharedRandomSeed ((int) std::floor ((double) seed * 100000.0));
    if (generation < 0)
        return;
    // With maxRecords 2, a draw of 0.3 gives trunc (1.6) = 1 record and one of 0.7 gives trunc
    // (2.4) = 2. The records are drawn into a local list with the lock released, so the message
    // thread need not wait.
    std::vector<CompositeTransferRecord> drawn ((size_t) std::max (
        1, (int) (nextSharedRandomFloat() * (float) kind.maxRecords + 1.0f)));
    for (auto& record : drawn)
        kind.randomizeRecord (record);
    // Records the message thread replaced meanwhile win: these came from the old seed.
    const juce::ScopedLock lock (recordsLock);
    // Emptiness alone would not do: had the count been 4 and dropRecords made it 5, the list would
    // still be empty, yet these records belong to the seed before.
    if (recordsGeneration == generation && transfers.empty())
        transfers = std::move (drawn);
}

void TextureLayerBase::buildTextureMask (const LayerRenderContext& context)
{
    if (outputImage == nullptr)
        return;
    const int w = outputImage->getWidth(), h = outputImage->getHeight();
    // A mask of another size would be read out of bounds; one from the
    // preview pictures would leave a full-size render blurred.
    if (textureMask && textureMask->width == w && textureMask->height == h
        && maskFromFullSet == context.releaseIntermediates)
        return;

    // Only this copy of the context gets the output as its current picture; the record builders
    // take their size from it, while render still needs the caller's picture for the style step.
    LayerRenderContext sized = context;
    sized.current = outputImage;
    const sx::edges::ScopedTransferPictures pictures;
    SxRef<SxImageAlphaByte> merged;
    for (const auto& record : takeRecords())
    {
        // adopt takes over the reference the builder returns. A builder may return null, and that
        // record is then left out of the merge.
        auto mask = SxRef<SxImageAlphaByte>::adopt (kind.buildRecordMask (record, sized));
        if (! mask)
            continue;
        // The first mask becomes the target and later ones are merged into it in place, so a
        // single record needs no merge at all.
        if (! merged)
            merged = mask;
        else
            sx::edges::mergeMasks (*merged, *mask, kind.merge);
    }
    // The record masks come at the output size, where drawing the merge
    // into the layer's mask would be a plain copy.
    if (! merged || merged->width != w || merged->height != h)
        merged = SxRef<SxImageAlphaByte>::adopt (new SxImageAlphaByte (w, h));
    textureMask = merged;
    maskFromFullSet = context.releaseIntermediates;
}

void TextureLayerBase::render (LayerRenderContext& context)
{
    Layer::render (context);
    // This lock is taken before recordsLock, which the calls below hold briefly; code that needs
    // both has to keep that order.
    const juce::ScopedLock lock (globalRenderLock);
    releaseImage (effectImage);
    if (outputImage != nullptr && context.current != nullptr)
    {
        setSharedRandomSeed ((int) std::floor ((double) seed * 100000.0));
        ensureTransfers();
        buildTextureMask (context);
        // The picture below is copied row by row inside the style's walk.
        if (textureMask)
            applyTextureStyle (*context.current, *outputImage, *textureMask, colorStyle, strength, textureColor,
                               textureColorStrength, styleTables);
        else
            outputImage->copyPixelsFrom (*context.current);
    }
    endEffectRender();
}

// Renders when the layer is dirty or the output does not match the picture below in size. A
// missing picture on either side counts as a mismatch, so each such call renders again. The result
// is the layer's own image, not a copy.
SxImageRgbaBytes* TextureLayerBase::getRenderedImage (LayerRenderContext& context)
{
    const auto* below = context.current;
    const bool sizeDiffers = outputImage == nullptr || below == nullptr || outputImage->getWidth() != below->getWidth()
                             || outputImage->getHeight() != below->getHeight();
    if (dirty || sizeDiffers)
    {
        render (context);
        dirty = false;
    }
    return outputImage;
}
