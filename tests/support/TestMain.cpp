// Test main for every test executable: JUCE's GUI side initialised (the main
// thread is the message thread), with or without an X display.
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <clocale>
#include <cstdlib>

#include "tests/support/TestHome.h"

namespace
{
// Each test starts in an empty home, whichever tests ran before it in this
// process (ctest runs one test per process, a developer the whole file).
class FreshHomePerTest : public ::testing::EmptyTestEventListener
{
    void OnTestStart (const ::testing::TestInfo&) override { sx::test::startFreshHome(); }
};
} // namespace

// In a UBSan build a report shows where it happened, whatever UBSAN_OPTIONS
// the caller has; it also stops the test, so the test fails.
extern "C" const char* __ubsan_default_options()
{
    return "print_stacktrace=1:halt_on_error=1";
}

int main (int argc, char** argv)
{
    std::setlocale (LC_NUMERIC, "C");
    ::testing::InitGoogleTest (&argc, argv);
    sx::test::startFreshHome();
    ::testing::UnitTest::GetInstance()->listeners().Append (new FreshHomePerTest());

    // Without an application instance JUCE installs no Xlib error handler of
    // its own, and Xlib's default one would end the process under a bare Xvfb.
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI gui;
        result = RUN_ALL_TESTS();
    }
    if (std::getenv ("PRISMAL_KEEP_TEST_HOME") == nullptr)
        sx::test::removeHomes();
    return result;
}
