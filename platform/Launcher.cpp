/*
 * Starts other programs on a target the caller names: xdg-open for an address or path, or the
 * command of a desktop entry for a file. open and openWith check the target first and then share
 * spawnAndReap, which starts the program and collects its exit status, either at once or on a
 * detached thread. A true result means that the program started, not that it succeeded.
 */
#include "platform/Launcher.h"

#include "platform/DesktopEntry.h"
#include "platform/SystemLog.h"

#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace sx
{
namespace
{
bool hasControlCharacters (const juce::String& s)
{
    for (auto p = s.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p < 0x20 || *p == 0x7f)
            return true;
    return false;
}

int waitFor (pid_t pid)
{
    int status = 0;
    // A signal can interrupt the wait, and giving up then would leave the child unreaped. A child
    // killed by a signal has no exit code and gives -1.
    while (::waitpid (pid, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
}
} // namespace

bool Launcher::isAllowed (const juce::String& target)
{
    if (target.isEmpty() || hasControlCharacters (target))
        return false;

    for (auto* scheme : { "https://", "http://" })
        if (target.startsWithIgnoreCase (scheme))
            return target.length() > juce::String (scheme).length() && ! target.containsChar (' ');

    if (target.startsWithIgnoreCase ("mailto:"))
        return ! target.containsChar (' ');

    // Anything else must be a path we can see: an absolute one (so it can
    // never be read as an option or a scheme) naming a file or a folder.
    if (! target.startsWithChar ('/'))
        return false;
    const juce::File f (target);
    return f.existsAsFile() || f.isDirectory();
}

/** Starts argv[0] (looked up in PATH) with null stdio and default signals. */
static bool spawnAndReap (const juce::StringArray& args, int* exitStatus)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    for (int fd = 0; fd <= 2; ++fd)
        posix_spawn_file_actions_addopen (&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);

    posix_spawnattr_t attr;
    posix_spawnattr_init (&attr);
    sigset_t none, defaults;
    sigemptyset (&none);
    sigemptyset (&defaults);
    // A started program inherits ignored signals and the signal mask, so both are reset; the flags
    // below make these settings take effect.
    sigaddset (&defaults, SIGPIPE);
    sigaddset (&defaults, SIGTERM);
    sigaddset (&defaults, SIGINT);
    posix_spawnattr_setsigmask (&attr, &none);
    posix_spawnattr_setsigdefault (&attr, &defaults);
    posix_spawnattr_setflags (&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    // The pointers refer into the strings of args, which outlive the spawn call; the list must end
    // with a null.
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back (const_cast<char*> (a.toRawUTF8()));
    argv.push_back (nullptr);
    pid_t pid = 0;
    const int rc = ::posix_spawnp (&pid, argv[0], &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);
    posix_spawnattr_destroy (&attr);
    // posix_spawnp returns the error number instead of setting errno.
    if (rc != 0)
    {
        logLine ("Cannot start " + args[0] + ": " + juce::String (std::strerror (rc)));
        return false;
    }

    // Waiting here blocks the caller until the program ends; without exitStatus a thread waits
    // instead, so that no zombie is left.
    if (exitStatus != nullptr)
        *exitStatus = waitFor (pid);
    else
        std::thread ([pid] {
            waitFor (pid);
        }).detach();
    return true;
}

bool Launcher::open (const juce::String& target, int* exitStatus)
{
    logLine (target);
    if (! isAllowed (target))
        return false;
    return spawnAndReap ({ "xdg-open", target }, exitStatus);
}

bool Launcher::openWith (const juce::File& desktopEntry, const juce::String& path, int* exitStatus)
{
    logLine (desktopEntry.getFullPathName() + " " + path);
    // The path is handed over whole, but it must name a file we can see, so it
    // can never be read as an option.
    if (! path.startsWithChar ('/') || ! juce::File (path).existsAsFile())
        return false;
    DesktopEntry entry;
    if (! DesktopEntry::read (desktopEntry, entry) || ! entry.isLaunchable())
        return false;
    const auto args = DesktopEntry::commandFor (entry.exec, path);
    // A command without a program name stops here, since spawnAndReap needs args[0].
    if (args.isEmpty() || args[0].isEmpty())
        return false;
    return spawnAndReap (args, exitStatus);
}

// Only the subject is escaped; the address goes in as it is. "a & b" becomes "a%20%26%20b", which
// keeps the & from starting another field and the spaces from failing isAllowed.
juce::String Launcher::mailLink (const juce::String& address, const juce::String& subject)
{
    return "mailto:" + address + "?subject=" + juce::URL::addEscapeChars (subject, true, false);
}
} // namespace sx
