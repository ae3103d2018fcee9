/*
 * Blends an edge colour into a picture through a byte mask, in one of ten numbered styles. Both
 * whole-picture entry points pass the same size and style check, then share a row walk that asks
 * its caller where a row goes and reports when it is done: one writes straight into the
 * destination, the other fills a scratch row and lays that over the source. The walk picks the
 * style once, tabulates the faded colours and leaves the leading pixels of styles 3 and 4 to the
 * AVX code. The single-pixel entry point runs the same blend with the fade computed on the spot.
 */
#include "effects/edges/EdgeColorStyles.h"

#include "core/SxComposite.h"
#include "core/SxCpu.h"
#include "core/SxImageAlphaByte.h"
#include "core/SxImageRgbaBytes.h"
#include "core/SxParallel.h"
#include "core/SxPixelWord.h"
#include "effects/edges/EdgeColorStylesAvx2.h"
#include "effects/edges/EdgeColorStylesAvx512.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <vector>

namespace sx::edges
{
namespace
{
/** round(t / 255) in whole numbers, exact for every 16-bit product. */
inline int div255Round (int t) noexcept
{
    // The inner term adds t / 256 back, which turns the shift by 8 into a division by 255. With t
    // = 200 * 100 = 20000 it is 78, and (20000 + 78 + 128) >> 8 gives 78, as 20000 / 255 = 78.43
    // rounds to.
    return (t + ((t + 128) >> 8) + 128) >> 8;
}

inline int clampByte (int v) noexcept
{
    return std::clamp (v, 0, 255);
}

/** A pixel as alpha and three channels. */
struct Px
{
    // Whole ints rather than bytes, so products and sums of two bytes do not wrap.
    int a, c[3];
};

/** V with alpha a laid over U; the channels divided in single precision
    through the reciprocal, as the stored looks were made. */
inline Px over (const int* v, int a, const Px& u) noexcept
{
    // Past this return a is at least 1, so the total below cannot be zero.
    if (a <= 0)
        return u;
    if (a >= 255)
        return { 255, { v[0], v[1], v[2] } };
    // The part of u's alpha that still shows through v. For v = 200 at a = 128 over an opaque u =
    // 100, w is 127 and the total 255; the channel is (200 * 128 + 100 * 127) / 255 = 150.2, cut
    // to 150.
    const int w = div255Round (u.a * (255 - a));
    const int total = a + w;
    // The order matters to the last bit: multiplying by a rounded reciprocal and truncating can
    // differ by one from a direct division, and the AVX forms repeat exactly these steps.
    const float inv = 1.0f / (float) total;
    Px r { total, {} };
    for (int i = 0; i < 3; ++i)
        r.c[i] = (int) ((float) (v[i] * a + u.c[i] * w) * inv);
    return r;
}

/** The overlay step of the screen style, in 32-bit fixed point. */
inline int overlayStep (int b, int k) noexcept
{
    // The product times this factor, shifted down by 32, is the product divided by 255 and rounded
    // down. The product needs 64 bits before the shift. For b = 100 and k = 200, 40000 becomes
    // 156.
    constexpr int64_t unit = 16843010;
    if (b < 128)
        return (int) (((int64_t) 2 * b * k * unit) >> 32);
    // The upper half mirrors the lower one from white: b = 200 and k = 200 give 2 * 55 * 55 =
    // 6050, then 23, and the result is 232.
    const int64_t t = ((int64_t) 2 * (255 - b) * (255 - k) * unit) >> 32;
    return t > 255 ? 0 : 255 - (int) t;
}

/** The colour faded toward base where the mask is low. */
inline int fadedColour (float f, int c, int base) noexcept
{
    // A mask of 0 gives base and a full mask gives c. In between, mask 128 with c = 100 and base =
    // 255 gives 50.2 + 127.0, floored to 177.
    return (int) std::floor (f * (float) c + (1.0f - f) * (float) base);
}
} // namespace

namespace
{
/** The colour's channels and alpha. */
struct Colour
{
    int a, c[3];
    // Unpacks the pixel word once so the per-pixel code works on plain ints, in the red, green,
    // blue order of the picture's bytes.
    explicit Colour (uint32_t word) noexcept
        : a (sx::wordAlpha (word)), c { sx::wordRed (word), sx::wordGreen (word), sx::wordBlue (word) }
    {}
};

/** One pixel in style; faded (m, i, base) gives channel i of the colour
    faded toward base at mask m, clamped to a byte. */
template <int style, class Faded>
inline void colorizeAs (uint8_t* d, const uint8_t* s, int m, const Colour& colour, const Faded& faded) noexcept
{
    // Source and destination are both read in full before anything is written, so d and s may be
    // the same pixel.
    const int sA = s[0];
    const int sc[3] = { s[1], s[2], s[3] };
    const int cA = colour.a;
    const int* cc = colour.c;
    const Px k { m, { cc[0], cc[1], cc[2] } };
    // The destination holds the source pixel on entry; styles 3 and 4 blend over this copy.
    const Px dst { d[0], { d[1], d[2], d[3] } };

    Px out = dst;
    int b[3];
    switch (style)
    {
        case 0:
            for (int i = 0; i < 3; ++i)
            {
                // Darkens by dividing the distance from white by the faded colour. The + 1 keeps a
                // zero channel from dividing by zero, and max catches quotients above 255: s = 200
                // with c = 177 gives 255 - 14025 / 178 = 177.
                const int c = faded (m, i, 255);
                b[i] = std::max (0, 255 - ((255 - sc[i]) * 255) / (c + 1));
            }
            // The result keeps the source's alpha and lies over the colour at alpha m. An opaque
            // source hides the colour beneath, while a fully transparent one is replaced by the
            // colour at the mask's strength.
            out = over (b, sA, k);
            break;
        case 1:
            for (int i = 0; i < 3; ++i)
            {
                const int c = faded (m, i, 255);
                // Subtracts a share of the distance from white that grows as the colour darkens: s
                // = 200 with c = 177 gives 200 - 55 * 78 / 255 = 183.2, cut to 183.
                const int v = (int) ((float) sc[i] - (float) (255 - sc[i]) * (1.0f - (float) c / 255.0f));
                b[i] = v < 1 ? 0 : (v > 254 ? 255 : v);
            }
            out = over (b, sA, k);
            break;
        case 2:
        {
            for (int i = 0; i < 3; ++i)
            {
                // Fades toward 127 instead of 255 because middle grey is nearly neutral for the
                // overlay step: b = 100 with k = 127 gives 99.
                const int c = faded (m, i, 127);
                b[i] = overlayStep (overlayStep (overlayStep (sc[i], c), c), c);
            }
            // The one style in which the colour's own alpha counts: it scales the mask before the
            // colour goes beneath the source.
            const Px layer { div255Round (m * cA), { cc[0], cc[1], cc[2] } };
            out = over (b, sA, layer);
            break;
        }
        case 3:
            if (m > 0)
            {
                // The middle channel rounds with one multiplication instead of div255Round, to the
                // same value: 200 * 100 gives 78 both ways. The largest intermediate, 257 * 255 *
                // 255 + 32896, fits an int easily.
                const int p[3] = { div255Round (sc[0] * cc[0]), (257 * cc[1] * sc[1] + 32896) >> 16,
                                   div255Round (sc[2] * cc[2]) };
                out = over (p, m, dst);
            }
            break;
        case 4:
            out.a = sA;
            if (m > 0)
                out = over (cc, m, out);
            break;
        case 5:
        case 6:
        case 7:
        case 8:
        case 9:
        {
            int z[3];
            // Mean lightness of the pixel from 0 to 1, 765 being three full channels; style 6 uses
            // it.
            const float l = (float) (sc[0] + sc[1] + sc[2]) / 765.0f;
            for (int i = 0; i < 3; ++i)
            {
                switch (style)
                {
                    case 5:
                        z[i] = 255 - sc[i];
                        break;
                    case 6:
                    {
                        // Dark pixels are inverted and light ones kept, in proportion to
                        // lightness. A grey of 200 has l = 0.784 and gives 55 * 0.216 + 200 *
                        // 0.784 = 168.7, cut to 168.
                        const int v = (int) ((float) (255 - sc[i]) * (1.0f - l) + (float) sc[i] * l);
                        z[i] = v < 1 ? 0 : (v > 254 ? 255 : v);
                        break;
                    }
                    case 7:
                        // Styles 7 to 9 take the colour unfaded; the mask acts later, as the alpha
                        // of z. For s = 200 and a colour channel of 180 they give 0, 130 and 235.
                        z[i] = std::max (0, cc[i] - sc[i]);
                        break;
                    case 8:
                        z[i] = 255 - clampByte (sc[i] + cc[i] - 255);
                        break;
                    default:
                        z[i] = 255 - clampByte (sc[i] - cc[i]);
                        break;
                }
            }
            // Two layers: the source over the colour at the mask's alpha, then z over both at mask
            // times source alpha. An opaque pixel under a zero mask therefore stays as it was.
            const Px s1 = over (sc, sA, k);
            out = over (z, div255Round (m * sA), s1);
            break;
        }
        default:
            return;
    }
    d[0] = (uint8_t) out.a;
    d[1] = (uint8_t) out.c[0];
    d[2] = (uint8_t) out.c[1];
    d[3] = (uint8_t) out.c[2];
}

/** fn (std::integral_constant<int, style>) for a style of 0 .. 9. */
template <class Fn>
void withStyle (int style, Fn&& fn)
{
    // Turns the run-time number into a type, so the blend is instantiated once per style and its
    // switch is settled at compile time. For a number outside the list fn is not called at all.
    switch (style)
    {
        case 0: fn (std::integral_constant<int, 0>()); break;
        case 1: fn (std::integral_constant<int, 1>()); break;
        case 2: fn (std::integral_constant<int, 2>()); break;
        case 3: fn (std::integral_constant<int, 3>()); break;
        case 4: fn (std::integral_constant<int, 4>()); break;
        case 5: fn (std::integral_constant<int, 5>()); break;
        case 6: fn (std::integral_constant<int, 6>()); break;
        case 7: fn (std::integral_constant<int, 7>()); break;
        case 8: fn (std::integral_constant<int, 8>()); break;
        case 9: fn (std::integral_constant<int, 9>()); break;
        default: break;
    }
}
} // namespace

void colorizePixel (uint8_t* d, const uint8_t* s, int m, uint32_t colour, int style) noexcept
{
    const Colour c (colour);
    auto faded = [&c] (int mask, int i, int base) {
        // The same formula and clamp as the tables in colorizeRows, so a pixel done alone matches
        // one done in a row.
        return clampByte (fadedColour ((float) mask / 255.0f, c.c[i], base));
    };
    withStyle (style, [&] (auto styleConstant) {
        colorizeAs<decltype (styleConstant)::value> (d, s, m, c, faded);
    });
}

namespace
{
/** For each row y of [y0, y1) (rows spread over sx::parallelRows): the row
    of source colourised through mask in style into the w pixels
    rowFor (y, scratch) gives (a strip's own scratch row, or a row of its
    own), then done (y, that row). colour and style are checked by the caller. */
template <class RowFor, class Done>
void colorizeRows (const SxImageRgbaBytes& source, const SxImageAlphaByte& mask, uint32_t colour, int style, int y0,
                   int y1, RowFor&& rowFor, Done&& done)
{
    const int w = source.getWidth();
    // The faded colours depend on the mask value only: a table of them, and
    // the style chosen once per call rather than per pixel.
    const Colour c (colour);
    // Filled before the rows are spread and only read afterwards, so the threads share them
    // without locking.
    std::array<std::array<uint8_t, 3>, 256> to255 {}, to127 {};
    for (int m = 0; m < 256; ++m)
        for (int i = 0; i < 3; ++i)
        {
            to255[(size_t) m][(size_t) i] = (uint8_t) clampByte (fadedColour ((float) m / 255.0f, c.c[i], 255));
            to127[(size_t) m][(size_t) i] = (uint8_t) clampByte (fadedColour ((float) m / 255.0f, c.c[i], 127));
        }
    auto faded = [&] (int m, int i, int base) {
        return (int) (base == 255 ? to255 : to127)[(size_t) m][(size_t) i];
    };
    const bool avx2 = sx::cpuHasAvx2(), avx512 = avx2 && sx::cpuHasAvx512Vbmi();
    withStyle (style, [&] (auto styleConstant) {
        sx::parallelRows (y0, y1, 16, [&] (int first, int end) {
            // Local to one strip, so no two threads write the same scratch row, and its storage is
            // reused from row to row.
            std::vector<uint8_t> scratch;
            for (int y = first; y < end; ++y)
            {
                uint8_t* d = rowFor (y, scratch);
                const uint8_t* s = source.getLinePointer (y);
                const uint8_t* m = mask.getLinePointer (y);
                // Styles 3 and 4 and their AVX forms blend over what d holds, so the source must
                // be there first. An in-place call skips the copy, as memcpy does not allow
                // overlapping ranges.
                if (d != s)
                    std::memcpy (d, s, (size_t) w * 4);
                constexpr int styleValue = decltype (styleConstant)::value;
                // Where these styles meet a zero mask the copied pixel stays:
                // an edge's mask is mostly zero, passed over eight at a time.
                constexpr bool zeroKeeps = styleValue == 3 || styleValue == 4;
                // The pixels already finished, where the plain loop resumes. With w = 21 the
                // AVX-512 form returns 21 and leaves nothing, the AVX2 form returns 16 and leaves
                // five.
                int x = ! zeroKeeps ? 0
                        : avx512    ? detail::colorizeOverAvx512 (styleValue, d, m, w, c.c)
                        : avx2      ? detail::colorizeOverAvx2 (styleValue, d, m, w, c.c)
                                    : 0;
                for (; x < w; ++x)
                {
                    if (zeroKeeps)
                    {
                        uint64_t eight = 0;
                        while (x + 8 <= w && (std::memcpy (&eight, m + x, 8), eight == 0))
                            x += 8;
                        // The jumps of eight can land exactly on the row's end, where m[x] would
                        // lie past the mask row.
                        if (x == w)
                            break;
                        if (m[x] == 0)
                            continue;
                    }
                    colorizeAs<styleValue> (d + x * 4, s + x * 4, m[x], c, faded);
                }
                done (y, d);
            }
        });
    });
}

bool sameSizes (const SxImageRgbaBytes& destination, const SxImageRgbaBytes& source, const SxImageAlphaByte& mask,
                int style) noexcept
{
    const int w = destination.getWidth(), h = destination.getHeight();
    // The walk checks nothing itself, so sizes, style and pointers must all pass here before a row
    // pointer is taken.
    return style >= 0 && style < edgeColorStyleCount && w > 0 && h > 0 && source.getWidth() == w
           && source.getHeight() == h && mask.width == w && mask.height == h && mask.values != nullptr
           && destination.getPixels() != nullptr && source.getPixels() != nullptr;
}
} // namespace

bool colorizeThroughMask (SxImageRgbaBytes& destination, const SxImageRgbaBytes& source, const SxImageAlphaByte& mask,
                          uint32_t colour, int style)
{
    if (! sameSizes (destination, source, mask, style))
        return false;
    colorizeRows (
        source, mask, colour, style, 0, destination.getHeight(),
        [&] (int y, std::vector<uint8_t>&) {
            return destination.getLinePointer (y);
        },
        [] (int, uint8_t*) {});
    return true;
}

bool colorizeThroughMaskOnto (SxImageRgbaBytes& output, const SxImageRgbaBytes& source, const SxImageAlphaByte& mask,
                              uint32_t colour, int style, const SxKernelRect& rect, float opacity)
{
    if (&output == &source || ! sameSizes (output, source, mask, style))
        return false;
    const int w = output.getWidth(), h = output.getHeight();
    auto area = rect;
    clipRectToBounds (area, SxKernelRect::ofSize (w, h));
    const auto span = kernelSpan (area, w, h);
    // A rectangle that misses the picture counts as success with nothing written, unlike a failed
    // check.
    if (span.empty())
        return true;
    const size_t x0 = (size_t) span.x0 * 4;
    // The span's last row is inclusive, hence the + 1. Rows are colourised over their full width,
    // so the byte offset x0 fits the output, source and scratch rows alike.
    colorizeRows (
        source, mask, colour, style, span.y0, span.y1 + 1,
        [w] (int, std::vector<uint8_t>& scratch) {
            // Allocates on a strip's first row; later rows find the size already right.
            scratch.resize ((size_t) w * 4);
            return scratch.data();
        },
        [&] (int y, uint8_t* row) {
            sx::compositeRowOverOnto (output.getLinePointer (y) + x0, source.getLinePointer (y) + x0, row + x0,
                                      span.width(), opacity);
        });
    return true;
}
} // namespace sx::edges
