#pragma once
// The process-wide holder of the GPU filters' offscreen OpenGL context. The
// context belongs to the filter pipeline alone; it follows whichever thread
// is about to do GPU work and lives until the process ends.
#include <cstdint>

/** Holds the shared context and its use counter. One instance per process,
    made on first use and never destroyed while the program runs. */
class GPUImageOpenGLESContext
{
public:
    virtual ~GPUImageOpenGLESContext();

    /** The instance, or null before the first GPU operation. */
    static GPUImageOpenGLESContext* getInstance();

    bool hasContext = false;
    int32_t useCount = 0;

private:
    GPUImageOpenGLESContext() = default;
    friend GPUImageOpenGLESContext& sharedGLContextInstance();
};

/** Creates the instance and context when needed, makes the context current on
    the calling thread and adds one use. False when there is no usable GPU
    context here (no EGL display, or the context is still current on another
    thread); the caller then leaves OpenGL alone. */
bool makeSharedGLContextCurrent();

/** Subtracts one use; the context stays current. */
void releaseSharedGLContext();

/** Sets the use count to 0 and hands the context back, so the next render
    thread can make it current. The last step of every effect render. */
void resetSharedGLContextUseCount();

/** The largest texture side, never below 2048. The GPU is asked once; the
    first call leaves the context released again. */
int32_t getMaxTextureSize();

/** The side the GPU itself reports (0 when unknown or no GPU). Sizes above it
    are refused by uploads and framebuffers. */
int32_t getReportedMaxTextureSize();

/** getMaxTextureSize's rule: the larger of the reported value and 2048. */
int32_t clampMaxTextureSize (int32_t reported);

/** Asks the GPU for its largest texture side and renderer name on a worker,
    so that loading the driver and making the context overlap the caller's
    own start-up. Once per process; later calls do nothing. */
void startGLProbe();

/** Returns once the probe (if one was started) has finished and handed the
    context back. Every user of the context waits here first, so none finds
    it held by the probe. */
void waitForGLProbe();

/** True while a started probe has not finished: lets the message thread go
    on with other work instead of waiting. */
bool isGLProbeRunning();

/** The current use count, 0 before the instance exists. */
int32_t getSharedGLContextUseCount();
