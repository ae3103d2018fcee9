#include "core/SxShadowCastingAvx512.h"

#if defined(__x86_64__) || defined(__i386__)
#include "core/SxSimdBytesAvx512.h"

namespace sx::detail
{
void layRowOverAvx512 (const uint8_t* base, const uint8_t* top, int o, uint8_t* out, int n) noexcept
{
    const __m512i byte = _mm512_set1_epi32 (0xFF), opacity = _mm512_set1_epi32 (o);
    for (int x = 0; x < n; x += 16)
    {
        // One bit per pixel left: with n = 20 the second step has four, giving 0x000F. The full
        // case is split off because a shift by 32 or more is undefined for a 32-bit value.
        const __mmask16 m = n - x >= 16 ? (__mmask16) 0xFFFF : (__mmask16) ((1u << (n - x)) - 1);
        const __m512i b = _mm512_maskz_loadu_epi32 (m, base + (size_t) x * 4);
        const __m512i t = _mm512_maskz_loadu_epi32 (m, top + (size_t) x * 4);
        const __m512i alpha = _mm512_and_si512 (t, byte);
        // At opacity 255 the product divided by 255 is the alpha itself, so the multiply is
        // skipped without changing a byte.
        const __m512i e = o == 255 ? alpha : sx::simd::div255Round16 (_mm512_mullo_epi32 (alpha, opacity));
        _mm512_mask_storeu_epi32 (out + (size_t) x * 4, m, sx::simd::over16 (b, t, e));
    }
}

namespace
{
// Sixteen pixels at x, or the lanes given of the row's last partial sixteen:
// masked loads only there, as a masked load at every step cost more than
// all the arithmetic. Lanes past the end load as zeros, so their alpha
// equals their shape byte.
template <bool full>
inline void shadowUnderSixteen (const uint8_t* in, const uint8_t* shape, const uint8_t* blurred, int k,
                                uint32_t shadowWord, uint8_t* out, int x, __mmask16 lanes, __m512i& seen) noexcept
{
    const __m512i byte = _mm512_set1_epi32 (0xFF);
    auto loadBytes = [lanes] (const uint8_t* p) {
        if constexpr (full)
            return _mm512_cvtepu8_epi32 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (p)));
        else
            return _mm512_cvtepu8_epi32 (_mm512_castsi512_si128 (_mm512_maskz_loadu_epi8 ((__mmask64) lanes, p)));
    };
    auto store = [lanes, at = out + (size_t) x * 4] (__m512i v) {
        if constexpr (full)
            _mm512_storeu_si512 (at, v);
        else
            _mm512_mask_storeu_epi32 (at, lanes, v);
    };
    const uint8_t* from = in + (size_t) x * 4;
    // The masked load does not touch memory in lanes that are off, so the row may end right at the
    // edge of its buffer.
    const __m512i p = full ? _mm512_loadu_si512 (from) : _mm512_maskz_loadu_epi32 (lanes, from);
    const __m512i a = _mm512_and_si512 (p, byte), m = loadBytes (shape + x);
    seen = _mm512_or_si512 (seen, _mm512_xor_si512 (a, m));
    const __mmask16 kept = _mm512_cmpeq_epi32_mask (m, byte) | _mm512_cmpeq_epi32_mask (a, byte);
    // Lanes past the row's end load alpha 0 and shape 0 and would pass for clear pixels, so they
    // are masked out here. With four opaque pixels left, ~kept is 0xFFF0, lanes is 0x000F, and
    // changed is 0, which takes the early return.
    const __mmask16 changed = (__mmask16) (lanes & ~kept);
    if (changed == 0)
    {
        store (p);
        return;
    }
    const __mmask16 clear = (__mmask16) (changed & _mm512_testn_epi32_mask (a, a));
    // The multiplies of the AVX2 form: 16-bit products of values below 256 in 32-bit lanes.
    const __m512i sigma = sx::simd::div255Round16 (_mm512_mullo_epi16 (loadBytes (blurred + x), _mm512_set1_epi32 (k)));
    __m512i shadowed = _mm512_or_si512 (_mm512_set1_epi32 ((int) (shadowWord & 0xFFFFFF00u)), sigma);
    const __mmask16 between = (__mmask16) (changed & ~clear);
    // Skipping this when no pixel is part-clear saves the division and the three colour rounds.
    if (between != 0)
    {
        // The shadow behind a part-clear pixel, in the scalar form's steps.
        const __m512i w = sx::simd::div255Round16 (_mm512_mullo_epi16 (_mm512_sub_epi32 (byte, a), sigma));
        const __m512i A = _mm512_add_epi32 (w, a);
        const __m512 inv =
            _mm512_div_ps (_mm512_set1_ps (1.0f), _mm512_cvtepi32_ps (_mm512_max_epi32 (A, _mm512_set1_epi32 (1))));
        __m512i blended = A;
        for (int c = 0; c < 3; ++c)
        {
            const __m512i shade = _mm512_set1_epi32 ((int) ((shadowWord >> (8 * (c + 1))) & 0xFFu));
            const __m512i own = _mm512_and_si512 (_mm512_srli_epi32 (p, 8 * (c + 1)), byte);
            // Each product is at most 255 x 255 = 65025, which fits 16 bits unsigned, and the
            // upper half of each lane stays zero. The addition is done in 32 bits.
            const __m512i sum = _mm512_add_epi32 (_mm512_mullo_epi16 (w, shade), _mm512_mullo_epi16 (a, own));
            const __m512i v =
                _mm512_and_si512 (_mm512_cvttps_epi32 (_mm512_mul_ps (_mm512_cvtepi32_ps (sum), inv)), byte);
            blended = _mm512_or_si512 (blended, _mm512_slli_epi32 (v, 8 * (c + 1)));
        }
        // Clear pixels keep the plain shadow word, and only the part-clear lanes take the blend.
        shadowed = _mm512_mask_mov_epi32 (shadowed, between, blended);
    }
    // Lanes outside changed write back their own pixel, so an opaque pixel, or one whose shape
    // byte is 255, comes out bit for bit.
    store (_mm512_mask_mov_epi32 (p, changed, shadowed));
}
} // namespace

int shadowUnderRowAvx512 (const uint8_t* in, const uint8_t* shape, const uint8_t* blurred, int k, uint32_t shadowWord,
                          uint8_t* out, int n, bool& differs) noexcept
{
    __m512i seen = _mm512_setzero_si512();
    int x = 0;
    for (; x + 16 <= n; x += 16)
        shadowUnderSixteen<true> (in, shape, blurred, k, shadowWord, out, x, (__mmask16) 0xFFFF, seen);
    // At most fifteen pixels remain here, and none when n is a multiple of sixteen, so the mask
    // always has one to fifteen bits set.
    if (x < n)
        shadowUnderSixteen<false> (in, shape, blurred, k, shadowWord, out, x, (__mmask16) ((1u << (n - x)) - 1), seen);
    if (_mm512_test_epi32_mask (seen, seen) != 0)
        differs = true;
    // Unlike the AVX2 form there is no remainder for the caller, neither to write nor to compare.
    return n;
}
} // namespace sx::detail

#else
namespace sx::detail
{
// With no return value, this cannot tell the caller that out was left as it was.
void layRowOverAvx512 (const uint8_t*, const uint8_t*, int, uint8_t*, int) noexcept {}
// The count 0 says that no pixel was done, and differs keeps the caller's value.
int shadowUnderRowAvx512 (const uint8_t*, const uint8_t*, const uint8_t*, int, uint32_t, uint8_t*, int, bool&) noexcept
{
    return 0;
}
} // namespace sx::detail
#endif
