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
    /** Sets this filter's texel offsets again before drawing: a cached
        program may have been used by a filter of another size since. */
    void renderQuad (const float* vertices, const float* textureCoordinates, unsigned int texture) override;

    /** The offsets last set, (texelWidthOffset, texelHeightOffset) per pass. */
    GPUPoint getFirstTexelOffsets() const { return firstOffsets; }
    GPUPoint getSecondTexelOffsets() const { return secondOffsets; }

protected:
    /** The whole two-pass render passes times (0 and 1 give one run); later
        runs read the filter's own second output, unrotated. */
    void renderRuns (int passes, const float* vertices, const float* textureCoordinates, unsigned int texture);
    void applyTexelOffsets();

    bool offsetsSet = false;
    int firstTexelWidthLocation = -1;
    int firstTexelHeightLocation = -1;
    int secondTexelWidthLocation = -1;
    int secondTexelHeightLocation = -1;
    GPUPoint firstOffsets, secondOffsets;
};
