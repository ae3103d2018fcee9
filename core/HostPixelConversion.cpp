/*
 * Converts a host's interleaved planes to the working A, R, G, B picture and back. Both directions
 * pick one branch from the image mode and plane count, then run a row function in strips through
 * forEachRow. Sixteen-bit samples pass through one shared pair of lookup tables. The selection is
 * held inverted while the picture is worked on: a fifth plane is inverted as it is read, a
 * separate mask block by copyMaskBlock. The reply writes the mask it is handed as it stands, so
 * any turning back belongs to the caller.
 */
#include "core/HostPixelConversion.h"

#include "core/SxImageAlphaByte.h"
#include "core/SxImageRgbaBytes.h"

#include "core/SxParallel.h"

#include <algorithm>

namespace
{
// Built byte by byte, so odd addresses and the machine's own byte order do not matter: bytes 0x00,
// 0x80 give 32768.
inline int sample16 (const uint8_t* p) noexcept
{
    return (int) p[0] | ((int) p[1] << 8);
}

inline void put16 (uint8_t* p, int value) noexcept
{
    p[0] = (uint8_t) value;
    p[1] = (uint8_t) (value >> 8);
}

// Truncates: 200 at alpha 128 is 25600 / 255, so 100.
inline int premultiplied (int x, int a) noexcept
{
    return x * a / 255;
}

/** Every 16-bit sample's 8-bit value, and every 8-bit value's sample. */
struct Tables
{
    Tables()
    {
        // Covers all 65536 bit patterns, not just the 0..32768 scale, so any two bytes of a
        // request index inside the table.
        for (int v = 0; v < 65536; ++v)
            to8[v] = (uint8_t) HostPixelConversion::to8Bits (v);
        for (int x = 0; x < 256; ++x)
            to16[x] = (uint16_t) HostPixelConversion::to16Bits (x);
    }
    uint8_t to8[65536];
    uint16_t to16[256];
};

const Tables& tables()
{
    // Built on first use; C++ guarantees that this happens once even with several threads. Callers
    // fetch the reference before starting their rows, which then only read it.
    static const Tables t;
    return t;
}

/** Runs row (y) over the picture's rows in strips; rows never share bytes. */
template <typename RowFunction>
void forEachRow (const HostRequestRecord& r, RowFunction row)
{
    // The same row function serves all strips, so it must keep its running pointers local and
    // write only to row y.
    sx::parallelRows (0, r.height(), sx::rowsForPixels (r.width()), [&] (int begin, int end) {
        for (int y = begin; y < end; ++y)
            row (y);
    });
}
} // namespace

// The clamp catches samples above 32768: 40000 would give 311 and becomes 255. Halfway, 16384
// gives 127.5, cut to 127.
int HostPixelConversion::to8Bits (int sample) noexcept
{
    return std::min (255, std::max (0, sample * 255 / 32768));
}

// Also truncates, so a round trip may lose one step: 128 becomes 16448, which to8Bits turns into
// 127. The ends are exact: 0 stays 0, and 255 becomes 32768 and returns as 255.
int HostPixelConversion::to16Bits (int value) noexcept
{
    return value * 32768 / 255;
}

void HostPixelConversion::requestToArgb (const HostRequestRecord& r, const uint8_t* in, SxImageRgbaBytes& image,
                                         SxImageAlphaByte& hostMask)
{
    // A larger picture is accepted and filled only in its top left width x height; a smaller one
    // is left alone.
    if (in == nullptr || image.getWidth() < r.width() || image.getHeight() < r.height())
        return;
    const int planes = r.planes(), w = r.width();
    // A hostMask too small for the record only drops the fifth plane; colour and alpha are still
    // converted.
    const bool maskPlane = planes == 5 && hostMask.getWidth() >= w && hostMask.getHeight() >= r.height();
    const auto& t = tables();
    // Each row starts from the host's row bytes, so padding after the last pixel is skipped. The
    // product is taken in size_t because it can exceed an int.
    auto source = [&] (int y) { return in + (size_t) y * (size_t) r.inRowBytes; };

    if (r.imageMode == 1 && (planes == 1 || planes == 2))
        forEachRow (r, [&] (int y) {
            const uint8_t* s = source (y);
            uint8_t* d = image.getLinePointer (y);
            for (int x = 0; x < w; ++x, s += planes, d += 4)
            {
                d[0] = planes == 2 ? s[1] : 255;
                d[1] = d[2] = d[3] = s[0];
            }
        });
    else if (r.imageMode == 3 && planes >= 3)
        forEachRow (r, [&] (int y) {
            const uint8_t* s = source (y);
            uint8_t* d = image.getLinePointer (y);
            uint8_t* m = maskPlane ? hostMask.getLinePointer (y) : nullptr;
            if (planes == 3)
                for (int x = 0; x < w; ++x, s += 3, d += 4)
                {
                    d[0] = 255;
                    d[1] = s[0];
                    d[2] = s[1];
                    d[3] = s[2];
                }
            else
                for (int x = 0; x < w; ++x, s += planes, d += 4)
                {
                    d[0] = s[3];
                    d[1] = s[0];
                    d[2] = s[1];
                    d[3] = s[2];
                    // Inverted as in copyMaskBlock: the host's 255 becomes 0.
                    if (m != nullptr)
                        m[x] = (uint8_t) (255 - s[4]);
                }
        });
    else if (r.imageMode == 10 && (planes == 1 || planes == 2))
        forEachRow (r, [&] (int y) {
            const uint8_t* s = source (y);
            uint8_t* d = image.getLinePointer (y);
            for (int x = 0; x < w; ++x, s += planes * 2, d += 4)
            {
                d[0] = planes == 2 ? t.to8[sample16 (s + 2)] : 255;
                d[1] = d[2] = d[3] = t.to8[sample16 (s)];
            }
        });
    else if (r.imageMode == 11 && planes >= 3)
        forEachRow (r, [&] (int y) {
            const uint8_t* s = source (y);
            uint8_t* d = image.getLinePointer (y);
            uint8_t* m = maskPlane ? hostMask.getLinePointer (y) : nullptr;
            for (int x = 0; x < w; ++x, s += planes * 2, d += 4)
            {
                // Offsets count bytes, two per sample, so the fourth plane starts at 6 and the
                // fifth at 8.
                d[0] = planes >= 4 ? t.to8[sample16 (s + 6)] : 255;
                d[1] = t.to8[sample16 (s)];
                d[2] = t.to8[sample16 (s + 2)];
                d[3] = t.to8[sample16 (s + 4)];
                // Set only for five planes, so the read at offset 8 stays inside the pixel.
                if (m != nullptr)
                    m[x] = (uint8_t) (255 - t.to8[sample16 (s + 8)]);
            }
        });
}

void HostPixelConversion::copyMaskBlock (const HostRequestRecord& r, const uint8_t* mask, SxImageAlphaByte& hostMask)
{
    // The mask's rectangle is in the host's picture like the input's (a
    // plug-in may fetch more of the picture than the selection's bounds):
    // each mask row goes where its rectangle puts it, and the picture
    // outside the mask is not selected.
    if (mask != nullptr && r.maskRowBytes > 0)
    {
        // Shift from mask coordinates to picture coordinates: a mask starting at 15 over an input
        // starting at 10 gives dx = 5.
        const int dx = r.maskLeft - r.inLeft, dy = r.maskTop - r.inTop;
        // Never more columns than a mask row has bytes, or the copy would run into the next row.
        const int columns = std::min (r.maskRight - r.maskLeft, r.maskRowBytes);
        // Clips to the picture on both sides, in mask columns. With dx = -3, 120 columns and a
        // picture 100 wide, x0 = 3 and x1 = 103, so 100 columns land on 0..99.
        const int x0 = std::max (0, -dx), x1 = std::min (columns, std::min (r.width(), hostMask.getWidth()) - dx);
        for (int my = 0; my < r.maskRows() && x0 < x1; ++my)
        {
            const int y = my + dy;
            if (y < 0 || y >= r.height() || y >= hostMask.getHeight())
                continue;
            std::copy_n (mask + (size_t) my * (size_t) r.maskRowBytes + (size_t) x0, x1 - x0,
                         hostMask.getLinePointer (y) + dx + x0);
        }
    }
    // Runs over the whole buffer even without a mask block, so hostMask must come in zeroed for
    // uncovered pixels to end at 255. A second call would invert the mask back.
    uint8_t* v = hostMask.getValues();
    const size_t n = (size_t) hostMask.getWidth() * (size_t) hostMask.getHeight();
    for (size_t i = 0; i < n; ++i)
        v[i] = (uint8_t) (255 - v[i]);
}

void HostPixelConversion::argbToReply (const HostRequestRecord& r, const SxImageRgbaBytes& image,
                                       const SxImageAlphaByte* mask, uint8_t* out)
{
    if (out == nullptr || image.getWidth() < r.width() || image.getHeight() < r.height())
        return;
    const int planes = r.planes(), w = r.width();
    // Without a mask of sufficient size the fifth plane is written as 0.
    const bool maskUsable = mask != nullptr && mask->getWidth() >= w && mask->getHeight() >= r.height();
    const auto& t = tables();
    auto target = [&] (int y) { return out + (size_t) y * (size_t) r.inRowBytes; };
    auto maskRow = [&] (int y) -> const uint8_t* { return maskUsable ? mask->getLinePointer (y) : nullptr; };

    if (r.imageMode == 1 && (planes == 1 || planes == 2))
        forEachRow (r, [&] (int y) {
            const uint8_t* s = image.getLinePointer (y);
            uint8_t* d = target (y);
            for (int x = 0; x < w; ++x, s += 4, d += planes)
            {
                // A single plane cannot carry alpha, so each colour is weighted by it first, as if
                // laid on black: grey 200 at alpha 128 is written as 100.
                if (planes == 1)
                    d[0] = (uint8_t) ((premultiplied (s[1], s[0]) + premultiplied (s[2], s[0]) + premultiplied (s[3], s[0]))
                                      / 3);
                else
                {
                    // Here alpha has its own plane, so the mean stays unweighted.
                    d[0] = (uint8_t) ((s[1] + s[2] + s[3]) / 3);
                    d[1] = s[0];
                }
            }
        });
    else if (r.imageMode == 3 && planes >= 3)
        forEachRow (r, [&] (int y) {
            const uint8_t* s = image.getLinePointer (y);
            const uint8_t* m = maskRow (y);
            uint8_t* d = target (y);
            if (planes == 3)
                for (int x = 0; x < w; ++x, s += 4, d += 3)
                {
                    // Three planes have no room for alpha either, so the colours are laid on
                    // black.
                    d[0] = (uint8_t) premultiplied (s[1], s[0]);
                    d[1] = (uint8_t) premultiplied (s[2], s[0]);
                    d[2] = (uint8_t) premultiplied (s[3], s[0]);
                }
            else
                for (int x = 0; x < w; ++x, s += 4, d += planes)
                {
                    d[0] = s[1];
                    d[1] = s[2];
                    d[2] = s[3];
                    d[3] = s[0];
                    if (planes == 5)
                        d[4] = m != nullptr ? m[x] : 0;
                }
        });
    else if (r.imageMode == 10 && (planes == 1 || planes == 2))
        forEachRow (r, [&] (int y) {
            const uint8_t* s = image.getLinePointer (y);
            uint8_t* d = target (y);
            for (int x = 0; x < w; ++x, s += 4, d += planes * 2)
            {
                // The mean is taken in 8 bits and then scaled, so a mean of 255 is written as
                // 32768.
                put16 (d, t.to16[(s[1] + s[2] + s[3]) / 3]);
                if (planes == 2)
                    put16 (d + 2, t.to16[s[0]]);
            }
        });
    else if (r.imageMode == 11 && planes >= 3)
        forEachRow (r, [&] (int y) {
            const uint8_t* s = image.getLinePointer (y);
            const uint8_t* m = maskRow (y);
            uint8_t* d = target (y);
            for (int x = 0; x < w; ++x, s += 4, d += planes * 2)
            {
                put16 (d, t.to16[s[1]]);
                put16 (d + 2, t.to16[s[2]]);
                put16 (d + 4, t.to16[s[3]]);
                if (planes >= 4)
                    put16 (d + 6, t.to16[s[0]]);
                if (planes == 5)
                    put16 (d + 8, t.to16[m != nullptr ? m[x] : 0]);
            }
        });
}
