/*
 * Saves and loads whole projects by packing the photo and its resolution into the same property
 * set that carries the document. write copies the document, adds these entries through
 * writeDocumentProperties and leaves layout and atomic saving to PresetFile. read picks the form
 * by the leading tag, then gets the photo either from the set or, in the legacy form, from the
 * stream behind the XML text. It gathers everything in a local Contents and assigns the caller's
 * only at the end.
 */
#include "core/ProjectFile.h"

#include "core/PresetFile.h"
#include "core/SxImageRgbaBytes.h"
#include "core/SxXmlReader.h"

#include <libdeflate.h>

#include <cmath>

namespace
{
const char* const originalKey = "ORIG_IMAGE";

/** The photo's entry as the image record writer makes it (base64 of the zlib
    stream, level 9, of flag 0, int16 width, int16 height, the pixels), with
    libdeflate doing the compression: the photo of a project is the largest
    record there is, and zlib's own level 9 takes many seconds over it. */
bool storePhoto (SxPropertySet& set, const SxImageRgbaBytes& photo)
{
    const int w = photo.getWidth(), h = photo.getHeight();
    // Width and height are stored as int16, so 32767 is the largest side the record can state.
    if (w < 0 || h < 0 || w > 32767 || h > 32767)
        return false;
    auto* compressor = libdeflate_alloc_compressor (9);
    // With no compressor the image class stores the record itself, here and when compression
    // yields nothing.
    if (compressor == nullptr)
        return photo.saveToPropertySet (set, originalKey);

    juce::MemoryBlock record (5 + photo.getByteCount());
    auto* p = static_cast<uint8_t*> (record.getData());
    p[0] = 0;
    // Low byte first: a width of 4000 (0x0FA0) is stored as 0xA0, 0x0F.
    p[1] = (uint8_t) (w & 0xFF);
    p[2] = (uint8_t) (w >> 8);
    p[3] = (uint8_t) (h & 0xFF);
    p[4] = (uint8_t) (h >> 8);
    if (photo.getByteCount() > 0)
        std::memcpy (p + 5, photo.getPixels(), photo.getByteCount());
    juce::MemoryBlock compressed (libdeflate_zlib_compress_bound (compressor, record.getSize()));
    const size_t size =
        libdeflate_zlib_compress (compressor, record.getData(), record.getSize(), compressed.getData(), compressed.getSize());
    libdeflate_free_compressor (compressor);
    if (size == 0)
        return photo.saveToPropertySet (set, originalKey);
    compressed.setSize (size);
    // The raw record is as large as the photo, so it is freed before the base64 text takes its own
    // memory.
    record.reset();
    set.setValue (juce::String (originalKey) + "_data", compressed.toBase64Encoding());
    return true;
}

double resolutionOf (const SxPropertySet& set, const char* key)
{
    const double value = set.getDoubleValue (key, 72.0);
    return std::isfinite (value) && value > 0.0 ? value : 72.0;
}

/** The legacy document: XML text up to its zero byte, read in pieces so a file
    without one ends at its end instead of filling memory first. */
bool readLegacyDocument (juce::InputStream& in, SxPropertySet& document)
{
    juce::MemoryOutputStream text;
    char chunk[4096];
    for (;;)
    {
        const auto start = in.getPosition();
        const int n = in.read (chunk, sizeof (chunk));
        if (n <= 0)
            return false;
        if (const void* zero = std::memchr (chunk, 0, (size_t) n))
        {
            // The last piece may hold the first bytes of the photo too, so the stream goes back to
            // just after the zero. A piece that starts at 4 with its zero at index 1000 adds 1000
            // bytes of text and resumes at 1005.
            const auto used = (int) (static_cast<const char*> (zero) - chunk);
            text.write (chunk, (size_t) used);
            in.setPosition (start + used + 1);
            break;
        }
        text.write (chunk, (size_t) n);
    }
    auto xml = sx::parseXmlBytes (text.getData(), text.getDataSize());
    if (xml == nullptr)
        return false;
    document.restoreFromXml (*xml);
    return true;
}
} // namespace

bool ProjectFile::writeDocumentProperties (SxPropertySet& set, const SxImageRgbaBytes& original, double dpiX, double dpiY)
{
    if (! storePhoto (set, original))
        return false;
    set.setValue ("doc_WidthDPI", juce::String (dpiX));
    set.setValue ("doc_HeightDPI", juce::String (dpiY));
    return true;
}

bool ProjectFile::readDocumentProperties (const SxPropertySet& set, Contents& contents)
{
    auto photo = SxRef<SxImageRgbaBytes>::adopt (SxImageRgbaBytes::loadFromPropertySet (set, originalKey));
    if (! photo)
        return false;
    // contents changes only from here on, once the photo is loaded. Its document is left alone,
    // which matters because read passes that same document in as set.
    contents.original = photo;
    contents.dpiX = resolutionOf (set, "doc_WidthDPI");
    contents.dpiY = resolutionOf (set, "doc_HeightDPI");
    return true;
}

bool ProjectFile::write (const juce::File& target, const SxPropertySet& document, const SxImageRgbaBytes& original,
                         double dpiX, double dpiY, const SxImageRgbaBytes* picture)
{
    // Works on a copy, so the caller's document does not take on the photo's entries.
    SxPropertySet set (document);
    if (! writeDocumentProperties (set, original, dpiX, dpiY))
        return false;
    return PresetFile::write (target, set, picture, false);
}

bool ProjectFile::read (const juce::File& file, Contents& contents)
{
    juce::FileInputStream in (file);
    return in.openedOk() && read (in, contents);
}

bool ProjectFile::read (juce::InputStream& in, Contents& contents)
{
    char tagBytes[4];
    if (in.read (tagBytes, 4) != 4)
        return false;
    const auto tag = (juce::int32) juce::ByteOrder::littleEndianInt (tagBytes);

    Contents read;
    if (tag == PresetFile::ver3Tag || tag == PresetFile::ver2Tag)
    {
        char skipped[8];
        if (tag == PresetFile::ver3Tag && in.read (skipped, 8) != 8)
            return false;
        if (! read.document.readBinaryStream (in) || ! readDocumentProperties (read.document, read))
            return false;
    }
    else
    {
        // Any other first four bytes count as the legacy form's ignored int32. The text must be
        // read first, since that leaves the stream at the photo.
        if (! readLegacyDocument (in, read.document))
            return false;
        read.original = SxRef<SxImageRgbaBytes>::adopt (SxImageRgbaBytes::readFromStream (in));
        if (! read.original)
            return false;
        read.dpiX = resolutionOf (read.document, "doc_WidthDPI");
        read.dpiY = resolutionOf (read.document, "doc_HeightDPI");
    }
    // The photo lives on in contents.original; its text would only weigh.
    read.document.removeValue (juce::String (originalKey) + "_data");
    contents.document = read.document;
    contents.original = read.original;
    contents.dpiX = read.dpiX;
    contents.dpiY = read.dpiY;
    return true;
}
