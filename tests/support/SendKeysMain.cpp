// Keys for one window of the program under test, as events sent to that
// window alone: the server's keyboard is never pressed, so no key is left
// held down when the window goes or the focus moves between a press and its
// release. xdotool's "key --window" presses through the server's keyboard
// while the window has the focus and releases by event once it has lost it:
// a key that opens or closes a window (Ctrl+P, Return on an alert) then stays
// down, and the server repeats it into whichever window takes the focus next.
//   prismal-send-keys WINDOW CHORD...   e.g. 12582925 ctrl+p Return
//   prismal-send-keys --held            the keys the server holds down
// Exit status 0: sent (or listed); 1: the window is gone or a key is unknown;
// 2: bad arguments or no display.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
bool failed = false;

int recordError (Display* display, XErrorEvent* error)
{
    char text[256] = {};
    XGetErrorText (display, error->error_code, text, sizeof (text));
    std::fprintf (stderr, "prismal-send-keys: %s (request %d, window 0x%lx)\n", text, error->request_code,
                  error->resourceid);
    failed = true;
    return 0;
}

struct Key
{
    KeyCode code = 0;
    unsigned int mask = 0; // the modifier bit this key holds down, if any
};

bool keyNamed (Display* display, const std::string& name, Key& key)
{
    struct Modifier
    {
        const char* name;
        KeySym sym;
        unsigned int mask;
    };
    static const Modifier modifiers[] = { { "ctrl", XK_Control_L, ControlMask },
                                          { "shift", XK_Shift_L, ShiftMask },
                                          { "alt", XK_Alt_L, Mod1Mask },
                                          { "super", XK_Super_L, Mod4Mask } };
    KeySym sym = NoSymbol;
    for (auto& m : modifiers)
        if (name == m.name)
        {
            sym = m.sym;
            key.mask = m.mask;
        }
    if (sym == NoSymbol)
        sym = XStringToKeysym (name.c_str());
    key.code = sym != NoSymbol ? XKeysymToKeycode (display, sym) : 0;
    return key.code != 0;
}

void send (Display* display, Window window, const Key& key, bool press, unsigned int state)
{
    XKeyEvent event {};
    event.type = press ? KeyPress : KeyRelease;
    event.display = display;
    event.window = window;
    event.root = DefaultRootWindow (display);
    event.subwindow = None;
    event.time = CurrentTime;
    event.same_screen = True;
    event.keycode = key.code;
    event.state = state;
    XSendEvent (display, window, True, press ? KeyPressMask : KeyReleaseMask, reinterpret_cast<XEvent*> (&event));
}

/** Presses the chord's keys in order and releases them in reverse, each
    event carrying the modifiers held before it. */
bool sendChord (Display* display, Window window, const std::string& chord)
{
    std::vector<Key> keys;
    for (size_t start = 0; start <= chord.size();)
    {
        const auto end = std::min (chord.find ('+', start), chord.size());
        Key key;
        if (! keyNamed (display, chord.substr (start, end - start), key))
        {
            std::fprintf (stderr, "prismal-send-keys: no key \"%s\"\n", chord.c_str());
            return false;
        }
        keys.push_back (key);
        start = end + 1;
    }
    unsigned int state = 0;
    for (auto& key : keys)
    {
        send (display, window, key, true, state);
        state |= key.mask;
    }
    for (auto k = keys.rbegin(); k != keys.rend(); ++k)
    {
        send (display, window, *k, false, state);
        state &= ~k->mask;
    }
    return true;
}

int listHeld (Display* display)
{
    char keys[32];
    XQueryKeymap (display, keys);
    for (int code = 8; code < 256; ++code)
        if ((keys[code >> 3] & (1 << (code & 7))) != 0)
        {
            const char* name = XKeysymToString (XkbKeycodeToKeysym (display, (KeyCode) code, 0, 0));
            std::printf ("%s\n", name != nullptr ? name : std::to_string (code).c_str());
        }
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    const bool held = argc == 2 && std::strcmp (argv[1], "--held") == 0;
    if (! held && argc < 3)
    {
        std::fputs ("usage: prismal-send-keys WINDOW CHORD... | --held\n", stderr);
        return 2;
    }
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
    {
        std::fputs ("prismal-send-keys: no display\n", stderr);
        return 2;
    }
    XSetErrorHandler (recordError);
    int status = 0;
    if (held)
    {
        status = listHeld (display);
    }
    else
    {
        const auto window = (Window) std::strtoul (argv[1], nullptr, 0);
        for (int i = 2; i < argc && status == 0; ++i)
            if (! sendChord (display, window, argv[i]))
                status = 1;
        XSync (display, False);
        if (failed)
            status = 1;
    }
    XCloseDisplay (display);
    return status;
}
