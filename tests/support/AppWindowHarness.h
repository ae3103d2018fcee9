#pragma once
// The product's real main component in a real window inside the test
// process, for tests of the interface as a user drives it. Needs the test to
// run on an X server of its own (a test file that names AppWindowHarness is
// started through own-display.sh); the test main provides the temporary
// PRISMAL_RIMFOLD_HOME. The window shows a generated photo of colour blocks,
// rendered through the product's own start-up layers.
//
// Mouse input goes through the window's peer (ComponentPeer::handleMouseEvent),
// so the framework's own click, double-click and drag logic runs; keys go
// through ComponentPeer::handleKeyPress. Key state (the space bar) needs a
// real X key, sent with xdotool; screenshots are taken with ImageMagick's
// import. Link with test_app_window.
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class GenericAppDocument;
class PrismalPhotoAppComponent;

namespace sx::test
{
class AppWindowHarness
{
public:
    /** Opens the window (1200 x 780 content) and loads a photo of
        blocksAcross x blocksDown blocks of blockSide pixels each. */
    explicit AppWindowHarness (int blocksAcross = 6, int blocksDown = 4, int blockSide = 100);
    ~AppWindowHarness();

    PrismalPhotoAppComponent& main() const;
    GenericAppDocument& document() const;
    juce::DocumentWindow& window() const;
    /** True once the photo was loaded and its first render completed. */
    bool isReady() const noexcept { return ready; }

    /** The colour of block (column, row) of the generated photo. */
    static juce::Colour blockColour (int column, int row);
    /** The generated photo as the file it was loaded from. */
    const juce::File& getPhotoFile() const noexcept { return photoFile; }

    /** The first component of the window (depth first) whose component ID,
        or else name, is id; null when none. */
    juce::Component* find (const juce::String& id) const;

    //==============================================================================
    // Mouse, at positions local to c; each event is 10 ms after the previous.
    void mouseMove (juce::Component& c, juce::Point<float> p);
    void mouseDown (juce::Component& c, juce::Point<float> p, juce::ModifierKeys mods = {});
    void mouseDrag (juce::Component& c, juce::Point<float> p, juce::ModifierKeys mods = {});
    void mouseUp (juce::Component& c, juce::Point<float> p, juce::ModifierKeys mods = {});
    /** Down, drags in steps of at most stepPixels, up. */
    void drag (juce::Component& c, juce::Point<float> from, juce::Point<float> to, float stepPixels = 10.0f,
               juce::ModifierKeys mods = {});
    void click (juce::Component& c, juce::Point<float> p, juce::ModifierKeys mods = {});
    void doubleClick (juce::Component& c, juce::Point<float> p);
    /** Lets enough time pass that the next press starts a new click. */
    void pause();

    /** A key press through the window's peer, to the focused component;
        true when a component used it. */
    bool pressKey (const juce::KeyPress& key);
    /** Runs xdotool with args against this process's display (the window
        focused first), then delivers the events it caused; its exit status. */
    int xdotool (const juce::StringArray& args);

    /** Delivers messages until condition holds (true) or a generous limit
        passed (false); for what a real X event causes. */
    static bool waitFor (const std::function<bool()>& condition, int maxMs = 10000);
    /** Runs xdotool with args until condition holds, waiting at most
        waitMs after each run; for input that a busy server can lose and that
        is harmless to repeat once it has arrived. */
    bool xdotoolUntil (const juce::StringArray& args, const std::function<bool()>& condition, int attempts = 5,
                       int waitMs = 3000);
    /** The alert window now showing (the newest), or null. */
    static juce::AlertWindow* shownAlert();
    /** Delivers messages for ms milliseconds. */
    static void pump (int ms = 20);
    /** Delivers messages until the view's zoom animation and any render end. */
    void settle();
    /** Settles, then waits (at most maxMs) until two looks at the view 60 ms
        apart agree: work queued behind a render may still change it. */
    bool waitUntilSteady (int maxMs = 3000);
    /** The document view as painted now. */
    juce::Image snapshotDocument() const;
    /** A screenshot of the whole screen, kept as <name>.png in the folder
        PRISMAL_SCREENSHOT_DIR names, else in the test home; the file. */
    juce::File screenshot (const juce::String& name);

private:
    void send (juce::Component& c, juce::Point<float> p, juce::ModifierKeys mods);

    struct Window;
    std::unique_ptr<Window> holder;
    juce::File photoFile;
    juce::int64 clock = 0;
    bool ready = false;
};
} // namespace sx::test
