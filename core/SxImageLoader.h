#pragma once
// Image files into pixel buffers: decoding through the platform's photo
// reader, the adapters between buffers and the reader's decoded pictures, and
// the open panel with its remembered folder ("LastDirectory" in the user
// defaults file).
#include "core/SxImageRgbaBytes.h"
#include "platform/PhotoReader.h"

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <functional>

//==============================================================================
// Decoded pictures and buffers

/** A new buffer (count 1) holding the decoded picture, or null when it has no
    pixels. The pixels are copied; photo is unchanged. */
SxImageRgbaBytes* createRgbaBytesFromDecodedPhoto (const sx::DecodedPhoto& photo);

/** A new pixel block (SxImageRgbaBytes::allocatePixels) of width x height x 4
    bytes in the buffer layout, copied from the decoded picture; the caller owns it. */
uint8_t* createRgbaPixelsFromDecodedPhoto (const sx::DecodedPhoto& photo);

/** A decoded picture holding its own copy of the buffer's pixels, for the
    platform's writers; later changes to the buffer do not reach it. */
sx::DecodedPhoto createDecodedPhoto (const SxImageRgbaBytes& buffer);

//==============================================================================
// Loading

/** Decodes a file into a new buffer (count 1), straight alpha, turned
    upright as its EXIF orientation says. metadata, when given, receives the
    format, the upright size, the whole picture's upright size (fullWidth,
    fullHeight: larger only when limits.acceptReduced took a reduced decode),
    the orientation as stored, the resolution (of the upright picture), EXIF
    block and colour profile (its pixel fields stay empty). Returns null on any failure, with a message in error when given:
    missing, empty, folder, unknown, damaged, cut short, or larger than limits. */
SxImageRgbaBytes* decodeImageFile (const juce::File& file, sx::DecodedPhoto* metadata = nullptr,
                                   juce::String* error = nullptr, const sx::PhotoLimits& limits = {});

/** The least size (upright) a reduced decode must keep for a picture whose
    whole upright size is fullWidth x fullHeight. */
using ReducedSize = std::function<juce::Point<int> (int fullWidth, int fullHeight)>;

/** As decodeImageFile, but reduced by the codec where it can (a JPEG by 2, 4
    or 8, as its scaled decode allows) to the smallest such size not below
    neededSize on either side; other formats come at full size. metadata's
    fullWidth and fullHeight give the whole upright size. Much faster than a
    full decode for a preview of a large photo. */
SxImageRgbaBytes* decodeImageFileReduced (const juce::File& file, const ReducedSize& neededSize,
                                          sx::DecodedPhoto* metadata = nullptr, juce::String* error = nullptr,
                                          sx::PhotoLimits limits = {});

/** Bytes from a pack or a store decoded by the photo reader into a
    premultiplied framework image; null when they are not a picture it reads,
    are damaged, or exceed limits. The framework's own PNG loader is never
    used on such bytes: built against the system's libpng it returns from
    libpng's error callback instead of leaving the decoder. */
juce::Image decodeImageBytes (const void* data, size_t size, const sx::PhotoLimits& limits = {});

/** A new buffer of the file, or null when it cannot be read or decoded. */
SxImageRgbaBytes* loadImageFileWithCocoa (const juce::String& path);

//==============================================================================
// The open panel

/** File types the panel accepts, in order. */
juce::StringArray getImageFileTypes();

/** Shows the panel starting in startFolder and returns the chosen file, or an
    empty file on cancel. Runs on the message thread. */
using SxImageOpenPanel = std::function<juce::File (const juce::File& startFolder, const juce::String& filePatterns)>;

/** Replaces the panel (tests); an empty function restores the framework's
    file chooser. */
void setImageOpenPanel (SxImageOpenPanel panel);

/** The folder the next panel starts in: "LastDirectory" when it names a
    folder, else the home folder. */
juce::File getImageOpenPanelStartFolder();

/** Shows the panel; on a choice remembers its folder under "LastDirectory"
    and returns the file, on cancel returns an empty file and changes nothing. */
juce::File chooseImageFile();

/** Shows the panel and decodes the choice: null on cancel, a 0 x 0 buffer
    when the chosen file cannot be decoded (error, when given, says why). */
SxImageRgbaBytes* chooseAndLoadImage (juce::String* error = nullptr);
