#pragma once
// Filters that combine their input with a second, CPU-side image.
#include "layers/gpu/GPUImageFilter.h"

class SxImageRgbaBytes;

/** The source image is not owned: the caller keeps it alive until the
    filter is released. */
class GPUImageComposite : public GPUImageFilter
{
public:
    bool initWithShaders (const std::string& vertexSource, const std::string& fragmentSource) override;
    /** Texel size of the source image; needs the source set before the
        framebuffer is first bound. */
    void setupForSize (GPUFrameSize size) override;
    virtual void setStrength (float value);
    virtual void setSourceImage (SxImageRgbaBytes* image);

    float getStrength() const { return strength; }
    SxImageRgbaBytes* getSourceImage() const { return sourceImage; }

protected:
    GPUImageComposite() = default;

    int sourceSamplerLocation = -1;
    int texelWidthLocation = -1;
    int texelHeightLocation = -1;
    int sourceWidthLocation = -1;
    int sourceHeightLocation = -1;
    int strengthLocation = -1;
    float texelWidth = 0.0f;
    float texelHeight = 0.0f;
    unsigned int sourceTexture = 0;
    float strength = 1.0f;
    SxImageRgbaBytes* sourceImage = nullptr;
};
