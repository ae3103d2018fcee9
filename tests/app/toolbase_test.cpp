// Making tools current through the real main component and document view:
// the order of setToolActive, the callback and the pictures, the arrow cursor,
// a click on a tool's button, the routing of mouse and keys (the colour
// picker's intercept, no picture, the space bar) and the space bar's
// temporary hand.
#include "app/PrismalPhotoAppComponent.h"
#include "document/GenericAppDocument.h"
#include "layers/LayerManager.h"
#include "platform/AppPaths.h"
#include "tests/support/TestHome.h"
#include "ui/kit/controls/SxColorPicker.h"
#include "ui/kit/tabs/SxTool.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
// One flat colour throughout, so reading the pixel at (0, 0) is enough to tell which picture is in
// use.
juce::Image picture (juce::Colour c)
{
    juce::Image image (juce::Image::ARGB, 4, 4, true);
    image.clear (image.getBounds(), c);
    return image;
}

// A working SxTool that also notes what reaches it. Its three pictures have different colours, so
// a test can see from the pixels which one the button shows in each state.
class RecordingTool : public SxTool
{
public:
    explicit RecordingTool (const juce::String& name)
        : SxTool (name, picture (juce::Colours::red), picture (juce::Colours::green), picture (juce::Colours::blue))
    {
    }
    // Only the note is added here; the base class makes the actual switch and so has to be called.
    void setToolActive (bool active) override
    {
        calls.add (active);
        SxTool::setToolActive (active);
    }
    void documentMouseDown (const juce::MouseEvent&) override { ++mouseCalls; }
    void paintUnderlay (juce::Graphics&) override { ++paints; }
    void paintOverlay (juce::Graphics&, juce::Rectangle<float>) override { ++paints; }
    void documentMouseDrag (const juce::MouseEvent&) override { ++mouseCalls; }
    void documentMouseUp (const juce::MouseEvent&) override { ++mouseCalls; }
    // Returning true reports the key as consumed, so a true result from the router can come from
    // the tool.
    bool documentKeyPressed (const juce::KeyPress& key) override
    {
        keys.add (key);
        return true;
    }
    bool documentKeyStateChanged (bool down) override
    {
        ++keyStates;
        return true;
    }
    void commitPendingEdit() override { ++commits; }
    // An active tool shows its third picture, the blue one, in all three button states.
    bool showsActivePictures() const
    {
        const auto blue = juce::Colours::blue;
        return getNormalImage().getPixelAt (0, 0) == blue && getOverImage().getPixelAt (0, 0) == blue
               && getDownImage().getPixelAt (0, 0) == blue;
    }
    bool showsOwnPictures() const
    {
        return getNormalImage().getPixelAt (0, 0) == juce::Colours::red
               && getOverImage().getPixelAt (0, 0) == juce::Colours::green
               && getDownImage().getPixelAt (0, 0) == juce::Colours::blue;
    }
    juce::Array<bool> calls;
    juce::Array<juce::KeyPress> keys;
    // mouseCalls adds up down, drag and up, and paints adds up underlay and overlay. One press
    // with its release therefore gives 2, and so does one painting of the view.
    int mouseCalls = 0, keyStates = 0, commits = 0, paints = 0;
};

// Writes each notice as text such as "a off". Both tools of the fixture report to the same object,
// so the list also shows the order between them.
class RecordingToolCallback : public SxToolCallback
{
public:
    void toolActiveChanged (SxTool* tool, bool active) override
    {
        changes.add ((tool != nullptr ? tool->getName() : juce::String ("null")) + (active ? " on" : " off"));
    }
    juce::StringArray changes;
};

// The real main component with two of its set-up steps emptied, and with a way to receive a
// picture without loading a file.
class Probe : public PrismalPhotoAppComponent
{
public:
    void installBuiltInPresets (bool) override {}
    void registerLayerTypes() override {}
    /** The frame's own Select All (the product's selects the placed items instead). */
    void selectAll() override { documentKeys.selectAll(); }
    /** A working image (one reference handed over) shown in the view. */
    void givePhoto (int w, int h)
    {
        // The controls are enabled as well because the space bar's switch to the hand depends on
        // them, not just on the picture.
        workingImage = new SxImageRgbaBytes (w, h);
        document->setImage (workingImage);
        enableMainControls();
    }
};

// Builds the main component for one test, with two tools that are not part of its interface. The
// tools become current only when a test asks for it.
struct Main
{
    Main()
    {
        sx::AppPaths::createFolder (sx::AppPaths::dataFolder());
        c = std::make_unique<Probe>();
        c->detectHostAndLoadSettings();
        c->buildMainUI();
        c->setSize (1000, 800);
        a.setToolCallback (&callback);
        b.setToolCallback (&callback);
    }
    // The destructor's body runs before any member goes, so the component, the tools and the
    // callback are all alive while the current tool is switched off.
    ~Main() { c->setActiveTool (nullptr); }
    GenericAppDocument& view() { return *c->getDocument(); }
    // A plain event with the view as both its component and its origin: one click, no modifier
    // keys, and a position in the view's own coordinates.
    juce::MouseEvent eventAt (float x, float y)
    {
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { x, y }, {}, 1.0f, 0, 0, 0, 0,
                                 &view(), &view(), juce::Time (0), { x, y }, juce::Time (0), 1, false);
    }
    RecordingTool a { "a" }, b { "b" };
    RecordingToolCallback callback;
    // Members are destroyed in reverse order. Being last, the component goes first, while the
    // tools and the callback it may reach still exist.
    std::unique_ptr<Probe> c;
};

// Any other letter, such as the '-' in the tables, means no tool.
SxTool* toolNamed (Main& m, char name)
{
    return name == 'a' ? (SxTool*) &m.a : name == 'b' ? (SxTool*) &m.b : nullptr;
}
} // namespace

TEST (ToolBase, SetActiveToolDeactivatesTheOldToolFirstAndOnlyOnAChange)
{
    // callsA and callsB spell the arguments of setToolActive in order, "1" for true and "0" for
    // false, and an empty text means no call. From 'a' to 'b', tool a gets "0", tool b gets "1",
    // and the notices read "a off|b on". Choosing the current tool again gives nothing at all.
    struct Case
    {
        char from, to;
        const char *callsA, *callsB, *notices;
    };
    // Calls of setToolActive after the 'from' tool was made current.
    const Case cases[] = {
        { 'a', 'a', "", "", "" },
        { 'a', 'b', "0", "1", "a off|b on" },
        { 'a', '-', "0", "", "a off" },
        { '-', 'b', "", "1", "b on" },
        { '-', '-', "", "", "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String::charToString (c.from) + " -> " + juce::String::charToString (c.to));
        Main m;
        m.c->setActiveTool (toolNamed (m, c.from));
        // Making the first tool current has already left a "1" and an "on" notice; they are
        // cleared so that only the second switch is compared.
        m.a.calls.clear();
        m.b.calls.clear();
        m.callback.changes.clear();
        // A cursor that differs from the arrow, so that the return to the arrow can be seen.
        m.view().setMouseCursor (juce::MouseCursor::CrosshairCursor);

        auto* target = toolNamed (m, c.to);
        m.c->setActiveTool (target);
        auto text = [] (const juce::Array<bool>& calls) {
            juce::String s;
            for (auto on : calls)
                s << (on ? "1" : "0");
            return s;
        };
        EXPECT_EQ (text (m.a.calls), c.callsA);
        EXPECT_EQ (text (m.b.calls), c.callsB);
        EXPECT_EQ (m.callback.changes.joinIntoString ("|"), c.notices);
        EXPECT_EQ (m.c->getActiveTool(), target);
        EXPECT_EQ (m.view().getCurrentTool(), target);
        // Both tools are checked, not only the target, so the one left behind must have its flag
        // and its own pictures back.
        for (auto* t : { &m.a, &m.b })
        {
            EXPECT_EQ (t->isToolActive(), t == target);
            EXPECT_TRUE (t == target ? t->showsActivePictures() : t->showsOwnPictures());
        }
        if (target != nullptr)
        {
            EXPECT_EQ (target->getDocument(), &m.view());
        }
        // No tool left current: the arrow is back.
        if (target == nullptr && c.from != '-')
        {
            EXPECT_EQ (m.view().getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));
        }
    }
}

TEST (ToolBase, AClickOnTheButtonTogglesTheToolAndALooseToolNeedsNothing)
{
    Main m;
    // The tool is passed to itself as the clicked button, which takes the same path as a click
    // without needing a mouse.
    m.a.buttonClicked (&m.a);
    EXPECT_EQ (m.c->getActiveTool(), &m.a);
    m.b.buttonClicked (&m.b);
    EXPECT_EQ (m.c->getActiveTool(), &m.b);
    EXPECT_FALSE (m.a.isToolActive());
    m.b.buttonClicked (&m.b); // the active one: none is left
    EXPECT_EQ (m.c->getActiveTool(), nullptr);
    EXPECT_EQ (m.view().getCurrentTool(), nullptr);
    EXPECT_EQ (m.view().getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));

    // Without a document or callback the tool only flips its flag and pictures.
    RecordingTool loose ("loose");
    // The crosshair serves as a marker here: switching off a tool without a document must leave
    // the view's cursor alone, unlike switching off the current one.
    m.view().setMouseCursor (juce::MouseCursor::CrosshairCursor);
    loose.setToolActive (true);
    EXPECT_TRUE (loose.showsActivePictures());
    loose.repaintDocument();
    loose.setToolActive (false);
    EXPECT_TRUE (loose.showsOwnPictures());
    EXPECT_EQ (m.view().getMouseCursor(), juce::MouseCursor (juce::MouseCursor::CrosshairCursor));
}

TEST (ToolBase, AToolDeletedWhileCurrentStopsBeingCurrent)
{
    Main m;
    // Held by pointer so that it can be deleted in the middle of the test, while it is current.
    auto doomed = std::make_unique<RecordingTool> ("doomed");
    m.c->setActiveTool (doomed.get());
    EXPECT_EQ (m.view().getCurrentTool(), doomed.get());
    doomed.reset();
    // The main component and the view are asked separately, since a pointer left in either would
    // outlive the tool.
    EXPECT_EQ (m.c->getActiveTool(), nullptr);
    EXPECT_EQ (m.view().getCurrentTool(), nullptr);
    // Without a picture the view keeps mouse events from the tool anyway, and the two calls below
    // would show nothing.
    m.c->givePhoto (40, 30);
    m.view().mouseDown (m.eventAt (5, 5)); // must not reach the deleted tool
    m.view().mouseUp (m.eventAt (5, 5));
}

TEST (ToolBase, InterceptNoPictureAndSpaceBarKeepEventsFromTheTool)
{
    Main m;
    m.c->setActiveTool (&m.a);

    // No picture: no mouse, no keys, no painting.
    m.view().mouseDown (m.eventAt (5, 5));
    m.view().mouseUp (m.eventAt (5, 5));
    // False means that the key was not consumed.
    EXPECT_FALSE (m.c->keyPressed (juce::KeyPress ('x')));
    m.c->selectAll();
    // A snapshot paints the view at once, so a call to the tool's paint methods would be counted
    // before the check.
    m.view().createComponentSnapshot (m.view().getLocalBounds());
    EXPECT_EQ (m.a.mouseCalls, 0);
    EXPECT_TRUE (m.a.keys.isEmpty());
    EXPECT_EQ (m.a.paints, 0);

    m.c->givePhoto (40, 30);
    {
        // The picker lives only in this block, because its destruction has to end the intercept,
        // as the check after the block shows.
        SxColorPicker picker ("picker", juce::Colours::white, juce::Colours::white);
        m.c->addAndMakeVisible (picker);
        picker.buttonClicked (&picker);
        ASSERT_EQ (m.view().getMouseIntercept(), &picker);
        m.view().mouseDown (m.eventAt (5, 5));
        m.view().mouseDrag (m.eventAt (9, 5));
        // Read before the release, while the intercepted drag is still going on: the view has kept
        // no pointer records of it.
        EXPECT_TRUE (m.view().getPointerRecords().empty());
        m.view().mouseUp (m.eventAt (9, 5));
        EXPECT_EQ (m.a.mouseCalls, 0);
    }
    EXPECT_EQ (m.view().getMouseIntercept(), nullptr);
    m.view().mouseDown (m.eventAt (5, 5));
    m.view().mouseUp (m.eventAt (5, 5));
    // One press and one release. The count was still 0 after the picker had taken its events.
    EXPECT_EQ (m.a.mouseCalls, 2);
    m.view().createComponentSnapshot (m.view().getLocalBounds());
    EXPECT_EQ (m.a.paints, 2); // before and after the picture

    // Select All reaches the tool as Command-A.
    m.c->selectAll();
    // An ASSERT, since the next line reads the first element.
    ASSERT_EQ (m.a.keys.size(), 1);
    EXPECT_EQ (m.a.keys[0], juce::KeyPress ('a', juce::ModifierKeys::commandModifier, 'a'));
    m.a.keys.clear();

    // The space bar is consumed before any tool; other keys reach it.
    EXPECT_TRUE (m.c->keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)));
    EXPECT_TRUE (m.c->keyPressed (juce::KeyPress (juce::KeyPress::spaceKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_TRUE (m.a.keys.isEmpty());
    EXPECT_TRUE (m.c->keyPressed (juce::KeyPress (juce::KeyPress::leftKey)));
    ASSERT_EQ (m.a.keys.size(), 1);
    EXPECT_EQ (m.a.keys[0], juce::KeyPress (juce::KeyPress::leftKey));
    // A save render keeps keys from the tool.
    m.view().setToolPaintingSuppressed (true);
    // The same key was taken by the tool just before; now it comes back unconsumed.
    EXPECT_FALSE (m.c->keyPressed (juce::KeyPress (juce::KeyPress::leftKey)));
    m.view().setToolPaintingSuppressed (false);
}

TEST (ToolBase, TheSpaceBarLendsThePanToolAndGivesTheToolBack)
{
    Main m;
    m.c->givePhoto (40, 30);
    auto& keys = m.c->getDocumentKeyRouter();
    auto* pan = m.c->getPanTool();
    ASSERT_NE (pan, nullptr);

    m.c->setActiveTool (&m.a);
    // The first argument says whether a key went down, the second whether the space bar is held.
    // So (true, true) is its press and (false, false) its release.
    EXPECT_TRUE (keys.keyStateChanged (true, true));
    EXPECT_EQ (m.c->getActiveTool(), pan);
    // The repeat must not remember the hand as the tool to go back to, or the release would leave
    // the hand in place of tool a.
    EXPECT_TRUE (keys.keyStateChanged (true, true)); // the key repeats: still the hand
    EXPECT_TRUE (keys.isSpaceLatched());
    EXPECT_TRUE (keys.keyStateChanged (false, false));
    EXPECT_EQ (m.c->getActiveTool(), &m.a);
    EXPECT_FALSE (keys.isSpaceLatched());
    // All three changes so far belonged to the space bar, and none was passed to the tool.
    EXPECT_EQ (m.a.keyStates, 0);

    // Another key's change goes to the tool.
    keys.keyStateChanged (true, false);
    EXPECT_EQ (m.a.keyStates, 1);

    // With no tool at the press the hand stays.
    m.c->setActiveTool (nullptr);
    // There was no tool to remember, so the release has nothing to give back.
    keys.keyStateChanged (true, true);
    keys.keyStateChanged (false, false);
    EXPECT_EQ (m.c->getActiveTool(), pan);

    // The remembered tool went away while the key was held: the hand stays.
    {
        // Destroyed at the end of the block while it is the remembered tool, so the release after
        // the block must not go back to its address.
        RecordingTool brief ("brief");
        m.c->setActiveTool (&brief);
        keys.keyStateChanged (true, true);
    }
    keys.keyStateChanged (false, false);
    EXPECT_EQ (m.c->getActiveTool(), pan);

    // With the controls off (no photo interface yet) there is no switch,
    // and the key is taken all the same.
    m.c->setActiveTool (&m.a);
    m.c->disableMainControls();
    EXPECT_TRUE (keys.keyStateChanged (true, true));
    EXPECT_EQ (m.c->getActiveTool(), &m.a);
}

TEST (ToolBase, KeyStateChangesAreConsumedUnlessAModalComponentIsUp)
{
    // consumed is the router's return value, toolReached whether the tool saw the change, and
    // panLent whether the hand is current afterwards. The three are independent: without a picture
    // the change is consumed although no tool sees it.
    struct Case
    {
        const char* what;
        std::function<void (Main&)> setUp;
        bool spaceDown;
        bool consumed, toolReached, panLent;
    };
    // The modal row has the same set-up as "another key to the tool", so the modal component alone
    // makes the difference. Panel mode is the exception to the rule about controls that are off:
    // there the space bar still lends the hand.
    const Case cases[] = {
        { "a modal component up", [] (Main& m) { m.c->givePhoto (40, 30); }, false, false, false, false },
        { "no picture", [] (Main&) {}, false, true, false, false },
        { "no picture, the space bar", [] (Main&) {}, true, true, false, false },
        { "controls off", [] (Main& m) { m.c->givePhoto (40, 30); m.c->disableMainControls(); }, false, true, false,
          false },
        { "controls off in panel mode, the space bar",
          [] (Main& m) {
              m.c->givePhoto (40, 30);
              m.c->beginPanelMode (m.c.get());
          },
          true, true, false, true },
        { "another key to the tool", [] (Main& m) { m.c->givePhoto (40, 30); }, false, true, true, false },
        { "another key during a save render",
          [] (Main& m) {
              m.c->givePhoto (40, 30);
              m.view().setToolPaintingSuppressed (true);
          },
          false, true, false, false },
    };
    for (auto& k : cases)
    {
        SCOPED_TRACE (k.what);
        Main m;
        k.setUp (m);
        // Tool a is current in each row before the change, so a hand found afterwards can only
        // have come from the space bar.
        m.c->setActiveTool (&m.a);
        juce::Component modal;
        // The row's text decides this, so renaming the first row would take the modal component
        // away.
        if (juce::String (k.what).contains ("modal"))
        {
            modal.setVisible (true);
            modal.enterModalState (false);
        }
        EXPECT_EQ (m.c->getDocumentKeyRouter().keyStateChanged (true, k.spaceDown), k.consumed);
        EXPECT_EQ (m.a.keyStates, k.toolReached ? 1 : 0);
        EXPECT_EQ (m.c->getActiveTool() == m.c->getPanTool(), k.panLent);
        // The modal state ends before the component goes out of scope.
        if (modal.isCurrentlyModal (false))
            modal.exitModalState (0);
        m.view().setToolPaintingSuppressed (false);
    }
}

TEST (ToolBase, UndoAndRedoFinishTheToolsPendingEditFirst)
{
    Main m;
    m.c->givePhoto (40, 30);
    m.c->setActiveTool (&m.a);
    m.c->undo();
    m.c->redo();
    // One commit for the undo and one for the redo.
    EXPECT_EQ (m.a.commits, 2);
}
