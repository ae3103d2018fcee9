#include "core/SxLookupGrading.h"

#include "core/SxCpu.h"
#include "core/SxLookupGradingAvx2.h"
#include "core/SxLookupGradingAvx512.h"
#include "core/SxParallel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include <emmintrin.h>

namespace sx
{
namespace
{
/** The reference lookup's steps that depend on one channel byte alone, formed
    with its own arithmetic: for blue the two tiles and the mix between them,
    for red (green) in each tile column (row) the two texel columns (rows)
    it samples, clamped to the image, and their weight. */
struct LookupSteps
{
    LookupSteps()
    {
        for (int i = 0; i < 256; ++i)
        {
            const double c = i / 255.0;
            unit[(size_t) i] = c;
            const double blue = c * 63.0;
            const double low = std::floor (blue), high = std::ceil (blue);
            const double y1 = std::floor (low / 8.0), x1 = low - 8.0 * y1;
            const double y2 = std::floor (high / 8.0), x2 = high - 8.0 * y2;
            tiles[(size_t) i] = { (int) x1, (int) y1, (int) x2, (int) y2 };
            mix[(size_t) i] = blue - low;
            const double in = 0.5 / 512.0 + (0.125 - 1.0 / 512.0) * c;
            for (int tile = 0; tile < 8; ++tile)
            {
                const double t = ((double) tile * 0.125 + in) * 512.0 - 0.5;
                const int t0 = (int) std::floor (t);
                auto& a = across[(size_t) tile][(size_t) i];
                a.first = std::clamp (t0, 0, 511);
                a.second = std::clamp (t0 + 1, 0, 511);
                a.weight = (int) std::floor ((t - t0) * 256.0 + 0.5);
            }
        }
        // The wide form's layout. A byte's texels in tile t are those of tile
        // 0 shifted by 64 t (t = 64 t + 63 c, kept exactly by these doubles).
        // The byte on a tile's last texel (weight 0; its second texel is
        // clamped in the last tile) samples the texel before it at weight
        // 256 instead, the same value: the next texel, column or row is then
        // always inside the image. A weight w is kept as 128 w, 256 as 32767,
        // for the rounded high product: (d 128 w + 2^14) >> 15 = (d w + 128) >> 8.
        for (int i = 0; i < 256; ++i)
        {
            const auto& a = across[0][(size_t) i];
            const bool last = across[7][(size_t) i].second == across[7][(size_t) i].first;
            const int first = last ? a.first - 1 : a.first;
            const uint64_t weight = last ? 32767u : (uint64_t) (128 * a.weight);
            columns[(size_t) i] = (uint32_t) first;
            rows[(size_t) i] = (uint32_t) first * 512;
            weights[(size_t) i] = weight * 0x0001000100010001ull;
            const auto& t = tiles[(size_t) i];
            lowTiles[(size_t) i] = (uint32_t) (t[1] * 64 * 512 + t[0] * 64);
            highTiles[(size_t) i] = (uint32_t) (t[3] * 64 * 512 + t[2] * 64);
            for (size_t k = 0; k < 4; ++k)
                mixes[(size_t) i * 4 + k] = (float) mix[(size_t) i];
        }
    }
    struct Axis
    {
        int first, second, weight;
    };
    std::array<double, 256> unit {}, mix {};
    std::array<std::array<int, 4>, 256> tiles {};
    /** Indexed [tile][byte]; the same for columns and rows. */
    std::array<std::array<Axis, 256>, 8> across {};
    std::array<uint32_t, 256> columns {}, rows {}, lowTiles {}, highTiles {};
    std::array<uint64_t, 256> weights {};
    alignas (16) std::array<float, 256 * 4> mixes {};
};

const LookupSteps& lookupSteps()
{
    static const LookupSteps steps;
    return steps;
}

/** The sampler's bilinear 8-bit steps over four texels, the four channels in
    16-bit lanes: no step leaves 16 bits (255 x 256 + 128 at most). */
inline __m128i bilinear (const uint32_t* lookup, const LookupSteps::Axis& x, const LookupSteps::Axis& y) noexcept
{
    const __m128i zero = _mm_setzero_si128();
    const uint32_t* row0 = lookup + (size_t) y.first * 512;
    const uint32_t* row1 = lookup + (size_t) y.second * 512;
    const __m128i left = _mm_unpacklo_epi8 (
        _mm_unpacklo_epi32 (_mm_cvtsi32_si128 ((int) row0[x.first]), _mm_cvtsi32_si128 ((int) row1[x.first])), zero);
    const __m128i right = _mm_unpacklo_epi8 (
        _mm_unpacklo_epi32 (_mm_cvtsi32_si128 ((int) row0[x.second]), _mm_cvtsi32_si128 ((int) row1[x.second])), zero);
    const __m128i half = _mm_set1_epi16 (128);
    const __m128i across =
        _mm_srli_epi16 (_mm_add_epi16 (_mm_add_epi16 (_mm_mullo_epi16 (left, _mm_set1_epi16 ((short) (256 - x.weight))),
                                                      _mm_mullo_epi16 (right, _mm_set1_epi16 ((short) x.weight))),
                                       half),
                        8);
    const __m128i lower = _mm_unpackhi_epi64 (across, across);
    return _mm_srli_epi16 (
        _mm_add_epi16 (_mm_add_epi16 (_mm_mullo_epi16 (across, _mm_set1_epi16 ((short) (256 - y.weight))),
                                      _mm_mullo_epi16 (lower, _mm_set1_epi16 ((short) y.weight))),
                       half),
        8);
}

/** The reference's sampling, mix and toUnorm8 of one pixel, two channels at
    once in its order of steps. */
inline void gradePixel (const LookupSteps& steps, const uint8_t* p, uint8_t* o, const uint32_t* texels,
                        __m128d strength2) noexcept
{
    alignas (16) uint16_t n1[8], n2[8];
    const double* unit = steps.unit.data();
    const __m128d zero = _mm_setzero_pd(), one = _mm_set1_pd (1.0);
    const __m128d scale = _mm_set1_pd (255.0), half = _mm_set1_pd (0.5);
    auto mix = [&] (__m128d c, __m128d a, __m128d b, __m128d f) {
        const __m128d graded = _mm_add_pd (a, _mm_mul_pd (_mm_sub_pd (b, a), f));
        const __m128d v = _mm_add_pd (c, _mm_mul_pd (_mm_sub_pd (graded, c), strength2));
        return _mm_cvttpd_epi32 (_mm_add_pd (_mm_mul_pd (_mm_min_pd (_mm_max_pd (v, zero), one), scale), half));
    };
    const auto& tile = steps.tiles[p[3]];
    _mm_store_si128 (reinterpret_cast<__m128i*> (n1),
                     bilinear (texels, steps.across[(size_t) tile[0]][p[1]], steps.across[(size_t) tile[1]][p[2]]));
    _mm_store_si128 (reinterpret_cast<__m128i*> (n2),
                     bilinear (texels, steps.across[(size_t) tile[2]][p[1]], steps.across[(size_t) tile[3]][p[2]]));
    const __m128d f = _mm_set1_pd (steps.mix[p[3]]);
    const __m128i rg = mix (_mm_set_pd (unit[p[2]], unit[p[1]]), _mm_set_pd (unit[n1[2]], unit[n1[1]]),
                            _mm_set_pd (unit[n2[2]], unit[n2[1]]), f);
    const __m128i b = mix (_mm_set_sd (unit[p[3]]), _mm_set_sd (unit[n1[3]]), _mm_set_sd (unit[n2[3]]), f);
    const uint8_t alpha = p[0];
    o[1] = (uint8_t) _mm_cvtsi128_si32 (rg);
    o[2] = (uint8_t) _mm_cvtsi128_si32 (_mm_srli_si128 (rg, 4));
    o[3] = (uint8_t) _mm_cvtsi128_si32 (b);
    o[0] = alpha;
}
} // namespace

void LookupGradingTable::layOut (const uint32_t* lookup)
{
    if (! sx::cpuHasAvx2())
        return;
    grey = std::all_of (lookup, lookup + 512 * 512, [] (uint32_t texel) {
        const uint32_t red = (texel >> 8) & 0xff;
        return red * 0x010101u == texel >> 8;
    });
    // 64 tiles x 64 rows x 256 red bytes, and room for the last entry's 16-byte load. A grey
    // table takes the first third: the size stays, so a lookup turning grey or back (a tint
    // through 0) does not allocate and touch a new table each time.
    constexpr int tiles = 64;
    entries.resize ((size_t) tiles * 64 * 256 * 12 + 4);
    sx::parallelRows (0, tiles, 2, [this, lookup] (int first, int end) {
        if (grey)
            detail::layOutGreyLookupTableAvx2 (lookup, entries.data(), first, end);
        else
            detail::layOutLookupTableAvx2 (lookup, entries.data(), first, end);
    });
}

void lookupGradeRow (const uint8_t* source, uint8_t* destination, int count, const uint32_t* lookup,
                     float strength) noexcept
{
    const auto& steps = lookupSteps();
    int x = 0;
    if (sx::cpuHasAvx2())
    {
        const detail::LookupGradeTables tables { steps.columns.data(),   steps.rows.data(),    steps.lowTiles.data(),
                                                 steps.highTiles.data(), steps.weights.data(), steps.mixes.data(),
                                                 steps.unit.data(),      steps.mix.data() };
        x = detail::lookupGradeRowAvx2 (tables, source, destination, count, lookup, strength);
    }
    const __m128d strength2 = _mm_set1_pd ((double) strength);
    for (; x < count; ++x)
        gradePixel (steps, source + (size_t) x * 4, destination + (size_t) x * 4, lookup, strength2);
}

void lookupGradeRow (const uint8_t* source, uint8_t* destination, int count, const uint32_t* lookup,
                     const LookupGradingTable& table, float strength) noexcept
{
    if (table.isEmpty())
    {
        lookupGradeRow (source, destination, count, lookup, strength);
        return;
    }
    const auto& steps = lookupSteps();
    const bool widest = sx::cpuHasAvx512Vbmi();
    const auto wideRow = table.isGrey() ? detail::lookupGradeGreyTableRowAvx512 : detail::lookupGradeTableRowAvx512;
    const auto row = table.isGrey() ? detail::lookupGradeGreyTableRowAvx2 : detail::lookupGradeTableRowAvx2;
    auto vectorRow = [&] (const uint8_t* in, uint8_t* out, int n) {
        const int done = widest ? wideRow (steps.mix.data(), in, out, n, table.data(), strength) : 0;
        return done
               + row (steps.mix.data(), in + (size_t) done * 4, out + (size_t) done * 4, n - done, table.data(),
                      strength);
    };
    int x = vectorRow (source, destination, count);
    // The last few pixels through the same steps, beside zero pixels, rather than the far slower plain form.
    constexpr int padded = 16;
    if (x < count && count - x < padded)
    {
        alignas (64) uint8_t in[padded * 4] = {}, out[padded * 4];
        const size_t rest = (size_t) (count - x) * 4;
        std::memcpy (in, source + (size_t) x * 4, rest);
        if (vectorRow (in, out, padded) == padded)
        {
            std::memcpy (destination + (size_t) x * 4, out, rest);
            x = count;
        }
    }
    const __m128d strength2 = _mm_set1_pd ((double) strength);
    for (; x < count; ++x)
        gradePixel (steps, source + (size_t) x * 4, destination + (size_t) x * 4, lookup, strength2);
}
} // namespace sx
