#pragma once
// What the application learns about the program that started it: the parent
// process's identifier (on Linux its executable's path, from /proc) and
// whether an application with an identifier runs. Tests put their own
// answers in its place.
#include <juce_core/juce_core.h>

namespace sx
{
class HostProcessInfo
{
public:
    virtual ~HostProcessInfo() = default;

    /** False when nothing is known of the parent process. */
    virtual bool isParentKnown();
    /** The parent's identifier; empty when unknown. */
    virtual juce::String getParentIdentifier();
    /** True when a running process has identifier (an executable path
        containing it). */
    virtual bool isApplicationRunning (const juce::String& identifier);

    /** The executable of process pid ("/proc/<pid>/exe"); empty when unreadable. */
    static juce::String executableOf (int pid);
};
} // namespace sx
