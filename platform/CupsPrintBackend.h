#pragma once
// Printing through the CUPS library: destinations from cupsGetDests2, paper
// sizes from the destination's media list, jobs through cupsPrintFile2. The
// instance options a user saved (lpoptions) go with the job, below ours.
#include "platform/PrintBackend.h"

namespace sx
{
class CupsPrintBackend : public PrintBackend
{
public:
    std::vector<PrintDestination> getDestinations() override;
    std::vector<PrintPaper> getPaperSizes (const juce::String& destination) override;
    bool printFile (const juce::String& destination, const juce::File& file, const juce::String& title,
                    const juce::StringPairArray& options, juce::String& error) override;
};
} // namespace sx
