#pragma once
// Reads a host's request from the exchange image file. The file is another
// program's, so nothing in it is trusted: every count is checked against the
// bytes left, the rectangles must be ordered and fit 16 bits, each side at
// most the largest photo side, 1 to 5 planes, rows wide enough for their
// pixels, and each block exactly rows x row bytes. A request that fails any
// check is refused as a whole.
#include "core/ExchangeFileStream.h"
#include "core/HostRequestRecord.h"

#include <string>
#include <vector>

struct HostRequest
{
    std::string effectName;
    /** The recorded action's length; 0 when the host replays none. */
    int32_t actionDataLength = 0;
    HostRequestRecord record;
    std::vector<uint8_t> pixels, mask;
};

class HostRequestReader
{
public:
    /** The effect name and the action data's length (its bytes not read). */
    static bool readHeader (ExchangeFileStream& stream, HostRequest& request);
    /** The whole request: header, geometry, profile, pixels and mask. */
    static bool read (ExchangeFileStream& stream, int maxSide, HostRequest& request);
};
