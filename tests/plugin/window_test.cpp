// The launch-and-wait window on a bare X server of its own (the window is put
// on the screen with addToDesktop, so the test file gets its own server): it
// comes up centred with a progress bar and only a close button, the run ends
// on the reply, and X errors while it lives do not end the host.
#include <gtest/gtest.h>

#include "plugin/ExchangePaths.h"
#include "plugin/LaunchWaitWindow.h"
#include "plugin/PluginUI.h"
#include "plugin/XErrorGuard.h"
#include "tests/support/TestHome.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>
#include <fstream>
#include <sys/stat.h>

using namespace sx::plugin;

TEST (LaunchWaitWindow, ComesUpCentredWithAnIndeterminateBarAndOnlyAClose)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs an X server";
    LaunchWaitWindow window;
    int closes = 0;
    window.showWindow ([&] {
        ++closes;
    });
    auto* dialog = reinterpret_cast<juce::DialogWindow*> (window.getDialog());
    ASSERT_NE (dialog, nullptr);
    EXPECT_TRUE (dialog->isOnDesktop());
    EXPECT_NE (dialog->getCloseButton(), nullptr);
    EXPECT_EQ (dialog->getMinimiseButton(), nullptr);
    EXPECT_EQ (dialog->getMaximiseButton(), nullptr);
    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    EXPECT_LE (std::abs (dialog->getBounds().getCentreX() - screen.getCentreX()), 1);
    EXPECT_LE (std::abs (dialog->getBounds().getCentreY() - screen.getCentreY()), 1);

    juce::ProgressBar* bar = nullptr;
    for (auto* c : dialog->getContentComponent()->getChildren())
        if (auto* b = dynamic_cast<juce::ProgressBar*> (c))
            bar = b;
    ASSERT_NE (bar, nullptr);
    EXPECT_TRUE (bar->isVisible());

    // The close button asks the controller; the window itself stays.
    dialog->getCloseButton()->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (closes, 1);
    EXPECT_TRUE (dialog->isOnDesktop());
    window.closeWindow();
    EXPECT_EQ (window.getDialog(), nullptr);
}

TEST (LaunchWaitWindow, XErrorsWhileTheWindowLivesAreLoggedNotFatal)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs an X server";
    Display* d = XOpenDisplay (nullptr);
    ASSERT_NE (d, nullptr);
    const int before = XErrorGuard::errorsSeen();
    {
        XErrorGuard guard;
        // A window that does not exist: Xlib's default handler would exit.
        XDestroyWindow (d, 0x7ffffff0);
        XSync (d, False);
    }
    XCloseDisplay (d);
    EXPECT_EQ (XErrorGuard::errorsSeen(), before + 1);
}

TEST (LaunchWaitWindow, AWholeRunOnABareServerTakesTheReply)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs an X server";
    ::setenv ("PRISMAL_FAKE_REPLY", (std::string (PRISMAL_FIXTURES_DIR) + "/exchange/reply_rgb8.dat").c_str(), 1);
    const auto fixedCopy = sx::test::home().getFullPathName().toStdString() + "/opt/Prismal Rimfold/prismal-rimfold";
    juce::File (fixedCopy).getParentDirectory().createDirectory();
    ASSERT_TRUE (
        juce::File (std::string (PRISMAL_PLUGIN_FAKES) + "/reply-and-exit.sh").copyFileTo (juce::File (fixedCopy)));
    ::chmod (fixedCopy.c_str(), 0755);
    const auto paths = ExchangePaths::compute();
    ASSERT_TRUE (createExchangeFolder (paths.documentsPath));

    PluginRunState::get().hostSig = 0x3842494d;
    DoUI();
    PluginRunState::get().application->waitUntilEnded();
    struct stat st;
    EXPECT_EQ (::stat (paths.fullPathFlagInf.c_str(), &st), 0);
    EXPECT_EQ (CloseUI(), -1279);
    // No window of the run is left on the screen.
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), 0);
}

TEST (LaunchWaitWindow, WithoutTheApplicationTheFailureAlertEndsTheRunAsACancel)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs an X server";
    // A fresh home holds no copy of the application and no desktop entry.
    const auto paths = ExchangePaths::compute();
    ASSERT_TRUE (createExchangeFolder (paths.documentsPath));

    // The user reads the alert and presses its button.
    struct Reader : juce::Timer
    {
        std::vector<juce::String> titles;
        Reader() { startTimer (50); }
        void timerCallback() override
        {
            auto& desktop = juce::Desktop::getInstance();
            for (int i = desktop.getNumComponents(); --i >= 0;)
                if (auto* alert = dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)))
                    if (alert->isCurrentlyModal())
                    {
                        titles.push_back (alert->getName());
                        alert->exitModalState (0);
                    }
        }
    } reader;

    PluginRunState::get().hostSig = 0x3842494d;
    DoUI(); // returns: the run is over without anyone closing the window
    reader.stopTimer();
    EXPECT_EQ (reader.titles, std::vector<juce::String> { "Failed to Launch" });
    struct stat st;
    EXPECT_NE (::stat (paths.fullPathFlagInf.c_str(), &st), 0); // no reply: the host gets a cancel
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), 0);
}
