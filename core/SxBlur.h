#pragma once
// CPU blurs: the Gaussian with an unsharp-mask amount (three box passes from
// radius 10), a large-radius box variant of it, and box blurs of colour
// buffers and masks. All four bytes of a pixel, alpha included, are filtered
// alike. The fast kernels below split rows and column strips across threads
// and use SIMD where present; every output byte equals the plain forms in
// sx::reference, which follow the arithmetic step by step.
#include "core/SxImageAlphaByte.h"
#include "core/SxImageRgbaBytes.h"

#include <cstdint>
#include <functional>
#include <vector>

/** destination = source + amount x (source - blurred): amount 0 leaves the
    source, -1 gives the plain blur, above 0 sharpens. Destination and source
    must have the same size (otherwise nothing is drawn); they may be the same
    buffer. A negative radius counts as its size. */
void gaussianBlur (SxImageRgbaBytes& destination, const SxImageRgbaBytes& source, double radius, double amount);
/** The same combine over one box blur of radius 1.75 x radius. In place the
    blur goes to scratch where given with the source's size (kept by the
    caller between calls), else to a picture of its own. Into another picture
    each run of rows is combined as soon as it is blurred, and then handed to
    then where given (on the strip's thread); returns whether it was. */
bool fastBlur (SxImageRgbaBytes& destination, const SxImageRgbaBytes& source, double radius, double amount,
               SxImageRgbaBytes* scratch = nullptr, const std::function<void (int, int)>* then = nullptr);
/** One square box blur of radius (int) (radius + 0.5), the mean over the
    window's pixels inside the picture, on the part both buffers cover. A
    radius below 1 copies. */
void boxBlurRgba (const SxImageRgbaBytes& source, SxImageRgbaBytes& destination, float radius);
/** The same on masks. */
void boxBlurMask (const SxImageAlphaByte& source, SxImageAlphaByte& destination, float radius);
/** The mask blur of the relief shading: fractional small radii mix two box
    blurs, radii from 3 are a box blur followed by one of half the radius. The
    rectangle is not used: the whole mask is blurred. Masks of different sizes
    are left alone. */
void blurAlphaImage (const SxImageAlphaByte& source, SxImageAlphaByte& destination, const SxKernelRect* rect,
                     float radius);

/** Which values of a mask a blur must give: a flag for each run of sixteen
    columns of each row (the last run of a row may be shorter). */
struct SxMaskBlocks
{
    static constexpr int columns = 16;
    int width = 0, height = 0, blocksPerRow = 0;
    std::vector<uint8_t> wanted;

    /** A width x height mask's blocks, none wanted. */
    void reset (int w, int h);
    uint8_t* row (int y) noexcept { return wanted.data() + (size_t) y * (size_t) blocksPerRow; }
    const uint8_t* row (int y) const noexcept { return wanted.data() + (size_t) y * (size_t) blocksPerRow; }
};
/** blurAlphaImage with destination's values right in the wanted blocks
    alone: the rest of it holds anything. scratch, another mask of the
    source's size (kept by the caller), takes the first pass. */
void blurAlphaImageWhere (const SxImageAlphaByte& source, SxImageAlphaByte& destination, float radius,
                          const SxMaskBlocks& wanted, SxImageAlphaByte& scratch);

/** One row of 4-byte pixels through a symmetric kernel of kernelSize taps,
    renormalised over the taps that fall inside the row. */
void convolveRow (const double* kernel, int kernelSize, const uint8_t* input, uint8_t* output, int length);
/** One box pass over a row of 4-byte pixels: rounded means of boxSize pixels,
    offset -1, 0 or +1 placing an even window (an even size with offset 0
    writes nothing). */
void boxFilterRow (int boxSize, int offset, const uint8_t* input, uint8_t* output, int length);

namespace sx
{
/** The blurs' unsharp combine: out = (s - b) x amount + s, truncated into
    0..255, for count bytes; out may be s or b. */
void combineBytes (const uint8_t* s, const uint8_t* b, double amount, uint8_t* out, size_t count) noexcept;
/** The normalised Gaussian taps used below radius 10. */
std::vector<double> gaussianKernel (double radius);
/** The box size of the three-pass form used from radius 10. */
int gaussianBoxSize (double radius);

namespace detail
{
/** Fills the floats of row r's pixels [x0, x1), four a pixel. */
using TileRowIn = std::function<void (int r, int x0, int x1, float* floats)>;
/** Takes the blurred bytes of row y's pixels [x0, x1) (a scratch row it may change). */
using TileRowOut = std::function<void (int y, int x0, int x1, uint8_t* blurred)>;
/** The Gaussian below radius 10 of a w x h picture whose rows in gives, in
    tiles on the strip pool: out receives each finished row of a tile while
    it is in the cache, with the bytes gaussianBlur's plain blur has there. */
void gaussianTiles (int w, int h, double radius, const TileRowIn& in, const TileRowOut& out);
} // namespace detail

namespace reference
{
/** Row by row, then column by column through two scratch rows, as the
    arithmetic is written; slow but plain. */
void gaussianBlur (SxImageRgbaBytes& destination, const SxImageRgbaBytes& source, double radius, double amount);
void boxBlurRgba (const SxImageRgbaBytes& source, SxImageRgbaBytes& destination, float radius);
void boxBlurMask (const SxImageAlphaByte& source, SxImageAlphaByte& destination, float radius);
} // namespace reference
} // namespace sx
