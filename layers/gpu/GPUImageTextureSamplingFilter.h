#pragma once
// A filter told the size of one texel of its frame.
#include "layers/gpu/GPUImageFilter.h"

/** Sets "texelWidth" and "texelHeight" whenever its framebuffer is made for a
    size, and "strength" on request. */
class GPUImageTextureSamplingFilter : public GPUImageFilter
{
public:
    bool initWithShaders (const std::string& vertexSource, const std::string& fragmentSource) override;
    void setupForSize (GPUFrameSize size) override;
    virtual void setStrength (float value);

    float getTexelWidth() const { return texelWidth; }
    float getTexelHeight() const { return texelHeight; }

protected:
    int texelWidthLocation = -1;
    int texelHeightLocation = -1;
    int strengthLocation = -1;
    float texelWidth = 0.0f;
    float texelHeight = 0.0f;
};
