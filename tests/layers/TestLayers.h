#pragma once
// Layers and a main component for the stack's tests. Layer classes stay at
// global scope: their plain class names are the stored class keys.
#include "core/SxImageRgbaBytes.h"
#include "core/SxPropertySet.h"
#include "layers/GlobalRenderLock.h"
#include "layers/Layer.h"
#include "layers/LayerManager.h"
#include "layers/StaticImageLayer.h"
#include "layers/SubLayer.h"
#include "tests/support/TestAppComponent.h"

#include <memory>
#include <vector>

/** An effect that paints one colour over the image below at its opacity,
    renders under the render lock, counts its renders and records its calls
    in a shared log. */
class TintLayer : public Layer
{
public:
    TintLayer() = default;
    explicit TintLayer (juce::StringArray* sharedLog, const juce::String& t = {}) : log (sharedLog), tag (t) {}

    Layer* clone() override { return new TintLayer(); }
    juce::String getDisplayName() override { return "Tint"; }

    void render (LayerRenderContext& context) override
    {
        const juce::ScopedLock lock (globalRenderLock);
        ++renders;
        note ("render");
        Layer::render (context);
        prepareWorkImage (context);
        if (workImage != nullptr)
            workImage->fill (colour);
    }

    SxImageRgbaBytes* getRenderedImage (LayerRenderContext& context) override
    {
        ++passes;
        if (onGetRenderedImage)
            onGetRenderedImage();
        const auto* below = context.current;
        const bool sizeMatches = outputImage != nullptr && below != nullptr
                                 && outputImage->getWidth() == below->getWidth()
                                 && outputImage->getHeight() == below->getHeight();
        if (dirty || ! sizeMatches)
        {
            render (context);
            dirty = false;
        }
        if (context.returnOwnOutput || workImage == nullptr)
            return outputImage;
        return blendResultOverBelow (context, *workImage);
    }

    void saveParameters (SxPropertySet& set, const LayerSaveOptions* options, int index) override
    {
        Layer::saveParameters (set, options, index);
        setIntProperty (set, "tintColour", (int) colour);
        setIntProperty (set, "strength", strength);
        if (options != nullptr)
            lastSaveOptions = *options;
    }

    void loadParameters (const SxPropertySet& set, const LayerSaveOptions* options, int index) override
    {
        Layer::loadParameters (set, options, index);
        colour = (uint32_t) set.getIntValue ("tintColour", (int) colour);
        strength = set.getIntValue ("strength", 0);
        ++loads;
        note ("load");
    }

    void randomize() override { ++randomizes; }

    void note (const juce::String& what)
    {
        if (log != nullptr)
            log->add (what + " " + tag);
    }

    juce::StringArray* log = nullptr;
    juce::String tag;
    uint32_t colour = sx::makePixelWord (128, 255, 0, 0);
    int strength = 0;
    int renders = 0, passes = 0, loads = 0, randomizes = 0;
    LayerSaveOptions lastSaveOptions;
    std::function<void()> onGetRenderedImage;
};

/** A second effect class, so class keys tell layers apart. */
class ShadeLayer : public TintLayer
{
public:
    ShadeLayer() { colour = sx::makePixelWord (64, 0, 0, 255); }
    Layer* clone() override { return new ShadeLayer(); }
    juce::String getDisplayName() override { return "Shade"; }
};

/** A layer that passes the image below through untouched (its result is
    empty), like the canvas before its finishing pass. */
class PassLayer : public TintLayer
{
public:
    Layer* clone() override { return new PassLayer(); }
    SxImageRgbaBytes* getRenderedImage (LayerRenderContext& context) override
    {
        ++passes;
        if (dirty || outputImage == nullptr)
        {
            render (context);
            dirty = false;
        }
        return context.current;
    }
};

/** Stands in for the canvas: renders while hidden and lays a finished
    picture (a copy of the image it receives, tinted) in its finishing pass. */
class FinishingLayer : public PassLayer
{
public:
    Layer* clone() override { return new FinishingLayer(); }
    bool isCanvasLayer() override { return true; }
    bool rendersWhenHidden() override { return true; }
    bool hasFinishingPass() override { return true; }
    SxImageRgbaBytes* finishingPass (LayerRenderContext& context) override
    {
        const juce::ScopedLock lock (globalRenderLock);
        note ("finish");
        ++finishes;
        if (context.current == nullptr)
            return nullptr;
        prepareWorkImage (context);
        workImage->copyPixelsFrom (*context.current);
        SxImageRgbaBytes tint (workImage->getWidth(), workImage->getHeight());
        tint.fill (colour);
        workImage->compositeOver (tint);
        return workImage;
    }
    int finishes = 0;
};

/** A sub-layer kind for the sub-layer operations and their stored form. */
class TestSubLayer : public SubLayer
{
public:
    explicit TestSubLayer (int k = 0) : kind (k) {}
    Layer* clone() override { return new TestSubLayer (kind); }
    int getSubLayerKind() override { return kind; }
    void renderSourceStage (LayerRenderContext&, SxImageRgbaBytes* image) override
    {
        ++sourceRenders;
        if (image != nullptr)
            image->fill (sx::makePixelWord (255, 1, 2, 3));
    }
    int kind = 0;
    int sourceRenders = 0;
};

/** The main component the layers reach, with the answers the stack asks for. */
class StackTestApp : public sx::test::TestAppComponent
{
public:
    int getMaxLayerCount() const override { return maxLayers; }
    bool usesLayerPanelSwitch() const override { return panelSwitch; }
    bool showsOverlayAfterRestore() const override { return overlayAfterRestore; }
    void renderArea (const SxKernelRect& area, bool interactive) override
    {
        renderedAreas.push_back (area);
        interactiveFlags.push_back (interactive);
    }
    void setActiveTool (SxTool* tool) override
    {
        ++setActiveToolCalls;
        TestAppComponent::setActiveTool (tool);
    }

    int maxLayers = 20;
    bool panelSwitch = false;
    bool overlayAfterRestore = true;
    int setActiveToolCalls = 0;
    std::vector<SxKernelRect> renderedAreas;
    std::vector<bool> interactiveFlags;
};

/** Records what the stack asks of the application. */
class RecordingManagerCallback : public LayerManagerCallback
{
public:
    void layersChanged (bool showProgress, const SxKernelRect* area) override
    {
        ++changes;
        lastShowProgress = showProgress;
        lastHadArea = area != nullptr;
    }
    float getRenderScale() override { return scale; }
    void selectionChanged() override { ++selections; }

    int changes = 0, selections = 0;
    bool lastShowProgress = false, lastHadArea = false;
    float scale = 1.0f;
};

/** A photo of w x h filled with one opaque colour; owned by the fixture. */
inline SxRef<SxImageRgbaBytes> makePhoto (int w, int h, uint32_t word = sx::makePixelWord (255, 10, 20, 30))
{
    auto photo = SxRef<SxImageRgbaBytes>::adopt (new SxImageRgbaBytes (w, h));
    photo->fill (word);
    return photo;
}

/** Registers the test classes as prototypes once per process. */
inline void registerTestPrototypes()
{
    static const bool done = [] {
        registerLayerPrototype (new TintLayer());
        registerLayerPrototype (new ShadeLayer());
        registerLayerPrototype (new PassLayer());
        registerLayerPrototype (new FinishingLayer());
        registerSubLayerPrototype (new TestSubLayer());
        return true;
    }();
    (void) done;
}

/** A stack over a photo with its callback. */
struct StackFixture
{
    explicit StackFixture (int w = 8, int h = 6) : photo (makePhoto (w, h))
    {
        registerTestPrototypes();
        photoLayer = new StaticImageLayer();
        photoLayer->sourceImage = photo.get();
        stack.appendLayer (photoLayer);
        stack.setCallback (&managerCallback);
    }

    template <class T = TintLayer>
    T* add (const juce::String& tag = {})
    {
        auto* layer = new T();
        layer->log = &log;
        layer->tag = tag;
        stack.appendLayer (layer);
        return layer;
    }

    SxRef<SxImageRgbaBytes> photo;
    RecordingManagerCallback managerCallback;
    juce::StringArray log;
    LayerManager stack;
    StaticImageLayer* photoLayer = nullptr;
};
