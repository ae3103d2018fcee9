#pragma once
// The common base of the support layers (grain, lookup toning, adjustments
// and the others): seed, relief shading with an on-document light, up to four
// detail ellipses, a placement item, the cached effect image, the Adjust tab
// head, the on-document tool row, their stored keys, and the default result:
// the effect image over the image below at the layer opacity.
#include "core/SxEllipse.h"
#include "layers/Layer.h"
#include "tools/SxEllipseToolCallback.h"
#include "tools/SxFunItem.h"
#include "tools/SxFunStuffPlacementToolCallback.h"
#include "tools/SxLightToolCallback.h"

#include <vector>

class SxEllipseTool;
class SxLightTool;
class SxLabelSlider;
class SxShading;
class SxLight;

namespace sx::support { class SupportKernels; }

/** Never placed in a stack itself. Renders run under globalRenderLock; the
    panel, tool and key operations on the message thread. */
class SupportEffectLayerBase : public Layer,
                               public SxEllipseToolCallback,
                               public SxFunStuffPlacementToolCallback,
                               public SxLightToolCallback
{
public:
    SupportEffectLayerBase();
    ~SupportEffectLayerBase() override;

    /** A thumbnail pick: undo snapshot, change notice, refresh. */
    void loadUserContent (GenericImageList* list, int index) override;
    Layer* clone() override;
    void deleteControls() override;
    void initParameters() override;
    void resetParameters() override {}
    void randomize() override;
    juce::String getDisplayName() override { return "Support Layer Base"; }
    juce::Component* createToolPanel() override;
    void createAdjustPanel() override;
    bool getPanelPageOption() override { return true; }
    int getPanelPageCount() override { return 0; }
    void controlChanged (juce::Component* control) override;
    void saveParameters (SxPropertySet& set, const LayerSaveOptions* options, int index) override;
    void loadParameters (const SxPropertySet& set, const LayerSaveOptions* options, int index) override;
    void setSourceImage (SxImageRgbaBytes* image, bool flag) override;
    void clearSourceImage() override;
    void mapToImageSize (SxImageRgbaBytes* newImage, SxImageRgbaBytes* oldImage) override;
    void mapFromImageSize (SxImageRgbaBytes* newImage, SxImageRgbaBytes* oldImage) override;
    void render (LayerRenderContext& context) override;
    SxImageRgbaBytes* getRenderedImage (LayerRenderContext& context) override;
    bool keyPressed (const juce::KeyPress& key) override;

    //==============================================================================
    virtual void deselectEllipses();
    void ellipsesChanged() override;
    std::vector<SxDetailEllipse>& getEllipses() override { return detailEllipses; }
    virtual bool usesEllipseTool() { return false; }
    virtual std::vector<SxFunItem*>& getPlacedItems() { return placedItems; }
    virtual void placedItemsChanged (bool notify);
    virtual void resetPlacedItem();
    virtual void placedItemHook() {}

    // The placement tools' owner interface: the placed items stay empty in
    // these layers, so a tool finds nothing to show, but a final change or a
    // reset still renders the layer anew.
    void itemChanged (SxFunStuffPlacementTool*, SxFunItem*, const SxPlacement&, const SxKernelRect&,
                      bool final) override
    {
        placedItemsChanged (final);
    }
    std::vector<SxFunItem*>& getItems (SxFunStuffPlacementTool*) override { return getPlacedItems(); }
    void resetItem (SxFunItem*) override { resetPlacedItem(); }
    void paintItemExtras (SxFunStuffPlacementTool*, juce::Graphics&, GenericAppDocument*) override { placedItemHook(); }
    virtual void addExtraTools() {}
    virtual bool usesLightTool() { return false; }
    void lightChanged (SxLight* light) override;
    void lightSelected (SxLight* light) override;
    void lightControlsRefreshRequested() override { updateControls(); }

    /** A new detail ellipse for the current photo (centre, a fifth of its size). */
    SxDetailEllipse makeNewDetailEllipse() const;

    /** The support-layer shading: the default light, white ambient at 191 and
        the support shadow. */
    static SxShading* makeSupportShading();

    SxShading* getShading() const noexcept { return shading; }
    SxImageRgbaBytes* getEffectImage() const noexcept { return effectImage; }
    SxEllipseTool* getEllipseTool() const noexcept { return ellipseTool; }
    SxLightTool* getLightTool() const noexcept { return lightTool; }
    juce::ImageButton* getAddEllipseButton() const noexcept { return addButton; }
    juce::ImageButton* getRemoveEllipseButton() const noexcept { return removeButton; }
    SxLabelSlider* getEllipseStrengthSlider() const noexcept { return ellipseStrengthSlider; }

    /** The pixel steps; tests put a recorder here. Not owned. */
    sx::support::SupportKernels* kernels;

    std::vector<SxDetailEllipse> detailEllipses;
    float ellipseStrength = 0.35f;
    SxFunItem placementItem;
    std::vector<SxFunItem*> placedItems;
    float seed = 0.0f;

protected:
    /** The support layers' first render step: the effect image holds the
        image below (unless fillEffectImage is false: the layer writes all of
        it), so does the output when the pass keeps it or covers only part of
        it, and the shared generator is seeded. */
    void beginEffectRender (const LayerRenderContext& context, bool fillEffectImage = true);
    /** True when beginEffectRender keeps the effect image it has, bytes and
        all, rather than making a new one. */
    bool keepsEffectImage (const LayerRenderContext& context) const;
    /** True when the pass's area is the whole of image and the image below has its size. */
    static bool coversWhole (const LayerRenderContext& context, const SxImageRgbaBytes& image);
    /** A whole copy of a same-sized picture in strips on the worker pool. */
    static void copyInStrips (SxImageRgbaBytes& destination, const SxImageRgbaBytes& source);
    /** True when this render may lay the effect image over the image below
        into the output itself: a pass over the whole picture that does not
        keep the output, with the image below, output and effect image of
        one size. */
    bool canLayResult (const LayerRenderContext& context) const;
    /** The opacity the effect image is laid over with. */
    virtual float resultOpacity() const { return layerOpacity; }
    /** The last step of every support render. */
    static void endEffectRender();
    /** Adds the Adjust tab head; with the opacity row unless withOpacity is false. */
    void addAdjustTabHead (bool withOpacity);
    SxMainTabComponent* getAdjustPage() const noexcept { return panelPages.empty() ? nullptr : panelPages.front(); }
    /** Ends every settings page build. */
    void layOutAdjustRows();
    SxSize sourcePhotoSize() const;
    void enableEllipseControls();
    static float finiteOr (float value, float fallback) noexcept { return std::isfinite (value) ? value : fallback; }

    SxEllipseTool* ellipseTool = nullptr;     ///< in the tool list
    juce::ImageButton* addButton = nullptr;   ///< in the tool's option area
    juce::ImageButton* removeButton = nullptr;
    SxLabelSlider* ellipseStrengthSlider = nullptr;
    SxLightTool* lightTool = nullptr;         ///< in the tool list
    SxShading* shading = nullptr;             ///< owned
    SxImageRgbaBytes* effectImage = nullptr;  ///< one reference held
    /** Set by a render that has laid the effect image over the image below at
        resultOpacity() into the output itself (see canLayResult): the result
        is then the output as it is. Every render starts with it clear. */
    bool resultLaid = false;

private:
    void setToolCurrent (SxTool* tool);

    JUCE_DECLARE_NON_COPYABLE (SupportEffectLayerBase)
};
