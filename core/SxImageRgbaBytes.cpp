#include "core/SxImageRgbaBytes.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

uint8_t* SxImageRgbaBytes::allocatePixels (int w, int h)
{
    if (w < 0 || h < 0 || (int64_t) w * (int64_t) h > std::numeric_limits<int>::max())
        throw std::bad_alloc();
    const size_t n = (size_t) w * (size_t) h * 4;
    auto* block = static_cast<uint8_t*> (std::calloc (n == 0 ? 4 : n, 1));
    if (block == nullptr)
        throw std::bad_alloc();
    return block;
}

void SxImageRgbaBytes::freePixels (uint8_t* block) noexcept { std::free (block); }

SxImageRgbaBytes::SxImageRgbaBytes (int w, int h)
    : pixels (allocatePixels (w, h)), width (w), height (h), ownsPixels (true) {}

SxImageRgbaBytes::SxImageRgbaBytes (const SxImageRgbaBytes& other)
    : SxSmartPtr(), pixels (allocatePixels (other.width, other.height)), width (other.width), height (other.height), ownsPixels (true)
{
    if (other.pixels != nullptr)
        std::memcpy (pixels, other.pixels, getByteCount());
}

SxImageRgbaBytes::~SxImageRgbaBytes()
{
    if (ownsPixels)
        freePixels (pixels);
}

SxImageRgbaBytes* SxImageRgbaBytes::duplicate (const SxImageRgbaBytes* buffer)
{
    return buffer != nullptr ? new SxImageRgbaBytes (*buffer) : nullptr;
}

void SxImageRgbaBytes::adoptPixels (uint8_t* block, int newWidth, int newHeight) noexcept
{
    if (ownsPixels && block != pixels)
        freePixels (pixels);
    pixels = block;
    width = newWidth;
    height = newHeight;
    ownsPixels = true;
}

uint32_t SxImageRgbaBytes::getPixel (int x, int y) const noexcept
{
    if (x < 0 || x >= width || y < 0 || y >= height)
        return 0;
    uint32_t w;
    std::memcpy (&w, getLinePointer (y) + (size_t) x * 4, 4);
    return w;
}

void SxImageRgbaBytes::readPixel (uint32_t& out, int x, int y) const noexcept
{
    if (x >= 0 && x < width && y >= 0 && y < height)
        std::memcpy (&out, getLinePointer (y) + (size_t) x * 4, 4);
}

void SxImageRgbaBytes::setPixel (uint32_t word, int x, int y) noexcept
{
    std::memcpy (getLinePointer (y) + (size_t) x * 4, &word, 4);
}

void SxImageRgbaBytes::copyRowFrom (const void* source, int y) noexcept { std::memcpy (getLinePointer (y), source, (size_t) width * 4); }
void SxImageRgbaBytes::copyRowTo (void* destination, int y) const noexcept { std::memcpy (destination, getLinePointer (y), (size_t) width * 4); }

void SxImageRgbaBytes::getColumn (uint32_t* words, int x) const noexcept
{
    for (int y = 0; y < height; ++y)
        words[y] = getPixel (x, y);
}

void SxImageRgbaBytes::setColumn (const uint32_t* words, int x) noexcept
{
    for (int y = 0; y < height; ++y)
        setPixel (words[y], x, y);
}

juce::Rectangle<float> SxImageRgbaBytes::getBounds() const noexcept { return { 0.0f, 0.0f, (float) width, (float) height }; }

void SxImageRgbaBytes::clear() noexcept {}
void SxImageRgbaBytes::fill (uint32_t) noexcept {}
void SxImageRgbaBytes::fillRect (SxKernelRect, uint32_t) noexcept {}
void SxImageRgbaBytes::invertColours() noexcept {}
void SxImageRgbaBytes::copyPixelsFrom (const SxImageRgbaBytes&) noexcept {}
void SxImageRgbaBytes::copyGreyFromAlpha (const SxImageAlphaByte&) noexcept {}
void SxImageRgbaBytes::compositeOver (const SxImageRgbaBytes&, const SxKernelRect*) noexcept {}
void SxImageRgbaBytes::compositeOverWithOpacity (const SxImageRgbaBytes&, const SxKernelRect*, float) noexcept {}
void SxImageRgbaBytes::compositeThroughMask (const SxImageRgbaBytes&, const SxImageAlphaByte&, const SxKernelRect*) noexcept {}
void SxImageRgbaBytes::fillColourThroughMask (uint32_t, const SxImageAlphaByte&, const SxKernelRect*) noexcept {}
void SxImageRgbaBytes::flattenOntoColour (uint32_t) noexcept {}
void SxImageRgbaBytes::multiplyAlphaByMask (const SxImageAlphaByte&) noexcept {}
void SxImageRgbaBytes::multiplyAlphaByImageAlpha (const SxImageRgbaBytes&, const SxKernelRect*) noexcept {}

bool SxImageRgbaBytes::saveToPropertySet (juce::PropertySet&, const juce::String&) const { return false; }
SxImageRgbaBytes* SxImageRgbaBytes::loadFromPropertySet (const juce::PropertySet&, const juce::String&) { return nullptr; }
SxImageRgbaBytes* SxImageRgbaBytes::readFromStream (juce::InputStream&) { return nullptr; }
bool SxImageRgbaBytes::swapOutToFile (const juce::String&) const { return false; }
bool SxImageRgbaBytes::swapInFromFile (const juce::String&) { return false; }
void SxImageRgbaBytes::deleteSwapFile (const juce::String&) {}
