#pragma once
// The base class of every layer of the stack: the photo layer and every
// effect. It holds what all layers share (name, opacity, composite mode,
// visibility, selection and dirty flags, cached render results, settings
// pages, document tools, sub-layers) and the protocol through which the
// stack, the layers panel and the main component drive a layer.
#include <juce_gui_basics/juce_gui_basics.h>

#include "layers/LayerRenderContext.h"
#include "ui/kit/lists/GenericImageListCallback.h"
#include "ui/kit/controls/SegmentControllerCallback.h"
#include "ui/kit/controls/SxComboBoxCallback.h"
#include "ui/kit/base/SxControlChangedCallback.h"
#include "ui/kit/tabs/SxMainTabComponentCallback.h"
#include "ui/kit/tabs/SxTabLayer.h"

#include <atomic>
#include <cstdint>
#include <vector>

class SxImageRgbaBytes;
class SxImageAlphaByte;
class SxPropertySet;
class SxTool;
class SxMainTabComponent;
class SxComponent;
class LayerManager;
class LayerCallback;
class LayerItem;

/** How a layer's parameters are saved or loaded. Only asNestedSets changes
    what the stack and the base class write; the other flags are handed
    through to the effects. */
struct LayerSaveOptions
{
    /** Parameter sets of a stack state are child sets, not XML text (undo snapshots). */
    bool asNestedSets = false;
    /** A preset thumbnail is being rendered. */
    bool forPresetPreview = false;
    /** Set by copyParametersFrom. */
    bool forLayerCopy = false;
    /** A preset file is being written. */
    bool forPresetFile = false;
};

/** A layer of the stack. Owned by its LayerManager (or by its parent layer
    when it is a sub-layer). A layer owns its output, work and second images,
    its sub-layer cache, its panel pages, its panel component (unless that has
    been given a parent), its sub-layers and the tools in its tool list.

    Edited on the message thread, rendered on a render thread; effects run
    their render step under globalRenderLock. Classes derived from Layer stay
    outside namespaces: their names are the stored class keys. */
class Layer : public GenericImageListCallback,
              public SegmentControllerCallback,
              public juce::Button::Listener,
              public SxControlChangedCallback,
              public juce::Slider::Listener,
              public juce::MultiTimer,
              public SxMainTabComponentCallback,
              public SxComboBoxCallback,
              public SxTabLayer
{
public:
    Layer();
    ~Layer() override;

    //==============================================================================
    // Kit callbacks. Buttons, sliders, combo boxes and kit controls all end in
    // controlChanged; segment and page notices do nothing.
    void loadUserContent (GenericImageList* list, int index) override {}
    void buttonClicked (juce::Button* button) override;
    void sliderValueChanged (juce::Slider* slider) override;
    void comboBoxChanged (juce::ComboBox* box) override;
    void segmentSelected (int index, juce::Component* sender) override {}
    void mainTabShown (SxMainTabComponent* page) override {}

    //==============================================================================
    /** Deletes the tools of the list (the main component forgets a current one first). */
    virtual void deleteTools();
    /** A new instance of the same class with default parameters. */
    virtual Layer* clone();
    /** Copies other's parameters, flags and sub-layers into this layer. */
    virtual void copyParametersFrom (Layer* other);
    /** The layers-panel row for this layer (through the panel's factory), or null. */
    virtual LayerItem* createLayerItem();
    virtual bool hasCompositeMode() { return false; }
    /** Deletes the settings pages and panel component (and those of the sub-layers). */
    virtual void deleteControls();
    virtual void aboutToShowControls() {}
    virtual bool showsOpacitySlider() { return wantsOpacitySlider; }
    virtual bool showsSourceButton() { return wantsSourceButton; }
    virtual void initParameters() {}
    virtual void resetParameters() {}
    virtual void randomize() {}
    virtual void randomizeAll() { randomize(); }
    virtual juce::String getDisplayName() { return "Layer"; }
    virtual juce::String getPresetFolderName() { return getDisplayName(); }
    /** The user's name for the layer, or its display name when there is none. */
    virtual juce::String getName();

    //==============================================================================
    // Tools
    virtual void addTool (SxTool* tool, bool makeActive);
    virtual void removeTool (SxTool* tool);
    SxTool* getActiveTool() override { return activeTool; }
    virtual bool hasTools() { return ! tools.empty(); }
    /** The layer's tools in order of adding (owned by the layer). */
    const std::vector<SxTool*>& getTools() const noexcept override { return tools; }
    virtual juce::Component* createToolPanel() { return nullptr; }
    /** Makes tool the layer's active tool and, unless it already is, the document's. */
    virtual void selectTool (SxTool* tool);

    //==============================================================================
    // Settings panel
    virtual void createAdjustPanel();
    virtual void controlsShown() {}
    virtual bool getPanelPageOption() { return false; }
    /** Creates the pages: "0" visible, "1" ... n - 1 hidden, each 256 x 1000. */
    virtual void buildPanelControls();
    virtual int getPanelPageCount() { return 0; }
    /** The one handler behind every control of the layer's panel. */
    void controlChanged (juce::Component* control) override {}
    void timerCallback (int timerId) override;
    /** Lets every page refresh its controls from the model. */
    virtual void updateControls();
    /** Tells the layer callback that the parameters were edited. */
    virtual void reportParametersChanged();
    virtual std::vector<SxMainTabComponent*> getPanelPages() { return panelPages; }
    /** True when the layer's effect preset folder holds at least two visible files. */
    virtual bool hasPresetFiles();
    virtual void installDefaultPresets() {}

    //==============================================================================
    // Parameters
    virtual void saveParameters (SxPropertySet& set, const LayerSaveOptions* options, int index);
    virtual void loadParameters (const SxPropertySet& set, const LayerSaveOptions* options, int index);
    virtual void invalidate() { setDirty (true); }

    //==============================================================================
    // Document geometry
    virtual void setSourceImage (SxImageRgbaBytes* image, bool flag);
    virtual void clearSourceImage();
    virtual void mapToImageSize (SxImageRgbaBytes* newImage, SxImageRgbaBytes* oldImage);
    virtual void mapFromImageSize (SxImageRgbaBytes* newImage, SxImageRgbaBytes* oldImage);

    /** Reports a change of this layer; area null = the whole image. */
    virtual void notifyChanged (const SxKernelRect* area);

    //==============================================================================
    // Flags
    virtual bool isCanvasLayer() { return false; }
    virtual bool isSelected() { return selected; }
    virtual void setSelected (bool shouldBeSelected) { selected = shouldBeSelected; }
    virtual int getSelectedPanelPage();
    /** Remembers the page the user chose (the main tab controller writes it). */
    void setSelectedPanelPage (int page) noexcept override { selectedPanelPage = page; }
    virtual int getDefaultPanelPage() { return 0; }
    virtual bool isVisible() { return visible; }
    virtual void setVisible (bool shouldBeVisible) { visible = shouldBeVisible; }
    virtual bool isDirty() { return dirty; }
    /** Sets the dirty flag; setting it also dirties every ancestor, so none
        reuses its sub-layer cache, and reaches the source-stage sub-layers. */
    virtual void setDirty (bool flag);

    //==============================================================================
    // Rendering
    /** Computes the layer's own result; the base only prepares the output image. */
    virtual void render (LayerRenderContext& context);
    /** Unused by the stack; each effect blends inside getRenderedImage. */
    virtual void composite (LayerRenderContext& context, SxImageRgbaBytes* image, SxImageRgbaBytes* destination) {}
    /** The image the next layer up receives as the context's current image.
        The base renders when dirty or when the image below changed size. */
    virtual SxImageRgbaBytes* getRenderedImage (LayerRenderContext& context);
    /** Keeps the output image when it has the size of the context's current
        image; otherwise a new transparent one of that size. */
    virtual void prepareOutputImage (const LayerRenderContext& context);
    virtual void releaseOutputImage();
    virtual bool rendersWhenHidden() { return false; }
    virtual bool hasFinishingPass() { return false; }
    /** Called after every layer rendered, when hasFinishingPass answers true. */
    virtual SxImageRgbaBytes* finishingPass (LayerRenderContext& context) { return nullptr; }
    virtual void releaseWorkImage();
    /** False for a layer whose result may differ between two passes over the
        same input with nothing changed (an unseeded random part): the stack
        then asks it every pass. */
    virtual bool reusesUnchangedOutput() { return true; }
    /** Called in place of getRenderedImage when the pass hands up the layer's
        last result unchanged; for what a layer tells the layers above. */
    virtual void lastResultReused (LayerRenderContext& context) {}

    //==============================================================================
    // Input
    virtual bool keyPressed (const juce::KeyPress& key) { return false; }
    virtual bool keyStateChanged (bool isKeyDown) { return false; }
    virtual void handlePenGesture() {}
    /** Every layer lets the current tool change. */
    virtual bool allowsToolChange (SxTool* newTool) { return true; }

    virtual LayerRenderContext* getLastRenderContext() { return &lastRenderContext; }
    /** Asks the main component to render area now. */
    virtual void renderArea (const SxKernelRect& area, bool interactive);
    /** renderArea over the output image, or else the source image. */
    virtual void renderWhole (bool interactive);
    virtual void prepareSecondImage (const LayerRenderContext& context);

    //==============================================================================
    // Sub-layers (kind 0: applied to the image the parent starts from; kind 1:
    // applied to the parent's result)
    virtual bool acceptsSourceSubLayers() { return false; }
    virtual bool acceptsResultSubLayers() { return false; }
    virtual int getSubLayerKind() { return 0; }
    virtual bool allowsSubLayers() { return true; }
    virtual bool showsSubLayerGroupLabel() { return true; }
    virtual SxImageRgbaBytes* getSubLayerSource (const LayerRenderContext& context) { return context.base; }
    /** The sub-layer source with the visible source-stage sub-layers applied
        (cached), or the plain source when there are none. */
    virtual SxImageRgbaBytes* getSourceWithSubLayers (LayerRenderContext& context);
    virtual void addSubLayer (Layer* subLayer);
    virtual void insertSubLayer (Layer* subLayer, int index);
    virtual void removeSubLayer (Layer* subLayer);
    virtual void mapSubLayersToImageSize (SxImageRgbaBytes* newImage, SxImageRgbaBytes* oldImage);
    virtual void mapSubLayersFromImageSize (SxImageRgbaBytes* newImage, SxImageRgbaBytes* oldImage);
    virtual void prepareSubLayers (const LayerRenderContext& context);
    virtual void renderSourceSubLayers (LayerRenderContext& context, SxImageRgbaBytes* image);
    virtual void renderResultSubLayers (LayerRenderContext& context, SxImageRgbaBytes* image);

    //==============================================================================
    void setLayerManager (LayerManager* manager);
    void setLayerCallback (LayerCallback* callback);
    LayerManager* getLayerManager() const noexcept { return layerManager; }
    LayerCallback* getLayerCallback() const noexcept { return layerCallback; }
    Layer* getParentLayer() const noexcept { return parentLayer; }
    /** The top-most ancestor (this layer when it has no parent). */
    Layer* getRootLayer() noexcept;
    const std::vector<Layer*>& getSubLayers() const noexcept { return subLayers; }
    bool canAcceptSubLayer (Layer* other);
    void prepareWorkImage (const LayerRenderContext& context);

    SxImageRgbaBytes* getOutputImage() const noexcept { return outputImage; }
    SxImageRgbaBytes* getWorkImage() const noexcept { return workImage; }
    SxImageRgbaBytes* getSecondImage() const noexcept { return secondImage; }
    /** Gives the output image's reference to the caller; the layer no longer has one. */
    SxImageRgbaBytes* detachOutputImage() noexcept;
    /** The same for the work image. */
    SxImageRgbaBytes* detachWorkImage() noexcept;

    //==============================================================================
    // Shared state, read and written directly by the stack, the layers panel,
    // the kit's tab controller and the effects.
    int32_t compositeMode = 0;            ///< 0..11; stored only, no render reads it
    float layerOpacity = 1.0f;            ///< used by the effects when they blend
    bool wantsOpacitySlider = false;
    bool wantsSourceButton = false;
    juce::String name;
    SxTool* activeTool = nullptr;         ///< not owned
    std::vector<SxTool*> tools;           ///< owned
    std::vector<SxMainTabComponent*> panelPages; ///< owned
    int32_t selectedPanelPage = -1;       ///< -1 = none chosen
    SxImageRgbaBytes* outputImage = nullptr;  ///< one reference held
    SxImageRgbaBytes* workImage = nullptr;    ///< one reference held
    SxImageRgbaBytes* secondImage = nullptr;  ///< one reference held
    LayerCallback* layerCallback = nullptr;
    LayerManager* layerManager = nullptr;
    LayerRenderContext lastRenderContext;
    SxImageRgbaBytes* subLayerSource = nullptr;        ///< one reference held
    SxImageRgbaBytes* subLayerSourceOrigin = nullptr;  ///< not owned; identity only
    // The cache is the render thread's; a change marked on the message thread
    // only counts up, and the render drops a cache made before it.
    std::atomic<uint32_t> changeCount { 0 };
    uint32_t subLayerSourceChangeCount = 0;
    bool mappedToImageSize = false;
    bool selected = false;
    bool visible = true;
    // Read by the render thread while the message thread marks changes.
    std::atomic<bool> dirty { true };
    bool dependsOnLayersBelow = true;
    bool includeInPreset = true;
    SxComponent* panelComponent = nullptr; ///< owned unless it has a parent
    bool subLayersShown = true;
    std::vector<Layer*> subLayers;         ///< owned; source-stage first
    Layer* parentLayer = nullptr;

protected:
    /** The usual tail of an effect's getRenderedImage: copies the image below
        into the output inside the render rectangle and draws ownResult over
        it at layerOpacity; returns the output image. */
    SxImageRgbaBytes* blendResultOverBelow (LayerRenderContext& context, const SxImageRgbaBytes& ownResult);
    /** The same at the given opacity in place of layerOpacity. */
    SxImageRgbaBytes* blendResultOverBelow (LayerRenderContext& context, const SxImageRgbaBytes& ownResult,
                                            float opacity);

    /** Drops one reference and clears the pointer. */
    static void releaseImage (SxImageRgbaBytes*& image) noexcept;
    void releaseSubLayerCache() noexcept;
    /** Allocates image anew unless it already has the size of the context's current image. */
    static void prepareImageLike (SxImageRgbaBytes*& image, const LayerRenderContext& context);

private:
    void deleteSubLayers();

    JUCE_DECLARE_NON_COPYABLE (Layer)
};
