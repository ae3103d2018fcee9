#include "core/SxGrainAvx512.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include "core/SxSimdBytesAvx512.h"

namespace sx::detail
{
namespace
{
struct GrainLayer
{
    sx::simd::ByteTable64 up, down, edge;
    __m512i spread;

    explicit GrainLayer (const GrainByteSteps& steps) noexcept : up (steps.up), down (steps.down), edge (steps.edge)
    {
        // Byte 4k + 1 + c of a pixel run takes grain byte k of channel c (at 16 c + k).
        alignas (64) uint8_t index[64];
        for (int k = 0; k < 64; ++k)
            index[k] = (uint8_t) (k % 4 == 0 ? 0 : (k % 4 - 1) * 16 + k / 4);
        spread = _mm512_load_si512 (index);
    }

    /** Sixteen pixels; false (nothing written) when laid is given and some alpha is neither 0 nor 255. */
    bool operator() (const uint8_t* in, const uint8_t* r, const uint8_t* g, const uint8_t* b, uint8_t* out,
                     uint8_t* laid) const noexcept
    {
        const __m512i s = _mm512_loadu_si512 (in);
        const __m512i byte = _mm512_set1_epi32 (0xFF);
        const __mmask16 opaque = _mm512_cmpeq_epi32_mask (_mm512_and_si512 (s, byte), byte);
        if (laid != nullptr && (__mmask16) (opaque | _mm512_testn_epi32_mask (s, byte)) != (__mmask16) 0xFFFF)
            return false;
        __m512i m = _mm512_castsi128_si512 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (r)));
        m = _mm512_inserti32x4 (m, _mm_loadu_si128 (reinterpret_cast<const __m128i*> (g)), 1);
        m = _mm512_inserti32x4 (m, _mm_loadu_si128 (reinterpret_cast<const __m128i*> (b)), 2);
        m = _mm512_permutexvar_epi8 (spread, m);
        const __m512i one = _mm512_set1_epi8 (1);
        const __m512i p = up (m), q = down (m);
        const __mmask64 bump = _mm512_cmpgt_epu8_mask (s, edge (m)), negative = _mm512_test_epi8_mask (q, q);
        // One of p and q is zero: the step up (or the smaller step down) past the edge.
        const __m512i p1 = _mm512_mask_adds_epu8 (p, bump & ~negative, p, one);
        const __m512i q1 = _mm512_mask_sub_epi8 (q, bump & negative, q, one);
        __m512i d = _mm512_subs_epu8 (_mm512_adds_epu8 (s, p1), q1);
        d = _mm512_mask_mov_epi8 (d, (__mmask64) 0x1111111111111111ull, s);
        _mm512_storeu_si512 (out, d);
        if (laid != nullptr)
            _mm512_storeu_si512 (laid, _mm512_mask_mov_epi32 (s, opaque, d));
        return true;
    }
};
} // namespace

int addGrainRowAvx512 (const uint8_t* in, const uint8_t* g, size_t step, const GrainByteSteps& steps, uint8_t* out,
                       uint8_t* laid, int n) noexcept
{
    const GrainLayer lay (steps);
    int x = 0;
    for (; x + 16 <= n; x += 16)
    {
        const size_t at = (size_t) x * 4;
        if (! lay (in + at, g + x, g + step + x, g + 2 * step + x, out + at, laid != nullptr ? laid + at : nullptr))
            return x;
    }
    if (x == n)
        return n;
    // The last few pixels through a full run of local bytes (padding opaque).
    const int count = n - x;
    alignas (64) uint8_t pixels[64], grained[64], over[64], channels[48] {};
    std::memset (pixels, 0xFF, sizeof (pixels));
    std::memcpy (pixels, in + (size_t) x * 4, (size_t) count * 4);
    for (int c = 0; c < 3; ++c)
        std::memcpy (channels + 16 * c, g + (size_t) c * step + x, (size_t) count);
    if (! lay (pixels, channels, channels + 16, channels + 32, grained, laid != nullptr ? over : nullptr))
        return x;
    std::memcpy (out + (size_t) x * 4, grained, (size_t) count * 4);
    if (laid != nullptr)
        std::memcpy (laid + (size_t) x * 4, over, (size_t) count * 4);
    return n;
}
} // namespace sx::detail

#else
namespace sx::detail
{
int addGrainRowAvx512 (const uint8_t*, const uint8_t*, size_t, const GrainByteSteps&, uint8_t*, uint8_t*, int) noexcept
{
    return 0;
}
} // namespace sx::detail
#endif
