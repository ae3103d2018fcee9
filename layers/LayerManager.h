#pragma once
// The ordered stack of layers over the photo, its change propagation, the
// prototype registry and factory by class key, the saved stack state and
// layer presets, and the render pass.
#include "core/SxPropertySet.h"
#include "layers/Layer.h"
#include "layers/LayerCallback.h"
#include "layers/LayerRenderContext.h"
#include "ui/kit/tabs/SxTabLayerSource.h"

#include <memory>
#include <vector>

/** One stack of layers: index 0 is the photo layer, then the effect layers
    from bottom to top. Owns its layers. Used by one thread at a time (the
    document's by the message thread or the one render thread); two managers
    may render at once, their effect renders serialised by globalRenderLock. */
class LayerManager : public SxTabLayerSource
{
public:
    LayerManager();
    virtual ~LayerManager();

    //==============================================================================
    virtual void initParametersAll();
    virtual void randomizeLayers();
    virtual void randomizeAllLayers();
    virtual void mapLayersToImageSize (SxImageRgbaBytes* newImage, SxImageRgbaBytes* oldImage);
    virtual void mapLayersFromImageSize (SxImageRgbaBytes* newImage, SxImageRgbaBytes* oldImage);
    /** Inserts layer directly above the selected layer (or the selected
        sub-layer's top-level layer), or on top when nothing is selected. */
    virtual void addLayer (Layer* layer);
    virtual std::vector<Layer*> getLayers() { return layers; }
    /** The layer's position, or the number of layers when it is absent. */
    virtual size_t findLayer (Layer* layer);
    /** exclusive: every layer and sub-layer is selected exactly when it is
        layer (null deselects all); otherwise only layer becomes selected. */
    virtual void selectLayer (Layer* layer, bool exclusive);
    /** others false: layer is deselected; true: every other top-level layer is. */
    virtual void deselectLayer (Layer* layer, bool others);
    /** The first selected layer or sub-layer in stack order, or null. */
    virtual Layer* getSelectedLayer();
    /** Index of the top-level layer holding the selection; 0 when none. */
    virtual int getSelectedLayerIndex();
    virtual std::vector<Layer*> getSelectedLayers();
    /** The tool strip's view: the selected layer when it is the only one. */
    SxTabLayer* getSoleSelectedLayer() override;
    virtual Layer* findCanvasLayer();
    virtual void moveCanvasLayerToBottom();
    virtual bool anyVisibleAbove (Layer* layer);
    virtual void markAllDirty();
    /** Dirties layer's top-level layer and every layer above it that depends
        on the layers below; with notify, asks the callback for a render. */
    virtual void layerChanged (Layer* layer, bool notify);
    /** Dirties the dependent layers above layer; true when any layer above is
        or became dirty. */
    virtual bool layersAboveChanged (Layer* layer, bool notify);
    /** Asks the callback for a render of area (null: the whole image). */
    virtual void notifyCallback (const SxKernelRect* area = nullptr);
    /** The next pass starts from a copy of context instead of a fresh one. */
    virtual void setPendingRenderContext (const LayerRenderContext& context);
    /** The render pass, bottom to top. With detachResult the caller owns the
        result (one reference); otherwise it is borrowed from the stack. Null
        for an empty stack. */
    virtual SxImageRgbaBytes* render (const SxKernelRect* area, bool returnOwnOutput, bool detachResult);
    /** The caller drew on the picture the last pass lent it (the host mask
        does): the step that made it is asked again next pass. Without this
        notice an unchanged stack hands the same picture up again. */
    void lentPictureChanged() noexcept { lentPictureDrawnOn = true; }

    //==============================================================================
    void appendLayer (Layer* layer);
    /** Inserts layer directly above index. */
    void insertLayerAt (Layer* layer, int index);
    /** Inserts layer directly below other; nothing when other is absent. */
    void insertLayerBefore (Layer* layer, Layer* other);
    void deleteLayer (Layer* layer);
    void replaceCanvasLayer (Layer* layer, bool deleteOld);
    void detachLayer (Layer* layer);
    Layer* getCanvasLayer();
    void clearLayers (bool includeBase, bool deleteLayers);
    bool randomizeSelectedLayer();

    //==============================================================================
    // Stack state and layer presets
    void saveState (SxPropertySet& set, const LayerSaveOptions* options);
    void restoreState (const SxPropertySet& set, LayerCallback* layerCallback, const LayerSaveOptions* options, bool notify);
    void saveLayerPreset (SxPropertySet& set, bool forPresetFile);
    /** Adds a layer preset's layers on top; false (nothing changed) when the
        stack would exceed the main component's layer limit. */
    bool appendLayerPreset (const SxPropertySet& set, LayerCallback* layerCallback, bool notify);
    Layer* restoreSubLayer (const SxPropertySet& set, const juce::String& suffix, Layer* parent, const LayerSaveOptions* options);

    //==============================================================================
    int getNumLayers() const noexcept { return (int) layers.size(); }
    Layer* getLayer (int index) const noexcept;
    void setCallback (LayerManagerCallback* cb) noexcept { callback = cb; }
    LayerManagerCallback* getCallback() const noexcept { return callback; }

    /** Values the layers share during a pass; the manager never touches it. */
    SxPropertySet settings;
    /** Full-size renders: free intermediate images of lower layers during a pass. */
    bool releaseIntermediates = false;

    /** Told how long each layer's part of a pass took (its finishing pass
        counts to it); benches use it to find the time. */
    struct PassObserver
    {
        virtual ~PassObserver() = default;
        virtual void layerTimed (int index, double seconds) = 0;
        /** After each step of the pass (a layer, the finishing pass): done of count. */
        virtual void passProgress (int done, int count) { juce::ignoreUnused (done, count); }
        /** Asked after each step: true ends the pass there, and render returns null. */
        virtual bool passShouldStop() { return false; }
    };
    /** Not owned; null (the default) times nothing. */
    PassObserver* passObserver = nullptr;

private:
    void removeAndDelete (size_t position);
    /** A new layer of the class stored under "ClassName" + suffix, attached to this
        stack and to layerCallback; null when the class is unknown. */
    Layer* createStoredLayer (const SxPropertySet& set, const juce::String& suffix, LayerCallback* layerCallback);
    void writeLayerEntries (SxPropertySet& set, Layer* layer, int index, const LayerSaveOptions& options, bool nested);
    bool tryUpdateChangedLayers (const SxPropertySet& set, const LayerSaveOptions& options, int selected, int count);

    /** What a layer read and handed up in the last pass: while it stays clean
        and nothing below it renders again, the next pass reuses the result. */
    struct PassMemo
    {
        Layer* layer = nullptr;
        const SxImageRgbaBytes* input = nullptr;
        SxImageRgbaBytes* result = nullptr;
        float scale = 0.0f;
    };
    std::vector<PassMemo> passMemos;
    PassMemo finishingMemo;
    const SxImageRgbaBytes* lastPhoto = nullptr;
    /** The picture the last pass lent its caller, and whether the caller said
        it drew on it. */
    const SxImageRgbaBytes* lentPicture = nullptr;
    bool lentPictureDrawnOn = false;

    std::unique_ptr<LayerRenderContext> pendingRenderContext;
    std::vector<Layer*> layers;
    LayerManagerCallback* callback = nullptr;

    JUCE_DECLARE_NON_COPYABLE (LayerManager)
};

//==============================================================================
// Prototype registry and factory. The lists live for the whole process; the
// prototypes are never deleted.

/** Appends an effect prototype (the main component registers them at start-up). */
void registerLayerPrototype (Layer* prototype);
/** Appends a sub-layer prototype. */
void registerSubLayerPrototype (Layer* prototype);
/** The registered sub-layer prototypes, in order (the add-effect menu). */
const std::vector<Layer*>& getSubLayerPrototypes();
/** The class key of a layer: its plain class name. */
juce::String getLayerClassKey (const Layer& layer);
/** A new layer cloned from the first prototype whose class key is name
    (legacy names mapped first), effect prototypes before sub-layer ones;
    null when none matches. */
Layer* createLayerFromClassName (const juce::String& name);
