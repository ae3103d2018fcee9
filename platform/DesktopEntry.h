#pragma once
// The keys of one installed application's desktop entry that the program
// needs, and its command line turned into an argument vector without a
// shell.
#include <juce_core/juce_core.h>

namespace sx
{
struct DesktopEntry
{
    juce::String type, name, exec, icon;
    juce::StringArray mimeTypes; ///< MimeType=, in its order
    bool hidden = false;

    /** Reads the [Desktop Entry] group of file; false when the file cannot be
        read or has no such group. Localised keys are ignored. */
    static bool read (const juce::File& file, DesktopEntry& entry);

    /** True for a usable application: Type=Application, not hidden, with an
        Exec line. */
    bool isLaunchable() const;

    /** The Exec value split into arguments by the quoting rules of desktop
        entries, with path as one whole argument in place of %f, %F, %u and
        %U (added at the end when none appears), %% as a percent sign and
        every other field code dropped. Empty when the line is malformed. */
    static juce::StringArray commandFor (const juce::String& exec, const juce::String& path);
};
} // namespace sx
