#pragma once
// Runs the real program for a test: on its own virtual X server (own-display.sh,
// so parallel tests never share a screen), with a fresh PRISMAL_RIMFOLD_HOME,
// its standard output and error in a log file. Ended by its pid.
#include <juce_core/juce_core.h>

#include <functional>
#include <sys/types.h>

namespace sx::test
{
class AppDriver
{
public:
    /** binary: the program; home: empty for a fresh folder of the test home. */
    explicit AppDriver (juce::File binary, juce::File home = {});
    /** Kills whatever still runs (program, then its server). */
    ~AppDriver();

    /** The folder the program starts in (the test's own when not set), for
        arguments given relative to it. */
    void setWorkingDirectory (juce::File folder) { workingDirectory = std::move (folder); }

    /** Starts the program with args on a new server; true once its window is
        up (and, with waitForGL, once it has chosen how the interface paints). */
    bool start (const juce::StringArray& args = {}, bool waitForGL = true);

    /** Waits for the program to end; its exit status, or -1 when it had to
        be killed after a generous limit. */
    int waitForExit();
    /** Repeats nudge (a key press...) until the program has ended, for
        input that may reach it before it listens; true once it ended. */
    bool waitForExitWhile (const std::function<void()>& nudge);
    bool isRunning();
    pid_t getPid() const noexcept { return appPid; }
    const juce::String& getDisplay() const noexcept { return display; }
    const juce::File& getHome() const noexcept { return home; }
    juce::File getDataFolder() const { return home.getChildFile ("support/Prismal Rimfold"); }
    juce::File getSettingsFile() const { return getDataFolder().getChildFile ("Prismal Rimfold.plist"); }
    juce::File getLogFile() const { return logFile; }
    juce::String readLog() const { return logFile.loadFileAsString(); }

    /** Waits until the log holds text; false after a generous limit. */
    bool waitForLog (const juce::String& text);

    /** Runs a helper command (xdotool, import...) on this program's server;
        its exit status, with its standard output in output. */
    int runOnDisplay (const juce::StringArray& command, juce::String* output = nullptr);

    /** Runs the program once more on this server, with the given home (this
        one's when empty), and waits for it unless it keeps running; returns
        its exit status, or -2 when it still runs after its window came up
        (then *runningPid receives its pid). */
    int runAnother (const juce::StringArray& args, juce::File otherHome = {}, pid_t* runningPid = nullptr,
                    juce::File otherLog = {});

    /** How many top-level windows are titled with the program's name. */
    int countMainWindows();

    /** A screenshot of the whole server screen (a PNG file; absent on failure). */
    juce::File screenshot (const juce::String& name);

    /** Reads a settings file without holding it open. */
    static std::unique_ptr<juce::XmlElement> readSettings (const juce::File& file);
    /** A value's text; a value stored as XML comes back as its XML text. */
    static juce::String settingValue (const juce::File& file, const juce::String& key);

    /** Runs argv with extra environment and waits; its status. */
    static int runCommand (const juce::StringArray& argv, const juce::StringPairArray& env, const juce::File& log,
                           juce::String* output = nullptr);

private:
    juce::File binary, home, logFile, infoFile, workingDirectory;
    pid_t serverPid = -1, appPid = -1;
    juce::String display, xauthority;
    int exitStatus = -100;
};
} // namespace sx::test
