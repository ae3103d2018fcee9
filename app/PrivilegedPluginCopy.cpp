#include "app/PrivilegedPluginCopy.h"

#include "app/PluginBundleCheck.h"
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
} // namespace

int PrivilegedPluginCopy::run (const Values& v, juce::String& output, const juce::File& stagingRoot)
{
    if (! v.source.startsWithChar ('/') || ! v.folder.startsWithChar ('/')
        || ! isPlainName (v.pluginFileName))
    {
        output = "Invalid installation values.";
        return 2;
    }
    const juce::File source (v.source), folder (v.folder);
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
