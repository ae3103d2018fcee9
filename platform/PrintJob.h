#pragma once
// One picture on one page: the job's options (no margins, scaled to fit the
// printable area, centred, turned to landscape when wider than tall) and the
// PNG handed to the printing system in a private temporary file of the
// runtime folder, which is removed whatever the outcome.
#include "platform/PrintBackend.h"

#include <cstdint>
#include <functional>

namespace sx
{
/** What the user chose in the print dialog. */
struct PrintSettings
{
    juce::String destination;
    /** A media name, or empty for the destination's default. */
    juce::String paper;
    int copies = 1;
};

struct PrintJob
{
    /** The job options for a picture of width x height. */
    static juce::StringPairArray options (const PrintSettings& settings, int width, int height);

    /** Writes argb (width x height x 4 bytes A, R, G, B) as a PNG, sends it
        to settings.destination and removes the file again. False with the
        reason in error. */
    static bool print (PrintBackend& backend, const PrintSettings& settings, const uint8_t* argb, int width,
                       int height, const juce::String& title, const juce::File& folder, juce::String& error);
};
} // namespace sx
