#include "core/HostPixelConversion.h"

#include "core/SxImageAlphaByte.h"
#include "core/SxImageRgbaBytes.h"

#include <algorithm>

namespace
{
inline int sample16 (const uint8_t* p) noexcept
{
    return (int) p[0] | ((int) p[1] << 8);
}

inline uint8_t from16 (const uint8_t* p) noexcept
{
    return (uint8_t) HostPixelConversion::to8Bits (sample16 (p));
}

inline void put16 (uint8_t* p, int value) noexcept
{
    p[0] = (uint8_t) value;
    p[1] = (uint8_t) (value >> 8);
}

inline int premultiplied (int x, int a) noexcept
{
    return x * a / 255;
}

/** Runs pixel (x, source, destination) over every pixel of the picture. */
template <typename PixelFunction>
void forEachPixel (const HostRequestRecord& r, int stride, PixelFunction pixel)
{
    const int w = r.width(), h = r.height();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            pixel (y, x, (size_t) y * (size_t) r.inRowBytes + (size_t) x * (size_t) stride);
}
} // namespace

int HostPixelConversion::to8Bits (int sample) noexcept
{
    return std::min (255, std::max (0, sample * 255 / 32768));
}

int HostPixelConversion::to16Bits (int value) noexcept
{
    return value * 32768 / 255;
}

void HostPixelConversion::requestToArgb (const HostRequestRecord& r, const uint8_t* in, SxImageRgbaBytes& image,
                                         SxImageAlphaByte& hostMask)
{
    if (in == nullptr || image.getWidth() < r.width() || image.getHeight() < r.height())
        return;
    const int planes = r.planes();
    const bool hasMaskPlane = planes == 5 && hostMask.getWidth() >= r.width() && hostMask.getHeight() >= r.height();
    auto out = [&image] (int y, int x) { return image.getLinePointer (y) + (size_t) x * 4; };
    auto set = [] (uint8_t* d, uint8_t a, uint8_t red, uint8_t green, uint8_t blue) {
        d[0] = a;
        d[1] = red;
        d[2] = green;
        d[3] = blue;
    };

    if (r.imageMode == 1 && (planes == 1 || planes == 2))
        forEachPixel (r, planes, [&] (int y, int x, size_t at) {
            const uint8_t g = in[at];
            set (out (y, x), planes == 2 ? in[at + 1] : 255, g, g, g);
        });
    else if (r.imageMode == 3 && planes >= 3)
        forEachPixel (r, planes, [&] (int y, int x, size_t at) {
            const uint8_t* s = in + at;
            set (out (y, x), planes >= 4 ? s[3] : 255, s[0], s[1], s[2]);
            if (hasMaskPlane)
                hostMask.getLinePointer (y)[x] = (uint8_t) (255 - s[4]);
        });
    else if (r.imageMode == 10 && (planes == 1 || planes == 2))
        forEachPixel (r, planes * 2, [&] (int y, int x, size_t at) {
            const uint8_t g = from16 (in + at);
            set (out (y, x), planes == 2 ? from16 (in + at + 2) : 255, g, g, g);
        });
    else if (r.imageMode == 11 && planes >= 3)
        forEachPixel (r, planes * 2, [&] (int y, int x, size_t at) {
            const uint8_t* s = in + at;
            set (out (y, x), planes >= 4 ? from16 (s + 6) : 255, from16 (s), from16 (s + 2), from16 (s + 4));
            if (hasMaskPlane)
                hostMask.getLinePointer (y)[x] = (uint8_t) (255 - from16 (s + 8));
        });
}

void HostPixelConversion::copyMaskBlock (const HostRequestRecord& r, const uint8_t* mask, SxImageAlphaByte& hostMask)
{
    if (mask != nullptr && r.maskRowBytes > 0)
    {
        const int rows = std::min ({ r.height(), r.maskRows(), hostMask.getHeight() });
        const int columns = std::min ({ r.width(), r.maskRowBytes, hostMask.getWidth() });
        for (int y = 0; y < rows; ++y)
            std::copy_n (mask + (size_t) y * (size_t) r.maskRowBytes, columns, hostMask.getLinePointer (y));
    }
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
    const int planes = r.planes();
    const bool maskUsable = mask != nullptr && mask->getWidth() >= r.width() && mask->getHeight() >= r.height();
    auto px = [&image] (int y, int x) { return image.getLinePointer (y) + (size_t) x * 4; };
    auto maskAt = [&] (int y, int x) -> int { return maskUsable ? mask->getLinePointer (y)[x] : 0; };

    if (r.imageMode == 1 && (planes == 1 || planes == 2))
        forEachPixel (r, planes, [&] (int y, int x, size_t at) {
            const uint8_t* s = px (y, x);
            if (planes == 1)
                out[at] = (uint8_t) ((premultiplied (s[1], s[0]) + premultiplied (s[2], s[0])
                                      + premultiplied (s[3], s[0]))
                                     / 3);
            else
            {
                out[at] = (uint8_t) ((s[1] + s[2] + s[3]) / 3);
                out[at + 1] = s[0];
            }
        });
    else if (r.imageMode == 3 && planes >= 3)
        forEachPixel (r, planes, [&] (int y, int x, size_t at) {
            const uint8_t* s = px (y, x);
            uint8_t* d = out + at;
            if (planes == 3)
            {
                d[0] = (uint8_t) premultiplied (s[1], s[0]);
                d[1] = (uint8_t) premultiplied (s[2], s[0]);
                d[2] = (uint8_t) premultiplied (s[3], s[0]);
                return;
            }
            d[0] = s[1];
            d[1] = s[2];
            d[2] = s[3];
            d[3] = s[0];
            if (planes == 5)
                d[4] = (uint8_t) maskAt (y, x);
        });
    else if (r.imageMode == 10 && (planes == 1 || planes == 2))
        forEachPixel (r, planes * 2, [&] (int y, int x, size_t at) {
            const uint8_t* s = px (y, x);
            put16 (out + at, to16Bits ((s[1] + s[2] + s[3]) / 3));
            if (planes == 2)
                put16 (out + at + 2, to16Bits (s[0]));
        });
    else if (r.imageMode == 11 && planes >= 3)
        forEachPixel (r, planes * 2, [&] (int y, int x, size_t at) {
            const uint8_t* s = px (y, x);
            uint8_t* d = out + at;
            put16 (d, to16Bits (s[1]));
            put16 (d + 2, to16Bits (s[2]));
            put16 (d + 4, to16Bits (s[3]));
            if (planes >= 4)
                put16 (d + 6, to16Bits (s[0]));
            if (planes == 5)
                put16 (d + 8, to16Bits (maskAt (y, x)));
        });
}
