#pragma once
// Settings files ("*.plist", "UserDefaults.settings") stay juce::PropertiesFile
// objects, but the framework's loader reads them with its own XML parser
// (which can hang on a damaged file) and its binary form without checking
// the text. So a file is read first by the untrusted-input parser: a sound
// one is rewritten in the framework's own output form when it differs, a
// damaged one is moved aside as "<name>.damaged" and the settings start empty.
// Saving goes through the framework: a temporary file beside it, fsync, rename;
// one left behind by a save that was cut off is removed at the next open.
#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace sx
{
/** The settings in file (XML; by default saved only when asked), after the
    check above. */
std::unique_ptr<juce::PropertiesFile> openSettingsFile (const juce::File& file, int millisecondsBeforeSaving = -1);

/** The check alone: true when file is missing, or holds (now) a settings
    document the framework reads safely; false when it was moved aside. */
bool prepareSettingsFile (const juce::File& file);
} // namespace sx
