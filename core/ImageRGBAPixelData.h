#pragma once
// The framework image adapters: an SxImageRgbaBytes shown as a juce::Image,
// either as a premultiplied copy or as a view of the buffer's own block.
#include "core/SxImageRgbaBytes.h"

#include <juce_graphics/juce_graphics.h>

/** Pixel data of a framework image made from a buffer: a premultiplied copy in
    the framework's B, G, R, A order, in a block of its own. Independent of the
    buffer once made; a clone copies this block. */
class ImageRGBAPixelData : public juce::ImagePixelData
{
public:
    explicit ImageRGBAPixelData (const SxImageRgbaBytes& source);
    ~ImageRGBAPixelData() override;

    std::unique_ptr<juce::LowLevelGraphicsContext> createLowLevelContext() override;
    juce::ImagePixelData::Ptr clone() override;
    std::unique_ptr<juce::ImageType> createType() const override;
    void initialiseBitmapData (juce::Image::BitmapData& data, int x, int y,
                               juce::Image::BitmapData::ReadWriteMode mode) override;

    const uint8_t* getBlock() const noexcept { return block; }

    /** A, R, G, B to premultiplied B, G, R, A with trunc(c x (a / 255)) in
        single precision, the rounding of this copy; argb may equal bgra. */
    static void premultiplyRow (const uint8_t* argb, uint8_t* bgra, int count) noexcept;
    /** The same, written straight from the formula (for tests and benchmarks). */
    static void premultiplyRowReference (const uint8_t* argb, uint8_t* bgra, int count) noexcept;

private:
    ImageRGBAPixelData (const ImageRGBAPixelData& other);

    int pixelStride = 4;
    int lineStride = 0;
    uint8_t* block = nullptr;

    JUCE_LEAK_DETECTOR (ImageRGBAPixelData)
};

/** Pixel data that shows the buffer's own block, which the caller has turned
    into the framework layout (SxImageRgbaBytes::convertToJuceImageInPlace).
    Holds a reference on the buffer; clones share it. Resizing or swapping the
    buffer invalidates every image over it. */
class ImageRGBAPixelDataNoCopy : public juce::ImagePixelData
{
public:
    explicit ImageRGBAPixelDataNoCopy (SxImageRgbaBytes& source);
    ~ImageRGBAPixelDataNoCopy() override;

    std::unique_ptr<juce::LowLevelGraphicsContext> createLowLevelContext() override;
    juce::ImagePixelData::Ptr clone() override;
    std::unique_ptr<juce::ImageType> createType() const override;
    void initialiseBitmapData (juce::Image::BitmapData& data, int x, int y,
                               juce::Image::BitmapData::ReadWriteMode mode) override;

private:
    int pixelStride = 4;
    int lineStride = 0;
    SxRef<SxImageRgbaBytes> source;

    JUCE_LEAK_DETECTOR (ImageRGBAPixelDataNoCopy)
};
