#pragma once
// Folder trees handled without following symbolic links: copy (modes kept,
// links copied as links), removal, the first link along a path, and folders
// created with their parents. Results are 0 or an errno value.
#include <juce_core/juce_core.h>

namespace sx
{
struct FileTree
{
    /** Copies from (a folder, file or link) to the absent path to. */
    static int copy (const juce::File& from, const juce::File& to);
    /** Removes path and everything below it; 0 when it is gone (or was never there). */
    static int remove (const juce::File& path);
    /** The first component of path, from the top, that is a symbolic link;
        empty when there is none. */
    static juce::File firstSymbolicLink (const juce::File& path);
    /** Creates folder and its missing parents with mode (less the umask). */
    static int createFolders (const juce::File& folder, int mode = 0755);
    /** True when something (a link included) is at path. */
    static bool existsNoFollow (const juce::File& path);
    /** Adds read permission for everyone, and search permission on folders
        and executables, below path. */
    static int makeReadableByAll (const juce::File& path);
};
} // namespace sx
