#pragma once
// The "Emulsion Lift" layer: the picture below pushed around by a crumple
// field, drawn in from the borders and faded where it leaves the frame, its
// opacity changed by folds and stretches and shaded by how much the surface
// is squeezed. The result replaces the picture below, laid over
// transparency at the layer opacity, so the canvas shows through.
#include "layers/Layer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class SxImageRgbaBytes;
class SxLabelSlider;
class SxMainTabComponent;
namespace sx::edges { struct EmulsionFieldCache; }

/** Stays outside any namespace: its plain class name is its stored class key. */
class EmulsionLiftOffEffect : public Layer
{
public:
    EmulsionLiftOffEffect();
    ~EmulsionLiftOffEffect() override;

    //==============================================================================
    /** Undo snapshot, change notice, controls refreshed. */
    void loadUserContent (GenericImageList* list, int index) override;
    Layer* clone() override;
    void deleteControls() override;
    void initParameters() override;
    void resetParameters() override {}
    void randomize() override;
    juce::String getDisplayName() override { return "Emulsion Lift"; }
    juce::String getPresetFolderName() override { return "Emulsion Lift"; }
    /** No tools: the layer's panel component unchanged. */
    juce::Component* createToolPanel() override;
    void createAdjustPanel() override;
    bool getPanelPageOption() override { return true; }
    int getPanelPageCount() override { return 0; }
    void controlChanged (juce::Component* sender) override;
    void saveParameters (SxPropertySet& set, const LayerSaveOptions* options, int index) override;
    void loadParameters (const SxPropertySet& set, const LayerSaveOptions* options, int index) override;
    void setSourceImage (SxImageRgbaBytes* image, bool flag) override;
    void clearSourceImage() override;
    /** Both only drop the emulsion image. */
    void mapToImageSize (SxImageRgbaBytes* newImage, SxImageRgbaBytes* oldImage) override;
    void mapFromImageSize (SxImageRgbaBytes* newImage, SxImageRgbaBytes* oldImage) override;

    //==============================================================================
    /** Rebuilds the emulsion image from the context's current image. */
    void render (LayerRenderContext& context) override;
    /** The output: transparent, with the emulsion image laid over it at the
        layer opacity inside the rectangle. Reuses the emulsion image when
        only the opacity changed. */
    SxImageRgbaBytes* getRenderedImage (LayerRenderContext& context) override;

    /** The adjust page, or null before the panel is built. */
    SxMainTabComponent* getAdjustPage() const noexcept;
    /** The rendered effect before the opacity (null when stale). */
    SxImageRgbaBytes* getEmulsionImage() const noexcept { return emulsionImage; }

    //==============================================================================
    float influence = 0.0f;   ///< "Crinkle"
    float smoothness = 0.0f;  ///< "Smoothness"
    float crumpleSize = 0.0f; ///< "Crinkle Size"
    float edgePush = 0.0f;    ///< "Edge Push"
    float seed = 0.0f;        ///< "Variation"
    float canvasDepth = 0.0f; ///< stored only; the render does not read it
    float imageInset = 0.0f;  ///< "Image Inset"
    float depth = 0.0f;       ///< stored only; the render does not read it

protected:
    /** Called at the start of every render; does nothing here. */
    virtual void beforeRenderHook (LayerRenderContext&) {}
    /** The output from the emulsion image inside rect (clipped). */
    virtual void composeOutput (LayerRenderContext& context, const SxKernelRect& rect);

private:
    void releaseEmulsionImage() noexcept;
    /** render's steps; with layWhole the output is laid in the same walk.
        True when it was. */
    bool renderEmulsion (LayerRenderContext& context, bool layWhole);

    SxImageRgbaBytes* emulsionImage = nullptr; ///< one reference held
    /** The crumple field of the last preview: a change below needs only the
        resampling again. Full-size renders build theirs afresh. */
    std::unique_ptr<sx::edges::EmulsionFieldCache> previewField;

    JUCE_DECLARE_NON_COPYABLE (EmulsionLiftOffEffect)
};
