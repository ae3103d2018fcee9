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

/** The combined table as words with each byte already in its channel's place
    (alpha in the lowest byte, blue in the highest), so that a pixel is one
    word read and written: for a pass that tones its rows as it makes them. */
class ToneRows
{
public:
    ToneRows (float brightness, float contrast);
    /** count pixels of in through the table into out (which may be in). */
    void apply (const uint8_t* in, uint8_t* out, int count) const noexcept;

private:
    std::array<uint8_t, 256> table;
    bool vector;
    std::array<uint32_t, 256> red {}, green {}, blue {};
};

namespace reference
{
/** The plain form: separate tables applied in turn, pixel by pixel, column by
    column. */
void applyContrastCurve (SxImageRgbaBytes& out, const SxImageRgbaBytes& in, const SxKernelRect* rect,
                         float brightness, float contrast);
} // namespace reference
} // namespace sx
