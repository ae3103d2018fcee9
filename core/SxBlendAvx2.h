#pragma once
// The blend kernels' pixel mix eight pixels at a time, for processors with
// AVX2 (see core/SxCpu.h): the same single-precision steps in the same order
// as the plain form, so the bytes do not change.
#include <cstdint>

namespace sx::detail
{
/** How the wide form gets a mode's term: from its table, or computed
    (Darken, Multiply, Screen), or Linear Light's from its two tables and the
    blend alpha. */
enum class WideTerm
{
    table,
    darken,
    multiply,
    screen,
    linearLight
};

/** Blends the first multiple of eight of count pixels (o may be bp) and
    returns how many it did. table: the mode's 256 x 256 term table indexed
    (b << 8) | s (Linear Light: its table of min (255, dodge (b, s))), readable
    3 bytes past its end; burnTable: Linear Light's clamped burn of b and s
    before the alpha scaling (else unused). */
int blendRowAvx2 (WideTerm kind, uint8_t* o, const uint8_t* bp, const uint8_t* sp, int count, const uint8_t* table,
                  const uint8_t* burnTable) noexcept;
/** Lighten (amount within 0..1) over the output's own pixels for the first
    multiple of eight of count pixels; returns how many it did. */
int lightenRowAvx2 (uint8_t* o, const uint8_t* bp, const uint8_t* sp, int count, float amount) noexcept;
} // namespace sx::detail
