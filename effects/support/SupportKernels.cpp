#include "effects/support/SupportKernels.h"

#include "core/SxBlur.h"
#include "core/SxBlurAvx2.h"
#include "core/SxBlurAvx512.h"
#include "core/SxComposite.h"
#include "core/SxCpu.h"
#include "core/SxLabAvx2.h"
#include "core/SxLabAvx512.h"
#include "core/SxLookupGrading.h"
#include "core/SxParallel.h"
#include "core/SxPixelMixAvx2.h"
#include "core/SxPixelMixAvx512.h"
#include "core/SxToneCurve.h"
#include "layers/gpu/GPUBlurReference.h"
#include "layers/gpu/GPUColourReference.h"
#include "layers/gpu/GPURunners.h"

#include <algorithm>
#include <atomic>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include <emmintrin.h>

namespace sx::support
{
const float saturationWeights[4] = { 0.0f, 0.2125f, 0.7154f, 0.0721f };

namespace
{
bool usable (const SxImageRgbaBytes& image)
{
    return image.getPixels() != nullptr && image.getWidth() > 0 && image.getHeight() > 0;
}
} // namespace

SupportKernels& SupportKernels::standard()
{
    static SupportKernels kernels;
    return kernels;
}

namespace
{
/** destination = source toned through the 512 x 512 lookup, byte for byte
    the reference's. */
void lookupRows (const SxImageRgbaBytes& source, SxImageRgbaBytes& destination, const SxImageRgbaBytes& lookup,
                 const sx::LookupGradingTable* table, float strength)
{
    const float amount = std::clamp (strength, 0.0f, 1.0f);
    const auto* texels = reinterpret_cast<const uint32_t*> (lookup.getPixels());
    const int w = source.getWidth();
    sx::parallelRows (0, source.getHeight(), sx::rowsForPixels (w), [&, amount] (int first, int end) {
        for (int y = first; y < end; ++y)
            if (table != nullptr)
                sx::lookupGradeRow (source.getLinePointer (y), destination.getLinePointer (y), w, texels, *table,
                                    amount);
            else
                sx::lookupGradeRow (source.getLinePointer (y), destination.getLinePointer (y), w, texels, amount);
    });
}
} // namespace

void cpuLookup (SxImageRgbaBytes& image, const SxImageRgbaBytes& lookup, float strength)
{
    if (! usable (image) || lookup.getWidth() != 512 || lookup.getHeight() != 512)
        return;
    lookupRows (image, image, lookup, nullptr, strength);
}

namespace
{
/** The curve's cube root over the range it takes one (0.008856 up to just
    above 1): 64 steps per octave, each a cubic about its middle t0 from the
    series of t0's root, (1 + u)^(1/3) with u = (t - t0) / t0 under 1/128, so
    the first term left out is under 1.6e-10 of the root. t0 is t's bits
    above the step's with the next bit set. */
struct CubeRoots
{
    static constexpr int cellBits = 6, lowestOctave = 7;
    static constexpr int tailBits = 52 - cellBits;
    static constexpr int count = (lowestOctave + 1) << cellBits;
    CubeRoots()
    {
        constexpr int steps = 1 << cellBits;
        for (int i = 0; i < count; ++i)
        {
            const int octave = i / steps - lowestOctave, step = i % steps;
            const double t0 = std::ldexp (1.0 + (step + 0.5) / steps, octave), c0 = std::cbrt (t0);
            auto* s = cells + (size_t) i * 4;
            s[0] = c0;
            s[1] = c0 / (3.0 * t0);
            s[2] = -c0 / (9.0 * t0 * t0);
            s[3] = 5.0 * c0 / (81.0 * t0 * t0 * t0);
        }
    }
    double operator() (double t) const noexcept
    {
        uint64_t bits;
        std::memcpy (&bits, &t, sizeof bits);
        // The sign, exponent and top mantissa bits: octaves 2^-7 .. 2^0.
        const uint64_t index = (bits >> tailBits) - ((uint64_t) (1023 - lowestOctave) << cellBits);
        if (index >= (uint64_t) count)
            return std::cbrt (t);
        const uint64_t middleBits = (bits & ~((1ull << tailBits) - 1)) | (1ull << (tailBits - 1));
        double t0;
        std::memcpy (&t0, &middleBits, sizeof t0);
        const auto* s = cells + (size_t) index * 4;
        const double d = t - t0;
        return s[0] + d * (s[1] + d * (s[2] + d * s[3]));
    }
    double cells[(size_t) count * 4] {};
};

/** The reference's products of each decoded byte with the matrix's
    coefficients; summed in its order they give its X, Y and Z exactly. The
    vector form reads the decoded bytes and the matrix (X and Z rows over
    their whites) in single precision. */
struct LabProducts
{
    LabProducts()
    {
        for (int i = 0; i < 256; ++i)
        {
            const double c = i / 255.0;
            const double v = c <= 0.04045 ? c / 12.92 : std::pow ((c + 0.055) / 1.055, 2.4);
            linear[(size_t) i] = (float) v;
            for (int j = 0; j < 9; ++j)
                products[(size_t) j][(size_t) i] = matrix[(size_t) j] * v;
        }
        for (int j = 0; j < 9; ++j)
            rows[(size_t) j] = (float) (matrix[(size_t) j] / (j < 3 ? 0.95047 : j < 6 ? 1.0 : 1.08883));
    }
    static constexpr std::array<double, 9> matrix { 0.4124564, 0.3575761, 0.1804375, 0.2126729, 0.7151522,
                                                    0.0721750, 0.0193339, 0.1191920, 0.9503041 };
    std::array<std::array<double, 256>, 9> products {};
    std::array<float, 256> linear {};
    std::array<float, 9> rows {};
};

double labF (double t) noexcept { return t > 0.008856 ? std::cbrt (t) : 7.787 * t + 16.0 / 116.0; }

/** The reference's bytes of one pixel from its X, Y and Z. */
void exactLab (double X, double Y, double Z, uint8_t* o) noexcept
{
    const double fx = labF (X), fy = labF (Y), fz = labF (Z);
    o[1] = sx::gpu::toUnorm8 ((116.0 * fy - 16.0) / 100.0);
    o[2] = sx::gpu::toUnorm8 (500.0 * (fx - fy) / 255.0 + 0.5);
    o[3] = sx::gpu::toUnorm8 (200.0 * (fy - fz) / 255.0 + 0.5);
}
} // namespace

namespace
{
/** rgbToLab of count pixels from p into o; redo is grown to count where the vector form runs. */
void rgbToLabPixels (const uint8_t* p, uint8_t* o, int w, std::vector<int>& redo)
{
    static const CubeRoots cubeRoot;
    static const LabProducts tables;
    const auto& k = tables.products;
    // The root of the table's lowest octave stands in below it, where the
    // straight part of the curve is taken: both are formed so the choice has no branch.
    auto fastF = [] (double t) noexcept
    {
        const double root = cubeRoot (std::max (t, 0.0078125)), straight = 7.787 * t + 16.0 / 116.0;
        return t > 0.008856 ? root : straight;
    };
    // toUnorm8 for the values here, which are never NaN.
    auto unorm8 = [] (double v) noexcept { return (int) (std::min (std::max (v, 0.0), 1.0) * 255.0 + 0.5); };
    // Far above the fast root's error once scaled to a channel: a value this
    // close to a byte's edge takes std::cbrt instead. As the byte rounding is
    // monotonic, equal bytes on both sides are the reference's byte.
    constexpr double margin = 1.0e-8;

    // The vector form's distance from the exact byte values, in units of a
    // byte: far above its error over every colour.
    constexpr float vectorMargin = 0.001f;
    auto convert = [&] (const uint8_t* p, uint8_t* o) noexcept {
        const size_t r = p[1], g = p[2], b = p[3];
        const double X = (k[0][r] + k[1][g] + k[2][b]) / 0.95047;
        const double Y = k[3][r] + k[4][g] + k[5][b];
        const double Z = (k[6][r] + k[7][g] + k[8][b]) / 1.08883;
        const double fx = fastF (X), fy = fastF (Y), fz = fastF (Z);
        // Products for the reference's divisions: within an ulp, far inside the margin.
        const double vl = (116.0 * fy - 16.0) * 0.01, va = (fx - fy) * (500.0 / 255.0) + 0.5;
        const double vb = (fy - fz) * (200.0 / 255.0) + 0.5;
        const int l = unorm8 (vl - margin), a = unorm8 (va - margin), bb = unorm8 (vb - margin);
        o[0] = p[0];
        o[1] = (uint8_t) l;
        o[2] = (uint8_t) a;
        o[3] = (uint8_t) bb;
        if (((l ^ unorm8 (vl + margin)) | (a ^ unorm8 (va + margin)) | (bb ^ unorm8 (vb + margin))) != 0)
            exactLab (X, Y, Z, o);
    };

    const bool vector = sx::cpuHasAvx2(), wide = vector && sx::cpuHasAvx512Vbmi();
    if (vector && redo.size() < (size_t) w)
        redo.resize ((size_t) w);
    // Sixteen or eight pixels a step in single precision; those it finds
    // near an edge take the double steps here.
    int done = 0, redoCount = 0;
    if (wide)
        done = sx::detail::rgbToLabFloatAvx512 (p, o, w, tables.linear.data(), tables.rows.data(), vectorMargin,
                                                redo.data(), redoCount);
    if (vector)
    {
        int more = 0;
        const size_t at = (size_t) done * 4;
        const int doneMore = sx::detail::rgbToLabFloatAvx2 (p + at, o + at, w - done, tables.linear.data(),
                                                            tables.rows.data(), vectorMargin, redo.data() + redoCount,
                                                            more);
        for (int i = 0; i < more; ++i)
            redo[(size_t) (redoCount + i)] += done;
        redoCount += more;
        done += doneMore;
    }
    for (int i = 0; i < redoCount; ++i)
    {
        const size_t at = (size_t) redo[(size_t) i] * 4;
        convert (p + at, o + at);
    }
    for (int x = done; x < w; ++x)
        convert (p + (size_t) x * 4, o + (size_t) x * 4);
}

/** rgbToLab of rows first .. end. */
void rgbToLabRows (const SxImageRgbaBytes& source, SxImageRgbaBytes& lab, int first, int end, std::vector<int>& redo)
{
    for (int y = first; y < end; ++y)
        rgbToLabPixels (source.getLinePointer (y), lab.getLinePointer (y), source.getWidth(), redo);
}
} // namespace

void rgbToLab (const SxImageRgbaBytes& source, SxImageRgbaBytes& lab)
{
    sx::parallelRows (0, source.getHeight(), sx::rowsForPixels (source.getWidth()), [&] (int first, int end) {
        std::vector<int> redo;
        rgbToLabRows (source, lab, first, end, redo);
    });
}
namespace
{
/** The reference's sRGB encoding and 8-bit rounding of a linear value is a
    non-decreasing step function; thresholds[k - 1] is the least double that
    reaches byte k, found by halving down to neighbouring doubles. */
struct EncodeSteps
{
    EncodeSteps()
    {
        auto encode = [] (double c)
        {
            c = std::clamp (c, 0.0, 1.0);
            return sx::gpu::toUnorm8 (c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow (c, 1.0 / 2.4) - 0.055);
        };
        for (int k = 1; k < 256; ++k)
        {
            double lo = 0.0, hi = 1.0;
            while (std::nextafter (lo, hi) < hi)
            {
                const double mid = lo + (hi - lo) * 0.5;
                if (mid <= lo || mid >= hi)
                    break;
                (encode (mid) >= k ? hi : lo) = mid;
            }
            thresholds[(size_t) k - 1] = hi;
        }
        // Where each of the equal slices of 0..1 starts in the thresholds.
        for (int b = 0; b <= slices; ++b)
            firstAbove[(size_t) b] = (uint8_t) (std::upper_bound (thresholds.begin(), thresholds.end(), b / (double) slices)
                                                - thresholds.begin());
        std::copy (thresholds.begin(), thresholds.end(), stopped.begin());
        stopped.back() = std::numeric_limits<double>::infinity();
        for (int b = 0; b < slices; ++b)
            mostInSlice = std::max (mostInSlice, (int) firstAbove[(size_t) b + 1] - (int) firstAbove[(size_t) b]);

        // The vector form's slices by exponent: usable only where none holds
        // more than one threshold inside it.
        using Steps = sx::detail::LabToRgbSteps;
        constexpr int perOctave = 1 << Steps::labEncodeSliceBits;
        for (int i = 0; i < Steps::sliceCount; ++i)
        {
            auto startOf = [] (int slice) {
                return slice >= Steps::sliceCount ? 1.0
                                                  : std::ldexp (1.0 + (slice % perOctave) / (double) perOctave,
                                                                slice / perOctave - Steps::labEncodeOctaves);
            };
            const double start = startOf (i), end = startOf (i + 1);
            const auto from = std::upper_bound (thresholds.begin(), thresholds.end(), start);
            const auto to = std::lower_bound (thresholds.begin(), thresholds.end(), end);
            constexpr int tailBits = 52 - Steps::labEncodeSliceBits;
            uint64_t stop = 1ull << tailBits;
            if (from < to)
            {
                std::memcpy (&stop, &*from, sizeof stop);
                stop &= (1ull << tailBits) - 1;
            }
            exponentSlices[(size_t) i] = (int64_t) ((uint64_t) (from - thresholds.begin() + 1) << 48 | stop);
            slicesFit = slicesFit && to - from <= 1;
        }
    }
    /** The number of thresholds at or below v, which is the byte. */
    uint8_t operator() (double v) const noexcept
    {
        if (! (v > 0.0))
            return 0; // no threshold lies at or below 0
        if (v >= 1.0)
            return 255;
        // v x slices is exact, so the slice start never lies above v. The
        // steps from it are as many as a slice holds, without tests: the
        // stop after the last threshold ends them.
        size_t i = firstAbove[(size_t) (int) (v * slices)];
        if (mostInSlice == 1)
            return (uint8_t) (i + (stopped[i] <= v ? 1 : 0));
        for (int k = 0; k < mostInSlice; ++k)
            i += stopped[i] <= v ? 1 : 0;
        return (uint8_t) i;
    }
    static constexpr int slices = 4096;
    std::array<double, 255> thresholds {};
    std::array<uint8_t, slices + 1> firstAbove {};
    /** The thresholds and +inf after them; the most of them inside one slice. */
    std::array<double, 256> stopped {};
    int mostInSlice = 0;
    /** The vector form's slices (see sx::detail::LabToRgbSteps). */
    std::array<int64_t, sx::detail::LabToRgbSteps::sliceCount> exponentSlices {};
    bool slicesFit = true;
};

/** The reference's fy and its labFInverse for every L byte, and the steps
    its fx and fz take from fy for every a and b byte. */
struct LabTables
{
    LabTables()
    {
        for (int i = 0; i < 256; ++i)
        {
            fys[(size_t) i] = (i / 255.0 * 100.0 + 16.0) / 116.0;
            ys[(size_t) i] = inverse (fys[(size_t) i]);
            aSteps[(size_t) i] = (i / 255.0 - 0.5) * 255.0 / 500.0;
            bSteps[(size_t) i] = (i / 255.0 - 0.5) * 255.0 / 200.0;
        }
        // The vector form reads X and Z as formed below, by two bytes each.
        for (size_t l = 0; l < 256; ++l)
            for (size_t c = 0; c < 256; ++c)
            {
                xs[l * 256 + c] = inverse (fys[l] + aSteps[c]) * 0.95047;
                zs[l * 256 + c] = inverse (fys[l] - bSteps[c]) * 1.08883;
            }
    }
    static double inverse (double t) noexcept { return t > 0.206893 ? t * t * t : (t - 16.0 / 116.0) / 7.787; }
    std::array<double, 256> fys {}, ys {}, aSteps {}, bSteps {};
    std::vector<double> xs = std::vector<double> (256 * 256), zs = std::vector<double> (256 * 256);
};
} // namespace

namespace
{
/** labToRgb of count pixels from p into o, the L of pixel x read at l + x x step. */
void labToRgbPixels (const uint8_t* p, const uint8_t* l, int step, uint8_t* o, int w)
{
    static const EncodeSteps encode;
    static const LabTables tables;
    static const sx::detail::LabToRgbSteps vectorSteps { tables.xs.data(), tables.ys.data(), tables.zs.data(),
                                                         encode.exponentSlices.data() };
    const bool vector = sx::cpuHasAvx2() && encode.slicesFit, wide = sx::cpuHasAvx512Vbmi();
    // The reference's own steps, formed here (the AVX2 form reads them from tables).
    auto convert = [&] (const uint8_t* p, uint8_t l, uint8_t* o) noexcept {
        const double fy = tables.fys[l], Y = tables.ys[l];
        const double X = LabTables::inverse (fy + tables.aSteps[p[2]]) * 0.95047;
        const double Z = LabTables::inverse (fy - tables.bSteps[p[3]]) * 1.08883;
        o[0] = p[0];
        o[1] = encode (3.2404542 * X - 1.5371385 * Y - 0.4985314 * Z);
        o[2] = encode (-0.9692660 * X + 1.8760108 * Y + 0.0415560 * Z);
        o[3] = encode (0.0556434 * X - 0.2040259 * Y + 1.0572252 * Z);
    };
    thread_local std::vector<int> redo;
    if (wide && redo.size() < (size_t) w)
        redo.resize ((size_t) w);
    // Sixteen pixels a step in single precision where the processor has
    // AVX-512; those it finds near a byte's edge take the double steps.
    int done = 0, redoCount = 0;
    if (wide)
        done = sx::detail::labToRgbFloatAvx512 (p, l, step, o, w, redo.data(), redoCount);
    for (int i = 0; i < redoCount; ++i)
    {
        const size_t x = (size_t) redo[(size_t) i];
        convert (p + x * 4, l[x * (size_t) step], o + x * 4);
    }
    if (vector)
        done += sx::detail::labToRgbAvx2 (p + (size_t) done * 4, l + (size_t) done * (size_t) step, step,
                                          o + (size_t) done * 4, w - done, vectorSteps);
    for (int x = done; x < w; ++x)
        convert (p + (size_t) x * 4, l[(size_t) x * (size_t) step], o + (size_t) x * 4);
}

/** labToRgb of rows first .. end with the L of pixel (x, y) read at
    lightness + (y - first) x rowStride + x x step. */
void labToRgbRows (const SxImageRgbaBytes& lab, const uint8_t* lightness, size_t rowStride, int step,
                   SxImageRgbaBytes& rgb, int first, int end)
{
    for (int y = first; y < end; ++y)
        labToRgbPixels (lab.getLinePointer (y), lightness + (size_t) (y - first) * rowStride, step,
                        rgb.getLinePointer (y), lab.getWidth());
}

/** labToRgb with the L of pixel (x, y) read at lightness + y x rowStride + x x step. */
void labToRgbWithLightness (const SxImageRgbaBytes& lab, const uint8_t* lightness, size_t rowStride, int step,
                            SxImageRgbaBytes& rgb)
{
    sx::parallelRows (0, lab.getHeight(), sx::rowsForPixels (lab.getWidth()), [&] (int first, int end) {
        labToRgbRows (lab, lightness + (size_t) first * rowStride, rowStride, step, rgb, first, end);
    });
}

/** The second byte of each of count pixels, sixteen pixels a step. */
void lightnessBytes (const uint8_t* pixels, uint8_t* out, int count) noexcept
{
    const __m128i low = _mm_set1_epi32 (255);
    auto lightness = [&] (int x) {
        const __m128i words = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (pixels + (size_t) x * 4));
        return _mm_and_si128 (_mm_srli_epi32 (words, 8), low);
    };
    int x = sx::cpuHasAvx512Vbmi() ? sx::detail::secondBytesAvx512 (pixels, out, count) : 0;
    for (; x + 16 <= count; x += 16)
    {
        const __m128i lo = _mm_packs_epi32 (lightness (x), lightness (x + 4));
        const __m128i hi = _mm_packs_epi32 (lightness (x + 8), lightness (x + 12));
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (out + x), _mm_packus_epi16 (lo, hi));
    }
    for (; x < count; ++x)
        out[x] = pixels[(size_t) x * 4 + 1];
}

/** The Lab picture and the lightness blurred across of a sharpening, kept on
    the calling thread for its next one of the same size: fresh pictures of
    that size cost a pass of page faults each. Only preview-sized pictures
    are kept; a larger one's go with the call. */
struct SharpenScratch
{
    static constexpr size_t keptPixels = (size_t) 4 << 20;
    std::unique_ptr<SxImageRgbaBytes> lab;
    std::unique_ptr<uint8_t[]> across;
    size_t acrossCount = 0;
};

/** The second byte of each of count pixels as floats, sixteen or four pixels a step. */
void lightnessToFloats (const uint8_t* pixels, float* out, int count) noexcept
{
    const __m128i low = _mm_set1_epi32 (255);
    int x = sx::cpuHasAvx512Vbmi() ? sx::detail::secondBytesToFloatsAvx512 (pixels, out, count) : 0;
    for (; x + 4 <= count; x += 4)
    {
        const __m128i words = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (pixels + (size_t) x * 4));
        _mm_storeu_ps (out + x, _mm_cvtepi32_ps (_mm_and_si128 (_mm_srli_epi32 (words, 8), low)));
    }
    for (; x < count; ++x)
        out[x] = (float) pixels[(size_t) x * 4 + 1];
}

/** The saturation of rows, each pixel the reference's arithmetic with
    contrast and gamma 0 (amounts 1): its contrast step ((v - 0.5) x 1 + 0.5,
    which can round) and its power of 1 leave only the double mix and the
    clamps, read from a table of c / 255. */
class SaturateRows
{
public:
    explicit SaturateRows (float saturation)
        : amount ((double) (1.0f + 0.99f * saturation)),
          // The vector form works in single precision within far less than its
          // margin (in units of a byte) for amounts of the settings' range; the
          // pixels it finds that near a byte's edge take the plain steps.
          vector (sx::cpuHasAvx2() && std::fabs (amount) <= 2.0), wide (vector && sx::cpuHasAvx512Vbmi())
    {
        for (int i = 0; i < 256; ++i)
            unit[i] = i / 255.0;
    }
    /** redo holds at least w ints. out may be in. */
    void apply (const uint8_t* p, uint8_t* o, int w, int* redo) const noexcept
    {
        int redoCount = 0, done = 0;
        if (wide)
            done = sx::detail::saturatePixelsFloatAvx512 (p, o, w, (float) amount, vectorWeights, vectorMargin, redo,
                                                          redoCount);
        if (vector)
        {
            int more = 0;
            const size_t at = (size_t) done * 4;
            const int doneMore = sx::detail::saturatePixelsFloatAvx2 (p + at, o + at, w - done, (float) amount,
                                                                      vectorWeights, vectorMargin, redo + redoCount, more);
            for (int i = 0; i < more; ++i)
                redo[redoCount + i] += done;
            redoCount += more;
            done += doneMore;
        }
        // A redone pixel's input is still in out when out is the source.
        for (int i = 0; i < redoCount; ++i)
        {
            const size_t at = (size_t) redo[i] * 4;
            plain (p + at, o + at);
        }
        for (int x = done; x < w; ++x)
            plain (p + (size_t) x * 4, o + (size_t) x * 4);
    }

private:
    void plain (const uint8_t* p, uint8_t* o) const noexcept
    {
        const __m128d amount2 = _mm_set1_pd (amount), half = _mm_set1_pd (0.5), zero = _mm_setzero_pd();
        const __m128d one = _mm_set1_pd (1.0), scale = _mm_set1_pd (255.0);
        // The steps for two channels at once, in the same order.
        auto mix = [&] (__m128d c, __m128d luminance) {
            __m128d v = _mm_add_pd (luminance, _mm_mul_pd (_mm_sub_pd (c, luminance), amount2));
            v = _mm_min_pd (_mm_max_pd (_mm_add_pd (_mm_sub_pd (v, half), half), zero), one);
            return _mm_cvttpd_epi32 (_mm_add_pd (_mm_mul_pd (v, scale), half));
        };
        const double r = unit[p[1]], g = unit[p[2]], b = unit[p[3]];
        const __m128d luminance = _mm_set1_pd (r * rw + g * gw + b * bw);
        const __m128i rg = mix (_mm_set_pd (g, r), luminance);
        const __m128i bb = mix (_mm_set_sd (b), luminance);
        o[0] = p[0];
        o[1] = (uint8_t) _mm_cvtsi128_si32 (rg);
        o[2] = (uint8_t) _mm_cvtsi128_si32 (_mm_srli_si128 (rg, 4));
        o[3] = (uint8_t) _mm_cvtsi128_si32 (bb);
    }

    const double amount;
    const bool vector, wide;
    const double rw = saturationWeights[1], gw = saturationWeights[2], bw = saturationWeights[3];
    const float vectorWeights[3] = { saturationWeights[1], saturationWeights[2], saturationWeights[3] };
    static constexpr float vectorMargin = 0.0005f;
    double unit[256];
};
/** The lightness blur's taps: the kernel, its sum and single-precision
    weights, and those renormalised for the rows near the top and bottom. */
struct LightnessTaps
{
    LightnessTaps (const LightnessTaps&) = delete;
    LightnessTaps& operator= (const LightnessTaps&) = delete;
    explicit LightnessTaps (double radius)
        : kernel (sx::gaussianKernel (radius)), n ((int) kernel.size()), g (n / 2),
          fullSum (sx::detail::tapSum (kernel.data(), n)), fullWeights (sx::detail::spanWeights (kernel.data(), n, fullSum)),
          full { kernel.data(), fullWeights.data(), n, fullSum }
    {
    }
    /** The weights for the column blur of row y of h; edgeWeights has room for n. */
    sx::detail::BlurSpanWeights down (int y, int h, float* edgeWeights, int& j0) const
    {
        j0 = std::max (0, y - g);
        const int j1 = std::min (h - 1, y + g), taps = j1 - j0 + 1, t0 = j0 - (y - g);
        if (taps == n)
            return full;
        // Near the top and bottom the taps inside are renormalised.
        const double* k = kernel.data() + t0;
        const sx::detail::BlurSpanWeights sw { k, edgeWeights, taps, sx::detail::tapSum (k, taps) };
        for (int t = 0; t < taps; ++t)
            edgeWeights[(size_t) t] = (float) (k[t] / sw.sum);
        return sw;
    }
    /** Columns x0 .. x1 of a lab row blurred across into out (indexed by
        column), line holding the row's lightness as floats over columns
        x0 - g .. x1 + g inside the row; taps has room for n. */
    void across (const uint8_t* labRow, const float* line, int w, int x0, int x1, const float** taps,
                 uint8_t* out) const
    {
        const double* k = kernel.data();
        const int inside = w - 2 * g; // columns with every tap in the row
        int i0 = inside > 0 ? std::max (x0, g) : x1, i1 = inside > 0 ? std::min (x1, w - g) : x1;
        if (i1 > i0)
        {
            for (int t = 0; t < n; ++t)
                taps[t] = line + (i0 - g) + t;
            sx::detail::convolveSpan (taps, full, i1 - i0, out + i0);
        }
        else
            i0 = i1 = x1; // every column takes the edge sums
        const auto* p = labRow + 1;
        auto edge = [&] (int i) {
            const int j0 = std::max (0, i - g), j1 = std::min (w - 1, i + g);
            double sum = 0.0, ws = 0.0;
            for (int j = j0; j <= j1; ++j)
            {
                const double kj = k[g + j - i];
                sum += (double) p[(size_t) j * 4] * kj;
                ws += kj;
            }
            out[i] = (uint8_t) (int) (sum / ws + 0.5);
        };
        for (int i = x0; i < i0; ++i)
            edge (i);
        for (int i = i1; i < x1; ++i)
            edge (i);
    }

    std::vector<double> kernel;
    int n, g;
    double fullSum;
    std::vector<float> fullWeights;
    sx::detail::BlurSpanWeights full;
};

/** image = source through Lab with the core gaussianBlur (radius below 10)
    and its unsharp amount on the lightness alone, byte for byte its second
    channel: rows then columns, each a rounded, renormalised sum in tap
    order. Each strip converts its rows to lab as it blurs them across, and
    its sharpened rows back to RGB as it forms them, and through tone into
    toned where they are given. */
void sharpenThroughLab (const SxImageRgbaBytes& source, SxImageRgbaBytes& lab, uint8_t* across, double radius,
                        double amount, SxImageRgbaBytes& image, const sx::ToneRows* tone = nullptr,
                        SxImageRgbaBytes* toned = nullptr, const SaturateRows* saturate = nullptr,
                        SxImageRgbaBytes* saturated = nullptr)
{
    const int w = lab.getWidth(), h = lab.getHeight();
    const LightnessTaps lt (radius);
    const int n = lt.n, g = lt.g;

    sx::parallelRows (0, h, sx::rowsForPixels (w), [&] (int first, int end) {
        std::vector<int> redo;
        rgbToLabRows (source, lab, first, end, redo);
        std::vector<float> line ((size_t) w);
        std::vector<const float*> taps ((size_t) n);
        for (int y = first; y < end; ++y)
        {
            lightnessToFloats (lab.getLinePointer (y), line.data(), w);
            lt.across (lab.getLinePointer (y), line.data(), w, 0, w, taps.data(), across + (size_t) y * (size_t) w);
        }
    });

    sx::parallelRows (0, h, sx::rowsForPixels (w), [&] (int first, int end) {
        std::vector<const float*> rows ((size_t) n);
        std::vector<float> edgeWeights ((size_t) n);
        std::vector<uint8_t> blurred ((size_t) w), lightness ((size_t) w), sharp ((size_t) w);
        std::vector<int> redo (saturate != nullptr ? (size_t) w : 0);
        // The rows blurred across as floats, row j in slot j % n, each
        // converted once as it enters the taps: a quarter of the bytes come
        // from the picture.
        std::vector<float> ring ((size_t) n * (size_t) w);
        auto slot = [&] (int j) { return ring.data() + (size_t) (j % n) * (size_t) w; };
        int converted = std::max (0, first - g); // the next row to convert
        for (int y = first; y < end; ++y)
        {
            int j0 = 0;
            const auto sw = lt.down (y, h, edgeWeights.data(), j0);
            for (; converted < j0 + sw.taps; ++converted)
                sx::detail::bytesToFloats (across + (size_t) converted * (size_t) w, slot (converted), w);
            for (int t = 0; t < sw.taps; ++t)
                rows[(size_t) t] = slot (j0 + t);
            sx::detail::convolveSpan (rows.data(), sw, w, blurred.data());
            lightnessBytes (lab.getLinePointer (y), lightness.data(), w);
            sx::combineBytes (lightness.data(), blurred.data(), amount, sharp.data(), (size_t) w);
            labToRgbRows (lab, sharp.data(), 0, 1, image, y, y + 1);
            if (tone != nullptr)
                tone->apply (image.getLinePointer (y), toned->getLinePointer (y), w);
            if (saturate != nullptr)
                saturate->apply (toned->getLinePointer (y), saturated->getLinePointer (y), w, redo.data());
        }
    });
}

/** flags (a block map of changed's layout) with each set block spreading to
    the blocks within across columns and down rows of it. */
std::vector<uint8_t> spread (const ChangedBlocks& changed, const std::vector<uint8_t>& flags, int across, int down)
{
    const int columns = changed.columns, rows = changed.rows;
    std::vector<uint8_t> out (flags.size(), 0);
    for (int by = 0; by < rows; ++by)
        for (int bx = 0; bx < columns; ++bx)
            if (flags[(size_t) by * (size_t) columns + (size_t) bx] != 0)
                for (int y = std::max (0, by - down); y <= std::min (rows - 1, by + down); ++y)
                    std::fill_n (out.begin() + (ptrdiff_t) y * columns + std::max (0, bx - across),
                                 std::min (columns - 1, bx + across) - std::max (0, bx - across) + 1, (uint8_t) 1);
    return out;
}

/** fn (x0, x1) for each run of set blocks in block row by, in pixel columns inside width. */
template <typename Fn>
void forEachRun (const std::vector<uint8_t>& flags, int columns, int by, int width, Fn&& fn)
{
    const uint8_t* row = flags.data() + (size_t) by * (size_t) columns;
    for (int bx = 0; bx < columns;)
    {
        if (row[bx] == 0)
        {
            ++bx;
            continue;
        }
        int e = bx;
        while (e < columns && row[e] != 0)
            ++e;
        fn (bx * ChangedBlocks::side, std::min (width, e * ChangedBlocks::side));
        bx = e;
    }
}

/** Cuts of rows 0 .. h into about bands runs of equal work, a row's work
    being its block row's set blocks: the rows a border change reaches all
    along are few, the others hold a block at each end. Rows without work
    start no band. */
std::vector<int> bandsOfEqualWork (const std::vector<uint8_t>& flags, int columns, int h, int bands)
{
    const int side = ChangedBlocks::side;
    std::vector<int> perBlockRow ((size_t) ((h + side - 1) / side), 0);
    size_t total = 0;
    for (size_t by = 0; by < perBlockRow.size(); ++by)
    {
        perBlockRow[by] = (int) std::count (flags.begin() + (ptrdiff_t) (by * (size_t) columns),
                                            flags.begin() + (ptrdiff_t) ((by + 1) * (size_t) columns), (uint8_t) 1);
        total += (size_t) perBlockRow[by] * (size_t) std::min (side, h - (int) by * side);
    }
    std::vector<int> cuts { 0 };
    const double share = (double) total / std::max (1, bands);
    double done = 0.0;
    for (int y = 0; y < h; ++y)
    {
        const int work = perBlockRow[(size_t) (y / side)];
        if (work == 0 && cuts.back() == y)
        {
            cuts.back() = y + 1; // no band starts on an empty row
            continue;
        }
        done += work;
        if (done >= share * (double) cuts.size() && y + 1 < h)
            cuts.push_back (y + 1);
    }
    if (cuts.back() != h)
        cuts.push_back (h);
    return cuts;
}

/** The share of blocks past which forming them again costs as much as the
    whole walk: each block row converts the rows its column blur reaches
    again, and the runs are shorter. */
constexpr double wholeWalkShare = 0.6;

/** sharpenThroughLab of source into image and through tone into toned, where
    both already hold it for a source that differed only inside changed and
    lab and across hold that source's Lab and row blur: only the changed
    blocks are converted again, the blocks within the blur's reach of them
    blurred across and formed again, in two walks over those blocks' rows
    cut by their work. lab and across then hold source's. False, with
    nothing written, where the blocks formed are past wholeWalkShare. */
bool sharpenThroughLabWhereChanged (const SxImageRgbaBytes& source, const ChangedBlocks& changed,
                                    SxImageRgbaBytes& lab, uint8_t* across, double radius, double amount,
                                    SxImageRgbaBytes& image, const sx::ToneRows& tone, SxImageRgbaBytes& toned)
{
    const int w = lab.getWidth(), h = lab.getHeight(), side = ChangedBlocks::side;
    const LightnessTaps lt (radius);
    const int n = lt.n, g = lt.g;
    const int reach = (g + side - 1) / side;
    // The blocks whose pixels read a changed one; the rows blurred across
    // again, which read the changed blocks' new lab.
    const auto formed = spread (changed, changed.flags, reach, reach);
    const auto blurredAcross = spread (changed, changed.flags, reach, 0);
    const auto& converted = changed.flags;
    const auto count = (size_t) std::count (formed.begin(), formed.end(), (uint8_t) 1);
    if ((double) count > wholeWalkShare * (double) formed.size())
        return false;
    if (count == 0)
        return true;
    const int columns = changed.columns;
    const int bands = 3 * sx::stripThreadCount();

    const auto convertCuts = bandsOfEqualWork (converted, columns, h, bands);
    sx::parallelRows (0, (int) convertCuts.size() - 1, 1, [&] (int i0, int i1) {
        std::vector<int> redo;
        std::vector<float> line ((size_t) w);
        std::vector<const float*> taps ((size_t) n);
        for (int y = convertCuts[(size_t) i0]; y < convertCuts[(size_t) i1]; ++y)
        {
            const int by = y / side;
            const auto* from = source.getLinePointer (y);
            auto* labRow = lab.getLinePointer (y);
            forEachRun (converted, columns, by, w, [&] (int x0, int x1) {
                rgbToLabPixels (from + (size_t) x0 * 4, labRow + (size_t) x0 * 4, x1 - x0, redo);
            });
            forEachRun (blurredAcross, columns, by, w, [&] (int x0, int x1) {
                const int c0 = std::max (0, x0 - g), c1 = std::min (w, x1 + g);
                lightnessToFloats (labRow + (size_t) c0 * 4, line.data() + c0, c1 - c0);
                lt.across (labRow, line.data(), w, x0, x1, taps.data(), across + (size_t) y * (size_t) w);
            });
        }
    });

    const auto formCuts = bandsOfEqualWork (formed, columns, h, bands);
    sx::parallelRows (0, (int) formCuts.size() - 1, 1, [&] (int i0, int i1) {
        std::vector<const float*> rows ((size_t) n);
        std::vector<float> edgeWeights ((size_t) n), window;
        std::vector<uint8_t> blurred ((size_t) w), lightness ((size_t) w), sharp ((size_t) w);
        const int ya = formCuts[(size_t) i0], yb = formCuts[(size_t) i1];
        for (int by = ya / side; by * side < yb; ++by)
        {
            const int y0 = std::max (ya, by * side), y1 = std::min (yb, (by + 1) * side);
            forEachRun (formed, columns, by, w, [&] (int x0, int x1) {
                // The rows these rows' column blur reads, as floats.
                const int cw = x1 - x0, first = std::max (0, y0 - g), last = std::min (h - 1, y1 - 1 + g);
                window.resize ((size_t) (last - first + 1) * (size_t) cw);
                for (int j = first; j <= last; ++j)
                    sx::detail::bytesToFloats (across + (size_t) j * (size_t) w + (size_t) x0,
                                               window.data() + (size_t) (j - first) * (size_t) cw, cw);
                for (int y = y0; y < y1; ++y)
                {
                    int j0 = 0;
                    const auto sw = lt.down (y, h, edgeWeights.data(), j0);
                    for (int t = 0; t < sw.taps; ++t)
                        rows[(size_t) t] = window.data() + (size_t) (j0 + t - first) * (size_t) cw;
                    sx::detail::convolveSpan (rows.data(), sw, cw, blurred.data());
                    const auto* labPixels = lab.getLinePointer (y) + (size_t) x0 * 4;
                    auto* out = image.getLinePointer (y) + (size_t) x0 * 4;
                    lightnessBytes (labPixels, lightness.data(), cw);
                    sx::combineBytes (lightness.data(), blurred.data(), amount, sharp.data(), (size_t) cw);
                    labToRgbPixels (labPixels, sharp.data(), 1, out, cw);
                    tone.apply (out, toned.getLinePointer (y) + (size_t) x0 * 4, cw);
                }
            });
        }
    });
    return true;
}
} // namespace

void labToRgb (const SxImageRgbaBytes& lab, SxImageRgbaBytes& rgb)
{
    labToRgbWithLightness (lab, lab.getPixels() + 1, (size_t) lab.getWidth() * 4, 4, rgb);
}

void cpuSharpenLightness (SxImageRgbaBytes& image, float radius, float amount)
{
    cpuSharpenLightness (image, image, radius, amount);
}

namespace
{
bool sharpenThroughLabFits (const SxImageRgbaBytes& source, const SxImageRgbaBytes& image, double& r, float radius,
                            float amount)
{
    r = std::isnan (radius) ? 0.0 : std::min (std::fabs ((double) radius), 1.0e9);
    return usable (image) && source.getWidth() == image.getWidth() && source.getHeight() == image.getHeight()
           && r < 10.0 && amount != 0.0f;
}

/** sharpenThroughLab with this thread's kept scratch where the picture is small enough. */
void sharpenWithScratch (const SxImageRgbaBytes& source, SxImageRgbaBytes& image, double r, float amount,
                         const sx::ToneRows* tone, SxImageRgbaBytes* toned, const SaturateRows* saturate = nullptr,
                         SxImageRgbaBytes* saturated = nullptr)
{
    const int w = image.getWidth(), h = image.getHeight();
    // Only the lightness is blurred: a and b stay.
    thread_local SharpenScratch kept;
    SharpenScratch own;
    const size_t pixels = (size_t) w * (size_t) h;
    auto& scratch = pixels <= SharpenScratch::keptPixels ? kept : own;
    if (scratch.lab == nullptr || scratch.lab->getWidth() != w || scratch.lab->getHeight() != h)
        scratch.lab = std::make_unique<SxImageRgbaBytes> (w, h);
    if (scratch.acrossCount != pixels)
    {
        scratch.across = std::make_unique<uint8_t[]> (pixels);
        scratch.acrossCount = pixels;
    }
    sharpenThroughLab (source, *scratch.lab, scratch.across.get(), r, (double) amount, image, tone, toned, saturate,
                       saturated);
}
} // namespace

void cpuSharpenLightness (const SxImageRgbaBytes& source, SxImageRgbaBytes& image, float radius, float amount)
{
    if (! usable (image) || source.getWidth() != image.getWidth() || source.getHeight() != image.getHeight())
        return;
    const int w = image.getWidth(), h = image.getHeight();
    double r = 0.0;
    if (sharpenThroughLabFits (source, image, r, radius, amount))
    {
        sharpenWithScratch (source, image, r, amount, nullptr, nullptr);
        return;
    }
    SxImageRgbaBytes lab (w, h);
    rgbToLab (source, lab);
    SxImageRgbaBytes sharpened (image.getWidth(), image.getHeight());
    gaussianBlur (sharpened, lab, radius, amount);
    labToRgbWithLightness (lab, sharpened.getPixels() + 1, (size_t) image.getWidth() * 4, 4, image);
}

void cpuSharpenAndTone (const SxImageRgbaBytes& source, SxImageRgbaBytes& sharpened, SxImageRgbaBytes& toned,
                        float radius, float amount, float brightness, float flatten)
{
    double r = 0.0;
    if (sharpenThroughLabFits (source, sharpened, r, radius, amount) && toned.getWidth() == sharpened.getWidth()
        && toned.getHeight() == sharpened.getHeight())
    {
        const sx::ToneRows tone (brightness, flatten);
        sharpenWithScratch (source, sharpened, r, amount, &tone, &toned);
        return;
    }
    cpuSharpenLightness (source, sharpened, radius, amount);
    applyContrastCurve (toned, sharpened, nullptr, brightness, flatten);
}

bool takeChangedBlocks (SxImageRgbaBytes& kept, const SxImageRgbaBytes& source, ChangedBlocks& changed)
{
    const int w = source.getWidth(), h = source.getHeight(), side = ChangedBlocks::side;
    changed.columns = (w + side - 1) / side;
    changed.rows = (h + side - 1) / side;
    changed.flags.assign ((size_t) changed.columns * (size_t) changed.rows, 0);
    if (! usable (source) || kept.getWidth() != w || kept.getHeight() != h || kept.getPixels() == nullptr)
    {
        // Another size: nothing to copy into, every block changed.
        std::fill (changed.flags.begin(), changed.flags.end(), (uint8_t) 1);
        return ! changed.flags.empty();
    }
    std::atomic<bool> any { false };
    sx::parallelRows (0, changed.rows, std::max (1, sx::rowsForPixels (w * side)), [&] (int b0, int b1) {
        bool found = false;
        for (int by = b0; by < b1; ++by)
            for (int y = by * side; y < std::min (h, (by + 1) * side); ++y)
            {
                auto* to = kept.getLinePointer (y);
                const auto* from = source.getLinePointer (y);
                if (std::memcmp (to, from, (size_t) w * 4) == 0)
                    continue;
                for (int bx = 0; bx < changed.columns; ++bx)
                {
                    const size_t at = (size_t) bx * side * 4, bytes = (size_t) (std::min (w, (bx + 1) * side) - bx * side) * 4;
                    if (std::memcmp (to + at, from + at, bytes) != 0)
                    {
                        std::memcpy (to + at, from + at, bytes);
                        changed.flags[(size_t) by * (size_t) changed.columns + (size_t) bx] = 1;
                        found = true;
                    }
                }
            }
        if (found)
            any.store (true, std::memory_order_relaxed);
    });
    return any.load();
}

bool cpuSharpenAndToneWhereChanged (const SxImageRgbaBytes& source, const ChangedBlocks& changed,
                                    SxImageRgbaBytes& sharpened, SxImageRgbaBytes& toned, float radius, float amount,
                                    float brightness, float flatten, SharpenedLab& kept)
{
    const int w = sharpened.getWidth(), h = sharpened.getHeight(), side = ChangedBlocks::side;
    double r = 0.0;
    // Three pictures: the earlier sharpening and its tone are both needed.
    if (! sharpenThroughLabFits (source, sharpened, r, radius, amount) || toned.getWidth() != w
        || toned.getHeight() != h || ! usable (toned) || &toned == &sharpened || &source == &sharpened
        || &source == &toned || changed.columns != (w + side - 1) / side || changed.rows != (h + side - 1) / side
        || changed.flags.size() != (size_t) changed.columns * (size_t) changed.rows)
    {
        kept.valid = false;
        return false;
    }
    const sx::ToneRows tone (brightness, flatten);
    const size_t pixels = (size_t) w * (size_t) h;
    const bool sized = kept.lab != nullptr && kept.lab->getWidth() == w && kept.lab->getHeight() == h
                       && kept.across.size() == pixels;
    if (sized && kept.valid && kept.radius == r
        && sharpenThroughLabWhereChanged (source, changed, *kept.lab, kept.across.data(), r, (double) amount,
                                          sharpened, tone, toned))
        return true;
    // The whole walk, through the kept pictures so that the next change finds them.
    kept.valid = false;
    if (! sized)
    {
        kept.lab = std::make_unique<SxImageRgbaBytes> (w, h);
        kept.across.assign (pixels, 0);
    }
    sharpenThroughLab (source, *kept.lab, kept.across.data(), r, (double) amount, sharpened, &tone, &toned);
    kept.radius = r;
    kept.valid = true;
    return true;
}

void cpuSharpenToneAndSaturate (const SxImageRgbaBytes& source, SxImageRgbaBytes& sharpened, SxImageRgbaBytes& toned,
                                SxImageRgbaBytes& saturated, float radius, float amount, float brightness,
                                float flatten, float saturation)
{
    double r = 0.0;
    const bool sized = toned.getWidth() == sharpened.getWidth() && toned.getHeight() == sharpened.getHeight()
                       && saturated.getWidth() == toned.getWidth() && saturated.getHeight() == toned.getHeight();
    if (sized && sharpenThroughLabFits (source, sharpened, r, radius, amount))
    {
        const sx::ToneRows tone (brightness, flatten);
        const SaturateRows rows (saturation);
        sharpenWithScratch (source, sharpened, r, amount, &tone, &toned, &rows, &saturated);
        return;
    }
    cpuSharpenAndTone (source, sharpened, toned, radius, amount, brightness, flatten);
    cpuSaturate (toned, saturated, saturation);
}

void cpuSaturate (SxImageRgbaBytes& image, float saturation)
{
    cpuSaturate (image, image, saturation);
}

void cpuSaturate (const SxImageRgbaBytes& source, SxImageRgbaBytes& image, float saturation)
{
    if (! usable (image) || source.getWidth() != image.getWidth() || source.getHeight() != image.getHeight())
        return;
    const SaturateRows rows (saturation);
    const int w = image.getWidth();
    sx::parallelRows (0, image.getHeight(), sx::rowsForPixels (w), [&] (int first, int end) {
        std::vector<int> redo ((size_t) w);
        for (int y = first; y < end; ++y)
            rows.apply (source.getLinePointer (y), image.getLinePointer (y), w, redo.data());
    });
}

bool cpuLocalContrastAndSaturate (const SxImageRgbaBytes& source, SxImageRgbaBytes& contrasted,
                                  SxImageRgbaBytes& saturated, float radius, float amount, float saturation,
                                  const ResultLaying* laying)
{
    auto sameSize = [&] (const SxImageRgbaBytes* p) {
        return p != nullptr && p->getPixels() != nullptr && p->getWidth() == saturated.getWidth()
               && p->getHeight() == saturated.getHeight();
    };
    if (laying != nullptr
        && (! sameSize (laying->below) || ! sameSize (laying->into) || laying->into == laying->below
            || laying->into == &saturated || laying->into == &contrasted || laying->into == &source))
        laying = nullptr;
    const int w = saturated.getWidth();
    auto layRows = [&] (int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            sx::compositeRowOverOnto (laying->into->getLinePointer (y), laying->below->getLinePointer (y),
                                      saturated.getLinePointer (y), w, laying->opacity);
    };
    auto layAll = [&] {
        if (laying != nullptr)
            sx::parallelRows (0, saturated.getHeight(), sx::rowsForPixels (w), layRows);
        return laying != nullptr;
    };
    if (! usable (contrasted) || saturated.getWidth() != contrasted.getWidth()
        || saturated.getHeight() != contrasted.getHeight() || &source == &contrasted)
    {
        fastBlur (contrasted, source, radius, amount);
        cpuSaturate (contrasted, saturated, saturation);
        return layAll();
    }
    const SaturateRows rows (saturation);
    thread_local std::vector<int> redo;
    const std::function<void (int, int)> then = [&] (int y0, int y1) {
        redo.resize ((size_t) w);
        for (int y = y0; y < y1; ++y)
            rows.apply (contrasted.getLinePointer (y), saturated.getLinePointer (y), w, redo.data());
        // Laid while the rows are in the cache.
        if (laying != nullptr)
            layRows (y0, y1);
    };
    // Rows the blur does not walk (a radius that only copies, amount 0) get the whole pass.
    if (fastBlur (contrasted, source, radius, amount, nullptr, &then))
        return laying != nullptr;
    cpuSaturate (contrasted, saturated, saturation);
    return layAll();
}

void cpuColourFringe (SxImageRgbaBytes& image, double d)
{
    if (! usable (image) || ! std::isfinite (d))
        return;
    const SxImageRgbaBytes source (image);
    const int w = image.getWidth(), h = image.getHeight();
    const double boxW = w + 2.0 * d, boxH = h + 2.0 * d;
    if (boxW <= 0.0 || boxH <= 0.0)
        return;
    // The two boxes' top-left corners: the red one at (-2d, -2d), the green one at the origin.
    const double redLeft = (w * 0.5 - d) - boxW * 0.5, redTop = (h * 0.5 - d) - boxH * 0.5;
    const double greenLeft = (w * 0.5 + d) - boxW * 0.5, greenTop = (h * 0.5 + d) - boxH * 0.5;

    sx::parallelRows (0, h, sx::rowsForPixels (w), [&] (int first, int end)
    {
    for (int y = first; y < end; ++y)
    {
        auto* row = image.getLinePointer (y);
        const double vr = (y - redTop) / boxH, vg = (y - greenTop) / boxH;
        const bool redRow = vr >= 0.0 && vr < 1.0, greenRow = vg >= 0.0 && vg < 1.0;
        for (int x = 0; x < w; ++x)
        {
            auto* p = row + (size_t) x * 4;
            const double ur = (x - redLeft) / boxW;
            if (redRow && ur >= 0.0 && ur < 1.0)
                p[1] = sx::wordRed (source.sampleInterpolated (1, (float) (ur * w), (float) (vr * h)));
            const double ug = (x - greenLeft) / boxW;
            if (greenRow && ug >= 0.0 && ug < 1.0)
                p[2] = sx::wordGreen (source.sampleInterpolated (1, (float) (ug * w), (float) (vg * h)));
        }
    }
    });
}

void SupportKernels::applyLookup (const SxImageRgbaBytes& source, SxImageRgbaBytes& image,
                                  const SxImageRgbaBytes& lookup, const sx::LookupGradingTable* table, float strength)
{
    if (! usable (image))
        return;
    const bool sameSize = source.getWidth() == image.getWidth() && source.getHeight() == image.getHeight();
    const bool lookupFits = lookup.getWidth() == 512 && lookup.getHeight() == 512;
    if (lookupFits && sameSize && shouldRunOnGPU (GPUStep::lookupGrading)
        && runLookupTableFilter (source, image, lookup, strength))
        return;
    if (lookupFits && sameSize)
    {
        lookupRows (source, image, lookup, table, strength);
        return;
    }
    image.copyPixelsFrom (source);
    if (lookupFits)
        cpuLookup (image, lookup, strength);
}

void SupportKernels::sharpenLightness (const SxImageRgbaBytes& source, SxImageRgbaBytes& image, float radius,
                                       float amount)
{
    if (shouldRunOnGPU (GPUStep::labUnsharpMask))
    {
        if (&source != &image)
            image.copyPixelsFrom (source);
        if (! runLabUnsharpMaskFilter (image, radius, amount, 0.0f, 0.0f))
            cpuSharpenLightness (image, radius, amount);
        return;
    }
    cpuSharpenLightness (source, image, radius, amount);
}

void SupportKernels::sharpenAndTone (const SxImageRgbaBytes& source, SxImageRgbaBytes& sharpened,
                                     SxImageRgbaBytes& toned, float radius, float amount, float brightness,
                                     float flatten)
{
    if (shouldRunOnGPU (GPUStep::labUnsharpMask))
    {
        SupportKernels::sharpenLightness (source, sharpened, radius, amount);
        SupportKernels::toneCurve (sharpened, toned, brightness, flatten);
        return;
    }
    cpuSharpenAndTone (source, sharpened, toned, radius, amount, brightness, flatten);
}

bool SupportKernels::sharpenAndToneWhereChanged (const SxImageRgbaBytes& source, const ChangedBlocks& changed,
                                                 SxImageRgbaBytes& sharpened, SxImageRgbaBytes& toned, float radius,
                                                 float amount, float brightness, float flatten, SharpenedLab& kept)
{
    // The GPU form walks the whole picture.
    if (shouldRunOnGPU (GPUStep::labUnsharpMask))
    {
        kept.valid = false;
        return false;
    }
    return cpuSharpenAndToneWhereChanged (source, changed, sharpened, toned, radius, amount, brightness, flatten,
                                          kept);
}

void SupportKernels::sharpenToneAndSaturate (const SxImageRgbaBytes& source, SxImageRgbaBytes& sharpened,
                                             SxImageRgbaBytes& toned, SxImageRgbaBytes& saturated, float radius,
                                             float amount, float brightness, float flatten, float saturation)
{
    if (shouldRunOnGPU (GPUStep::labUnsharpMask) || shouldRunOnGPU (GPUStep::saturateContrastGamma))
    {
        SupportKernels::sharpenAndTone (source, sharpened, toned, radius, amount, brightness, flatten);
        SupportKernels::saturate (toned, saturated, saturation);
        return;
    }
    cpuSharpenToneAndSaturate (source, sharpened, toned, saturated, radius, amount, brightness, flatten, saturation);
}

void SupportKernels::toneCurve (const SxImageRgbaBytes& source, SxImageRgbaBytes& image, float brightness,
                                float flatten)
{
    applyContrastCurve (image, source, nullptr, brightness, flatten);
}

void SupportKernels::localContrast (SxImageRgbaBytes& image, SxImageRgbaBytes& scratch, float radius, float amount)
{
    fastBlur (image, image, radius, amount, &scratch);
}

void SupportKernels::localContrastFrom (const SxImageRgbaBytes& source, SxImageRgbaBytes& image, float radius,
                                        float amount)
{
    fastBlur (image, source, radius, amount);
}

bool SupportKernels::localContrastAndSaturate (const SxImageRgbaBytes& source, SxImageRgbaBytes& contrasted,
                                               SxImageRgbaBytes& saturated, float radius, float amount,
                                               float saturation, const ResultLaying* laying)
{
    if (shouldRunOnGPU (GPUStep::saturateContrastGamma))
    {
        SupportKernels::localContrastFrom (source, contrasted, radius, amount);
        SupportKernels::saturate (contrasted, saturated, saturation);
        return false;
    }
    return cpuLocalContrastAndSaturate (source, contrasted, saturated, radius, amount, saturation, laying);
}

void SupportKernels::saturate (const SxImageRgbaBytes& source, SxImageRgbaBytes& image, float saturation)
{
    if (shouldRunOnGPU (GPUStep::saturateContrastGamma))
    {
        if (&source != &image)
            image.copyPixelsFrom (source);
        if (runSaturateContrastGammaFilter (image, 1.0f + 0.99f * saturation, 0.0f, 0.0f, saturationWeights))
            return;
        cpuSaturate (image, saturation);
        return;
    }
    cpuSaturate (source, image, saturation);
}

void SupportKernels::invert (SxImageRgbaBytes& image)
{
    if (! usable (image))
        return;
    // invertColours' XOR of the colour bytes, in strips on the worker pool.
    const int w = image.getWidth();
    sx::parallelRows (0, image.getHeight(), sx::rowsForPixels (w), [&] (int first, int end)
    {
        auto* p = reinterpret_cast<uint32_t*> (image.getLinePointer (first));
        const size_t n = (size_t) (end - first) * (size_t) w;
        for (size_t i = 0; i < n; ++i)
            p[i] ^= 0xFFFFFF00u;
    });
}

void SupportKernels::colourFringe (SxImageRgbaBytes& image, double offset)
{
    cpuColourFringe (image, offset);
}
} // namespace sx::support
