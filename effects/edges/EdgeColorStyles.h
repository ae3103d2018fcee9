#pragma once
// The colour styles of the outside edge: how the edge colour is blended into
// the picture wherever the placed edge mask is set.
#include "core/SxKernelRect.h"

#include <cstdint>

class SxImageRgbaBytes;
class SxImageAlphaByte;

namespace sx::edges
{
/** Number of colour styles (0 .. 9); other values leave the picture as it is. */
constexpr int edgeColorStyleCount = 10;

/** destination = the source blended with colour (a pixel word) through mask
    in style, each row copied from the source and blended in one walk. The
    three buffers share one size; a mismatch or an unknown style writes
    nothing and gives false. Rows spread over sx::parallelRows. */
bool colorizeThroughMask (SxImageRgbaBytes& destination, const SxImageRgbaBytes& source, const SxImageAlphaByte& mask,
                          uint32_t colour, int style);

/** output = source with colorizeThroughMask's picture laid over it at
    opacity as sx::compositeRowOverOnto lays it, inside rect (clipped), each
    row colourised where the lay reads it and never kept. The same checks as
    colorizeThroughMask, and output must not be source. */
bool colorizeThroughMaskOnto (SxImageRgbaBytes& output, const SxImageRgbaBytes& source, const SxImageAlphaByte& mask,
                              uint32_t colour, int style, const SxKernelRect& rect, float opacity);

/** One pixel of colorizeThroughMask: s and d are A, R, G, B bytes, d == s on entry. */
void colorizePixel (uint8_t* d, const uint8_t* s, int m, uint32_t colour, int style) noexcept;
} // namespace sx::edges
