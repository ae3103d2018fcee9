#pragma once
// The 8-bit colour picture with alpha on which every CPU effect works.
// Pixels are A, R, G, B bytes (alpha at the lowest address), straight alpha,
// rows top to bottom with no padding; see core/SxPixelWord.h for the word.
#include "core/SxImageAlphaByte.h"
#include "core/SxKernelRect.h"
#include "core/SxPixelWord.h"
#include "core/SxSmartPtr.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdint>

/** A reference-counted colour buffer. Created with count 1; whoever stores a
    pointer calls incRef, whoever drops one calls decRef. No locking. */
class SxImageRgbaBytes : public SxSmartPtr
{
public:
    //==============================================================================
    /** 0 x 0, no pixel block, owns nothing. */
    SxImageRgbaBytes() noexcept = default;
    /** A zero-filled (transparent black) width x height buffer. Throws
        std::bad_alloc for a negative size or one whose pixel count does not fit
        an int. */
    SxImageRgbaBytes (int width, int height);
    /** A new buffer holding a copy of other's pixels. */
    SxImageRgbaBytes (const SxImageRgbaBytes& other);
    /** A new buffer filled from a framework image (defined with the framework
        image adapters). */
    explicit SxImageRgbaBytes (const juce::Image& image);
    SxImageRgbaBytes& operator= (const SxImageRgbaBytes&) = delete;
    ~SxImageRgbaBytes() override;

    /** A new copy (count 1) of buffer, or null when buffer is null. */
    static SxImageRgbaBytes* duplicate (const SxImageRgbaBytes* buffer);

    //==============================================================================
    uint8_t* getPixels() const noexcept { return pixels; }
    int getWidth() const noexcept { return width; }
    int getHeight() const noexcept { return height; }
    bool ownsPixelBlock() const noexcept { return ownsPixels; }
    /** Bytes in the pixel block: width x height x 4, formed in 64 bits. */
    size_t getByteCount() const noexcept { return (size_t) width * (size_t) height * 4; }

    /** Address of row y; not checked. */
    uint8_t* getLinePointer (int y) const noexcept { return pixels + (size_t) y * (size_t) width * 4; }
    /** The pixel word at (x, y), or 0 outside the buffer. */
    uint32_t getPixel (int x, int y) const noexcept;
    /** Writes the pixel word to out when (x, y) is inside; leaves it otherwise. */
    void readPixel (uint32_t& out, int x, int y) const noexcept;
    /** Writes the pixel word at (x, y); not checked. */
    void setPixel (uint32_t word, int x, int y) noexcept;
    /** Copy width x 4 bytes into or out of row y. */
    void copyRowFrom (const void* source, int y) noexcept;
    void copyRowTo (void* destination, int y) const noexcept;
    /** height words of column x, read with getPixel and written with setPixel. */
    void getColumn (uint32_t* words, int x) const noexcept;
    void setColumn (const uint32_t* words, int x) noexcept;
    /** The framework-style rectangle (0, 0, width, height); not a kernel rectangle. */
    juce::Rectangle<float> getBounds() const noexcept;

    //==============================================================================
    void clear() noexcept;
    void fill (uint32_t word) noexcept;
    /** Clips rect to the buffer, then sets every pixel inside to word. */
    void fillRect (SxKernelRect rect, uint32_t word) noexcept;
    /** Red, green and blue become 255 minus the value; alpha stays. */
    void invertColours() noexcept;
    /** Copies the pixels both buffers cover, each addressed with its own width. */
    void copyPixelsFrom (const SxImageRgbaBytes& other) noexcept;
    /** Opaque grey pixels from the mask, over the part both cover. */
    void copyGreyFromAlpha (const SxImageAlphaByte& mask) noexcept;

    // The compositing kernels of core/SxComposite.h, as members.
    /** Source-over of source at the same (x, y), over rect (whole buffer when
        null); the part outside either buffer is skipped. */
    void compositeOver (const SxImageRgbaBytes& source, const SxKernelRect* rect = nullptr) noexcept;
    /** The same with the source alpha scaled by opacity (clamped to 0..1). */
    void compositeOverWithOpacity (const SxImageRgbaBytes& source, const SxKernelRect* rect, float opacity) noexcept;
    /** Source through a mask, in double precision; pixels where mask x source
        alpha is below 255 stay. */
    void compositeThroughMask (const SxImageRgbaBytes& source, const SxImageAlphaByte& mask,
                               const SxKernelRect* rect = nullptr) noexcept;
    /** The word's colour over each pixel, its alpha scaled by the mask value. */
    void fillColourThroughMask (uint32_t word, const SxImageAlphaByte& mask, const SxKernelRect* rect = nullptr) noexcept;
    /** Every pixel put over the colour of word (whole buffer). */
    void flattenOntoColour (uint32_t word) noexcept;
    /** alpha = trunc(alpha x value / 255), mask walked in pixel order. */
    void multiplyAlphaByMask (const SxImageAlphaByte& mask) noexcept;
    /** alpha = trunc(alpha x other alpha / 255) inside rect, clipped to the buffer. */
    void multiplyAlphaByImageAlpha (const SxImageRgbaBytes& other, const SxKernelRect* rect = nullptr) noexcept;

    //==============================================================================
    /** Stores the buffer under name + "_data" (base64 of a zlib image record).
        Refuses (false, nothing written) a side above 32767, which the record's
        16-bit sizes cannot hold. */
    virtual bool saveToPropertySet (juce::PropertySet& set, const juce::String& name) const;
    /** A new buffer (count 1) from name + "_data", or null when the entry is
        missing, empty or damaged. */
    static SxImageRgbaBytes* loadFromPropertySet (const juce::PropertySet& set, const juce::String& name);
    /** A new buffer from an "IMAG" stream (or a bare zlib image record), or
        null when the stream is truncated or damaged. */
    static SxImageRgbaBytes* readFromStream (juce::InputStream& input);

    /** Writes the swap file of that name (a plain name, no folders) in the data
        folder atomically: int16 width, int16 height, the pixels. False, with the
        old file kept, on a failed write, an empty buffer or a side above 32767.
        The buffer is unchanged. */
    bool swapOutToFile (const juce::String& fileName) const;
    /** Replaces the pixels by the swap file's; false, with the buffer
        unchanged, when the file is missing, short or malformed. The file stays. */
    bool swapInFromFile (const juce::String& fileName);
    /** Deletes the swap file of that name (nothing when there is none). */
    static void deleteSwapFile (const juce::String& fileName);

    //==============================================================================
    // Framework image adapters (defined with them).
    /** out becomes a framework image backed by a premultiplied copy of the buffer. */
    void createJuceImage (juce::Image& out) const;
    /** Rewrites the pixels into the framework layout; out shows this block. */
    void convertToJuceImageInPlace (juce::Image& out);
    /** Writes rect (clipped in place to the buffer) premultiplied into image. */
    void copyToJuceImage (juce::Image& image, SxKernelRect& rect) const;

    // Resampling (defined with the resamplers).
    /** The pixel word sampled at (x, y); kind 1 is bilinear. */
    uint32_t sampleInterpolated (int kind, float x, float y) const noexcept;
    /** Replaces the pixels by a scaled copy of the new size (mode 1, 3 or 4). */
    void resize (int newWidth, int newHeight, int mode);
    /** Replaces the pixels by a picture of target's size, covered and centred. */
    void resizeToFill (const SxKernelRect& target, int mode);

    //==============================================================================
    /** Allocates a zero-filled block for a width x height buffer; throws
        std::bad_alloc on a negative or overflowing size. Free with freePixels. */
    static uint8_t* allocatePixels (int width, int height);
    static void freePixels (uint8_t* block) noexcept;

    /** Replaces the pixel block (freeing the old one when owned) by block,
        which must come from allocatePixels; the buffer owns it from now on. */
    void adoptPixels (uint8_t* block, int newWidth, int newHeight) noexcept;

private:
    uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    bool ownsPixels = false;
};
