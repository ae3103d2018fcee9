// The test main's home: every test starts in an empty home of its own, and a
// home exported in the caller's shell is neither used nor removed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/AppPaths.h"
#include "tests/support/TestHome.h"

extern char** environ;

namespace
{
// Run in one process by the case below; each finds its home empty and leaves
// a file in it, so a home shared with the other one shows.
void expectAnEmptyHomeThenLeaveAFile()
{
    const auto home = sx::test::home();
    ASSERT_TRUE (home.isDirectory());
    EXPECT_EQ (home.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"),
               0);
    EXPECT_EQ (juce::String (std::getenv ("PRISMAL_RIMFOLD_HOME")), home.getFullPathName());
    for (const char* variable : { "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_DIRS" })
        EXPECT_TRUE (juce::File (std::getenv (variable)).isAChildOf (home)) << variable;
    EXPECT_TRUE (sx::AppPaths::dataFolder().isAChildOf (home));
    ASSERT_TRUE (sx::AppPaths::createFolder (sx::AppPaths::dataFolder()));
    EXPECT_TRUE (sx::AppPaths::userSettingsFile().replaceWithText ("left by a test"));
}

/** Runs this test executable on the probe cases with the given home exported; the exit status. */
int runProbesWithHome (const juce::String& callerHome)
{
    const auto self =
        juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName().toStdString();
    std::vector<std::string> args { self, "--gtest_filter=TestHomeProbe.*" };
    std::vector<std::string> env { "PRISMAL_RIMFOLD_HOME=" + callerHome.toStdString() };
    for (char** e = environ; *e != nullptr; ++e)
        if (std::string (*e).rfind ("PRISMAL_RIMFOLD_HOME=", 0) != 0 && std::string (*e).rfind ("GTEST_", 0) != 0)
            env.emplace_back (*e);
    std::vector<char*> argv, envp;
    for (auto& a : args)
        argv.push_back (a.data());
    for (auto& e : env)
        envp.push_back (e.data());
    argv.push_back (nullptr);
    envp.push_back (nullptr);
    pid_t pid = 0;
    if (::posix_spawn (&pid, self.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0)
        return -1;
    int status = 0;
    if (::waitpid (pid, &status, 0) != pid)
        return -1;
    return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
}
} // namespace

TEST (TestHomeProbe, First)
{
    expectAnEmptyHomeThenLeaveAFile();
}
TEST (TestHomeProbe, Second)
{
    expectAnEmptyHomeThenLeaveAFile();
}

TEST (TestHome, EachTestStartsEmptyAndTheCallersHomeIsLeftAlone)
{
    const auto caller = sx::test::freshFolder ("caller-home");
    const auto mine = caller.getChildFile ("mine.txt");
    ASSERT_TRUE (mine.replaceWithText ("the user's"));

    EXPECT_EQ (runProbesWithHome (caller.getFullPathName()), 0);
    EXPECT_TRUE (caller.isDirectory());
    EXPECT_EQ (mine.loadFileAsString(), "the user's");
    EXPECT_EQ (caller.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
}
