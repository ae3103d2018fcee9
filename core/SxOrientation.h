#pragma once
// EXIF orientation: the eight ways a camera stores a picture turned or
// mirrored, undone so that the pixels stand as every viewer shows them.
#include "core/SxImageRgbaBytes.h"

namespace sx
{
/** Turns and mirrors image in place into the picture that EXIF orientation
    (1..8) describes: 2 mirrored left to right, 3 turned half round, 4
    mirrored top to bottom, 5 mirrored about the top-left diagonal, 6 turned
    a quarter clockwise, 7 mirrored about the other diagonal, 8 turned a
    quarter anticlockwise; 5 to 8 exchange width and height. 1 and any other
    value leave it as it is. Throws std::bad_alloc when the memory for a
    turned copy (5 to 8) cannot be had; the image is then unchanged. */
void applyExifOrientation (SxImageRgbaBytes& image, int orientation);

/** True for the orientations that exchange width and height (5 to 8). */
inline bool orientationSwapsSides (int orientation) noexcept
{
    return orientation >= 5 && orientation <= 8;
}
} // namespace sx
