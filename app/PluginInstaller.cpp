/*
 * Installs the included plug-in for Photoshop and Affinity, or into a folder the user picks, and
 * tells the user the outcome. runPluginInstaller checks the included bundle and leads to
 * installToKnownHosts or installToChosenFolder; both rely on installBundle, which copies beside
 * the destination and then swaps by renaming. When permission is lacking, Affinity's route asks
 * for a folder and Photoshop's runs the helper through the elevation program.
 * identity.retainedCopy carries a leftover backup from an install to its report, so it must be
 * read before the next install resets it.
 */
#include "app/PluginInstaller.h"

#include "app/PluginBundleCheck.h"
#include "app/PrivilegedPluginCopy.h"
#include "core/SxSettingsFile.h"
#include "core/SxXmlReader.h"
#include "platform/AppPaths.h"
#include "platform/BundleResources.h"
#include "platform/FileTree.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
const char* const photoshopTargetName = "Photoshop CC";
const char* const systemFailedText = "The system could not install the Photoshop plugin.";

/** Runs argv without a shell, its standard output and error into output. */
int runWithOutput (const juce::StringArray& argv, juce::String& output)
{
    int fds[2];
    // With O_CLOEXEC the child keeps only the duplicates made as its descriptors 1 and 2; the
    // original ends close when the program starts.
    if (argv.isEmpty() || ::pipe2 (fds, O_CLOEXEC) != 0)
        return -1;
    std::vector<std::string> storage;
    for (auto& a : argv)
        storage.push_back (a.toStdString());
    // Pointers are taken only after storage has its final size: a growing vector moves its
    // strings, and a short string keeps its characters inside the object.
    std::vector<char*> pointers;
    for (auto& s : storage)
        pointers.push_back (s.data());
    // The spawn call finds the end of the argument list by this null.
    pointers.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init (&actions);
    ::posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_adddup2 (&actions, fds[1], 1);
    ::posix_spawn_file_actions_adddup2 (&actions, fds[1], 2);
    pid_t pid = -1;
    const int started = ::posix_spawnp (&pid, pointers[0], &actions, nullptr, pointers.data(), environ);
    ::posix_spawn_file_actions_destroy (&actions);
    ::close (fds[1]);
    // The parent's write end is closed by now. While it stayed open, the read loop below would
    // never reach the end of the output.
    if (started != 0)
    {
        ::close (fds[0]);
        return -1;
    }
    juce::MemoryBlock bytes;
    char buffer[4096];
    for (;;)
    {
        const ssize_t n = ::read (fds[0], buffer, sizeof (buffer));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        // Output beyond about 64 KiB is still read but dropped, so the child cannot block on a
        // full pipe.
        if (bytes.getSize() < 65536)
            bytes.append (buffer, (size_t) n);
    }
    ::close (fds[0]);
    int status = 0;
    // Collects the child so that it does not stay behind as a zombie; only an interrupted wait is
    // repeated.
    while (::waitpid (pid, &status, 0) < 0 && errno == EINTR)
    {
    }
    output = juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getSize());
    // posix_spawnp reports a missing program as exit 127 of the child.
    if (WIFEXITED (status))
        return WEXITSTATUS (status);
    // A child ended by a signal has no exit code and counts like one that never started.
    return -1;
}

juce::String uuidText() { return juce::Uuid().toDashedString().toUpperCase(); }

} // namespace

//==============================================================================
PluginInstallError PluginInstallError::posix (int code, const juce::File& path)
{
    // For EACCES this reads "Permission denied: /the/path"; the code is kept beside the text so
    // that isPermissionError can test it.
    return { juce::String (std::strerror (code)) + ": " + path.getFullPathName(), code, false, nullptr };
}

bool PluginInstallError::isPermissionError() const
{
    // Follows the chain of underlying errors, so a permission error wrapped in a more general one
    // still counts.
    for (const auto* e = this; e != nullptr; e = e->underlying.get())
        if (e->posixCode == EACCES || e->posixCode == EPERM)
            return true;
    return false;
}

//==============================================================================
PluginInstaller::PluginInstaller (PluginIdentity who, PluginInstallerUi& dialogs)
    : identity (std::move (who)), ui (dialogs)
{
    const auto exeFolder = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory();
    photoshopFolder = sx::AppPaths::photoshopPluginFolder();
    photoshopMakerFolder = photoshopFolder.getChildFile ("Korvolab_Plugins");
    supportRoot = sx::AppPaths::supportRoot();
    userDefaultsFile = sx::AppPaths::userDefaultsFile();
    // The first helper that exists wins, and the one beside the executable is looked at first.
    // With none, helperProgram stays empty and the administrator route refuses.
    for (auto& f : { exeFolder.getChildFile ("prismal-plugin-install-helper"),
                     exeFolder.getParentDirectory().getChildFile ("libexec/prismal-rimfold/prismal-plugin-install-helper") })
        if (f.existsAsFile() && helperProgram == juce::File())
            helperProgram = f;
    const auto bundle = findBuiltInBundle();
    // Two levels up from the bundle, past "PlugIns", is the folder that contains it; installBundle
    // refuses destinations inside that folder.
    applicationFolder = bundle != juce::File() ? bundle.getParentDirectory().getParentDirectory() : exeFolder;
    // These steps are held as functions so they can be replaced; renameItem and removeItem answer
    // 0 for success and an error code otherwise.
    renameItem = [] (const juce::File& from, const juce::File& to) {
        return std::rename (from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()) == 0 ? 0 : errno;
    };
    removeItem = [] (const juce::File& f) { return sx::FileTree::remove (f); };
    runProgram = runWithOutput;
}

// The first search folder that has the bundle as a directory wins. An empty File means none, and
// callers test for it.
juce::File PluginInstaller::findBuiltInBundle() const
{
    for (auto& folder : sx::BundleResources::searchFolders())
    {
        const auto bundle = folder.getChildFile ("PlugIns").getChildFile (identity.pluginFileName);
        if (bundle.isDirectory())
            return bundle;
    }
    return {};
}

//==============================================================================
juce::String PluginInstaller::canonicalPath (const juce::String& path)
{
    // Components by hand: the framework's own file paths drop ".." by text,
    // which is wrong after a symbolic link.
    juce::StringArray parts;
    parts.addTokens (path, "/", "");
    parts.removeEmptyStrings();
    parts.removeString (".");

    // Finds the longest existing start of the path, lets the system resolve its links, and adds
    // the rest by text. With /a/link pointing to /b/c, "/a/link/../new" fails whole if new is
    // missing; "/a/link/.." then resolves to /b, and the result is /b/new, where dropping ".." by
    // text would have given /a/new.
    for (int keep = parts.size(); keep >= 0; --keep)
    {
        std::string prefix = "/";
        // The prefix already starts with a slash, so one is put only between components; with keep
        // at 0 it is the root itself.
        for (int i = 0; i < keep; ++i)
            prefix += (i > 0 ? "/" : "") + parts[i].toStdString();
        char resolved[PATH_MAX];
        if (::realpath (prefix.c_str(), resolved) == nullptr)
            continue;

        juce::StringArray result;
        result.addTokens (juce::String::fromUTF8 (resolved), "/", "");
        result.removeEmptyStrings();
        // What does not exist yet holds no links, so ".." goes by text.
        for (int i = keep; i < parts.size(); ++i)
        {
            if (parts[i] == "..")
            {
                // At the root ".." leads nowhere, as in the file system.
                if (! result.isEmpty())
                    result.remove (result.size() - 1);
            }
            else
            {
                result.add (parts[i]);
            }
        }
        return "/" + result.joinIntoString ("/");
    }
    return path;
}

// True when the destination is free or holds this plug-in. A read error keeps its system code,
// because callers choose the next route by whether permission was lacking; anything else at the
// path is left alone and named in the error.
bool PluginInstaller::checkDestination (const juce::File& destination, Error& error) const
{
    int code = 0;
    switch (PluginBundleCheck::check (destination, identity.expectedIdentifier, identity.expectedName, &code))
    {
        case PluginBundleCheck::Result::absent:
        case PluginBundleCheck::Result::matches:
            return true;
        case PluginBundleCheck::Result::readError:
            error = PluginInstallError::posix (code, destination);
            return false;
        case PluginBundleCheck::Result::different:
            break;
    }
    error = PluginInstallError::own ("An unrelated item or alias already exists at " + destination.getFullPathName()
                                     + ". Move it aside before installing.");
    return false;
}

bool PluginInstaller::installBundle (const juce::File& source, const juce::File& folder, Error& error)
{
    // Cleared first, so that a backup left at one target is not reported again for the next.
    identity.retainedCopy.reset();
    error.reset();
    const auto destination = folder.getChildFile (source.getFileName());
    if (! checkDestination (destination, error))
        return false;
    // Both paths are resolved, so a link into the application is recognised too. The added slash
    // keeps a neighbour apart: /opt/app2 does not start with /opt/app/.
    if (canonicalPath (destination.getFullPathName())
            .startsWith (canonicalPath (applicationFolder.getFullPathName()) + "/"))
    {
        error = PluginInstallError::own ("Choose a plugin folder outside the application bundle.");
        return false;
    }
    // Comes after the refusals above, so a rejected destination leaves no new folders behind.
    if (int e = sx::FileTree::createFolders (folder); e != 0)
    {
        error = PluginInstallError::posix (e, folder);
        return false;
    }

    // Staged in the destination's own folder, so that the swap is a rename within one folder and
    // the slow copying never shows under the plug-in's real name.
    const auto staging = folder.getChildFile (".KorvoPlugin-" + uuidText() + ".plugin");
    bool ok = false;
    // A function of its own, so each failure can simply return and the removal of the staging copy
    // below still runs.
    [&] {
        if (int e = sx::FileTree::copy (source, staging); e != 0)
        {
            error = PluginInstallError::posix (e, staging);
            return;
        }
        // The folder may have changed while the copy ran.
        if (! checkDestination (destination, error))
            return;

        const auto backup = folder.getChildFile (".KorvoPrevious-" + uuidText());
        bool backedUp = false;
        // The old copy is moved aside rather than overwritten, as a rename cannot replace a folder
        // that has contents. If this move fails, the old plug-in is still in its place.
        if (sx::FileTree::existsNoFollow (destination))
        {
            if (int e = renameItem (destination, backup); e != 0)
            {
                error = PluginInstallError::posix (e, destination);
                return;
            }
            backedUp = true;
        }
        if (int e = renameItem (staging, destination); e != 0)
        {
            // The new copy did not go in, so the old one is moved back. Only if that fails as well
            // does the user have to learn where the backup is; otherwise the first rename's error
            // is reported.
            if (backedUp && renameItem (backup, destination) != 0)
            {
                identity.retainedCopy = backup;
                error = PluginInstallError::own ("Installation failed. The previous plugin is retained at "
                                                 + backup.getFullPathName() + ".");
            }
            else
            {
                error = PluginInstallError::posix (e, destination);
            }
            return;
        }
        // The new plug-in is already in place, so a backup that cannot be deleted is mentioned but
        // does not make the installation fail.
        if (backedUp && removeItem (backup) != 0)
            identity.retainedCopy = backup;
        ok = true;
    }();
    // After a successful swap the staging name is gone; what is found here is a copy that was
    // unfinished or not used.
    if (sx::FileTree::existsNoFollow (staging))
        sx::FileTree::remove (staging);
    return ok;
}

//==============================================================================
juce::String PluginInstaller::remembered (const juce::String& key) const
{
    auto settings = sx::openSettingsFile (userDefaultsFile);
    // A missing settings file and a missing key both give an empty string, which callers treat as
    // nothing remembered.
    return settings != nullptr ? settings->getValue (key) : juce::String();
}

void PluginInstaller::remember (const juce::String& key, const juce::String& value)
{
    // The folder may not exist yet when the first value is stored.
    sx::AppPaths::createFolder (userDefaultsFile.getParentDirectory());
    if (auto settings = sx::openSettingsFile (userDefaultsFile))
    {
        settings->setValue (key, value);
        settings->saveIfNeeded();
    }
}

std::map<juce::String, juce::String> PluginInstaller::readHostFolders() const
{
    std::map<juce::String, juce::String> folders;
    // Maps each detected Affinity folder to the one the user chose in its place. Text that does
    // not parse gives an empty map, so the detected folders are used again.
    if (auto xml = sx::parseXmlText (remembered (hostBookmarksKey)))
        for (auto* e : xml->getChildWithTagNameIterator ("FOLDER"))
            folders[e->getStringAttribute ("detected")] = e->getStringAttribute ("granted");
    return folders;
}

void PluginInstaller::writeHostFolders (const std::map<juce::String, juce::String>& folders)
{
    juce::XmlElement xml ("FOLDERS");
    for (auto& [detected, granted] : folders)
    {
        auto* e = xml.createNewChildElement ("FOLDER");
        e->setAttribute ("detected", detected);
        e->setAttribute ("granted", granted);
    }
    // The whole map is stored as one line of XML under a single key, so a caller must pass the
    // full map, not just the new entry.
    remember (hostBookmarksKey, xml.toString (juce::XmlElement::TextFormat().singleLine()));
}

// A host counts as present when its own folder exists under root. The plug-in folder inside it
// need not exist, because installBundle creates it.
std::vector<PluginInstallTarget> PluginInstaller::detectAffinityFolders (const juce::File& root)
{
    // The store versions live in sandbox containers, which this system
    // does not have.
    static const std::pair<const char*, const char*> candidates[] = {
        { "Affinity V3", "Affinity" },
        { "Affinity Photo 1 (website)", "Affinity Photo" },
        { "Affinity Photo 2 (website)", "Affinity Photo 2" },
    };
    std::vector<PluginInstallTarget> targets;
    for (auto& [name, base] : candidates)
        if (root.getChildFile (base).isDirectory())
            targets.push_back ({ name, root.getChildFile (base).getChildFile ("Plugins/Korvolab") });
    return targets;
}

bool PluginInstaller::installForAffinity (const juce::File& source, juce::File& folder, Error& error)
{
    auto folders = readHostFolders();
    auto target = folder;
    // An earlier choice is used only while it is still an existing directory; otherwise the
    // detected folder is tried again.
    if (auto it = folders.find (folder.getFullPathName()); it != folders.end() && juce::File::isAbsolutePath (it->second)
                                                              && juce::File (it->second).isDirectory())
        target = juce::File (it->second);

    if (installBundle (source, target, error))
    {
        folder = target;
        return true;
    }
    // Only a lack of permission is worth asking for another folder; other errors go back to the
    // caller as they are.
    if (! error.has_value() || ! error->isPermissionError())
        return false;

    const auto chosen = ui.chooseFolder (
        juce::String (juce::CharPointer_UTF8 ("Allow Access to Affinity\xe2\x80\x99s Plugin Folder")),
        juce::String (juce::CharPointer_UTF8 ("Affinity\xe2\x80\x99s plugin folder was detected at ")) + folder.getFullPathName()
            + ". Select this folder to allow " + identity.productName
            + " to install its plugin. No administrator access is requested.",
        folder, "Install Here");
    if (! chosen.has_value())
    {
        // The true marks this as the user's own cancel, with 0 since no system call failed.
        error = PluginInstallError { "Folder access was cancelled; this Affinity plugin was not updated.", 0, true, nullptr };
        return false;
    }
    if (! installBundle (source, *chosen, error))
        return false;
    // Stored only after the install worked, and under the detected path, which is why folder is
    // changed afterwards. The caller's report then names the folder really used.
    folders[folder.getFullPathName()] = chosen->getFullPathName();
    writeHostFolders (folders);
    folder = *chosen;
    return true;
}

bool PluginInstaller::installForPhotoshopAsAdministrator (const juce::File& source, const juce::String& folderPath,
                                                          Error& error)
{
    // Only these two folders may be passed on for elevation, compared as exact text; a path the
    // user picked never gets this far.
    if (folderPath != photoshopFolder.getFullPathName() && folderPath != photoshopMakerFolder.getFullPathName())
    {
        error = PluginInstallError::own ("Unsupported Photoshop installation folder.");
        return false;
    }
    if (helperProgram == juce::File())
    {
        error = PluginInstallError::own (systemFailedText);
        return false;
    }
    // Each value is one argument of its own: nothing is ever read by a shell.
    juce::String output;
    // The arguments are positional, so their order is part of the agreement with the helper.
    const int status = runProgram ({ elevationProgram, helperProgram.getFullPathName(), source.getFullPathName(),
                                     folderPath, identity.expectedIdentifier, identity.expectedName,
                                     identity.pluginFileName },
                                   output);
    output = output.trimEnd();
    if (status == 0)
    {
        // Even a success can leave a backup behind; it is announced on a line that starts with the
        // prefix, and the rest of that line is its path.
        for (auto& line : juce::StringArray::fromLines (output))
            if (line.startsWith (PrivilegedPluginCopy::retainedPrefix))
                identity.retainedCopy = juce::File (line.fromFirstOccurrenceOf (PrivilegedPluginCopy::retainedPrefix, false, false));
        return true;
    }
    // A negative status means that the program could not be run or was ended by a signal. That,
    // 127 and a failure without output get the general text; for other codes the program's own
    // output becomes the message.
    if (status == 126) // the password prompt was dismissed
        error = PluginInstallError { "Photoshop installation was cancelled. Other successful installations are listed separately.",
                                     0, true, nullptr };
    else if (status < 0 || status == 127 || output.isEmpty())
        error = PluginInstallError::own (systemFailedText);
    else
        error = PluginInstallError::own (output);
    return false;
}

//==============================================================================
juce::String PluginInstaller::buildReport (const juce::StringArray& installed, const juce::StringArray& failed,
                                           const juce::StringArray& retained, int targetsTried)
{
    juce::String report;
    // Puts a blank line between paragraphs but not before the first, whichever sections are
    // present.
    auto paragraph = [&report] (const juce::String& text) {
        if (report.isNotEmpty())
            report << "\n\n";
        report << text;
    };
    // The texts contain typographic quotes in UTF-8, which juce::String has to be told about.
    const auto u = [] (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); };
    if (! installed.isEmpty())
    {
        paragraph (installed.joinIntoString ("\n\n") + "\n\nRestart these hosts before using the plugin.");
        // More than one target means that an Affinity folder was found, since Photoshop is counted
        // too. The literal is split after \x98 because the "A" that follows is a hexadecimal digit
        // and would be read as part of the escape.
        if (targetsTried > 1)
            paragraph (u ("In Affinity\xe2\x80\x99s Settings > Photoshop Plugins, enable \xe2\x80\x98" "Allow Unknown plugins to be "
                          "used\xe2\x80\x99 if the filter is listed as Unknown, then restart Affinity."));
    }
    // A count of one means that only Photoshop was tried, so the missing Affinity is explained
    // even if that install succeeded.
    if (targetsTried == 1)
        paragraph ("No initialized Affinity V3 or Affinity Photo 1/2 installation was found. Open Affinity once, then "
                   "run Install / Update again, or choose a custom folder.");
    if (! failed.isEmpty())
        paragraph ("Could not install:\n" + failed.joinIntoString ("\n\n")
                   + u ("\n\nFor Affinity, use Choose Folder and select its default Plugins folder, or a custom folder "
                        "added in Affinity\xe2\x80\x99s Photoshop Plugins settings."));
    if (! retained.isEmpty())
        paragraph ("Older copies could not be deleted and were kept in hidden backup folders:\n"
                   + retained.joinIntoString ("\n"));
    return report;
}

void PluginInstaller::installToKnownHosts (const juce::File& source)
{
    // A copy already in the maker's subfolder is updated there, so that Photoshop does not end up
    // with a second one in the shared folder.
    PluginInstallTarget photoshop { photoshopTargetName,
                                    photoshopMakerFolder.getChildFile (identity.pluginFileName).exists() ? photoshopMakerFolder
                                                                                                      : photoshopFolder };
    // Photoshop has to stay first: the loop below picks its route by index 0.
    std::vector<PluginInstallTarget> targets { photoshop };
    for (auto& t : detectAffinityFolders (supportRoot))
        targets.push_back (t);

    juce::StringArray installed, failed, retained;
    for (size_t i = 0; i < targets.size(); ++i)
    {
        // A reference, because installForAffinity may change the folder and the report has to name
        // the changed one.
        auto& target = targets[i];
        Error error;
        bool ok;
        if (i == 0)
        {
            ok = installBundle (source, target.folder, error);
            // The ordinary install is tried first, and elevation only after a refusal by
            // permission. A destination with an unrelated item therefore never leads to a password
            // prompt.
            if (! ok && error.has_value() && error->isPermissionError())
            {
                error.reset();
                ok = installForPhotoshopAsAdministrator (source, target.folder.getFullPathName(), error);
            }
        }
        else
        {
            ok = installForAffinity (source, target.folder, error);
        }
        if (ok)
            installed.add (target.name + "\n" + target.folder.getFullPathName());
        else
            failed.add (target.name + ": "
                        + (error.has_value() && error->description.isNotEmpty() ? error->description
                                                                                : juce::String ("Installation failed.")));
        // Looked at after failures too: a swap that could not be undone also leaves a backup the
        // user should know about.
        if (identity.retainedCopy.has_value())
            retained.add (identity.retainedCopy->getFullPathName());
    }

    const auto report = buildReport (installed, failed, retained, (int) targets.size());
    ui.alert (failed.isEmpty() ? "Plugin installed" : "Plugin installation results", report, { "OK" });
}

void PluginInstaller::installToChosenFolder (const juce::File& source)
{
    juce::File start;
    // The dialog starts in the folder of the last successful install if it still exists, otherwise
    // at the first Affinity folder found, otherwise with no suggestion.
    const auto last = remembered (installFolderKey);
    if (last.startsWithChar ('/') && juce::File (last).isDirectory())
        start = juce::File (last);
    else if (auto found = detectAffinityFolders (supportRoot); ! found.empty())
        start = found.front().folder;

    const auto chosen = ui.chooseFolder (
        "Install " + identity.productName + " Plugin",
        juce::String (juce::CharPointer_UTF8 ("Choose Photoshop\xe2\x80\x99s Plug-ins folder, or a folder you will add in "
                                              "Affinity\xe2\x80\x99s Photoshop Plugins settings. Restart the host after "
                                              "installing.")),
        start, "Install Here");
    if (! chosen.has_value())
        return;
    const auto folder = *chosen;
    const auto destination = folder.getChildFile (source.getFileName());

    Error error;
    bool ok = false;
    // Checked before asking, so the user is never offered to replace an unrelated item;
    // installBundle checks once more, since time passes while the question is open.
    if (checkDestination (destination, error))
    {
        // An item that passed the check is an earlier copy of this plug-in. The alert answers with
        // the button's index, so anything but 0 leaves it untouched and ends without a message.
        if (sx::FileTree::existsNoFollow (destination)
            && ui.alert ("Update " + identity.productName + " Plugin?",
                         "Replace the copy in " + folder.getFullPathName() + ", then restart Photoshop or Affinity.",
                         { "Update", "Cancel" })
                   != 0)
            return;
        ok = installBundle (source, folder, error);
    }
    if (ok)
    {
        // Only a folder that worked is remembered as the next starting point.
        remember (installFolderKey, folder.getFullPathName());
        auto text = destination.getFullPathName()
                    + juce::String (juce::CharPointer_UTF8 (
                        "\n\nRestart Photoshop. In Affinity, add this folder under Settings (or Preferences) > Photoshop "
                        "Plugins, enable \xe2\x80\x98" "Allow Unknown plugins to be used\xe2\x80\x99 if the filter is listed as "
                        "Unknown, authorize supporting folders if requested, then restart Affinity. Choose the filter "
                        "under the Korvolab filter menu."));
        if (identity.retainedCopy.has_value())
            text << "\n\nThe older copy was retained at " << identity.retainedCopy->getFullPathName() << ".";
        ui.alert ("Plugin installed", text, { "OK" });
        return;
    }
    if (error.has_value())
        ui.alert ("Plugin installation failed", error->description, { "OK" });
}

void PluginInstaller::runPluginInstaller()
{
    const auto source = findBuiltInBundle();
    // Stricter than the check on destinations: the included bundle must name the expected
    // identifier, and a matching name alone is not enough.
    if (source == juce::File() || PluginBundleCheck::identifierOf (source) != identity.expectedIdentifier)
    {
        ui.alert ("Plugin installation failed",
                  "The included plugin is missing or invalid. Reinstall the complete application.", { "OK" });
        return;
    }
    const int choice = ui.alert (
        identity.productName + " Photoshop/Affinity Plugin",
        juce::String (juce::CharPointer_UTF8 (
            "Install / Update copies the included plugin into Photoshop\xe2\x80\x99s shared CC folder and detected "
            "Affinity plugin folders. The system may request an administrator password for Photoshop. Restart the "
            "hosts after installation. Choose Folder supports other versions and custom locations. Run Install / "
            "Update again after updating this app.")),
        { "Install / Update", juce::String (juce::CharPointer_UTF8 ("Choose Folder\xe2\x80\xa6")), "Done" });
    // The choice is the index in the button list above, so the two must stay in step. "Done", at
    // index 2, matches neither branch and changes nothing.
    if (choice == 0)
        installToKnownHosts (source);
    else if (choice == 1)
        installToChosenFolder (source);
}
