/*
 * Keeps at most one X connection in an atomic pointer; exchanging it hands the old connection to a
 * single caller, which closes it.
 */
#include "platform/StartDisplay.h"

#include <X11/Xlib.h>

#include <atomic>

namespace sx
{
namespace
{
std::atomic<Display*> kept { nullptr };
} // namespace

bool StartDisplay::claim (const char* name)
{
    Display* display = XOpenDisplay (name);
    if (display == nullptr)
        return false;
    if (auto* previous = kept.exchange (display))
        XCloseDisplay (previous);
    return true;
}

void StartDisplay::release()
{
    if (auto* display = kept.exchange (nullptr))
        XCloseDisplay (display);
}
} // namespace sx
