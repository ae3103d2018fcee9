#pragma once
// The texture styles eight pixels at a time, for processors
// with AVX2 (see core/SxCpu.h). The same single-precision steps as the plain
// walk, lane by lane, so the same bytes. Its unit includes no framework or
// library header.
#include <cstdint>

namespace sx::detail
{
/** Mask style over the first multiple of eight of n pixels of src, written to
    dst (which may be src): alpha = min (255, trunc (alpha x (m / 255 x k +
    (1 - k)))), the colour as it is. Returns how many pixels it did. */
int fadeAlphaRowAvx2 (uint8_t* dst, const uint8_t* src, const uint8_t* mask, int n, float k) noexcept;

/** Color style likewise: d = (255 - m) / 255 x k x alpha / 255, and each of
    the four channels becomes trunc ((1 - d) x channel + d x target) clamped to
    0..255; target holds A, R, G, B. */
int tintRowAvx2 (uint8_t* dst, const uint8_t* src, const uint8_t* mask, int n, float k, const float* target) noexcept;

/** The coverage styles 2 to 6 likewise: the coverage t = trunc ((255 - m) x
    (alpha / 255 x k)) lays the style's colour (from colour, R, G, B, for
    styles 5 and 6) over the pixel. */
int coverRowAvx2 (uint8_t* dst, const uint8_t* src, const uint8_t* mask, int n, int style, float k,
                  const int* colour) noexcept;
} // namespace sx::detail
