/*
 * Adds grain to sixteen pixels at a time with integer steps looked up per grain byte and, if
 * asked, lays the result over the source pixels in the same pass. The tables and the byte shuffle
 * are set up once per row in GrainLayer, which the row function then calls for each full group and
 * once more for a padded remainder. All n pixels are therefore written here, with nothing left to
 * the caller. On other processors the row function does nothing.
 */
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
    int o;

    GrainLayer (const GrainByteSteps& steps, int opacity) noexcept
        : up (steps.up), down (steps.down), edge (steps.edge), o (opacity)
    {
        // Byte 4k + 1 + c of a pixel run takes grain byte k of channel c (at 16 c + k).
        alignas (64) uint8_t index[64];
        // For k = 6, the green byte of pixel 1, this gives 1 x 16 + 1 = 17. Alpha positions get a
        // placeholder 0, since their result is replaced by the source byte later.
        for (int k = 0; k < 64; ++k)
            index[k] = (uint8_t) (k % 4 == 0 ? 0 : (k % 4 - 1) * 16 + k / 4);
        spread = _mm512_load_si512 (index);
    }

    /** Sixteen pixels. */
    void operator() (const uint8_t* in, const uint8_t* r, const uint8_t* g, const uint8_t* b, uint8_t* out,
                     uint8_t* laid) const noexcept
    {
        const __m512i s = _mm512_loadu_si512 (in);
        __m512i m = _mm512_castsi128_si512 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (r)));
        // The fourth quarter of m stays undefined after the cast; that does no harm because spread
        // never points past 2 x 16 + 15 = 47.
        m = _mm512_inserti32x4 (m, _mm_loadu_si128 (reinterpret_cast<const __m128i*> (g)), 1);
        m = _mm512_inserti32x4 (m, _mm_loadu_si128 (reinterpret_cast<const __m128i*> (b)), 2);
        m = _mm512_permutex2var_epi8 (m, spread, m);
        const __m512i one = _mm512_set1_epi8 (1);
        const __m512i p = up (m), q = down (m);
        const __mmask64 bump = _mm512_cmpgt_epu8_mask (s, edge (m)), negative = _mm512_test_epi8_mask (q, q);
        // One of p and q is zero: the step up (or the smaller step down) past the edge.
        const __m512i p1 = _mm512_mask_adds_epu8 (p, bump & ~negative, p, one);
        // Passing the edge makes a downward step one smaller: q = 2 becomes 1. Only nonzero bytes
        // are reduced, so none wraps round to 255.
        const __m512i q1 = _mm512_mask_sub_epi8 (q, bump & negative, q, one);
        // The saturating add and subtract are the clamp to 0..255: 250 + 10 stops at 255. With p1
        // or q1 zero, one cannot distort the other.
        __m512i d = _mm512_subs_epu8 (_mm512_adds_epu8 (s, p1), q1);
        // The mask selects byte 0 of each pixel, which puts the source alpha back.
        d = _mm512_mask_mov_epi8 (d, (__mmask64) 0x1111111111111111ull, s);
        _mm512_storeu_si512 (out, d);
        if (laid == nullptr)
            return;
        const __m512i alpha = _mm512_and_si512 (s, _mm512_set1_epi32 (0xFF));
        // The source alpha scaled by the opacity is the weight of the grained pixel; at 255 the
        // scaling would change nothing and is skipped.
        const __m512i e =
            o == 255 ? alpha : sx::simd::div255Round16 (_mm512_mullo_epi32 (alpha, _mm512_set1_epi32 (o)));
        _mm512_storeu_si512 (laid, sx::simd::over16 (s, d, e));
    }
};
} // namespace

// Does not look at steps.exact, so the caller must have checked it. in and out may be the same
// row, because a group is loaded before it is stored.
void addGrainRowAvx512 (const uint8_t* in, const uint8_t* g, size_t step, const GrainByteSteps& steps, uint8_t* out,
                        uint8_t* laid, int o, int n) noexcept
{
    const GrainLayer lay (steps, o);
    int x = 0;
    for (; x + 16 <= n; x += 16)
    {
        const size_t at = (size_t) x * 4;
        lay (in + at, g + x, g + step + x, g + 2 * step + x, out + at, laid != nullptr ? laid + at : nullptr);
    }
    if (x == n)
        return;
    // The last few pixels through a full run of local bytes.
    const int count = n - x;
    // A full run reads and writes 64 bytes, which would pass the end of the row, so it works on
    // local buffers and only count pixels are copied back. For n = 35 the loop does 32 and count
    // is 3.
    alignas (64) uint8_t pixels[64] {}, grained[64], over[64], channels[48] {};
    std::memcpy (pixels, in + (size_t) x * 4, (size_t) count * 4);
    for (int c = 0; c < 3; ++c)
        std::memcpy (channels + 16 * c, g + (size_t) c * step + x, (size_t) count);
    lay (pixels, channels, channels + 16, channels + 32, grained, laid != nullptr ? over : nullptr);
    std::memcpy (out + (size_t) x * 4, grained, (size_t) count * 4);
    if (laid != nullptr)
        std::memcpy (laid + (size_t) x * 4, over, (size_t) count * 4);
}
} // namespace sx::detail

#else
namespace sx::detail
{
void addGrainRowAvx512 (const uint8_t*, const uint8_t*, size_t, const GrainByteSteps&, uint8_t*, uint8_t*, int,
                        int) noexcept
{}
} // namespace sx::detail
#endif
