#pragma once
// Eight pixels of the emulsion lift's displacement field at a time, for
// processors with AVX2 (see core/SxCpu.h). The single- and double-precision
// steps are the scalar form's in the same order (no fused multiply-add);
// only the sine is a polynomial of its own, and a pixel whose result it
// could move across a single-precision rounding step is left to the scalar
// form, so the bytes do not change.
#include <cstdint>

namespace sx::edges::detail
{
/** What one row of the field reads, a value per column. */
struct EmulsionFieldRowInputs
{
    const float* plane; ///< the plane noise
    const float* r;     ///< the radius from the centre
    const float* rho;   ///< (plane^2 + 0.5) r
    const float* sigma; ///< the polar noise at (rho, angle)
    const float* cxSin;
    const float* cyCos;
};

/** The field (x then y offset) of the first multiple of eight of width
    columns of row y into out; returns how many it did. The columns the
    scalar form must make have their bit set in redo (a byte per eight). */
int emulsionFieldRowAvx2 (float* out, int width, int y, const EmulsionFieldRowInputs& in, float cx, float cy,
                          float push, float amplitude, float scale, uint8_t* redo) noexcept;

/** The resampling's field terms of row y as four planes of width floats
    (source offset from the centre x, then y, stretch, shading) from the
    field of that row and the next (clamped by the caller at the last row),
    for the first multiple of eight columns that all have a right neighbour;
    returns how many it did. */
int emulsionTermsRowAvx2 (float* terms, const float* fieldRow, const float* fieldBelow, int y, int width, float cx,
                          float cy) noexcept;

/** What one emulsion pixel's step reads besides its terms. */
struct EmulsionPixelConstants
{
    const uint8_t* pixels; ///< the source, packed rows, at least 2 wide, fewer than 2^31 pixels and 2^24 columns
    int sourceW, sourceH;
    float cx, cy, fw, fh, insetScale, shadeGain;
};

/** The emulsion pixels of the first multiple of eight of width columns from
    their terms (a row of four planes as emulsionTermsRowAvx2 writes them):
    out gets the pixels and, when maskRow is not null, maskRow the shading
    (the colours then stay). Returns how many it did. */
int emulsionPixelsAvx2 (uint8_t* out, uint8_t* maskRow, const float* terms, int width,
                        const EmulsionPixelConstants& c) noexcept;
} // namespace sx::edges::detail
