// The launch-and-wait timeline on a virtual clock: the window controller's
// checks, the launch, cancels and alerts, with a scripted application. Then
// the worker-thread form ('AffP') with real threads, which a ThreadSanitizer
// build checks for races.
#include <gtest/gtest.h>

#include "plugin/ExchangePaths.h"
#include "plugin/HeadlessLaunchWait.h"
#include "plugin/PluginUI.h"
#include "plugin/PluginsMainUIController.h"
#include "plugin/WorkerQueue.h"
#include "tests/support/TestHome.h"

#include <chrono>
#include <fstream>
#include <map>
#include <mutex>
#include <sys/stat.h>

using namespace sx::plugin;

namespace
{
// A virtual clock that is at once the queue of checks and the window: its
// modal loop runs the due blocks in time order.
struct FakeTimeline final : CheckQueue,
                            LaunchWaitUi
{
    // Virtual seconds since the start. Only sleepFor and runModal move it, so a case that spans
    // several seconds takes no real waiting and ends at an exact time.
    double now = 0;
    // Keyed by absolute time. A multimap keeps equal keys in the order of insertion, so blocks due
    // at the same moment run in the order they were queued.
    std::multimap<double, std::function<void()>> due;
    // stopped belongs to the queue and loopStopped to the window's loop. They are separate because
    // the controller ends the two through different calls.
    bool stopped = false, loopStopped = false, headless = false, windowUp = false;
    // Stays -1 if the loop gives up, so such a run also fails the comparison with endsAt.
    double endedAt = -1;
    std::vector<std::string> alerts, questions;
    std::function<void()> closePressed;

    // Once the queue is stopped, new blocks are dropped, so a check that queues its own successor
    // cannot bring the run back to life.
    void after (double s, std::function<void()> b) override
    {
        if (! stopped)
            due.emplace (now + s, std::move (b));
    }
    // Moves the clock without running anything; blocks that fall due in the meantime wait for
    // runModal.
    void sleepFor (double s) override { now += s; }
    // Everything here happens on one thread, so the function can run at once.
    void toMainThread (std::function<void()> fn) override { fn(); }
    void stopAll() override
    {
        stopped = true;
        due.clear();
    }
    bool isStopped() const override { return stopped; }

    void showWindow (std::function<void()> c) override
    {
        windowUp = true;
        closePressed = std::move (c);
    }
    void runModal() override
    {
        while (! loopStopped)
        {
            // An empty queue can no longer stop the loop, and 120 s lies far beyond the end of the
            // cases below. Either one fails the test here instead of hanging it.
            if (due.empty() || due.begin()->first > 120)
            {
                ADD_FAILURE() << "the run never ended";
                return;
            }
            auto it = due.begin();
            // Keeps the clock from running backwards: if a block due at 2.0 sleeps until 2.5, one
            // due at 2.2 runs at 2.5.
            now = std::max (now, it->first);
            // The block leaves the map before it runs, because it may add further blocks or call
            // stopAll, which clears the map and would destroy the function while it executes.
            auto block = std::move (it->second);
            due.erase (it);
            block();
        }
        endedAt = now;
    }
    void stopModal() override { loopStopped = true; }
    void closeWindow() override { windowUp = false; }
    void showAlert (const std::string& t, const std::string& x) override { alerts.push_back (t + ": " + x); }
    bool confirm (const std::string& t, const std::string&, const std::string& yes, const std::string&) override
    {
        questions.push_back (t);
        return yes == "Yes";
    }
    bool isHeadless() const override { return headless; }

    /** The user presses the close button at virtual time t and answers "Yes". */
    void pressCloseAt (double t)
    {
        // Queued by absolute time, not through after(), so it can be set up before the run.
        // closePressed is looked up only when the block runs, by which time showWindow must have
        // stored it.
        due.emplace (t, [this] {
            closePressed();
        });
    }
};

// An application that runs on the virtual clock.
struct FakeApplication final : ApplicationProcess
{
    FakeTimeline& clock;
    explicit FakeApplication (FakeTimeline& c) : clock (c) {}

    bool startFails = false;
    // Far past the loop's limit of 120 s, so by default the application does not quit by itself.
    double exitsAt = 1e9; // virtual time of its own exit
    int exitStatus = 0;
    std::string errors;

    std::vector<std::string> argv;
    int starts = 0, terms = 0;
    // attemptAt is set even when the start fails, startedAt only when it succeeds. The launch time
    // can so be checked for a spawn failure too.
    double startedAt = -1, termAt = -1, attemptAt = -1;

    bool start (const std::string&, const std::vector<std::string>& a, std::string& error) override
    {
        ++starts;
        argv = a;
        attemptAt = clock.now;
        if (startFails)
        {
            error = "No such file or directory";
            return false;
        }
        startedAt = clock.now;
        return true;
    }
    // Worked out from the clock on each question, with no event of its own: with exitsAt 3.0 it is
    // still running at 2.9 and ended at 3.0. A termination counts at once.
    bool ended() const { return startedAt >= 0 && (clock.now >= exitsAt || termAt >= 0); }
    bool isRunning() override { return startedAt >= 0 && ! ended(); }
    bool hasEnded (int& status) override
    {
        // The status is written even while the application runs and has meaning only when the
        // result is true. A terminated one reports 128 + 15 = 143, the shell's form for SIGTERM.
        status = termAt >= 0 ? 128 + 15 : exitStatus;
        return ended();
    }
    bool terminate() override
    {
        // An application that has not started or has already ended is not signalled, so terms
        // counts only the calls that ended a running one.
        if (! isRunning())
            return false;
        ++terms;
        termAt = clock.now;
        return true;
    }
    std::string failureText() override
    {
        return ! errors.empty() ? errors : "exit status " + std::to_string (exitStatus);
    }
};

void touch (const std::string& path)
{
    std::ofstream (path) << "    ";
}

bool exists (const std::string& path)
{
    struct stat st;
    return ::stat (path.c_str(), &st) == 0;
}
} // namespace

TEST (LaunchWaitTimeline, EndsAtTheRightCheckWithTheRightAlerts)
{
    struct Case
    {
        const char* name;
        // Times are virtual seconds from the start of the run, not from the launch at 0.3; -1
        // means that the event does not happen.
        double replyAt = -1, closeAt = -1, exitsAt = 1e9;
        int exitStatus = 0;
        bool startFails = false, notFound = false, headless = false, staleReply = false;
        // Has no default, so each case has to set its own.
        double endsAt;
        std::vector<std::string> alerts;
        int starts = 1, terms = 0;
    };
    const std::string failed = "Korvolab Plugin Application Failed: Korvolab Plugin Application failed to run";
    // The end falls on a check, not on the event: a reply at 3.5 is seen at 4.0, a close at 3.2
    // also at 4.0. Leaving at 0.35, just after the launch at 0.3, ends the run at 2.0, while a
    // quit at 3.0 is noticed only at 5.5.
    std::vector<Case> cases;
    auto add = [&] (Case c) {
        cases.push_back (std::move (c));
    };
    // clang-format off
    { Case c; c.name = "a reply before 2 s ends at the 2 s check"; c.replyAt = 1.0; c.endsAt = 2.0; add (c); }
    { Case c; c.name = "a stale reply is removed first"; c.staleReply = true; c.replyAt = 3.5; c.endsAt = 4.0; add (c); }
    { Case c; c.name = "a quit without reply ends at the first application check"; c.exitsAt = 3.0; c.endsAt = 5.5; add (c); }
    { Case c; c.name = "a cancel before the launch ends within 1 s"; c.closeAt = 0.1; c.endsAt = 1.1; c.starts = 0; add (c); }
    { Case c; c.name = "a cancel within 2 s of the launch"; c.closeAt = 1.0; c.endsAt = 2.0; c.alerts = { failed }; c.terms = 1; add (c); }
    { Case c; c.name = "a cancel later"; c.closeAt = 3.2; c.endsAt = 4.0; c.terms = 1; add (c); }
    // A failed launch ends as a cancel once its alert is read, with no close button pressed.
    { Case c; c.name = "exit 3 at once"; c.exitsAt = 0.35; c.exitStatus = 3; c.endsAt = 2.0;
      c.alerts = { "Failed to Launch: exit status 3" }; add (c); }
    { Case c; c.name = "exit 0 at once is a cancel"; c.exitsAt = 0.35; c.endsAt = 2.0; add (c); }
    { Case c; c.name = "spawn failure"; c.startFails = true; c.endsAt = 2.0;
      c.alerts = { "Failed to Launch: No such file or directory" }; add (c); }
    { Case c; c.name = "not found"; c.notFound = true; c.endsAt = 2.0; c.starts = 0;
      c.alerts = { "Failed to Launch: Korvolab Plugin Application not found" }; add (c); }
    { Case c; c.name = "headless: a failed launch is a cancel"; c.headless = true; c.exitsAt = 0.35; c.exitStatus = 3;
      c.endsAt = 2.0; c.alerts = { "Failed to Launch: exit status 3" }; add (c); }
    // clang-format on

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The slash at the end is needed because file names are appended directly to this string.
        const auto folder = sx::test::freshFolder ("KorvolabCommon").getFullPathName().toStdString() + "/";
        const auto replyFile = folder + ".KorvoData.dat";
        // Written before the controller exists. If it were left in place, the run would end at the
        // 2 s check and not at 4.0.
        if (c.staleReply)
            touch (replyFile);

        FakeTimeline clock;
        clock.headless = c.headless;
        FakeApplication app (clock);
        app.exitsAt = c.exitsAt;
        app.exitStatus = c.exitStatus;
        app.startFails = c.startFails;
        auto lookup = [&] {
            LookupResult r;
            if (c.notFound)
            {
                r.alertTitle = "Failed to Launch";
                r.alertText = "Korvolab Plugin Application not found";
            }
            else
            {
                r.found = true;
                r.executable = "/opt/Prismal Rimfold/prismal-rimfold";
            }
            return r;
        };
        if (c.replyAt >= 0)
            clock.due.emplace (c.replyAt, [&] {
                touch (replyFile);
            });
        if (c.closeAt >= 0)
            clock.pressCloseAt (c.closeAt);

        {
            // The clock is passed twice, as window and as queue. The inner scope destroys the
            // controller before the checks below, so they also cover what its destruction leaves
            // behind.
            PluginsMainUIController controller ({ clock, clock, app, lookup, folder });
            controller.run();
        }
        EXPECT_DOUBLE_EQ (clock.endedAt, c.endsAt);
        EXPECT_EQ (clock.alerts, c.alerts);
        EXPECT_EQ (app.starts, c.starts);
        EXPECT_EQ (app.terms, c.terms);
        // The question belongs to the close button alone; a failed launch ends the run without
        // asking.
        EXPECT_EQ (clock.questions.size(), c.closeAt >= 0 ? 1u : 0u);
        // Pending checks end with the run, and the window is gone.
        EXPECT_TRUE (clock.due.empty());
        EXPECT_FALSE (clock.windowUp);
        if (app.starts > 0)
        {
            // The launch: the program and one argument, "Photoshop" and the folder with its slash.
            EXPECT_DOUBLE_EQ (app.attemptAt, 0.3);
            ASSERT_EQ (app.argv.size(), 2u);
            EXPECT_EQ (app.argv[0], "/opt/Prismal Rimfold/prismal-rimfold");
            EXPECT_EQ (app.argv[1], "Photoshop" + folder);
            EXPECT_EQ (app.argv[1].back(), '/');
        }
        // The reply must still be there after the run, for whoever reads it next; the controller
        // removes only a stale one before the launch.
        EXPECT_EQ (exists (replyFile), c.replyAt >= 0);
    }
}

TEST (LaunchWaitTimeline, WorkerChecksHandTheirResultsToTheMainThread)
{
    // The 'AffP' form: the checks run on worker threads on the monotonic clock
    // and post stopping and alerts to the message thread, which runs the loop.
    const auto folder = sx::test::freshFolder ("KorvolabCommon").getFullPathName().toStdString() + "/";
    struct SlowApplication final : ApplicationProcess
    {
        // Atomic because the checks read them on worker threads while other calls may change them.
        std::atomic<bool> started { false }, running { false };
        std::string folder;
        // It quits by itself long after the reply should have come, so a lost
        // reply fails the test instead of leaving the run waiting for ever.
        std::chrono::steady_clock::time_point quitsAt;
        bool start (const std::string&, const std::vector<std::string>&, std::string&) override
        {
            // Set before running becomes true. isRunning tests running first, so it does not read
            // this time before it has been written.
            quitsAt = std::chrono::steady_clock::now() + std::chrono::seconds (60);
            // running is assigned before started. The other way round, a check between the two
            // would see a started application that is not running and take it for ended.
            started = running = true;
            // The reply arrives while the checks run on other threads.
            writer = std::thread ([this] {
                std::ofstream (folder + ".KorvoData.dat") << "    ";
            });
            return true;
        }
        bool isRunning() override { return running && std::chrono::steady_clock::now() < quitsAt; }
        bool hasEnded (int& s) override
        {
            s = 0;
            return started && ! isRunning();
        }
        // exchange returns the former value, so only the first call after a start reports that it
        // ended something.
        bool terminate() override { return running.exchange (false); }
        std::string failureText() override { return {}; }
        ~SlowApplication() override
        {
            // Destroying a thread that is still joinable terminates the program. The join also
            // comes before folder is destroyed, which the thread reads.
            if (writer.joinable())
                writer.join();
        }
        std::thread writer;
    } app;
    app.folder = folder;

    // Declared outside the controller's scope, so the window, queue and application all outlive
    // it.
    HeadlessLaunchWait ui;
    WorkerQueue queue;
    auto lookup = [] {
        LookupResult r;
        r.found = true;
        // This program is never run: the start function above ignores its arguments.
        r.executable = "/bin/true";
        return r;
    };
    {
        PluginsMainUIController controller ({ ui, queue, app, lookup, folder });
        controller.run();
        EXPECT_TRUE (controller.launchSuccessful);
        EXPECT_TRUE (controller.didFinishAndCloseUI);
        EXPECT_FALSE (controller.shouldQuit);
    }
    EXPECT_TRUE (queue.isStopped());
    EXPECT_TRUE (ui.loggedAlerts().empty());
    EXPECT_TRUE (exists (folder + ".KorvoData.dat"));
}

// No DoUI comes first here, so the calls that need a controller answer -1279, and those about the
// application answer false instead of failing.
TEST (LaunchWaitTimeline, TheControllerLivesOnlyWhileTheWindowIsUp)
{
    EXPECT_EQ (CloseUI(), -1279);
    EXPECT_EQ (IncreaseProgressBar(), -1279);
    EXPECT_FALSE (ApplicationIsRunning());
    EXPECT_FALSE (KillApplication());
    // The two signatures are the ones the test host can present: this one selects the worker
    // threads, the other its default with checks on the main thread.
    EXPECT_TRUE (usesWorkerQueue (0x41666650));
    EXPECT_FALSE (usesWorkerQueue (0x3842494d));
}
