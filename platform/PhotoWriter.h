#pragma once
// Writing pictures to files on Linux: JPEG (libjpeg-turbo, JFIF density),
// JPEG 2000 (openjpeg), PNG (zlib; libpng for the framework's images; pHYs,
// straight alpha) and TIFF (libtiff's LZW, resolution in inches,
// unassociated alpha), each carrying the picture's resolution and the
// photo's EXIF block (by exiv2), without its old thumbnail, with the saved
// size and orientation 1 (the pixels given are upright). PNG and TIFF are
// compressed on all cores and go to the disk as the rows are done; JPEG and
// JPEG 2000 are encoded in memory first. Every file is written through
// writeFileAtomically, so a failed write leaves an older file as it was.
// Every call may run on any thread.
#include "platform/AtomicFile.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace sx
{
enum class PhotoFileType
{
    jpeg,
    jpeg2000,
    png,
    tiff
};

/** How one picture is written. */
struct PhotoWriteSettings
{
    PhotoFileType type = PhotoFileType::jpeg;
    /** 0..1. JPEG: the encoder's quality. JPEG 2000: 1 is the reversible
        (lossless) transform, below it the irreversible one at a rate falling
        with the quality. Unused by PNG and TIFF. */
    float quality = 0.8f;
    /** Dots per inch; a value that is not above 0 (or not finite) means 72. */
    double dpiX = 72.0;
    double dpiY = 72.0;
    /** The photo's EXIF block in TIFF layout, or empty. JPEG 2000 always gets
        a block, since that is where its resolution goes. */
    juce::MemoryBlock exif;
};

/** Puts the new file on the disk, its bytes coming from writer; the default
    is writeFileAtomically. Tests replace it to fail the way a full disk does
    (set errno, return false). */
using PhotoFileSink = std::function<bool (const juce::File& target, const AtomicWriter& writer)>;

struct PhotoWriter
{
    //==============================================================================
    // Resolution rules shared by the writers

    /** The JFIF densities for resX, resY: each rounded; both 72 when either
        lies outside 1..65535 (or a value is missing or not a number). */
    static std::pair<int, int> jpegDensity (const juce::var& resX, const juce::var& resY);
    /** pHYs pixels per metre: floor (res * 39.3701 + 0.5); both 2835 when
        either value is not above 0. */
    static std::pair<unsigned, unsigned> pngPixelsPerMetre (const juce::var& resX, const juce::var& resY);

    //==============================================================================
    // The framework's images (thumbnails, previews, cached pictures): the
    // resolution comes from the image properties "resX" and "resY", 72 when absent.

    /** quality 0..1 (0.85 when negative). False when encoding failed. */
    static bool writeJpeg (const juce::Image& image, juce::OutputStream& out, float quality = -1.0f);
    static bool writePng (const juce::Image& image, juce::OutputStream& out);

    //==============================================================================
    // Saved photos: width × height × 4 bytes A, R, G, B, straight alpha, rows
    // packed (the layout of the application's pictures). JPEG drops alpha; the
    // other formats keep it when some pixel is below opaque.

    /** The whole file in memory. False with a message in error. */
    static bool encode (const uint8_t* argb, int width, int height, const PhotoWriteSettings& settings,
                        juce::MemoryBlock& file, juce::String& error);

    /** Writes target through sink (atomically by default): PNG and TIFF as
        they are compressed, JPEG and JPEG 2000 once encoded. On failure
        nothing at target has changed and error names the reason. */
    static bool writeFile (const juce::File& target, const uint8_t* argb, int width, int height,
                           const PhotoWriteSettings& settings, juce::String& error, const PhotoFileSink& sink = {});

    /** The same on a worker thread of its own, which immediateExit waits
        for, so a quit right after the choice still leaves a whole file.
        pixelOwner keeps argb alive until the write has ended; done runs on
        the worker with the outcome. */
    static void writeFileInBackground (const juce::File& target, std::shared_ptr<const void> pixelOwner,
                                       const uint8_t* argb, int width, int height, const PhotoWriteSettings& settings,
                                       std::function<void (bool ok, const juce::String& error)> done);

    /** The type for a file name's extension (any case): "jpg", "jpeg", "jp2",
        "png", "tif", "tiff"; false for any other. */
    static bool typeForExtension (const juce::String& extension, PhotoFileType& type);
};
} // namespace sx
