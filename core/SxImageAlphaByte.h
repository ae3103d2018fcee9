#pragma once
// An 8-bit single-channel mask: 0 transparent or unselected, 255 fully on.
#include "core/SxKernelRect.h"
#include "core/SxSmartPtr.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdint>

/** A reference-counted mask buffer, row-major, one byte per pixel, no row
    padding. The kernels read and write values, width and height directly;
    the mask always owns its value block. */
class SxImageAlphaByte : public SxSmartPtr
{
public:
    /** 0 x 0, no values. */
    SxImageAlphaByte() noexcept = default;
    /** A zero-filled width x height mask. Throws std::bad_alloc for a negative
        size or one whose pixel count does not fit an int. */
    SxImageAlphaByte (int width, int height);
    /** A new mask holding a copy of other's values (count 1). */
    SxImageAlphaByte (const SxImageAlphaByte& other);
    SxImageAlphaByte& operator= (const SxImageAlphaByte&) = delete;
    ~SxImageAlphaByte() override;

    uint8_t* getValues() const noexcept { return values; }
    int getWidth() const noexcept { return width; }
    int getHeight() const noexcept { return height; }
    uint8_t* getLinePointer (int y) const noexcept { return values + (size_t) y * (size_t) width; }

    /** Sets every value with trunc(left) <= x <= trunc(right) and
        trunc(top) <= y <= trunc(bottom); the part outside the mask is skipped. */
    void fillRect (const SxKernelRect& rect, uint8_t value) noexcept;

    /** Smallest and largest column and row of the values strictly above
        threshold; (width, height, 0, 0) when there is none. */
    SxKernelRect getBoundsAboveThreshold (uint8_t threshold) const noexcept;

    /** Rotate by a quarter turn; width and height swap. */
    void rotateClockwise();
    void rotateCounterClockwise();

    /** Stores the mask under name + "_data" (base64 of a zlib image record).
        Refuses (false, nothing written) a side above 32767, which the record's
        16-bit sizes cannot hold. */
    virtual bool saveToPropertySet (juce::PropertySet& set, const juce::String& name) const;
    /** A new mask (count 1) from name + "_data", or null when the entry is
        missing, empty or damaged. */
    static SxImageAlphaByte* loadFromPropertySet (const juce::PropertySet& set, const juce::String& name);

    /** An opaque grey framework image of the mask (defined with the framework
        image adapters). */
    void createGreyJuceImage (juce::Image& out) const;

    /** Allocates a zero-filled block for a width x height mask; throws
        std::bad_alloc on a negative or overflowing size. Free with freeValues. */
    static uint8_t* allocateValues (int width, int height);
    static void freeValues (uint8_t* block) noexcept;

    /** Replaces the value block (freeing the old one) by block, which must come
        from allocateValues; the mask owns it from now on. */
    void adoptValues (uint8_t* block, int newWidth, int newHeight) noexcept;

    uint8_t* values = nullptr;
    int width = 0;
    int height = 0;
};
