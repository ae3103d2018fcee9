#pragma once
// The small Gaussian's span sums (sx::detail::gaussianTiles, under the soft
// blur and gaussianBlur) eight elements at a time, for processors with AVX2
// (see core/SxCpu.h), written as the rounded values themselves: floats for
// the row pass that feeds the column pass, bytes for the column pass.
// The sums are those of core/SxBlurAvx2.h (single precision, elements near a
// rounding boundary summed again in double) with fused multiply-adds: one
// rounding per tap where the margin allows two, so the same elements are
// exact. A symmetric set of taps adds the two rows of a pair first (exact
// for whole numbers), which only lowers the error.
#include "core/SxBlurAvx2.h"

#include <cstdint>

namespace sx::detail
{
/** True when the processor runs AVX2 and fused multiply-adds. */
bool softenSpanAvx2Usable() noexcept;
/** The rounded sums of the first multiple of eight of count elements into
    floats (when floats is given) or bytes; returns how many it wrote. */
int softenSpanAvx2 (const float* const* rows, const BlurSpanWeights& sw, bool symmetric, float margin, int count,
                    float* floats, uint8_t* bytes) noexcept;
/** Two rows of full symmetric sums at once into bytes: rows holds taps + 1
    row pointers, the first row's taps rows[0 .. taps - 1], the second's
    rows[1 .. taps]; returns how many of each it wrote. */
int softenSpanPairAvx2 (const float* const* rows, const BlurSpanWeights& sw, float margin, int count,
                        uint8_t* first, uint8_t* second) noexcept;
/** The row pass's full symmetric sums into floats, the taps of element e at
    rows[t][e] = rows[0][e + 4 t] (pixels of four floats); returns how many
    it wrote. */
int softenRowAvx2 (const float* const* rows, const BlurSpanWeights& sw, float margin, int count, float* out) noexcept;
/** The soft blur's lay over an opaque picture, eight pixels a step from the
    first on while the blurred weights and the alphas below are all 255:
    effect = the blurred colours with the alpha below, laid = (below x
    (255 - o) + effect x o) / 255 on all four bytes; returns how many pixels
    it did (a multiple of eight). b may be effect itself. */
int layOpaqueAvx2 (const uint8_t* b, const uint8_t* below, uint8_t* effect, uint8_t* laid, int n, int o) noexcept;
} // namespace sx::detail
