#pragma once
// The shadowed row laid over the row below sixteen pixels at a time, for
// processors with AVX-512 byte permutes (see core/SxCpu.h): the compositing
// kernel's over steps, without first copying the row below.
#include <cstdint>

namespace sx::detail
{
/** out = base with top over it at opacity byte o, over n pixels, as
    compositeRowOverWithOpacity gives over a copy of base. */
void layRowOverAvx512 (const uint8_t* base, const uint8_t* top, int o, uint8_t* out, int n) noexcept;
} // namespace sx::detail
