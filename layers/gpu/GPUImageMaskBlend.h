#pragma once
// The blend of the input with a source image through an 8-bit mask.
#include "layers/gpu/GPUImageComposite.h"

class SxImageAlphaByte;

/** result = mix(input, source, 1 - mask × strength), all four channels:
    white mask at strength 1 keeps the input, black gives the source. Source
    and mask are sampled at the input's coordinates. Without a source or a
    mask the input passes through unchanged. */
class GPUImageMaskBlend : public GPUImageComposite
{
public:
    GPUImageMaskBlend() { setUseCache (true); }

    void prepare() override;
    void deleteOutputTexture() override;
    void renderQuad (const float* vertices, const float* textureCoordinates, unsigned int texture) override;
    virtual void setMaskImage (SxImageAlphaByte* mask);

    SxImageAlphaByte* getMaskImage() const { return maskImage; }

protected:
    void deleteBlendTextures();

    unsigned int maskTexture = 0;
    int maskSamplerLocation = -1;
    SxImageAlphaByte* maskImage = nullptr;
};
