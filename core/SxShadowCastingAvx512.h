#pragma once
// The shadowed row laid over the row below and the one-light shadow put
// under a row sixteen pixels at a time, for processors with AVX-512 byte
// permutes (see core/SxCpu.h): the compositing kernel's over steps, without
// first copying the row below, and the steps of shadowUnderRowAvx2.
#include <cstdint>

namespace sx::detail
{
/** out = base with top over it at opacity byte o, over n pixels, as
    compositeRowOverWithOpacity gives over a copy of base. */
void layRowOverAvx512 (const uint8_t* base, const uint8_t* top, int o, uint8_t* out, int n) noexcept;
/** As shadowUnderRowAvx2 over all n pixels, the last partial sixteen
    through masks; returns n. */
int shadowUnderRowAvx512 (const uint8_t* in, const uint8_t* shape, const uint8_t* blurred, int k, uint32_t shadowWord,
                          uint8_t* out, int n, bool& differs) noexcept;
} // namespace sx::detail
