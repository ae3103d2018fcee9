#pragma once
// Handles the window system's events that wait, already read, in the X
// client library's queue. JUCE 7 reads the X connection only when its socket
// turns readable; a round trip made anywhere else (a timer asking where the
// pointer is, a window being shown) reads whatever events had arrived along
// with its reply and leaves them queued, with nothing left on the socket to
// wake the loop. On a quiet display a key pressed in an alert then waited for
// the next event from the server, which need never come. It also ends the
// process at once when the display goes away. The application owns one for
// as long as it has windows.
#include <juce_events/juce_events.h>

namespace sx
{
class QueuedWindowEvents : private juce::Timer
{
public:
    /** Looks for waiting events every few milliseconds, on the message thread. */
    QueuedWindowEvents();
    ~QueuedWindowEvents() override;

private:
    void timerCallback() override;
    bool displayLossHandled = false;
};
} // namespace sx
