#pragma once
// A two-pass filter told its texel step per pass: the first pass steps along
// the columns, the second along the rows, which makes a separable kernel.
#include "layers/gpu/GPUImageTwoPassFilter.h"

class GPUImageTwoPassTextureSamplingFilter : public GPUImageTwoPassFilter
{
public:
    void setupForSize (GPUFrameSize size) override;
    bool initWithTwoPrograms (const std::string& firstVertex, const std::string& firstFragment,
                              const std::string& secondVertex, const std::string& secondFragment) override;

    /** The offsets last set, (texelWidthOffset, texelHeightOffset) per pass. */
    GPUPoint getFirstTexelOffsets() const { return firstOffsets; }
    GPUPoint getSecondTexelOffsets() const { return secondOffsets; }

protected:
    int firstTexelWidthLocation = -1;
    int firstTexelHeightLocation = -1;
    int secondTexelWidthLocation = -1;
    int secondTexelHeightLocation = -1;
    GPUPoint firstOffsets, secondOffsets;
};
