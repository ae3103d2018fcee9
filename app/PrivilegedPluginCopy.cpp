#include "app/PrivilegedPluginCopy.h"

#include "app/PluginBundleCheck.h"
#include "platform/AppPaths.h"
#include "platform/FileTree.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

const char* PrivilegedPluginCopy::retainedPrefix = "Previous plugin retained at ";

std::function<int (const juce::File&)>& PrivilegedPluginCopy::removePrevious()
{
    static std::function<int (const juce::File&)> remove = [] (const juce::File& f) { return sx::FileTree::remove (f); };
    return remove;
}

namespace
{
juce::String reason (int error) { return juce::String (std::strerror (error)); }

/** A fresh private folder (mode 0700) from pattern's XXXXXX, or empty. */
juce::File makeTemporaryFolder (const juce::File& parent, const char* prefix)
{
    auto pattern = parent.getChildFile (juce::String (prefix) + "XXXXXXXX").getFullPathName().toStdString();
    if (::mkdtemp (pattern.data()) == nullptr)
        return {};
    return juce::File (juce::String (pattern.c_str()));
}

bool isPlainName (const juce::String& name)
{
    return name.isNotEmpty() && name != "." && name != ".." && ! name.containsChar ('/') && ! name.containsChar (0);
}

/** The path with every link and "..", resolved; empty when it does not exist. */
juce::String resolved (const juce::String& path)
{
    char* real = ::realpath (path.toRawUTF8(), nullptr);
    if (real == nullptr)
        return {};
    const auto result = juce::String::fromUTF8 (real);
    std::free (real);
    return result;
}

// The same folder written the same way: "a/../b" or a doubled slash would
// make a check of the path and the path used differ.
bool isOneOf (const juce::String& path, const juce::Array<juce::File>& folders)
{
    for (auto& f : folders)
        if (path == f.getFullPathName())
            return true;
    return false;
}

/** The application's bundle that source names, as found in its own folder
    (copied from there, not through the caller's path); empty when source is
    anything else. */
juce::File ownBundle (const juce::String& source, const juce::String& fileName, const juce::Array<juce::File>& folders)
{
    const auto real = resolved (source);
    if (real.isEmpty())
        return {};
    for (auto& f : folders)
    {
        const auto bundle = f.getChildFile ("PlugIns").getChildFile (fileName);
        if (real == resolved (bundle.getFullPathName()))
            return bundle;
    }
    return {};
}
} // namespace

PrivilegedPluginCopy::Allowed PrivilegedPluginCopy::Allowed::forThisProgram()
{
    // Beside the program in a build; <prefix>/share/prismal-rimfold for the
    // helper installed in <prefix>/libexec/prismal-rimfold.
    const auto exeFolder = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory();
    Allowed a;
    const auto prefix = exeFolder.getParentDirectory().getParentDirectory();
    a.bundleFolders = { exeFolder, prefix.getChildFile ("share/prismal-rimfold"),
                        juce::File ("/usr/share/prismal-rimfold") };
    const auto shared = sx::AppPaths::photoshopPluginFolder();
    a.pluginFolders = { shared, shared.getChildFile ("Korvolab_Plugins") };
    return a;
}

int PrivilegedPluginCopy::run (const Values& v, juce::String& output, const juce::File& stagingRoot,
                               const Allowed& allowed)
{
    if (! v.source.startsWithChar ('/') || ! v.folder.startsWithChar ('/')
        || ! isPlainName (v.pluginFileName))
    {
        output = "Invalid installation values.";
        return 2;
    }
    const auto source = ownBundle (v.source, v.pluginFileName, allowed.bundleFolders);
    if (source == juce::File())
    {
        output = "Only the application's own plugin can be installed.";
        return 2;
    }
    if (! isOneOf (v.folder, allowed.pluginFolders))
    {
        output = "The plugin can be installed only into the shared plug-in folders.";
        return 2;
    }
    const juce::File folder (v.folder);
    auto isPlugin = [&v] (const juce::File& f) {
        return PluginBundleCheck::check (f, v.expectedIdentifier, v.expectedName) == PluginBundleCheck::Result::matches;
    };

    if (auto link = sx::FileTree::firstSymbolicLink (folder); link != juce::File())
    {
        output = "Plugin folder contains an alias: " + link.getFullPathName();
        return 1;
    }
    ::umask (022);
    if (int e = sx::FileTree::createFolders (folder); e != 0)
    {
        output = "The plugin folder could not be created: " + reason (e);
        return 1;
    }
    const auto destination = folder.getChildFile (v.pluginFileName);
    if (sx::FileTree::existsNoFollow (destination) && ! isPlugin (destination))
    {
        output = "The destination contains a different item or alias.";
        return 1;
    }

    // /tmp is sticky: nobody else can replace what is staged there.
    const auto staging = makeTemporaryFolder (stagingRoot, "KorvoPluginInstall.");
    if (staging == juce::File())
    {
        output = "A staging folder could not be created: " + reason (errno);
        return 1;
    }
    juce::File besideStaging, backup;
    int status = 1;
    output.clear();
    [&] {
        const auto staged = staging.getChildFile (v.pluginFileName);
        if (sx::FileTree::copy (source, staged) != 0 || ! isPlugin (staged))
        {
            output = "The bundled plugin is invalid.";
            return;
        }
        sx::FileTree::makeReadableByAll (staged);

        // The last move must be a rename within the destination's file
        // system, so the bundle arrives whole or not at all.
        besideStaging = makeTemporaryFolder (folder, ".KorvoPluginInstall.");
        if (besideStaging == juce::File())
        {
            output = "A staging folder could not be created: " + reason (errno);
            return;
        }
        const auto ready = besideStaging.getChildFile (v.pluginFileName);
        if (std::rename (staged.getFullPathName().toRawUTF8(), ready.getFullPathName().toRawUTF8()) != 0
            && (sx::FileTree::copy (staged, ready) != 0 || ! isPlugin (ready)))
        {
            output = "The bundled plugin is invalid.";
            return;
        }

        if (sx::FileTree::existsNoFollow (destination))
        {
            if (! isPlugin (destination))
            {
                output = "The destination changed during installation.";
                return;
            }
            backup = folder.getChildFile (".KorvoPrevious-" + juce::Uuid().toDashedString().toUpperCase());
            if (std::rename (destination.getFullPathName().toRawUTF8(), backup.getFullPathName().toRawUTF8()) != 0)
            {
                output = "The previous plugin could not be moved aside: " + reason (errno);
                backup = juce::File();
                return;
            }
        }
        if (std::rename (ready.getFullPathName().toRawUTF8(), destination.getFullPathName().toRawUTF8()) != 0)
        {
            const int e = errno;
            if (backup != juce::File()
                && std::rename (backup.getFullPathName().toRawUTF8(), destination.getFullPathName().toRawUTF8()) != 0)
                output = "Installation failed. The previous plugin is retained at " + backup.getFullPathName() + ".";
            else
                output = "Installation failed: " + reason (e);
            return;
        }
        status = 0;
        // The new copy is in place: a previous one that will not go is kept
        // beside it and named, but the install stands.
        if (backup != juce::File() && removePrevious() (backup) != 0)
            output = retainedPrefix + backup.getFullPathName();
    }();

    sx::FileTree::remove (staging);
    if (besideStaging != juce::File())
        sx::FileTree::remove (besideStaging);
    return status;
}
