#pragma once
// "Texture": one or two texture records joined by a screen into the mask.
#include "effects/support/TextureLayerBase.h"

/** Stays outside any namespace: its plain class name is its stored class key. */
class TextureEffect : public TextureLayerBase
{
public:
    TextureEffect();
    ~TextureEffect() override = default;

    Layer* clone() override { return new TextureEffect(); }

    static const TextureLayerKind kind;

private:
    JUCE_DECLARE_NON_COPYABLE (TextureEffect)
};
