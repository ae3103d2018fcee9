/*
 * Runs the product's main component in a real window inside the test process and gives it input.
 * The constructor builds the window, loads a photo of coloured blocks and waits for a steady
 * picture. Mouse events pass through send() to the window's peer with times from the harness's own
 * clock; keys go to the peer directly or come from the X server by xdotool. Messages, timers and
 * repaints are handled only while pump() runs the dispatch loop, so a test has to pump, settle or
 * wait before it looks at a result.
 */
#include "tests/support/AppWindowHarness.h"

#include "app/PrismalPhotoAppComponent.h"
#include "document/GenericAppDocument.h"
#include "platform/AppPaths.h"
#include "tests/support/AppDriver.h"
#include "tests/support/Patience.h"
#include "tests/support/MessagePump.h"
#include "tests/support/TestHome.h"

#include <cstdlib>
#include <cstring>

namespace sx::test
{
namespace
{
constexpr int contentWidth = 1200, contentHeight = 780;

// With 3 across, 2 down and a side of 40 the picture is 120 by 80, and block (2, 1) starts at (80,
// 40). The blocks cover everything, so the image need not be cleared, and PNG keeps their colours
// exactly.
juce::File writeBlockPhoto (int across, int down, int side)
{
    juce::Image image (juce::Image::RGB, across * side, down * side, false);
    {
        // The inner scope ends the drawing context before the image is encoded.
        juce::Graphics g (image);
        for (int r = 0; r < down; ++r)
            for (int c = 0; c < across; ++c)
            {
                g.setColour (AppWindowHarness::blockColour (c, r));
                g.fillRect (c * side, r * side, side, side);
            }
    }
    auto file = freshFolder ("harness-photo").getChildFile ("blocks.png");
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
    return file;
}

// Searches depth first: a child and all below it come before the child's next sibling. The parent
// itself is not compared.
juce::Component* findIn (juce::Component& parent, const juce::String& id, bool byName)
{
    for (auto* child : parent.getChildren())
    {
        if ((byName ? child->getName() : child->getComponentID()) == id)
            return child;
        if (auto* found = findIn (*child, id, byName))
            return found;
    }
    return nullptr;
}
} // namespace

/** The product's main component; only the resource pack is the build's, as
    the test runs from another folder than the program. */
class HarnessMainComponent : public PrismalPhotoAppComponent
{
public:
    // The most derived class joins the workers, which call its overrides.
    ~HarnessMainComponent() override { finishWorkers(); }

    // release() hands the stream to the caller, who has to delete it. Without a pack file the
    // result is null.
    juce::InputStream* getResourcePackOverride() override
    {
#ifdef PRISMAL_CONTENT_PACK_FILE
        juce::File pack (PRISMAL_CONTENT_PACK_FILE);
        if (pack.existsAsFile())
            return pack.createInputStream().release();
#endif
        return nullptr;
    }
    /** The tips tour is modal: it would take the test's keys and clicks. */
    void showTipsTour (bool) override {}
};

// Owns the main component as its content and remembers which component inside had the focus last.
// The pointer main is valid until the destructor clears the content.
struct AppWindowHarness::Window : public juce::DocumentWindow, private juce::FocusChangeListener
{
    Window() : juce::DocumentWindow ("Prismal Rimfold", juce::Colours::black, juce::DocumentWindow::allButtons, true)
    {
        setUsingNativeTitleBar (true);
        sx::AppPaths::createFolder (sx::AppPaths::dataFolder());
        main = new HarnessMainComponent();
        main->setMainWindow (this);
        main->detectHostAndLoadSettings();
        // The first-run tip is modal: it would take the test's keys and clicks.
        main->getUserSettings()->setValue ("SxPopupWizardControllerPRISMAL_WIZARD_TIPS", false);
        main->buildMainUI();
        main->buildLayerPanel();
        // The size is set first because setContentOwned, told to fit the content, takes the
        // window's size from it. From then on the window deletes the component.
        main->setSize (contentWidth, contentHeight);
        setContentOwned (main, true);
        setTopLeftPosition (0, 0);
        setVisible (true);
        juce::Desktop::getInstance().addFocusChangeListener (this);
    }
    ~Window() override
    {
        // The listener goes first, so focus changes during the teardown do not call back into a
        // window being destroyed. The tool is dropped while the main component still exists, which
        // clearContentComponent() then deletes.
        juce::Desktop::getInstance().removeFocusChangeListener (this);
        main->setActiveTool (nullptr);
        clearContentComponent();
    }
    // The harness alone decides how long the window lives, so a close request does nothing.
    void closeButtonPressed() override {}

    // When the server gives the window its focus (xdotool's windowfocus),
    // the framework may hand it to the window itself: the keys then never
    // reach the component the test had focused, so it gets the focus back.
    void focusGained (FocusChangeType) override
    {
        // The safe pointer turns null when its component is deleted, and a component that is not
        // showing cannot take the focus.
        if (auto* c = lastInside.getComponent(); c != nullptr && c->isShowing())
            c->grabKeyboardFocus();
    }
    // Hears of focus changes in the whole process. Losing the focus, or passing it to the window
    // itself or to another window, leaves the remembered component as it was.
    void globalFocusChanged (juce::Component* focused) override
    {
        if (focused != nullptr && focused != this && isParentOf (focused))
            lastInside = focused;
    }
    juce::Component::SafePointer<juce::Component> lastInside;

    PrismalPhotoAppComponent* main = nullptr;
};

// The clock starts at the present time, but afterwards only send() and pause() move it.
AppWindowHarness::AppWindowHarness (int across, int down, int side)
    : holder (std::make_unique<Window>()), clock (juce::Time::currentTimeMillis())
{
    photoFile = writeBlockPhoto (across, down, side);
    pump (50);
    main().loadPhoto (photoFile, false);
    for (int waited = 0; waited < patienceMs && main().isRendering(); waited += 5)
        pump (5);
    // Stays false when rendering outlasted the patience or no image arrived; the constructor
    // reports nothing else, so a test should look at it first.
    ready = ! main().isRendering() && document().hasImage();
    main().grabKeyboardFocus();
    // Tests take their first look at once: it must be the finished picture.
    waitUntilSteady();
}

// Gives rendering time to end before the window goes, then pumps once more for messages posted
// during the teardown.
AppWindowHarness::~AppWindowHarness()
{
    for (int waited = 0; waited < patienceMs && main().isRendering(); waited += 5)
        pump (5);
    holder.reset();
    pump (20);
    // A test that ended with a press held leaves no button to the next one.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys::currentModifiers.withoutMouseButtons();
}

PrismalPhotoAppComponent& AppWindowHarness::main() const
{
    return *holder->main;
}

GenericAppDocument& AppWindowHarness::document() const
{
    return *main().getDocument();
}

juce::DocumentWindow& AppWindowHarness::window() const
{
    return *holder;
}

// Depends on the position alone, so a test can work out the colour it expects. Block (1, 2) has (5
// + 6) % 12 = 11, a hue of 11/12, and the odd sum 3 makes it the darker kind. The pattern repeats
// after 12 columns and after 4 rows.
juce::Colour AppWindowHarness::blockColour (int column, int row)
{
    // Neighbours differ strongly in hue and brightness.
    const float hue = (float) ((column * 5 + row * 3) % 12) / 12.0f;
    const float brightness = (column + row) % 2 == 0 ? 0.95f : 0.6f;
    return juce::Colour::fromHSV (hue, 0.85f, brightness, 1.0f);
}

// Goes from the end of the list, where the front windows are, so of several alerts the topmost is
// found.
juce::AlertWindow* AppWindowHarness::shownAlert()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)))
            if (alert->isShowing())
                return alert;
    return nullptr;
}

// The whole tree is searched by component ID before names are tried: an ID deep down wins over a
// name near the top.
juce::Component* AppWindowHarness::find (const juce::String& id) const
{
    if (auto* c = findIn (*holder, id, false))
        return c;
    return findIn (*holder, id, true);
}

//==============================================================================
void AppWindowHarness::send (juce::Component& c, juce::Point<float> p, juce::ModifierKeys mods)
{
    // Without a peer the event is dropped silently.
    auto* peer = holder->getPeer();
    if (peer == nullptr)
        return;
    // Each event is 10 ms after the last, whatever the real time, so the timing of a gesture does
    // not depend on the machine's load.
    clock += 10;
    // The platform's own record of the buttons, as a real press sets it: the
    // window system's crossing events, which a busy server can deliver while
    // a synthetic press is held, then leave the press alone instead of
    // ending it with their empty button state.
    juce::ModifierKeys::currentModifiers =
        juce::ModifierKeys::currentModifiers.withoutMouseButtons().withFlags (mods.getRawFlags()
                                                                              & juce::ModifierKeys::allMouseButtonModifiers);
    // The peer expects positions relative to its own component, the window, not to c.
    const auto inPeer = peer->getComponent().getLocalPoint (&c, p);
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inPeer, mods,
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                            clock);
}

void AppWindowHarness::mouseMove (juce::Component& c, juce::Point<float> p)
{
    send (c, p, {});
}

void AppWindowHarness::mouseDown (juce::Component& c, juce::Point<float> p, juce::ModifierKeys mods)
{
    send (c, p, {}); // the pointer arrives first, as a real one does
    send (c, p, mods.withFlags (juce::ModifierKeys::leftButtonModifier));
}

void AppWindowHarness::mouseDrag (juce::Component& c, juce::Point<float> p, juce::ModifierKeys mods)
{
    send (c, p, mods.withFlags (juce::ModifierKeys::leftButtonModifier));
}

// A state without buttons is what the peer takes as the release; modifier keys such as shift stay
// as given.
void AppWindowHarness::mouseUp (juce::Component& c, juce::Point<float> p, juce::ModifierKeys mods)
{
    send (c, p, mods.withoutMouseButtons());
}

void AppWindowHarness::drag (juce::Component& c, juce::Point<float> from, juce::Point<float> to, float step,
                             juce::ModifierKeys mods)
{
    mouseDown (c, from, mods);
    const float length = from.getDistanceFrom (to);
    // A length of 100 with a step of 30 gives 4 moves of 25, the last exactly on the end point.
    // Steps below 1 count as 1, and a drag of no length still makes one move.
    const int steps = juce::jmax (1, (int) std::ceil (length / juce::jmax (1.0f, step)));
    for (int i = 1; i <= steps; ++i)
        mouseDrag (c, from + (to - from) * ((float) i / (float) steps), mods);
    mouseUp (c, to, mods);
    pump (5);
}

void AppWindowHarness::click (juce::Component& c, juce::Point<float> p, juce::ModifierKeys mods)
{
    mouseDown (c, p, mods);
    mouseUp (c, p, mods);
    pump (5);
}

// A click is three events, so the second press comes 30 ms after the first and counts as a double
// click. The pauses of 2000 ms keep clicks before and after from joining in.
void AppWindowHarness::doubleClick (juce::Component& c, juce::Point<float> p)
{
    pause();
    click (c, p);
    click (c, p);
    pause();
}

void AppWindowHarness::pause()
{
    clock += 2000;
}

// Passes the key to the peer within the process, so the X server's focus plays no part. False
// means that nothing used the key or that there is no peer.
bool AppWindowHarness::pressKey (const juce::KeyPress& key)
{
    auto* peer = holder->getPeer();
    return peer != nullptr && peer->handleKeyPress (key);
}

int AppWindowHarness::xdotool (const juce::StringArray& args)
{
    auto* peer = holder->getPeer();
    if (peer == nullptr)
        return -1;
    // The focus must have arrived before the keys are sent.
    juce::StringArray argv { "xdotool", "windowfocus", "--sync",
                             juce::String ((juce::int64) (juce::pointer_sized_int) peer->getNativeHandle()) };
    argv.addArray (args);
    const int status = AppDriver::runCommand (argv, {}, home().getChildFile ("xdotool-log.txt"));
    // No messages were handled while xdotool ran, so the input it sent is worked through only
    // here.
    pump (150);
    return status;
}

//==============================================================================
bool AppWindowHarness::xdotoolUntil (const juce::StringArray& args, const std::function<bool()>& condition,
                                     int attempts, int waitMs)
{
    // Sends the whole input again in each attempt, so it must be harmless when repeated. A failing
    // command ends the loop at once; only an unmet condition leads to another attempt.
    for (int attempt = 0; attempt < attempts; ++attempt)
    {
        if (xdotool (args) != 0)
            return false;
        if (waitFor (condition, waitMs))
            return true;
    }
    return false;
}

bool AppWindowHarness::waitFor (const std::function<bool()>& condition, int maxMs)
{
    return pumpUntil (condition, maxMs);
}

// Must be called on the message thread, as it runs that thread's loop.
void AppWindowHarness::pump (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

namespace
{
// Compares row by row and only the bytes of the pixels, since rows may end in padding. Both images
// need the same pixel format, as two snapshots of one component have.
bool samePixels (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < a.getHeight(); ++y)
        if (std::memcmp (da.getLinePointer (y), db.getLinePointer (y), (size_t) (a.getWidth() * da.pixelStride)) != 0)
            return false;
    return true;
}
} // namespace

// Returns after the limit even if something still runs, without telling the caller. The last 30 ms
// are for repaints requested at the very end.
void AppWindowHarness::settle()
{
    for (int waited = 0; waited < patienceMs && (document().isAnimating() || main().isRendering()); waited += 10)
        pump (10);
    pump (30);
}

// Takes the picture as steady when two snapshots 60 ms apart are equal; a changed one becomes the
// next reference. With maxMs at 600 there are up to 10 comparisons, after the time settle() took.
bool AppWindowHarness::waitUntilSteady (int maxMs)
{
    settle();
    auto last = snapshotDocument();
    for (int waited = 0; waited < maxMs; waited += 60)
    {
        pump (60);
        auto now = snapshotDocument();
        // Equal pictures alone do not suffice: the picture can stand still for a moment while
        // rendering goes on.
        if (samePixels (last, now) && ! main().isRendering() && ! document().isAnimating())
            return true;
        last = now;
    }
    return false;
}

// Has the component paint itself into an image at scale 1, so windows lying over it do not show.
juce::Image AppWindowHarness::snapshotDocument() const
{
    return document().createComponentSnapshot (document().getLocalBounds(), true, 1.0f);
}

juce::File AppWindowHarness::screenshot (const juce::String& name)
{
    settle();
    auto folder = home();
    // Lets a run collect its pictures in a folder of its choice; an empty variable counts as not
    // set.
    if (const char* dir = std::getenv ("PRISMAL_SCREENSHOT_DIR"); dir != nullptr && *dir != 0)
        folder = juce::File (dir);
    folder.createDirectory();
    auto file = folder.getChildFile (name + ".png");
    // Removes an earlier picture, so that after a failed capture the returned file does not exist.
    file.deleteFile();
    AppDriver::runCommand ({ "import", "-window", "root", file.getFullPathName() }, {},
                           home().getChildFile ("import-log.txt"));
    return file;
}
} // namespace sx::test
