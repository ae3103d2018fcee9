#pragma once
// Conversion to Lab and back around the per-channel sharpening.
#include "layers/gpu/GPUImageFilter.h"

/** Base of the two Lab conversions; each program is built once per process
    under its class name. */
class GPUImageColorConversion : public GPUImageFilter
{
public:
    GPUImageColorConversion() { setUseCache (true); }

protected:
    bool prepareWithBody (const std::string& body);
};

/** Writes L, a and b into red, green and blue (see GPUColourShaders.h). */
class GPUImageRGBToLabColorConversion : public GPUImageColorConversion
{
public:
    void prepare() override;
};

/** Inverts exactly the encoding of GPUImageRGBToLabColorConversion. */
class GPUImageLabToRGBColorConversion : public GPUImageColorConversion
{
public:
    void prepare() override;
};
