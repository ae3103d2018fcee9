/*
 * Starts one child process, watches it and ends it on request, with two helper threads: one
 * empties the child's error pipe, the other follows a SIGTERM with a SIGKILL. lock guards the
 * child's state, and a signal is sent only while it is held and reapLocked has just reported the
 * child as not ended. errorLock guards the kept text, and drainStopLock the shutdown of the drain.
 * Teardown has a fixed order: end the child, join the killer, then stop the drain and close the
 * pipes.
 */
#include "plugin/ChildApplicationProcess.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace sx::plugin
{
ChildApplicationProcess::~ChildApplicationProcess()
{
    if (child > 0)
    {
        terminate();
        waitUntilEnded();
    }
    if (killer.joinable())
        killer.join();
    stopDrain();
}

bool ChildApplicationProcess::start (const std::string& program, const std::vector<std::string>& argv,
                                     std::string& error)
{
    std::lock_guard<std::mutex> g (lock);
    // child keeps its pid after the process has ended, so one object starts at most one child
    // successfully.
    if (child > 0)
    {
        error = "already started";
        return false;
    }
    int errFds[2];
    if (::pipe2 (errFds, O_CLOEXEC) != 0 || ::pipe2 (stopPipe, O_CLOEXEC) != 0)
    {
        error = std::strerror (errno);
        return false;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2 (&actions, errFds[1], 2);
    // The host's descriptors (documents, sockets) stay with the host.
    posix_spawn_file_actions_addclosefrom_np (&actions, 3);

    // A host may block or ignore signals; the application starts with defaults.
    posix_spawnattr_t attr;
    posix_spawnattr_init (&attr);
    sigset_t none, all;
    sigemptyset (&none);
    sigfillset (&all);
    posix_spawnattr_setsigmask (&attr, &none);
    posix_spawnattr_setsigdefault (&attr, &all);
    posix_spawnattr_setflags (&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    // The pointers borrow from argv, which outlives the spawn call. argv[0] is the caller's to
    // supply; program is not added.
    std::vector<char*> args;
    for (auto& a : argv)
        args.push_back (const_cast<char*> (a.c_str()));
    args.push_back (nullptr);

    pid_t pid = 0;
    const int rc = ::posix_spawn (&pid, program.c_str(), &actions, &attr, args.data(), environ);
    posix_spawn_file_actions_destroy (&actions);
    posix_spawnattr_destroy (&attr);
    ::close (errFds[1]);
    if (rc != 0)
    {
        ::close (errFds[0]);
        error = std::strerror (rc);
        return false;
    }
    child = pid;
    // Set before the thread starts, because it reads the descriptors without a lock. The host's
    // copy of the write end is closed by now; left open, it would keep the drain from seeing the
    // end of the pipe.
    errorPipe = errFds[0];
    drainer = std::thread ([this] {
        drainErrors();
    });
    return true;
}

// The caller holds lock. With block it stays held until the child ends, so isRunning() and
// hasEnded() wait too. After reaping, the stored result is returned without another waitpid, as
// the system may reuse the pid.
bool ChildApplicationProcess::reapLocked (bool block)
{
    if (child <= 0 || reaped)
        return reaped;
    int status = 0;
    pid_t r;
    do
        r = ::waitpid (child, &status, block ? 0 : WNOHANG);
    while (r < 0 && errno == EINTR);
    if (r == child)
    {
        reaped = true;
        // exit(3) gives 3; death by SIGKILL (9) gives 137.
        exitStatus = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
    }
    else if (r < 0)
    {
        // Someone else reaped it (a host's SIGCHLD handler): it has ended,
        // and the pid must not be signalled again.
        reaped = true;
        exitStatus = -1;
    }
    return reaped;
}

bool ChildApplicationProcess::isRunning()
{
    std::lock_guard<std::mutex> g (lock);
    return child > 0 && ! reapLocked (false);
}

bool ChildApplicationProcess::hasEnded (int& status)
{
    std::lock_guard<std::mutex> g (lock);
    if (child <= 0 || ! reapLocked (false))
        return false;
    status = exitStatus;
    return true;
}

// False before a start and once the child has ended. A repeated call sends SIGTERM again, but the
// exchange lets only the first one start the killer thread.
bool ChildApplicationProcess::terminate()
{
    {
        std::lock_guard<std::mutex> g (lock);
        if (child <= 0 || reapLocked (false))
            return false;
        ::kill (child, SIGTERM);
    }
    // A session answers SIGTERM with its "Quit or Apply?" question, so it
    // gets two seconds before the SIGKILL.
    if (! killerStarted.exchange (true))
        killer = std::thread ([this] {
            endAfterTerm();
        });
    return true;
}

void ChildApplicationProcess::endAfterTerm()
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (2);
    while (std::chrono::steady_clock::now() < deadline)
    {
        if (! isRunning())
            return;
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    std::lock_guard<std::mutex> g (lock);
    // Asked again under the lock, which stays held through the kill: the child may have ended
    // since the last poll.
    if (! reapLocked (false))
    {
        ::kill (child, SIGKILL);
        reapLocked (true);
    }
}

void ChildApplicationProcess::waitUntilEnded()
{
    // The killer is joined first because it needs lock for its SIGKILL; a blocking wait that held
    // the lock would hang on a child that ignores SIGTERM.
    if (killer.joinable())
        killer.join();
    std::lock_guard<std::mutex> g (lock);
    reapLocked (true);
}

void ChildApplicationProcess::drainErrors()
{
    char buffer[65536];
    pollfd fds[2] = { { errorPipe, POLLIN, 0 }, { stopPipe[0], POLLIN, 0 } };
    bool stopping = false;
    for (;;)
    {
        // Once stopping, the pipe is read without blocking until it is empty. A process the child
        // started may still hold the write end, so waiting for the end of the pipe could last as
        // long as that process.
        if (stopping)
            ::fcntl (errorPipe, F_SETFL, O_NONBLOCK);
        else if (::poll (fds, 2, -1) < 0)
        {
            if (errno == EINTR)
                continue;
            return;
        }
        if (! stopping && (fds[1].revents & POLLIN) != 0)
        {
            // Whatever the child wrote before it ended is in the pipe: keep it.
            stopping = true;
            continue;
        }
        const auto n = ::read (errorPipe, buffer, sizeof (buffer));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        std::lock_guard<std::mutex> g (errorLock);
        // Reading goes on past the limit so that the child does not block on a full pipe. With 250
        // bytes kept, a read of 100 adds 50.
        if (errors.size() < keptErrorBytes)
            errors.append (buffer, std::min (size_t (n), keptErrorBytes - errors.size()));
    }
}

void ChildApplicationProcess::stopDrain()
{
    std::lock_guard<std::mutex> g (drainStopLock);
    if (drainer.joinable())
    {
        // The byte wakes the poll in drainErrors. The descriptors are closed after the join, since
        // the thread still uses them until then; set to -1, they are skipped by a second call.
        const char c = 1;
        [[maybe_unused]] auto w = ::write (stopPipe[1], &c, 1);
        drainer.join();
    }
    for (int* fd : { &errorPipe, &stopPipe[0], &stopPipe[1] })
        if (*fd >= 0)
        {
            ::close (*fd);
            *fd = -1;
        }
}

std::string ChildApplicationProcess::errorOutput()
{
    int status = 0;
    // Once the child has ended, the drain is finished first so that the text is complete. Before
    // that, the result is what has arrived so far.
    if (hasEnded (status))
        stopDrain();
    std::lock_guard<std::mutex> g (errorLock);
    return errors;
}

std::string ChildApplicationProcess::failureText()
{
    auto text = errorOutput();
    if (! text.empty())
        return text;
    int status = 0;
    if (hasEnded (status))
        return "exit status " + std::to_string (status);
    return {};
}
} // namespace sx::plugin
