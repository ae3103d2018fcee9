// The CUPS layer with no scheduler to talk to: no destinations, and a job
// that fails with a reason instead of hanging or claiming success.
#include "platform/CupsPrintBackend.h"
#include "tests/support/TestHome.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST (CupsPrint, WithoutASchedulerThereIsNoDestinationAndAJobFailsWithAReason)
{
    const auto folder = sx::test::freshFolder ("cups");
    ::setenv ("CUPS_SERVER", folder.getChildFile ("no-scheduler.sock").getFullPathName().toRawUTF8(), 1);
    sx::CupsPrintBackend backend;
    EXPECT_TRUE (backend.getDestinations().empty());
    EXPECT_TRUE (backend.getPaperSizes ("office").empty());
    const auto file = folder.getChildFile ("page.png");
    ASSERT_TRUE (file.replaceWithText ("x"));
    juce::String error;
    EXPECT_FALSE (backend.printFile ("office", file, "page", {}, error));
    EXPECT_TRUE (error.isNotEmpty());
    EXPECT_TRUE (file.existsAsFile()); // the caller's file is the caller's to remove
}
