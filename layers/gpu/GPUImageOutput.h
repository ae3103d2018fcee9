#pragma once
// The sending side of a GPU filter chain: target list and output texture.
#include "layers/gpu/GPUImageInput.h"

#include <cstdint>
#include <vector>

class SxImageRgbaBytes;

/** A source or filter that hands its output texture to targets. Targets are
    not owned, except that detachTarget deletes the one it detaches. */
class GPUImageOutput : public GPUImageInput
{
public:
    GPUImageOutput() = default;
    ~GPUImageOutput() override;

    /** Creates the output texture when there is none; filters with programs
        replace this with their set-up. */
    virtual void prepare();
    void releaseResources() override;
    virtual void createOutputTexture();
    virtual void passTextureToTarget (GPUImageInput* target, int index);
    virtual void attachTarget (GPUImageInput* target);
    virtual void attachTargetAt (GPUImageInput* target, int index);
    /** Tells the target it lost its input, releases and deletes it. */
    virtual void detachTarget (GPUImageInput* target);
    /** Forgets every target without telling or deleting them. */
    virtual void detachAllTargets();
    virtual void deleteOutputTexture();
    virtual void forceProcessingSize (GPUFrameSize size);
    virtual void setProcessingSizeHint (GPUFrameSize size);

    /** The rendered pixels in the buffers' A, R, G, B order, first row first,
        rows stride bytes apart; held until releasePixels. Null when there is
        nothing to read or another read-back is still held. */
    virtual const uint8_t* readPixels (int32_t& stride);
    virtual void releasePixels();
    /** Reads straight into packed rows of exactly the rendered size; false,
        leaving the rows alone, for any other size. */
    virtual bool readPixelsIntoRows (uint8_t* pixels, int32_t width, int32_t height);
    virtual void emptyHook() {}

    /** readPixelsIntoRows on a whole buffer. */
    bool readPixelsInto (SxImageRgbaBytes& image);

    const std::vector<GPUImageInput*>& getTargets() const { return targets; }
    const std::vector<int>& getTargetIndices() const { return targetIndices; }
    unsigned int getOutputTexture() const { return outputTexture; }
    GPUFrameSize getFrameSize() const { return frameSize; }
    void setExcludedTarget (GPUImageInput* target) { excludedTarget = target; }
    GPUImageInput* getExcludedTarget() const { return excludedTarget; }
    GPUFrameSize getForcedSize() const { return forcedSize; }
    bool isSizeForced() const { return forced; }

    /** makeSampledTexture, then width x height RGBA bytes (rows 4-aligned;
        null: undefined content) uploaded into it. Expects the context
        current; leaves the texture bound on the active unit. */
    static unsigned int makeSampledTexture (int width, int height, const void* pixels);

protected:
    std::vector<GPUImageInput*> targets;
    std::vector<int> targetIndices;
    unsigned int outputTexture = 0;
    GPUFrameSize frameSize;
    GPUImageInput* excludedTarget = nullptr;
    GPUFrameSize forcedSize;
    bool forced = false;

    /** Creates one texture with the framework's sampling: linear, clamped,
        no mipmaps. Expects the context current. */
    static unsigned int makeSampledTexture();

private:
    GPUImageOutput (const GPUImageOutput&) = delete;
    GPUImageOutput& operator= (const GPUImageOutput&) = delete;
};
