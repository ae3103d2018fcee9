#pragma once
// "Drop Shadow": the layer's light model shades a copy of the image below
// over a flat height map, casting the shadow of its opaque parts onto their
// transparent surroundings. It keeps the planned shadows with the shape
// they were planned for.
#include "core/SxMaterial.h"
#include "core/SxShadowCasting.h"
#include "effects/support/SupportEffectLayerBase.h"

class DropShadowLayerEffect : public SupportEffectLayerBase
{
public:
    DropShadowLayerEffect();
    ~DropShadowLayerEffect() override = default;

    Layer* clone() override { return new DropShadowLayerEffect(); }
    /** A new seed and the support-layer shading: the default light comes back. */
    void initParameters() override { SupportEffectLayerBase::randomize(); }
    /** Only the seed: the shadow the user set stays. */
    void randomize() override;
    juce::String getDisplayName() override { return "Drop Shadow"; }
    juce::Component* createToolPanel() override;
    void render (LayerRenderContext& context) override;
    bool usesLightTool() override { return true; }

private:
    /** The last shadows and what they were made from (the lights, the
        scale, the shape in the plan): a change below that keeps the shape
        only lays them under the new picture. */
    sx::ShadowPlan shadows;
    std::vector<float> shadowKey;
    /** The last picture's alpha and its blocks below 255, taken by the walk
        that checks the shape; a new plan keeps the alpha as its shape. */
    SxRef<SxImageAlphaByte> takenShape;
    SxMaskBlocks takenBlocks;

    JUCE_DECLARE_NON_COPYABLE (DropShadowLayerEffect)
};
