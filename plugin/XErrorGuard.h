#pragma once
// While the window lives, an X protocol error (a window the server already
// destroyed, a bare server without a window manager) is logged instead of
// ending the host: Xlib's default handler exits, and JUCE installs none of
// its own inside a plug-in.
namespace sx::plugin
{
class XErrorGuard
{
public:
    XErrorGuard();
    ~XErrorGuard();
    XErrorGuard (const XErrorGuard&) = delete;
    XErrorGuard& operator= (const XErrorGuard&) = delete;

    /** X errors seen while a guard was installed. */
    static int errorsSeen();

private:
    void* previous = nullptr;
};
} // namespace sx::plugin
