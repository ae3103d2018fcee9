#pragma once
// The over step sixteen pixels at a time, and the colour-under lay's fill and
// opaque-run search, for processors with AVX-512 (see core/SxCpu.h). Each
// lane takes the steps of core/SxCompositeAvx2.h, so the bytes are the same.
#include <cstdint>

namespace sx::detail
{
/** As overRowAvx2 for the first multiple of sixteen of n pixels; returns how
    many it did. */
int overRowAvx512 (uint8_t* dst, const uint8_t* under, const uint8_t* src, int n, int o, bool scaled) noexcept;

/** Writes all n words colour | alphas[v[x]] (colour's alpha byte clear) to dst. */
void maskedWordsAvx512 (uint8_t* dst, const uint8_t* v, int n, uint32_t colour, const uint8_t* alphas) noexcept;

/** The first pixel from from on whose alpha is (opaque) or is not (! opaque)
    255, or n when there is none. */
int nextAlphaRunEdgeAvx512 (const uint8_t* pixels, int from, int n, bool opaque) noexcept;
} // namespace sx::detail
