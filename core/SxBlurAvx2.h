#pragma once
// The small-radius Gaussian's column sums and the box blur's means eight
// elements at a time, for processors with AVX2 (see core/SxCpu.h).
//
// The fast form sums in single precision with the taps divided by their sum
// beforehand. Its value lies within 255 (taps + 1) 2^-24 of the exact mean
// and the double one within far less, so whenever the single-precision
// result + 0.5 is further than twice that (plus the rounding of the + 0.5)
// from a whole number, both truncate alike. The few elements closer than
// that are summed again in double. Multiply and add stay separate
// instructions (no fused multiply-add), as the bound assumes.
#include <cstdint>
#include <type_traits>
#include <vector>

namespace sx::detail
{
/** The taps of one span: k in double with their sum, w = k / sum in float. */
struct BlurSpanWeights
{
    const double* k;
    const float* w;
    int taps;
    double sum;
};

/** Element e of the taps x rows sum in double, rounded: the blur as defined
    (in the plain unit). */
uint8_t convolveElement (const float* const* rows, const double* k, int taps, double s, int e) noexcept;

/** count bytes as floats, sixteen a step. */
void bytesToFloats (const uint8_t* in, float* out, int count) noexcept;

/** The taps' sum, added in their order. */
double tapSum (const double* k, int taps) noexcept;
/** The single-precision weights k / sum of the taps. */
std::vector<float> spanWeights (const double* k, int taps, double sum);
/** The rounded sums of count elements: through convolveSpanAvx2 where the
    processor has it, the rest through convolveElement. */
void convolveSpan (const float* const* rows, const BlurSpanWeights& sw, int count, uint8_t* out) noexcept;

/** Writes the rounded sums of the first multiple of eight of count elements,
    redoing through convolveElement those within margin of a rounding
    boundary; returns how many it wrote. */
int convolveSpanAvx2 (const float* const* rows, const BlurSpanWeights& sw, float margin, int count, uint8_t* out) noexcept;
/** Box means of whole-number sums: out[e] = floor (sums[e] / counts[e]) for
    elements (a multiple of 4), given reciprocals[e] = fl (1 / counts[e]),
    counts at most 65,536 and sums below 2^24. The product with the
    reciprocal is off by at most one and put right by comparing q n and
    (q + 1) n with the sum, exact in single precision at these sizes
    (in the plain unit; uses boxMeansAvx2 where it can). */
void boxMeans (const int32_t* sums, const float* counts, const float* reciprocals, uint8_t* out, int elements) noexcept;

/** The same for the first multiple of 32 elements; returns how many it did. */
int boxMeansAvx2 (const int32_t* sums, const float* counts, const float* reciprocals, uint8_t* out, int elements) noexcept;

/** Calls walk (k0, k1, kind) in order for the spans [k0, k1) of a sliding
    sum along w pixels at radius r (steps k = 0 .. w + r - 1), split where a
    column starts to enter (kind bit 2: k < w), to leave (bit 1:
    k >= 2r + 1) or to be kept (bit 0: k >= r). The five points are sorted
    here by hand: an AVX2 unit must not instantiate the library's sort. */
template <class Walk>
inline void forEachSlideSpan (int w, int r, Walk&& walk)
{
    int points[5] = { 0, r < w + r ? r : w + r, 2 * r + 1 < w + r ? 2 * r + 1 : w + r, w, w + r };
    for (int i = 1; i < 5; ++i)
        for (int j = i; j > 0 && points[j - 1] > points[j]; --j)
        {
            const int t = points[j];
            points[j] = points[j - 1];
            points[j - 1] = t;
        }
    for (int i = 0; i < 4; ++i)
    {
        const int k0 = points[i], k1 = points[i + 1];
        if (k0 < k1)
            walk (k0, k1, (k0 < w ? 4 : 0) | (k0 >= 2 * r + 1 ? 2 : 0) | (k0 >= r ? 1 : 0));
    }
}

/** Four consecutive rows of the box blur's single-precision walk: the
    column sums of the row before the first, for each row the bytes of the
    row entering its window and of the one leaving it (a row of zeros where
    none does), where its column sums go, its output and its row count. */
struct BoxFourRows
{
    const int32_t* previous;
    const uint8_t* enter[4];
    const uint8_t* leave[4];
    int32_t* cols[4];
    uint8_t* out[4];
    float rowCounts[4];
};

/** The four rows' column sums (four per pixel, w pixels) formed as column k
    enters the sliding sums along each row, each row's additions in the
    plain form's order: column k enters, column k - 2r - 1 leaves, and
    pixel k - r is the truncated mean over rowCounts[i] x columnCounts[k - r]
    pixels (that product exactly the plain form's running count, so both
    below 2^24). */
void boxWalkFourRowsAvx2 (const BoxFourRows& rows, const float* columnCounts, int w, int r) noexcept;
/** step (adds, subtracts) as std::bool_constant values for which of the
    column sums' rows are given (not null), so each unit instantiates its
    own forms. */
template <class Step>
inline int forRowsGiven (const uint8_t* enter, const uint8_t* leave, Step&& step)
{
    if (enter != nullptr && leave != nullptr)
        return step (std::true_type {}, std::true_type {});
    if (enter != nullptr)
        return step (std::true_type {}, std::false_type {});
    if (leave != nullptr)
        return step (std::false_type {}, std::true_type {});
    return step (std::false_type {}, std::false_type {});
}

/** next = from + enter - leave over the first multiple of 32 of count int32
    elements, enter and leave rows of bytes (either may be null for none);
    returns how many it did. */
int advanceSumsAvx2 (const int32_t* from, int32_t* next, const uint8_t* enter, const uint8_t* leave,
                     int count) noexcept;
} // namespace sx::detail
