#pragma once
// Pixels between a host's layouts (1 to 5 interleaved planes of 8 or 16 bits,
// rows at the host's row bytes) and the working 8-bit A, R, G, B picture.
// Sixteen-bit samples are unsigned little-endian on the host's 0..32768 scale.
#include "core/HostRequestRecord.h"

class SxImageAlphaByte;
class SxImageRgbaBytes;

class HostPixelConversion
{
public:
    /** A 16-bit sample as 8 bits: trunc (v / 32768 x 255), at most 255. */
    static int to8Bits (int sample) noexcept;
    /** An 8-bit value as a 16-bit sample: trunc (x / 255 x 32768). */
    static int to16Bits (int value) noexcept;

    /** Fills image (width x height of the record) from the request's pixels;
        a five-plane layout also fills hostMask with its fifth plane inverted.
        A mode and plane count the table does not know leave both untouched. */
    static void requestToArgb (const HostRequestRecord& record, const uint8_t* pixels, SxImageRgbaBytes& image,
                               SxImageAlphaByte& hostMask);

    /** Copies the request's mask block (rows at the mask row bytes) into
        hostMask where the mask's rectangle lies over the input's, then
        inverts the whole mask. */
    static void copyMaskBlock (const HostRequestRecord& record, const uint8_t* mask, SxImageAlphaByte& hostMask);

    /** Writes image into out (record height x input row bytes, zero-filled by
        the caller) in the request's layout; five planes take their last
        sample from mask, as the host gave it (not inverted). Unknown layouts
        write nothing. */
    static void argbToReply (const HostRequestRecord& record, const SxImageRgbaBytes& image,
                             const SxImageAlphaByte* mask, uint8_t* out);
};
