// The screen and multiply merges of masks over every pair of values.
#include "core/SxMaskMerge.h"

#include <gtest/gtest.h>

#include <cmath>

TEST (MaskMerge, ScreenAndMultiplyOverEveryPairAndSizesThatDiffer)
{
    // Mask a holds its column number and b its row number, so the 65536 pixels meet each pair of
    // byte values once.
    SxImageAlphaByte a (256, 256), b (256, 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
        {
            a.getLinePointer (y)[x] = (uint8_t) x;
            b.getLinePointer (y)[x] = (uint8_t) y;
        }
    SxImageAlphaByte screen (256, 256), multiply (256, 256);
    std::copy (a.getValues(), a.getValues() + 256 * 256, screen.getValues());
    std::copy (a.getValues(), a.getValues() + 256 * 256, multiply.getValues());
    screenMergeMask (screen, b);
    multiplyMergeMask (multiply, b);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
        {
            // Both results are cut, not rounded: for x 100 and y 50, screen gives 100 + 7750 / 255
            // = 130 and multiply gives 19 from 19.6.
            ASSERT_EQ (screen.getLinePointer (y)[x], x + (y * (255 - x)) / 255) << x << "," << y;
            ASSERT_EQ (multiply.getLinePointer (y)[x], (int) std::floor (x * (y / 255.0f))) << x << "," << y;
        }
    EXPECT_EQ (screen.getLinePointer (255)[255], 255);
    EXPECT_EQ (multiply.getLinePointer (255)[200], 200);
    EXPECT_EQ (multiply.getLinePointer (0)[200], 0);

    SxImageAlphaByte small (3, 2);
    std::fill (small.getValues(), small.getValues() + 6, (uint8_t) 7);
    // Masks of different sizes are not merged at all, not even where they overlap. The first row
    // of b is 0, so a partial multiply would have turned the sevens there into 0.
    screenMergeMask (small, b);
    multiplyMergeMask (small, b);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (small.getValues()[i], 7);
}
