// The application as a real child process, with small fake applications:
// its error output, exit states, ending it (SIGTERM, then SIGKILL), and that
// only its own pid is ever signalled and always reaped. Then one whole run
// without a display, through the host's entry functions.
#include <gtest/gtest.h>

#include "plugin/ChildApplicationProcess.h"
#include "plugin/ExchangePaths.h"
#include "plugin/ExchangeReply.h"
#include "plugin/PluginUI.h"
#include "tests/support/TestHome.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace sx::plugin;

namespace
{
std::string fake (const char* name)
{
    return std::string (PRISMAL_PLUGIN_FAKES) + "/" + name;
}
std::string fixture (const char* name)
{
    return std::string (PRISMAL_FIXTURES_DIR) + "/exchange/" + name;
}

bool exists (const std::string& path)
{
    struct stat st;
    return ::stat (path.c_str(), &st) == 0;
}

// Gone from the process table: ended and reaped, no zombie.
bool pidGone (pid_t pid)
{
    return ! exists ("/proc/" + std::to_string (pid));
}

void waitFor (const std::function<bool()>& condition)
{
    while (! condition())
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
}

std::string startIn (ChildApplicationProcess& p, const char* script, const std::string& folder)
{
    std::string error;
    EXPECT_TRUE (p.start (fake (script), { fake (script), "Photoshop" + folder }, error)) << error;
    return error;
}
} // namespace

TEST (ApplicationProcess, FakeApplicationsEndAsTheyShould)
{
    ::setenv ("PRISMAL_FAKE_REPLY", fixture ("reply_rgb8.dat").c_str(), 1);
    struct Case
    {
        const char* script;
        int status;
        std::string failureText;
        bool replyReady;
    };
    const Case cases[] = {
        { "reply-and-exit.sh", 0, "exit status 0", true },
        { "quit-without-reply.sh", 0, "exit status 0", false },
        { "fail-at-once.sh", 3, "cannot open display\n", false },
        { "crash-mid-write.sh", 128 + SIGSEGV, "exit status 139", false },
        { "loud-stderr.sh", 3, std::string (300, 'e'), false },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.script);
        const auto folder = sx::test::freshFolder ("KorvolabCommon").getFullPathName().toStdString() + "/";
        ChildApplicationProcess p;
        startIn (p, c.script, folder);
        const auto pid = p.pid();
        waitFor ([&] {
            return ! p.isRunning();
        });
        int status = -1;
        ASSERT_TRUE (p.hasEnded (status));
        EXPECT_EQ (status, c.status);
        EXPECT_EQ (p.failureText(), c.failureText);
        EXPECT_TRUE (pidGone (pid));
        EXPECT_FALSE (p.terminate()); // an ended child is never signalled

        EXPECT_EQ (exists (folder + ".KorvoData.dat"), c.replyReady);
        std::vector<uint8_t> out (18, 0);
        EXPECT_EQ (readExchangeReply (folder + ".KorvoImg.dat", { out.data(), 18, 18 }).taken, c.replyReady);
    }

    ChildApplicationProcess missing;
    std::string error;
    EXPECT_FALSE (missing.start ("/no/such/program", { "/no/such/program" }, error));
    EXPECT_FALSE (error.empty());
    EXPECT_FALSE (missing.isRunning());
}

TEST (ApplicationProcess, EndingSignalsOnlyThisRunsChildAndReapsIt)
{
    const auto ready = sx::test::freshFolder ("ready").getFullPathName().toStdString() + "/up";
    ::setenv ("PRISMAL_FAKE_READY", ready.c_str(), 1);
    const auto folder = sx::test::freshFolder ("KorvolabCommon").getFullPathName().toStdString() + "/";

    // A decoy: the same program, started apart from this run.
    auto decoy = std::make_unique<ChildApplicationProcess>();
    startIn (*decoy, "hang-ignoring-term.sh", folder);
    ChildApplicationProcess run;
    startIn (run, "hang-ignoring-term.sh", folder);
    for (auto pid : { decoy->pid(), run.pid() })
        waitFor ([&] {
            return exists (ready + "." + std::to_string (pid));
        });

    // SIGTERM is ignored, so the SIGKILL two seconds later ends it.
    EXPECT_TRUE (run.terminate());
    run.waitUntilEnded();
    int status = 0;
    ASSERT_TRUE (run.hasEnded (status));
    EXPECT_EQ (status, 128 + SIGKILL);
    EXPECT_TRUE (pidGone (run.pid()));
    EXPECT_FALSE (run.terminate());

    EXPECT_TRUE (decoy->isRunning());
    EXPECT_EQ (::kill (decoy->pid(), 0), 0);

    // A child still running when its owner goes is ended and reaped too.
    const auto decoyPid = decoy->pid();
    decoy.reset();
    EXPECT_TRUE (pidGone (decoyPid));
}

TEST (ApplicationProcess, ChildInheritsNoHostDescriptorAndNoBlockedSignal)
{
    // A descriptor the host keeps open without close-on-exec.
    const int hostFd = ::open ("/dev/null", O_RDONLY);
    ASSERT_GE (hostFd, 3);
    sigset_t term, old;
    sigemptyset (&term);
    sigaddset (&term, SIGTERM);
    ::pthread_sigmask (SIG_BLOCK, &term, &old);

    const auto out = sx::test::freshFolder ("fds").getFullPathName().toStdString() + "/seen";
    ChildApplicationProcess p;
    std::string error;
    const std::string script = "ls /proc/self/fd > '" + out + "'; grep SigBlk /proc/self/status >> '" + out + "'";
    ASSERT_TRUE (p.start ("/bin/sh", { "/bin/sh", "-c", script }, error)) << error;
    p.waitUntilEnded();
    ::pthread_sigmask (SIG_SETMASK, &old, nullptr);
    ::close (hostFd);

    std::ifstream in (out);
    std::vector<std::string> lines;
    for (std::string line; std::getline (in, line);)
        lines.push_back (line);
    ASSERT_FALSE (lines.empty());
    EXPECT_EQ (lines.back(), "SigBlk:\t0000000000000000");
    lines.pop_back();
    // 0, 1, 2 and the one ls itself opens for the listing.
    EXPECT_LE (lines.size(), 4u);
    for (auto& l : lines)
        EXPECT_NE (l, std::to_string (hostFd));
}

TEST (ApplicationProcess, AWholeRunWithoutADisplayTakesTheReply)
{
    // Without a display the host still gets its run: no window, alerts logged.
    ::unsetenv ("DISPLAY");
    ::setenv ("PRISMAL_FAKE_REPLY", fixture ("reply_rgb16.dat").c_str(), 1);
    const auto home = sx::test::home().getFullPathName().toStdString();
    const auto fixedCopy = home + "/opt/Prismal Rimfold/prismal-rimfold";
    juce::File (fixedCopy).getParentDirectory().createDirectory();
    ASSERT_TRUE (juce::File (fake ("reply-and-exit.sh")).copyFileTo (juce::File (fixedCopy)));
    ::chmod (fixedCopy.c_str(), 0755);

    auto paths = ExchangePaths::compute();
    ASSERT_TRUE (createExchangeFolder (paths.documentsPath));
    // A reply-ready file from an earlier run is removed before the start.
    std::ofstream (paths.fullPathFlagInf) << "old";

    auto& state = PluginRunState::get();
    state.hostSig = 0x3842494d; // a host that runs the checks on its main thread
    DoUI();
    EXPECT_EQ (CloseUI(), -1279);
    ASSERT_NE (state.application, nullptr);
    // The start call's wait returns once the application has ended.
    WaitForApplicationAfterUI (paths.fullPathFlagInf);
    state.application->waitUntilEnded();
    EXPECT_FALSE (ApplicationIsRunning());
    EXPECT_FALSE (KillApplication());

    // The reply-ready file is the application's, not the stale one.
    std::ifstream ready (paths.fullPathFlagInf, std::ios::binary);
    std::string marker ((std::istreambuf_iterator<char> (ready)), std::istreambuf_iterator<char>());
    EXPECT_EQ (marker, std::string (" \0\0\0", 4));
    std::vector<uint8_t> out (36, 0);
    const auto reply = readExchangeReply (paths.fxImgPath, { out.data(), 36, 36 });
    ASSERT_TRUE (reply.taken) << reply.reason;
    EXPECT_EQ (reply.actionText(), "<actionData/>");
}
