/*
 * Serialises one request as a name block, an action block, fourteen bare integers and then the
 * profile, pixel and mask blocks. Lengths are worked out in 64 bits and checked first; the writing
 * itself runs inside a callback of the atomic file writer, so a false from any step discards the
 * temporary file. The flag and action data files go through the same writer.
 */
#include "plugin/ExchangeRequest.h"

#include "plugin/PluginAtomicFile.h"

#include <cstring>
#include <limits>
#include <vector>

namespace sx::plugin
{
namespace
{
bool writeInt (int fd, int32_t v)
{
    // Least significant byte first: 288 is written as 20 01 00 00 (hex).
    unsigned char b[4] = { (unsigned char) (v & 0xff), (unsigned char) ((v >> 8) & 0xff),
                           (unsigned char) ((v >> 16) & 0xff), (unsigned char) ((v >> 24) & 0xff) };
    return writeAll (fd, b, 4);
}

bool fitsBlock (int64_t n)
{
    return n >= 0 && n <= std::numeric_limits<int32_t>::max();
}
} // namespace

int64_t blockLength (int16_t top, int16_t bottom, int32_t rowBytes)
{
    // Widened before the multiplication, since the product can pass int32: 30000 rows of 120000
    // bytes are 3600000000, which fitsBlock then refuses. A bottom above the top gives a negative
    // length, refused as well.
    return (int64_t (bottom) - int64_t (top)) * int64_t (rowBytes);
}

bool WriteData (int fd, const void* bytes, int32_t length)
{
    if (! writeInt (fd, length))
        return false;
    // With length 0 the pointer is not used, so null is fine for an absent block.
    return length == 0 || writeAll (fd, bytes, static_cast<size_t> (length));
}

RequestWriteResult writeExchangeRequest (const std::string& path, const ExchangeRequest& r)
{
    // The 1 counts the terminating NUL, which is part of the block: the default name has 15
    // characters and gives 16.
    const int64_t nameLength = int64_t (r.effectName.size()) + 1;
    // A null action gives length 0, while an empty string gives 1, its NUL.
    const int64_t actionLength = r.actionString != nullptr ? int64_t (std::strlen (r.actionString)) + 1 : 0;
    const int64_t iccLength = r.iccProfileData != nullptr ? int64_t (r.iccProfileSize) : 0;
    const int64_t pixelLength = blockLength (r.inRect.top, r.inRect.bottom, r.inRowBytes);
    const int64_t maskLength =
        r.maskData != nullptr ? blockLength (r.maskRect.top, r.maskRect.bottom, r.maskRowBytes) : 0;

    // Every length is known before the first byte, so an impossible block
    // leaves no half-written request behind.
    for (auto n : { nameLength, actionLength, iccLength, pixelLength, maskLength })
        if (! fitsBlock (n))
            return RequestWriteResult::refused;
    // Pixels alone need this check: the action, profile and mask lengths are already 0 when their
    // pointers are null.
    if (pixelLength > 0 && r.inData == nullptr)
        return RequestWriteResult::refused;

    const auto result = writeFileAtomically (path, [&] (int fd) {
        // The order is the file format. The high plane precedes the low one, and rectangles go out
        // as left, top, right, bottom, unlike the order of ExchangeRect's fields.
        const int32_t geometry[] = { r.inHiPlane,        r.inLoPlane,     r.inRect.left,  r.inRect.top,
                                     r.inRect.right,     r.inRect.bottom, r.imageMode,    r.inRowBytes,
                                     r.haveMask ? 1 : 0, r.maskRect.left, r.maskRect.top, r.maskRect.right,
                                     r.maskRect.bottom,  r.maskRowBytes };
        if (! WriteData (fd, r.effectName.c_str(), int32_t (nameLength))
            || ! WriteData (fd, r.actionString, int32_t (actionLength)))
            return false;
        for (auto v : geometry)
            if (! writeInt (fd, v))
                return false;
        return WriteData (fd, r.iccProfileData, int32_t (iccLength)) && WriteData (fd, r.inData, int32_t (pixelLength))
               && WriteData (fd, r.maskData, int32_t (maskLength));
    });
    switch (result)
    {
        case AtomicWriteResult::written:
            return RequestWriteResult::written;
        case AtomicWriteResult::cannotCreate:
            return RequestWriteResult::cannotCreate;
        case AtomicWriteResult::writeFailed:
            break;
    }
    return RequestWriteResult::writeFailed;
}

bool writeFlagFile (const std::string& path)
{
    // Being renamed into place, the flag appears with all four bytes or not at all.
    return writeFileAtomically (path,
                                [] (int fd) {
                                    return writeInt (fd, 32);
                                })
           == AtomicWriteResult::written;
}

bool writeActionDataFile (const std::string& path, const std::string& action)
{
    return writeFileAtomically (path,
                                [&] (int fd) {
                                    return writeAll (fd, action.data(), action.size());
                                })
           == AtomicWriteResult::written;
}
} // namespace sx::plugin
