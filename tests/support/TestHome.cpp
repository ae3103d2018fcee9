#include "tests/support/TestHome.h"

#include <cstdlib>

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
        auto f = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getNonexistentChildFile ("prismal-test-" + juce::String (juce::Time::currentTimeMillis()), "", false);
        f.createDirectory();
        ::setenv ("PRISMAL_RIMFOLD_HOME", f.getFullPathName().toRawUTF8(), 1);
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
