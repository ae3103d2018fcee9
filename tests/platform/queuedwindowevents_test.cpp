// Events the X client library has already read are handled even when nothing
// more comes from the display: a key that arrived while a round trip waited
// for its reply reaches the window's component.
#include "platform/QueuedWindowEvents.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace
{
struct KeyTaker : juce::Component
{
    bool keyPressed (const juce::KeyPress& key) override
    {
        if (key.isKeyCode (juce::KeyPress::returnKey))
            ++returns;
        return true;
    }
    int returns = 0;
};
} // namespace

// After everything that names the framework's KeyPress: Xlib's macros
// (KeyPress, None, Bool...) would replace it.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace
{
/** Sends Return to window over a connection of its own, as a test driver
    does, and waits until the server has passed it on. */
bool sendReturn (Window window)
{
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;
    XKeyEvent event {};
    event.type = KeyPress;
    event.display = display;
    event.window = window;
    event.root = DefaultRootWindow (display);
    event.time = CurrentTime;
    event.same_screen = True;
    event.keycode = XKeysymToKeycode (display, XK_Return);
    const bool sent = XSendEvent (display, window, True, KeyPressMask, reinterpret_cast<XEvent*> (&event)) != 0;
    XSync (display, False);
    XCloseDisplay (display);
    return sent;
}

/** Runs the message loop until done, within a generous limit. */
bool runUntil (const std::function<bool()>& done)
{
    for (int i = 0; i < 400 && ! done(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (25);
    return done();
}
} // namespace

TEST (QueuedWindowEvents, AKeyReadWithARoundTripsReplyIsHandledThoughTheDisplayStaysQuiet)
{
    sx::QueuedWindowEvents queued;
    KeyTaker taker;
    taker.setSize (120, 80);
    taker.addToDesktop (0);
    taker.setVisible (true);
    ASSERT_TRUE (runUntil ([&] {
        return taker.isShowing() && taker.getPeer() != nullptr;
    }));
    // Mapped and exposed: the server has nothing more to say on its own.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);

    ASSERT_TRUE (sendReturn ((Window) (juce::pointer_sized_uint) taker.getWindowHandle()));
    // Asking where the pointer is waits for a reply outside the loop's own
    // reading of the display, and takes the key into the library's queue.
    juce::Desktop::getMousePosition();
    EXPECT_TRUE (runUntil ([&] {
        return taker.returns == 1;
    }));
}
