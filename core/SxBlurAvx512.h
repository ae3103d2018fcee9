#pragma once
// The small-radius Gaussian's sums and the box blur's four-row walk of
// core/SxBlurAvx2.h sixteen elements at a time, for processors with AVX-512
// (see core/SxCpu.h).
#include "core/SxBlurAvx2.h"

#include <cstddef>

namespace sx::detail
{
/** As convolveSpanAvx2 for all count elements, the last partial sixteen
    through masks; returns count. Where the weights are symmetric (folded
    set) each pair of mirrored rows is added before its one product: whole
    numbers below 2^23, as the rows hold, add exactly, so the sum takes fewer
    roundings than the tap-by-tap one and stays inside the same margin. */
int convolveSpanAvx512 (const float* const* rows, const BlurSpanWeights& sw, bool folded, float margin, int count,
                        uint8_t* out) noexcept;
/** The first multiple of 16 of count bytes as floats; returns how many. */
int bytesToFloatsAvx512 (const uint8_t* in, float* out, int count) noexcept;
/** The second byte of each of the first multiple of 16 of count 4-byte
    pixels, as bytes or as floats; returns how many. */
int secondBytesAvx512 (const uint8_t* pixels, uint8_t* out, int count) noexcept;
int secondBytesToFloatsAvx512 (const uint8_t* pixels, float* out, int count) noexcept;
/** As boxWalkFourRowsAvx2 with the four rows' sums in one register: each
    lane's steps are those of the AVX2 form, so the same bytes. */
void boxWalkFourRowsAvx512 (const BoxFourRows& rows, const float* columnCounts, int w, int r) noexcept;
/** As advanceSumsAvx2 for all count elements, the last partial sixteen
    through masks; returns count. */
int advanceSumsAvx512 (const int32_t* from, int32_t* next, const uint8_t* enter, const uint8_t* leave,
                       int count) noexcept;
/** sums[e] += the bytes at rows + e of n rows stride bytes apart, for all
    count elements: each run of 256 or 64 walks down the rows in registers,
    the last partial run through masks; returns count. */
int addRowsAvx512 (int32_t* sums, const uint8_t* rows, size_t stride, int n, int count) noexcept;
/** The whole-number floors (upper[i] - lower[i]) / n of count window sums
    below 2^24 into bytes, sixteen at a time, the last partial sixteen
    through masks; returns count. */
int windowMeansAvx512 (const int32_t* upper, const int32_t* lower, int n, uint8_t* out, int count) noexcept;
} // namespace sx::detail
