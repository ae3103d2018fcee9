#pragma once
// The Gaussian-like blur: box blurs chosen by radius and repeated.
#include "layers/gpu/GPUImageFilterGroup.h"

/** A group of one or two box blurs approximating a Gaussian of the radius.
    Blur size b = radius / 2: up to 1.5 a fractional blur, up to 12 a
    generated box blur, up to 87.5 two Box8 blurs (the first spread b / 10),
    beyond a spread Box8 (4 passes) and a Box12 (3 passes). */
class GPUImageGaussianBlur : public GPUImageFilterGroup
{
public:
    virtual void configure (int passes, bool alphaMode, float radius);
    /** Releases the previous members and builds new ones for the radius. */
    virtual void buildFilters (int passes, float radius);

    float getBlurSize() const { return blurSize; }

protected:
    float blurSize = 0.0f;
    bool alphaMode = false;
};
