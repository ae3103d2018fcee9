/*
 * Evaluates multi-octave value noise eight points at a time, either along a row with one shared y
 * or at points that each have their own y in a pattern that wraps with the octaves' periods. Both
 * forms first pack the usable octaves into a local array. Then, per block of eight, they find
 * lattice cells, fetch four corner hashes, blend them with smoothed fractions and add the weighted
 * result to a running sum, which is scaled last. Both return how many leading points were written,
 * a multiple of eight, so the tail is left to the caller. The periodic form also flags points
 * whose coordinates were out of range.
 */
#include "core/SxFractalNoiseRowsAvx2.h"

#include "core/SxFractalNoise.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace sx::detail
{
namespace
{
// The gather loads four bytes at each two-byte entry and the outer mask keeps the low half, which
// is the wanted entry. Index 0xffff therefore also touches the two bytes after entry 65535, so the
// table must be readable that far.
inline __m256i hashesAt (const int* base, __m256i index) noexcept
{
    return _mm256_and_si256 (_mm256_i32gather_epi32 (base, _mm256_and_si256 (index, _mm256_set1_epi32 (0xffff)), 2),
                             _mm256_set1_epi32 (0xffff));
}

// Smoothstep with the same grouping as the scalar expression for sb in sampleNoiseRowAvx2, since
// regrouping could change the last bit. For t = 0.25 it gives 0.0625 x 2.5 = 0.15625.
inline __m256 smooth8 (__m256 t) noexcept
{
    return _mm256_mul_ps (_mm256_mul_ps (t, t),
                          _mm256_sub_ps (_mm256_set1_ps (3.0f), _mm256_mul_ps (_mm256_set1_ps (2.0f), t)));
}

// Clears the sign bit. A NaN stays NaN, so the ordered less-than tests made on the result reject
// it.
inline __m256 magnitude (__m256 v) noexcept
{
    return _mm256_andnot_ps (_mm256_set1_ps (-0.0f), v);
}

inline float absolute (float v) noexcept
{
    return v < 0.0f ? -v : v;
}

// octaveCount is a public field, so it is clamped here to keep the loops inside the fixed-size
// tables.
inline int octavesOf (const FractalNoise& n) noexcept
{
    return n.octaveCount < 0 ? 0
                             : (n.octaveCount > FractalNoise::maxOctaves ? FractalNoise::maxOctaves : n.octaveCount);
}

// The scalar row key, (int) (hash + seed) in single precision; exact in 32
// bits while |hash + seed| < 2^31, which the callers make sure of.
inline __m256i rowKeys (__m256i hash, __m256 seed) noexcept
{
    return _mm256_cvttps_epi32 (_mm256_add_ps (_mm256_cvtepi32_ps (hash), seed));
}

/** v % p (truncating, the sign of v) for |v| < 2^22 and 0 < p < 2^30: the
    quotient from the reciprocal is off by at most one, then mended. */
inline __m256i remainderOf (__m256i v, __m256i p, __m256 inverse) noexcept
{
    // With v = 9 and p = 3, a quotient one short (2) leaves r = 3 and p is subtracted; one too
    // many (4) leaves r = -3 and p is added. Both end at 0. For negative v the accepted range is
    // mirrored to -p + 1 .. 0, which is why the tests are chosen by the sign of v.
    const __m256i q = _mm256_cvttps_epi32 (_mm256_mul_ps (_mm256_cvtepi32_ps (v), inverse));
    __m256i r = _mm256_sub_epi32 (v, _mm256_mullo_epi32 (q, p));
    const __m256i zero = _mm256_setzero_si256();
    const __m256i negative = _mm256_cmpgt_epi32 (zero, v);
    const __m256i belowZero = _mm256_cmpgt_epi32 (zero, r), aboveZero = _mm256_cmpgt_epi32 (r, zero);
    const __m256i atLeastP = _mm256_cmpgt_epi32 (r, _mm256_sub_epi32 (p, _mm256_set1_epi32 (1)));
    const __m256i atMostMinusP = _mm256_cmpgt_epi32 (_mm256_sub_epi32 (_mm256_set1_epi32 (1), p), r);
    const __m256i add =
        _mm256_or_si256 (_mm256_andnot_si256 (negative, belowZero), _mm256_and_si256 (negative, atMostMinusP));
    const __m256i sub =
        _mm256_or_si256 (_mm256_andnot_si256 (negative, atLeastP), _mm256_and_si256 (negative, aboveZero));
    r = _mm256_add_epi32 (r, _mm256_and_si256 (add, p));
    return _mm256_sub_epi32 (r, _mm256_and_si256 (sub, p));
}
} // namespace

// Here y chooses two row keys per octave and x walks the lattice cells under them. Returns count
// rounded down to a multiple of eight, so 20 gives 16 and out[16] onwards is untouched.
int sampleNoiseRowAvx2 (const uint16_t* H, const FractalNoise& n, const float* xs, int count, float y,
                        float* out) noexcept
{
    struct Octave
    {
        // sb is the smoothed y fraction; r0 and r1 are the keys of the lattice rows on either side
        // of y, fixed for the whole row.
        float f, w, sb;
        int32_t r0, r1;
    };
    Octave octaves[FractalNoise::maxOctaves];
    int used = 0;
    const float S = n.seed;
    // Goes through 64 bits so that a seed beyond the int32 range keeps its low bits instead of
    // overflowing the direct conversion.
    const int32_t s = (int32_t) (int64_t) S;
    const int* base = reinterpret_cast<const int*> (H);
    for (int i = 0; i < octavesOf (n); ++i)
    {
        const float f = n.frequencies[i];
        const float v = y * f;
        // Written as a negated less-than so that NaN is skipped along with values too large for
        // the int32 cell arithmetic. A skipped octave adds nothing to the row.
        if (! (absolute (v) < 1.0e9f))
            continue;
        // Left of zero the cell is one below the truncated value: v = -2.5 gives y0 = -3 and t =
        // 0.5. A whole v = -2 also gives -3, but then t = 1 puts the full weight on row y0 + 1 =
        // -2, so the noise stays continuous.
        const int32_t y0 = y < 0 ? (int32_t) v - 1 : (int32_t) v;
        auto key = [&] (int32_t cell) {
            return (int32_t) (int64_t) ((float) H[(uint32_t) (cell ^ s) & 0xffffu] + S);
        };
        const float t = v - (float) y0;
        octaves[used++] = { f, n.weights[i], t * t * (3.0f - 2.0f * t), key (y0), key (y0 + 1) };
    }

    // Where the whole row lies in lattice columns 0 .. 15 of an octave, its
    // sixteen corner values per key sit in two registers: no gathers.
    float lowest = 0.0f, highest = 0.0f;
    // NaN fails both comparisons below and would leave the bounds looking valid, so it is tracked
    // separately. The scan also covers the tail that the vector loop leaves; a wild value there
    // costs the shortcut but does not change results.
    bool ordered = true;
    for (int i = 0; i < count; ++i)
    {
        ordered = ordered && xs[i] == xs[i];
        lowest = xs[i] < lowest ? xs[i] : lowest;
        highest = xs[i] > highest ? xs[i] : highest;
    }
    struct Corners
    {
        __m256i low0, high0, low1, high1;
    };
    Corners corners[FractalNoise::maxOctaves];
    bool fewColumns[FractalNoise::maxOctaves];
    for (int i = 0; i < used; ++i)
    {
        const Octave& o = octaves[i];
        // The limit is 15, not 16, because the right corner is one cell further on: a coordinate
        // of 14.9 needs cells 14 and 15, the last ones tabulated.
        fewColumns[i] = ordered && lowest >= 0.0f && o.f > 0.0f && highest * o.f < 15.0f;
        if (! fewColumns[i])
            continue;
        alignas (32) int32_t v0[16], v1[16];
        for (int cell = 0; cell < 16; ++cell)
        {
            v0[cell] = H[((uint32_t) cell ^ (uint32_t) o.r0) & 0xffffu];
            v1[cell] = H[((uint32_t) cell ^ (uint32_t) o.r1) & 0xffffu];
        }
        corners[i] = { _mm256_load_si256 (reinterpret_cast<const __m256i*> (v0)),
                       _mm256_load_si256 (reinterpret_cast<const __m256i*> (v0 + 8)),
                       _mm256_load_si256 (reinterpret_cast<const __m256i*> (v1)),
                       _mm256_load_si256 (reinterpret_cast<const __m256i*> (v1 + 8)) };
    }
    // The permute uses the low three bits of cell, and the shift moves bit 3 into the sign bit
    // that the blend tests. Cell 11 thus takes lane 3 of high, which is entry 11. Valid for cells
    // 0 .. 15 only.
    auto pick16 = [] (__m256i low, __m256i high, __m256i cell) {
        return _mm256_castps_si256 (_mm256_blendv_ps (_mm256_castsi256_ps (_mm256_permutevar8x32_epi32 (low, cell)),
                                                      _mm256_castsi256_ps (_mm256_permutevar8x32_epi32 (high, cell)),
                                                      _mm256_castsi256_ps (_mm256_slli_epi32 (cell, 28))));
    };

    const __m256 limit = _mm256_set1_ps (1.0e9f), zero = _mm256_setzero_ps();
    int k = 0;
    for (; k + 8 <= count; k += 8)
    {
        const __m256 x = _mm256_loadu_ps (xs + k);
        const __m256i before = _mm256_castps_si256 (_mm256_cmp_ps (x, zero, _CMP_LT_OQ));
        __m256i acc = _mm256_setzero_si256();
        for (int i = 0; i < used; ++i)
        {
            const Octave& o = octaves[i];
            const __m256 u = _mm256_mul_ps (x, _mm256_set1_ps (o.f));
            // Columns outside the limit, or NaN, still run through the arithmetic with a
            // meaningless cell. Their table index is masked to 16 bits, and the blend at the end
            // of the octave drops their value.
            const __m256 inside = _mm256_cmp_ps (magnitude (u), limit, _CMP_LT_OQ);
            // (int) u - 1 left of zero: adding the all-ones mask.
            const __m256i x0 = _mm256_add_epi32 (_mm256_cvttps_epi32 (u), before);
            const __m256i x1 = _mm256_add_epi32 (x0, _mm256_set1_epi32 (1));
            __m256i c00, c10, c01, c11;
            if (fewColumns[i])
            {
                const Corners& q = corners[i];
                c00 = pick16 (q.low0, q.high0, x0);
                c10 = pick16 (q.low0, q.high0, x1);
                c01 = pick16 (q.low1, q.high1, x0);
                c11 = pick16 (q.low1, q.high1, x1);
            }
            else
            {
                const __m256i k0 = _mm256_set1_epi32 (o.r0), k1 = _mm256_set1_epi32 (o.r1);
                c00 = hashesAt (base, _mm256_xor_si256 (x0, k0));
                c10 = hashesAt (base, _mm256_xor_si256 (x1, k0));
                c01 = hashesAt (base, _mm256_xor_si256 (x0, k1));
                c11 = hashesAt (base, _mm256_xor_si256 (x1, k1));
            }
            const __m256 sa = smooth8 (_mm256_sub_ps (u, _mm256_cvtepi32_ps (x0)));
            // The corner blends stay in float here, unlike accumulateOctaveAvx2, which truncates
            // both before blending across rows.
            const __m256 top = _mm256_add_ps (_mm256_mul_ps (_mm256_cvtepi32_ps (_mm256_sub_epi32 (c10, c00)), sa),
                                              _mm256_cvtepi32_ps (c00));
            const __m256 bottom = _mm256_add_ps (_mm256_mul_ps (_mm256_cvtepi32_ps (_mm256_sub_epi32 (c11, c01)), sa),
                                                 _mm256_cvtepi32_ps (c01));
            // The sum returns to a whole number after each octave, so octave order matters. With
            // top = 100, bottom = 200, sb = 0.5, w = 0.25 and acc = 10, the value is 47.5 and 47
            // is carried on.
            const __m256 value = _mm256_add_ps (
                _mm256_mul_ps (_mm256_add_ps (_mm256_mul_ps (_mm256_sub_ps (bottom, top), _mm256_set1_ps (o.sb)), top),
                               _mm256_set1_ps (o.w)),
                _mm256_cvtepi32_ps (acc));
            acc = _mm256_blendv_epi8 (acc, _mm256_cvttps_epi32 (value), _mm256_castps_si256 (inside));
        }
        // The factor is 1 / 65535 in single precision, so a full-scale 16-bit sum maps to about 1.
        _mm256_storeu_ps (out + k, _mm256_mul_ps (_mm256_cvtepi32_ps (acc), _mm256_set1_ps (1.5259022e-5f)));
    }
    return k;
}

// Here x forms the keys and y the wrapped lattice cells, the reverse of sampleNoiseRowAvx2. redo
// needs one byte per full block of eight, and a set bit j means out[k + j] is not to be used. A
// return of 0 means nothing was written to out or redo.
int samplePeriodicRowAvx2 (const uint16_t* H, const FractalNoise& n, const float* xs, const float* ys, int count,
                           float* out, uint8_t* redo) noexcept
{
    const float S = n.seed;
    // Row keys stay within 32 bits for lattice cells below 2^22.
    if (! (absolute (S) < 1.0e9f))
        return 0;
    struct Octave
    {
        float f, w, inverse;
        int32_t p;
    };
    Octave octaves[FractalNoise::maxOctaves];
    int used = 0;
    for (int i = 0; i < octavesOf (n); ++i)
    {
        const int32_t p = n.periods[i];
        if (p <= 0)
            continue;
        // One such period gives up the whole call, not just the octave, because remainderOf
        // depends on a bounded p. Nothing has been written yet at this point.
        if (p >= (1 << 29))
            return 0;
        octaves[used++] = { n.frequencies[i], n.weights[i], 1.0f / (float) p, p };
    }

    const int* base = reinterpret_cast<const int*> (H);
    // 4194304 is 2^22, the bound remainderOf requires; cells below it also convert to float
    // exactly.
    const __m256 exact = _mm256_set1_ps (4194304.0f), seed = _mm256_set1_ps (S);
    const __m256i one = _mm256_set1_epi32 (1);
    int k = 0;
    for (; k + 8 <= count; k += 8)
    {
        const __m256 x = _mm256_loadu_ps (xs + k), y = _mm256_loadu_ps (ys + k);
        __m256 acc = _mm256_setzero_ps();
        __m256 inRange = _mm256_castsi256_ps (_mm256_set1_epi32 (-1));
        for (int i = 0; i < used; ++i)
        {
            const Octave& o = octaves[i];
            const __m256 f = _mm256_set1_ps (o.f);
            const __m256 u = _mm256_mul_ps (x, f), v = _mm256_mul_ps (y, f);
            // Accumulated over the octaves, so a point that is out of range in a single octave is
            // flagged as a whole.
            inRange = _mm256_and_ps (inRange, _mm256_and_ps (_mm256_cmp_ps (magnitude (u), exact, _CMP_LT_OQ),
                                                             _mm256_cmp_ps (magnitude (v), exact, _CMP_LT_OQ)));
            // Cells truncate toward zero, without the step down for negative coordinates that
            // sampleNoiseRowAvx2 makes.
            const __m256i iu = _mm256_cvttps_epi32 (u), iv = _mm256_cvttps_epi32 (v);
            const __m256i p = _mm256_set1_epi32 (o.p);
            const __m256i j0 = remainderOf (iv, p, _mm256_set1_ps (o.inverse));
            const __m256i next = _mm256_add_epi32 (j0, one);
            // Wraps the upper neighbour to cell 0 at the period, which joins the pattern's ends:
            // with p = 10, j0 = 9 gives next = 10 and j1 = 0.
            const __m256i j1 = _mm256_andnot_si256 (_mm256_cmpeq_epi32 (next, p), next);
            const __m256i k0 = rowKeys (iu, seed), k1 = rowKeys (_mm256_add_epi32 (iu, one), seed);
            const __m256 sa = smooth8 (_mm256_sub_ps (v, _mm256_cvtepi32_ps (iv)));
            const __m256 sb = smooth8 (_mm256_sub_ps (u, _mm256_cvtepi32_ps (iu)));
            __m256i h00, h10, h01, h11;
            // Coarse octaves often keep all eight points in one lattice cell:
            // its four corners are read once.
            const int cellJ = _mm256_cvtsi256_si32 (j0), cellU = _mm256_cvtsi256_si32 (iu);
            const __m256i sameCell = _mm256_and_si256 (_mm256_cmpeq_epi32 (j0, _mm256_set1_epi32 (cellJ)),
                                                       _mm256_cmpeq_epi32 (iu, _mm256_set1_epi32 (cellU)));
            // j1, k0 and k1 follow from j0 and iu alone, so once those two agree in all lanes,
            // lane 0 speaks for the rest.
            if (_mm256_movemask_epi8 (sameCell) == -1)
            {
                const uint32_t a = (uint32_t) cellJ, b = (uint32_t) _mm256_cvtsi256_si32 (j1);
                const uint32_t c = (uint32_t) _mm256_cvtsi256_si32 (k0), d = (uint32_t) _mm256_cvtsi256_si32 (k1);
                h00 = _mm256_set1_epi32 (H[(a ^ c) & 0xffffu]);
                h10 = _mm256_set1_epi32 (H[(b ^ c) & 0xffffu]);
                h01 = _mm256_set1_epi32 (H[(a ^ d) & 0xffffu]);
                h11 = _mm256_set1_epi32 (H[(b ^ d) & 0xffffu]);
            }
            else
            {
                h00 = hashesAt (base, _mm256_xor_si256 (j0, k0));
                h10 = hashesAt (base, _mm256_xor_si256 (j1, k0));
                h01 = hashesAt (base, _mm256_xor_si256 (j0, k1));
                h11 = hashesAt (base, _mm256_xor_si256 (j1, k1));
            }
            const __m256 w = _mm256_set1_ps (o.w);
            // The weight is applied to each edge before the blend in x, and the sum stays in float
            // with no truncation between octaves. Moving the weight after the blend would round
            // differently.
            const __m256 e0 =
                _mm256_mul_ps (_mm256_add_ps (_mm256_mul_ps (_mm256_cvtepi32_ps (_mm256_sub_epi32 (h10, h00)), sa),
                                              _mm256_cvtepi32_ps (h00)),
                               w);
            const __m256 e1 =
                _mm256_mul_ps (_mm256_add_ps (_mm256_mul_ps (_mm256_cvtepi32_ps (_mm256_sub_epi32 (h11, h01)), sa),
                                              _mm256_cvtepi32_ps (h01)),
                               w);
            acc = _mm256_add_ps (acc, _mm256_add_ps (_mm256_mul_ps (_mm256_sub_ps (e1, e0), sb), e0));
        }
        _mm256_storeu_ps (out + k, _mm256_mul_ps (acc, _mm256_set1_ps (1.5259022e-5f)));
        // The comparison mask has a bit set for each good lane, so it is inverted: if only lane 2
        // fails, the byte is 4.
        redo[k / 8] = (uint8_t) (~_mm256_movemask_ps (inRange) & 0xff);
    }
    return k;
}
} // namespace sx::detail

#else
namespace sx::detail
{
// Without x86 vectors no points are done, the same answer as for a row shorter than eight, so a
// caller that finishes the tail covers the whole row.
int sampleNoiseRowAvx2 (const uint16_t*, const FractalNoise&, const float*, int, float, float*) noexcept
{
    return 0;
}

int samplePeriodicRowAvx2 (const uint16_t*, const FractalNoise&, const float*, const float*, int, float*,
                           uint8_t*) noexcept
{
    return 0;
}
} // namespace sx::detail
#endif
