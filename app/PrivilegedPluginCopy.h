#pragma once
// The administrator's half of the plug-in install, run as its own small
// program (through pkexec) with the five values as separate arguments, so
// no value is ever read by a shell. It refuses a folder path with a
// symbolic link in it, stages and checks the bundle in a private folder
// under /tmp, moves it into place in one rename, keeps the previous copy
// beside the destination until the new one is there, and reports a copy it
// could not remove.
#include <juce_core/juce_core.h>

#include <functional>

struct PrivilegedPluginCopy
{
    struct Values
    {
        juce::String source, folder, expectedIdentifier, expectedName, pluginFileName;
    };

    /** What the helper may copy, and where: it runs as root, so it checks
        this itself rather than trusting its caller. */
    struct Allowed
    {
        /** Folders whose "PlugIns/<file name>" is the application's own bundle. */
        juce::Array<juce::File> bundleFolders;
        /** The plug-in folders a bundle may be installed into. */
        juce::Array<juce::File> pluginFolders;

        /** This program's: the resource folders of the installation it
            belongs to, and the hosts' shared folder with its maker folder. */
        static Allowed forThisProgram();
    };

    /** Runs the steps; the exit status (0: installed) and the text for the
        caller (one reason, or the retained line) in output. */
    static int run (const Values& values, juce::String& output, const juce::File& stagingRoot = juce::File ("/tmp"),
                    const Allowed& allowed = Allowed::forThisProgram());

    /** Starts the line naming a previous copy that could not be removed. */
    static const char* retainedPrefix;

    /** The removal of the previous copy; tests make it fail (0 or errno). */
    static std::function<int (const juce::File&)>& removePrevious();
};
