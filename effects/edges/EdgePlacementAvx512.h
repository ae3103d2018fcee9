#pragma once
// The placed mask's bilinear samples and its alpha product sixteen pixels at
// a time, for processors with AVX-512 byte permutes (see core/SxCpu.h): each
// lane's steps are those of the eight-pixel forms, so the bytes agree.
#include <cstdint>

namespace sx::edges::detail
{
/** placedSamplesAvx2 for the leading whole groups of sixteen of count, with
    the same bytes; returns how many it wrote. A placement of about the
    source's scale, or smaller, reads each row pair of a group in one load. */
int placedSamplesAvx512 (const float* u, const float* v, int count, const uint8_t* source, int sw, int sh,
                         bool oneRowPair, uint8_t* out) noexcept;

/** copyWithAlphaTimesMaskAvx2 for the leading whole groups of sixteen. */
int copyWithAlphaTimesMaskAvx512 (uint8_t* d, const uint8_t* s, const uint8_t* m, int count) noexcept;
} // namespace sx::edges::detail
