// The start's display connection is kept until released, so a server that
// resets when its last client leaves does not reset between the program's
// check and the window system's own connection.
#include "platform/StartDisplay.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
/** An Xvfb of the test's own that resets when its last client leaves
    (as xvfb-run's does, and unlike the suite's own-display servers). */
class ResettingServer
{
public:
    ResettingServer()
    {
        int fds[2];
        if (::pipe (fds) != 0)
            return;
        auto fd = std::to_string (fds[1]);
        char xvfb[] = "Xvfb", displayFd[] = "-displayfd", screenFlag[] = "-screen", screen0[] = "0",
             size[] = "320x240x24", listen[] = "-nolisten", tcp[] = "tcp";
        char* argv[] = { xvfb, displayFd, fd.data(), screenFlag, screen0, size, listen, tcp, nullptr };
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addclose (&actions, fds[0]);
        posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp (&pid, "Xvfb", &actions, nullptr, argv, environ) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy (&actions);
        ::close (fds[1]);
        // The server writes its display number once it accepts connections.
        std::string number;
        char c = 0;
        pollfd p { fds[0], POLLIN, 0 };
        while (pid > 0 && ::poll (&p, 1, 20000) > 0 && ::read (fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close (fds[0]);
        if (! number.empty())
            name = ":" + number;
    }

    ~ResettingServer()
    {
        if (pid > 0)
        {
            ::kill (pid, SIGTERM);
            // A server that stays after the signal (seen under heavy load) is
            // killed outright after 5 s.
            int status = 0;
            for (int i = 0; i < 500 && ::waitpid (pid, &status, WNOHANG) == 0; ++i)
                std::this_thread::sleep_for (std::chrono::milliseconds (10));
            if (::waitpid (pid, &status, WNOHANG) == 0)
            {
                ::kill (pid, SIGKILL);
                ::waitpid (pid, &status, 0);
            }
        }
    }

    pid_t pid = -1;
    std::string name;
};

const char* const markName = "PRISMAL_START_DISPLAY_MARK";

/** Interns the mark on a connection of its own and leaves. */
bool leaveMark (const std::string& name)
{
    Display* display = XOpenDisplay (name.c_str());
    if (display == nullptr)
        return false;
    XInternAtom (display, markName, False);
    XSync (display, False);
    XCloseDisplay (display);
    return true;
}

/** Whether the server still knows the mark: a reset forgets every atom
    its clients made (a connection refused during the reset counts as one). */
bool markKnown (const std::string& name)
{
    Display* display = XOpenDisplay (name.c_str());
    if (display == nullptr)
        return false;
    const bool known = XInternAtom (display, markName, True) != 0;
    XCloseDisplay (display);
    return known;
}
} // namespace

TEST (StartDisplay, KeptConnectionKeepsTheServerFromResetting)
{
    ResettingServer server;
    ASSERT_FALSE (server.name.empty()) << "Xvfb did not start";

    ASSERT_TRUE (sx::StartDisplay::claim (server.name.c_str()));
    // A client coming and going while the start's connection is kept: no reset.
    ASSERT_TRUE (leaveMark (server.name));
    EXPECT_TRUE (markKnown (server.name));

    sx::StartDisplay::release();
    sx::StartDisplay::release(); // nothing kept: nothing happens
}

TEST (StartDisplay, NoDisplayIsNoClaim)
{
    // No server listens on this number, and it is beyond every TCP port.
    EXPECT_FALSE (sx::StartDisplay::claim (":65000"));
    sx::StartDisplay::release();
}
