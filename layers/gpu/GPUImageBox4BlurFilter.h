#pragma once
// The fixed wide box blurs: 17 texels (spread by blurSpread) and 25 texels.
#include "layers/gpu/GPUImageTwoPassTextureSamplingFilter.h"

/** Base of the Box8 and Box12 blurs; never made itself. */
class GPUImageBox4BlurFilter : public GPUImageTwoPassTextureSamplingFilter
{
public:
    void renderQuad (const float* vertices, const float* textureCoordinates, unsigned int texture) override;
    virtual bool configure (bool alphaMode) = 0;
    virtual void setBlurSpread (float value);
    virtual void setPasses (int count);

    float getBlurSpread() const { return blurSpread; }
    int getPasses() const { return passes; }
    bool isAlphaMode() const { return alphaMode; }

protected:
    GPUImageBox4BlurFilter() = default;
    bool configureWith (bool alphaMode, const std::string& vertex, const std::string& fragment);

    int passes = 1;
    float blurSpread = 1.0f;
    bool alphaMode = false;
    int firstSpreadLocation = -1;
    int secondSpreadLocation = -1;
};

/** Taps at the centre (0.5) and ± 1.5, 3.5, 5.5, 7.5 texels × blurSpread. */
class GPUImageBox8BlurFilter : public GPUImageBox4BlurFilter
{
public:
    bool configure (bool alphaMode) override;
};

/** Taps at the centre (0.5) and ± 1.5 ... 11.5 texels, not spread. */
class GPUImageBox12BlurFilter : public GPUImageBox4BlurFilter
{
public:
    bool configure (bool alphaMode) override;
};
