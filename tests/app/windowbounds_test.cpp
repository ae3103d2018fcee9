// The main window on a screen of its own (it is put on the desktop with
// addToDesktop when built): bounds are recorded only after the restore, a
// burst of moves is written once, when the window's timer fires.
#include "app/GenericAppComponentLayers.h"
#include "app/KorvoMainWindow.h"
#include "platform/AppPaths.h"
#include "tests/support/AppDriver.h"

#include <gtest/gtest.h>

TEST (MainWindowBounds, ABurstOfMovesIsWrittenOnceWhenTheTimerFires)
{
    auto folder = sx::AppPaths::dataFolder();
    folder.deleteRecursively();
    sx::AppPaths::createFolder (folder);
    ASSERT_TRUE (sx::AppPaths::userSettingsFile().replaceWithText (
        "<?xml version=\"1.0\"?><PROPERTIES><VALUE name=\"makerWebHost\" val=\"127.0.0.1:9\"/>"
        "<VALUE name=\"windowSavedState\" val=\"60 50 1100 700\"/></PROPERTIES>"));

    KorvoMainWindow window;
    auto* main = window.getMainComponent();
    ASSERT_NE (main, nullptr);
    EXPECT_EQ (window.getBounds(), juce::Rectangle<int> (60, 50, 1100, 700));
    EXPECT_TRUE (main->getUserSettings()->getBoolValue ("freshProject", false));
    EXPECT_EQ (window.getName(), "KorvoMainWindow");
    EXPECT_EQ (window.getMenuBarComponent() != nullptr, true);

    // Restoring is not a move to record; the restored text is still stored.
    window.stopTimer();
    window.timerCallback();
    EXPECT_EQ (main->getUserSettings()->getValue ("windowSavedState"), "60 50 1100 700");

    for (int i = 1; i <= 5; ++i)
    {
        window.setTopLeftPosition (60 + 10 * i, 50 + 5 * i);
        EXPECT_TRUE (window.isSavePending());
        EXPECT_TRUE (window.isTimerRunning());
        EXPECT_EQ (window.getTimerInterval(), 10000);
    }
    EXPECT_EQ (main->getUserSettings()->getValue ("windowSavedState"), "60 50 1100 700");

    window.timerCallback();
    EXPECT_FALSE (window.isSavePending());
    EXPECT_FALSE (window.isTimerRunning());
    EXPECT_EQ (sx::test::AppDriver::settingValue (sx::AppPaths::userSettingsFile(), "windowSavedState"),
               "110 75 1100 700");
}
