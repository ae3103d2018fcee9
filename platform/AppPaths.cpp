/*
 * Derives the application's paths from environment variables and the user's home, and holds the
 * helpers that check and create folders. An absolute PRISMAL_RIMFOLD_HOME takes precedence over
 * the XDG variables and the system locations, which moves the whole set of paths under one folder.
 * Variables are read again on each call, so nothing is cached. Asking for a path creates nothing;
 * callers use createFolder for that.
 */
#include "platform/AppPaths.h"

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace sx
{
namespace
{
juce::String envOrEmpty (const char* name)
{
    const char* v = std::getenv (name);
    return v != nullptr ? juce::String::fromUTF8 (v) : juce::String();
}

juce::File testHome()
{
    // An unset, empty or relative value gives an empty File, which the callers take as "no
    // override".
    auto home = envOrEmpty ("PRISMAL_RIMFOLD_HOME");
    return home.isNotEmpty() && juce::File::isAbsolutePath (home) ? juce::File (home) : juce::File();
}
} // namespace

juce::String AppPaths::applicationName() { return "Prismal Rimfold"; }

juce::File AppPaths::supportRoot()
{
    if (auto home = testHome(); home != juce::File())
        return home.getChildFile ("support");

    auto xdg = envOrEmpty ("XDG_DATA_HOME");
    if (xdg.isNotEmpty() && juce::File::isAbsolutePath (xdg))
        return juce::File (xdg);

    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/share");
}

juce::File AppPaths::dataFolder() { return supportRoot().getChildFile (applicationName()); }

juce::File AppPaths::picturesFolder()
{
    if (auto home = testHome(); home != juce::File())
        return home.getChildFile ("Pictures");
    return juce::File::getSpecialLocation (juce::File::userPicturesDirectory);
}

juce::File AppPaths::runtimeFolder()
{
    if (auto home = testHome(); home != juce::File())
        return home.getChildFile ("run");
    auto xdg = envOrEmpty ("XDG_RUNTIME_DIR");
    if (xdg.isNotEmpty() && juce::File::isAbsolutePath (xdg))
        return juce::File (xdg);
    // Without a usable runtime directory the folder lives inside the data folder.
    return dataFolder().getChildFile ("run");
}

juce::File AppPaths::swapFile() { return dataFolder().getChildFile ("origBeforeEdit.tmp"); }

juce::File AppPaths::userSettingsFile() { return dataFolder().getChildFile (applicationName() + ".plist"); }
juce::File AppPaths::defaultLayerSettingsFile() { return dataFolder().getChildFile (applicationName() + "_DefaultLayerSettings.plist"); }
juce::File AppPaths::colorHistoryFile() { return dataFolder().getChildFile ("Color History.plist"); }
juce::File AppPaths::userDefaultsFile() { return dataFolder().getChildFile ("UserDefaults.settings"); }

juce::File AppPaths::photoshopPluginFolder()
{
    // Kept without a leading slash: getChildFile returns an absolute argument unchanged, which
    // would bypass the test home.
    const char* path = "usr/local/share/Adobe/Plug-Ins/CC";
    if (auto home = testHome(); home != juce::File())
        return home.getChildFile (path);
    return juce::File ("/").getChildFile (path);
}

juce::File AppPaths::exchangeFolder() { return supportRoot().getChildFile ("KorvolabCommon"); }

juce::String AppPaths::exchangeFolderProblem (const juce::File& folder)
{
    const auto path = folder.getFullPathName();
    struct stat st;
    // lstat looks at a link itself and not at its destination, so the link test below can work. A
    // folder that can't be examined, such as one not yet created, reports no problem.
    if (::lstat (path.toRawUTF8(), &st) != 0)
        return {};
    if (S_ISLNK (st.st_mode))
        return "The exchange folder " + path + " is a symbolic link; remove it and try again.";
    if (! S_ISDIR (st.st_mode))
        return "The exchange folder " + path + " is not a folder; remove it and try again.";
    if (st.st_uid != ::geteuid())
        return "The exchange folder " + path + " belongs to another user; remove it and try again.";
    // Mode 0775 has the group write bit and is refused; 0755 has neither bit and passes.
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return "The exchange folder " + path + " can be changed by other users; remove it and try again.";
    return {};
}

bool AppPaths::createFolder (const juce::File& folder, bool privateMode)
{
    // An existing folder counts as success and keeps its mode, even when privateMode is set.
    if (folder.isDirectory())
        return true;
    if (folder == juce::File() || folder.existsAsFile())
        return false;
    auto parent = folder.getParentDirectory();
    // Missing parents are made first, outermost to innermost, with the same mode as the folder
    // itself.
    if (parent != folder && ! createFolder (parent, privateMode))
        return false;
    // mkdir also fails when another process has just made the folder, so a directory that exists
    // by now still counts as success.
    if (::mkdir (folder.getFullPathName().toRawUTF8(), privateMode ? 0700 : 0755) != 0 && ! folder.isDirectory())
        return false;
    return folder.isDirectory();
}
} // namespace sx
