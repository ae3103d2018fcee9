#pragma once
// Compositing kernels of the colour buffer: source-over (with an opacity),
// through a mask, a colour through a mask, flattening onto a colour, and the
// alpha products. SxImageRgbaBytes's members of the same names forward here.
// The integer and floating-point steps are fixed: rendered results and
// thumbnails depend on them bit for bit.
#include "core/SxImageAlphaByte.h"
#include "core/SxImageRgbaBytes.h"
#include "core/SxKernelRect.h"

#include <cstdint>

namespace sx
{
/** Source-over of source at the same (x, y), over rect (whole buffer when
    null); the part outside either buffer is skipped. */
void compositeOver (SxImageRgbaBytes& image, const SxImageRgbaBytes& source, const SxKernelRect* rect = nullptr) noexcept;
/** The same with the source alpha scaled by opacity (clamped to 0..1). */
void compositeOverWithOpacity (SxImageRgbaBytes& image, const SxImageRgbaBytes& source, const SxKernelRect* rect,
                               float opacity) noexcept;
/** The over step's opacity byte: opacity clamped to 0..1, times 255, truncated (NaN gives 0). */
inline int opacityByte (float opacity) noexcept
{
    if (! (opacity > 0.0f))
        return 0;
    return (int) ((opacity < 1.0f ? opacity : 1.0f) * 255.0f) & 0xFF;
}
/** One row of compositeOverWithOpacity: n pixels of src over those of dst. */
void compositeRowOverWithOpacity (uint8_t* dst, const uint8_t* src, int n, float opacity) noexcept;
/** dst = under with src over it at opacity (n pixels): the bytes of a copy of
    under followed by compositeRowOverWithOpacity, in one walk that reads
    under only where src does not cover it. under may be dst; otherwise the
    rows share no byte. */
void compositeRowOverOnto (uint8_t* dst, const uint8_t* under, const uint8_t* src, int n, float opacity) noexcept;
/** Source through a mask, in double precision; pixels where mask x source
    alpha is below 255 stay. */
void compositeThroughMask (SxImageRgbaBytes& image, const SxImageRgbaBytes& source, const SxImageAlphaByte& mask,
                           const SxKernelRect* rect = nullptr) noexcept;
/** The word's colour over each pixel, its alpha scaled by the mask value. */
void fillColourThroughMask (SxImageRgbaBytes& image, uint32_t word, const SxImageAlphaByte& mask,
                            const SxKernelRect* rect = nullptr) noexcept;
/** Every pixel put over the colour of word (whole buffer). */
void flattenOntoColour (SxImageRgbaBytes& image, uint32_t word) noexcept;
/** alpha = trunc(alpha x value / 255), mask walked in pixel order. */
void multiplyAlphaByMask (SxImageRgbaBytes& image, const SxImageAlphaByte& mask) noexcept;
/** alpha = trunc(alpha x other alpha / 255) inside rect, clipped to the buffer. */
void multiplyAlphaByImageAlpha (SxImageRgbaBytes& image, const SxImageRgbaBytes& other,
                                const SxKernelRect* rect = nullptr) noexcept;
/** image = word, its alpha multiplied by mask (multiplyAlphaByMask), with
    source composited over it (compositeOver): the three steps in one row walk
    when all three have the same size, with the same bytes. */
void fillColourUnder (SxImageRgbaBytes& image, uint32_t word, const SxImageAlphaByte& mask,
                      const SxImageRgbaBytes& source) noexcept;
/** output = source with fillColourUnder's picture (of word, mask and
    source) laid over it at opacity as compositeRowOverOnto lays it, inside
    rect (clipped to the buffers), in one row walk that keeps no picture
    between. The four share one size (output is not source); false, nothing
    written, when they do not. */
bool fillColourUnderOnto (SxImageRgbaBytes& output, uint32_t word, const SxImageAlphaByte& mask,
                          const SxImageRgbaBytes& source, const SxKernelRect& rect, float opacity);
} // namespace sx
