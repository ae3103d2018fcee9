#pragma once
// Per-channel sharpening against a blur of the same image.
#include "layers/gpu/GPUImageFilterGroup.h"

class GPUImageGaussianBlur;
class GPUImageTwoInputFilter;

/** result = sharp + (sharp - blurred) × amount, per colour channel, clamped;
    alpha kept. The group's input reaches the blur and, as input 0, the
    combining filter; the blur's completion drives the combining filter. */
class GPUImageUnsharpMaskChannelFilter : public GPUImageFilterGroup
{
public:
    virtual void configure (float radius, float redAmount, float greenAmount, float blueAmount);

    GPUImageGaussianBlur* getBlurMember() const { return blurMember; }
    GPUImageTwoInputFilter* getCombiningMember() const { return combiningMember; }

    /** The combining filter's fragment source. */
    static const std::string& combiningSource();

protected:
    float radius = 0.0f;
    GPUImageGaussianBlur* blurMember = nullptr;
    GPUImageTwoInputFilter* combiningMember = nullptr;
};
