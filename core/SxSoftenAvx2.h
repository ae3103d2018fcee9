#pragma once
// The soft blur's span sums eight elements at a time, for processors with
// AVX2 (see core/SxCpu.h), written as the rounded values themselves: floats
// for the row pass that feeds the column pass, bytes for the column pass.
// The sums are those of core/SxBlurAvx2.h (single precision, elements near a
// rounding boundary summed again in double); a symmetric set of taps adds
// the two rows of a pair first, which only lowers the error the margin allows.
#include "core/SxBlurAvx2.h"

#include <cstdint>

namespace sx::detail
{
/** The rounded sums of the first multiple of eight of count elements into
    floats (when floats is given) or bytes; returns how many it wrote. */
int softenSpanAvx2 (const float* const* rows, const BlurSpanWeights& sw, bool symmetric, float margin, int count,
                    float* floats, uint8_t* bytes) noexcept;
} // namespace sx::detail
