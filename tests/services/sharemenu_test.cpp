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

namespace
{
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
    menu.buildList();
    menu.addSection ("Save");
    menu.addItem ("Save", {}, 0);
    menu.addItem ("Save Project", {}, 1);
    menu.addItem ("Save Preset", {}, 2);
    menu.addSection ("Social");
    menu.addItem ("Follow Us", {}, 8);
    menu.addSection ("Send To...");
    for (int i = 0; i < sendToRows; ++i)
        menu.addItem ("App " + juce::String (i), {}, 100 + i);
}

juce::Array<juce::Rectangle<int>> layout (SxProShareController& menu)
{
    juce::Array<juce::Rectangle<int>> bounds;
    for (auto* child : menu.getContent()->getChildren())
        bounds.add (child->getBounds());
    return bounds;
}

juce::Array<juce::File> filesIn (const juce::File& folder)
{
    return folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*");
}

void write (const juce::File& f, const juce::String& text)
{
    ASSERT_TRUE (f.getParentDirectory().createDirectory());
    ASSERT_TRUE (f.replaceWithText (text, false, false, "\n"));
}

juce::String entry (const juce::String& name, const juce::String& extra = {})
{
    return "[Desktop Entry]\nType=Application\nName=" + name + "\nName[de]=Falsch\nExec=true %U\n" + extra;
}
} // namespace

TEST (ShareMenu, SectionsEndWhereTheRowsAddUpAndLongListsScroll)
{
    Owner owner;
    SxProShareController menu (&owner);
    menu.setSize (280, 1640);
    fill (menu, 2);
    EXPECT_EQ (menu.getContentHeight(), 353);
    menu.setSize (280, juce::jmin (450, menu.getContentHeight()));
    EXPECT_EQ (menu.getHeight(), 353);
    const auto first = layout (menu);
    ASSERT_FALSE (first.isEmpty());
    EXPECT_EQ (first[0], juce::Rectangle<int> (5, -2, 260, 20)); // the first title

    // Closing clears it; the same filling gives the same places.
    menu.clearItems();
    EXPECT_EQ (menu.getScroller(), nullptr);
    EXPECT_FALSE (menu.built);
    menu.setSize (280, 1640);
    fill (menu, 2);
    EXPECT_EQ (layout (menu), first);

    // Eight more rows: capped at 450 with a scroll bar.
    menu.clearItems();
    menu.setSize (280, 1640);
    fill (menu, 10);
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
    for (auto* name : { "8", "101", "0" })
    {
        juce::Button* row = nullptr;
        for (auto* child : menu.getContent()->getChildren())
            if (child->getName() == name)
                row = dynamic_cast<juce::Button*> (child);
        ASSERT_NE (row, nullptr) << name;
        row->triggerClick();
    }
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (owner.chosen, juce::Array<int> ({ 8, 101, 0 }));
    EXPECT_TRUE (menu.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (menu.keyPressed (juce::KeyPress ('a')));
    EXPECT_EQ (owner.closes, 1);
}

TEST (SendTo, FindsTheDefaultViewerThenTheMakersApplicationsOverXdgFolders)
{
    const auto root = sx::test::freshFolder ("xdg");
    const auto user = juce::File (std::getenv ("PRISMAL_RIMFOLD_HOME")).getChildFile ("support/applications");
    const auto sys1 = root.getChildFile ("sys1/applications"), sys2 = root.getChildFile ("sys2/applications");
    ::setenv ("XDG_DATA_DIRS", (root.getFullPathName() + "/sys1:" + root.getFullPathName() + "/sys2").toRawUTF8(), 1);
    ::setenv ("XDG_CONFIG_HOME", root.getChildFile ("config").getFullPathName().toRawUTF8(), 1);
    ::setenv ("XDG_CONFIG_DIRS", root.getChildFile ("etc").getFullPathName().toRawUTF8(), 1);
    write (root.getChildFile ("config/mimeapps.list"),
           "[Added Associations]\nimage/png=com.korvolab.Zeta.desktop;\n"
           "[Default Applications]\nimage/png=missing.desktop;org.viewer.desktop;\n");
    write (root.getChildFile ("etc/mimeapps.list"), "[Default Applications]\nimage/png=com.korvolab.Zeta.desktop\n");

    juce::Image png (juce::Image::ARGB, 48, 48, true);
    png.clear (png.getBounds(), juce::Colours::red);
    juce::MemoryOutputStream bytes;
    juce::PNGImageFormat().writeImageToStream (png, bytes);
    const auto iconFile = root.getChildFile ("sys1/icons/hicolor/48x48/apps/zeta.png");
    ASSERT_TRUE (iconFile.getParentDirectory().createDirectory());
    ASSERT_TRUE (iconFile.replaceWithData (bytes.getData(), bytes.getDataSize()));

    write (sys1.getChildFile ("org.viewer.desktop"), entry ("Viewer", "Icon=" + iconFile.getFullPathName() + "\n"));
    write (sys2.getChildFile ("org.viewer.desktop"), entry ("Shadowed Viewer"));
    write (sys1.getChildFile ("com.korvolab.Zeta.desktop"), entry ("Zeta Maker"));
    write (user.getChildFile ("com.korvolab.Zeta.desktop"), entry ("Zeta Maker Mine", "Icon=zeta\n"));
    write (sys1.getChildFile ("com.korvolab.PrismalRimfold.desktop"), entry ("Prismal Rimfold"));
    write (sys1.getChildFile ("korvolab/alpha.desktop"), entry ("Alpha Maker", "Icon=nothing-here\n"));
    write (sys2.getChildFile ("com.korvolab.alpha-copy.desktop"), entry ("Alpha Maker"));
    write (sys1.getChildFile ("com.korvolab.hidden.desktop"), entry ("Hidden Maker", "Hidden=true\n"));
    write (sys1.getChildFile ("com.korvolab.link.desktop"), "[Desktop Entry]\nType=Link\nName=Link\nURL=https://x\n");
    write (sys1.getChildFile ("com.korvolab.noexec.desktop"), "[Desktop Entry]\nType=Application\nName=No Exec\n");
    write (sys1.getChildFile ("com.korvolab.broken.desktop"), "not an entry at all\n");

    SxProShareSendToAppController controller (nullptr, false);
    controller.selfId = "com.korvolab.PrismalRimfold.desktop";
    controller.gatherApplications();
    EXPECT_TRUE (controller.hasFinishedSearch());
    const auto apps = controller.getApplications();
    juce::StringArray names;
    for (auto& a : apps)
        names.add (controller.getApplicationName (a));
    EXPECT_EQ (names, juce::StringArray ({ "Viewer", "Alpha Maker", "Zeta Maker Mine" }));
    ASSERT_EQ (apps.size(), 3);
    EXPECT_EQ (apps[0], sys1.getChildFile ("org.viewer.desktop").getFullPathName());
    EXPECT_EQ (apps[1], sys1.getChildFile ("korvolab/alpha.desktop").getFullPathName());
    EXPECT_EQ (apps[2], user.getChildFile ("com.korvolab.Zeta.desktop").getFullPathName());
    EXPECT_EQ (controller.getIconForApplication (apps[0]).getWidth(), 48); // an absolute path
    EXPECT_EQ (controller.getIconForApplication (apps[2]).getWidth(), 48); // the hicolor theme
    EXPECT_FALSE (controller.getIconForApplication (apps[1]).isValid());
    EXPECT_FALSE (controller.getIconForApplication ("/elsewhere").isValid());

    // With this program itself as the default viewer, only the maker's others show.
    write (root.getChildFile ("config/mimeapps.list"),
           "[Default Applications]\nimage/png=com.korvolab.PrismalRimfold.desktop\n");
    SxProShareSendToAppController second (nullptr, false);
    second.selfId = controller.selfId;
    second.gatherApplications();
    EXPECT_EQ (second.getApplications().size(), 2);
    EXPECT_EQ (second.getApplicationName (second.getApplications()[0]), "Alpha Maker");
    ::unsetenv ("XDG_DATA_DIRS");
    ::unsetenv ("XDG_CONFIG_HOME");
    ::unsetenv ("XDG_CONFIG_DIRS");
}

class SendToWrite : public sx::test::KitTest
{
protected:
    void SetUp() override
    {
        KitTest::SetUp();
        document.setBounds (0, 0, 800, 600);
        app->addAndMakeVisible (document);
        app->documentComponent = &document;
    }
    void TearDown() override
    {
        app->documentComponent = nullptr;
        KitTest::TearDown();
    }
    juce::Component document;
};

TEST_F (SendToWrite, PicturesAreNewNumberedPngsOpenedOnlyAfterTheirWrite)
{
    SxProShareSendToAppController controller (nullptr, false);
    juce::StringArray opened;
    controller.opener = [&opened] (const juce::File& entry, const juce::File& png) {
        opened.add (entry.getFileName() + " " + png.getFileName());
        return true;
    };
    SxImageRgbaBytes picture (3, 2);
    std::fill (picture.getPixels(), picture.getPixels() + picture.getByteCount(), (uint8_t) 0xff);
    const juce::File app ("/apps/viewer.desktop");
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
    const int before = filesIn (folder).size();
    EXPECT_FALSE (controller.writePngAndOpen (picture, "beach", app));
    EXPECT_EQ (opened.size(), 4);
    EXPECT_EQ (filesIn (folder).size(), before);

    // Without a main component a chosen id does nothing.
    controller.addFoundApplication (app.getFullPathName(), "Viewer", {});
    controller.applicationChosen (100);
    EXPECT_EQ (opened.size(), 4);
}
