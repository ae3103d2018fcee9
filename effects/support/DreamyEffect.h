#pragma once
// "Soft Focus": a Gaussian of the image below laid over it at three quarters
// of the layer opacity, with focus ellipses through which the sharp image
// shows.
#include "effects/support/SupportEffectLayerBase.h"

class SxImageAlphaByte;

class DreamyEffect : public SupportEffectLayerBase
{
public:
    DreamyEffect();
    ~DreamyEffect() override = default;

    Layer* clone() override { return new DreamyEffect(); }
    void initParameters() override { SupportEffectLayerBase::randomize(); }
    void randomize() override;
    juce::String getDisplayName() override { return "Soft Focus"; }
    juce::Component* createToolPanel() override;
    void createAdjustPanel() override;
    void saveParameters (SxPropertySet& set, const LayerSaveOptions* options, int index) override;
    void loadParameters (const SxPropertySet& set, const LayerSaveOptions* options, int index) override;
    void render (LayerRenderContext& context) override;
    bool usesEllipseTool() override { return true; }

    /** The focus mask of the ellipses for a picture of w x h: low where the
        image below shows through. */
    void buildFocusMask (SxImageAlphaByte& mask) const;

    /** Stored and randomised; the picture does not depend on it. */
    int grainStyle = 0;
    float blurAmount = 0.5f;
    /** Stored and randomised; the picture does not depend on it. */
    float strength = 1.0f;

protected:
    /** The blur is laid over at three quarters of the chosen opacity. */
    float resultOpacity() const override { return layerOpacity * 0.75f; }

private:
    JUCE_DECLARE_NON_COPYABLE (DreamyEffect)
};
