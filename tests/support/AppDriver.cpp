/*
 * Starts the program under a wrapper that gives it an X display, then lets a test watch and drive
 * it with helper commands. A small shell inside the wrapper writes its pid, display and authority
 * file to an info file before it becomes the program; start() reads them, and the later commands
 * use them to reach the same display. serverPid is the child that can be waited for, while appPid
 * only receives signals, so the program's end is seen through the wrapper's. isRunning() collects
 * that child, and the other waits poll through it. Output is appended to a log beside the home
 * folder.
 */
#include "tests/support/AppDriver.h"

#include "tests/support/Patience.h"
#include "tests/support/TestHome.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace sx::test
{
namespace
{
// Every wait polls for its condition.
constexpr int pollMs = 50;
// Limits the destructor's wait between SIGTERM and SIGKILL to 300 sleeps of 50 ms.
constexpr int quitPatienceMs = 15000;

// Keeps the strings together with raw pointers into their text, as the spawn call wants them. The
// pointers hold only while the strings live unchanged, so the object must outlast that call.
struct Argv
{
    explicit Argv (const juce::StringArray& a) : strings (a)
    {
        for (auto& s : strings)
            pointers.push_back (const_cast<char*> (s.toRawUTF8()));
        // The spawn call gets no count: a null pointer marks the end of the list.
        pointers.push_back (nullptr);
    }
    juce::StringArray strings;
    std::vector<char*> pointers;
};

// Builds the child's environment from this process's own, with extra taking precedence. A key with
// an empty value is removed: an extra XAUTHORITY of "" drops the inherited one and adds nothing.
Argv environmentWith (const juce::StringPairArray& extra)
{
    juce::StringArray env;
    for (char** e = environ; *e != nullptr; ++e)
    {
        const juce::String entry (*e);
        const auto key = entry.upToFirstOccurrenceOf ("=", false, false);
        if (! extra.getAllKeys().contains (key))
            env.add (entry);
    }
    for (auto& key : extra.getAllKeys())
        if (extra[key].isNotEmpty())
            env.add (key + "=" + extra[key]);
    return Argv (env);
}

// Starts argv[0], searched for in PATH, and returns its pid or -1. argv must not be empty, and the
// caller has to wait for the pid, or the ended child stays behind as a zombie.
pid_t spawn (const juce::StringArray& argv, const juce::StringPairArray& env, const juce::File& log,
             int stdoutPipe = -1, const juce::File& workingDirectory = {})
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    // The child carries out these actions in the order they are added. The log is given by its
    // full path, so the change of folder does not move it.
    if (workingDirectory != juce::File())
        posix_spawn_file_actions_addchdir_np (&actions, workingDirectory.getFullPathName().toRawUTF8());
    posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);
    // The copy made as descriptor 1 stays open across the exec, while the pipe's own descriptors
    // are closed there by their O_CLOEXEC flag.
    if (stdoutPipe >= 0)
        posix_spawn_file_actions_adddup2 (&actions, stdoutPipe, 1);
    else
        posix_spawn_file_actions_addopen (&actions, 1, log.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_APPEND,
                                          0644);
    // Errors go to the log even when the output goes to a pipe. Append mode lets several openings
    // of the log write without overwriting each other.
    posix_spawn_file_actions_addopen (&actions, 2, log.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_APPEND,
                                      0644);

    posix_spawnattr_t attr;
    posix_spawnattr_init (&attr);
    // Group 0 means a new group numbered like the child's pid. The destructor relies on it when it
    // signals -serverPid to reach the wrapper and what it started.
    posix_spawnattr_setflags (&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup (&attr, 0);

    Argv args (argv);
    auto envp = environmentWith (env);
    pid_t pid = -1;
    if (::posix_spawnp (&pid, args.pointers[0], &actions, &attr, args.pointers.data(), envp.pointers.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy (&actions);
    posix_spawnattr_destroy (&attr);
    return pid;
}

// An exit code from 0 to 255, or -1 when a signal ended the process: exit (3) gives 3, a SIGKILL
// gives -1.
int statusOf (int status)
{
    return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
}

// Only the sleeps count towards the limit, so a slow condition makes the wait longer. The last
// check catches a change during the final sleep.
bool pollFor (const std::function<bool()>& condition)
{
    for (int waited = 0; waited < patienceMs; waited += pollMs)
    {
        if (condition())
            return true;
        std::this_thread::sleep_for (std::chrono::milliseconds (pollMs));
    }
    return condition();
}
} // namespace

// The log and info file lie beside the home, not in it: a home called app-home gets
// app-home-log.txt. Two drivers given the same home therefore share these files.
AppDriver::AppDriver (juce::File binaryToRun, juce::File homeToUse)
    : binary (std::move (binaryToRun)), home (homeToUse == juce::File() ? freshFolder ("app-home") : homeToUse)
{
    home.createDirectory();
    logFile = home.getSiblingFile (home.getFileName() + "-log.txt");
    infoFile = home.getSiblingFile (home.getFileName() + "-server.txt");
}

// The order matters: the program is ended while its display still exists, then the wrapper's
// group, and the log is read last, when the reports written at exit are in it.
AppDriver::~AppDriver()
{
    if (appPid > 0 && isRunning())
    {
        // The test's home goes when the process ends: a failed test's log
        // and screen are kept where they can be read afterwards.
        if (::testing::Test::HasFailure())
            keepForFailure();
        // Its own quit for a signal ends it the way a user's does and gives
        // back the shared memory of its windows, which a kill would leave
        // behind for good; killed only if it does not end.
        ::kill (appPid, SIGTERM);
        for (int waited = 0; waited < quitPatienceMs && isRunning(); waited += pollMs)
            std::this_thread::sleep_for (std::chrono::milliseconds (pollMs));
        if (isRunning())
            ::kill (appPid, SIGKILL);
    }
    // Still set only when isRunning() has not collected the wrapper. A result of 0 from waitpid
    // means it is alive; otherwise it has just been collected and its pid must not be signalled
    // any more.
    if (serverPid > 0)
    {
        int status = 0;
        if (::waitpid (serverPid, &status, WNOHANG) == 0)
        {
            ::kill (-serverPid, SIGTERM);
            ::waitpid (serverPid, &status, 0);
        }
    }
    // In a sanitizer build a report in the program fails the test, whether or
    // not the test looked at how the program ended.
    const auto log = readLog();
    // The whole log goes into the message, so one failure is enough even if several summaries
    // match.
    for (auto* summary : { "SUMMARY: AddressSanitizer", "SUMMARY: LeakSanitizer", "SUMMARY: UndefinedBehaviorSanitizer" })
        if (log.contains (summary))
        {
            ADD_FAILURE() << "The program's log holds a sanitizer report:\n" << log;
            break;
        }
}

// Has to run before the program is signalled, as the screenshot needs its display. A repeated
// failure of the same test gets a new numbered folder, and a file that cannot be moved or copied
// is just left out.
void AppDriver::keepForFailure()
{
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const auto kept = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("prismal-failed-tests")
                          .getNonexistentChildFile (test != nullptr ? juce::String (test->name()) : "test", "", false);
    kept.createDirectory();
    screenshot ("at-failure").moveFileTo (kept.getChildFile ("screen.png"));
    logFile.copyFileTo (kept.getChildFile ("log.txt"));
    home.getSiblingFile (home.getFileName() + "-tools.txt").copyFileTo (kept.getChildFile ("tools.txt"));
    std::fprintf (stderr, "The program's log and screen at the failure: %s\n", kept.getFullPathName().toRawUTF8());
}

bool AppDriver::start (const juce::StringArray& args, bool waitForGL)
{
    // A first run shows the tips tours, which are modal and would take the
    // test's keys and clicks: a fresh home counts them as shown.
    if (! getSettingsFile().existsAsFile())
    {
        // Written only when there is none, so a home with prepared settings, or one from an
        // earlier start, keeps what it has.
        getDataFolder().createDirectory();
        getSettingsFile().replaceWithText (
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
            "  <VALUE name=\"SxPopupWizardControllerPRISMAL_WIZARD_TIPS\" val=\"0\"/>\n"
            "  <VALUE name=\"SxPopupWizardControllerPRISMAL_WIZARD_TIPS_2\" val=\"0\"/>\n</PROPERTIES>\n");
    }
    // The server picks a free display number itself (see own-display.sh);
    // a start that still fails before any window is tried again.
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        // The info file's existence is the sign that this attempt got as far as the shell, so one
        // from an earlier attempt must go first.
        infoFile.deleteFile();
        appPid = -1;
        // In the script $0 is the info file and "$@" the program with its arguments. Writing a
        // temporary file and renaming it keeps the poll below from reading half a line, and exec
        // keeps the pid, so the $$ written is the program's own.
        juce::StringArray argv { PRISMAL_OWN_DISPLAY,
                                 "/bin/sh",
                                 "-c",
                                 "printf '%s %s %s\\n' \"$$\" \"$DISPLAY\" \"${XAUTHORITY:-}\" > \"$0.tmp\" && mv "
                                 "\"$0.tmp\" \"$0\" && exec \"$@\"",
                                 infoFile.getFullPathName(),
                                 binary.getFullPathName() };
        argv.addArray (args);
        juce::StringPairArray env;
        env.set ("PRISMAL_RIMFOLD_HOME", home.getFullPathName());
        env.set ("OWN_DISPLAY_SCREEN", "1280x800x24");
        serverPid = spawn (argv, env, logFile, -1, workingDirectory);
        if (serverPid <= 0)
            return false;

        // A wrapper that has ended also stops the wait, so a failed attempt does not use up the
        // whole patience.
        pollFor ([this] {
            return ! isRunning() || infoFile.existsAsFile();
        });
        if (! isRunning() || ! infoFile.existsAsFile())
            continue;

        // For "4711 :7 /x/auth" this gives pid 4711, display ":7" and authority "/x/auth". Without
        // an authority the line is "4711 :7" after trimming, and the last field comes out empty.
        const auto info = infoFile.loadFileAsString().trim();
        appPid = (pid_t) info.upToFirstOccurrenceOf (" ", false, false).getIntValue();
        display = info.fromFirstOccurrenceOf (" ", false, false).upToFirstOccurrenceOf (" ", false, false);
        xauthority = info.fromFirstOccurrenceOf (" ", false, false).fromFirstOccurrenceOf (" ", false, false);

        // The poll also succeeds when the program ends, hence the second isRunning(). Once a
        // window is up there is no further attempt: a missing log line makes start() return false.
        if (pollFor ([this] {
                return countMainWindows() > 0 || ! isRunning();
            })
            && isRunning())
            return ! waitForGL || waitForLog ("Interface painted");
    }
    return false;
}

// More than a question: the call that finds the wrapper ended collects it, stores its status and
// clears serverPid, so that a pid the system may reuse is not waited for or signalled later.
bool AppDriver::isRunning()
{
    if (serverPid <= 0)
        return false;
    int status = 0;
    if (::waitpid (serverPid, &status, WNOHANG) == serverPid)
    {
        exitStatus = statusOf (status);
        serverPid = -1;
        return false;
    }
    return true;
}

// Can be called again after the end and gives the same status. If nothing was ever started it
// returns the initial -100.
int AppDriver::waitForExit()
{
    // A program that never ends is killed, so a broken quit fails the test
    // instead of hanging it.
    if (! pollFor ([this] {
            return ! isRunning();
        }))
    {
        ::kill (appPid, SIGKILL);
        int status = 0;
        ::waitpid (serverPid, &status, 0);
        serverPid = -1;
        exitStatus = -1;
    }
    return exitStatus;
}

// Each round nudges once and then sleeps up to 20 times 50 ms, so the nudge is repeated about once
// a second, 40 times at most. It must do no harm when it arrives more than once.
bool AppDriver::waitForExitWhile (const std::function<void()>& nudge)
{
    for (int round = 0; round < 40 && isRunning(); ++round)
    {
        nudge();
        for (int i = 0; i < 20 && isRunning(); ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (pollMs));
    }
    return ! isRunning();
}

// Searches the whole log, which is only appended to: text from an earlier start with the same home
// matches too.
bool AppDriver::waitForLog (const juce::String& text)
{
    return pollFor ([this, &text] {
        return readLog().contains (text);
    });
}

// The output is read to its end before the child is waited for. The other way round, a child that
// fills the pipe would block on writing while this process waits for it to end.
int AppDriver::runCommand (const juce::StringArray& argv, const juce::StringPairArray& env, const juce::File& log,
                           juce::String* output)
{
    int fds[2] = { -1, -1 };
    if (output != nullptr && ::pipe2 (fds, O_CLOEXEC) != 0)
        return -1;
    const pid_t pid = spawn (argv, env, log, output != nullptr ? fds[1] : -1);
    // The parent's copy of the write end is closed first, or the read loop would never see the end
    // of the stream.
    if (output != nullptr)
    {
        ::close (fds[1]);
        juce::MemoryOutputStream text;
        char buffer[4096];
        for (;;)
        {
            const auto n = ::read (fds[0], buffer, sizeof (buffer));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            text.write (buffer, (size_t) n);
        }
        ::close (fds[0]);
        *output = text.toString();
    }
    // Checked only now so that the pipe is closed after a failed spawn too; with no writer left,
    // the loop above ended at once.
    if (pid <= 0)
        return -1;
    int status = 0;
    while (::waitpid (pid, &status, 0) < 0 && errno == EINTR)
    {}
    return statusOf (status);
}

// Sets both variables even when empty, so that the test process's own authority file is not passed
// on. Error output goes to the tools log, which keepForFailure() saves.
int AppDriver::runOnDisplay (const juce::StringArray& command, juce::String* output)
{
    juce::StringPairArray env;
    env.set ("DISPLAY", display);
    env.set ("XAUTHORITY", xauthority);
    return runCommand (command, env, home.getSiblingFile (home.getFileName() + "-tools.txt"), output);
}

// The anchors keep out windows whose title merely contains the name. A search that fails or finds
// nothing prints no ids and counts as 0.
int AppDriver::countMainWindows()
{
    juce::String out;
    runOnDisplay ({ "xdotool", "search", "--name", "^Prismal Rimfold$" }, &out);
    auto lines = juce::StringArray::fromLines (out.trim());
    lines.removeEmptyStrings();
    return lines.size();
}

// The title becomes part of a regular expression as it is, so characters such as brackets or dots
// act as a pattern.
juce::StringArray AppDriver::findWindows (const juce::String& title)
{
    juce::String out;
    // Shown ones only: a window exists unmapped before it is shown and may
    // be replaced meanwhile, and a key sent to the first would go with it.
    runOnDisplay ({ "xdotool", "search", "--onlyvisible", "--name", "^" + title + "$" }, &out);
    auto windows = juce::StringArray::fromLines (out.trim());
    windows.removeEmptyStrings();
    return windows;
}

juce::String AppDriver::waitForWindow (const juce::String& title)
{
    juce::String window;
    pollFor ([&] {
        // StringArray gives an empty string for an index out of range, so no window yet means
        // another poll, and an empty result after the limit.
        window = findWindows (title)[0];
        return window.isNotEmpty();
    });
    return window;
}

// xdotool fails for a window id that no longer exists; a nonzero status is taken as closed.
bool AppDriver::waitForWindowToClose (const juce::String& window)
{
    return pollFor ([&] {
        return runOnDisplay ({ "xdotool", "getwindowname", window }) != 0;
    });
}

bool AppDriver::sendKeys (const juce::String& window, const juce::StringArray& chords)
{
    juce::StringArray argv { PRISMAL_SEND_KEYS, window };
    argv.addArray (chords);
    const int status = runOnDisplay (argv);
    if (status != 0)
        std::fprintf (stderr, "Keys %s for window %s not sent (status %d)\n", chords.joinIntoString (" ").toRawUTF8(),
                      window.toRawUTF8(), status);
    return status == 0;
}

juce::StringArray AppDriver::heldKeys()
{
    juce::String out;
    runOnDisplay ({ PRISMAL_SEND_KEYS, "--held" }, &out);
    auto keys = juce::StringArray::fromLines (out.trim());
    keys.removeEmptyStrings();
    return keys;
}

// Starts the program directly, without the wrapper, so the pid is the program's own and its status
// comes from it.
int AppDriver::runAnother (const juce::StringArray& args, juce::File otherHome, pid_t* runningPid, juce::File otherLog)
{
    juce::StringPairArray env;
    env.set ("DISPLAY", display);
    env.set ("XAUTHORITY", xauthority);
    env.set ("PRISMAL_RIMFOLD_HOME", (otherHome == juce::File() ? home : otherHome).getFullPathName());
    juce::StringArray argv { binary.getFullPathName() };
    argv.addArray (args);
    const auto log = otherLog == juce::File() ? logFile : otherLog;
    const pid_t pid = spawn (argv, env, log);
    if (pid <= 0)
        return -1;

    int status = 0;
    const int before = countMainWindows();
    bool ended = false;
    // Notes which of the two outcomes ended the poll: a child collected here must not be waited
    // for again.
    pollFor ([&] {
        if (::waitpid (pid, &status, WNOHANG) == pid)
            return ended = true;
        return countMainWindows() > before;
    });
    if (ended)
        return statusOf (status);
    // Also reached when the program neither ended nor showed a window in time. The process is now
    // the caller's to end and wait for.
    if (runningPid != nullptr)
        *runningPid = pid;
    return -2;
}

juce::File AppDriver::screenshot (const juce::String& name)
{
    auto file = home.getSiblingFile (home.getFileName() + "-" + name + ".png");
    // An old picture of the same name would hide a failed capture, as callers can tell a failure
    // only by the file's absence.
    file.deleteFile();
    runOnDisplay ({ "import", "-window", "root", file.getFullPathName() });
    return file;
}

std::unique_ptr<juce::XmlElement> AppDriver::readSettings (const juce::File& file)
{
    return juce::XmlDocument::parse (file);
}

// The first entry with the key wins. A file that cannot be parsed and a missing key both give an
// empty string, the same as a value stored empty.
juce::String AppDriver::settingValue (const juce::File& file, const juce::String& key)
{
    if (auto xml = readSettings (file))
        for (auto* value : xml->getChildWithTagNameIterator ("VALUE"))
            if (value->getStringAttribute ("name") == key)
            {
                // The store keeps XML text as a nested element.
                if (! value->hasAttribute ("val") && value->getFirstChildElement() != nullptr)
                    return value->getFirstChildElement()->toString (
                        juce::XmlElement::TextFormat().singleLine().withoutHeader());
                return value->getStringAttribute ("val");
            }
    return {};
}
} // namespace sx::test
