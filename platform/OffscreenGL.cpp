// EGL only here: JUCE's GL header and the system's <GL/gl.h> cannot share a
// translation unit, and the EGL headers pull in the latter's types.
#include "platform/OffscreenGL.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace sx
{
namespace
{
// The one display, config and context of the process, shared by all threads; lock guards the other
// fields. Once opened, the display stays open, while the context can be destroyed and made anew.
struct EglState
{
    std::mutex lock;
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLConfig config = nullptr;
    EGLContext context = EGL_NO_CONTEXT;
    bool displayFailed = false;
    std::string error;
};

EglState& state()
{
    // Never destroyed: the context lives as long as the process.
    static auto* s = new EglState();
    return *s;
}

// eglGetError returns the calling thread's latest EGL error and resets it, so this has to run
// right after the failed call, before any other EGL call.
std::string hexError (const char* what)
{
    char text[96];
    std::snprintf (text, sizeof (text), "%s failed (EGL error 0x%04x)", what, (unsigned) eglGetError());
    return text;
}

bool hasExtension (const char* list, const char* name)
{
    if (list == nullptr)
        return false;

    const auto length = std::strlen (name);
    // Only a whole space-separated word counts: a search for EGL_KHR_image must not match within
    // EGL_KHR_image_base.
    for (const char* p = std::strstr (list, name); p != nullptr; p = std::strstr (p + length, name))
        if ((p == list || p[-1] == ' ') && (p[length] == ' ' || p[length] == '\0'))
            return true;

    return false;
}

// eglBindAPI is per thread, and the current-context queries answer for the
// thread's bound API, so every entry binds desktop GL first.
void bindDesktopApi()
{
    // Set once the bind has succeeded on this thread; a failed one is tried again. This relies on
    // nothing else binding another API on the thread later.
    thread_local bool bound = false;
    if (! bound)
        bound = eglBindAPI (EGL_OPENGL_API) == EGL_TRUE;
}

bool openDisplay (EglState& s)
{
    if (s.display != EGL_NO_DISPLAY)
        return true;
    if (s.displayFailed)
        return false;

    // Failure is assumed until the end, so that each early return below is remembered and later
    // calls give up at once, with the error text still in place.
    s.displayFailed = true;

    if (! hasExtension (eglQueryString (EGL_NO_DISPLAY, EGL_EXTENSIONS), "EGL_MESA_platform_surfaceless"))
    {
        s.error = "EGL_MESA_platform_surfaceless is not offered";
        return false;
    }

    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC> (
        eglGetProcAddress ("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay == nullptr)
    {
        s.error = "eglGetPlatformDisplayEXT is missing";
        return false;
    }

    EGLDisplay display = getPlatformDisplay (EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY)
    {
        s.error = hexError ("eglGetPlatformDisplayEXT");
        return false;
    }

    EGLint major = 0, minor = 0;
    if (eglInitialize (display, &major, &minor) != EGL_TRUE)
    {
        s.error = hexError ("eglInitialize");
        return false;
    }

    // makeCurrent binds the context with no surface, which needs this extension.
    if (! hasExtension (eglQueryString (display, EGL_EXTENSIONS), "EGL_KHR_surfaceless_context"))
    {
        s.error = "EGL_KHR_surfaceless_context is not offered";
        eglTerminate (display);
        return false;
    }

    // The sizes are minimums. The surface type is named because EGL's default asks for window
    // support.
    const EGLint attributes[] = {
        EGL_SURFACE_TYPE, EGL_PBUFFER_BIT,
        EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
        EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
        EGL_DEPTH_SIZE, 24,
        EGL_STENCIL_SIZE, 8,
        EGL_NONE
    };

    EGLConfig config = nullptr;
    EGLint count = 0;
    // The call can succeed with no match, so count has to be checked as well.
    if (eglChooseConfig (display, attributes, &config, 1, &count) != EGL_TRUE || count < 1)
    {
        s.error = "no EGL config with RGBA8, depth 24 and stencil 8";
        eglTerminate (display);
        return false;
    }

    s.display = display;
    s.config = config;
    s.displayFailed = false;
    return true;
}

// Caller holds the lock. A display that failed to open is not tried again, but a failed context
// creation is, at the next call.
bool createContext (EglState& s)
{
    if (s.context != EGL_NO_CONTEXT)
        return true;
    if (! openDisplay (s))
        return false;

    bindDesktopApi();

    // No version or profile attributes: the default desktop context is the
    // compatibility profile, where shaders without #version still compile.
    EGLContext context = eglCreateContext (s.display, s.config, EGL_NO_CONTEXT, nullptr);
    if (context == EGL_NO_CONTEXT)
    {
        s.error = hexError ("eglCreateContext");
        return false;
    }

    s.context = context;
    return true;
}

/** Makes no context current on the calling thread when ours is current there; caller holds the lock. */
void unbindIfCurrent (EglState& s)
{
    bindDesktopApi();
    if (eglGetCurrentContext() == s.context)
        eglMakeCurrent (s.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

} // namespace

// Creates the context on first use. It can be current on only one thread at a time, so a thread
// must call release before another can take it; the lock covers this call, not the drawing after
// it. With no surface bound, drawing has to go to a framebuffer object.
bool OffscreenGL::makeCurrent()
{
    auto& s = state();
    std::lock_guard<std::mutex> guard (s.lock);

    if (! createContext (s))
        return false;

    bindDesktopApi();
    if (eglGetCurrentContext() == s.context)
        return true;

    if (eglMakeCurrent (s.display, EGL_NO_SURFACE, EGL_NO_SURFACE, s.context) != EGL_TRUE)
    {
        s.error = hexError ("eglMakeCurrent");
        return false;
    }

    return true;
}

void OffscreenGL::release()
{
    auto& s = state();
    std::lock_guard<std::mutex> guard (s.lock);

    if (s.context == EGL_NO_CONTEXT)
        return;

    unbindIfCurrent (s);
}

bool OffscreenGL::isCurrentHere()
{
    auto& s = state();
    std::lock_guard<std::mutex> guard (s.lock);

    if (s.context == EGL_NO_CONTEXT)
        return false;

    bindDesktopApi();
    return eglGetCurrentContext() == s.context;
}

// More than a query: it opens the display and creates the context when needed, but does not make
// it current.
bool OffscreenGL::isAvailable()
{
    auto& s = state();
    std::lock_guard<std::mutex> guard (s.lock);
    return createContext (s);
}

// The display stays open, so a later makeCurrent only needs a new context. If this one is still
// current on another thread, EGL puts off its deletion until it is released there.
void OffscreenGL::destroy()
{
    auto& s = state();
    std::lock_guard<std::mutex> guard (s.lock);

    if (s.context == EGL_NO_CONTEXT)
        return;

    unbindIfCurrent (s);

    eglDestroyContext (s.display, s.context);
    s.context = EGL_NO_CONTEXT;
}

std::string OffscreenGL::rendererName()
{
    // A separate lock, because isCurrentHere, makeCurrent and release each take the state's lock,
    // which is not recursive. Only a name that was found is kept, so a failure is tried again.
    static std::mutex nameLock;
    static std::string name;
    const std::lock_guard<std::mutex> guard (nameLock);
    if (! name.empty())
        return name;

    // Remembered so that the context is released at the end only if this call bound it; a caller
    // that is already drawing keeps it.
    const bool wasCurrent = isCurrentHere();
    if (! wasCurrent && ! makeCurrent())
        return {};

    // Declared here: the GL header cannot share this unit (see above).
    using GetString = const unsigned char* (*) (unsigned int);
    constexpr unsigned int glRenderer = 0x1F01;
    if (auto getString = reinterpret_cast<GetString> (eglGetProcAddress ("glGetString")))
        if (const auto* text = getString (glRenderer))
            name = reinterpret_cast<const char*> (text);

    if (! wasCurrent)
        release();
    return name;
}

// Matches anywhere in the name and ignores case, so "LLVMpipe (x)" counts; an empty name gives
// false.
bool OffscreenGL::isSoftwareRasteriser (const std::string& renderer)
{
    std::string lower (renderer);
    std::transform (lower.begin(), lower.end(), lower.begin(), [] (unsigned char c) { return (char) std::tolower (c); });
    for (const char* name : { "llvmpipe", "softpipe", "swrast", "software rasterizer" })
        if (lower.find (name) != std::string::npos)
            return true;
    return false;
}

std::string OffscreenGL::lastError()
{
    auto& s = state();
    std::lock_guard<std::mutex> guard (s.lock);
    return s.error;
}
} // namespace sx
