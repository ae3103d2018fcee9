#pragma once
// Where the application keeps its files on Linux. Every path the program
// writes or reads among its own files comes from here.
#include <juce_core/juce_core.h>

namespace sx
{
struct AppPaths
{
    /** The display name the folders are named after. */
    static juce::String applicationName();

    /** "Application Support": $XDG_DATA_HOME (default ~/.local/share), or
        $PRISMAL_RIMFOLD_HOME/support when that variable is set. */
    static juce::File supportRoot();

    /** <supportRoot>/Prismal Rimfold/: presets, caches, the key/value
        database and the swap file. Not created here. */
    static juce::File dataFolder();

    /** The user's Pictures folder ($PRISMAL_RIMFOLD_HOME/Pictures in tests). */
    static juce::File picturesFolder();

    /** Per-user runtime folder: $XDG_RUNTIME_DIR, or $PRISMAL_RIMFOLD_HOME/run. */
    static juce::File runtimeFolder();

    /** The swap file of the photo as loaded. */
    static juce::File swapFile();

    /** The three settings lists and the user-defaults file, all in the data folder. */
    static juce::File userSettingsFile();
    static juce::File defaultLayerSettingsFile();
    static juce::File colorHistoryFile();
    static juce::File userDefaultsFile();

    /** The hosts' shared system-wide plug-in folder,
        "/usr/local/share/Adobe/Plug-Ins/CC" ($PRISMAL_RIMFOLD_HOME/usr/local/share/...
        in tests); writing there may need administrator rights. */
    static juce::File photoshopPluginFolder();

    /** The shared exchange folder between plug-in and application. */
    static juce::File exchangeFolder();

    /** Why an existing exchange folder must not be used (a symbolic link,
        not a folder, not owned by this user, writable by the group or
        others), or empty when it may; the plug-in applies the same rule. */
    static juce::String exchangeFolderProblem (const juce::File& folder);

    /** Creates a folder and its parents; mode 0700 for new folders when private. */
    static bool createFolder (const juce::File& folder, bool privateMode = false);
};
} // namespace sx
