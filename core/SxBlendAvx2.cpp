/*
 * Blends rows of four-byte pixels, alpha in the lowest byte, eight at a time with AVX2.
 * blendRowAvx2 turns the run-time term kind into one blendRowWide instance, which gets each colour
 * channel's term from termOf and composites it by both alphas; lightenRowAvx2 is a separate,
 * plainer mix. Both return how many pixels they finished, a multiple of eight, so up to seven at
 * the end of a row are left to the caller. On other processors the same functions finish none.
 */
#include "core/SxBlendAvx2.h"

#if defined(__x86_64__) || defined(__i386__)
 #include "core/SxSimdBytesAvx2.h"

namespace sx::detail
{
namespace
{
using sx::simd::div255Round8;
using sx::simd::mulSmall8;

// Linear Light's term from its two tables (dodge and burn of b and s) and
// the blend alpha, in the plain form's steps.
inline __m256i linearTerm (const int* dodgeBase, const int* burnBase, __m256i index, __m256i aS, __m256i sC) noexcept
{
    const __m256i byteMask = _mm256_set1_epi32 (0xFF);
    const __m256 one = _mm256_set1_ps (1.0f), top = _mm256_set1_ps (255.0f);
    const __m256 alpha = _mm256_div_ps (_mm256_cvtepi32_ps (aS), top);
    // Scale 1 makes the index a byte offset, but each gather reads four bytes and the mask keeps
    // the first. Index 65535 therefore needs three readable bytes after the 65536 entries of
    // either table.
    const __m256i d = _mm256_and_si256 (_mm256_i32gather_epi32 (dodgeBase, index, 1), byteMask);
    const __m256i u = _mm256_and_si256 (_mm256_i32gather_epi32 (burnBase, index, 1), byteMask);
    // Both products are cut to whole numbers before the mix, and that changes results. With d =
    // 200, u = 100 and aS = sC = 128 they become 100 and 50, and the mix 75.1 gives 75.
    const __m256 dodged = _mm256_cvtepi32_ps (_mm256_cvttps_epi32 (_mm256_mul_ps (_mm256_cvtepi32_ps (d), alpha)));
    const __m256 burned = _mm256_cvtepi32_ps (_mm256_cvttps_epi32 (_mm256_mul_ps (_mm256_cvtepi32_ps (u), alpha)));
    const __m256 sf = _mm256_div_ps (_mm256_cvtepi32_ps (sC), top);
    const __m256 mix = _mm256_add_ps (_mm256_mul_ps (sf, dodged), _mm256_mul_ps (_mm256_sub_ps (one, sf), burned));
    return _mm256_and_si256 (_mm256_cvttps_epi32 (mix), byteMask);
}

// Terms the wide form computes itself instead of gathering from a table: the
// same integer and single-precision steps as the plain terms.
inline __m256i termOf (WideTerm kind, const int* base, const int* burnBase, __m256i bC, __m256i sC, __m256i aS) noexcept
{
    const __m256i byteMask = _mm256_set1_epi32 (0xFF);
    switch (kind)
    {
        case WideTerm::darken:   return _mm256_min_epi32 (bC, sC);
        case WideTerm::multiply: return _mm256_srli_epi32 (mulSmall8 (bC, sC), 8);
        case WideTerm::screen:
        {
            // trunc (255 - p / 255) is 255 - ceil (p / 255) for p = (255 - b)(255 - s): the
            // single-precision errors stay far below the 1/255 steps. ceil (p / 255) =
            // floor ((p + 254) / 255), and floor (y / 255) = trunc ((y + 0.5) x (1 / 255))
            // for y below 2^17 for the same reason.
            const __m256i p = mulSmall8 (_mm256_sub_epi32 (byteMask, bC), _mm256_sub_epi32 (byteMask, sC));
            // For b = 100, s = 200: p = 155 x 55 = 8525, y = 8779, q = 34 and the term is 221, as
            // trunc (255 - 33.43) gives.
            const __m256 y = _mm256_cvtepi32_ps (_mm256_add_epi32 (p, _mm256_set1_epi32 (254)));
            const __m256i q = _mm256_cvttps_epi32 (_mm256_mul_ps (_mm256_add_ps (y, _mm256_set1_ps (0.5f)),
                                                                  _mm256_set1_ps (1.0f / 255.0f)));
            return _mm256_sub_epi32 (byteMask, q);
        }
        case WideTerm::linearLight:
            return linearTerm (base, burnBase, _mm256_or_si256 (_mm256_slli_epi32 (bC, 8), sC), aS, sC);
        case WideTerm::table:
        default:
            // The table is laid out as b x 256 + s, so b = 2, s = 3 reads byte 515.
            return _mm256_and_si256 (_mm256_i32gather_epi32 (base, _mm256_or_si256 (_mm256_slli_epi32 (bC, 8), sC), 1), byteMask);
    }
}

// The kind is a template argument so that termOf's switch can be settled at compile time instead
// of inside the channel loop. Each step loads its pixels before it stores, so o may equal bp.
template <WideTerm kind>
int blendRowWide (uint8_t* o, const uint8_t* bp, const uint8_t* sp, int count, const uint8_t* table,
                  const uint8_t* burnTable) noexcept
{
    const __m256i byteMask = _mm256_set1_epi32 (0xFF);
    const __m256i zero = _mm256_setzero_si256();
    const __m256 one = _mm256_set1_ps (1.0f), top = _mm256_set1_ps (255.0f);
    const int* base = reinterpret_cast<const int*> (table);
    const int* burnBase = reinterpret_cast<const int*> (burnTable);
    int x = 0;
    for (; x + 8 <= count; x += 8, o += 32, bp += 32, sp += 32)
    {
        const __m256i B = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (bp));
        const __m256i S = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (sp));
        const __m256i aS = _mm256_and_si256 (S, byteMask), aB = _mm256_and_si256 (B, byteMask);
        const __m256i none = _mm256_cmpeq_epi32 (aS, zero);
        if ((unsigned) _mm256_movemask_epi8 (none) == 0xFFFFFFFFu)
        {
            // With all eight blend pixels transparent the base shows unchanged; in place it is
            // already there.
            if (o != bp)
                _mm256_storeu_si256 (reinterpret_cast<__m256i*> (o), B);
            continue;
        }
        // w is how transparent the base is: over an empty base the blend's own colour shows, over
        // an opaque one the full term. keep is taken as 1 - w because aB / 255 could differ in the
        // last bit.
        const __m256 w = _mm256_sub_ps (one, _mm256_div_ps (_mm256_cvtepi32_ps (aB), top));
        const __m256 keep = _mm256_sub_ps (one, w);
        // r is the base's share of the result and n the resulting alpha, at most 255. For aB = aS
        // = 128, r = 16256 / 255 rounded = 64 and n = 192.
        const __m256i r = div255Round8 (mulSmall8 (aB, _mm256_sub_epi32 (byteMask, aS)));
        const __m256i n = _mm256_add_epi32 (aS, r);
        // n is 0 only where both alphas are 0. Dividing by 1 there avoids an infinite k; the final
        // select puts the base pixel in those places anyway.
        const __m256i nSafe = _mm256_or_si256 (n, _mm256_and_si256 (_mm256_cmpeq_epi32 (n, zero), _mm256_set1_epi32 (1)));
        const __m256 k = _mm256_div_ps (one, _mm256_cvtepi32_ps (nSafe));

        __m256i opaque = byteMask, mixed = n;
        for (int c = 1; c < 4; ++c)
        {
            const __m256i sC = _mm256_and_si256 (_mm256_srli_epi32 (S, 8 * c), byteMask);
            const __m256i bC = _mm256_and_si256 (_mm256_srli_epi32 (B, 8 * c), byteMask);
            const __m256i t = termOf (kind, base, burnBase, bC, sC, aS);
            const __m256i m = _mm256_cvttps_epi32 (_mm256_add_ps (_mm256_mul_ps (_mm256_cvtepi32_ps (t), keep),
                                                                  _mm256_mul_ps (_mm256_cvtepi32_ps (sC), w)));
            // Weighted average of the two colours by aS and r. With m = 200, bC = 100 and the
            // alphas above, sum = 25600 + 6400 = 32000, and 32000 / 192 is cut to 166.
            const __m256i sum = _mm256_add_epi32 (mulSmall8 (m, aS), mulSmall8 (bC, r));
            const __m256i v = _mm256_cvttps_epi32 (_mm256_mul_ps (_mm256_cvtepi32_ps (sum), k));
            opaque = _mm256_or_si256 (opaque, _mm256_slli_epi32 (m, 8 * c));
            mixed = _mm256_or_si256 (mixed, _mm256_slli_epi32 (v, 8 * c));
        }
        // Both masks cover whole 32-bit pixels, so the byte-wise select never splits one. An
        // opaque blend pixel takes m directly with alpha 255; a transparent one keeps the base,
        // colour included.
        const __m256i full = _mm256_cmpeq_epi32 (aS, byteMask);
        const __m256i out = _mm256_blendv_epi8 (_mm256_blendv_epi8 (mixed, opaque, full), B, none);
        _mm256_storeu_si256 (reinterpret_cast<__m256i*> (o), out);
    }
    return x;
}
} // namespace

// The caller must know that the processor has AVX2. Only the table and Linear Light kinds read
// table, and only Linear Light reads burnTable; an unlisted kind is treated as table.
int blendRowAvx2 (WideTerm kind, uint8_t* o, const uint8_t* bp, const uint8_t* sp, int count, const uint8_t* table,
                  const uint8_t* burnTable) noexcept
{
    switch (kind)
    {
        case WideTerm::darken:      return blendRowWide<WideTerm::darken> (o, bp, sp, count, table, burnTable);
        case WideTerm::multiply:    return blendRowWide<WideTerm::multiply> (o, bp, sp, count, table, burnTable);
        case WideTerm::screen:      return blendRowWide<WideTerm::screen> (o, bp, sp, count, table, burnTable);
        case WideTerm::linearLight: return blendRowWide<WideTerm::linearLight> (o, bp, sp, count, table, burnTable);
        case WideTerm::table:
        default:                    return blendRowWide<WideTerm::table> (o, bp, sp, count, table, burnTable);
    }
}

// Here o is an input too: the mix starts from the output's own pixel, while bp only feeds the
// maximum. amount must already lie within 0..1, since it is not limited here.
int lightenRowAvx2 (uint8_t* o, const uint8_t* bp, const uint8_t* sp, int count, float amount) noexcept
{
    const __m256i byteMask = _mm256_set1_epi32 (0xFF);
    const __m256 a = _mm256_set1_ps (amount), top = _mm256_set1_ps (255.0f), one = _mm256_set1_ps (1.0f);
    int x = 0;
    for (; x + 8 <= count; x += 8, o += 32, bp += 32, sp += 32)
    {
        const __m256i O = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (o));
        const __m256i B = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (bp));
        const __m256i S = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (sp));
        const __m256 u = _mm256_div_ps (_mm256_cvtepi32_ps (_mm256_and_si256 (S, byteMask)), top);
        const __m256 v = _mm256_sub_ps (one, u);
        __m256i out = _mm256_setzero_si256();
        for (int c = 0; c < 4; ++c)
        {
            const __m256i oC = _mm256_and_si256 (_mm256_srli_epi32 (O, 8 * c), byteMask);
            const __m256i sC = _mm256_and_si256 (_mm256_srli_epi32 (S, 8 * c), byteMask);
            const __m256i bC = _mm256_and_si256 (_mm256_srli_epi32 (B, 8 * c), byteMask);
            // Alpha is mixed with itself, so the blend's alpha acts only as a weight. For colour,
            // s = 200 at amount 0.5 gives 100, which beats b = 60; with an own value of 60 and
            // blend alpha 128 the result is 80.
            const __m256i nC = c == 0 ? oC : _mm256_max_epi32 (bC, _mm256_cvttps_epi32 (_mm256_mul_ps (_mm256_cvtepi32_ps (sC), a)));
            const __m256i t = _mm256_cvttps_epi32 (_mm256_add_ps (_mm256_mul_ps (_mm256_cvtepi32_ps (oC), v),
                                                                  _mm256_mul_ps (_mm256_cvtepi32_ps (nC), u)));
            // No mask is needed before packing while amount is at most 1; a larger value could
            // spill into the next channel.
            out = _mm256_or_si256 (out, _mm256_slli_epi32 (t, 8 * c));
        }
        _mm256_storeu_si256 (reinterpret_cast<__m256i*> (o), out);
    }
    return x;
}
} // namespace sx::detail

#else
namespace sx::detail
{
// Returning 0 keeps the meaning of the count: no pixel is done and the whole row is still to be
// blended.
int blendRowAvx2 (WideTerm, uint8_t*, const uint8_t*, const uint8_t*, int, const uint8_t*, const uint8_t*) noexcept
{
    return 0;
}
int lightenRowAvx2 (uint8_t*, const uint8_t*, const uint8_t*, int, float) noexcept { return 0; }
} // namespace sx::detail
#endif
