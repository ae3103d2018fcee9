/*
 * Creates, copies, releases and edits a reference-counted block of 4-byte pixels. New blocks come
 * zero-filled from allocatePixels, which tries the kept blocks before the heap; owned ones go back
 * through releaseBlock on destruction or when adoptPixels replaces them. Width and height both
 * address the rows and give the byte size under which a released block is kept, so they must
 * change together with the pointer. Compositing is passed on to the sx kernels.
 */
#include "core/SxImageRgbaBytes.h"

#include "core/SxComposite.h"
#include "core/SxKeptBlocks.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace
{
/** Frees the block of a w x h buffer, or keeps it for the next of its size. */
void releaseBlock (uint8_t* block, int w, int h) noexcept
{
    // The byte count is the key for reuse, so blocks of different shapes but equal area are
    // interchangeable. Blocks below the keeping minimum, including those of empty buffers, are
    // freed at once.
    sx::keepOrFree (block, (size_t) std::max (w, 0) * (size_t) std::max (h, 0) * 4);
}
} // namespace

uint8_t* SxImageRgbaBytes::allocatePixels (int w, int h)
{
    // The product is formed in 64 bits so that it cannot wrap before the test: 46340 x 46340
    // passes, 46341 x 46341 throws.
    if (w < 0 || h < 0 || (int64_t) w * (int64_t) h > std::numeric_limits<int>::max())
        throw std::bad_alloc();
    const size_t n = (size_t) w * (size_t) h * 4;
    // A kept block still holds its previous picture, hence the clearing variant.
    if (auto* kept = sx::takeKeptBlockCleared (n))
        return kept;
    // An empty buffer still gets 4 bytes, so a null result can only mean that allocation failed.
    auto* block = static_cast<uint8_t*> (std::calloc (n == 0 ? 4 : n, 1));
    if (block == nullptr)
        throw std::bad_alloc();
    return block;
}

void SxImageRgbaBytes::freePixels (uint8_t* block) noexcept { std::free (block); }

SxImageRgbaBytes::SxImageRgbaBytes (int w, int h)
    : pixels (allocatePixels (w, h)), width (w), height (h), ownsPixels (true) {}

// The base is default-constructed, so the copy starts its own reference count. Copying a buffer
// without a block yields one that owns a small block.
SxImageRgbaBytes::SxImageRgbaBytes (const SxImageRgbaBytes& other)
    : SxSmartPtr(), pixels (allocatePixels (other.width, other.height)), width (other.width), height (other.height), ownsPixels (true)
{
    if (other.pixels != nullptr)
        std::memcpy (pixels, other.pixels, getByteCount());
}

SxImageRgbaBytes::~SxImageRgbaBytes()
{
    if (ownsPixels)
        releaseBlock (pixels, width, height);
}

SxImageRgbaBytes* SxImageRgbaBytes::duplicate (const SxImageRgbaBytes* buffer)
{
    return buffer != nullptr ? new SxImageRgbaBytes (*buffer) : nullptr;
}

// The block must hold at least newWidth x newHeight x 4 bytes and be releasable with std::free,
// since its later release relies on both.
void SxImageRgbaBytes::adoptPixels (uint8_t* block, int newWidth, int newHeight) noexcept
{
    // Runs before the sizes are overwritten, because the old block is released under its old size.
    // Adopting the current block again must not release it.
    if (ownsPixels && block != pixels)
        releaseBlock (pixels, width, height);
    pixels = block;
    width = newWidth;
    height = newHeight;
    ownsPixels = true;
}

uint32_t SxImageRgbaBytes::getPixel (int x, int y) const noexcept
{
    // An outside read looks the same as a transparent black pixel; readPixel lets the caller
    // choose the fallback instead.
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

// Unlike getColumn, which yields zeros for a column outside, this needs x inside the buffer, as
// setPixel does not check.
void SxImageRgbaBytes::setColumn (const uint32_t* words, int x) noexcept
{
    for (int y = 0; y < height; ++y)
        setPixel (words[y], x, y);
}

juce::Rectangle<float> SxImageRgbaBytes::getBounds() const noexcept { return { 0.0f, 0.0f, (float) width, (float) height }; }

void SxImageRgbaBytes::clear() noexcept
{
    if (pixels != nullptr)
        std::memset (pixels, 0, getByteCount());
}

void SxImageRgbaBytes::fill (uint32_t word) noexcept
{
    if (pixels == nullptr)
        return;
    auto* p = reinterpret_cast<uint32_t*> (pixels);
    std::fill (p, p + (size_t) width * (size_t) height, word);
}

void SxImageRgbaBytes::fillRect (SxKernelRect rect, uint32_t word) noexcept
{
    if (pixels == nullptr || width <= 0 || height <= 0)
        return;
    clipRectToBounds (rect, SxKernelRect::ofSize (width, height));
    const int x0 = (int) rect.left, x1 = (int) rect.right;
    const int y0 = (int) rect.top, y1 = (int) rect.bottom;
    // Nothing is left after clipping; std::fill must not be given a reversed range.
    if (x1 < x0 || y1 < y0)
        return;
    for (int y = y0; y <= y1; ++y)
    {
        auto* row = reinterpret_cast<uint32_t*> (getLinePointer (y));
        // Right and bottom edges are inclusive: left 2 and right 4 set columns 2, 3 and 4.
        std::fill (row + x0, row + x1 + 1, word);
    }
}

void SxImageRgbaBytes::invertColours() noexcept
{
    if (pixels == nullptr)
        return;
    auto* p = reinterpret_cast<uint32_t*> (pixels);
    const size_t n = (size_t) width * (size_t) height;
    // XOR with 255 turns a byte v into 255 - v, and the zero low byte of the constant spares
    // alpha: 0x102030FF becomes 0xEFDFCFFF.
    for (size_t i = 0; i < n; ++i)
        p[i] ^= 0xFFFFFF00u;
}

void SxImageRgbaBytes::copyPixelsFrom (const SxImageRgbaBytes& other) noexcept
{
    // Copying onto itself is skipped because memcpy must not be given overlapping ranges.
    if (pixels == nullptr || other.pixels == nullptr || &other == this)
        return;
    if (width == other.width && height == other.height)
    {
        std::memcpy (pixels, other.pixels, getByteCount());
        return;
    }
    // The widths may differ, so rows are copied one by one; pixels beyond the shared area keep
    // their values.
    const int w = std::min (width, other.width), h = std::min (height, other.height);
    for (int y = 0; y < h; ++y)
        std::memcpy (getLinePointer (y), other.getLinePointer (y), (size_t) w * 4);
}

void SxImageRgbaBytes::copyGreyFromAlpha (const SxImageAlphaByte& mask) noexcept
{
    if (pixels == nullptr || mask.values == nullptr)
        return;
    const int w = std::min (width, mask.width), h = std::min (height, mask.height);
    for (int y = 0; y < h; ++y)
    {
        auto* row = reinterpret_cast<uint32_t*> (getLinePointer (y));
        const uint8_t* values = mask.getLinePointer (y);
        // The multiplication repeats the value in the three colour bytes and leaves the low byte
        // zero, so adding 255 sets alpha without a carry: 0x80 gives 0x808080FF.
        for (int x = 0; x < w; ++x)
            row[x] = (uint32_t) values[x] * 0x01010100u + 0xFFu;
    }
}

//==============================================================================
void SxImageRgbaBytes::compositeOver (const SxImageRgbaBytes& source, const SxKernelRect* rect) noexcept
{
    // The rectangle goes on as given, null included; these members do no clipping themselves.
    sx::compositeOver (*this, source, rect);
}

void SxImageRgbaBytes::compositeOverWithOpacity (const SxImageRgbaBytes& source, const SxKernelRect* rect, float opacity) noexcept
{
    sx::compositeOverWithOpacity (*this, source, rect, opacity);
}

void SxImageRgbaBytes::compositeThroughMask (const SxImageRgbaBytes& source, const SxImageAlphaByte& mask,
                                             const SxKernelRect* rect) noexcept
{
    sx::compositeThroughMask (*this, source, mask, rect);
}

void SxImageRgbaBytes::fillColourThroughMask (uint32_t word, const SxImageAlphaByte& mask, const SxKernelRect* rect) noexcept
{
    sx::fillColourThroughMask (*this, word, mask, rect);
}

void SxImageRgbaBytes::flattenOntoColour (uint32_t word) noexcept { sx::flattenOntoColour (*this, word); }
void SxImageRgbaBytes::multiplyAlphaByMask (const SxImageAlphaByte& mask) noexcept { sx::multiplyAlphaByMask (*this, mask); }

void SxImageRgbaBytes::multiplyAlphaByImageAlpha (const SxImageRgbaBytes& other, const SxKernelRect* rect) noexcept
{
    sx::multiplyAlphaByImageAlpha (*this, other, rect);
}
