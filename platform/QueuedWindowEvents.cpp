#include "platform/QueuedWindowEvents.h"

// The framework's X declarations (its window system, its Xlib entry points)
// and its event loop's hook for a descriptor's reader.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include "platform/ImmediateExit.h"

namespace sx
{
namespace
{
// Short enough that a key waits no longer than a frame would.
constexpr int checkIntervalMs = 20;

// The display went away (the session ended, the server died): the client
// library would exit() after this, running static destructors while the
// workers still use what they destroy. End the way a quit does instead.
int endWithTheDisplay (::Display*)
{
    sx::immediateExit (1);
}
} // namespace

QueuedWindowEvents::QueuedWindowEvents()
{
    startTimer (checkIntervalMs);
}

QueuedWindowEvents::~QueuedWindowEvents()
{
    stopTimer();
}

void QueuedWindowEvents::timerCallback()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    if (windowSystem == nullptr || ! windowSystem->isX11Available() || windowSystem->getDisplay() == nullptr)
        return;
    auto* display = windowSystem->getDisplay();
    auto* x = juce::X11Symbols::getInstance();
    // After the framework's own handler, which the window system installs when it opens the display.
    if (! displayLossHandled)
    {
        x->xSetIOErrorHandler (endWithTheDisplay);
        displayLossHandled = true;
    }
    int queued = 0, connection = -1;
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        // QueuedAlready neither reads nor flushes: no round trip of its own.
        queued = x->xEventsQueued (display, QueuedAlready);
        connection = x->xConnectionNumber (display);
    }
    // The framework's own reader of the connection, as if its socket had woken.
    if (queued > 0)
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (connection);
}
} // namespace sx
