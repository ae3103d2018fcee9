#include "core/SxSoftenKernels.h"

#include "core/SxBlur.h"
#include "core/SxParallel.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
bool sameSizes (const SxImageRgbaBytes& image, const SxImageRgbaBytes& source, const SxImageAlphaByte& mask)
{
    return image.getPixels() != nullptr && source.getPixels() != nullptr && mask.getValues() != nullptr
        && image.getWidth() == source.getWidth() && image.getHeight() == source.getHeight()
        && image.getWidth() == mask.getWidth() && image.getHeight() == mask.getHeight();
}

int imageWeight (int m, float strength) noexcept
{
    return std::clamp ((int) std::lround ((double) m * (double) strength), 0, 255);
}

inline uint8_t mixByte (int a, int b, int k) noexcept
{
    return (uint8_t) ((a * k + b * (255 - k) + 127) / 255);
}
} // namespace

void alphaWeightedGaussianBlur (SxImageRgbaBytes& image, double sigma)
{
    if (! std::isfinite (sigma) || sigma < 0.5 || image.getPixels() == nullptr)
        return;
    const SxImageRgbaBytes original (image);
    alphaWeightedGaussianBlur (image, original, sigma);
}

void alphaWeightedGaussianBlur (SxImageRgbaBytes& destination, const SxImageRgbaBytes& source, double sigma)
{
    const int w = source.getWidth(), h = source.getHeight();
    if (destination.getWidth() != w || destination.getHeight() != h || source.getPixels() == nullptr
        || destination.getPixels() == nullptr || &destination == &source || w <= 0 || h <= 0)
        return;
    if (! std::isfinite (sigma) || sigma < 0.5)
    {
        std::memcpy (destination.getPixels(), source.getPixels(), source.getByteCount());
        return;
    }
    const size_t rowBytes = (size_t) w * 4;
    // Colours weighted by alpha; the blurred alpha is then the sum of the
    // weights. Alpha itself stays as it was, as in the GPU blur group.
    SxImageRgbaBytes weighted (w, h);
    sx::parallelRows (0, h, 16, [&] (int y0, int y1)
    {
        for (int y = y0; y < y1; ++y)
        {
            const uint8_t* s = source.getPixels() + (size_t) y * rowBytes;
            uint8_t* p = weighted.getPixels() + (size_t) y * rowBytes;
            for (int x = 0; x < w; ++x, p += 4, s += 4)
            {
                p[0] = s[0];
                for (int k = 1; k < 4; ++k)
                    p[k] = (uint8_t) ((s[k] * s[0] + 127) / 255);
            }
        }
    });
    // The core Gaussian of radius r spreads by r + 1 pixels.
    gaussianBlur (destination, weighted, std::max (0.0, sigma - 1.0), -1.0);
    // (v x 255 + weight / 2) / weight as a multiply: for numerators below 2^16
    // and divisors up to 255, n x (floor (2^32 / d) + 1) / 2^32 truncates to
    // the exact quotient.
    uint64_t inverse[256] {};
    for (int d = 1; d < 256; ++d)
        inverse[d] = ((uint64_t) 1 << 32) / (uint64_t) d + 1;
    sx::parallelRows (0, h, 16, [&] (int y0, int y1)
    {
        for (int y = y0; y < y1; ++y)
        {
            uint8_t* p = destination.getPixels() + (size_t) y * rowBytes;
            const uint8_t* o = source.getPixels() + (size_t) y * rowBytes;
            for (int x = 0; x < w; ++x, p += 4, o += 4)
            {
                const int weight = p[0];
                if (weight > 0)
                {
                    const uint64_t m = inverse[weight];
                    for (int k = 1; k < 4; ++k)
                        p[k] = (uint8_t) std::min<uint64_t> (255, ((uint64_t) (p[k] * 255 + weight / 2) * m) >> 32);
                }
                else
                {
                    p[1] = o[1];
                    p[2] = o[2];
                    p[3] = o[3];
                }
                p[0] = o[0];
            }
        }
    });
}

void maskBlend (SxImageRgbaBytes& image, const SxImageRgbaBytes& source, const SxImageAlphaByte& mask,
                float strength)
{
    if (! sameSizes (image, source, mask) || ! std::isfinite (strength))
        return;
    std::array<int, 256> weights {};
    for (int m = 0; m < 256; ++m)
        weights[(size_t) m] = imageWeight (m, strength);
    const int w = image.getWidth();
    sx::parallelRows (0, image.getHeight(), 16, [&] (int y0, int y1)
    {
        for (int y = y0; y < y1; ++y)
        {
            uint8_t* p = image.getPixels() + (size_t) y * (size_t) w * 4;
            const uint8_t* s = source.getPixels() + (size_t) y * (size_t) w * 4;
            const uint8_t* m = mask.getLinePointer (y);
            for (int x = 0; x < w; ++x)
            {
                const int k = weights[m[x]];
                if (k == 255)
                    continue;
                for (int c = 0; c < 4; ++c)
                    p[x * 4 + c] = mixByte (p[x * 4 + c], s[x * 4 + c], k);
            }
        }
    });
}

namespace sx::reference
{
void maskBlend (SxImageRgbaBytes& image, const SxImageRgbaBytes& source, const SxImageAlphaByte& mask,
                float strength)
{
    if (! sameSizes (image, source, mask) || ! std::isfinite (strength))
        return;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const int k = imageWeight (mask.getLinePointer (y)[x], strength);
            uint8_t* p = image.getPixels() + ((size_t) y * (size_t) image.getWidth() + (size_t) x) * 4;
            const uint8_t* s = source.getPixels() + ((size_t) y * (size_t) image.getWidth() + (size_t) x) * 4;
            for (int c = 0; c < 4; ++c)
                p[c] = mixByte (p[c], s[c], k);
        }
}
} // namespace sx::reference
