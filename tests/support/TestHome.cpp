#include "tests/support/TestHome.h"

#include <cstdlib>
#include <filesystem>
#include <unistd.h>
#include <vector>

namespace sx::test
{
namespace
{
// The process's own folder, holding one home per test. mkdtemp: test
// processes started by ctest -j in the same millisecond must never share (and
// then delete) one another's folder. Never taken from the caller's
// environment: a home exported in the shell would be shared by every test and
// removed at the end.
const juce::File& processFolder()
{
    static const juce::File folder = [] {
        auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                           .getChildFile ("prismal-test-XXXXXX")
                           .getFullPathName();
        std::vector<char> name (pattern.toRawUTF8(), pattern.toRawUTF8() + pattern.getNumBytesAsUTF8() + 1);
        juce::File f (::mkdtemp (name.data()) != nullptr ? juce::String (name.data())
                                                         : pattern.replace ("XXXXXX", juce::String (::getpid())));
        f.createDirectory();
        return f;
    }();
    return folder;
}

juce::File current;

void point (const char* variable, const juce::File& f)
{
    ::setenv (variable, f.getFullPathName().toRawUTF8(), 1);
}
} // namespace

juce::File home()
{
    if (current == juce::File())
        startFreshHome();
    return current;
}

void startFreshHome()
{
    current = processFolder().getNonexistentChildFile ("home", "", false);
    current.createDirectory();
    point ("PRISMAL_RIMFOLD_HOME", current);
    // Nor the machine's installed applications and their associations:
    // the share menu's search sees only what a test puts here.
    point ("XDG_DATA_HOME", current.getChildFile ("data"));
    point ("XDG_CONFIG_HOME", current.getChildFile ("config"));
    point ("XDG_CONFIG_DIRS", current.getChildFile ("etc-xdg"));
    point ("XDG_DATA_DIRS", current.getChildFile ("share"));
    ::unsetenv ("XDG_CURRENT_DESKTOP");
}

void removeHomes()
{
    // Not File::deleteRecursively: it takes a socket (the instance socket of
    // a program a test started) for a folder, fails on it and keeps the tree.
    std::error_code ignored;
    std::filesystem::remove_all (processFolder().getFullPathName().toStdString(), ignored);
    current = juce::File();
}

juce::File freshFolder (const juce::String& name)
{
    auto f = home().getNonexistentChildFile (name, "", false);
    f.createDirectory();
    return f;
}
} // namespace sx::test
