#include "effects/edges/EdgeColorStylesAvx2.h"

#include <immintrin.h>

namespace sx::edges::detail
{
namespace
{
/** round (t / 255) for t below 2^16, as div255Round forms it. */
inline __m256i div255Round (__m256i t) noexcept
{
    const __m256i half = _mm256_set1_epi32 (128);
    return _mm256_srli_epi32 (
        _mm256_add_epi32 (_mm256_add_epi32 (t, _mm256_srli_epi32 (_mm256_add_epi32 (t, half), 8)), half), 8);
}
} // namespace

int colorizeOverAvx2 (int style, uint8_t* d, const uint8_t* m, int count, const int* colour) noexcept
{
    const __m256i bytes = _mm256_set1_epi32 (0xff), i255 = _mm256_set1_epi32 (255), zero = _mm256_setzero_si256();
    const __m256i cc[3] = { _mm256_set1_epi32 (colour[0]), _mm256_set1_epi32 (colour[1]),
                            _mm256_set1_epi32 (colour[2]) };
    const __m256 one = _mm256_set1_ps (1.0f);
    int i = 0;
    for (; i + 8 <= count; i += 8)
    {
        uint64_t eight;
        __builtin_memcpy (&eight, m + i, 8);
        if (eight == 0)
            continue; // the pixels stay
        auto* at = reinterpret_cast<__m256i*> (d + (size_t) i * 4);
        const __m256i pixels = _mm256_loadu_si256 (at);
        const __m256i a = _mm256_cvtepu8_epi32 (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (m + i)));
        const __m256i ua = _mm256_and_si256 (pixels, bytes);
        const __m256i u[3] = { _mm256_and_si256 (_mm256_srli_epi32 (pixels, 8), bytes),
                               _mm256_and_si256 (_mm256_srli_epi32 (pixels, 16), bytes),
                               _mm256_srli_epi32 (pixels, 24) };
        __m256i v[3];
        if (style == 3)
        {
            v[0] = div255Round (_mm256_mullo_epi32 (u[0], cc[0]));
            v[1] = _mm256_srli_epi32 (
                _mm256_add_epi32 (_mm256_mullo_epi32 (_mm256_mullo_epi32 (_mm256_set1_epi32 (257), cc[1]), u[1]),
                                  _mm256_set1_epi32 (32896)),
                16);
            v[2] = div255Round (_mm256_mullo_epi32 (u[2], cc[2]));
        }
        else
            for (int k = 0; k < 3; ++k)
                v[k] = cc[k];
        // v with alpha a over u: the channels through the reciprocal of the new alpha.
        const __m256i w = div255Round (_mm256_mullo_epi32 (ua, _mm256_sub_epi32 (i255, a)));
        const __m256i total = _mm256_add_epi32 (a, w);
        const __m256 inverse =
            _mm256_div_ps (one, _mm256_cvtepi32_ps (_mm256_max_epi32 (total, _mm256_set1_epi32 (1))));
        __m256i out = total;
        for (int k = 0; k < 3; ++k)
        {
            const __m256i sum = _mm256_add_epi32 (_mm256_mullo_epi32 (v[k], a), _mm256_mullo_epi32 (u[k], w));
            const __m256i c = _mm256_cvttps_epi32 (_mm256_mul_ps (_mm256_cvtepi32_ps (sum), inverse));
            out = _mm256_or_si256 (out, _mm256_slli_epi32 (c, 8 * (k + 1)));
        }
        // A zero mask keeps the pixel. (A full one gives v itself, opaque, as
        // the plain form's shortcut does: 255 v / 255 is v again in single precision.)
        out = _mm256_blendv_epi8 (out, pixels, _mm256_cmpeq_epi32 (a, zero));
        _mm256_storeu_si256 (at, out);
    }
    return i;
}
} // namespace sx::edges::detail
