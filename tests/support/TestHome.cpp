#include "tests/support/TestHome.h"

#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace sx::test
{
juce::File home()
{
    static const juce::File folder = [] {
        if (const char* existing = std::getenv ("PRISMAL_RIMFOLD_HOME"); existing != nullptr && *existing != 0)
        {
            juce::File f (existing);
            f.createDirectory();
            return f;
        }
        // mkdtemp: test processes started by ctest -j in the same millisecond
        // must never share (and then delete) one another's home.
        auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("prismal-test-XXXXXX").getFullPathName();
        std::vector<char> name (pattern.toRawUTF8(), pattern.toRawUTF8() + pattern.getNumBytesAsUTF8() + 1);
        juce::File f (::mkdtemp (name.data()) != nullptr ? juce::String (name.data()) : pattern.replace ("XXXXXX", juce::String (::getpid())));
        f.createDirectory();
        ::setenv ("PRISMAL_RIMFOLD_HOME", f.getFullPathName().toRawUTF8(), 1);
        // Nor the machine's installed applications and their associations:
        // the share menu's search sees only what a test puts here.
        ::setenv ("XDG_CONFIG_HOME", f.getChildFile ("config").getFullPathName().toRawUTF8(), 1);
        ::setenv ("XDG_CONFIG_DIRS", f.getChildFile ("etc-xdg").getFullPathName().toRawUTF8(), 1);
        ::setenv ("XDG_DATA_DIRS", f.getChildFile ("share").getFullPathName().toRawUTF8(), 1);
        ::unsetenv ("XDG_CURRENT_DESKTOP");
        return f;
    }();
    return folder;
}

juce::File freshFolder (const juce::String& name)
{
    auto f = home().getNonexistentChildFile (name, "", false);
    f.createDirectory();
    return f;
}
} // namespace sx::test
