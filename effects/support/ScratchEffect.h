#pragma once
// "Scratches": one to three scratch records multiplied into the mask.
#include "effects/support/TextureLayerBase.h"

/** Stays outside any namespace: its plain class name is its stored class key. */
class ScratchEffect : public TextureLayerBase
{
public:
    ScratchEffect();
    ~ScratchEffect() override = default;

    Layer* clone() override { return new ScratchEffect(); }

    static const TextureLayerKind kind;

private:
    JUCE_DECLARE_NON_COPYABLE (ScratchEffect)
};
