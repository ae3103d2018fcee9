// The program's entry point: no display, no start; one instance per user;
// then the framework's main.
#include "app/GenericApplication.h"
#include "app/PrismalPhotoApp.h"
#include "platform/ImmediateExit.h"
#include "platform/SingleInstance.h"
#include "platform/StartDisplay.h"
#include "platform/Utf8Text.h"

#include <clocale>
#include <cstring>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
/** The paths of this start's arguments, made absolute against its folder. */
juce::StringArray openedPaths (int argc, char* argv[])
{
    juce::StringArray paths;
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    for (int i = 1; i < argc; ++i)
    {
        const auto arg = juce::String::fromUTF8 (argv[i]); // already checked by main
        if (arg.isEmpty() || arg.startsWithChar ('-'))
            continue;
        paths.add (juce::File::isAbsolutePath (arg) ? arg : cwd.getChildFile (arg).getFullPathName());
    }
    return paths;
}
} // namespace

int main (int argc, char* argv[])
{
    std::setlocale (LC_NUMERIC, "C");

    // Kept until the framework has connected: closed at once, it would leave
    // a server without clients to reset while the window system connects.
    if (! sx::StartDisplay::claim())
    {
        std::fputs ("prismal-rimfold: cannot open the X display (is DISPLAY set?)\n", stderr);
        return 1;
    }

    // Linux file names need not be UTF-8, and the framework walks past the
    // end of an invalid sequence: every argument is checked (invalid bytes
    // become U+FFFD) before the framework or we turn it into text.
    std::vector<std::string> checked;
    for (int i = 0; i < argc; ++i)
        checked.push_back (sx::repairUtf8 (argv[i], std::strlen (argv[i])));
    std::vector<char*> checkedArgv;
    for (auto& arg : checked)
        checkedArgv.push_back (arg.data());
    checkedArgv.push_back (nullptr);
    argv = checkedArgv.data();

    bool hostStart = false;
    for (int i = 1; i < argc; ++i)
        hostStart = hostStart || GenericApplication::isHostArgument (juce::String::fromUTF8 (argv[i]));

    const auto paths = openedPaths (argc, argv);

    // The plug-in waits for the process it started, so a host start neither
    // hands over to a running instance nor takes the lock.
    if (! hostStart)
    {
        auto* instance = new sx::SingleInstance(); // the running one lives until the process ends
        const auto outcome = instance->claim (paths, [] (const juce::StringArray& args) {
            GenericApplication::queueOpenedPaths (args);
        });
        if (outcome == sx::SingleInstance::Outcome::forwarded)
        {
            delete instance;
            return 0;
        }
    }
    GenericApplication::queueOpenedPaths (paths);

    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* {
        return new PrismalPhotoApp();
    };
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}
