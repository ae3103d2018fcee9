#pragma once
// Installs the application's filter plug-in bundle into the hosts' plug-in
// folders: the shared system folder (through the privileged helper when
// writing there is refused), the detected Affinity folders of the support
// root, or a folder the user chooses. A bundle reaches its destination only
// by one rename of a complete, checked copy; the previous copy is removed
// after success, put back after a failure, or kept under a hidden name
// beside the destination and reported.
#include <juce_core/juce_core.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

/** Who the plug-in is; kept for one run of the installer. */
struct PluginIdentity
{
    juce::String productName;
    juce::String pluginFileName;
    juce::String expectedIdentifier;
    juce::String expectedName;
    /** An older copy an install step could not remove. */
    std::optional<juce::File> retainedCopy;
};

/** Why a step failed: a text for the user, the errno behind it (0 for the
    installer's own), and the error that led to it. */
struct PluginInstallError
{
    juce::String description;
    int posixCode = 0;
    bool cancelled = false;
    std::shared_ptr<const PluginInstallError> underlying;

    static PluginInstallError own (const juce::String& text) { return { text, 0, false, nullptr }; }
    static PluginInstallError posix (int code, const juce::File& path);
    /** EACCES or EPERM here or anywhere down the chain. */
    bool isPermissionError() const;
};

struct PluginInstallTarget
{
    juce::String name;
    juce::File folder;
};

/** The installer's alerts and folder panels; tests answer them. */
class PluginInstallerUi
{
public:
    virtual ~PluginInstallerUi() = default;
    /** The index of the button pressed (-1 when closed otherwise). */
    virtual int alert (const juce::String& message, const juce::String& text, const juce::StringArray& buttons) = 0;
    /** A folder chosen in a panel, or nothing when cancelled. */
    virtual std::optional<juce::File> chooseFolder (const juce::String& title, const juce::String& message,
                                                    const juce::File& start, const juce::String& prompt) = 0;
};

class PluginInstaller
{
public:
    using Error = std::optional<PluginInstallError>;

    PluginInstaller (PluginIdentity identity, PluginInstallerUi& ui);

    void runPluginInstaller();
    void installToKnownHosts (const juce::File& source);
    void installToChosenFolder (const juce::File& source);
    static std::vector<PluginInstallTarget> detectAffinityFolders (const juce::File& supportRoot);
    bool installBundle (const juce::File& source, const juce::File& folder, Error& error);
    bool installForAffinity (const juce::File& source, juce::File& folder, Error& error);
    bool installForPhotoshopAsAdministrator (const juce::File& source, const juce::String& folderPath, Error& error);
    bool checkDestination (const juce::File& destination, Error& error) const;
    /** The path with its longest existing leading part resolved (links,
        ".."), and the rest appended as written. */
    static juce::String canonicalPath (const juce::String& path);

    /** The report of one "Install / Update" run. */
    static juce::String buildReport (const juce::StringArray& installed, const juce::StringArray& failed,
                                     const juce::StringArray& retained, int targetsTried);

    /** The built-in bundle: "PlugIns/<file name>" in the first search folder
        that has it; empty when none does. */
    juce::File findBuiltInBundle() const;

    PluginIdentity& getIdentity() noexcept { return identity; }

    //==============================================================================
    // Where things are; tests point these into their own folders.

    /** The installation folder; nothing may be installed inside it. */
    juce::File applicationFolder;
    /** The shared folder and its maker sub-folder. */
    juce::File photoshopFolder, photoshopMakerFolder;
    /** "Library/Application Support" of the user. */
    juce::File supportRoot;
    /** The plain settings file holding the two remembered folders. */
    juce::File userDefaultsFile;
    /** The helper program run through pkexec. */
    juce::File helperProgram;

    /** Renames within a folder (0 or errno); tests make it fail. */
    std::function<int (const juce::File& from, const juce::File& to)> renameItem;
    /** Removes a tree (0 or errno); tests make it fail. */
    std::function<int (const juce::File&)> removeItem;
    /** Runs argv and waits: its exit status (-1 when it could not start)
        and its output. By default the real program. */
    std::function<int (const juce::StringArray& argv, juce::String& output)> runProgram;
    /** The program that asks for the administrator (pkexec). */
    juce::String elevationProgram = "pkexec";

    static constexpr const char* installFolderKey = "KorvoPluginInstallFolder";
    static constexpr const char* hostBookmarksKey = "KorvoPluginHostBookmarks";

private:
    juce::String remembered (const juce::String& key) const;
    void remember (const juce::String& key, const juce::String& value);
    std::map<juce::String, juce::String> readHostFolders() const;
    void writeHostFolders (const std::map<juce::String, juce::String>& folders);

    PluginIdentity identity;
    PluginInstallerUi& ui;
};
