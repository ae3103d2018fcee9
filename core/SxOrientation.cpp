/*
 * Rearranges an image's pixels, handled as whole 32-bit words, to undo a stored EXIF orientation.
 * Orientations 2 to 4 keep the size and work in place by mirroring and flipping rows; 5 to 8 fill
 * a new block through one start-and-step formula, and the image then adopts it. Rows are shared
 * out to worker threads so that no two strips touch the same memory.
 */
#include "core/SxOrientation.h"

#include "core/SxParallel.h"

#include <algorithm>
#include <cstring>

namespace sx
{
namespace
{
uint32_t* words (SxImageRgbaBytes& image)
{
    return reinterpret_cast<uint32_t*> (image.getPixels());
}

void mirrorRows (uint32_t* p, int w, int h)
{
    parallelRows (0, h, rowsForPixels (w), [=] (int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            std::reverse (p + (size_t) y * (size_t) w, p + (size_t) (y + 1) * (size_t) w);
    });
}

void flipRows (uint32_t* p, int w, int h)
{
    // Half the rows suffice, since row y swaps with row h - 1 - y; going further would swap them
    // back. With an odd height the middle row stays.
    parallelRows (0, h / 2, rowsForPixels (w), [=] (int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            std::swap_ranges (p + (size_t) y * (size_t) w, p + (size_t) (y + 1) * (size_t) w,
                              p + (size_t) (h - 1 - y) * (size_t) w);
    });
}
} // namespace

void applyExifOrientation (SxImageRgbaBytes& image, int orientation)
{
    const int w = image.getWidth(), h = image.getHeight();
    if (image.getPixels() == nullptr || w < 1 || h < 1 || orientation < 2 || orientation > 8)
        return;
    auto* p = words (image);
    switch (orientation)
    {
        case 2:
            mirrorRows (p, w, h);
            return;
        case 3:
            flipRows (p, w, h);
            mirrorRows (p, w, h);
            return;
        case 4:
            flipRows (p, w, h);
            return;
        default:
            break;
    }

    // 5 to 8: the upright picture is h wide and w high; its pixel (X, Y)
    // comes from stored index start + X * stepX + Y * stepY.
    const auto W = (std::ptrdiff_t) w, H = (std::ptrdiff_t) h;
    // These defaults are orientation 5, a plain transpose. For orientation 6 with w = 3 and h = 2,
    // start = 3 and stepX = -3: the top output row reads indices 3 and 0, the left stored column
    // from the bottom up.
    std::ptrdiff_t start = 0, stepX = W, stepY = 1;
    if (orientation == 6)
        start = (H - 1) * W, stepX = -W, stepY = 1;
    else if (orientation == 7)
        start = (H - 1) * W + W - 1, stepX = -W, stepY = -1;
    else if (orientation == 8)
        start = W - 1, stepX = W, stepY = -1;

    auto* block = SxImageRgbaBytes::allocatePixels (h, w);
    auto* out = reinterpret_cast<uint32_t*> (block);
    // Square tiles keep both the rows read down the stored picture and the
    // rows written in cache; strips of tile rows go to the worker threads.
    constexpr int tile = 64;
    const int outW = h, outH = w;
    parallelRows (0, (outH + tile - 1) / tile, 1, [=] (int t0, int t1) {
        for (int ty = t0; ty < t1; ++ty)
        {
            const int y0 = ty * tile, y1 = std::min (outH, y0 + tile);
            for (int x0 = 0; x0 < outW; x0 += tile)
            {
                const int x1 = std::min (outW, x0 + tile);
                for (int y = y0; y < y1; ++y)
                {
                    auto* d = out + (size_t) y * (size_t) outW;
                    const uint32_t* s = p + start + (std::ptrdiff_t) y * stepY;
                    for (int x = x0; x < x1; ++x)
                        d[x] = s[(std::ptrdiff_t) x * stepX];
                }
            }
        }
    });
    // Comes after parallelRows has returned, because the workers read the old pixels through p
    // until then.
    image.adoptPixels (block, outW, outH);
}
} // namespace sx
