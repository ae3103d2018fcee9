/*
 * Reads the request front to back in the file's fixed order, checking the geometry before any
 * block whose length depends on it. A false result may leave the request partly filled, so callers
 * must use it only after true.
 */
#include "core/HostRequestReader.h"

#include <limits>
#include <new>

namespace
{
// Sides are stored in 32 bits but kept in 16; a value that does not fit is refused, since cutting
// it would give another rectangle.
bool readSide (ExchangeFileStream& stream, int16_t& side)
{
    int32_t v = 0;
    if (! stream.readInt32 (v) || v < std::numeric_limits<int16_t>::min() || v > std::numeric_limits<int16_t>::max())
        return false;
    side = (int16_t) v;
    return true;
}

/** A block of exactly expected bytes (any length up to what is left when expected < 0). */
bool readBlock (ExchangeFileStream& stream, int64_t expected, std::vector<uint8_t>& bytes)
{
    // The count is compared with the bytes left before resize, so a false length cannot ask for
    // more memory than the file could fill.
    int32_t n = 0;
    if (! stream.readInt32 (n) || n < 0 || (expected >= 0 && n != expected) || (uint64_t) n > stream.bytesLeft())
        return false;
    bytes.resize ((size_t) n);
    return stream.readBytes (bytes.data(), (uint64_t) n);
}
} // namespace

bool HostRequestReader::readHeader (ExchangeFileStream& stream, HostRequest& request)
{
    if (! stream.readSizedString (request.effectName) || ! stream.readInt32 (request.actionDataLength))
        return false;
    return request.actionDataLength >= 0 && (uint64_t) request.actionDataLength <= stream.bytesLeft();
}

bool HostRequestReader::read (ExchangeFileStream& stream, int maxSide, HostRequest& request)
{
    if (! readHeader (stream, request) || ! stream.skipBytes ((uint64_t) request.actionDataLength))
        return false;

    auto& r = request.record;
    int32_t hasMask = 0;
    if (! stream.readInt32 (r.inHiPlane) || ! stream.readInt32 (r.inLoPlane) || ! readSide (stream, r.inLeft)
        || ! readSide (stream, r.inTop) || ! readSide (stream, r.inRight) || ! readSide (stream, r.inBottom)
        || ! stream.readInt32 (r.imageMode) || ! stream.readInt32 (r.inRowBytes) || ! stream.readInt32 (hasMask)
        || ! readSide (stream, r.maskLeft) || ! readSide (stream, r.maskTop) || ! readSide (stream, r.maskRight)
        || ! readSide (stream, r.maskBottom) || ! stream.readInt32 (r.maskRowBytes))
        return false;

    // Also refuses empty and reversed rectangles, whose width or height comes out below 1.
    if (r.width() < 1 || r.height() < 1 || r.width() > maxSide || r.height() > maxSide)
        return false;
    if (r.planes() < 1 || r.planes() > 5 || (hasMask != 0 && hasMask != 1))
        return false;
    // Computed in 64 bits to avoid overflow. A 16-bit row of 100 pixels in 4 planes needs 800
    // bytes; more is allowed as padding.
    if ((int64_t) r.inRowBytes < (int64_t) r.width() * r.planes() * r.bytesPerSample())
        return false;
    r.hasMask = hasMask == 1;
    if (r.hasMask && (r.maskRight < r.maskLeft || r.maskRows() < 0 || r.maskRowBytes < 0))
        return false;

    try
    {
        if (! readBlock (stream, -1, r.iccProfile) || ! readBlock (stream, r.pixelBlockLength(), request.pixels))
            return false;
        // With no mask the block's length is still read, but it need only fit the bytes left.
        return readBlock (stream, r.hasMask ? r.maskBlockLength() : -1, request.mask);
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
}
