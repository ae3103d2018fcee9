// Build-time generator of the resource pack's built-in content.
//   contentgen PACK [--threads N]   draws every item and writes the pack
//   contentgen --check PACK         reads every group back through the reader
//   contentgen --sheets DIR         numbered contact sheets and one in context
#include "content/ContentPack.h"
#include "content/ContentSheets.h"
#include "core/SxParallel.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <clocale>
#include <cstdio>

int main (int argc, char** argv)
{
    std::setlocale (LC_NUMERIC, "C");
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (argv[i]);
    const int threadsAt = args.indexOf ("--threads");
    if (threadsAt >= 0 && threadsAt + 1 < args.size())
    {
        sx::setStripThreadLimit (args[threadsAt + 1].getIntValue());
        args.removeRange (threadsAt, 2);
    }
    if (args.size() != 1 && args.size() != 2)
    {
        std::fprintf (stderr, "usage: contentgen PACK [--threads N] | --check PACK | --sheets DIR\n");
        return 2;
    }
    // The check drives the reader through a main component; no window opens.
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
    juce::ScopedJuceInitialiser_GUI gui;
    const auto cwd = juce::File::getCurrentWorkingDirectory();

    if (args[0] == "--check" && args.size() == 2)
    {
        const auto problems = sx::content::checkContentPack (cwd.getChildFile (args[1]));
        if (problems.isNotEmpty())
        {
            std::fprintf (stderr, "%s\n", problems.toRawUTF8());
            return 1;
        }
        return 0;
    }
    if (args[0] == "--sheets" && args.size() == 2)
        return sx::content::writeContentSheets (cwd.getChildFile (args[1])) ? 0 : 1;
    if (args.size() != 1)
        return 2;

    const auto started = std::chrono::steady_clock::now();
    const auto pack = sx::content::buildContent();
    juce::String problem;
    const auto target = cwd.getChildFile (args[0]);
    if (! writeResourcePack (target, 1, pack.groups, pack.optionTexts, &problem))
    {
        std::fprintf (stderr, "cannot write %s: %s\n", target.getFullPathName().toRawUTF8(), problem.toRawUTF8());
        return 1;
    }
    const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
    std::printf ("%s: %.1f MB in %.1f s\n", target.getFileName().toRawUTF8(), (double) target.getSize() / 1e6, seconds);
    return 0;
}
