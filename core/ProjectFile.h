#pragma once
// A project file: the whole document in the preset layout (VER3: the set, then
// the preview), the set holding the stack state, the colour history, the
// original photo under "ORIG_IMAGE" and the resolution. Read also: VER2 (the
// set at once) and the legacy form (an ignored int32, an XML property list
// ending with a zero byte, then the photo as an "IMAG" stream).
#include "core/SxPropertySet.h"
#include "core/SxSmartPtr.h"

#include <juce_core/juce_core.h>

class SxImageRgbaBytes;

class ProjectFile
{
public:
    /** What a project holds besides the set's other pairs. */
    struct Contents
    {
        /** The stack state and colour history (the photo's own pairs removed). */
        SxPropertySet document;
        SxRef<SxImageRgbaBytes> original;
        double dpiX = 72.0, dpiY = 72.0;
    };

    /** Stores "ORIG_IMAGE" (zlib 9 + base64 image record), "doc_WidthDPI" and
        "doc_HeightDPI" into set; false when the photo cannot be stored. */
    static bool writeDocumentProperties (SxPropertySet& set, const SxImageRgbaBytes& original, double dpiX, double dpiY);
    /** The photo and resolution of set (72 for a missing, non-finite or
        non-positive value); false when it holds no readable photo. */
    static bool readDocumentProperties (const SxPropertySet& set, Contents& contents);

    /** The whole project file for document, original and resolution, with the
        preview of picture, written atomically to target. */
    static bool write (const juce::File& target, const SxPropertySet& document, const SxImageRgbaBytes& original,
                       double dpiX, double dpiY, const SxImageRgbaBytes* picture);

    /** Reads a project of any of the three forms. False, with contents
        unchanged, when the file is missing, truncated, damaged, foreign or
        holds no readable photo. */
    static bool read (const juce::File& file, Contents& contents);
    /** The same over a stream from its start. */
    static bool read (juce::InputStream& in, Contents& contents);
};
