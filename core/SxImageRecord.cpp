// The stored forms of the pixel buffers: the image record inside a property
// set (base64 of a zlib stream), the "IMAG" stream and the swap file. All
// readers treat their input as untrusted: sizes are checked before anything
// is allocated beyond what the input has delivered.
#include "core/SxBase64.h"
#include "core/SxImageAlphaByte.h"
#include "core/SxImageRgbaBytes.h"
#include "core/SxPropertySet.h"
#include "core/SxZlib.h"

#include "platform/AppPaths.h"
#include "platform/AtomicFile.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace
{
constexpr int maxRecordSide = 32767; // the record's sizes are signed 16-bit
constexpr int imagTag = 0x47414D49;  // "IMAG"
constexpr int recordHeaderSize = 5;

bool fitsRecord (int w, int h) noexcept { return w >= 0 && h >= 0 && w <= maxRecordSide && h <= maxRecordSide; }

void putInt16 (uint8_t* p, int v) noexcept
{
    p[0] = (uint8_t) (v & 0xFF);
    p[1] = (uint8_t) ((v >> 8) & 0xFF);
}
int getInt16 (const uint8_t* p) noexcept { return (int) (int16_t) (uint16_t) (p[0] | (p[1] << 8)); }

// [flag 0][int16 width][int16 height][values], compressed at level 9 and
// stored as the framework's base64 text under name + "_data".
bool saveRecord (juce::PropertySet& set, const juce::String& name, const uint8_t* values, int w, int h, int bytesPerPixel)
{
    if (! fitsRecord (w, h))
        return false;
    const size_t valueBytes = (size_t) w * (size_t) h * (size_t) bytesPerPixel;
    juce::MemoryBlock record (recordHeaderSize + valueBytes);
    auto* p = static_cast<uint8_t*> (record.getData());
    p[0] = 0;
    putInt16 (p + 1, w);
    putInt16 (p + 3, h);
    if (valueBytes > 0)
        std::memcpy (p + recordHeaderSize, values, valueBytes);

    juce::MemoryBlock compressed;
    if (! sx::zlibCompress (record.getData(), record.getSize(), 9, compressed))
        return false;
    setStringProperty (set, name + "_data", compressed.toBase64Encoding());
    return true;
}

struct RecordContent
{
    int flag = 0, width = 0, height = 0;
    uint8_t* block = nullptr; // malloc'd, width x height x bytesPerPixel
};

// Reads an image record from a zlib stream: the sizes must be positive and the
// stream must deliver every value and end with a valid check value. The block
// grows as data arrives, so a short stream claiming a huge size costs little.
bool readRecord (sx::ZlibReader& z, int bytesPerPixel, size_t pixelLimitBytes, RecordContent& out)
{
    uint8_t header[recordHeaderSize];
    if (z.read (header, sizeof (header)) != sizeof (header))
        return false;
    const int w = getInt16 (header + 1), h = getInt16 (header + 3);
    if (w <= 0 || h <= 0)
        return false;
    const size_t total = (size_t) w * (size_t) h * (size_t) bytesPerPixel;
    if (total > pixelLimitBytes)
        return false;

    size_t capacity = std::min<size_t> (total, 1 << 22), got = 0;
    auto* block = static_cast<uint8_t*> (std::malloc (capacity));
    if (block == nullptr)
        return false;
    for (;;)
    {
        got += z.read (block + got, capacity - got);
        if (got < capacity || capacity == total)
            break;
        const size_t bigger = std::min (total, capacity * 2);
        auto* grown = static_cast<uint8_t*> (std::realloc (block, bigger));
        if (grown == nullptr)
            break;
        block = grown;
        capacity = bigger;
    }
    if (got != total || ! z.endsCleanly())
    {
        std::free (block);
        return false;
    }
    out = { header[0], w, h, block };
    return true;
}

constexpr size_t unlimited = ~(size_t) 0;

// Swap files are plain names inside the data folder, never paths.
bool isPlainFileName (const juce::String& name)
{
    return name.isNotEmpty() && name != "." && name != ".." && ! name.containsAnyOf ("/\\")
           && ! name.containsChar (0);
}

juce::File swapFileFor (const juce::String& name) { return sx::AppPaths::dataFolder().getChildFile (name); }

// Decodes the base64 text under name + "_data" and reads its record.
bool loadRecord (const juce::PropertySet& set, const juce::String& name, int bytesPerPixel, RecordContent& out)
{
    const auto text = set.getValue (name + "_data");
    if (text.isEmpty())
        return false;
    juce::MemoryBlock compressed;
    if (! sx::decodeBase64Block (text, compressed))
        return false;
    sx::ZlibReader z (compressed.getData(), compressed.getSize());
    return readRecord (z, bytesPerPixel, unlimited, out);
}
} // namespace

//==============================================================================
bool SxImageRgbaBytes::saveToPropertySet (juce::PropertySet& set, const juce::String& name) const
{
    return saveRecord (set, name, pixels, width, height, 4);
}

SxImageRgbaBytes* SxImageRgbaBytes::loadFromPropertySet (const juce::PropertySet& set, const juce::String& name)
{
    RecordContent record;
    if (! loadRecord (set, name, 4, record))
        return nullptr;
    // A non-zero flag marks pixels stored in the opposite byte order.
    if (record.flag != 0)
    {
        auto* p = reinterpret_cast<uint32_t*> (record.block);
        for (size_t i = 0, n = (size_t) record.width * (size_t) record.height; i < n; ++i)
            p[i] = juce::ByteOrder::swap (p[i]);
    }
    auto* image = new SxImageRgbaBytes();
    image->adoptPixels (record.block, record.width, record.height);
    return image;
}

bool SxImageAlphaByte::saveToPropertySet (juce::PropertySet& set, const juce::String& name) const
{
    return saveRecord (set, name, values, width, height, 1);
}

SxImageAlphaByte* SxImageAlphaByte::loadFromPropertySet (const juce::PropertySet& set, const juce::String& name)
{
    RecordContent record;
    if (! loadRecord (set, name, 1, record))
        return nullptr;
    auto* mask = new SxImageAlphaByte();
    mask->adoptValues (record.block, record.width, record.height);
    return mask;
}

//==============================================================================
SxImageRgbaBytes* SxImageRgbaBytes::readFromStream (juce::InputStream& input)
{
    const auto start = input.getPosition();
    RecordContent record;
    bool ok = false;

    uint8_t tag[4];
    if (input.read (tag, 4) == 4 && (int) juce::ByteOrder::littleEndianInt (tag) == imagTag)
    {
        const int count = input.readInt();
        const auto remaining = input.getNumBytesRemaining();
        if (count <= recordHeaderSize || (remaining >= 0 && count > remaining))
            return nullptr;
        sx::ZlibReader z (input, count);
        ok = readRecord (z, 4, unlimited, record);
        // The stream goes on after the counted bytes whatever they held.
        input.setPosition (start + 8 + count);
    }
    else
    {
        input.setPosition (start);
        sx::ZlibReader z (input);
        ok = readRecord (z, 4, unlimited, record);
        z.returnUnusedInput();
    }
    if (! ok)
        return nullptr;

    auto* image = new SxImageRgbaBytes();
    image->adoptPixels (record.block, record.width, record.height);
    return image;
}

//==============================================================================
bool SxImageRgbaBytes::swapOutToFile (const juce::String& fileName) const
{
    if (! isPlainFileName (fileName) || pixels == nullptr || width <= 0 || height <= 0 || ! fitsRecord (width, height))
        return false;
    return sx::writeFileAtomically (swapFileFor (fileName), [this] (juce::OutputStream& out) {
        return out.writeShort ((short) width) && out.writeShort ((short) height)
               && out.write (pixels, getByteCount());
    });
}

bool SxImageRgbaBytes::swapInFromFile (const juce::String& fileName)
{
    if (! isPlainFileName (fileName))
        return false;
    juce::FileInputStream in (swapFileFor (fileName));
    if (! in.openedOk() || in.getTotalLength() < 4)
        return false;
    const int w = in.readShort(), h = in.readShort();
    if (w <= 0 || h <= 0)
        return false;
    const auto bytes = (juce::int64) w * h * 4;
    if (in.getNumBytesRemaining() < bytes)
        return false;

    auto* block = allocatePixels (w, h);
    for (juce::int64 done = 0; done < bytes;)
    {
        const int chunk = (int) std::min<juce::int64> (bytes - done, 1 << 28);
        if (in.read (block + done, chunk) != chunk)
        {
            freePixels (block);
            return false;
        }
        done += chunk;
    }
    adoptPixels (block, w, h);
    return true;
}

void SxImageRgbaBytes::deleteSwapFile (const juce::String& fileName)
{
    if (isPlainFileName (fileName))
        swapFileFor (fileName).deleteFile();
}
