#pragma once
// The one offscreen OpenGL context of the GPU filters: EGL on Mesa's
// surfaceless platform with a desktop compatibility context, so it needs no
// display and no window. Rendering goes to the caller's own framebuffer
// objects. This header carries no EGL or GL types, so it mixes freely with
// JUCE's GL header elsewhere.
#include <string>

namespace sx
{
struct OffscreenGL
{
    /** Makes the context current on the calling thread, creating it on first
        use. False when there is no usable EGL display or context, or when the
        context is still current on another thread (EGL allows one thread at
        a time, and Mesa keeps refusing after that thread has ended, so every
        user must call release() when done). */
    static bool makeCurrent();

    /** Leaves the calling thread without a current context, so the next
        thread can take it. Does nothing when it is not current here. */
    static void release();

    /** True when the context is current on the calling thread. */
    static bool isCurrentHere();

    /** True when a context exists or could be made. */
    static bool isAvailable();

    /** Drops the context (objects made in it are gone); the next
        makeCurrent() builds a new one. Must be called where it is current or
        on no thread at all. */
    static void destroy();

    /** The context's renderer string (GL_RENDERER), read once per process;
        empty when no context can be made. When the context is not current on
        the calling thread it is made current for the read and released. */
    static std::string rendererName();

    /** True when a renderer string names one of Mesa's software rasterisers
        (llvmpipe, softpipe, swrast, "Software Rasterizer"), whatever the case. */
    static bool isSoftwareRasteriser (const std::string& renderer);

    /** Why the last attempt to create or bind the context failed, for logs. */
    static std::string lastError();
};
} // namespace sx
