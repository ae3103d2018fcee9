/*
 * Keeps an ordered stack of layers, with the photo at index 0 and the effects above it, and turns
 * it into one picture by passing each layer the result from below. Edits mark layers dirty and
 * reach the application through the callback; render then walks upward and reuses remembered
 * results until something has to be rendered again. The stack deletes the layers it holds unless
 * they are taken out first. Saving writes numbered entries with class names, and restoring clones
 * registered prototypes by those names, so the prototypes must be registered before a state is
 * loaded.
 */
#include "layers/LayerManager.h"

#include "core/GenericAppComponent.h"
#include "core/SxClassName.h"
#include "core/SxImageRgbaBytes.h"
#include "core/SxSmartPtr.h"
#include "core/SxXmlReader.h"
#include "layers/StaticImageLayer.h"
#include "layers/SubLayer.h"

#include <algorithm>
#include <chrono>
#include <climits>

namespace
{
// The registry lives for the whole process and is never torn down, so the
// prototypes stay reachable (and usable) until the very end.
std::vector<Layer*>& effectPrototypes()
{
    // Built on the first call, so a prototype registered during static initialisation finds the
    // list ready whatever order the files are initialised in.
    static auto* list = new std::vector<Layer*>();
    return *list;
}

std::vector<Layer*>& subLayerPrototypes()
{
    static auto* list = new std::vector<Layer*>();
    return *list;
}

// The render loop and the finishing pass share this test, so they agree on which layers take part.
bool isVisibleOrRendersHidden (Layer* layer) { return layer->isVisible() || layer->rendersWhenHidden(); }

double secondsSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

// Reads at most this many entries for a stored count: a stack never holds
// more layers than the application allows, and every entry needs a key of
// its own, so a huge stored count cannot keep a reader busy.
// juce::PropertySet offers its pairs only through a non-const accessor.
const juce::StringPairArray& pairsOf (const SxPropertySet& set)
{
    // The cast only opens the accessor; the callers here read the size or compare, and change
    // nothing.
    return const_cast<SxPropertySet&> (set).getAllProperties();
}

// The smallest of the three wins: a stored count of 1000000 with a limit of 21 and 12 pairs gives
// 12. A negative count becomes 0, so the loops that use it do not run.
int boundedCount (const SxPropertySet& set, int storedCount, int limit)
{
    const int pairs = pairsOf (set).size();
    return std::max (0, std::min ({ storedCount, limit, pairs }));
}

// One more than the application's maximum, so a maximum of 20 gives 21. A negative maximum, or no
// application component, means no limit from this side.
int storedLayerLimit()
{
    if (auto* main = GenericAppComponent::getInstance())
        if (const int max = main->getMaxLayerCount(); max >= 0)
            return max + 1;
    return INT_MAX;
}

// Writes the set as XML without line breaks, so it can be kept as one string value inside another
// property set; parametersFromXmlText reads it back.
juce::String xmlText (const SxPropertySet& parameters)
{
    auto xml = parameters.createXml();
    auto format = juce::XmlElement::TextFormat().singleLine();
    format.customEncoding = "UTF-8";
    format.lineWrapLength = 60;
    return xml->toString (format);
}

/** Reads a parameter set stored as XML text; false when the text is missing or not XML. */
bool parametersFromXmlText (const SxPropertySet& set, const juce::String& key, SxPropertySet& parameters)
{
    const auto text = set.getValue (key, juce::String());
    if (text.isEmpty())
        return false;
    auto xml = sx::parseXmlText (text);
    if (xml == nullptr)
        return false;
    parameters.restoreFromXml (*xml);
    return true;
}

// Images are compared by identity: a layer that writes fresh image objects
// is simply reloaded.
bool sameParameters (const SxPropertySet& a, const SxPropertySet& b)
{
    // Equal image counts are settled first, so the loops below can use one index for both sets.
    if (pairsOf (a) != pairsOf (b) || a.getNumImages() != b.getNumImages() || a.getNumAlphaImages() != b.getNumAlphaImages())
        return false;
    for (int i = 0; i < a.getNumImages(); ++i)
        if (a.getImage (i) != b.getImage (i))
            return false;
    for (int i = 0; i < a.getNumAlphaImages(); ++i)
        if (a.getAlphaImage (i) != b.getAlphaImage (i))
            return false;
    return true;
}

// Applied to the requested name only, before it is matched: a state that says
// StylizedColorV4Effect finds the prototype whose key is StylizedColorEffect. Names not listed
// pass through unchanged.
juce::String mapLegacyClassName (const juce::String& name)
{
    if (name == "StylizedColorV4Effect")
        return "StylizedColorEffect";
    if (name == "StylizedColorV4SubLayer")
        return "StylizedColorSubLayer";
    return name;
}
} // namespace

//==============================================================================
void registerLayerPrototype (Layer* prototype)
{
    // The list keeps the plain pointer, so a prototype must stay alive as long as layers can be
    // created from it.
    if (prototype != nullptr)
        effectPrototypes().push_back (prototype);
}

void registerSubLayerPrototype (Layer* prototype)
{
    if (prototype != nullptr)
        subLayerPrototypes().push_back (prototype);
}

const std::vector<Layer*>& getSubLayerPrototypes() { return subLayerPrototypes(); }

// The same key is written when saving and matched when loading. Renaming a layer class therefore
// cuts it off from stored states unless mapLegacyClassName maps the old name.
juce::String getLayerClassKey (const Layer& layer) { return sx::classNameOf (layer); }

// Effects are searched before sub-layers and the first match wins. The result is a fresh clone
// that the caller must place or delete; an unknown name gives null.
Layer* createLayerFromClassName (const juce::String& name)
{
    const auto key = mapLegacyClassName (name);
    for (auto* list : { &effectPrototypes(), &subLayerPrototypes() })
        for (auto* prototype : *list)
            if (getLayerClassKey (*prototype) == key)
                return prototype->clone();
    return nullptr;
}

//==============================================================================
LayerManager::LayerManager() = default;

LayerManager::~LayerManager()
{
    // The member is emptied before the first delete, so a layer whose destructor asks the stack
    // about its neighbours finds none instead of a half-deleted list.
    auto doomed = std::move (layers);
    layers.clear();
    for (auto* layer : doomed)
        delete layer;
}

Layer* LayerManager::getLayer (int index) const noexcept
{
    return index >= 0 && index < (int) layers.size() ? layers[(size_t) index] : nullptr;
}

void LayerManager::initParametersAll()
{
    for (auto* layer : layers)
        layer->initParameters();
}

void LayerManager::randomizeLayers()
{
    for (auto* layer : layers)
        layer->randomize();
}

void LayerManager::randomizeAllLayers()
{
    for (auto* layer : layers)
        layer->randomizeAll();
}

void LayerManager::mapLayersToImageSize (SxImageRgbaBytes* newImage, SxImageRgbaBytes* oldImage)
{
    for (auto* layer : layers)
    {
        layer->mapToImageSize (newImage, oldImage);
        layer->mapSubLayersToImageSize (newImage, oldImage);
    }
}

void LayerManager::mapLayersFromImageSize (SxImageRgbaBytes* newImage, SxImageRgbaBytes* oldImage)
{
    for (auto* layer : layers)
    {
        layer->mapFromImageSize (newImage, oldImage);
        layer->mapSubLayersFromImageSize (newImage, oldImage);
    }
}

// Puts the layer directly above the selected one: with index 2 selected the new layer lands at 3.
// A selected sub-layer counts as its root layer, and with no selection the layer goes on top. It
// neither dirties layers nor notifies.
void LayerManager::addLayer (Layer* layer)
{
    if (layer == nullptr)
        return;
    layer->setLayerManager (this);

    auto* selectedLayer = getSelectedLayer();
    if (selectedLayer == nullptr)
    {
        layers.push_back (layer);
        return;
    }

    const auto position = findLayer (selectedLayer->getRootLayer());
    if (position >= layers.size())
        layers.push_back (layer);
    else
        layers.insert (layers.begin() + (std::ptrdiff_t) position + 1, layer);
}

// Returns layers.size() when the layer is not in the stack, so callers must test the result before
// indexing. Sub-layers are not stack entries and are not found; pass their root layer.
size_t LayerManager::findLayer (Layer* layer)
{
    return (size_t) (std::find (layers.begin(), layers.end(), layer) - layers.begin());
}

// An exclusive call with null clears the whole selection, sub-layers included, while a
// non-exclusive call with null marks nothing. The callback is told in each case, even when no flag
// changed.
void LayerManager::selectLayer (Layer* layer, bool exclusive)
{
    if (exclusive)
    {
        // A std::function rather than auto, because the lambda calls itself by name to reach
        // nested sub-layers.
        std::function<void (Layer*)> mark = [&] (Layer* l) {
            l->setSelected (l == layer);
            for (auto* sub : l->getSubLayers())
                mark (sub);
        };
        for (auto* l : layers)
            mark (l);
    }
    else if (layer != nullptr)
    {
        layer->setSelected (true);
    }

    if (callback != nullptr)
        callback->selectionChanged();
}

// With others set, the stack entries except the given layer lose their mark, while sub-layers keep
// theirs. Neither branch calls selectionChanged.
void LayerManager::deselectLayer (Layer* layer, bool others)
{
    if (! others)
    {
        if (layer != nullptr)
            layer->setSelected (false);
        return;
    }
    for (auto* l : layers)
        if (l != layer)
            l->setSelected (false);
}

// Searches from the bottom up, each layer before its sub-layers, and returns the first hit. With
// several layers selected, the lowest one is the answer.
Layer* LayerManager::getSelectedLayer()
{
    std::function<Layer* (Layer*)> find = [&] (Layer* l) -> Layer* {
        if (l->isSelected())
            return l;
        for (auto* sub : l->getSubLayers())
            if (auto* found = find (sub))
                return found;
        return nullptr;
    };
    for (auto* l : layers)
        if (auto* found = find (l))
            return found;
    return nullptr;
}

// A selected sub-layer reports the index of its root layer. Zero stands both for the photo and for
// no selection.
int LayerManager::getSelectedLayerIndex()
{
    auto* selectedLayer = getSelectedLayer();
    if (selectedLayer == nullptr)
        return 0;
    const auto position = findLayer (selectedLayer->getRootLayer());
    return position < layers.size() ? (int) position : 0;
}

// Looks at stack entries only, unlike getSelectedLayer, which also descends into sub-layers.
std::vector<Layer*> LayerManager::getSelectedLayers()
{
    std::vector<Layer*> result;
    for (auto* l : layers)
        if (l->isSelected())
            result.push_back (l);
    return result;
}

// The count covers stack entries only, so a lone selected sub-layer gives null.
SxTabLayer* LayerManager::getSoleSelectedLayer()
{
    return getSelectedLayers().size() == 1 ? getSelectedLayer() : nullptr;
}

// Starts at 1 because index 0 is the photo.
Layer* LayerManager::findCanvasLayer()
{
    for (size_t i = 1; i < layers.size(); ++i)
        if (layers[i]->isCanvasLayer())
            return layers[i];
    return nullptr;
}

// Moves the first canvas layer found to index 1, just above the photo; the layers it passes move
// up by one. Photo, A, B, canvas becomes photo, canvas, A, B.
void LayerManager::moveCanvasLayerToBottom()
{
    if (layers.size() < 2 || layers[1]->isCanvasLayer())
        return;
    for (size_t i = 2; i < layers.size(); ++i)
    {
        if (layers[i]->isCanvasLayer())
        {
            auto* canvas = layers[i];
            layers.erase (layers.begin() + (std::ptrdiff_t) i);
            layers.insert (layers.begin() + 1, canvas);
            canvas->setLayerManager (this);
            return;
        }
    }
}

// Tells whether a layer higher in the stack is visible, with a sub-layer standing at its root's
// position. Hidden layers that still render do not count. As a side effect the given layer is tied
// to this stack.
bool LayerManager::anyVisibleAbove (Layer* layer)
{
    if (layer == nullptr)
        return false;
    layer->setLayerManager (this);
    const auto position = findLayer (layer->getRootLayer());
    if (position >= layers.size())
        return false;
    for (size_t i = position + 1; i < layers.size(); ++i)
        if (layers[i]->isVisible())
            return true;
    return false;
}

void LayerManager::markAllDirty()
{
    for (auto* layer : layers)
        layer->setDirty (true);
}

// Marks the layer's root dirty, together with the layers above it that build on what lies below.
// Layers above that do not depend on it keep their flag.
void LayerManager::layerChanged (Layer* layer, bool notify)
{
    if (layer == nullptr)
        return;
    auto* root = layer->getRootLayer();
    const auto position = findLayer (root);
    // The index is tested before it is decremented: with 5 layers and position 2 the body runs for
    // 4, 3 and 2, and the unsigned index never wraps inside the body.
    if (position < layers.size())
        for (size_t i = layers.size(); i-- > position;)
            if (layers[i] == root || layers[i]->dependsOnLayersBelow)
                layers[i]->setDirty (true);
    // Also covers a root that is not in the stack, which the loop cannot reach.
    root->setDirty (true);

    if (notify)
        notifyCallback (nullptr);
}

// Used when a layer's own pixels still hold but the layers above must follow. Returns whether one
// of those is dirty, already or from now on. A sub-layer is part of its root's pixels, so that
// case becomes a full layerChanged.
bool LayerManager::layersAboveChanged (Layer* layer, bool notify)
{
    if (layer == nullptr)
        return false;
    if (layer->getParentLayer() != nullptr)
    {
        layerChanged (layer->getRootLayer(), notify);
        return true;
    }

    bool anyDirty = false;
    // passMemos has the length of the last pass, so a layer added since may lie beyond it and the
    // position is checked against both lists. Clearing the memo makes the next pass ask the layer
    // again without setting its dirty flag.
    const auto position = findLayer (layer);
    // The layer's own result is laid again (a new opacity, say), not rendered.
    if (position < passMemos.size())
        passMemos[position] = {};
    if (position < layers.size())
    {
        // Stops at position + 1, which leaves the layer's own dirty flag alone.
        for (size_t i = layers.size(); i-- > position + 1;)
        {
            if (layers[i]->dependsOnLayersBelow)
            {
                layers[i]->setDirty (true);
                anyDirty = true;
            }
            else if (layers[i]->isDirty())
            {
                anyDirty = true;
            }
        }
    }

    if (notify)
        notifyCallback (nullptr);
    return anyDirty;
}

void LayerManager::notifyCallback (const SxKernelRect* area)
{
    if (callback != nullptr)
        callback->layersChanged (true, area);
}

void LayerManager::setPendingRenderContext (const LayerRenderContext& context)
{
    // Holds a copy for one pass only: the next render takes it and clears it.
    pendingRenderContext = std::make_unique<LayerRenderContext> (context);
}

//==============================================================================
SxImageRgbaBytes* LayerManager::render (const SxKernelRect* area, bool returnOwnOutput, bool detachResult)
{
    // The pass picks its context, drops memos it cannot use, renders the photo, walks up through
    // the effects, runs the finishing passes and then lends or hands over the picture.
    LayerRenderContext context;
    context.scale = callback != nullptr ? callback->getRenderScale() : 1.0f;
    context.releaseIntermediates = releaseIntermediates;
    context.returnOwnOutput = returnOwnOutput;

    // The pending context replaces everything set above, so its own flags decide whether memos may
    // be reused. The rectangle is still overwritten below when an area is given or the photo's
    // size is known.
    if (pendingRenderContext != nullptr)
    {
        context = *pendingRenderContext;
        pendingRenderContext.reset();
    }

    const size_t count = layers.size();
    if (area != nullptr)
    {
        context.rectangle = *area;
    }
    else if (count > 0)
    {
        // The photo layer only tells the size here; asking it would clear its
        // whole mask twice in every full pass.
        SxImageRgbaBytes* photo = nullptr;
        if (auto* staticLayer = dynamic_cast<StaticImageLayer*> (layers[0]))
            photo = staticLayer->sourceImage;
        else
            photo = layers[0]->getRenderedImage (context);
        if (photo != nullptr)
            context.rectangle = SxKernelRect::ofSize (photo->getWidth(), photo->getHeight());
    }

    // Checked only after the pending context was consumed, so a context set for an empty stack
    // does not carry over to a later pass.
    if (count == 0)
        return nullptr;

    // Hidden layers count here too. If only hidden ones have a finishing pass, the branch below
    // runs but leaves the picture as it is.
    bool finishing = false;
    for (size_t i = 1; i < count; ++i)
        finishing = finishing || layers[i]->hasFinishingPass();

    // The pass holds its own reference on the image it is passing up, so a
    // layer that drops its output while the next layer still reads it cannot
    // pull the picture away.
    SxRef<SxImageRgbaBytes> current;
    // The reference and context.current must change together: the context holds a plain pointer,
    // and current is what keeps that image alive.
    auto setCurrent = [&] (SxImageRgbaBytes* image) {
        current = SxRef<SxImageRgbaBytes>::retain (image);
        context.current = image;
    };

    // Results are reused only between previews; a full-size pass frees
    // what it passes and renders every layer anyway.
    const bool mayReuse = ! context.releaseIntermediates && ! context.returnOwnOutput;
    if (! mayReuse)
    {
        passMemos.clear();
        finishingMemo = {};
    }
    // Memos are kept by index. After layers were moved or inserted, the memo at an index names
    // another layer, which fails the reuse test below and leads to a new render.
    passMemos.resize (count);
    // The picture returned by the last pass may be the very image a memo holds. Once it has been
    // drawn on it no longer shows the layer's result, so such memos are dropped.
    if (lentPicture != nullptr && lentPictureDrawnOn)
    {
        for (auto& memo : passMemos)
            if (memo.result == lentPicture)
                memo = {};
        if (finishingMemo.result == lentPicture)
            finishingMemo = {};
    }
    lentPicture = nullptr;
    lentPictureDrawnOn = false;

    auto* photoLayer = layers[0];
    // Read before the photo is asked for its image, since rendering could clear the flag.
    const bool photoDirty = photoLayer->isDirty();
    photoLayer->lastRenderContext = context;
    auto* photo = photoLayer->getRenderedImage (context);
    context.base = photo;
    setCurrent (photo);
    // Once a layer renders again, every layer above it is asked again too.
    bool belowChanged = ! mayReuse || photoDirty || photo != lastPhoto;
    // Null after a pass without reuse, so the next preview sees a different photo and asks the
    // layers again from the bottom.
    lastPhoto = mayReuse ? photo : nullptr;
    // An area pass leaves the results of the layers it asks right inside the
    // area only (a blur reaches past it): the next pass asks them again.
    bool partial = false;
    // The area is clipped first, so one that reaches past the edges but covers the photo counts as
    // a whole pass. An area of 100 by 100 on a photo of 800 by 600 is partial.
    if (area != nullptr && photo != nullptr)
    {
        const auto whole = SxKernelRect::ofSize (photo->getWidth(), photo->getHeight());
        auto clipped = *area;
        clipRectToBounds (clipped, whole);
        partial = ! (clipped == whole);
    }

    // A stopped pass (a cancelled full-size render) leaves its layers dirty:
    // whatever renders next renders them again.
    const int steps = (int) count - 1 + (finishing ? 1 : 0);
    // Reports progress and returns true when the pass should stop; without an observer it never
    // stops. With 4 layers and a finishing pass there are 4 steps, and the calls below report 1, 2
    // and 3.
    auto stepDone = [&] (int done) {
        if (passObserver == nullptr)
            return false;
        passObserver->passProgress (done, steps);
        return passObserver->passShouldStop();
    };

    Layer* lastRendered = nullptr;
    for (size_t i = 1; i < count; ++i)
    {
        // Reports the layer before this one as done, so the first effect has nothing to report.
        if (i > 1 && stepDone ((int) i - 1))
        {
            markAllDirty();
            return nullptr;
        }
        auto* layer = layers[i];
        auto& memo = passMemos[i];
        layer->lastRenderContext = context;
        const bool renders = isVisibleOrRendersHidden (layer);
        if (renders)
        {
            // The old result stands only if nothing below was rendered, the layer is clean, and
            // the memo names the same layer, input and scale. The image must also still be the
            // layer's output, or the input itself when the layer passed the picture through
            // unchanged.
            const bool reuse = ! belowChanged && ! layer->isDirty() && memo.layer == layer && memo.result != nullptr
                               && memo.input == context.current && memo.scale == context.scale
                               && (memo.result == layer->getOutputImage() || memo.result == memo.input)
                               && layer->reusesUnchangedOutput();
            if (reuse)
            {
                layer->lastResultReused (context);
                setCurrent (memo.result);
            }
            else
            {
                // Kept before setCurrent replaces it, because the memo has to record what the
                // layer was given.
                const auto* input = context.current;
                const auto started = passObserver != nullptr ? std::chrono::steady_clock::now()
                                                             : std::chrono::steady_clock::time_point();
                setCurrent (layer->getRenderedImage (context));
                if (passObserver != nullptr)
                    passObserver->layerTimed ((int) i, secondsSince (started));
                // A partial or non-reusable pass stores a null result, which fails the reuse test
                // and so forces a render next time.
                memo = { layer, input, mayReuse && ! partial ? current.get() : nullptr, context.scale };
                belowChanged = true;
            }
            lastRendered = layer;
        }
        else
        {
            // The picture skips a hidden layer. The layer above notices through its memo: if B is
            // hidden between A and C, C now receives A's image where its memo names B's, so C is
            // rendered again.
            memo = {};
        }

        // Once this layer has an output of its own, the one below is no longer needed and can free
        // its memory. It stays if a finishing pass will need that layer, or if it is the picture
        // being passed up. Starting at i = 2 leaves the photo alone.
        auto* below = layers[i - 1];
        if (count >= 3 && i >= 2 && releaseIntermediates && below->getOutputImage() != nullptr
            && renders && layer->getOutputImage() != nullptr && ! below->hasFinishingPass()
            && below->getOutputImage() != current.get())
            below->releaseOutputImage();
    }

    if (count > 1 && stepDone ((int) count - 1))
    {
        markAllDirty();
        return nullptr;
    }

    if (finishing)
    {
        // With no layer rendered again the finishing pass would redo its last result.
        Layer* finisher = nullptr;
        int finishers = 0;
        for (size_t i = 1; i < count; ++i)
            if (isVisibleOrRendersHidden (layers[i]) && layers[i]->hasFinishingPass())
            {
                finisher = layers[i];
                ++finishers;
            }
        // There is one finishing memo, for one layer. With two or more finishing passes it cannot
        // describe the chain, so they all run again.
        if (finishers != 1)
            finisher = nullptr;
        const bool reuseFinish = ! belowChanged && finisher != nullptr && finishingMemo.layer == finisher
                                 && finishingMemo.input == context.current && finishingMemo.scale == context.scale
                                 && finishingMemo.result != nullptr && finishingMemo.result == finisher->getWorkImage()
                                 && finisher->reusesUnchangedOutput();
        if (reuseFinish)
        {
            setCurrent (finishingMemo.result);
        }
        else
        {
            // The picture before the first finishing pass, kept for the memo because the loop
            // replaces context.current.
            const auto* finishInput = context.current;
            for (size_t i = 1; i < count; ++i)
            {
                auto* layer = layers[i];
                const bool renders = isVisibleOrRendersHidden (layer);
                if (renders && layer->hasFinishingPass())
                {
                    const auto started = passObserver != nullptr ? std::chrono::steady_clock::now()
                                                                 : std::chrono::steady_clock::time_point();
                    // A null result means the layer added nothing, and the picture stays as it
                    // was.
                    if (auto* finished = layer->finishingPass (context))
                        setCurrent (finished);
                    if (passObserver != nullptr)
                        passObserver->layerTimed ((int) i, secondsSince (started));
                }

                // Work images are freed on the same pattern as outputs above, sparing the photo
                // and the image that is currently the result.
                auto* below = layers[i - 1];
                if (count >= 3 && i >= 2 && releaseIntermediates && below->getWorkImage() != nullptr
                    && renders && layer->getWorkImage() != nullptr && below->getWorkImage() != current.get())
                    below->releaseWorkImage();
            }
            // The old memo goes first, so it cannot outlive a pass that is partial, not reusable
            // or has several finishers.
            finishingMemo = {};
            if (mayReuse && ! partial && finisher != nullptr)
                finishingMemo = { finisher, finishInput, current.get(), context.scale };
        }
        if (! detachResult)
        {
            // The caller only borrows this picture. It is remembered so that the next pass can
            // drop the memos holding it if it was drawn on.
            lentPicture = current.get();
            return current.get();
        }
        // A full-size pass hands over the finished picture itself: the
        // layers drop their images after such a pass anyway.
        if (releaseIntermediates && finisher != nullptr && current.get() != nullptr
            && finisher->getWorkImage() == current.get())
        {
            // The work image is about to leave the layer, so the memo must not go on pointing to
            // it.
            finishingMemo = {};
            return finisher->detachWorkImage();
        }
        // A detached result belongs to the caller, so a picture that a layer still holds is given
        // as a copy.
        return SxImageRgbaBytes::duplicate (current.get());
    }
    // Without a finishing pass the old memo describes nothing in this stack and must not match
    // later.
    finishingMemo = {};

    if (! detachResult)
    {
        lentPicture = current.get();
        return current.get();
    }

    // The caller owns a detached result: hand over the top layer's output
    // only when it is the picture itself, otherwise give a copy.
    if (lastRendered != nullptr && current.get() != nullptr && lastRendered->getOutputImage() == current.get())
        return lastRendered->detachOutputImage();
    // Reached, for example, when every effect is hidden and the picture is the photo itself:
    // giving that away would take it from the stack.
    return SxImageRgbaBytes::duplicate (current.get());
}

//==============================================================================
void LayerManager::appendLayer (Layer* layer)
{
    if (layer == nullptr)
        return;
    layer->setLayerManager (this);
    layers.push_back (layer);
}

void LayerManager::insertLayerAt (Layer* layer, int index)
{
    if (layer == nullptr)
        return;
    layer->setLayerManager (this);
    // The layer goes above the given index: index 1 gives position 2. An index of -1 gives 0,
    // below the photo, and one past the end is held at the top.
    const auto position = (size_t) std::clamp (index + 1, 0, (int) layers.size());
    layers.insert (layers.begin() + (std::ptrdiff_t) position, layer);
}

void LayerManager::insertLayerBefore (Layer* layer, Layer* other)
{
    if (layer == nullptr)
        return;
    // If other is not in the stack nothing happens, and the caller still owns the layer.
    const auto position = findLayer (other);
    if (position >= layers.size())
        return;
    layer->setLayerManager (this);
    layers.insert (layers.begin() + (std::ptrdiff_t) position, layer);
}

// The position must be valid. The layer is still in the stack when layerChanged looks for it, and
// it is out of the list before it is deleted, so its destructor cannot find it there. The loop
// then marks the dependent layers that moved down. It does not notify.
void LayerManager::removeAndDelete (size_t position)
{
    auto* layer = layers[position];
    layerChanged (layer, false);
    layers.erase (layers.begin() + (std::ptrdiff_t) position);
    delete layer;
    for (size_t i = position; i < layers.size(); ++i)
        if (layers[i]->dependsOnLayersBelow)
            layers[i]->setDirty (true);
}

void LayerManager::deleteLayer (Layer* layer)
{
    const auto position = findLayer (layer);
    if (position < layers.size())
        removeAndDelete (position);
}

// With deleteOld false the old layer is only taken out and the caller has to keep hold of it. A
// null layer makes this a plain removal.
void LayerManager::replaceCanvasLayer (Layer* layer, bool deleteOld)
{
    if (layers.size() >= 2)
    {
        if (deleteOld)
            removeAndDelete (1);
        else
            layers.erase (layers.begin() + 1);
    }
    if (layer == nullptr)
        return;
    layer->setLayerManager (this);
    layers.push_back (layer);
    layer->setDirty (true);
}

// Hands the layer back to the caller without deleting it. No layer is marked dirty and no
// notification is sent.
void LayerManager::detachLayer (Layer* layer)
{
    const auto position = findLayer (layer);
    if (position < layers.size())
        layers.erase (layers.begin() + (std::ptrdiff_t) position);
}

// Goes by position alone, whereas findCanvasLayer asks the layers themselves.
Layer* LayerManager::getCanvasLayer() { return layers.size() >= 2 ? layers[1] : nullptr; }

// Without includeBase the photo stays at index 0 and the rest is removed from the top down. With
// deleteLayers false the pointers are simply dropped, so the caller must already hold them.
void LayerManager::clearLayers (bool includeBase, bool deleteLayers)
{
    if (! includeBase)
    {
        while (layers.size() > 1)
        {
            auto* layer = layers.back();
            layers.pop_back();
            if (deleteLayers)
                delete layer;
        }
        return;
    }

    while (! layers.empty())
    {
        if (deleteLayers)
            removeAndDelete (0);
        else
            layers.erase (layers.begin());
    }
}

// Counts selected layers at every depth and acts only when there is exactly one; otherwise it
// returns false and changes nothing. For a sub-layer, layerChanged dirties its root.
bool LayerManager::randomizeSelectedLayer()
{
    Layer* only = nullptr;
    int selectedCount = 0;
    std::function<void (Layer*)> count = [&] (Layer* l) {
        if (l->isSelected())
        {
            only = l;
            ++selectedCount;
        }
        for (auto* sub : l->getSubLayers())
            count (sub);
    };
    for (auto* l : layers)
        count (l);

    if (selectedCount != 1)
        return false;
    only->randomize();
    layerChanged (only, true);
    return true;
}

//==============================================================================
void LayerManager::writeLayerEntries (SxPropertySet& set, Layer* layer, int index, const LayerSaveOptions& options, bool nested)
{
    // The index is part of each key: layer 2 writes ClassName2, EffectDictionary2 and
    // SubLayerCount2, and its first sub-layer SubLayerClassName2Sub0. The restoring methods build
    // the same keys, so both sides must change together.
    const auto i = juce::String (index);
    setStringProperty (set, "ClassName" + i, getLayerClassKey (*layer));

    SxPropertySet parameters;
    layer->saveParameters (parameters, &options, index);
    if (nested)
        set.addNamedSet (parameters, "EffectDictionary" + i);
    else
        setStringProperty (set, "EffectDictionary" + i, xmlText (parameters));

    // Sub-layer settings are stored as XML text even when the layer's own go in as a nested set,
    // since restoreSubLayer reads text only.
    const auto& subs = layer->getSubLayers();
    setIntProperty (set, "SubLayerCount" + i, (int) subs.size());
    for (size_t j = 0; j < subs.size(); ++j)
    {
        const auto suffix = i + "Sub" + juce::String ((int) j);
        setStringProperty (set, "SubLayerClassName" + suffix, getLayerClassKey (*subs[j]));
        SxPropertySet subParameters;
        subs[j]->saveParameters (subParameters, &options, index);
        setStringProperty (set, "SubLayerEffectDictionary" + suffix, xmlText (subParameters));
    }
}

void LayerManager::saveState (SxPropertySet& set, const LayerSaveOptions* options)
{
    const LayerSaveOptions opts = options != nullptr ? *options : LayerSaveOptions();

    // The photo is neither counted nor written. An empty stack stores -1, which boundedCount turns
    // into 0 on reading.
    setIntProperty (set, "LayerCount", (int) layers.size() - 1);
    setIntProperty (set, "SelectedLayer", getSelectedLayerIndex());

    // Stays -1 unless the selection is a sub-layer; then it is the place among its siblings, while
    // SelectedLayer names the root.
    int selectedSub = -1;
    if (auto* selectedLayer = getSelectedLayer(); selectedLayer != nullptr && selectedLayer->getParentLayer() != nullptr)
    {
        const auto& siblings = selectedLayer->getParentLayer()->getSubLayers();
        for (size_t j = 0; j < siblings.size(); ++j)
            if (siblings[j] == selectedLayer)
                selectedSub = (int) j;
    }
    setIntProperty (set, "SelectedSubLayer", selectedSub);

    for (size_t i = 1; i < layers.size(); ++i)
        writeLayerEntries (set, layers[i], (int) i, opts, opts.asNestedSets);
}

// Restores without rebuilding when the stack already has the stored shape, so layer objects and
// unchanged results survive. The checks come before any change, so returning false leaves the
// stack intact for the full restore.
bool LayerManager::tryUpdateChangedLayers (const SxPropertySet& set, const LayerSaveOptions& options, int selected, int count)
{
    if (! options.asNestedSets || (int) layers.size() != count + 1 || getSelectedLayerIndex() != selected)
        return false;

    const int activeUndoLayer = set.getIntValue ("ActiveUndoLayer", -1);
    if (activeUndoLayer <= 0 || activeUndoLayer >= (int) layers.size())
        return false;

    // Names are compared as stored, without the legacy mapping; a state with an old name takes the
    // full restore instead.
    for (int i = 1; i <= count; ++i)
        if (set.getValue ("ClassName" + juce::String (i), juce::String()) != getLayerClassKey (*layers[(size_t) i]))
            return false;

    // Every layer whose stored settings differ from its current ones is
    // reloaded (not only the one the edit belonged to), and the layers that
    // build on it are dirtied, so the restored picture matches the snapshot.
    for (int i = 1; i <= count; ++i)
    {
        auto* layer = layers[(size_t) i];
        const auto stored = set.getNamedSet ("EffectDictionary" + juce::String (i));
        // Saved with the same options and index as the stored set, so that the two can be compared
        // directly.
        SxPropertySet now;
        layer->saveParameters (now, &options, i);
        if (sameParameters (stored, now))
            continue;

        layer->loadParameters (stored, &options, i);
        layerChanged (layer, false);
    }

    // The application decides whether this restore shows progress; without an application
    // component it does.
    if (callback != nullptr)
    {
        auto* main = GenericAppComponent::getInstance();
        callback->layersChanged (main == nullptr || main->showsOverlayAfterRestore(), nullptr);
    }
    return true;
}

void LayerManager::restoreState (const SxPropertySet& set, LayerCallback* layerCallback, const LayerSaveOptions* options, bool notify)
{
    const LayerSaveOptions opts = options != nullptr ? *options : LayerSaveOptions();

    const int selected = set.getIntValue ("SelectedLayer", -1);
    const int count = boundedCount (set, set.getIntValue ("LayerCount", 0), storedLayerLimit());
    const int selectedSub = set.getIntValue ("SelectedSubLayer", -1);

    // The quick path compares only the layers' own parameters, so a sub-layer in the stack or in
    // the stored state forces a full restore.
    bool hasSubLayers = selectedSub >= 0;
    for (auto* layer : layers)
        hasSubLayers = hasSubLayers || ! layer->getSubLayers().empty();
    for (int i = 1; i <= count && ! hasSubLayers; ++i)
        hasSubLayers = set.getIntValue ("SubLayerCount" + juce::String (i), 0) > 0;

    if (! hasSubLayers && tryUpdateChangedLayers (set, opts, selected, count))
        return;

    // The photo at index 0 is kept. Each layer leaves the list before it is deleted.
    while (layers.size() > 1)
    {
        auto* layer = layers.back();
        layers.pop_back();
        delete layer;
    }

    Layer* toSelect = nullptr;
    // Entries that cannot be restored are skipped, but n keeps the stored number. If entry 2 is
    // unknown and 3 was selected, entry 3 is still the one selected, although it now sits at index
    // 2.
    for (int n = 1; n <= count; ++n)
    {
        const auto i = juce::String (n);
        auto* layer = createStoredLayer (set, i, layerCallback);
        if (layer == nullptr)
            continue;

        SxPropertySet parameters;
        if (opts.asNestedSets)
        {
            parameters = set.getNamedSet ("EffectDictionary" + i);
        }
        else if (! parametersFromXmlText (set, "EffectDictionary" + i, parameters))
        {
            // The layer has not joined the stack yet, so nobody else would delete it.
            delete layer;
            continue;
        }

        layer->loadParameters (parameters, &opts, n);
        layer->setLayerManager (this);

        if (n == selected)
            toSelect = layer;

        const int subCount = boundedCount (set, set.getIntValue ("SubLayerCount" + i, 0), INT_MAX);
        for (int j = 0; j < subCount; ++j)
        {
            auto* sub = restoreSubLayer (set, i + "Sub" + juce::String (j), layer, &opts);
            if (n == selected && j == selectedSub && sub != nullptr)
                toSelect = sub;
        }

        layers.push_back (layer);
    }

    // If the stored selection is missing or was skipped, the top layer is selected, provided there
    // is one above the photo.
    if (toSelect != nullptr)
        selectLayer (toSelect, true);
    else if (layers.size() > 1)
        selectLayer (layers.back(), true);

    if (notify)
        notifyCallback (nullptr);
}

// The stack and the callback are set before the caller loads parameters, so loading can already
// use them. The caller owns the layer until it is pushed onto the stack.
Layer* LayerManager::createStoredLayer (const SxPropertySet& set, const juce::String& suffix, LayerCallback* layerCallback)
{
    auto* layer = createLayerFromClassName (set.getValue ("ClassName" + suffix, juce::String()));
    if (layer == nullptr)
        return nullptr;

    layer->setLayerManager (this);
    layer->setLayerCallback (layerCallback);
    return layer;
}

Layer* LayerManager::restoreSubLayer (const SxPropertySet& set, const juce::String& suffix, Layer* parent, const LayerSaveOptions* options)
{
    // The parameters are read before the sub-layer is created, so this early return has nothing to
    // free.
    SxPropertySet parameters;
    if (parent == nullptr || ! parametersFromXmlText (set, "SubLayerEffectDictionary" + suffix, parameters))
        return nullptr;

    auto* sub = createLayerFromClassName (set.getValue ("SubLayerClassName" + suffix, juce::String()));
    // One test covers both an unknown name and a class that is not a sub-layer: the cast of null
    // gives null, and deleting null does nothing.
    if (dynamic_cast<SubLayer*> (sub) == nullptr)
    {
        delete sub;
        return nullptr;
    }

    parent->addSubLayer (sub);
    sub->loadParameters (parameters, options, 0);
    return sub;
}

// Stores the selected layers that allow it, never the photo, and numbers them from 0: layers 2 and
// 4 become entries 0 and 1. saveState numbers from 1, so the two formats are not interchangeable.
void LayerManager::saveLayerPreset (SxPropertySet& set, bool forPresetFile)
{
    LayerSaveOptions options;
    options.forPresetFile = forPresetFile;

    std::vector<Layer*> chosen;
    for (size_t i = 1; i < layers.size(); ++i)
        if (layers[i]->isSelected() && layers[i]->includeInPreset)
            chosen.push_back (layers[i]);

    setIntProperty (set, "LayerCount", (int) chosen.size());
    for (size_t k = 0; k < chosen.size(); ++k)
        writeLayerEntries (set, chosen[k], (int) k, options, false);
}

bool LayerManager::appendLayerPreset (const SxPropertySet& set, LayerCallback* layerCallback, bool notify)
{
    const int stored = set.getIntValue ("LayerCount", 0);
    if (auto* main = GenericAppComponent::getInstance())
    {
        // Checked before any layer is added, so a preset is refused as a whole. With a maximum of
        // 10, 7 effects and 4 stored layers make 11 and the answer is false. The sum is taken in
        // 64 bits, so a huge stored count cannot overflow it.
        const int max = main->getMaxLayerCount();
        if (max != -1 && (juce::int64) max < (juce::int64) layers.size() - 1 + stored)
            return false;
    }

    const LayerSaveOptions options;
    const int n = boundedCount (set, stored, INT_MAX);
    for (int k = 0; k < n; ++k)
    {
        const auto i = juce::String (k);
        auto* layer = createStoredLayer (set, i, layerCallback);
        if (layer == nullptr)
            continue;

        SxPropertySet parameters;
        // When the settings cannot be read the layer is still added as it was cloned, without
        // sub-layers; restoreState drops such a layer.
        if (parametersFromXmlText (set, "EffectDictionary" + i, parameters))
        {
            layer->loadParameters (parameters, &options, k);
            layer->setLayerManager (this);
            const int subCount = boundedCount (set, set.getIntValue ("SubLayerCount" + i, 0), INT_MAX);
            for (int j = 0; j < subCount; ++j)
                restoreSubLayer (set, i + "Sub" + juce::String (j), layer, &options);
        }
        layers.push_back (layer);
    }

    // Selects the top layer, which is the last one added, or the existing top one if the preset
    // brought none.
    if (layers.size() > 1)
        selectLayer (layers.back(), true);
    if (notify)
        notifyCallback (nullptr);
    return true;
}
