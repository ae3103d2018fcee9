#pragma once
// The grain laid on a row sixteen pixels at a time for processors with
// AVX-512 byte permutes (see core/SxCpu.h), through byte steps that give the
// float sum's bytes exactly.
#include <cstddef>
#include <cstdint>

namespace sx::detail
{
/** (int) (v + (m - 127) x amount) clamped to 0..255, for grain byte m and
    colour byte v, as clamp (v + up[m] - down[m] + (v > edge[m] ? 1 : 0)):
    the float sum only rounds up onto the next whole number once v is large
    enough. exact is false when an amount's sums do not take that form. */
struct GrainByteSteps
{
    bool exact = false;
    uint8_t up[256] {}, down[256] {}, edge[256] {};
};

/** Writes n pixels of out from in and the grain bytes (red at g, green at
    g + step, blue at g + 2 step), alpha kept, and with laid each pixel there
    as in with out laid over it at opacity byte o (the steps of the
    compositing kernel's over). */
void addGrainRowAvx512 (const uint8_t* in, const uint8_t* g, size_t step, const GrainByteSteps& steps, uint8_t* out,
                        uint8_t* laid, int o, int n) noexcept;
} // namespace sx::detail
