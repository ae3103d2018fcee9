#pragma once
// The small Gaussian's two symmetric passes sixteen elements at a time, for
// processors with AVX-512 (see core/SxCpu.h), and the soft blur's weighting,
// unweighting and lay of a row. The sums are single precision with fused
// multiply-adds, at most one rounding a tap and one more, inside the margin
// of core/SxSoftenAvx2.h: elements within it of a rounding boundary are
// summed again in double, so the bytes are those of the double sums. The
// last partial vector of a span goes through masks: every element is written.
#include "core/SxBlurAvx2.h"

#include <cstdint>

namespace sx::detail
{
/** The most taps the wide row pass takes (the small Gaussian has at most 45). */
constexpr int softenRowWideTaps = 48;
/** The row pass's full symmetric sums into floats, the taps of element e at
    rows[t][e] = rows[0][e + 4 t] (pixels of four floats), all count of them,
    for at most softenRowWideTaps taps. */
void softenRowAvx512 (const float* const* rows, const BlurSpanWeights& sw, float margin, int count,
                      float* out) noexcept;
/** Two rows of full symmetric sums at once into bytes, all count of each:
    rows holds taps + 1 row pointers, the first row's taps rows[0 .. taps - 1],
    the second's rows[1 .. taps]. */
void softenSpanPairAvx512 (const float* const* rows, const BlurSpanWeights& sw, float margin, int count, uint8_t* first,
                           uint8_t* second) noexcept;
/** The colours of pixels weighted by alpha, (c x a + 127) / 255 with the
    alpha kept, as floats, four a pixel, for the first multiple of sixteen of
    the pixels; returns how many it did. */
int weightedFloatsAvx512 (const uint8_t* in, float* out, int pixels) noexcept;
/** layOpaqueAvx2 sixteen pixels a step: from the first on while the blurred
    weights and the alphas below are all 255, effect = the blurred pixels and
    laid = (below x (255 - o) + effect x o) / 255 on all four bytes; returns
    how many pixels it did (a multiple of sixteen). b may be effect itself. */
int layOpaqueAvx512 (const uint8_t* b, const uint8_t* below, uint8_t* effect, uint8_t* laid, int n, int o) noexcept;
/** Sixteen blurred pixels b back from their weights into effect (b may be
    effect itself): colours (c x 255 + w / 2) / w for blurred weight w, the
    colours below where w is 0, the alpha below. When the sixteen alphas
    below are all 255 it also writes laid as layOpaqueAvx512 does and
    returns true; otherwise laid is left for the over step. */
bool unweightSixteenAvx512 (const uint8_t* b, const uint8_t* below, uint8_t* effect, uint8_t* laid, int o) noexcept;
} // namespace sx::detail
