#pragma once
// The "Outside Edge" layer: a coloured edge. Wherever its placed edge mask is
// set, the image below is blended with the edge colour in one of ten colour
// styles; the result is laid over the image below at the layer opacity.
#include "effects/edges/InsideEdgeEffect.h"
#include "effects/edges/OutsideEdgeCompositeTransfer.h"

class SxLabelComboBox;
class SxLabelSlider;
class SxColorPickerStandAlone;

/** Stays outside any namespace: its plain class name is its stored class key. */
class OutsideEdgeEffect : public InsideEdgeEffect
{
public:
    OutsideEdgeEffect() = default;
    ~OutsideEdgeEffect() override;

    Layer* clone() override { return new OutsideEdgeEffect(); }
    juce::String getDisplayName() override { return "Outside Edge"; }
    void createAdjustPanel() override;
    void deleteControls() override;
    void controlChanged (juce::Component* sender) override;
    void updateControls() override;
    void render (LayerRenderContext& context) override;
    SxImageRgbaBytes* getRenderedImage (LayerRenderContext& context) override;
    void lastResultReused (LayerRenderContext&) override {}

    EdgeCompositeTransfer* createTransfer() override { return new OutsideEdgeCompositeTransfer(); }
    juce::String getUserTableName() override { return "UserOutsideEdges"; }
    /** Two to four records. */
    void ensureTransfers() override;
    void buildEdgeMask (LayerRenderContext& context) override;
    /** The image below with the cached result over it at the layer opacity. */
    SxImageRgbaBytes* copyResultToOutput (LayerRenderContext& context, const SxKernelRect& rect) override;

    SxLabelSlider* opacitySlider = nullptr; ///< valid while the panel exists
    SxLabelComboBox* styleCombo = nullptr;  ///< valid while the panel exists
    SxColorPickerStandAlone* colorPicker = nullptr;

private:
    /** The cached result: below coloured through placed, or below itself without a placed mask. */
    void fillResult (const SxImageRgbaBytes& below, const SxImageAlphaByte* placed);

    JUCE_DECLARE_NON_COPYABLE (OutsideEdgeEffect)
};
