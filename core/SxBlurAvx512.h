#pragma once
// The small-radius Gaussian's sums and the box blur's four-row walk of
// core/SxBlurAvx2.h sixteen elements at a time, for processors with AVX-512
// (see core/SxCpu.h).
#include "core/SxBlurAvx2.h"

namespace sx::detail
{
/** As convolveSpanAvx2 for the first multiple of 16 of count elements. Where
    the weights are symmetric (folded set) each pair of mirrored rows is
    added before its one product: whole numbers below 2^23, as the rows hold,
    add exactly, so the sum takes fewer roundings than the tap-by-tap one
    and stays inside the same margin. */
int convolveSpanAvx512 (const float* const* rows, const BlurSpanWeights& sw, bool folded, float margin, int count,
                        uint8_t* out) noexcept;
/** As boxWalkFourRowsAvx2 with the four rows' sums in one register: each
    lane's steps are those of the AVX2 form, so the same bytes. */
void boxWalkFourRowsAvx512 (const BoxFourRows& rows, const float* columnCounts, int w, int r) noexcept;
} // namespace sx::detail
