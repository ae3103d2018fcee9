#include "core/SxFractalNoiseAvx512.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include "core/SxSimdBytesAvx512.h"

namespace sx::detail
{
namespace
{
struct Hasher
{
    sx::simd::ByteTable64 t0, t1, t2, t3;
    __m512i evenBytes, oddBytes, firstWords, secondWords;

    explicit Hasher (const NoiseHashTables& t) noexcept : t0 (t.t0), t1 (t.t1), t2 (t.t2), t3 (t.t3)
    {
        alignas (64) uint8_t even[64], odd[64], first[64], second[64];
        for (int k = 0; k < 64; ++k)
        {
            even[k] = (uint8_t) (2 * k);
            odd[k] = (uint8_t) (2 * k + 1);
            // Byte 2j of a word vector is the low byte of hash j, 2j + 1 its high byte.
            first[k] = (uint8_t) ((k & 1) != 0 ? 64 + k / 2 : k / 2);
            second[k] = (uint8_t) ((k & 1) != 0 ? 96 + k / 2 : 32 + k / 2);
        }
        evenBytes = _mm512_load_si512 (even);
        oddBytes = _mm512_load_si512 (odd);
        firstWords = _mm512_load_si512 (first);
        secondWords = _mm512_load_si512 (second);
    }

    /** The hashes of the 16-bit words of a and b. */
    void operator() (__m512i a, __m512i b, __m512i& ha, __m512i& hb) const noexcept
    {
        const __m512i lo = _mm512_permutex2var_epi8 (a, evenBytes, b), hi = _mm512_permutex2var_epi8 (a, oddBytes, b);
        const __m512i outLo = t1 (_mm512_xor_si512 (t0 (hi), lo));
        const __m512i outHi = t3 (_mm512_xor_si512 (t2 (lo), hi));
        ha = _mm512_permutex2var_epi8 (outLo, firstWords, outHi);
        hb = _mm512_permutex2var_epi8 (outLo, secondWords, outHi);
    }
};

inline __m512 toFloat (__m512i v) noexcept
{
    return _mm512_cvtepi32_ps (v);
}

// trunc ((R - L) x s + L), the corners' blend along the row, as a float: it
// is a whole number below 2^17, so the float steps on it are the int ones.
inline __m512 blend (__m512i l, __m512i r, __m512 s) noexcept
{
    const __m512 sum = _mm512_add_ps (_mm512_mul_ps (toFloat (_mm512_sub_epi32 (r, l)), s), toFloat (l));
    return _mm512_roundscale_ps (sum, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
}

inline __m512i wordsAt (__m512i words, int half) noexcept
{
    return _mm512_cvtepu16_epi32 (half == 0 ? _mm512_castsi512_si256 (words) : _mm512_extracti64x4_epi64 (words, 1));
}
} // namespace

void accumulateRowAvx512 (const NoiseHashTables& tables, const NoiseOctaveRow* octaves, int count, int32_t* acc,
                          int width) noexcept
{
    if (count <= 0)
        return;
    count = count < 8 ? count : 8;
    const Hasher hash (tables);
    auto scalarHash = [&tables] (uint32_t v) {
        const unsigned lo = v & 0xffu, hi = (v >> 8) & 0xffu;
        return (short) ((tables.t3[tables.t2[lo] ^ hi] << 8) | tables.t1[tables.t0[hi] ^ lo]);
    };
    struct Keys
    {
        __m512i k0, k1, lastR0, lastR1;
        __m512 sy, w;
    };
    Keys keys[8];
    for (int i = 0; i < count; ++i)
    {
        const auto& o = octaves[i];
        keys[i] = { _mm512_set1_epi16 ((short) o.r0),
                    _mm512_set1_epi16 ((short) o.r1),
                    _mm512_set1_epi16 (scalarHash (o.r0)),
                    _mm512_set1_epi16 (scalarHash (o.r1)),
                    _mm512_set1_ps (o.sy),
                    _mm512_set1_ps (o.w) };
    }
    // Word 0 from the carried corner, words 1 .. 31 from words 0 .. 30.
    alignas (64) uint16_t shift[32];
    for (int k = 0; k < 32; ++k)
        shift[k] = (uint16_t) (k == 0 ? 32 : k - 1);
    const __m512i shiftIn = _mm512_load_si512 (shift), lastWord = _mm512_set1_epi16 (31);

    for (int x = 0; x < width; x += 32)
    {
        const int n = width - x < 32 ? width - x : 32;
        const __mmask32 m = n == 32 ? ~(__mmask32) 0 : (((__mmask32) 1 << n) - 1);
        const __mmask16 mh[2] = { (__mmask16) m, (__mmask16) (m >> 16) };
        // Right corners of the previous column (column -1 stands for lattice
        // column 0); the sums stay whole numbers in floats from octave to octave.
        __m512 sums[2] = { toFloat (_mm512_maskz_loadu_epi32 (mh[0], acc + x)),
                           toFloat (_mm512_maskz_loadu_epi32 (mh[1], acc + x + 16)) };
        for (int i = 0; i < count; ++i)
        {
            const auto& o = octaves[i];
            auto& k = keys[i];
            const __m512i cells = _mm512_maskz_loadu_epi16 (m, o.rc + x);
            __m512i R0, R1, L0, L1;
            hash (_mm512_xor_si512 (cells, k.k0), _mm512_xor_si512 (cells, k.k1), R0, R1);
            // Where every column of the block starts a new cell, the left corners
            // are the right corners one column back.
            uint32_t carried = 0;
            if (n == 32)
                std::memcpy (&carried, o.carried8 + x / 8, 4);
            if (carried == 0x01010101u)
            {
                L0 = _mm512_permutex2var_epi16 (R0, shiftIn, k.lastR0);
                L1 = _mm512_permutex2var_epi16 (R1, shiftIn, k.lastR1);
            }
            else
            {
                const __m512i left = _mm512_maskz_loadu_epi16 (m, o.lc + x);
                hash (_mm512_xor_si512 (left, k.k0), _mm512_xor_si512 (left, k.k1), L0, L1);
            }
            k.lastR0 = _mm512_permutexvar_epi16 (lastWord, R0);
            k.lastR1 = _mm512_permutexvar_epi16 (lastWord, R1);
            for (int half = 0; half < 2; ++half)
            {
                const __m512 s = _mm512_maskz_loadu_ps (mh[half], o.fr + x + half * 16);
                const __m512 q0 = blend (wordsAt (L0, half), wordsAt (R0, half), s);
                const __m512 q1 = blend (wordsAt (L1, half), wordsAt (R1, half), s);
                const __m512 v = _mm512_add_ps (_mm512_mul_ps (_mm512_sub_ps (q1, q0), k.sy), q0);
                sums[half] = _mm512_roundscale_ps (_mm512_add_ps (_mm512_mul_ps (v, k.w), sums[half]),
                                                   _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
            }
        }
        _mm512_mask_storeu_epi32 (acc + x, mh[0], _mm512_cvttps_epi32 (sums[0]));
        _mm512_mask_storeu_epi32 (acc + x + 16, mh[1], _mm512_cvttps_epi32 (sums[1]));
    }
}
} // namespace sx::detail

#else
namespace sx::detail
{
void accumulateRowAvx512 (const NoiseHashTables&, const NoiseOctaveRow*, int, int32_t*, int) noexcept {}
} // namespace sx::detail
#endif
