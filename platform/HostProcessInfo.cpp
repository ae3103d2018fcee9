/*
 * Identifies processes by the target of their /proc exe link, which both the parent lookup and the
 * search for a running application read through executableOf. An unreadable link gives an empty
 * string, so such a parent is unknown and such a process matches nothing.
 */
#include "platform/HostProcessInfo.h"

#include <climits>
#include <unistd.h>

namespace sx
{
juce::String HostProcessInfo::executableOf (int pid)
{
    char target[PATH_MAX];
    const auto link = "/proc/" + std::to_string (pid) + "/exe";
    // readlink adds no terminator, so n must bound the string.
    const auto n = ::readlink (link.c_str(), target, sizeof (target) - 1);
    if (n <= 0)
        return {};
    return juce::String::fromUTF8 (target, (int) n);
}

bool HostProcessInfo::isParentKnown()
{
    return getParentIdentifier().isNotEmpty();
}

juce::String HostProcessInfo::getParentIdentifier()
{
    return executableOf ((int) ::getppid());
}

bool HostProcessInfo::isApplicationRunning (const juce::String& identifier)
{
    if (identifier.isEmpty())
        return false;
    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*",
                                                            juce::File::findDirectories, juce::File::FollowSymlinks::no))
    {
        const auto name = entry.getFile().getFileName();
        if (name.containsOnly ("0123456789") && executableOf (name.getIntValue()).containsIgnoreCase (identifier))
            return true;
    }
    return false;
}
} // namespace sx
