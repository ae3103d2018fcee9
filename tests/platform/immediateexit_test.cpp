// The immediate exit runs the flush hooks and waits for pending writes
// before the process ends with the given status, skipping exit handlers, and
// leaves no shared memory segment of the process behind.
#include "platform/ImmediateExit.h"
#include "tests/support/TestHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/shm.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

TEST (ImmediateExit, FlushesHooksAndWaitsForWritesThenEndsWithTheStatus)
{
    const auto folder = sx::test::freshFolder ("exit");
    const auto hooked = folder.getChildFile ("hooked.txt"), written = folder.getChildFile ("written.txt"),
               removed = folder.getChildFile ("removed.txt"), atExit = folder.getChildFile ("atexit.txt");

    const pid_t child = ::fork();
    if (child == 0)
    {
        static juce::File exitMarker;
        exitMarker = atExit;
        std::atexit ([] {
            exitMarker.replaceWithText ("ran");
        });
        sx::addExitFlushHook ([hooked] {
            hooked.replaceWithText ("saved");
        });
        const int gone = sx::addExitFlushHook ([removed] {
            removed.replaceWithText ("should not run");
        });
        sx::removeExitFlushHook (gone);

        // A write still under way when the exit is asked for.
        auto* scope = new sx::PendingWriteScope();
        std::thread ([scope, written] {
            std::this_thread::sleep_for (std::chrono::milliseconds (200));
            written.replaceWithText ("complete");
            delete scope;
        }).detach();
        sx::immediateExit (7);
    }

    int status = 0;
    ASSERT_EQ (::waitpid (child, &status, 0), child);
    ASSERT_TRUE (WIFEXITED (status));
    EXPECT_EQ (WEXITSTATUS (status), 7);
    EXPECT_EQ (hooked.loadFileAsString(), "saved");
    EXPECT_EQ (written.loadFileAsString(), "complete");
    EXPECT_FALSE (removed.exists());
    EXPECT_FALSE (atExit.exists());
}

TEST (ImmediateExit, LeavesNoSharedMemorySegmentOfTheProcessBehind)
{
    // As the framework keeps a window's image for the X server: attached,
    // and removed only by a destructor the exit never runs.
    const int segment = ::shmget (IPC_PRIVATE, 4096, IPC_CREAT | 0600);
    ASSERT_GE (segment, 0);
    const pid_t child = ::fork();
    if (child == 0)
    {
        if (::shmat (segment, nullptr, 0) == (void*) -1)
            std::_Exit (3);
        sx::immediateExit (0);
    }

    int status = 0;
    ASSERT_EQ (::waitpid (child, &status, 0), child);
    ASSERT_TRUE (WIFEXITED (status));
    ASSERT_EQ (WEXITSTATUS (status), 0);
    shmid_ds info {};
    const bool stillThere = ::shmctl (segment, IPC_STAT, &info) == 0;
    if (stillThere)
        ::shmctl (segment, IPC_RMID, nullptr);
    EXPECT_FALSE (stillThere);
}
