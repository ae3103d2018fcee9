#pragma once
// The geometry of a host's request as the main component keeps it, with the
// profile that came with it and the reply's pixel buffer.
#include <cstdint>
#include <vector>

struct HostRequestRecord
{
    int32_t inHiPlane = 0, inLoPlane = 0;
    int16_t inLeft = 0, inTop = 0, inRight = 0, inBottom = 0;
    /** The host's mode numbers: 1 grey, 3 RGB, 10 grey 16-bit, 11 RGB 16-bit. */
    int32_t imageMode = 0;
    int32_t inRowBytes = 0;
    bool hasMask = false;
    int16_t maskLeft = 0, maskTop = 0, maskRight = 0, maskBottom = 0;
    int32_t maskRowBytes = 0;
    std::vector<uint8_t> iccProfile;
    /** Rows x input row bytes, in the request's layout. */
    std::vector<uint8_t> replyPixels;

    int width() const noexcept { return inRight - inLeft; }
    int height() const noexcept { return inBottom - inTop; }
    int planes() const noexcept { return (int) ((int64_t) inHiPlane - inLoPlane + 1); }
    int bytesPerSample() const noexcept { return imageMode == 10 || imageMode == 11 ? 2 : 1; }
    int maskRows() const noexcept { return maskBottom - maskTop; }
    /** The pixel block's length: rows x row bytes, in 64 bits. */
    int64_t pixelBlockLength() const noexcept { return (int64_t) height() * inRowBytes; }
    int64_t maskBlockLength() const noexcept { return (int64_t) maskRows() * maskRowBytes; }
};
