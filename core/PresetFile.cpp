/*
 * Writes and reads presets made of a 12-byte header, a property set and a JPEG preview. On the way
 * out, makePreview draws the picture, rgbImageOf prepares it for the JPEG writer, and
 * writeToStream joins the parts, so write hands the atomic writer a finished block. On the way in,
 * read and readBytes look at the first four bytes and choose readTaggedSet or readXmlSet. Both of
 * these parse into a set of their own and merge it only after success.
 */
#include "core/PresetFile.h"

#include "core/SxImageRgbaBytes.h"
#include "core/SxResample.h"
#include "core/SxXmlReader.h"
#include "platform/AtomicFile.h"
#include "platform/ImageWriter.h"

namespace
{
// XML presets are small; a file far beyond this is not one.
constexpr juce::int64 maxXmlPresetBytes = 64 * 1024 * 1024;

bool readTaggedSet (juce::InputStream& in, juce::int32 tag, SxPropertySet& look)
{
    // The tag is already consumed. VER2 goes straight to its set, while VER3 has 8 more header
    // bytes to pass over; a short read here means a truncated file.
    if (tag == PresetFile::ver3Tag)
    {
        // The preview's offset and length; the set follows them.
        char skipped[8];
        if (in.read (skipped, 8) != 8)
            return false;
    }
    // A stream that fails halfway leaves its pairs in this temporary set, so look is not half
    // changed.
    SxPropertySet read;
    if (! read.readBinaryStream (in))
        return false;
    look.getAllProperties().addArray (read.getAllProperties());
    return true;
}

bool readXmlSet (const void* data, size_t size, SxPropertySet& look)
{
    auto xml = sx::parseXmlBytes (data, size);
    if (xml == nullptr)
        return false;
    SxPropertySet read;
    read.restoreFromXml (*xml);
    look.getAllProperties().addArray (read.getAllProperties());
    return true;
}

juce::Image rgbImageOf (const SxImageRgbaBytes& picture)
{
    // The JPEG keeps colour only; alpha is left behind here.
    juce::Image image (juce::Image::RGB, picture.getWidth(), picture.getHeight(), false);
    juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < picture.getHeight(); ++y)
    {
        // Pixels are A, R, G, B bytes, so src[1] to src[3] are the colour. The loops write each
        // pixel, which is needed because the image was created uncleared.
        const auto* src = picture.getLinePointer (y);
        for (int x = 0; x < picture.getWidth(); ++x, src += 4)
            reinterpret_cast<juce::PixelRGB*> (data.getPixelPointer (x, y))->setARGB (255, src[1], src[2], src[3]);
    }
    return image;
}
} // namespace

SxImageRgbaBytes* PresetFile::makePreview (const SxImageRgbaBytes* picture)
{
    const int side = previewSide;
    SxRef<SxImageRgbaBytes> drawn = SxRef<SxImageRgbaBytes>::adopt (new SxImageRgbaBytes (side, side));
    drawn->fill (sx::makePixelWord (255, 0, 0, 0));
    if (picture != nullptr && picture->getWidth() > 0 && picture->getHeight() > 0)
    {
        // The shorter side fills the square and the longer one overflows. A picture of 800 x 400
        // has aspect 2, so w becomes 800 and h stays 400.
        const double aspect = (double) picture->getWidth() / (double) picture->getHeight();
        int w = side, h = side;
        if ((double) side / aspect < (double) side)
            w = juce::jmax (1, (int) ((double) side * aspect));
        else
            h = juce::jmax (1, (int) ((double) side / aspect));
        // The offset goes negative on the overflowing axis: w = 800 gives x = -200 and a right
        // edge of 599, so 200 columns fall outside on each side.
        const int x = (side - w) / 2, y = (side - h) / 2;
        drawRgbaImageScaled (*drawn, *picture, SxKernelRect::ofSize (picture->getWidth(), picture->getHeight()),
                             { (float) x, (float) y, (float) (x + w - 1), (float) (y + h - 1) }, sx::resampleBox);
    }
    auto* preview = new SxImageRgbaBytes (side, side);
    preview->fill (sx::makePixelWord (127, 127, 127, 127));
    preview->compositeOver (*drawn);
    return preview;
}

bool PresetFile::writeToStream (juce::OutputStream& out, const SxPropertySet& look, const SxImageRgbaBytes* picture,
                                bool compressed)
{
    // Everything after the header first: the stream cannot go back for it.
    juce::MemoryOutputStream set;
    if (! (compressed ? look.writeBinaryStream (set) : look.writeUncompressedStream (set)))
        return false;
    // adopt takes over the one reference makePreview returns, so the preview is released on each
    // way out.
    SxRef<SxImageRgbaBytes> preview = SxRef<SxImageRgbaBytes>::adopt (makePreview (picture));
    juce::MemoryOutputStream jpeg;
    if (! sx::ImageWriter::writeJpeg (rgbImageOf (*preview), jpeg))
        return false;

    // The header is tag, offset and length, 4 bytes each. A set of 1000 bytes therefore puts the
    // preview at 1012. Both numbers are written as int32, so a file whose end lies past that range
    // is refused before a byte goes out.
    const auto previewOffset = (juce::int64) 12 + (juce::int64) set.getDataSize();
    if (previewOffset + (juce::int64) jpeg.getDataSize() > std::numeric_limits<juce::int32>::max())
        return false;
    return out.writeInt (ver3Tag) && out.writeInt ((int) previewOffset) && out.writeInt ((int) jpeg.getDataSize())
           && out.write (set.getData(), set.getDataSize()) && out.write (jpeg.getData(), jpeg.getDataSize());
}

bool PresetFile::write (const juce::File& target, const SxPropertySet& look, const SxImageRgbaBytes* picture,
                        bool compressed)
{
    juce::MemoryOutputStream bytes;
    if (! writeToStream (bytes, look, picture, compressed))
        return false;
    return sx::writeFileAtomically (target, bytes.getData(), bytes.getDataSize());
}

bool PresetFile::read (const juce::File& file, SxPropertySet& look)
{
    juce::FileInputStream in (file);
    if (! in.openedOk())
        return false;
    char tagBytes[4];
    if (in.read (tagBytes, 4) != 4)
        return false;
    const auto tag = (juce::int32) juce::ByteOrder::littleEndianInt (tagBytes);
    if (tag == ver3Tag || tag == ver2Tag)
        return readTaggedSet (in, tag, look);

    // No tag means XML. The four bytes read are part of its text, so the file is loaded again from
    // the start.
    const auto size = file.getSize();
    if (size > maxXmlPresetBytes)
        return false;
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        return false;
    return readXmlSet (bytes.getData(), bytes.getSize(), look);
}

bool PresetFile::readBytes (const void* data, size_t size, SxPropertySet& look)
{
    if (data == nullptr || size < 4)
        return false;
    const auto tag = (juce::int32) juce::ByteOrder::littleEndianInt (data);
    if (tag == ver3Tag || tag == ver2Tag)
    {
        // The stream reads data in place without a copy, starting after the tag, where read also
        // stands at this point.
        juce::MemoryInputStream in (static_cast<const char*> (data) + 4, size - 4, false);
        return readTaggedSet (in, tag, look);
    }
    return readXmlSet (data, size, look);
}

SxPropertySet PresetFile::readPropertySetFromXmlFile (const juce::File& file)
{
    SxPropertySet set;
    juce::MemoryBlock bytes;
    if (file.getSize() <= maxXmlPresetBytes && file.loadFileAsData (bytes))
        readXmlSet (bytes.getData(), bytes.getSize(), set);
    return set;
}

juce::File PresetFile::fileForName (const juce::File& folder, const juce::String& name, const juce::String& extension)
{
    if (name.isEmpty() || name == "." || name == ".." || name.containsAnyOf ("/\\"))
        return {};
    for (auto c : name)
        if (c < 32 || c == 127)
            return {};
    if (juce::File::createLegalFileName (name) != name)
        return {};
    const auto file = folder.getChildFile (name + extension);
    if (file.getParentDirectory() != folder)
        return {};
    return file;
}
