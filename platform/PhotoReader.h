#pragma once
// Decoding of image files on Linux: libjpeg-turbo, libpng, libtiff, openjpeg,
// libraw (thread-safe build) and stb_image for BMP and PSD; EXIF, orientation
// and resolution from the JPEG markers, elsewhere through exiv2. Pixels come
// out as straight-alpha A, R, G, B bytes, rows packed, in the order stored
// (no auto-rotation), converted to sRGB from an embedded colour profile
// (Little CMS, perceptual) since nothing on Linux draws colour-managed.
// Every decoder may run on any thread; nothing is shared.
#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>

namespace sx
{
enum class PhotoFormat
{
    unknown,
    jpeg,
    png,
    tiff,
    bmp,
    psd,
    jpeg2000,
    cameraRaw
};

/** Checked against the declared size before any pixel memory is taken. */
struct PhotoLimits
{
    int maxSide = 65535;
    juce::int64 maxPixels = 200000000;
    /** Threads for converting colours from an embedded profile; 0 uses
        every core. */
    int maxThreads = 0;
    /** When set, a JPEG is decoded reduced by 8, 4 or 2 (the codec's own
        scaled decode, sides rounded up): the largest of these for which it
        returns true, given the reduced sides, the full sides (both as
        stored) and the EXIF orientation; at full size when it accepts none.
        Other formats always decode at full size. */
    std::function<bool (int reducedWidth, int reducedHeight, int fullWidth, int fullHeight, int orientation)>
        acceptReduced;
};

/** A decoded picture with the metadata the application keeps of a photo. */
struct DecodedPhoto
{
    int width = 0;
    int height = 0;
    /** The sides of the whole picture as stored; larger than width and
        height when the decode was reduced (PhotoLimits::acceptReduced). */
    int fullWidth = 0;
    int fullHeight = 0;
    /** width × height × 4 bytes A, R, G, B, straight alpha; points into
        ownedPixels or into the memory the caller's allocator handed out. */
    uint8_t* pixels = nullptr;
    juce::HeapBlock<uint8_t> ownedPixels;

    PhotoFormat format = PhotoFormat::unknown;
    /** True when the file has alpha (a channel or tRNS) and some pixel is
        below opaque. */
    bool hasAlpha = false;
    /** EXIF orientation 1..8 as stored; the pixels are never rotated. */
    int orientation = 1;
    /** Dots per inch; 0 when the file states none. */
    double dpiX = 0.0;
    double dpiY = 0.0;
    /** The EXIF block in TIFF layout (for a JPEG the bytes after "Exif\0\0"
        exactly as stored), or empty. */
    juce::MemoryBlock exif;
    /** The colour profile embedded in the file, as stored, or empty. */
    juce::MemoryBlock iccProfile;
    /** True when the pixels were converted from iccProfile to sRGB; false when
        there was none, it already described sRGB, or it could not be used
        (the reason is logged) and the pixels are taken as sRGB. */
    bool colourConverted = false;
};

/** Hands out width × height × 4 bytes for the decoder to fill, or null when
    it cannot; may throw std::bad_alloc, which the reader reports as failure. */
using PixelAllocator = std::function<uint8_t* (int width, int height)>;

struct PhotoReader
{
    /** Sets exiv2 up once per process (muted log, the XMP toolkit); every
        user of exiv2 (the reader, the photo writer) calls it first. */
    static void initialiseMetadataLibrary();

    /** Extensions the open panel offers, in its order. */
    static juce::StringArray openPanelExtensions();

    /** True for the camera-raw extensions "NEF" and "CR2" (any case). */
    static bool isCameraRawPath (const juce::String& path);

    /** The format by the file's first bytes; camera raw by the path. */
    static PhotoFormat detectFormat (const void* data, size_t size, const juce::String& path);

    /** Reads and decodes a file. On failure returns false with a message in
        error; out then holds no pixels (a half-filled picture is never
        reported as success). A JPEG (Huffman-coded), PNG or TIFF whose data
        is too short for its declared size is refused as cut short before
        the picture's memory is taken. Without an allocator the pixels go
        into out.ownedPixels. */
    static bool readFile (const juce::File& file, DecodedPhoto& out, juce::String& error,
                          const PixelAllocator& allocate = {}, const PhotoLimits& limits = {});

    /** The same over bytes in memory; path only names the file (camera-raw
        extension, messages). */
    static bool readMemory (const void* data, size_t size, const juce::String& path,
                            DecodedPhoto& out, juce::String& error,
                            const PixelAllocator& allocate = {}, const PhotoLimits& limits = {});
};
} // namespace sx
