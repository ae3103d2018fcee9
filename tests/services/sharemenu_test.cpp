// The share menu's layout and reports, the search for applications over
// fixture XDG folders, and the PNG handed to the chosen application.
#include "core/SxImageRgbaBytes.h"
#include "services/SxProShareController.h"
#include "services/SxProShareSendToAppController.h"
#include "tests/kit/KitTestSupport.h"
#include "tests/support/TestHome.h"
#include "ui/kit/base/SxColorComponent.h"
#include "ui/kit/layout/SxScroller.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace
{
// Records what the menu reports: the chosen ids in their order of arrival and the number of close
// requests.
struct Owner : SxProShareDialogCallback
{
    void shareItemChosen (int id) override { chosen.add (id); }
    void closeShareDialog() override { ++closes; }
    juce::Array<int> chosen;
    int closes = 0;
};

/** The menu as the main component fills it: sections of 3, 1 and extra rows. */
void fill (SxProShareController& menu, int sendToRows)
{
    // clearItems leaves the menu without a scroller, so each filling starts with buildList before
    // any section or row is added.
    menu.buildList();
    menu.addSection ("Save");
    menu.addItem ("Save", {}, 0);
    menu.addItem ("Save Project", {}, 1);
    menu.addItem ("Save Preset", {}, 2);
    menu.addSection ("Social");
    menu.addItem ("Follow Us", {}, 8);
    menu.addSection ("Send To...");
    // Application rows take their ids from 100 upwards, clear of the fixed ids 0, 1, 2 and 8: the
    // second application is 101.
    for (int i = 0; i < sendToRows; ++i)
        menu.addItem ("App " + juce::String (i), {}, 100 + i);
}

// Lists the places of titles and rows in child order, so two fillings can be compared as a whole.
juce::Array<juce::Rectangle<int>> layout (SxProShareController& menu)
{
    juce::Array<juce::Rectangle<int>> bounds;
    for (auto* child : menu.getContent()->getChildren())
        bounds.add (child->getBounds());
    return bounds;
}

juce::Array<juce::File> filesIn (const juce::File& folder)
{
    // Folders and hidden files are listed too, so a temporary file left behind would be counted
    // whatever its name.
    return folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*");
}

// The line ending is given as "\n" because replaceWithText would otherwise write "\r\n", and the
// entries and lists should have plain Unix lines. A failed ASSERT leaves this helper only; the
// calling test goes on.
void write (const juce::File& f, const juce::String& text)
{
    ASSERT_TRUE (f.getParentDirectory().createDirectory());
    ASSERT_TRUE (f.replaceWithText (text, false, false, "\n"));
}

// The German name is a decoy that must not replace the plain Name. Extra lines come last and so
// still belong to the [Desktop Entry] group.
juce::String entry (const juce::String& name, const juce::String& extra = {})
{
    return "[Desktop Entry]\nType=Application\nName=" + name + "\nName[de]=Falsch\nExec=true %U\n" + extra;
}

/** Points the XDG folders at a fixture for one scope. */
struct FixtureXdg
{
    explicit FixtureXdg (const juce::File& root)
    {
        // sys1 stands before sys2, which makes it the folder that wins when both hold the same
        // entry.
        set ("XDG_DATA_DIRS", root.getFullPathName() + "/sys1:" + root.getFullPathName() + "/sys2");
        set ("XDG_CONFIG_HOME", root.getChildFile ("config").getFullPathName());
        set ("XDG_CONFIG_DIRS", root.getChildFile ("etc").getFullPathName());
    }
    // Restores in reverse order, so a variable set twice ends with its first value: changed from 0
    // to 1 and then to 2, it goes back to 1 and then to 0. A variable that did not exist before is
    // unset again instead of being left empty.
    ~FixtureXdg()
    {
        for (auto it = saved.rbegin(); it != saved.rend(); ++it)
            it->second ? ::setenv (it->first.c_str(), it->second->c_str(), 1) : ::unsetenv (it->first.c_str());
    }
    void set (const char* name, const juce::String& value)
    {
        // The old value is copied into a std::string before setenv runs, since setenv may
        // invalidate the pointer that getenv returned.
        const char* old = std::getenv (name);
        saved.emplace_back (name, old != nullptr ? std::optional<std::string> (old) : std::nullopt);
        ::setenv (name, value.toRawUTF8(), 1);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

// The side length serves as the mark by which a test recognises which icon was found.
void writePng (const juce::File& f, int side, juce::Colour colour)
{
    juce::Image png (juce::Image::ARGB, side, side, true);
    png.clear (png.getBounds(), colour);
    juce::MemoryOutputStream bytes;
    juce::PNGImageFormat().writeImageToStream (png, bytes);
    ASSERT_TRUE (f.getParentDirectory().createDirectory());
    ASSERT_TRUE (f.replaceWithData (bytes.getData(), bytes.getDataSize()));
}

/** A 16 x 16 picture: the left half red, the right half blue. */
const char* const halvesSvg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\" viewBox=\"0 0 16 16\">"
                              "<rect x=\"0\" y=\"0\" width=\"8\" height=\"16\" fill=\"#ff0000\"/>"
                              "<rect x=\"8\" y=\"0\" width=\"8\" height=\"16\" fill=\"#0000ff\"/></svg>";
} // namespace

TEST (ShareMenu, SectionsEndWhereTheRowsAddUpAndLongListsScroll)
{
    Owner owner;
    SxProShareController menu (&owner);
    // The menu is filled while it is far taller than needed and then cut to its content height, at
    // most 450. With two applications that is min(450, 353) = 353.
    menu.setSize (280, 1640);
    fill (menu, 2);
    EXPECT_EQ (menu.getContentHeight(), 353);
    menu.setSize (280, juce::jmin (450, menu.getContentHeight()));
    EXPECT_EQ (menu.getHeight(), 353);
    EXPECT_FALSE (menu.getScroller()->getVerticalScrollBar().isVisible()); // only the bottom margin is hidden
    const auto first = layout (menu);
    ASSERT_FALSE (first.isEmpty());
    EXPECT_EQ (first[0], juce::Rectangle<int> (5, -2, 260, 20)); // the first title

    // Closing clears it; the same filling gives the same places.
    menu.clearItems();
    // After clearItems the scroller is gone, not just empty, so a pointer fetched earlier must not
    // be kept across it.
    EXPECT_EQ (menu.getScroller(), nullptr);
    EXPECT_FALSE (menu.built);
    menu.setSize (280, 1640);
    fill (menu, 2);
    // The first layout was read at a height of 353 and this one at 1640, so the places depend on
    // the rows alone and not on the height of the menu.
    EXPECT_EQ (layout (menu), first);

    // Eight more rows: capped at 450 with a scroll bar.
    menu.clearItems();
    menu.setSize (280, 1640);
    fill (menu, 10);
    // Each row adds 45 to the height: 353 + 360 = 713. The scrolled content is 5 taller, 718, of
    // which 450 can be seen at a time.
    EXPECT_EQ (menu.getContentHeight(), 353 + 8 * 45);
    menu.setSize (280, juce::jmin (450, menu.getContentHeight()));
    EXPECT_EQ (menu.getHeight(), 450);
    EXPECT_TRUE (menu.getScroller()->getVerticalScrollBar().isVisible());
    EXPECT_EQ (menu.getContent()->getHeight(), 353 + 8 * 45 + 5);
}

TEST (ShareMenu, ClicksReportTheirIdAndEscapeCloses)
{
    Owner owner;
    SxProShareController menu (&owner);
    menu.setSize (280, 1640);
    fill (menu, 2);
    // A row's component name is its id as text. The three come from different sections and are not
    // in ascending order, so the report has to follow the clicks and not the layout.
    for (auto* name : { "8", "101", "0" })
    {
        juce::Button* row = nullptr;
        for (auto* child : menu.getContent()->getChildren())
            if (child->getName() == name)
                row = dynamic_cast<juce::Button*> (child);
        // Null means either that no child has this name or that the child found is not a button.
        ASSERT_NE (row, nullptr) << name;
        row->triggerClick();
    }
    // triggerClick only posts the click; without running the message loop, nothing would have been
    // reported yet.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (owner.chosen, juce::Array<int> ({ 8, 101, 0 }));
    // The return value says whether the key was used. One close after both keys shows that the
    // letter was passed on without closing the menu.
    EXPECT_TRUE (menu.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (menu.keyPressed (juce::KeyPress ('a')));
    EXPECT_EQ (owner.closes, 1);
}

TEST (SendTo, FindsTheDefaultViewerThenTheMakersApplicationsOverXdgFolders)
{
    const auto root = sx::test::freshFolder ("xdg");
    const auto user = juce::File (std::getenv ("PRISMAL_RIMFOLD_HOME")).getChildFile ("support/applications");
    const auto sys1 = root.getChildFile ("sys1/applications"), sys2 = root.getChildFile ("sys2/applications");
    const FixtureXdg xdg (root);
    // The user's list must win over the one in etc, which names Zeta. Inside it, the added
    // association is no default, and missing.desktop has no file, so the search has to move on to
    // org.viewer.desktop.
    write (root.getChildFile ("config/mimeapps.list"),
           "[Added Associations]\nimage/png=com.korvolab.Zeta.desktop;\n"
           "[Default Applications]\nimage/png=missing.desktop;org.viewer.desktop;\n");
    write (root.getChildFile ("etc/mimeapps.list"), "[Default Applications]\nimage/png=com.korvolab.Zeta.desktop\n");

    const auto iconFile = root.getChildFile ("sys1/icons/hicolor/48x48/apps/zeta.png");
    writePng (iconFile, 48, juce::Colours::red);

    write (sys1.getChildFile ("org.viewer.desktop"), entry ("Viewer", "Icon=" + iconFile.getFullPathName() + "\n"));
    // The same file name in a later folder: the sys1 entry hides this one.
    write (sys2.getChildFile ("org.viewer.desktop"), entry ("Shadowed Viewer"));
    write (sys1.getChildFile ("com.korvolab.Zeta.desktop"), entry ("Zeta Maker"));
    // The user's own folder comes before the system folders, so this entry replaces the Zeta of
    // sys1, name and icon included.
    write (user.getChildFile ("com.korvolab.Zeta.desktop"), entry ("Zeta Maker Mine", "Icon=zeta\n"));
    write (sys1.getChildFile ("com.korvolab.PrismalRimfold.desktop"), entry ("Prismal Rimfold"));
    // This one is recognised by its korvolab subfolder, without the com.korvolab prefix on its
    // file name. The copy in sys2 has another file name but the same displayed name, and must not
    // appear a second time.
    write (sys1.getChildFile ("korvolab/alpha.desktop"), entry ("Alpha Maker", "Icon=nothing-here\n"));
    write (sys2.getChildFile ("com.korvolab.alpha-copy.desktop"), entry ("Alpha Maker"));
    // Four entries that must be left out: one marked hidden, one of type Link, one without an Exec
    // line and one that is not a desktop entry.
    write (sys1.getChildFile ("com.korvolab.hidden.desktop"), entry ("Hidden Maker", "Hidden=true\n"));
    write (sys1.getChildFile ("com.korvolab.link.desktop"), "[Desktop Entry]\nType=Link\nName=Link\nURL=https://x\n");
    write (sys1.getChildFile ("com.korvolab.noexec.desktop"), "[Desktop Entry]\nType=Application\nName=No Exec\n");
    write (sys1.getChildFile ("com.korvolab.broken.desktop"), "not an entry at all\n");

    // With false, the controller does not search by itself. That leaves time to set selfId, which
    // has to be known before gatherApplications so that the program does not offer itself.
    SxProShareSendToAppController controller (nullptr, false);
    controller.selfId = "com.korvolab.PrismalRimfold.desktop";
    controller.gatherApplications();
    EXPECT_TRUE (controller.hasFinishedSearch());
    const auto apps = controller.getApplications();
    juce::StringArray names;
    for (auto& a : apps)
        names.add (controller.getApplicationName (a));
    // The default viewer comes first whatever its name; the others follow by name.
    EXPECT_EQ (names, juce::StringArray ({ "Viewer", "Alpha Maker", "Zeta Maker Mine" }));
    ASSERT_EQ (apps.size(), 3);
    EXPECT_EQ (apps[0], sys1.getChildFile ("org.viewer.desktop").getFullPathName());
    EXPECT_EQ (apps[1], sys1.getChildFile ("korvolab/alpha.desktop").getFullPathName());
    EXPECT_EQ (apps[2], user.getChildFile ("com.korvolab.Zeta.desktop").getFullPathName());
    EXPECT_EQ (controller.getIconForApplication (apps[0]).getWidth(), 48); // an absolute path
    EXPECT_EQ (controller.getIconForApplication (apps[2]).getWidth(), 48); // the hicolor theme
    // An icon name that matches no file gives an invalid image, as does a path that was not found
    // by the search; neither is an error.
    EXPECT_FALSE (controller.getIconForApplication (apps[1]).isValid());
    EXPECT_FALSE (controller.getIconForApplication ("/elsewhere").isValid());

    // With this program itself as the default viewer, only the maker's others show.
    write (root.getChildFile ("config/mimeapps.list"),
           "[Default Applications]\nimage/png=com.korvolab.PrismalRimfold.desktop\n");
    SxProShareSendToAppController second (nullptr, false);
    second.selfId = controller.selfId;
    second.gatherApplications();
    // Viewer has dropped out, as it was listed only for being the default. Alpha Maker in first
    // place also shows that the search did not go on to the default in etc, which would have put
    // Zeta there.
    EXPECT_EQ (second.getApplications().size(), 2);
    EXPECT_EQ (second.getApplicationName (second.getApplications()[0]), "Alpha Maker");
}

TEST (SendTo, AnSvgThemeIconIsDrawnOnTheMessageThreadForTheSearchThread)
{
    const auto root = sx::test::freshFolder ("xdg-svg");
    const FixtureXdg xdg (root);
    write (root.getChildFile ("sys1/applications/com.korvolab.Halves.desktop"), entry ("Halves", "Icon=halves\n"));
    write (root.getChildFile ("sys1/icons/hicolor/scalable/apps/halves.svg"), halvesSvg);
    writePng (root.getChildFile ("sys2/icons/hicolor/32x32/apps/halves.png"), 32, juce::Colours::green); // too small

    // The search thread needs the message thread to draw the SVG, so the test has to keep the
    // message loop running. Simply sleeping here would leave the search without its icon.
    SxProShareSendToAppController controller (nullptr); // searches on its own thread
    for (int i = 0; i < 3000 && ! controller.hasFinishedSearch(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    ASSERT_TRUE (controller.hasFinishedSearch());
    ASSERT_EQ (controller.getApplications().size(), 1);
    const auto icon = controller.getIconForApplication (controller.getApplications()[0]);
    // The 16 x 16 drawing is scaled by 4, which puts the border between the colours at x = 32.
    // Pixel 16 lies at 4 in the drawing, in the red half, and pixel 48 at 12, in the blue half. A
    // width of 64 also rules out the 32-pixel PNG.
    ASSERT_EQ (icon.getBounds(), juce::Rectangle<int> (64, 64));
    EXPECT_EQ (icon.getPixelAt (16, 32), juce::Colour (0xffff0000));
    EXPECT_EQ (icon.getPixelAt (48, 32), juce::Colour (0xff0000ff));

    // Not a picture, or no file: no icon.
    const auto broken = root.getChildFile ("broken.svg");
    write (broken, "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect");
    EXPECT_FALSE (SxProShareApplicationFinder::renderSvgIcon (broken).isValid());
    EXPECT_FALSE (SxProShareApplicationFinder::renderSvgIcon (root.getChildFile ("none.svg")).isValid());
    // A path reaching far beyond any icon's size is not drawn either.
    const auto far = root.getChildFile ("far.svg");
    // The declared size is an ordinary 16 x 16, so checking width and height alone would let this
    // through; the path itself has to be measured.
    write (far, "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\">"
                "<path d=\"M1 1h14v555555555555555514z\"/></svg>");
    EXPECT_FALSE (SxProShareApplicationFinder::renderSvgIcon (far).isValid());

    // A thread told to exit while the message thread waits for it gives up
    // on the drawing rather than waiting for that thread.
    struct Drawer : juce::Thread
    {
        explicit Drawer (juce::File f) : juce::Thread ("drawer"), svg (f) {}
        void run() override { image = SxProShareApplicationFinder::renderSvgIcon (svg); }
        juce::File svg;
        juce::Image image;
    } drawer (root.getChildFile ("sys1/icons/hicolor/scalable/apps/halves.svg"));
    // startThread clears the exit flag, so the signal has to come after it. The wait has no time
    // limit and blocks the message thread: a drawing that insisted on that thread would hang here
    // for ever.
    drawer.startThread();
    drawer.signalThreadShouldExit();
    ASSERT_TRUE (drawer.waitForThreadToExit (-1));
    // The image is read after the thread has ended, so the two threads do not touch it at once.
    EXPECT_FALSE (drawer.image.isValid());
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20); // the late drawing lands nowhere
}

class SendToWrite : public sx::test::KitTest
{
protected:
    void SetUp() override
    {
        // The base class goes first, because the lines below already use app.
        KitTest::SetUp();
        document.setBounds (0, 0, 800, 600);
        app->addAndMakeVisible (document);
        app->documentComponent = &document;
    }
    void TearDown() override
    {
        // The pointer is cleared before the base class tears down, so app does not keep hold of a
        // component that belongs to this fixture. The document itself lives on until the fixture
        // is destroyed.
        app->documentComponent = nullptr;
        KitTest::TearDown();
    }
    juce::Component document;
};

TEST_F (SendToWrite, PicturesAreNewNumberedPngsOpenedOnlyAfterTheirWrite)
{
    SxProShareSendToAppController controller (nullptr, false);
    juce::StringArray opened;
    // Stands in for starting a program: it records which entry would be opened with which file and
    // reports success. The desktop file named below therefore need not exist.
    controller.opener = [&opened] (const juce::File& entry, const juce::File& png) {
        opened.add (entry.getFileName() + " " + png.getFileName());
        return true;
    };
    SxImageRgbaBytes picture (3, 2);
    std::fill (picture.getPixels(), picture.getPixels() + picture.getByteCount(), (uint8_t) 0xff);
    const juce::File app ("/apps/viewer.desktop");
    // A repeated name gets a number instead of overwriting the earlier file, and an empty name
    // becomes Untitled, numbered in the same way.
    for (auto* name : { "beach", "beach", "", "" })
        EXPECT_TRUE (controller.writePngAndOpen (picture, name, app));
    EXPECT_EQ (opened, juce::StringArray ({ "viewer.desktop beach.png", "viewer.desktop beach(1).png",
                                            "viewer.desktop Untitled.png", "viewer.desktop Untitled(1).png" }));
    const auto folder = SxProShareSendToAppController::outputFolder();
    auto image = juce::ImageFileFormat::loadFrom (folder.getChildFile ("beach(1).png"));
    EXPECT_EQ (image.getBounds(), juce::Rectangle<int> (3, 2));

    // A disk that fills up part-way: nothing is opened, no temporary file stays.
    controller.writeBytes = [] (juce::OutputStream& out, const juce::MemoryBlock& png) {
        out.write (png.getData(), png.getSize() / 2);
        return false;
    };
    // Counted after the four successful writes, so an equal count later means that those are kept
    // and nothing was added.
    const int before = filesIn (folder).size();
    EXPECT_FALSE (controller.writePngAndOpen (picture, "beach", app));
    EXPECT_EQ (opened.size(), 4);
    EXPECT_EQ (filesIn (folder).size(), before);

    // Without a main component a chosen id does nothing.
    controller.addFoundApplication (app.getFullPathName(), "Viewer", {});
    controller.applicationChosen (100);
    EXPECT_EQ (opened.size(), 4);
}
