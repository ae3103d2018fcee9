/*
 * Cuts the picture below to an irregular edge by multiplying its alpha with a mask. A render goes
 * from the seed to random transfer records, from these to a merged mask, then to the mask as
 * placed by edgePlacement, and at last to cachedResult, which is copied to the output. Both masks
 * are kept and reused while their inputs stay the same. Records may be replaced while a render is
 * drawing new ones, so the list is guarded by recordsLock and a generation count. The laid note
 * tells the copying step that the output already holds the result.
 */
#include "effects/edges/InsideEdgeEffect.h"

#include "core/GenericAppComponent.h"
#include "core/SxGeometry.h"
#include "core/SxKernelRect.h"
#include "core/SxMaskResample.h"
#include "core/SxParallel.h"
#include "core/SxPixelWord.h"
#include "core/SxPropertySet.h"
#include "core/SxRandom.h"
#include "core/SxResample.h"
#include "effects/edges/EdgeTransferMasks.h"
#include "effects/edges/EffectEllipses.h"
#include "effects/edges/EffectPanelRows.h"
#include "effects/edges/EffectStoredValues.h"
#include "effects/edges/EffectUserItems.h"
#include "layers/GlobalRenderLock.h"
#include "layers/LayerCallback.h"
#include "layers/LayerManager.h"
#include "layers/gpu/GPUImageOpenGLESContext.h"
#include "ui/kit/base/SxComponent.h"
#include "ui/kit/lists/GenericImageList.h"
#include "ui/kit/tabs/SxMainTabComponent.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr juce::uint32 opaque (int r, int g, int b) noexcept
{
    return sx::makePixelWord (255, (uint8_t) r, (uint8_t) g, (uint8_t) b);
}

float finiteOr (float v, float fallback) noexcept
{
    return std::isfinite (v) ? v : fallback;
}

SxSize sizeOf (const SxImageRgbaBytes* image) noexcept
{
    return image != nullptr ? SxSize { (float) image->getWidth(), (float) image->getHeight() } : SxSize {};
}

bool hasArea (SxSize s) noexcept
{
    // A NaN side compares false and so counts as no area.
    return s.width > 0.0f && s.height > 0.0f;
}

void copyGeometry (SxTransform& to, const SxTransform& from)
{
    // Only the geometry moves over; flags such as selected stay with the target. The corners are
    // derived from these three values and have to be recomputed after them.
    to.center = from.center;
    to.size = from.size;
    to.orientation = from.orientation;
    to.updateCorners();
}

} // namespace

//==============================================================================
const juce::uint32 InsideEdgeEffect::edgeColorTable[10] = {
    opaque (55, 21, 9),  opaque (136, 93, 40), opaque (136, 93, 40),  opaque (174, 141, 100), opaque (133, 141, 210),
    opaque (64, 66, 91), opaque (97, 39, 55),  opaque (163, 105, 87), opaque (69, 29, 17),    opaque (10, 8, 5),
};

InsideEdgeEffect::InsideEdgeEffect()
{
    auto* app = GenericAppComponent::getInstance();
    for (auto* item : { &handleItem, &edgePlacement })
    {
        item->isFreeFormAspect = true;
        item->framedEditPanel = false;
        item->hasEditPanel = false;
        item->document = app != nullptr ? app->getDocument() : nullptr;
    }
    // Only the handle goes on the list; edgePlacement follows it through itemChanged. The list
    // holds the address of a member, so the destructor empties it.
    placedItems.push_back (&handleItem);
    lastHandle = handleItem;
    initParameters();
}

InsideEdgeEffect::~InsideEdgeEffect()
{
    // The controls point into this object's members: they go first.
    deleteControls();
    cachedResult = {};
    cachedEdgeMask = {};
    dropPlacedMask();
    transfers.clear();
    placedItems.clear();
}

Layer* InsideEdgeEffect::clone()
{
    return new InsideEdgeEffect();
}

void InsideEdgeEffect::initParameters()
{
    layerOpacity = 1.0f;
    ellipses.clear();
    detailBrushSize = 0.65f;
    edgeColor = opaque (55, 21, 9);
    edgeColorStrength = 1.0f;
    randomize();
}

void InsideEdgeEffect::randomize()
{
    cachedEdgeMask = {};
    // A draw of 0.6 gives 4.8 and so style 4; draws below 1 stay within 0 to 7.
    style = (int) (randomUnitFloat() * 8.0f);
    seed = randomSeedFloat();
    // A draw of 0.37 picks entry 3 of the ten. An index outside the table leaves the colour as it
    // was.
    const int i = (int) (randomUnitFloat() * 10.0f);
    if (i >= 0 && i <= 9)
        edgeColor = edgeColorTable[i];
    // The seed has to change before the records are dropped. A render that read the generation
    // earlier then loses its records in drawRecords, and one that starts later reads the new seed.
    // In the other order, records from the old seed could fill the emptied list and stay.
    dropRecords();
    if (! panelPages.empty())
        updateControls();
}

void InsideEdgeEffect::dropRecords()
{
    cachedEdgeMask = {};
    // An empty list is the request for new records: the next render fills it from the seed.
    replaceRecords ({});
}

void InsideEdgeEffect::replaceRecords (std::vector<std::shared_ptr<EdgeCompositeTransfer>> records)
{
    const juce::ScopedLock lock (recordsLock);
    transfers = std::move (records);
    // Counted up for an empty replacement as well, so a render that began drawing before it can
    // tell that the list is no longer the one it saw.
    ++recordsGeneration;
}

std::vector<std::shared_ptr<EdgeCompositeTransfer>> InsideEdgeEffect::takeRecords() const
{
    const juce::ScopedLock lock (recordsLock);
    // A copy of the list: the shared pointers keep the records alive for a build or a save even if
    // the list is replaced meanwhile.
    return transfers;
}

void InsideEdgeEffect::reportEdit()
{
    reportParametersChanged();
    notifyChanged (nullptr);
}

bool InsideEdgeEffect::keyPressed (const juce::KeyPress& key)
{
    const auto c = key.getTextCharacter();
    if (c != '[' && c != ']')
        return false;
    reportParametersChanged();
    return true;
}

//==============================================================================
// Ellipses

void InsideEdgeEffect::deselectEllipses()
{
    for (auto& e : ellipses)
        e.selected = false;
}

void InsideEdgeEffect::ellipsesChanged()
{
    // Unlike reportEdit, this sends no change notice: the render steps of this class do not read
    // the ellipses.
    updateControls();
    reportParametersChanged();
}

//==============================================================================
// Controls

void InsideEdgeEffect::controlChanged (juce::Component* sender)
{
    const auto name = sender != nullptr ? sender->getName() : juce::String();
    if (name == "addDBButton" || name == "removeDBButton")
    {
        if (name == "addDBButton")
            storeUserEdge();
        else
            removeUserEdge();
        if (userEdgeList != nullptr)
            userEdgeList->reloadEntries();
        updateControls();
        // Only the stored edges changed, not the layer, so no edit is reported.
        return;
    }
    if (name == "randomButton")
    {
        // The seed comes before dropRecords for the same reason as in randomize.
        seed = randomSeedFloat();
        dropRecords();
    }
    auto* box = dynamic_cast<juce::ComboBox*> (sender);
    // The sender may be the combo box itself or one inside a component that carries the name. JUCE
    // keeps id 0 for "nothing selected", so items count from 1 and id 3 stands for style 2.
    if (box != nullptr
        && (name == "styleComboBox"
            || (box->getParentComponent() != nullptr && box->getParentComponent()->getName() == "styleComboBox")))
        style = box->getSelectedId() - 1;
    updateControls();
    reportEdit();
}

void InsideEdgeEffect::updateControls()
{
    // The key is formed from the seed, so the highlighted entry follows the seed however it was
    // set: by a pick, the random button or a load.
    if (userEdgeList != nullptr)
        userEdgeList->setSelectedName (sx::edges::userItemKey (seed));
    Layer::updateControls();
}

void InsideEdgeEffect::loadUserContent (GenericImageList* list, int index)
{
    if (list == nullptr)
        return;
    if (list == userEdgeList)
        pickUserEdge (index);
    reportEdit();
    updateControls();
}

void InsideEdgeEffect::pickUserEdge (int index)
{
    const auto table = getUserTableName();
    const auto keys = sx::edges::listUserItems (table);
    // The keys are read anew rather than taken from the list on screen; an index outside them is
    // ignored.
    if (index < 0 || index >= (int) keys.size())
        return;
    const auto& key = keys[(size_t) index];
    // The seed comes out of the key itself, so userItemKey can find the same entry again. An item
    // stored without records leaves an empty list, and the next render draws them from this seed.
    seed = sx::edges::seedFromUserItemKey (key);
    cachedEdgeMask = {};
    replaceRecords (readRecords (sx::edges::loadUserItemParameters (table, key)));
}

std::vector<std::shared_ptr<EdgeCompositeTransfer>> InsideEdgeEffect::readRecords (const SxPropertySet& set)
{
    std::vector<std::shared_ptr<EdgeCompositeTransfer>> records;
    // With a count of 2 the records are read under "edgeTransfer0" and "edgeTransfer1", the
    // prefixes writeRecords uses.
    const int count = sx::storedRecordCount (set, "edgeTransferCount", "edgeTransfer");
    for (int i = 0; i < count; ++i)
    {
        std::shared_ptr<EdgeCompositeTransfer> record (createTransfer());
        record->loadFromPropertySet (set, "edgeTransfer" + juce::String (i));
        records.push_back (std::move (record));
    }
    return records;
}

void InsideEdgeEffect::writeRecords (SxPropertySet& set, const std::vector<std::shared_ptr<EdgeCompositeTransfer>>& records)
{
    setIntProperty (set, "edgeTransferCount", (int) records.size());
    for (size_t i = 0; i < records.size(); ++i)
        records[i]->saveToPropertySet (set, "edgeTransfer" + juce::String ((int) i));
}

bool InsideEdgeEffect::storeUserEdge()
{
    // The mask may still be null before the first render, and the result is dereferenced below, so
    // the helper has to return an image in that case too.
    const auto thumbnail = sx::edges::makeUserMaskThumbnail (cachedEdgeMask.get());

    SxPropertySet records;
    // The records are stored beside the seed's key, so a later pick restores them as they are
    // instead of drawing again.
    writeRecords (records, takeRecords());
    return sx::edges::storeUserItem (getUserTableName(), sx::edges::userItemKey (seed), *thumbnail, records,
                                     sx::edges::UserItemWrite::keepExisting);
}

bool InsideEdgeEffect::removeUserEdge()
{
    // Goes by the current seed: the entry removed is the one updateControls highlights.
    return sx::edges::removeUserItem (getUserTableName(), sx::edges::userItemKey (seed));
}

//==============================================================================
// Panel

SxMainTabComponent* InsideEdgeEffect::beginAdjustPanel()
{
    Layer::createAdjustPanel();
    // Null tells the caller that there is no page to fill; finishAdjustPanel takes a reference and
    // must not run then.
    if (panelPages.empty() || panelPages.front() == nullptr)
        return nullptr;
    auto* page = panelPages.front();
    sx::edges::prepareAdjustTab (*page);
    return page;
}

void InsideEdgeEffect::finishAdjustPanel (SxMainTabComponent& page, int listY)
{
    auto row = sx::edges::buildRandomAddRemoveRow (page.getWidth(), "Generate New Edge", "Generates a new edge.", this,
                                                   nullptr);
    // Kept so that deleteControls can detach this layer from the row's buttons.
    randomAddRemoveRow = row.row;
    page.addRow (randomAddRemoveRow, true);
    page.setSpaceAfter (randomAddRemoveRow, 10);

    userEdgeList = new GenericImageList (false, false, "0, 0, left + parent.width, top + parent.height", false);
    userEdgeList->setName ("userEdgesList");
    userEdgeList->callback = this;
    userEdgeList->setImageSource (getUserTableName(), sx::edges::userItemDatabase);
    userEdgeList->setColumnCount (3);
    userEdgeList->thumbnailSize = 50;
    userEdgeList->showNumbers = userEdgeList->showSelectionFrame = userEdgeList->insetThumbnails = true;
    userEdgeList->title = "Edges";
    userEdgeList->setSize (256, 200);
    page.addAndMakeVisible (userEdgeList, -1);
    sx::setBounds (*userEdgeList, "0," + juce::String (listY) + ",parent.width,parent.height");
    userEdgeList->build();

    page.layoutRows();
    updateControls();
}

void InsideEdgeEffect::createAdjustPanel()
{
    if (auto* page = beginAdjustPanel())
        finishAdjustPanel (*page, 67);
}

void InsideEdgeEffect::deleteControls()
{
    // The listeners and pointers go before the base class deletes the controls. updateControls
    // tests userEdgeList for null, and a pointer left over would lead it into a deleted list. On a
    // second call the null test skips this loop.
    if (randomAddRemoveRow != nullptr)
        for (auto* child : randomAddRemoveRow->getChildren())
            if (auto* button = dynamic_cast<juce::Button*> (child))
                button->removeListener (this);
    randomAddRemoveRow = nullptr;
    userEdgeList = nullptr;
    Layer::deleteControls();
}

//==============================================================================
// Saving and loading

SxSize InsideEdgeEffect::sourceSize() const
{
    // The layer's own source counts first, the application's only when that is missing.
    const SxImageRgbaBytes* source = layerCallback != nullptr ? layerCallback->getSourceImage() : nullptr;
    if (source == nullptr)
        if (auto* app = GenericAppComponent::getInstance())
            source = app->getSourceImage();
    return sizeOf (source);
}

void InsideEdgeEffect::saveParameters (SxPropertySet& set, const LayerSaveOptions* options, int index)
{
    Layer::saveParameters (set, options, index);
    setFloatProperty (set, "seed", seed);
    sx::writeStoredColour (set, "edgeColor", edgeColor);
    setFloatProperty (set, "edgeColorStrength", edgeColorStrength);
    edgePlacement.saveToPropertySet (set, nullptr);

    const auto photo = sourceSize();
    auto ratio = [] (float part, float whole) {
        // A placement 995 wide on a photo 1000 wide gives 0.995. Without a photo the ratio is 1
        // rather than a division by zero, and an infinite or NaN quotient is stored as 0.
        return whole > 0.0f ? finiteOr (part / whole, 0.0f) : 1.0f;
    };
    const float scaleX = ratio (edgePlacement.size.width, photo.width);
    const float scaleY = ratio (edgePlacement.size.height, photo.height);
    // The one old key holds the height ratio (its width value is overwritten).
    setFloatProperty (set, "placement_scaleX", scaleY);
    setFloatProperty (set, "scale.x", scaleX);
    setFloatProperty (set, "scale.y", scaleY);
    setIntProperty (set, "detailStyle", style);
    setFloatProperty (set, "docSize.x", photo.width);
    setFloatProperty (set, "docSize.y", photo.height);
    setFloatProperty (set, "detailBrushSize_2_0", detailBrushSize);
    sx::saveDetailEllipses (set, ellipses, photo);

    // A render fills an empty list all at once: a snapshot beside it holds
    // all the records or none (one of two would restore another edge).
    writeRecords (set, takeRecords());
}

void InsideEdgeEffect::loadParameters (const SxPropertySet& set, const LayerSaveOptions* options, int index)
{
    // Without a result, renderIfStale sees the layer as stale whatever dirty says.
    cachedResult = {};
    seed = sx::readStoredFloat (set, "seed", 0.0f);
    cachedEdgeMask = {};
    edgeColor = sx::readStoredColour (set, "edgeColor");
    edgeColorStrength = sx::readStoredFloat (set, "edgeColorStrength", 0.0f);
    style = set.getIntValue ("detailStyle", 0);

    edgePlacement.loadFromPropertySet (set, nullptr);
    const auto photo = sourceSize();
    // The stored ratios fit the placement to the present photo: 0.5 on a photo 1200 wide gives
    // 600. Without a photo the size read above stays.
    if (hasArea (photo))
    {
        // Per axis when the file has both ratios: the old single key would
        // lose a free-form stretch on every save and undo.
        if (set.containsKey ("scale.x") && set.containsKey ("scale.y"))
            edgePlacement.size = { sx::readStoredFloat (set, "scale.x", 1.0f) * photo.width,
                                   sx::readStoredFloat (set, "scale.y", 1.0f) * photo.height };
        else
        {
            const float p = sx::readStoredFloat (set, "placement_scaleX", 1.0f);
            edgePlacement.size = { p * photo.width, p * photo.height };
        }
    }
    edgePlacement.updateCorners();
    copyGeometry (handleItem, edgePlacement);
    // lastHandle must match the handle after a change made by code; otherwise the next drag would
    // pass the difference on to the edge as if the user had dragged it.
    lastHandle = handleItem;

    detailBrushSize = sx::readStoredFloat (set, "detailBrushSize_2_0", 0.75f);
    sx::loadDetailEllipses (set, ellipses, photo);

    replaceRecords (readRecords (set));
    updateControls();
    Layer::loadParameters (set, options, index);
}

//==============================================================================
// Placement

void InsideEdgeEffect::centrePlacementOn (const SxImageRgbaBytes* image, float fraction)
{
    const auto size = sizeOf (image);
    edgePlacement.center = { size.width * 0.5f, size.height * 0.5f };
    // With 0.995, a picture 1000 wide gets a placement 995 wide around 500, which leaves 2.5
    // pixels free on either side.
    edgePlacement.size = { fraction * size.width, fraction * size.height };
    edgePlacement.orientation = 0.0;
    edgePlacement.updateCorners();
    copyGeometry (handleItem, edgePlacement);
    lastHandle = handleItem;
}

void InsideEdgeEffect::setEdgePlacement (SxPoint centre, SxSize size, double orientation)
{
    edgePlacement.center = centre;
    edgePlacement.size = size;
    edgePlacement.orientation = orientation;
    edgePlacement.updateCorners();
    copyGeometry (handleItem, edgePlacement);
    lastHandle = handleItem;
    dropPlacedMask();
}

void InsideEdgeEffect::setSourceImage (SxImageRgbaBytes* image, bool flag)
{
    Layer::setSourceImage (image, flag);
    // With the flag set the placement stays as it is, while the ellipses are cleared in either
    // case.
    if (! flag)
        centrePlacementOn (image, 0.995f);
    clearSourceImage();
    ellipses.clear();
}

void InsideEdgeEffect::clearSourceImage()
{
    Layer::clearSourceImage();
    // cachedEdgeMask is left in place here; buildEdgeMask compares its size with the new result
    // before using it again.
    cachedResult = {};
}

void InsideEdgeEffect::mapToImageSize (SxImageRgbaBytes* newImage, SxImageRgbaBytes* oldImage)
{
    Layer::mapToImageSize (newImage, oldImage);
    cachedResult = {};
    cachedEdgeMask = {};
    const auto to = sizeOf (newImage), from = sizeOf (oldImage);
    for (auto* item : { &handleItem, &edgePlacement })
    {
        item->rescale (to, from, 1);
        item->updateCorners();
    }
    lastHandle = handleItem;
    for (auto& e : ellipses)
    {
        updateEllipseRotation (e);
        rescaleEllipse (e, to, from, 1);
    }
}

void InsideEdgeEffect::mapFromImageSize (SxImageRgbaBytes* newImage, SxImageRgbaBytes* oldImage)
{
    Layer::mapFromImageSize (newImage, oldImage);
    cachedEdgeMask = {};
    // The arguments swap roles against mapToImageSize: here the geometry goes from newImage's size
    // to oldImage's.
    const auto to = sizeOf (oldImage), from = sizeOf (newImage);
    for (auto* item : { &handleItem, &edgePlacement })
    {
        item->rescale (to, from, 1);
        item->updateCorners();
    }
    lastHandle = handleItem;
    for (auto& e : ellipses)
    {
        updateEllipseRotation (e);
        rescaleEllipse (e, to, from, 1);
    }
}

void InsideEdgeEffect::resetPlacedItem()
{
    if (outputImage == nullptr)
        return;
    // The full picture here, not the 0.995 of setSourceImage. copyGeometry leaves the selected
    // flag alone, hence the line below.
    centrePlacementOn (outputImage, 1.0f);
    handleItem.selected = true;
    reportEdit();
}

void InsideEdgeEffect::placedItemsChanged (const SxTransform& newItem, const SxTransform& previous, bool notify)
{
    // The edge is given the change from previous to newItem, not the handle's geometry itself.
    edgePlacement.remapBetween (newItem, previous);
    if (notify)
        notifyChanged (nullptr);
}

void InsideEdgeEffect::itemChanged (SxFunStuffPlacementTool*, SxFunItem* item, const SxPlacement&, const SxKernelRect&,
                                    bool final)
{
    if (item == nullptr)
        return;
    // Every drag step reports the change since the press; following from the
    // last state seen keeps the edge from taking the same move twice.
    item->updateCorners();
    // final is passed as notify: the steps of a drag move the edge without a change notice, and
    // the last one sends it.
    placedItemsChanged (*item, lastHandle, final);
    lastHandle = *item;
}

//==============================================================================
// Rendering

void InsideEdgeEffect::ensureTransfers()
{
    // The product in single precision, as the user edge's key forms it.
    const auto generation = emptyRecordsGeneration();
    // The generation was read before the seed, which drawRecords relies on to spot a replaced one.
    // A seed of 0.5 becomes 50000. The reseeding happens even when records exist, so whatever
    // draws later in this render does not carry on from an earlier one.
    setSharedRandomSeed (truncateCoordinate (std::floor (seed * 100000.0f)));
    if (generation < 0)
        return;
    // A draw of 0.3 gives 1.6 and so one record, 0.7 gives 2.4 and so two. The count is the first
    // number after reseeding and the records are drawn after it; an extra draw in between would
    // change the edge that a seed stands for.
    const int n = (int) (nextSharedRandomFloat() * 2.0f + 1.0f);
    drawRecords (n, generation);
}

juce::int64 InsideEdgeEffect::emptyRecordsGeneration() const
{
    // Emptiness and generation are read under one lock, so they belong to the same list. -1 means
    // there is nothing to draw.
    const juce::ScopedLock lock (recordsLock);
    return transfers.empty() ? recordsGeneration : -1;
}

void InsideEdgeEffect::drawRecords (int count, juce::int64 generation)
{
    // Drawn into a local list outside recordsLock, so the message thread does not have to wait for
    // the drawing.
    std::vector<std::shared_ptr<EdgeCompositeTransfer>> drawn;
    for (int i = 0; i < count; ++i)
    {
        std::shared_ptr<EdgeCompositeTransfer> record (createTransfer());
        record->randomize();
        drawn.push_back (std::move (record));
    }
    // Records the message thread replaced meanwhile win: these came from the old seed.
    const juce::ScopedLock lock (recordsLock);
    // The two tests catch different cases. A replacement raises the generation, while another
    // render that filled the list leaves the number alone and shows only in the list no longer
    // being empty.
    if (recordsGeneration == generation && transfers.empty())
        transfers = std::move (drawn);
}

void InsideEdgeEffect::buildEdgeMask (LayerRenderContext& context)
{
    if (! cachedResult)
        return;
    const int w = cachedResult->getWidth(), h = cachedResult->getHeight();
    const bool fullSet = context.releaseIntermediates;
    // The records are not compared here: whoever replaces them has to clear cachedEdgeMask too, or
    // the old edge stays.
    if (cachedEdgeMask && cachedEdgeMask->width == w && cachedEdgeMask->height == h && edgeMaskFromFullSet == fullSet)
        return;
    cachedEdgeMask = {};
    edgeMaskFromFullSet = fullSet;

    const sx::edges::ScopedTransferPictures pictures;
    const auto records = takeRecords();
    std::vector<CompositeTransferRecord> fields;
    // fields and records run in step: entry i of both belongs to the same record, which the parts
    // below depend on.
    for (auto& record : records)
        fields.push_back (record->getFields());
    sx::edges::findRecordPictures (fields, context, EdgeCompositeTransfer::pictureSet,
                                   EdgeCompositeTransfer::previewPictureSet);
    // The records' masks joined by a screen, made together in one walk.
    std::vector<sx::edges::TransferMaskPart> parts;
    for (size_t i = 0; i < records.size(); ++i)
        parts.push_back ({ fields[i], records[i]->mergeRule() });
    // A screen does not lower coverage where records overlap: 0.5 and 0.5 join to 1 - 0.5 * 0.5 =
    // 0.75.
    const auto merged = SxRef<SxImageAlphaByte>::adopt (
        sx::edges::buildMergedTransferMasks (parts, context, EdgeCompositeTransfer::pictureSet,
                                             EdgeCompositeTransfer::previewPictureSet, sx::edges::MergeRule::screen));
    // The records' masks come at the render size, where the scaled draw is a copy.
    if (merged && merged->width == w && merged->height == h)
    {
        cachedEdgeMask = merged;
        return;
    }
    cachedEdgeMask = SxRef<SxImageAlphaByte>::adopt (new SxImageAlphaByte (w, h));
    if (merged && merged->width > 0 && merged->height > 0)
        drawAlphaImageScaled (*cachedEdgeMask, *merged, SxKernelRect::ofSize (merged->width, merged->height),
                              SxKernelRect::ofSize (w, h), sx::maskBilinear);
}

SxRef<SxImageAlphaByte> InsideEdgeEffect::placedEdgeMask()
{
    // The result gives the placed mask its size, so prepareResult and buildEdgeMask have to run
    // first.
    if (! cachedEdgeMask || ! cachedResult)
        return {};
    const int w = cachedResult->getWidth(), h = cachedResult->getHeight();
    const auto& p = edgePlacement;
    // Exact comparisons: the same inputs draw the same bytes.
    if (placedMask && placedFrom.get() == cachedEdgeMask.get() && placedMask->width == w && placedMask->height == h
        && placedWith.center.x == p.center.x && placedWith.center.y == p.center.y
        && placedWith.size.width == p.size.width && placedWith.size.height == p.size.height
        && placedWith.orientation == p.orientation)
        return placedMask;

    // The placement writes every value: a placed mask of the right size that
    // nobody else holds is drawn again in place, without a fresh one's page faults.
    SxRef<SxImageAlphaByte> placed;
    // The local reference has to be taken before dropPlacedMask gives up the member's, so that the
    // buffer survives to be drawn again. A higher count means someone else still holds the mask,
    // and its values must not change under them.
    if (placedMask && placedMask->getReferenceCount() == 1 && placedMask->width == w && placedMask->height == h)
        placed = placedMask;
    dropPlacedMask();
    if (! placed)
        placed = SxRef<SxImageAlphaByte>::adopt (new SxImageAlphaByte (w, h));
    // An empty, inverted or non-finite placement covers nothing.
    const bool usable = std::isfinite (p.center.x) && std::isfinite (p.center.y) && std::isfinite (p.orientation)
                        && std::isfinite (p.size.width) && std::isfinite (p.size.height) && p.size.width > 0.0f
                        && p.size.height > 0.0f;
    if (usable)
        sx::edges::placeMaskInStrips (edgePlacement, *placed, *cachedEdgeMask);
    else
        std::fill (placed->values, placed->values + (size_t) w * (size_t) h, (uint8_t) 0);
    placedMask = placed;
    // Holding a reference, not just an address, keeps the source mask alive, so a new mask cannot
    // turn up at the same address and be taken for it in the comparison above.
    placedFrom = cachedEdgeMask;
    placedWith = edgePlacement;
    return placed;
}

bool InsideEdgeEffect::prepareResult (LayerRenderContext& context)
{
    if (outputImage == nullptr || context.current == nullptr)
    {
        cachedResult = {};
        return false;
    }
    // The size follows the output, not the picture below. The pixels are not filled here, so the
    // caller has to write them, as beginRender and render do.
    const int w = outputImage->getWidth(), h = outputImage->getHeight();
    // A result of the right size that nobody else holds is refilled in place.
    if (! cachedResult || cachedResult->getReferenceCount() != 1 || cachedResult->getWidth() != w
        || cachedResult->getHeight() != h)
        cachedResult = SxRef<SxImageRgbaBytes>::adopt (new SxImageRgbaBytes (w, h));
    return true;
}

bool InsideEdgeEffect::beginRender (LayerRenderContext& context)
{
    if (! prepareResult (context))
        return false;
    cachedResult->copyPixelsFrom (*context.current);
    return true;
}

void InsideEdgeEffect::render (LayerRenderContext& context)
{
    Layer::render (context);
    const juce::ScopedLock lock (globalRenderLock);
    // A note left from an earlier render would make the copy step skip a result that is not yet in
    // the output.
    forgetLaidOutput();
    if (prepareResult (context))
    {
        ensureTransfers();
        buildEdgeMask (context);
        // The copy and the alpha in one walk where the sizes agree; a whole
        // picture's rows go into the output in the same walk, which the copy
        // after the render then skips.
        auto placed = placedEdgeMask();
        auto area = context.rectangle;
        if (outputImage != nullptr)
            clipRectToBounds (area, SxKernelRect::ofSize (outputImage->getWidth(), outputImage->getHeight()));
        // The output is passed along only when the clipped rectangle covers it: an area render
        // must leave the rest alone, and with returnOwnOutput the result is not copied into it.
        auto* output = ! context.returnOwnOutput && outputImage != nullptr
                               && area == SxKernelRect::ofSize (outputImage->getWidth(), outputImage->getHeight())
                           ? outputImage
                           : nullptr;
        // A false return sends the render on to the next choice: the same walk without the output,
        // then copy and alpha as two steps. With no mask the picture is copied unchanged.
        if (placed && output != nullptr
            && sx::edges::copyWithAlphaTimesMask (*cachedResult, *context.current, *placed, output))
            laid = { true, false, context.current, context.rectangle, layerOpacity };
        else if (! placed || ! sx::edges::copyWithAlphaTimesMask (*cachedResult, *context.current, *placed))
        {
            cachedResult->copyPixelsFrom (*context.current);
            if (placed)
                cachedResult->multiplyAlphaByMask (*placed);
        }
    }
    makeSharedGLContextCurrent();
    resetSharedGLContextUseCount();
}

void InsideEdgeEffect::renderIfStale (LayerRenderContext& context)
{
    const auto* below = context.current;
    auto sameSize = [] (const SxImageRgbaBytes* a, const SxImageRgbaBytes* b) {
        return a != nullptr && b != nullptr && a->getWidth() == b->getWidth() && a->getHeight() == b->getHeight();
    };
    // dirty alone is not enough: the result may have been released after a full-size render, or be
    // of another size, or the mask may come from the other picture set. A missing picture below
    // does not by itself count as stale.
    const bool stale = dirty || outputImage == nullptr || ! cachedResult || ! cachedEdgeMask
                       || edgeMaskFromFullSet != context.releaseIntermediates
                       || (below != nullptr && ! sameSize (cachedResult.get(), below))
                       || ! sameSize (cachedResult.get(), outputImage);
    if (stale)
    {
        render (context);
        dirty = false;
    }
}

void InsideEdgeEffect::lastResultReused (LayerRenderContext&)
{
    if (layerManager != nullptr)
        setIntProperty (layerManager->settings, "InsideEdge_Created", 1);
}

SxImageRgbaBytes* InsideEdgeEffect::getRenderedImage (LayerRenderContext& context)
{
    renderIfStale (context);
    if (layerManager != nullptr)
        setIntProperty (layerManager->settings, "InsideEdge_Created", 1);
    // The caller gets the output as it stands; with returnOwnOutput, render did not lay the result
    // into it either.
    if (context.returnOwnOutput || outputImage == nullptr)
        return outputImage;

    auto rect = context.rectangle;
    clipRectToBounds (rect, SxKernelRect::ofSize (outputImage->getWidth(), outputImage->getHeight()));
    auto* result = copyResultToOutput (context, rect);
    // Released only after the copy, which reads cachedResult.
    if (context.releaseIntermediates)
    {
        cachedResult = {};
        dropPlacedMask();
    }
    return result;
}

SxImageRgbaBytes* InsideEdgeEffect::copyResultToOutput (LayerRenderContext& context, const SxKernelRect& rect)
{
    // The render wrote this very copy already.
    const bool copied = laid.pending && laid.below == context.current && laid.area == context.rectangle;
    // The note holds for one call, since the output may be overwritten before the next.
    laid.pending = false;
    if (! cachedResult || outputImage == nullptr || copied)
        return outputImage;
    const int w = outputImage->getWidth(), h = outputImage->getHeight();
    // A whole picture is copied in row strips on the workers, the same bytes.
    if (rect == SxKernelRect::ofSize (w, h) && cachedResult->getWidth() == w && cachedResult->getHeight() == h)
        sx::parallelRows (0, h, sx::rowsForPixels (w), [&] (int y0, int y1) {
            // A strip goes over in one block, for example 64 rows of 800 pixels as 64 * 800 * 4 =
            // 204800 bytes. This relies on rows that follow each other without gaps and on equal
            // widths, which the condition above tests.
            std::memcpy (outputImage->getLinePointer (y0), cachedResult->getLinePointer (y0),
                         (size_t) (y1 - y0) * (size_t) w * 4);
        });
    else
        copyRgbaImageRegion (*outputImage, *cachedResult, rect, { rect.left, rect.top });
    return outputImage;
}

SxImageRgbaBytes* InsideEdgeEffect::renderedOverBelow (LayerRenderContext& context)
{
    // Unlike getRenderedImage, this path pays no heed to returnOwnOutput and does not set
    // "InsideEdge_Created".
    renderIfStale (context);
    if (outputImage == nullptr)
        return nullptr;
    auto rect = context.rectangle;
    clipRectToBounds (rect, SxKernelRect::ofSize (outputImage->getWidth(), outputImage->getHeight()));
    auto* result = copyResultToOutput (context, rect);
    if (context.releaseIntermediates)
    {
        cachedResult = {};
        dropPlacedMask();
    }
    return result;
}

void InsideEdgeEffect::noteLaidOutput (const LayerRenderContext& context) noexcept
{
    // The second true marks cachedResult as not yet filled. The caller must have written the
    // output itself; layResultOverBelow fills the result if it is needed later.
    laid = { true, true, context.current, context.rectangle, layerOpacity };
}

SxImageRgbaBytes* InsideEdgeEffect::layResultOverBelow (LayerRenderContext& context, const SxKernelRect& rect,
                                                        const std::function<void()>& fillResult)
{
    // Opacity counts here, unlike in copyResultToOutput, because the blend depends on it: an
    // output laid at 1.0 is of no use once the layer stands at 0.5.
    const bool sameLay =
        laid.pending && laid.below == context.current && laid.area == context.rectangle && laid.opacity == layerOpacity;
    laid.pending = false;
    if (sameLay)
        return outputImage;
    // resultUnfilled outlives the pending note, so an opacity change after a direct lay ends up
    // here: the result is filled once and can then be blended again.
    if (laid.resultUnfilled && cachedResult && context.current != nullptr)
    {
        const juce::ScopedLock lock (globalRenderLock);
        fillResult();
        laid.resultUnfilled = false;
    }
    return layCachedOverBelow (context, rect);
}

SxImageRgbaBytes* InsideEdgeEffect::layCachedOverBelow (LayerRenderContext& context, const SxKernelRect& rect)
{
    if (cachedResult)
        return blendResultOverBelow (context, *cachedResult);
    // With no result, the picture below goes through unchanged inside rect.
    if (context.current != nullptr && outputImage != nullptr)
        copyRgbaImageRegion (*outputImage, *context.current, rect, { rect.left, rect.top });
    return outputImage;
}
