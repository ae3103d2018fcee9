// The save button's menu in the product's real window (AppWindowHarness),
// over fixture XDG folders whose maker entry runs a recording program: a
// click on the button and one on the "Send To..." row hand that program the
// full-size render as a PNG, complete before it was opened.
#include "app/PrismalPhotoAppComponent.h"
#include "document/GenericAppDocument.h"
#include "core/SxImageRgbaBytes.h"
#include "services/SxProShareController.h"
#include "services/SxProShareSendToAppController.h"
#include "tests/support/AppWindowHarness.h"
#include "tests/support/TestHome.h"
#include "ui/kit/base/SxColorComponent.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
using sx::test::AppWindowHarness;

juce::Point<float> centreOf (juce::Component& c)
{
    return c.getLocalBounds().getCentre().toFloat();
}

juce::Button* rowOf (SxProShareController& menu, int itemId)
{
    if (menu.getContent() == nullptr)
        return nullptr;
    for (auto* child : menu.getContent()->getChildren())
        if (child->getName() == juce::String (itemId))
            return dynamic_cast<juce::Button*> (child);
    return nullptr;
}

/** Fixture folders: one data folder holding the maker's entry and its
    scalable icon; the recorder copies what it is given, then publishes it. */
struct RecorderApplication
{
    RecorderApplication()
    {
        const auto share = root.getChildFile ("share");
        const juce::String script ("#!/bin/sh\n"
                                   "cp \"$1\" \"$0.png.part\" && mv \"$0.png.part\" \"$0.png\"\n"
                                   "printf '%s\\n' \"$@\" > \"$0.args.part\" && mv \"$0.args.part\" \"$0.args\"\n");
        recorder.replaceWithText (script, false, false, "\n");
        recorder.setExecutePermission (true);
        const auto entry = share.getChildFile ("applications/com.korvolab.Recorder.desktop");
        entry.getParentDirectory().createDirectory();
        entry.replaceWithText ("[Desktop Entry]\nType=Application\nName=Recorder\nIcon=recorder\nExec=\""
                               + recorder.getFullPathName() + "\" %f\n");
        const auto icon = share.getChildFile ("icons/hicolor/scalable/apps/recorder.svg");
        icon.getParentDirectory().createDirectory();
        icon.replaceWithText ("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 16 16\">"
                              "<circle cx=\"8\" cy=\"8\" r=\"7\" fill=\"#e04030\"/></svg>");
        ::setenv ("XDG_DATA_DIRS", share.getFullPathName().toRawUTF8(), 1);
    }
    juce::File copy() const { return juce::File (recorder.getFullPathName() + ".png"); }
    juce::File args() const { return juce::File (recorder.getFullPathName() + ".args"); }

    juce::File root = sx::test::freshFolder ("share-window");
    juce::File recorder = root.getChildFile ("recorder");
};
} // namespace

TEST (ShareWindow, SendToHandsTheFullSizePngToTheChosenApplication)
{
    RecorderApplication app; // the test home's XDG folders hold nothing else
    AppWindowHarness h;
    ASSERT_TRUE (h.isReady());
    auto& main = h.main();
    main.appHasStarted();
    auto* sendTo = main.getSendToController();
    ASSERT_NE (sendTo, nullptr);
    ASSERT_TRUE (AppWindowHarness::waitFor ([sendTo] { return sendTo->hasFinishedSearch(); }));

    auto* save = h.find ("savePhotoButton");
    ASSERT_NE (save, nullptr);
    h.click (*save, centreOf (*save));
    AppWindowHarness::pump (50);
    auto* menu = main.getShareController();
    ASSERT_NE (menu, nullptr);
    ASSERT_NE (main.getShareCallOut(), nullptr);
    ASSERT_TRUE (menu->isShowing());
    const auto& rows = menu->rows;
    ASSERT_GE (rows.size(), 2u);
    EXPECT_EQ (rows[rows.size() - 2].text, "Send To...");
    EXPECT_EQ (rows.back().text, "Recorder");
    EXPECT_EQ (sendTo->getIconForApplication (sendTo->getApplications()[0]).getWidth(),
               SxProShareApplicationFinder::svgIconSide);
    h.screenshot ("share-menu");

    auto* row = rowOf (*menu, 100);
    ASSERT_NE (row, nullptr);
    h.click (*row, centreOf (*row));
    ASSERT_TRUE (AppWindowHarness::waitFor ([&app] { return app.args().existsAsFile(); }, 60000));

    const auto written = SxProShareSendToAppController::outputFolder().getChildFile ("blocks.png");
    EXPECT_EQ (app.args().loadFileAsString(), written.getFullPathName() + "\n"); // the path, as one argument
    const auto png = juce::ImageFileFormat::loadFrom (app.copy());
    auto* rendered = main.getRenderedPicture();
    ASSERT_NE (rendered, nullptr);
    ASSERT_NE (main.getOriginalImage(), nullptr);
    EXPECT_EQ (png.getBounds(), juce::Rectangle<int> (rendered->getWidth(), rendered->getHeight()));
    EXPECT_EQ (png.getBounds(), juce::Rectangle<int> (600, 400)); // the photo's own size
    ASSERT_NE (h.document().getImage(), nullptr);
    EXPECT_NE (h.document().getImage()->getWidth(), 600); // not the working picture the view shows
    // Pixels A, R, G, B: the picture itself, not only its size.
    const auto* p = rendered->getPixels() + (200 * rendered->getWidth() + 300) * 4; // opaque, inside the edge
    EXPECT_EQ (png.getPixelAt (300, 200), juce::Colour (p[1], p[2], p[3], p[0]));

    // The menu closed and was cleared; the next opening fills it anew.
    EXPECT_EQ (main.getShareCallOut(), nullptr);
    EXPECT_FALSE (menu->built);
    h.click (*save, centreOf (*save));
    AppWindowHarness::pump (50);
    EXPECT_TRUE (menu->built);
    EXPECT_EQ (menu->rows.back().text, "Recorder");
    EXPECT_TRUE (h.pressKey (juce::KeyPress (juce::KeyPress::escapeKey)));
    AppWindowHarness::waitFor ([&main] { return main.getShareCallOut() == nullptr; });
    EXPECT_EQ (main.getShareCallOut(), nullptr);
}
