#pragma once
// The brightness and contrast tone curve of the adjustment layer.
#include "core/SxImageRgbaBytes.h"

#include <array>
#include <cstdint>

/** Maps red, green and blue of in's pixels inside rect (null, the unset value
    or all zeros: the whole picture; clipped to in) through the brightness
    table and then an S-shaped contrast curve, and writes them with their alpha
    to out at the same place. Contrast is held within -0.99..0.99. Output
    pixels outside the rectangle, or outside in, are not touched. out and in
    may be the same buffer. */
void applyContrastCurve (SxImageRgbaBytes& out, const SxImageRgbaBytes& in, const SxKernelRect* rect,
                         float brightness, float contrast);

namespace sx
{
/** The combined 256-entry table (brightness, then curve) the fast kernel uses. */
std::array<uint8_t, 256> toneCurveTable (float brightness, float contrast);

namespace reference
{
/** The plain form: separate tables applied in turn, pixel by pixel, column by
    column. */
void applyContrastCurve (SxImageRgbaBytes& out, const SxImageRgbaBytes& in, const SxKernelRect* rect,
                         float brightness, float contrast);
} // namespace reference
} // namespace sx
