#pragma once
// The printing system as the application sees it: its destinations, their
// paper sizes and the submission of one file with its options. The program
// talks to CUPS (CupsPrintBackend); tests put a recording one in its place.
#include <juce_core/juce_core.h>

#include <vector>

namespace sx
{
struct PrintDestination
{
    /** The queue name, with "/instance" for an instance. */
    juce::String name;
    bool isDefault = false;
};

struct PrintPaper
{
    /** The paper's media name ("iso_a4_210x297mm"), passed as "media". */
    juce::String media;
    /** The text shown for it. */
    juce::String label;
    bool isDefault = false;
};

class PrintBackend
{
public:
    virtual ~PrintBackend() = default;

    /** Every destination, the default one first; empty when no scheduler
        answers or no printer is set up. */
    virtual std::vector<PrintDestination> getDestinations() = 0;
    /** The paper sizes a destination offers (possibly none). */
    virtual std::vector<PrintPaper> getPaperSizes (const juce::String& destination) = 0;
    /** Sends file as one job; false with the system's reason in error. */
    virtual bool printFile (const juce::String& destination, const juce::File& file, const juce::String& title,
                            const juce::StringPairArray& options, juce::String& error) = 0;
};
} // namespace sx
