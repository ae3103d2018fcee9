#pragma once
// The receiving side of a GPU filter chain, and the frame size it passes on.
#include <cstdint>

/** A frame size in pixels; GL sizes are taken from it by truncation. */
struct GPUFrameSize
{
    float width = 0.0f;
    float height = 0.0f;

    int32_t glWidth() const;
    int32_t glHeight() const;

    /** True when either truncated side is below 1 (or not a number). */
    bool isEmpty() const { return glWidth() < 1 || glHeight() < 1; }

    bool operator== (const GPUFrameSize& other) const { return width == other.width && height == other.height; }
    bool operator!= (const GPUFrameSize& other) const { return ! operator== (other); }
};

/** A texture coordinate or other point in 0..1 units. */
struct GPUPoint
{
    float x = 0.0f;
    float y = 0.0f;
};

/** Receives a texture from a source and is told when a frame is ready.
    Everything runs on the render thread with the shared context current. */
class GPUImageInput
{
public:
    virtual ~GPUImageInput() = default;

    /** The input texture is ready: render and pass on. */
    virtual void processFrame() {}
    virtual void attachInputTexture (unsigned int texture, int index) {}
    /** The input index a newly attached source will use. */
    virtual int nextInputIndex() { return 0; }
    virtual void adoptInputSize (GPUFrameSize size, int index) {}
    virtual void setRotationMode (int mode, int index) {}
    virtual GPUFrameSize largestOutputSize() { return {}; }
    virtual void finishProcessing() {}
    virtual bool queryFlag() { return false; }

    /** Frees the receiver's GL objects; a source that detaches a target
        calls it before deleting the target. */
    virtual void releaseResources() {}
};
