#pragma once
// Preset and project files share one layout: the tag "VER3", the offset and
// length of an embedded 400 x 400 JPEG preview, the property set, then the
// preview. Older files start with "VER2" and the set at once, or are a whole
// XML property list.
#include "core/SxPropertySet.h"

#include <juce_core/juce_core.h>

class SxImageRgbaBytes;

class PresetFile
{
public:
    static constexpr juce::int32 ver3Tag = 0x33524556;
    static constexpr juce::int32 ver2Tag = 0x32524556;
    static constexpr int previewSide = 400;

    /** The preview of picture: scaled to cover the square keeping its aspect,
        centred with the overflow cut equally off both sides, drawn over opaque
        black and then laid over translucent grey (127, 127, 127, 127), so
        transparent parts show the grey. A null or empty picture gives the grey
        over black. A new buffer (count 1). */
    static SxImageRgbaBytes* makePreview (const SxImageRgbaBytes* picture);

    /** The whole VER3 file for look and picture: the set (plain, or "CPRP" when
        compressed) and the preview's JPEG are made first, then the header with
        both numbers is written ahead of them. False when encoding fails. */
    static bool writeToStream (juce::OutputStream& out, const SxPropertySet& look, const SxImageRgbaBytes* picture,
                               bool compressed = false);
    /** The same into target through the atomic writer: on failure the old
        file stays whole and false comes back. */
    static bool write (const juce::File& target, const SxPropertySet& look, const SxImageRgbaBytes* picture,
                       bool compressed = false);

    /** Reads a VER3, VER2 or XML property-list preset and merges its pairs into
        look. False, with look unchanged, when the file is missing, truncated,
        damaged or of another kind. */
    static bool read (const juce::File& file, SxPropertySet& look);
    /** The same over bytes held in memory (a built-in preset of the pack). */
    static bool readBytes (const void* data, size_t size, SxPropertySet& look);
    /** The set of an XML property-list file; empty when it does not parse. */
    static SxPropertySet readPropertySetFromXmlFile (const juce::File& file);

    /** The file for a name the user typed, in folder with extension (".pre"),
        or a null file when the name cannot be a plain file name there: empty,
        "." or "..", holding a separator or a control character, or one that
        would leave the folder. */
    static juce::File fileForName (const juce::File& folder, const juce::String& name, const juce::String& extension);
};
