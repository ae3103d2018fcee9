/*
 * Manages the value block of a mask and the operations that work on the mask as a whole. Blocks
 * come zeroed from allocateValues, which tries a kept block before the heap, and go back through
 * releaseValues, which may keep them for reuse. The rotations fill a new block and pass it to
 * adoptValues, where block and size change together.
 */
#include "core/SxImageAlphaByte.h"

#include "core/SxKeptBlocks.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

uint8_t* SxImageAlphaByte::allocateValues (int w, int h)
{
    // The signs are tested separately because two negative sides have a positive product. The
    // product is taken in 64 bits, so 50000 x 50000 is refused instead of wrapping.
    if (w < 0 || h < 0 || (int64_t) w * (int64_t) h > std::numeric_limits<int>::max())
        throw std::bad_alloc();
    const size_t n = (size_t) w * (size_t) h;
    if (auto* kept = sx::takeKeptBlockCleared (n))
        return kept;
    // calloc may return null for zero bytes, which would look like a lack of memory, so an empty
    // mask gets one byte.
    auto* block = static_cast<uint8_t*> (std::calloc (n == 0 ? 1 : n, 1));
    if (block == nullptr)
        throw std::bad_alloc();
    return block;
}

void SxImageAlphaByte::freeValues (uint8_t* block) noexcept { std::free (block); }

namespace
{
/** Frees the block of a w x h mask, or keeps it for the next of its size. */
void releaseValues (uint8_t* block, int w, int h) noexcept
{
    // A negative side would turn into a huge size_t, so it counts as 0.
    sx::keepOrFree (block, (size_t) std::max (w, 0) * (size_t) std::max (h, 0));
}
} // namespace

SxImageAlphaByte::SxImageAlphaByte (int w, int h) : values (allocateValues (w, h)), width (w), height (h) {}

// The base is default-constructed, so the copy does not take over other's reference count. If
// other has no values, the new block just stays zeroed.
SxImageAlphaByte::SxImageAlphaByte (const SxImageAlphaByte& other)
    : SxSmartPtr(), values (allocateValues (other.width, other.height)), width (other.width), height (other.height)
{
    if (other.values != nullptr)
        std::memcpy (values, other.values, (size_t) width * (size_t) height);
}

SxImageAlphaByte::~SxImageAlphaByte() { releaseValues (values, width, height); }

void SxImageAlphaByte::adoptValues (uint8_t* block, int newWidth, int newHeight) noexcept
{
    // Handing back the current block must not free it. The release needs the old width and height,
    // so it comes before they are overwritten.
    if (block != values)
        releaseValues (values, width, height);
    values = block;
    width = newWidth;
    height = newHeight;
}

void SxImageAlphaByte::fillRect (const SxKernelRect& rect, uint8_t value) noexcept
{
    // NaN would pass through the clamp, and converting it to int is undefined.
    if (values == nullptr || std::isnan (rect.left) || std::isnan (rect.top) || std::isnan (rect.right) || std::isnan (rect.bottom))
        return;
    // Truncated limits, as the mask tools pass them; the part outside is skipped.
    auto limit = [] (float v) { return (int) std::clamp (v, -1.0e9f, 1.0e9f); };
    // Both limits are inclusive: left 2.9 and right 5.1 set columns 2 to 5, four bytes per row.
    const int x0 = std::max (limit (rect.left), 0), x1 = std::min (limit (rect.right), width - 1);
    const int y0 = std::max (limit (rect.top), 0), y1 = std::min (limit (rect.bottom), height - 1);
    if (x1 < x0 || y1 < y0)
        return;
    for (int y = y0; y <= y1; ++y)
        std::memset (getLinePointer (y) + x0, value, (size_t) (x1 - x0 + 1));
}

SxKernelRect SxImageAlphaByte::getBoundsAboveThreshold (uint8_t threshold) const noexcept
{
    int minX = width, minY = height, maxX = -1, maxY = -1;
    for (int y = 0; y < height && values != nullptr; ++y)
    {
        const uint8_t* row = getLinePointer (y);
        int first = -1, last = -1;
        for (int x = 0; x < width; ++x)
            if (row[x] > threshold)
            {
                if (first < 0)
                    first = x;
                last = x;
            }
        if (first < 0)
            continue;
        minX = std::min (minX, first);
        maxX = std::max (maxX, last);
        minY = std::min (minY, y);
        // Rows are visited downwards, so the latest row with a hit is the lowest.
        maxY = y;
    }
    // Threshold 255 always ends here, since no byte is greater.
    if (maxX < 0)
        return { (float) width, (float) height, 0.0f, 0.0f };
    return { (float) minX, (float) minY, (float) maxX, (float) maxY };
}

void SxImageAlphaByte::rotateClockwise()
{
    if (values == nullptr)
        return;
    // If this throws, the mask is still unchanged.
    auto* rotated = allocateValues (height, width);
    for (int y = 0; y < height; ++y)
    {
        const uint8_t* row = getLinePointer (y);
        // Column x becomes row x, read from the bottom up. In a 3 x 2 mask the top right value (x
        // = 2, y = 0) goes to index 2 x 2 + 1 = 5, the bottom right.
        for (int x = 0; x < width; ++x)
            rotated[(size_t) x * (size_t) height + (size_t) (height - 1 - y)] = row[x];
    }
    adoptValues (rotated, height, width);
}

void SxImageAlphaByte::rotateCounterClockwise()
{
    if (values == nullptr)
        return;
    auto* rotated = allocateValues (height, width);
    for (int y = 0; y < height; ++y)
    {
        const uint8_t* row = getLinePointer (y);
        // Here the last column becomes the first row: in a 3 x 2 mask the value at x = 2, y = 0
        // goes to index 0.
        for (int x = 0; x < width; ++x)
            rotated[(size_t) (width - 1 - x) * (size_t) height + (size_t) y] = row[x];
    }
    adoptValues (rotated, height, width);
}
