/*
 * Implements what all stack layers share: ownership of images, tools, pages and sub-layers, change
 * tracking, and the blend that puts a result over the image below. A change raises the dirty flag
 * and the change counts up the parent chain; the next getRenderedImage then calls render, and
 * otherwise hands back the stored output. Source-stage sub-layers are applied to a cached copy of
 * the input, which is kept only while the change count stands still. The manager and callback are
 * pushed down the sub-layer tree whenever they are set. Settings controls are built by
 * createAdjustPanel and must be taken down by deleteControls before the next build.
 */
#include "layers/Layer.h"

#include "core/GenericAppComponent.h"
#include "core/SxComposite.h"
#include "core/SxImageAlphaByte.h"
#include "core/SxImageRgbaBytes.h"
#include "core/SxParallel.h"
#include "core/SxPropertySet.h"
#include "layers/LayerCallback.h"
#include "layers/LayerItemFactory.h"
#include "layers/LayerManager.h"
#include "layers/SubLayer.h"
#include "platform/AppPaths.h"
#include "ui/kit/base/SxComponent.h"
#include "ui/kit/tabs/SxMainTabComponent.h"
#include "ui/kit/tabs/SxTool.h"

#include <algorithm>
#include <cstring>

namespace
{
LayerItemFactory& layerItemFactory() noexcept
{
    // Null until setLayerItemFactory is called, and until then createLayerItem answers null.
    static LayerItemFactory factory = nullptr;
    return factory;
}

void deletePanelComponentUnlessParented (SxComponent*& component)
{
    // A component with a parent now belongs to that parent, so only the pointer is dropped. The
    // pointer ends up null either way, which is what createAdjustPanel tests before making a new
    // one.
    if (component != nullptr && component->getParentComponent() == nullptr)
        delete component;
    component = nullptr;
}

// A kit component deletes its children, but the layer owns its tools and
// pages even while they sit in its panel component.
void takeOwnedChildrenBack (SxComponent* panel, const std::vector<SxTool*>& tools, const std::vector<SxMainTabComponent*>& pages)
{
    if (panel == nullptr)
        return;
    for (auto* tool : tools)
        if (tool != nullptr && tool->getParentComponent() == panel)
            panel->removeChildComponent (tool);
    for (auto* page : pages)
        if (page != nullptr && page->getParentComponent() == panel)
            panel->removeChildComponent (page);
}
} // namespace

void setLayerItemFactory (LayerItemFactory factory) noexcept { layerItemFactory() = factory; }
LayerItemFactory getLayerItemFactory() noexcept { return layerItemFactory(); }

//==============================================================================
Layer::Layer() : panelComponent (new SxComponent (juce::String())) {}

// The panel component goes last because a kit component deletes its children. Tools and pages are
// deleted first, and a JUCE component leaves its parent on destruction, so the panel has none of
// them left to delete a second time. Virtual calls made here reach this class's versions, since
// the derived part is already gone.
Layer::~Layer()
{
    releaseSubLayerCache();
    deleteSubLayers();
    releaseImage (outputImage);
    releaseImage (workImage);
    releaseImage (secondImage);
    deleteTools();
    for (auto* page : panelPages)
        delete page;
    panelPages.clear();
    deletePanelComponentUnlessParented (panelComponent);
}

void Layer::releaseImage (SxImageRgbaBytes*& image) noexcept
{
    // The field is cleared before the reference is dropped, so it never points at an image that
    // may just have been freed. A null image is skipped, which makes repeated releases harmless.
    if (auto* old = std::exchange (image, nullptr))
        old->decRef();
}

void Layer::releaseSubLayerCache() noexcept
{
    releaseImage (subLayerSource);
    subLayerSourceOrigin = nullptr;
}

void Layer::deleteSubLayers()
{
    // The list is emptied before the first delete, so code that runs during a sub-layer's
    // destruction finds no half-deleted entries in it.
    auto doomed = std::move (subLayers);
    subLayers.clear();
    for (auto* s : doomed)
        delete s;
}

//==============================================================================
void Layer::buttonClicked (juce::Button* button) { controlChanged (button); }
void Layer::sliderValueChanged (juce::Slider* slider) { controlChanged (slider); }
void Layer::comboBoxChanged (juce::ComboBox* box) { controlChanged (box); }

// Makes each timer one-shot by default: it stops on its first tick unless a derived class
// overrides this.
void Layer::timerCallback (int timerId) { stopTimer (timerId); }

//==============================================================================
void Layer::deleteTools()
{
    auto* main = GenericAppComponent::getInstance();
    // The list and activeTool are cleared first, so nothing reached through the main component
    // below can find a tool of this layer that is about to die.
    auto doomed = std::move (tools);
    tools.clear();
    activeTool = nullptr;

    for (auto* tool : doomed)
    {
        // The main component keeps its own pointer to the current tool, which would dangle if the
        // tool were deleted before being cleared there.
        if (main != nullptr && main->getActiveTool() == tool)
            main->clearActiveTool();
        delete tool;
    }
}

Layer* Layer::clone() { return new Layer(); }

void Layer::copyParametersFrom (Layer* other)
{
    if (other == nullptr || other == this)
        return;

    // Parameters travel through a property set, so a derived class that overrides saveParameters
    // and loadParameters has its own values copied too. The forLayerCopy flag lets those overrides
    // tell a copy from a file or preset.
    LayerSaveOptions options;
    options.forLayerCopy = true;
    SxPropertySet parameters;
    other->saveParameters (parameters, &options, 0);

    deleteSubLayers();
    selected = false;
    includeInPreset = other->includeInPreset;
    // The manager and callback are set before the load, so a loadParameters override can already
    // use them, and before the sub-layers are added, so insertSubLayer can pass them on.
    setLayerManager (other->layerManager);
    setLayerCallback (other->layerCallback);
    loadParameters (parameters, &options, 0);

    for (auto* sub : other->subLayers)
    {
        auto* copy = sub->clone();
        // The base clone returns a plain Layer, which has no sub-layer stages to render. Such a
        // copy is deleted, so only real sub-layers are added; copyParametersFrom then repeats the
        // whole process for their own sub-layers.
        if (dynamic_cast<SubLayer*> (copy) != nullptr)
        {
            copy->copyParametersFrom (sub);
            addSubLayer (copy);
        }
        else
        {
            delete copy;
        }
    }

    setDirty (true);
}

LayerItem* Layer::createLayerItem()
{
    if (auto factory = getLayerItemFactory())
        return factory (*this, hasCompositeMode() ? &compositeMode : nullptr, rendersWhenHidden());
    return nullptr;
}

void Layer::deleteControls()
{
    for (auto* sub : subLayers)
        sub->deleteControls();

    auto* main = GenericAppComponent::getInstance();
    // When the main component uses the panel switch, a tool of this layer must not stay current
    // once its controls are gone. The tools themselves survive here and are deleted by the next
    // createAdjustPanel or by the destructor.
    if (main != nullptr && main->usesLayerPanelSwitch())
        for (auto* tool : tools)
            if (main->getActiveTool() == tool)
                main->setActiveTool (nullptr);

    for (auto* page : panelPages)
    {
        page->deleteAllChildren();
        delete page;
    }
    panelPages.clear();

    // The pages are already deleted and their list is empty, so only tools can still sit in the
    // panel. They are detached because the panel would otherwise delete them while the tool list
    // still points at them.
    takeOwnedChildrenBack (panelComponent, tools, panelPages);
    deletePanelComponentUnlessParented (panelComponent);
}

juce::String Layer::getName() { return name.isNotEmpty() ? name : getDisplayName(); }

//==============================================================================
void Layer::addTool (SxTool* tool, bool makeActive)
{
    tools.push_back (tool);
    if (makeActive)
        activeTool = tools.front();
}

void Layer::removeTool (SxTool* tool)
{
    // The tool is not deleted, so ownership passes to the caller. The oldest remaining tool
    // becomes the active one.
    tools.erase (std::remove (tools.begin(), tools.end(), tool), tools.end());
    activeTool = tools.empty() ? nullptr : tools.front();
}

void Layer::selectTool (SxTool* tool)
{
    // A tool that is already active is only recorded, which avoids activating it in the main
    // component a second time. A null tool goes on to the main component and clears the layer's
    // choice.
    if (tool != nullptr && tool->isToolActive())
    {
        activeTool = tool;
        return;
    }
    if (auto* main = GenericAppComponent::getInstance())
        main->setActiveTool (tool);
    activeTool = tool;
}

//==============================================================================
void Layer::createAdjustPanel()
{
    // Each panel build makes the layer's tools anew, and the layer owns them:
    // forgetting the old ones would leak a set on every panel change.
    deleteTools();
    if (panelComponent == nullptr)
        panelComponent = new SxComponent (juce::String());
    buildPanelControls();
}

void Layer::buildPanelControls()
{
    // A page count of 0, the base default, still gives one page. New pages are appended to
    // panelPages, so an earlier set has to be removed through deleteControls first.
    const int count = std::max (1, getPanelPageCount());
    for (int g = 0; g < count; ++g)
    {
        auto* page = new SxMainTabComponent (0, getPanelPageOption() ? 1 : 0);
        page->setName (juce::String (g));
        panelPages.push_back (page);
        page->setBounds (0, 0, 256, 1000);
        page->setVisible (g == 0);
    }
}

void Layer::updateControls()
{
    for (auto* page : panelPages)
        page->updateComponent();
}

void Layer::reportParametersChanged()
{
    if (layerCallback != nullptr)
        layerCallback->parametersChanged();
}

bool Layer::hasPresetFiles()
{
    auto* main = GenericAppComponent::getInstance();
    const auto dataFolder = main != nullptr ? main->getDataFolder() : sx::AppPaths::dataFolder();
    const auto folder = dataFolder.getChildFile ("EffectPresets").getChildFile (getPresetFolderName());
    if (! folder.isDirectory())
        return false;

    // Counting stops at the second visible file, so a large folder is not read to its end. Hidden
    // files and subfolders don't count: one visible and three hidden files give false.
    int visibleFiles = 0;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
        if (! entry.isHidden() && ++visibleFiles >= 2)
            return true;
    return false;
}

//==============================================================================
void Layer::saveParameters (SxPropertySet& set, const LayerSaveOptions*, int)
{
    // Sub-layers are not written here, which is why copyParametersFrom clones them separately. The
    // keys must match those in loadParameters.
    setStringProperty (set, "layerName", name);
    setBoolProperty (set, "subLayersShown", subLayersShown);
    setFloatProperty (set, "layerOpacity", layerOpacity);
    setBoolProperty (set, "visible", visible);
    setIntProperty (set, "compositeMode", compositeMode);
}

void Layer::loadParameters (const SxPropertySet& set, const LayerSaveOptions*, int)
{
    // A missing key falls back to the value of a new layer: full opacity, visible, composite mode
    // 0. The second image is dropped because it may have been made with the old parameters.
    releaseImage (secondImage);
    name = set.getValue ("layerName", juce::String());
    subLayersShown = set.getBoolValue ("subLayersShown", true);
    layerOpacity = getFloatProperty (set, "layerOpacity", 1.0f);
    visible = set.getIntValue ("visible", 1) != 0;
    compositeMode = set.getIntValue ("compositeMode", 0);
    setDirty (true);
}

//==============================================================================
void Layer::setSourceImage (SxImageRgbaBytes* image, bool flag)
{
    // The base does not keep the image; it only passes it down and drops results made from the old
    // one. With no output image left, the next getRenderedImage renders even if the dirty flag is
    // clear.
    releaseSubLayerCache();
    for (auto* sub : subLayers)
        sub->setSourceImage (image, flag);
    releaseImage (secondImage);
    releaseOutputImage();
}

void Layer::clearSourceImage()
{
    releaseSubLayerCache();
    for (auto* sub : subLayers)
        sub->clearSourceImage();
    releaseImage (secondImage);
    releaseOutputImage();
}

void Layer::mapToImageSize (SxImageRgbaBytes* newImage, SxImageRgbaBytes* oldImage)
{
    mapSubLayersToImageSize (newImage, oldImage);
}

void Layer::mapFromImageSize (SxImageRgbaBytes* newImage, SxImageRgbaBytes* oldImage)
{
    mapSubLayersFromImageSize (newImage, oldImage);
}

void Layer::notifyChanged (const SxKernelRect* area)
{
    // A sub-layer never speaks to the manager itself: the notice climbs to the root, which reports
    // under its own pointer. For a partial area no dirty flag is set on the way up; the root
    // passes false to layerChanged and hands the area on separately.
    if (parentLayer != nullptr)
    {
        if (area == nullptr)
            setDirty (true);
        parentLayer->notifyChanged (area);
    }
    else if (layerManager != nullptr)
    {
        if (area == nullptr)
        {
            layerManager->layerChanged (this, true);
        }
        else
        {
            layerManager->layerChanged (this, false);
            layerManager->notifyCallback (area);
        }
    }
    else
    {
        setDirty (true);
    }
}

//==============================================================================
int Layer::getSelectedPanelPage()
{
    return selectedPanelPage != -1 ? selectedPanelPage : getDefaultPanelPage();
}

void Layer::setDirty (bool flag)
{
    dirty = flag;
    if (flag)
    {
        // The count is what invalidates the sub-layer cache; it only has to differ, so extra steps
        // do no harm. Dirtying a root with two source-stage sub-layers raises its count by 3: once
        // for itself and once as each sub-layer walks back up. Clearing the flag goes down to the
        // sub-layers but leaves ancestors as they are.
        ++changeCount;
        for (auto* p = parentLayer; p != nullptr; p = p->parentLayer)
        {
            p->dirty = true;
            ++p->changeCount;
        }
    }
    for (auto* sub : subLayers)
        if (sub->getSubLayerKind() == 0)
            sub->setDirty (flag);
}

//==============================================================================
void Layer::render (LayerRenderContext& context)
{
    releaseSubLayerCache();
    prepareOutputImage (context);
}

SxImageRgbaBytes* Layer::getRenderedImage (LayerRenderContext& context)
{
    const auto* below = context.current;
    // Without a current image this is false, so the layer renders on every call. An output of
    // another size can't be reused even when nothing was edited.
    const bool sameSize = outputImage != nullptr && below != nullptr
                          && outputImage->getWidth() == below->getWidth()
                          && outputImage->getHeight() == below->getHeight();
    if (dirty || ! sameSize)
    {
        render (context);
        dirty = false;
    }
    return outputImage;
}

void Layer::prepareImageLike (SxImageRgbaBytes*& image, const LayerRenderContext& context)
{
    const auto* like = context.current;
    // A kept image still holds its old pixels, so a caller must overwrite whatever area it uses.
    // With no current image to measure, the old one is released and the field stays null.
    if (image != nullptr && like != nullptr
        && image->getWidth() == like->getWidth() && image->getHeight() == like->getHeight())
        return;

    releaseImage (image);
    if (like != nullptr)
        image = new SxImageRgbaBytes (like->getWidth(), like->getHeight());
}

void Layer::prepareOutputImage (const LayerRenderContext& context) { prepareImageLike (outputImage, context); }
void Layer::prepareSecondImage (const LayerRenderContext& context) { prepareImageLike (secondImage, context); }
void Layer::prepareWorkImage (const LayerRenderContext& context) { prepareImageLike (workImage, context); }

void Layer::releaseOutputImage() { releaseImage (outputImage); }
void Layer::releaseWorkImage() { releaseImage (workImage); }

// No reference is dropped: the caller takes over the layer's one and must release it. The next
// prepareOutputImage allocates a new image.
SxImageRgbaBytes* Layer::detachOutputImage() noexcept { return std::exchange (outputImage, nullptr); }
SxImageRgbaBytes* Layer::detachWorkImage() noexcept { return std::exchange (workImage, nullptr); }

SxImageRgbaBytes* Layer::blendResultOverBelow (LayerRenderContext& context, const SxImageRgbaBytes& ownResult)
{
    return blendResultOverBelow (context, ownResult, layerOpacity);
}

SxImageRgbaBytes* Layer::blendResultOverBelow (LayerRenderContext& context, const SxImageRgbaBytes& ownResult,
                                               float opacity)
{
    auto* below = context.current;
    if (below == nullptr)
        return outputImage;

    prepareOutputImage (context);
    if (outputImage == nullptr)
        return nullptr;

    const int w = outputImage->getWidth(), h = outputImage->getHeight();
    auto area = context.rectangle;
    clipRectToBounds (area, SxKernelRect::ofSize (w, h));
    // An empty or inverted area stays so after clipping: nothing to copy or blend.
    const auto span = kernelSpan (area, std::min (w, below->getWidth()), std::min (h, below->getHeight()));
    if (span.empty())
        return outputImage;

    const size_t rowBytes = (size_t) span.width() * 4;
    auto copyRows = [&] (int y0, int y1) {
        // Full-width rows of equally wide images are copied as one block, which relies on rows
        // following each other in memory without gaps. A narrower span has to go row by row, or it
        // would overwrite pixels outside the area.
        if (span.x0 == 0 && span.x1 == w - 1 && below->getWidth() == w)
            std::memcpy (outputImage->getLinePointer (y0), below->getLinePointer (y0), rowBytes * (size_t) (y1 - y0));
        else
            for (int y = y0; y < y1; ++y)
                std::memcpy (outputImage->getLinePointer (y) + (size_t) span.x0 * 4,
                             below->getLinePointer (y) + (size_t) span.x0 * 4, rowBytes);
    };
    const bool sameSizes =
        below->getWidth() == w && below->getHeight() == h && ownResult.getWidth() == w && ownResult.getHeight() == h;
    if (! sameSizes)
    {
        // With differing sizes the rows can't be walked together, so the image below is copied
        // first and the result is laid over it afterwards. The order matters, since the copy would
        // erase the result.
        copyRows (span.y0, span.y1 + 1);
        outputImage->compositeOverWithOpacity (ownResult, &area, opacity);
        return outputImage;
    }
    // Each row is the image below with the layer's result laid over it, in
    // one walk: the image below is read only where the result lets it show.
    const size_t x0 = (size_t) span.x0 * 4;
    // The row range is half-open, hence the + 1 on the inclusive y1. Each block writes only its
    // own output rows, so blocks can run at the same time without a lock.
    sx::parallelRows (span.y0, span.y1 + 1, sx::rowsForPixels (span.width()), [&] (int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            sx::compositeRowOverOnto (outputImage->getLinePointer (y) + x0, below->getLinePointer (y) + x0,
                                      ownResult.getLinePointer (y) + x0, span.width(), opacity);
    });
    return outputImage;
}

//==============================================================================
void Layer::renderArea (const SxKernelRect& area, bool interactive)
{
    if (auto* main = GenericAppComponent::getInstance())
        main->renderArea (area, interactive);
}

void Layer::renderWhole (bool interactive)
{
    // Only the size of this image is used. Before the first render there is no output, so the
    // source image stands in; with neither, nothing is rendered.
    const SxImageRgbaBytes* sized = outputImage;
    if (sized == nullptr && layerCallback != nullptr)
        sized = layerCallback->getSourceImage();
    if (sized == nullptr)
        return;

    renderArea (SxKernelRect::ofSize (sized->getWidth(), sized->getHeight()), interactive);
}

//==============================================================================
SxImageRgbaBytes* Layer::getSourceWithSubLayers (LayerRenderContext& context)
{
    auto* source = getSubLayerSource (context);
    const bool anySourceStage = std::any_of (subLayers.begin(), subLayers.end(), [] (Layer* s) {
        return s->isVisible() && s->getSubLayerKind() == 0;
    });

    if (source == nullptr || ! anySourceStage)
    {
        releaseSubLayerCache();
        return source;
    }

    // The count is read before rendering and stored with the cache. If the message thread marks a
    // change while the sub-layers render, the stored count is already behind, and the next call
    // rebuilds the copy.
    const auto changes = changeCount.load();
    if (subLayerSource != nullptr && subLayerSourceOrigin == source && subLayerSourceChangeCount == changes
        && subLayerSource->getWidth() == source->getWidth() && subLayerSource->getHeight() == source->getHeight())
        return subLayerSource;

    releaseSubLayerCache();
    // The sub-layers draw into a duplicate, so the source stays unchanged for its other users. The
    // returned image still belongs to the layer, and callers must not release its reference.
    subLayerSource = SxImageRgbaBytes::duplicate (source);
    subLayerSourceOrigin = source;
    subLayerSourceChangeCount = changes;
    renderSourceSubLayers (context, subLayerSource);
    return subLayerSource;
}

void Layer::addSubLayer (Layer* subLayer) { insertSubLayer (subLayer, (int) subLayers.size() - 1); }

void Layer::insertSubLayer (Layer* subLayer, int index)
{
    if (subLayer == nullptr)
        return;
    // Refuses the layer itself and its ancestors, since a cycle would make every walk up the
    // parents endless. A refused layer is not taken over and stays with the caller.
    for (auto* p = this; p != nullptr; p = p->parentLayer)
        if (p == subLayer)
            return;

    // Leaving the old parent comes before counting, because that parent may be this layer, and its
    // list would then get shorter by one.
    if (subLayer->parentLayer != nullptr)
        subLayer->parentLayer->removeSubLayer (subLayer);

    const int count = (int) subLayers.size();
    int sourceStageCount = 0;
    while (sourceStageCount < count && subLayers[(size_t) sourceStageCount]->getSubLayerKind() == 0)
        ++sourceStageCount;

    // The new layer goes after the given index, but kind 0 stays in front of kind 1. With three
    // source-stage layers and one result-stage layer, adding at the end gives e = 4: kind 0 lands
    // at 3, before the result-stage one, and kind 1 at 4. For index 0, kind 1 is moved up from 1
    // to 3.
    const int e = index + 1;
    int position;
    if (subLayer->getSubLayerKind() == 1)
        position = e < sourceStageCount ? sourceStageCount : std::min (count, e);
    else
        position = index < -1 ? 0 : std::min (sourceStageCount, e);
    position = std::clamp (position, 0, count);

    subLayers.insert (subLayers.begin() + position, subLayer);
    subLayer->parentLayer = this;
    subLayer->setLayerCallback (layerCallback);
    subLayer->setLayerManager (layerManager);
    setDirty (true);
}

void Layer::removeSubLayer (Layer* subLayer)
{
    auto it = std::find (subLayers.begin(), subLayers.end(), subLayer);
    if (it == subLayers.end())
        return;

    // The sub-layer is unlinked, not deleted, so the caller must delete it or insert it elsewhere.
    subLayers.erase (it);
    subLayer->parentLayer = nullptr;
    subLayer->setLayerCallback (nullptr);
    subLayer->setLayerManager (nullptr);
    setDirty (true);
}

void Layer::mapSubLayersToImageSize (SxImageRgbaBytes* newImage, SxImageRgbaBytes* oldImage)
{
    releaseSubLayerCache();
    // The flag lets each layer map its sub-layers once until they are mapped back. The base
    // mapToImageSize already descends, so the second call below does nothing then; it matters for
    // an override that does not descend itself.
    if (mappedToImageSize)
        return;
    mappedToImageSize = true;
    for (auto* sub : subLayers)
    {
        sub->mapToImageSize (newImage, oldImage);
        sub->mapSubLayersToImageSize (newImage, oldImage);
    }
}

void Layer::mapSubLayersFromImageSize (SxImageRgbaBytes* newImage, SxImageRgbaBytes* oldImage)
{
    releaseSubLayerCache();
    if (! mappedToImageSize)
        return;
    mappedToImageSize = false;
    for (auto* sub : subLayers)
    {
        sub->mapFromImageSize (newImage, oldImage);
        sub->mapSubLayersFromImageSize (newImage, oldImage);
    }
}

void Layer::prepareSubLayers (const LayerRenderContext& context)
{
    // Hidden sub-layers and both kinds are prepared too, unlike in the two render passes below.
    for (auto* sub : subLayers)
        if (auto* s = dynamic_cast<SubLayer*> (sub))
            s->prepareSubLayer (context);
}

void Layer::renderSourceSubLayers (LayerRenderContext& context, SxImageRgbaBytes* image)
{
    // Sub-layers run in list order on the same image, so each one works on what the earlier ones
    // left. Reordering the list changes the picture.
    for (auto* sub : subLayers)
        if (sub->isVisible() && sub->getSubLayerKind() == 0)
        {
            sub->lastRenderContext = context;
            if (auto* s = dynamic_cast<SubLayer*> (sub))
                s->renderSourceStage (context, image);
        }
}

void Layer::renderResultSubLayers (LayerRenderContext& context, SxImageRgbaBytes* image)
{
    for (auto* sub : subLayers)
        if (sub->isVisible() && sub->getSubLayerKind() == 1)
        {
            sub->lastRenderContext = context;
            if (auto* s = dynamic_cast<SubLayer*> (sub))
                s->renderResultStage (context, image);
        }
}

//==============================================================================
void Layer::setLayerManager (LayerManager* manager)
{
    layerManager = manager;
    for (auto* sub : subLayers)
        sub->setLayerManager (manager);
}

void Layer::setLayerCallback (LayerCallback* callback)
{
    layerCallback = callback;
    for (auto* sub : subLayers)
        sub->setLayerCallback (callback);
}

Layer* Layer::getRootLayer() noexcept
{
    // The walk ends because insertSubLayer never lets a layer become its own ancestor.
    auto* root = this;
    while (root->parentLayer != nullptr)
        root = root->parentLayer;
    return root;
}

bool Layer::canAcceptSubLayer (Layer* other)
{
    if (other == nullptr)
        return false;
    // Any kind other than 1 counts as source-stage. insertSubLayer does not ask this question, so
    // a caller has to do so before inserting.
    return other->getSubLayerKind() == 1 ? acceptsResultSubLayers() : acceptsSourceSubLayers();
}
