/*
 * Combines two byte masks of equal size in place: each public merge hands mergeInto its per-pixel
 * formula, and the results overwrite the first mask.
 */
#include "core/SxMaskMerge.h"

#include <cmath>

namespace
{
template <typename Merge>
void mergeInto (SxImageAlphaByte& a, const SxImageAlphaByte& b, Merge merge)
{
    // Masks of other sizes are left alone rather than read out of bounds.
    if (a.getValues() == nullptr || b.getValues() == nullptr || a.getWidth() != b.getWidth()
        || a.getHeight() != b.getHeight())
        return;
    for (int y = 0; y < a.getHeight(); ++y)
    {
        uint8_t* p = a.getLinePointer (y);
        const uint8_t* q = b.getLinePointer (y);
        for (int x = 0; x < a.getWidth(); ++x)
            p[x] = merge (p[x], q[x]);
    }
}
} // namespace

void screenMergeMask (SxImageAlphaByte& a, const SxImageAlphaByte& b)
{
    // The quotient is at most 255 - x, so the sum fits a byte; it truncates: 128 with 128 gives
    // 128 + 63 = 191.
    mergeInto (a, b, [] (int x, int y) { return (uint8_t) (x + (y * (255 - x)) / 255); });
}

void multiplyMergeMask (SxImageAlphaByte& a, const SxImageAlphaByte& b)
{
    // A y of 255 gives the factor exactly 1 and keeps x; 128 with 128 gives 64.25, floored to 64.
    mergeInto (a, b, [] (int x, int y) { return (uint8_t) std::floor ((float) x * ((float) y / 255.0f)); });
}
