#pragma once
// "Grain": film grain over the image below, tonal (one grain in red, green
// and blue) or coloured (a fractal noise per channel), from the seed and the
// grain size alone.
#include "core/SxGrain.h"
#include "effects/support/SupportEffectLayerBase.h"

class GrainEffect : public SupportEffectLayerBase
{
public:
    GrainEffect();
    ~GrainEffect() override = default;

    Layer* clone() override { return new GrainEffect(); }
    void initParameters() override { SupportEffectLayerBase::randomize(); }
    void randomize() override;
    juce::String getDisplayName() override { return "Grain"; }
    void createAdjustPanel() override;
    void saveParameters (SxPropertySet& set, const LayerSaveOptions* options, int index) override;
    void loadParameters (const SxPropertySet& set, const LayerSaveOptions* options, int index) override;
    void render (LayerRenderContext& context) override;

    /** 0 tonal; any other value renders as colour. */
    int grainStyle = 0;
    float grainSize = 0.5f;
    /** Stored and randomised; the picture does not depend on it. */
    float strength = 1.0f;

private:
    /** The grain of the last render and what it was made from: a change below
        lays the same grain over the new picture. */
    struct GrainKey
    {
        bool colour = false;
        int seed = 0;
        float size = 0.0f;
        int width = 0, height = 0;
        bool operator== (const GrainKey& o) const noexcept
        {
            return colour == o.colour && seed == o.seed && size == o.size && width == o.width && height == o.height;
        }
    };
    GrainKey grainKey;
    SxGrainBytes grain;

    JUCE_DECLARE_NON_COPYABLE (GrainEffect)
};
