#pragma once
// Opens a web address, a mail link, a file or a folder with the desktop's
// default program: xdg-open started directly with the target as its one
// argument, never through a shell.
#include <juce_core/juce_core.h>

namespace sx
{
struct Launcher
{
    /** True for https, http and mailto addresses and for absolute paths of
        existing regular files or folders; every other target is refused. */
    static bool isAllowed (const juce::String& target);

    /** Starts the opener for an allowed target; true when it was started.
        The child is reaped on a worker thread, or here when exitStatus is
        given (then it receives the opener's exit status). */
    static bool open (const juce::String& target, int* exitStatus = nullptr);

    /** Opens the existing file at path with the application of a desktop
        entry: its Exec line as an argument vector (DesktopEntry::commandFor),
        started directly, never through a shell, with null stdio. True when
        the program was started; the child is reaped as with open. */
    static bool openWith (const juce::File& desktopEntry, const juce::String& path, int* exitStatus = nullptr);

    /** A mailto link with the subject percent-encoded. */
    static juce::String mailLink (const juce::String& address, const juce::String& subject);
};
} // namespace sx
