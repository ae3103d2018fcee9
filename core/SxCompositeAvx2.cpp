/*
 * Lays source pixels over under pixels eight at a time, with alpha in the low byte of each 32-bit
 * word and colour not premultiplied. overRowAvx2 works out each pixel's effective alpha e, settles
 * groups that are wholly clear or wholly covered without arithmetic, and sends mixed groups
 * through channel8 once for each colour byte. The count it returns leaves up to seven trailing
 * pixels to the caller.
 */
#include "core/SxCompositeAvx2.h"

#if defined(__x86_64__) || defined(__i386__)
 #include "core/SxSimdBytesAvx2.h"

namespace sx::detail
{
namespace
{
using sx::simd::div255Round8;
using sx::simd::mulSmall8;

// dC x m + sC x e for the channel in byte k of each pixel: the two channel
// values are placed side by side in 16-bit halves and multiplied against
// (m, e) in one step; every product is below 2^16, so the signed form is exact.
template <int k>
inline __m256i channelSum8 (__m256i d, __m256i s, __m256i me) noexcept
{
    constexpr char z = (char) 0x80;
    // The under byte goes to the lower 16-bit half of each word and the source byte to the upper.
    // Shuffles work within 128-bit lanes, so the indices repeat; an index with its top bit set
    // gives zero.
    const __m256i pickD = _mm256_setr_epi8 (k, z, z, z, 4 + k, z, z, z, 8 + k, z, z, z, 12 + k, z, z, z,
                                            k, z, z, z, 4 + k, z, z, z, 8 + k, z, z, z, 12 + k, z, z, z);
    const __m256i pickS = _mm256_setr_epi8 (z, z, k, z, z, z, 4 + k, z, z, z, 8 + k, z, z, z, 12 + k, z,
                                            z, z, k, z, z, z, 4 + k, z, z, z, 8 + k, z, z, z, 12 + k, z);
    const __m256i pair = _mm256_or_si256 (_mm256_shuffle_epi8 (d, pickD), _mm256_shuffle_epi8 (s, pickS));
    return _mm256_madd_epi16 (pair, me);
}

// Truncates sum x r and moves it to byte k. With dC 100, sC 200, under alpha 255 and e 128, m is
// 127 and a is 255: 12700 + 25600 = 38300, which gives 150.
template <int k>
inline __m256i channel8 (__m256i d, __m256i s, __m256i me, __m256 r) noexcept
{
    const __m256i sum = channelSum8<k> (d, s, me);
    return _mm256_slli_epi32 (_mm256_cvttps_epi32 (_mm256_mul_ps (_mm256_cvtepi32_ps (sum), r)), 8 * k);
}
} // namespace

int overRowAvx2 (uint8_t* dst, const uint8_t* under, const uint8_t* src, int n, int o, bool scaled) noexcept
{
    const bool apart = under != dst;
    const __m256i byteMask = _mm256_set1_epi32 (0xFF);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i one = _mm256_set1_epi32 (1);
    const __m256i oo = _mm256_set1_epi32 (o);
    const __m256 unit = _mm256_set1_ps (1.0f);
    int i = 0;
    for (; i + 8 <= n; i += 8, dst += 32, under += 32, src += 32)
    {
        const __m256i s = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (src));
        __m256i e = _mm256_and_si256 (s, byteMask);
        if (scaled)
            e = div255Round8 (mulSmall8 (e, oo));
        const __m256i isZero = _mm256_cmpeq_epi32 (e, zero);
        const __m256i isFull = _mm256_cmpeq_epi32 (e, byteMask);
        const unsigned zeroBits = (unsigned) _mm256_movemask_epi8 (isZero);
        const unsigned fullBits = (unsigned) _mm256_movemask_epi8 (isFull);
        if (zeroBits == 0xFFFFFFFFu)
        {
            if (apart)
                _mm256_storeu_si256 (reinterpret_cast<__m256i*> (dst),
                                     _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (under)));
            continue;
        }
        if (fullBits == 0xFFFFFFFFu)
        {
            // e reaches 255 only when source alpha and any opacity are both 255, so s already
            // carries the right alpha byte.
            _mm256_storeu_si256 (reinterpret_cast<__m256i*> (dst), s);
            continue;
        }
        const __m256i d = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (under));
        __m256i out = d;
        if ((zeroBits | fullBits) != 0xFFFFFFFFu)
        {
            const __m256i dA = _mm256_and_si256 (d, byteMask);
            const __m256i m = div255Round8 (mulSmall8 (dA, _mm256_sub_epi32 (byteMask, e)));
            const __m256i a = _mm256_add_epi32 (e, m);
            // Lanes with a = 0 are replaced below; keep their division finite.
            const __m256i aSafe = _mm256_or_si256 (a, _mm256_and_si256 (_mm256_cmpeq_epi32 (a, zero), one));
            // Multiplying by this rounded reciprocal can truncate differently from dividing each
            // sum by a, so the result bytes depend on this form.
            const __m256 r = _mm256_div_ps (unit, _mm256_cvtepi32_ps (aSafe));
            const __m256i me = _mm256_or_si256 (m, _mm256_slli_epi32 (e, 16));
            out = _mm256_or_si256 (a, channel8<1> (d, s, me, r));
            out = _mm256_or_si256 (out, channel8<2> (d, s, me, r));
            out = _mm256_or_si256 (out, channel8<3> (d, s, me, r));
        }
        // Pixels with e = 0 keep their exact bytes; the arithmetic above would clear their colour
        // wherever the under alpha is 0 too.
        out = _mm256_blendv_epi8 (out, d, isZero);
        out = _mm256_blendv_epi8 (out, s, isFull);
        _mm256_storeu_si256 (reinterpret_cast<__m256i*> (dst), out);
    }
    return i;
}
} // namespace sx::detail

#else
namespace sx::detail
{
int overRowAvx2 (uint8_t*, const uint8_t*, const uint8_t*, int, int, bool) noexcept
{
    // No pixels done: the whole row stays with the caller.
    return 0;
}
} // namespace sx::detail
#endif
