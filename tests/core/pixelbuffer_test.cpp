// Pixel buffers and masks: conventions, kernels against a plain reference
// written from the formulas, and the stored forms.
#include <gtest/gtest.h>

#include "core/SxComposite.h"
#include "core/SxCompositeAvx2.h"
#include "core/SxCompositeAvx512.h"
#include "core/SxCpu.h"
#include "core/SxImageAlphaByte.h"
#include "core/SxImageRgbaBytes.h"
#include "core/SxPropertySet.h"
#include "core/SxZlib.h"
#include "platform/AppPaths.h"
#include "tests/support/TestHome.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace
{
using Word = uint32_t;
// The arguments run A, R, G, B, but alpha lands in the lowest byte and blue in the highest: word
// (255, 0, 0, 0) is 0x000000FF.
constexpr Word word (int a, int r, int g, int b) { return sx::makePixelWord ((uint8_t) a, (uint8_t) r, (uint8_t) g, (uint8_t) b); }
int A (Word w) { return w & 0xFF; }
// Index 0, 1 and 2 give red, green and blue by skipping the alpha byte: for 0xD4C34FFF, index 0
// gives 0x4F, which is 79.
int C (Word w, int i) { return (w >> (8 * (i + 1))) & 0xFF; }

//==============================================================================
// Reference kernels, one pixel at a time, straight from the definitions.
int refDiv255 (int x) { return (x + ((x + 128) >> 8) + 128) >> 8; }

// Lays a source of effective alpha e, from 1 to 254, over d. m is what remains of the
// destination's alpha. With both alphas 128, m is 64 and a is 192; a colour of 50 over 201 gives
// (201 * 64 + 50 * 128) / 192 = 100.3, cut to 100.
Word refOverStep (Word d, Word s, int e)
{
    const int m = refDiv255 (A (d) * (255 - e));
    const int a = e + m;
    // The reciprocal is rounded to float before it is multiplied, and the product is then cut.
    // Dividing directly can land on the other side of a whole number and give a byte one off, so
    // the kernels have to keep this order to match.
    const float r = (float) (1.0 / (double) a);
    int c[3];
    for (int i = 0; i < 3; ++i)
        c[i] = (int) ((float) (C (d, i) * m + C (s, i) * e) * r);
    return word (a, c[0], c[1], c[2]);
}

Word refOver (Word d, Word s)
{
    // The two ends are handled apart from the step. An e of 0 over a clear destination would make
    // the sum of alphas 0 and divide by it, and returning d also keeps the colour bytes of a clear
    // pixel.
    const int e = A (s);
    if (e == 0) return d;
    if (e == 255) return word (255, C (s, 0), C (s, 1), C (s, 2));
    return refOverStep (d, s, e);
}

Word refOverOpacity (Word d, Word s, float opacity)
{
    // Opacity is first cut to a byte: 0.5 becomes 127, 0.999 becomes 254 and 0.003 becomes 0,
    // which draws nothing. Only the product with the source alpha is rounded.
    const int o = ((int) (opacity * 255.0f)) & 0xFF;
    const int e = refDiv255 (A (s) * o);
    if (e == 0) return d;
    if (e == 255) return s;
    return refOverStep (d, s, e);
}

Word refColourThroughMask (Word d, Word colour, int v)
{
    // Here the effective alpha is cut, not rounded, and the colour's alpha is scaled to 0..1
    // before the mask value multiplies it. Mask 128 with alpha 130 gives 65.25, so e is 65.
    const int e = (int) ((float) v * ((float) A (colour) / 255.0f));
    if (e == 0) return d;
    if (e == 255) return word (255, C (colour, 0), C (colour, 1), C (colour, 2));
    return refOverStep (d, colour, e);
}

// The arguments are the other way round than in refOver: p is the upper pixel and c the ground
// below it. A clear p gives c with c's own alpha, so the result is opaque only if the ground or
// the pixel is.
Word refFlatten (Word p, Word c)
{
    const int pA = A (p);
    if (pA == 0) return c;
    if (pA == 255) return p;
    const int m = refDiv255 (A (c) * (255 - pA));
    const int a = pA + m;
    const float r = (float) (1.0 / (double) a);
    int out[3];
    for (int i = 0; i < 3; ++i)
        out[i] = (int) ((float) (C (c, i) * m + C (p, i) * pA) * r);
    return word (a, out[0], out[1], out[2]);
}

Word refThroughMask (Word d, Word s, int v)
{
    // Products below 255 would give an e of 0, so they leave the pixel alone. From there on e is
    // at least 1 and a is above 0, which makes the division below defined.
    const int product = v * A (s);
    if (product < 255) return d;
    const int e = product / 255;
    const int dA = A (d);
    // The alpha stays a double until the end and is then cut, while the colours get 0.5 added and
    // so are rounded. For a destination alpha of 100 and e 50, a is 130.39: stored as 130, but
    // used in full for the colour weights.
    const double a = dA + ((255 - dA) * e) / 255.0;
    auto clampByte = [] (double x) { return std::min (255, std::max (0, (int) x)); };
    int c[3];
    for (int i = 0; i < 3; ++i)
        c[i] = clampByte ((1.0 / a) * (C (d, i) * (a - e) + C (s, i) * e) + 0.5);
    return word (clampByte (a), c[0], c[1], c[2]);
}

// The mask value is scaled to 0..1 first and the product is cut: 200 with 128 gives 100.39, so
// 100. A value of 255 scales to exactly 1 and keeps the alpha.
int refMultiply (int alpha, int v) { return (int) ((float) alpha * ((float) v / 255.0f)); }

//==============================================================================
const std::vector<Word> pixelTable = {
    0, word (255, 255, 255, 255), word (255, 0, 0, 0), word (128, 255, 0, 0), word (127, 10, 200, 30),
    word (1, 255, 255, 255), word (254, 1, 2, 3), word (0, 77, 88, 99), word (64, 128, 192, 255), word (200, 0, 255, 0),
};

// One row per destination pixel of the table, one column per source pixel:
// every pair of the table meets once.
struct PairBuffers
{
    // The table has ten entries, so both buffers are 10 x 10; the literal tens in the tests that
    // use this type rely on that.
    PairBuffers()
        : dst ((int) pixelTable.size(), (int) pixelTable.size()), src ((int) pixelTable.size(), (int) pixelTable.size())
    {
        for (int y = 0; y < dst.getHeight(); ++y)
            for (int x = 0; x < dst.getWidth(); ++x)
            {
                dst.setPixel (pixelTable[(size_t) y], x, y);
                src.setPixel (pixelTable[(size_t) x], x, y);
            }
    }
    SxImageRgbaBytes dst, src;
};

void fillRandom (SxImageRgbaBytes& image, std::mt19937& rng)
{
    // Many fully transparent and fully opaque pixels, as real layers have,
    // and every other alpha in between.
    std::uniform_int_distribution<int> byte (0, 255), kind (0, 3);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            // Of the four equally likely kinds, one gives alpha 0, one gives 255 and two draw from
            // the whole range.
            const int k = kind (rng);
            const int a = k == 0 ? 0 : k == 1 ? 255 : byte (rng);
            // C++ does not fix the order in which the three colour arguments draw from the
            // generator, so the pictures may differ between compilers. Tests therefore compare two
            // results made from the same buffer and keep no expected pixels of their own.
            image.setPixel (word (a, byte (rng), byte (rng), byte (rng)), x, y);
        }
}

void fillRandom (SxImageAlphaByte& mask, std::mt19937& rng)
{
    std::uniform_int_distribution<int> byte (0, 255), kind (0, 3);
    // A mask stores its rows one after another without padding, so it can be filled as a single
    // run of width * height bytes.
    for (int i = 0; i < mask.width * mask.height; ++i)
    {
        const int k = kind (rng);
        mask.values[i] = (uint8_t) (k == 0 ? 0 : k == 1 ? 255 : byte (rng));
    }
}

std::vector<Word> pixelsOf (const SxImageRgbaBytes& image)
{
    std::vector<Word> out;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            out.push_back (image.getPixel (x, y));
    return out;
}

::testing::AssertionResult samePixels (const SxImageRgbaBytes& got, const SxImageRgbaBytes& want)
{
    // Sizes are compared first because reading outside a buffer gives 0 rather than failing, which
    // could hide a missing row or column.
    if (got.getWidth() != want.getWidth() || got.getHeight() != want.getHeight())
        return ::testing::AssertionFailure() << "size differs";
    for (int y = 0; y < got.getHeight(); ++y)
        for (int x = 0; x < got.getWidth(); ++x)
            if (got.getPixel (x, y) != want.getPixel (x, y))
                return ::testing::AssertionFailure() << "at (" << x << ", " << y << ") got " << std::hex << got.getPixel (x, y)
                                                     << " want " << want.getPixel (x, y);
    return ::testing::AssertionSuccess();
}

// Applies a per-pixel reference over a kernel rectangle, cut to the buffers.
template <class Fn>
void applyReference (SxImageRgbaBytes& dst, const SxKernelRect& r, int limitW, int limitH, Fn&& fn)
{
    // The start is cut to a whole number and the end is inclusive: left 2.5 and right 30.7 cover
    // columns 2 to 30. Negative starts are walked but skipped by the test inside, as whole-number
    // limits guard only the far sides.
    for (int y = (int) r.top; (float) y <= r.bottom && y < limitH; ++y)
        for (int x = (int) r.left; (float) x <= r.right && x < limitW; ++x)
            if (x >= 0 && y >= 0)
                dst.setPixel (fn (dst.getPixel (x, y), x, y), x, y);
}
} // namespace

//==============================================================================
TEST (PixelConventions, WordOrderAndDivision)
{
    EXPECT_EQ (word (255, 255, 255, 255), 0xFFFFFFFFu);
    EXPECT_EQ (word (255, 0, 0, 0), 0x000000FFu);
    SxImageRgbaBytes image (1, 1);
    // On a little-endian machine the lowest byte comes first in memory, so this word is stored as
    // FF 4F C3 D4.
    image.setPixel (0xD4C34FFFu, 0, 0);
    const uint8_t* p = image.getPixels();
    EXPECT_EQ (p[0], 0xFF); // alpha first in memory
    EXPECT_EQ (p[1], 79);
    EXPECT_EQ (p[2], 195);
    EXPECT_EQ (p[3], 212);
    EXPECT_EQ (sx::colourFromWord (0xD4C34FFFu), juce::Colour ((uint8_t) 79, (uint8_t) 195, (uint8_t) 212, (uint8_t) 255));
    EXPECT_EQ (sx::wordFromColour (juce::Colour ((uint8_t) 79, (uint8_t) 195, (uint8_t) 212, (uint8_t) 255)), 0xD4C34FFFu);

    // The range takes in each product of two bytes, at most 65025, and goes on to the largest
    // 16-bit value. Halves cannot occur, since 255 is odd, so the nearest whole number is never in
    // doubt.
    for (int x = 0; x <= 65535; ++x)
        ASSERT_EQ (div255Round (x), (int) std::lround (x / 255.0)) << x;
}

TEST (PixelConventions, ClipRectToBounds)
{
    // The right and bottom edges are inclusive, so these bounds belong to a buffer of 100 x 100.
    const SxKernelRect bounds { 0, 0, 99, 99 };
    struct Case { SxKernelRect in, out; };
    // Clipping does not make a rectangle empty when it lies outside: its edges are clamped one by
    // one, so columns -10 to -5 become column 0, and a rectangle beyond the far corner becomes the
    // pixel (99, 99).
    const Case cases[] = {
        { { 0, 0, 0, 0 }, bounds },
        { SxKernelRect::unset(), bounds },
        { { -10, 5, -5, 8 }, { 0, 5, 0, 8 } },
        { { 10.5f, -3, 200, 50.25f }, { 10.5f, 0, 99, 50.25f } },
        { { 150, 120, 160, 130 }, { 99, 99, 99, 99 } },
        { { 5, 5, 5, 5 }, { 5, 5, 5, 5 } },
    };
    for (const auto& c : cases)
    {
        auto r = c.in;
        clipRectToBounds (r, bounds);
        EXPECT_EQ (r, c.out) << c.in.left << ", " << c.in.top << ", " << c.in.right << ", " << c.in.bottom;
    }
}

TEST (PixelConventions, KernelSpanWalksInclusiveTruncatedRange)
{
    struct Case { SxKernelRect r; int x0, y0, x1, y1; bool empty; };
    // The end is compared before it is cut. From -0.5 to -0.5 would hold column 0 if both were
    // cut, but 0 is already beyond -0.5, so the span is empty; 3 to 2.5 is empty for the same
    // reason. A NaN edge gives no pixels.
    const Case cases[] = {
        { { 0, 0, 9, 4 }, 0, 0, 9, 4, false },
        { { 1.7f, 0.2f, 3.9f, 2.0f }, 1, 0, 3, 2, false },
        { { -0.5f, -0.5f, -0.5f, 1 }, 0, 0, -1, 1, true },
        { { -5, -5, 100, 100 }, 0, 0, 9, 4, false },
        { SxKernelRect::unset(), 0, 0, 0, 0, true },
        { { 3, 2, 2.5f, 2 }, 3, 2, 2, 2, true },
        { { NAN, 0, 3, 3 }, 0, 0, 0, 0, true },
    };
    for (const auto& c : cases)
    {
        const auto s = kernelSpan (c.r, 10, 5);
        EXPECT_EQ (s.empty(), c.empty) << c.r.left << " " << c.r.right;
        // The coordinates of an empty span carry no meaning, so the ones listed for those cases
        // are not compared.
        if (! c.empty)
        {
            EXPECT_EQ (s.x0, c.x0);
            EXPECT_EQ (s.y0, c.y0);
            EXPECT_EQ (s.x1, c.x1);
            EXPECT_EQ (s.y1, c.y1);
        }
    }
}

//==============================================================================
namespace
{
// Reports its own destruction through a reference, so the flag has to be declared before the probe
// and outlive it.
struct CountedProbe : SxSmartPtr
{
    explicit CountedProbe (bool& d) : deleted (d) {}
    ~CountedProbe() override { deleted = true; }
    bool& deleted;
};
} // namespace

TEST (PixelBuffer, ConstructionCountsAndReferences)
{
    auto* image = new SxImageRgbaBytes (4, 3);
    // A new object already counts one reference, which belongs to its creator; the matching decRef
    // further down is what deletes it.
    EXPECT_EQ (image->getReferenceCount(), 1);
    EXPECT_TRUE (image->ownsPixelBlock());
    for (auto w : pixelsOf (*image))
        EXPECT_EQ (w, 0u);
    image->setPixel (0x11223344u, 1, 1);
    auto* copy = SxImageRgbaBytes::duplicate (image);
    EXPECT_EQ (copy->getReferenceCount(), 1);
    EXPECT_EQ (copy->getPixel (1, 1), 0x11223344u);
    EXPECT_NE (copy->getPixels(), image->getPixels());
    EXPECT_EQ (SxImageRgbaBytes::duplicate (nullptr), nullptr);
    copy->decRef();
    image->decRef();

    SxImageRgbaBytes empty;
    EXPECT_EQ (empty.getPixels(), nullptr);
    EXPECT_FALSE (empty.ownsPixelBlock());
    EXPECT_EQ (empty.getPixel (0, 0), 0u);

    bool deleted = false;
    auto* probe = new CountedProbe (deleted);
    probe->incRef();
    probe->decRef();
    EXPECT_FALSE (deleted);
    {
        // Adopting takes over the reference from new without adding one, and the copy adds the
        // second. Both are given back at the end of the block, which brings the count to 0; if
        // adopting counted again, the probe would never be deleted.
        auto held = SxRef<CountedProbe>::adopt (probe);
        auto second = held;
        EXPECT_EQ (probe->getReferenceCount(), 2);
    }
    EXPECT_TRUE (deleted);

    EXPECT_THROW (SxImageRgbaBytes (-1, 4), std::bad_alloc);
    // The pixel count is 2 to the power 32, which would wrap to 0 in 32-bit arithmetic and pass as
    // a tiny block. Such sizes must end in an exception, as negative ones do.
    EXPECT_THROW (SxImageRgbaBytes (65536, 65536), std::bad_alloc);
    EXPECT_THROW (SxImageAlphaByte (3, -2), std::bad_alloc);
}

TEST (PixelBuffer, ABlockFreedAndTakenAgainComesZeroFilled)
{
    // Large blocks are kept for the next buffer of their size (the layers
    // make one a pass): whatever the last owner left in it, a new buffer,
    // a copy's margin or an adopted block starts clear.
    for (auto [w, h] : { std::pair { 1024, 300 }, std::pair { 700, 700 }, std::pair { 3, 3 } })
    {
        // These addresses outlive the blocks they point to, so they may be compared but not read
        // through.
        std::vector<const uint8_t*> blocks;
        for (int round = 0; round < 3; ++round)
        {
            auto* image = new SxImageRgbaBytes (w, h);
            blocks.push_back (image->getPixels());
            // The check comes before the fill. From the second round on, a block taken again would
            // still show the 255, 1, 2, 3 of the round before if it had not been cleared.
            for (size_t i = 0; i < image->getByteCount(); ++i)
                ASSERT_EQ (image->getPixels()[i], 0) << w << " round " << round << " at " << i;
            image->fill (word (255, 1, 2, 3));
            image->decRef();
        }
        // 1024 x 300 and 700 x 700 pixels take 1228800 and 1960000 bytes, above the 1048576 tested
        // here. The 3 x 3 buffer has 36 bytes; for it only the clearing is checked, not the
        // address.
        if ((size_t) w * (size_t) h * 4 >= ((size_t) 1 << 20))
        {
            EXPECT_EQ (blocks[1], blocks[0]) << w; // taken again, not mapped afresh
        }

        SxImageRgbaBytes replaced (8, 8);
        // The block goes over to the buffer, which takes on its size as well. It has to come from
        // allocatePixels, so that the buffer can give it back the same way.
        replaced.adoptPixels (SxImageRgbaBytes::allocatePixels (w, h), w, h);
        EXPECT_EQ (replaced.getPixel (w - 1, h - 1), 0u);
    }

    // Masks share the kept blocks: a freed mask's block comes back clear for
    // the next mask of its size, and for a picture of the same bytes.
    for (int round = 0; round < 3; ++round)
    {
        auto* mask = new SxImageAlphaByte (2048, 600);
        const uint8_t* block = mask->values;
        for (size_t i = 0; i < (size_t) 2048 * 600; ++i)
            ASSERT_EQ (mask->values[i], 0) << "round " << round << " at " << i;
        std::memset (mask->values, 200, (size_t) 2048 * 600);
        mask->decRef();
        // The mask just freed has the same size, so its block is the one expected here.
        SxImageAlphaByte again (2048, 600);
        EXPECT_EQ (again.values, block) << "round " << round;
        EXPECT_EQ (again.values[(size_t) 2048 * 600 - 1], 0);
        // Leaves the block dirty for the next round: it is freed at the end of this one, and the
        // zero check at the top then runs on it.
        std::memset (again.values, 7, (size_t) 2048 * 600);
    }
    {
        auto* mask = new SxImageAlphaByte (2048, 600);
        std::memset (mask->values, 9, (size_t) 2048 * 600);
        mask->decRef();
        // 512 x 600 pixels of four bytes are 1228800 bytes, the same as 2048 x 600 mask values, so
        // the picture can be given the block full of nines.
        SxImageRgbaBytes picture (512, 600);
        EXPECT_EQ (picture.getPixel (511, 599), 0u);
        SxImageAlphaByte turned (600, 2048);
        // Width and height are swapped against the mask's own, with the same number of bytes;
        // adopting has to replace the sides along with the values.
        turned.adoptValues (SxImageAlphaByte::allocateValues (2048, 600), 2048, 600);
        EXPECT_EQ (turned.values[(size_t) 2048 * 600 - 1], 0);
    }

    // A block of another size is not handed out for this one.
    auto* big = new SxImageRgbaBytes (1024, 400);
    // The dirty block kept from here has 1638400 bytes, more than the 1228800 asked for next, so
    // it would be large enough to be handed out by mistake.
    big->fill (word (255, 9, 9, 9));
    big->decRef();
    SxImageRgbaBytes other (1024, 300);
    EXPECT_EQ (other.getPixel (1023, 299), 0u);
}

TEST (PixelBuffer, PixelAccess)
{
    SxImageRgbaBytes image (3, 2);
    image.setPixel (0xAABBCCDDu, 2, 1);
    EXPECT_EQ (image.getPixel (2, 1), 0xAABBCCDDu);
    EXPECT_EQ (image.getPixel (-1, 0), 0u);
    EXPECT_EQ (image.getPixel (3, 0), 0u);
    EXPECT_EQ (image.getPixel (0, 2), 0u);

    // Outside the buffer readPixel leaves the variable alone, where getPixel gives 0; a caller can
    // therefore put its own default in first.
    Word out = 0x12345678u;
    image.readPixel (out, 3, 0);
    EXPECT_EQ (out, 0x12345678u);
    image.readPixel (out, 0, -1);
    EXPECT_EQ (out, 0x12345678u);
    image.readPixel (out, 2, 1);
    EXPECT_EQ (out, 0xAABBCCDDu);

    // Row copies take no length: the array must hold as many words as the buffer is wide, and a
    // column copy as many as it is high.
    Word row[3] = { 1, 2, 3 };
    image.copyRowFrom (row, 0);
    Word back[3] = {};
    image.copyRowTo (back, 0);
    EXPECT_EQ (std::vector<Word> (back, back + 3), std::vector<Word> ({ 1, 2, 3 }));

    Word column[2];
    image.getColumn (column, 2);
    // Row 0 has been overwritten with 1, 2, 3, while row 1 still holds the pixel set at the start.
    EXPECT_EQ (column[0], 3u);
    EXPECT_EQ (column[1], 0xAABBCCDDu);
    const Word newColumn[2] = { 7, 8 };
    image.setColumn (newColumn, 0);
    EXPECT_EQ (image.getPixel (0, 0), 7u);
    EXPECT_EQ (image.getPixel (0, 1), 8u);
    EXPECT_EQ (image.getBounds(), juce::Rectangle<float> (0, 0, 3, 2));
}

TEST (PixelBuffer, FillsAndCopies)
{
    SxImageRgbaBytes image (8, 6);
    image.fill (0x01020304u);
    for (auto w : pixelsOf (image))
        EXPECT_EQ (w, 0x01020304u);
    // Only the three colour bytes are turned over: 01 02 03 become FE FD FC, and the alpha byte 04
    // stays.
    image.invertColours();
    EXPECT_EQ (image.getPixel (3, 3), 0xFEFDFC04u);
    image.clear();
    EXPECT_EQ (image.getPixel (3, 3), 0u);

    // Rectangles: the unset and the all-zero value mean the whole buffer; others are clipped.
    struct Case { SxKernelRect r; int x0, y0, x1, y1; };
    // The corners listed are the inclusive pixels expected. From 2.9 to 4.2 are columns 2 to 4 and
    // from 1.5 to 3.99 rows 1 to 3; both starts are cut down, so the pixel that holds the edge is
    // filled in full.
    const Case cases[] = {
        { SxKernelRect::unset(), 0, 0, 7, 5 },
        { { 0, 0, 0, 0 }, 0, 0, 7, 5 },
        { { -10, -10, 5, 5 }, 0, 0, 5, 5 },
        { { 2.9f, 1.5f, 4.2f, 3.99f }, 2, 1, 4, 3 },
        { { 6, 4, 20, 20 }, 6, 4, 7, 5 },
        { { 5, 2, 3, 2 }, 0, 0, -1, -1 }, // right < left: nothing
    };
    for (const auto& c : cases)
    {
        image.clear();
        image.fillRect (c.r, 0xFFu);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 8; ++x)
                EXPECT_EQ (image.getPixel (x, y), (x >= c.x0 && x <= c.x1 && y >= c.y0 && y <= c.y1) ? 0xFFu : 0u)
                    << x << "," << y << " rect " << c.r.left;
    }
    SxImageRgbaBytes none;
    none.fillRect (SxKernelRect::unset(), 1); // no pixels: nothing to do, no crash

    // Copies between different sizes cover the top-left part both share.
    SxImageRgbaBytes small (3, 2);
    small.fill (0x55u);
    image.clear();
    image.copyPixelsFrom (small);
    EXPECT_EQ (image.getPixel (2, 1), 0x55u);
    EXPECT_EQ (image.getPixel (3, 1), 0u);
    EXPECT_EQ (image.getPixel (2, 2), 0u);
    EXPECT_EQ (image.getWidth(), 8);
    small.copyPixelsFrom (image);
    EXPECT_EQ (small.getPixel (2, 1), 0x55u);
    SxImageRgbaBytes same (8, 6);
    same.copyPixelsFrom (image);
    EXPECT_TRUE (samePixels (same, image));

    // The mask is narrower and taller than the picture, so only the 4 x 6 part they share is
    // written. Each value there becomes opaque grey, even 0, which gives black, while column 4
    // keeps its old word.
    SxImageAlphaByte mask (4, 10);
    mask.values[0] = 0x80;
    mask.values[4 * 3 + 3] = 0x10;
    image.fill (0x99u);
    image.copyGreyFromAlpha (mask);
    EXPECT_EQ (image.getPixel (0, 0), 0x808080FFu);
    EXPECT_EQ (image.getPixel (3, 3), 0x101010FFu);
    EXPECT_EQ (image.getPixel (1, 0), 0x000000FFu);
    EXPECT_EQ (image.getPixel (4, 0), 0x99u);
}

//==============================================================================
TEST (CompositeKernels, NamedCases)
{
    SxImageRgbaBytes dst (1, 1), src (1, 1);
    dst.fill (0xFFFFFFFFu);
    src.fill (word (128, 255, 0, 0));
    dst.compositeOver (src);
    // The half-clear red has alpha 128, so 127 of the white remains and the sum is 255. Red stays
    // 255; green and blue are 255 * 127 / 255 = 127.
    EXPECT_EQ (dst.getPixel (0, 0), word (255, 255, 127, 127));

    dst.fill (word (100, 1, 2, 3));
    src.fill (word (0, 9, 9, 9));
    dst.compositeOver (src);
    // A clear source leaves the pixel as it was, whatever colour bytes the source carries.
    EXPECT_EQ (dst.getPixel (0, 0), word (100, 1, 2, 3));

    // Opacity 0 changes nothing; 0.5 turns alpha 255 into e = 127.
    dst.fill (word (255, 0, 0, 0));
    src.fill (word (255, 255, 255, 255));
    dst.compositeOverWithOpacity (src, nullptr, 0.0f);
    EXPECT_EQ (dst.getPixel (0, 0), word (255, 0, 0, 0));
    dst.compositeOverWithOpacity (src, nullptr, 0.5f);
    EXPECT_EQ (dst.getPixel (0, 0), refOverStep (word (255, 0, 0, 0), word (255, 255, 255, 255), 127));
    EXPECT_EQ (dst.getPixel (0, 0), word (255, 127, 127, 127));

    dst.fill (0);
    dst.flattenOntoColour (0xFFFFFFFFu);
    EXPECT_EQ (dst.getPixel (0, 0), 0xFFFFFFFFu);
    dst.fill (word (255, 1, 2, 3));
    dst.flattenOntoColour (0xFFFFFFFFu);
    EXPECT_EQ (dst.getPixel (0, 0), word (255, 1, 2, 3));

    SxImageAlphaByte mask (1, 1);
    dst.fill (word (200, 10, 20, 30));
    src.fill (word (255, 90, 80, 70));
    // A new mask is filled with zeros, so the opaque source does not show through it.
    dst.compositeThroughMask (src, mask);
    EXPECT_EQ (dst.getPixel (0, 0), word (200, 10, 20, 30));
    mask.values[0] = 1; // 1 x 254 < 255
    src.fill (word (254, 90, 80, 70));
    dst.compositeThroughMask (src, mask);
    EXPECT_EQ (dst.getPixel (0, 0), word (200, 10, 20, 30));
    mask.values[0] = 255;
    src.fill (word (255, 90, 80, 70));
    dst.compositeThroughMask (src, mask);
    EXPECT_EQ (dst.getPixel (0, 0), word (255, 90, 80, 70));
}

TEST (CompositeKernels, EveryPairOfTableMatchesReference)
{
    // As bytes these opacities are 255, 127, 63, 254 and 0, so both shortcuts and the scaled step
    // are reached.
    const float opacities[] = { 1.0f, 0.5f, 0.25f, 0.999f, 0.003f };
    // The small values lie about the limit of compositeThroughMask: with a source alpha of 128,
    // masks 1 and 2 give products of 128 and 256, one below 255 and one above it.
    const int maskValues[] = { 0, 1, 2, 127, 128, 254, 255 };

    PairBuffers over;
    // The expected picture is worked out from a copy before the kernel runs, because the kernel
    // overwrites its destination.
    auto want = SxImageRgbaBytes (over.dst);
    applyReference (want, SxKernelRect::ofSize (want.getWidth(), want.getHeight()), want.getWidth(), want.getHeight(),
                    [&] (Word d, int x, int y) { return refOver (d, over.src.getPixel (x, y)); });
    over.dst.compositeOver (over.src);
    EXPECT_TRUE (samePixels (over.dst, want));

    for (float o : opacities)
    {
        PairBuffers b;
        SxImageRgbaBytes w (b.dst);
        applyReference (w, SxKernelRect::ofSize (w.getWidth(), w.getHeight()), w.getWidth(), w.getHeight(),
                        [&] (Word d, int x, int y) { return refOverOpacity (d, b.src.getPixel (x, y), o); });
        b.dst.compositeOverWithOpacity (b.src, nullptr, o);
        EXPECT_TRUE (samePixels (b.dst, w)) << "opacity " << o;
    }
    {
        // Opacity 1 is exactly the plain over.
        PairBuffers b, c;
        b.dst.compositeOverWithOpacity (b.src, nullptr, 1.0f);
        c.dst.compositeOver (c.src);
        EXPECT_TRUE (samePixels (b.dst, c.dst));
    }

    for (int v : maskValues)
    {
        PairBuffers b;
        SxImageAlphaByte mask (b.dst.getWidth(), b.dst.getHeight());
        std::fill (mask.values, mask.values + mask.width * mask.height, (uint8_t) v);

        SxImageRgbaBytes through (b.dst), wantThrough (b.dst);
        applyReference (wantThrough, SxKernelRect::ofSize (10, 10), 10, 10,
                        [&] (Word d, int x, int y) { return refThroughMask (d, b.src.getPixel (x, y), v); });
        through.compositeThroughMask (b.src, mask);
        EXPECT_TRUE (samePixels (through, wantThrough)) << "mask " << v;

        for (Word colour : pixelTable)
        {
            SxImageRgbaBytes filled (b.dst), wantFilled (b.dst);
            applyReference (wantFilled, SxKernelRect::ofSize (10, 10), 10, 10,
                            [&] (Word d, int, int) { return refColourThroughMask (d, colour, v); });
            filled.fillColourThroughMask (colour, mask);
            EXPECT_TRUE (samePixels (filled, wantFilled)) << "mask " << v << " colour " << std::hex << colour;
        }

        SxImageRgbaBytes multiplied (b.dst), wantMultiplied (b.dst);
        applyReference (wantMultiplied, SxKernelRect::ofSize (10, 10), 10, 10,
                        [&] (Word d, int, int) { return (d & 0xFFFFFF00u) | (Word) refMultiply (A (d), v); });
        // Only the alpha byte changes. The colours are kept even where the alpha falls to 0, since
        // pixels are not premultiplied.
        multiplied.multiplyAlphaByMask (mask);
        EXPECT_TRUE (samePixels (multiplied, wantMultiplied)) << "mask " << v;
    }

    for (Word colour : pixelTable)
    {
        PairBuffers b;
        SxImageRgbaBytes w (b.dst);
        applyReference (w, SxKernelRect::ofSize (10, 10), 10, 10, [&] (Word d, int, int) { return refFlatten (d, colour); });
        b.dst.flattenOntoColour (colour);
        EXPECT_TRUE (samePixels (b.dst, w)) << std::hex << colour;
    }

    PairBuffers m;
    SxImageRgbaBytes w (m.dst);
    applyReference (w, SxKernelRect::ofSize (10, 10), 10, 10, [&] (Word d, int x, int y) {
        // The second picture serves only through its alpha; its colours must not reach the result.
        return (d & 0xFFFFFF00u) | (Word) refMultiply (A (d), A (m.src.getPixel (x, y)));
    });
    m.dst.multiplyAlphaByImageAlpha (m.src);
    EXPECT_TRUE (samePixels (m.dst, w));
}

// The fast paths (four pixels at a time, row strips on several threads) give
// the reference's pixels over random buffers, odd sizes and rectangles.
TEST (CompositeKernels, FastPathsMatchReferenceOnRandomBuffers)
{
    std::mt19937 rng (1234);
    struct Size { int w, h; };
    // The two small sizes have rows shorter than four pixels. 37 and 513 leave one pixel after the
    // groups of four, so the code for the rest of a row is run as well.
    const Size sizes[] = { { 1, 1 }, { 3, 5 }, { 37, 13 }, { 513, 301 } };
    // The first rectangle is far larger than the buffers, so the limits come from their sizes; the
    // second has fractional edges, and the third begins outside at the top left.
    const SxKernelRect rects[] = { SxKernelRect::ofSize (100000, 100000), { 2.5f, 1.2f, 30.7f, 11.0f }, { -4, -4, 2, 2 } };
    for (auto size : sizes)
        for (const auto& rect : rects)
        {
            SxImageRgbaBytes dst (size.w, size.h), src (size.w, size.h);
            SxImageAlphaByte mask (size.w, size.h);
            fillRandom (dst, rng);
            fillRandom (src, rng);
            fillRandom (mask, rng);
            const auto label = juce::String (size.w) + "x" + juce::String (size.h) + " rect " + juce::String (rect.left);

            // Each kernel starts from its own copy of the same destination, so a fault in one does
            // not carry over into the next.
            SxImageRgbaBytes a (dst), wantA (dst);
            a.compositeOver (src, &rect);
            applyReference (wantA, rect, size.w, size.h, [&] (Word d, int x, int y) { return refOver (d, src.getPixel (x, y)); });
            EXPECT_TRUE (samePixels (a, wantA)) << label;

            for (float o : { 0.7f, 0.5f, 1.0f })
            {
                SxImageRgbaBytes b (dst), wantB (dst);
                b.compositeOverWithOpacity (src, &rect, o);
                applyReference (wantB, rect, size.w, size.h, [&] (Word d, int x, int y) { return refOverOpacity (d, src.getPixel (x, y), o); });
                EXPECT_TRUE (samePixels (b, wantB)) << label << " opacity " << o;
            }

            SxImageRgbaBytes c (dst), wantC (dst);
            c.compositeThroughMask (src, mask, &rect);
            applyReference (wantC, rect, size.w, size.h,
                            [&] (Word d, int x, int y) { return refThroughMask (d, src.getPixel (x, y), mask.values[y * size.w + x]); });
            EXPECT_TRUE (samePixels (c, wantC)) << label;

            SxImageRgbaBytes e (dst), wantE (dst);
            e.fillColourThroughMask (word (180, 20, 40, 60), mask, &rect);
            applyReference (wantE, rect, size.w, size.h, [&] (Word d, int x, int y) {
                return refColourThroughMask (d, word (180, 20, 40, 60), mask.values[y * size.w + x]);
            });
            EXPECT_TRUE (samePixels (e, wantE)) << label;

            SxImageRgbaBytes f (dst), wantF (dst);
            // Flattening takes no rectangle, so its reference covers the whole buffer whatever
            // rectangle the loop is at.
            f.flattenOntoColour (word (255, 250, 240, 230));
            applyReference (wantF, SxKernelRect::ofSize (size.w, size.h), size.w, size.h,
                            [&] (Word d, int, int) { return refFlatten (d, word (255, 250, 240, 230)); });
            EXPECT_TRUE (samePixels (f, wantF)) << label;
        }
}

TEST (CompositeKernels, ColourUnderASourceEqualsFillMultiplyAndOver)
{
    std::mt19937 rng (49);
    struct Case { int w, h, mw, mh, sw, sh; };
    // Odd sizes in one walk, then a mask and a source of other sizes (the steps one by one).
    const Case cases[] = { { 1, 1, 1, 1, 1, 1 }, { 3, 5, 3, 5, 3, 5 }, { 37, 13, 37, 13, 37, 13 }, { 513, 301, 513, 301, 513, 301 },
                           { 9, 7, 5, 8, 9, 7 }, { 9, 7, 9, 7, 4, 11 } };
    for (const auto& c : cases)
        for (auto colour : { word (255, 200, 10, 90), word (130, 1, 2, 3), word (0, 9, 9, 9) })
        {
            // The output is filled with noise beforehand, so a pixel that fillColourUnder failed
            // to write would differ from the stepwise result.
            SxImageRgbaBytes fused (c.w, c.h), src (c.sw, c.sh);
            SxImageAlphaByte mask (c.mw, c.mh);
            fillRandom (fused, rng);
            fillRandom (src, rng);
            fillRandom (mask, rng);
            SxImageRgbaBytes steps (fused);
            // The steps fix the meaning of the fused call: the plain colour first, its alpha
            // scaled by the mask, and the source over that. Where a smaller mask does not reach,
            // the colour keeps its full alpha, and where the source does not reach, the masked
            // colour is left showing.
            steps.fill (colour);
            steps.multiplyAlphaByMask (mask);
            steps.compositeOver (src);
            sx::fillColourUnder (fused, colour, mask, src);
            EXPECT_TRUE (samePixels (fused, steps)) << c.w << "x" << c.h << " mask " << c.mw << " source " << c.sw;
        }
}

TEST (CompositeKernels, ColourUnderASourceLaidOntoItEqualsTheKeptPictureLaidAfter)
{
    std::mt19937 rng (53);
    // Odd widths, rectangles partly outside or inverted, opacities that
    // copy, skip and scale; the last size holds every mask value many times.
    const SxKernelRect areas[] = { SxKernelRect::ofSize (4000, 4000),
                                   { 3.0f, 2.0f, 30.0f, 9.0f },
                                   { -5.0f, 4.0f, 8.0f, 40.0f },
                                   { 9.0f, 9.0f, 2.0f, 2.0f } };
    for (auto [w, h] : { std::pair { 1, 1 }, { 7, 3 }, { 33, 5 }, { 37, 13 }, { 301, 77 } })
        for (const auto& area : areas)
            for (float opacity : { 1.0f, 0.6f, 0.0f })
                for (auto colour : { word (255, 200, 10, 90), word (130, 1, 2, 3), word (0, 9, 9, 9) })
                {
                    SxImageRgbaBytes src (w, h), fused (w, h);
                    SxImageAlphaByte mask (w, h);
                    fillRandom (src, rng);
                    fillRandom (fused, rng);
                    fillRandom (mask, rng);
                    // Makes sure of one pixel where the colour's alpha is 0 even in the 1 x 1
                    // buffer, which has no other pixel to show that case.
                    mask.values[0] = 0;
                    // Some clear and opaque pixels below, where the lay copies or
                    // skips, and opaque runs of many lengths about the shortest one
                    // copied whole, some reaching a row's ends.
                    for (int i = 0; i < w * h; i += 5)
                        src.getPixels()[(size_t) i * 4] = (uint8_t) (i % 2 == 0 ? 0 : 255);
                    // Row 0 is opaque along its whole width. Row 1 starts at 7 % 40 = 7 with a
                    // length of 25 + 2 = 27, so columns 7 to 33, cut at the row's end. The lengths
                    // other than the whole width are odd and run from 25 to 41.
                    for (int y = 0; y < h; ++y)
                    {
                        const int from = y % 3 == 0 ? 0 : (y * 7) % 40, length = y % 4 == 0 ? w : 25 + (y % 9) * 2;
                        for (int x = from; x < std::min (w, from + length); ++x)
                            src.getLinePointer (y)[x * 4] = 255;
                    }
                    // The stepwise result starts as a copy of the output's noise, so pixels
                    // outside the area are compared too and must be left alone.
                    SxImageRgbaBytes kept (w, h), steps (fused);
                    sx::fillColourUnder (kept, colour, mask, src);
                    auto clipped = area;
                    // The area is clipped first and then turned into whole pixels, so it follows
                    // the clipping rules: all-zero would mean the whole buffer, and edges outside
                    // move to the border.
                    clipRectToBounds (clipped, SxKernelRect::ofSize (w, h));
                    const auto span = kernelSpan (clipped, w, h);
                    // The emptiness is tested before the row, because the corners of an empty span
                    // mean nothing. In each row src is the picture below and kept is the one laid
                    // on it, and the result goes to steps without changing either.
                    for (int y = span.y0; ! span.empty() && y <= span.y1; ++y)
                        sx::compositeRowOverOnto (steps.getLinePointer (y) + span.x0 * 4,
                                                  src.getLinePointer (y) + span.x0 * 4,
                                                  kept.getLinePointer (y) + span.x0 * 4, span.width(), opacity);
                    ASSERT_TRUE (sx::fillColourUnderOnto (fused, colour, mask, src, area, opacity));
                    EXPECT_TRUE (samePixels (fused, steps)) << w << "x" << h << " opacity " << opacity;
                }
    // Buffers of other sizes, or the source as the output, are left alone.
    SxImageRgbaBytes a (4, 4), b (4, 5);
    SxImageAlphaByte m (4, 4);
    // The source has one row more than the output. The call answers false instead of working on
    // the shared part, so its caller has to be ready to take the separate steps.
    EXPECT_FALSE (sx::fillColourUnderOnto (a, word (255, 1, 2, 3), m, b, SxKernelRect::ofSize (4, 4), 1.0f));
    EXPECT_FALSE (sx::fillColourUnderOnto (a, word (255, 1, 2, 3), m, a, SxKernelRect::ofSize (4, 4), 1.0f));
}

TEST (CompositeKernels, ClearAndOpaqueRunsMatchReference)
{
    // Runs of clear and of opaque source pixels, starting at every offset
    // across the rows, next to mixed ones: the fast paths skip or copy whole
    // blocks of such runs.
    std::mt19937 rng (77);
    const int w = 203, h = 24;
    SxImageRgbaBytes dst (w, h), src (w, h);
    fillRandom (dst, rng);
    fillRandom (src, rng);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            // Each 90 pixels hold 40 clear, 30 mixed and 20 opaque ones. The pattern moves by
            // three columns from row to row, so the runs meet the vector groups at changing
            // places.
            const int phase = (x + 3 * y) % 90;
            if (phase < 40 || phase >= 70)
                src.getLinePointer (y)[x * 4] = phase < 40 ? 0 : 255;
        }
    const auto whole = SxKernelRect::ofSize (w, h);
    SxImageRgbaBytes a (dst), wantA (dst);
    a.compositeOver (src);
    applyReference (wantA, whole, w, h, [&] (Word d, int x, int y) { return refOver (d, src.getPixel (x, y)); });
    EXPECT_TRUE (samePixels (a, wantA));
    for (float o : { 0.7f, 1.0f })
    {
        SxImageRgbaBytes b (dst), wantB (dst);
        b.compositeOverWithOpacity (src, nullptr, o);
        applyReference (wantB, whole, w, h, [&] (Word d, int x, int y) { return refOverOpacity (d, src.getPixel (x, y), o); });
        EXPECT_TRUE (samePixels (b, wantB)) << "opacity " << o;
    }
}

TEST (CompositeKernels, OverOntoAThirdRowEqualsTheCopyAndThenTheOver)
{
    // Rows of clear, opaque and mixed runs at widths around every vector
    // width, over a destination holding other bytes: each pixel is the image
    // below's where the source is clear and the over step's elsewhere.
    std::mt19937 rng (91);
    for (int w : { 1, 3, 4, 7, 8, 9, 15, 16, 17, 31, 33, 203 })
        for (float o : { 0.0f, 0.3f, 0.7f, 1.0f, 1.5f, NAN })
        {
            // The third picture is filled with noise that must vanish completely: even where the
            // source is clear, the row below has to be copied into it.
            SxImageRgbaBytes under (w, 3), src (w, 3), onto (w, 3);
            fillRandom (under, rng);
            fillRandom (src, rng);
            fillRandom (onto, rng);
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < w; ++x)
                {
                    // Each 24 pixels hold 9 clear, 8 mixed and 7 opaque ones, short enough for one
                    // vector group to take in a change of kind.
                    const int phase = (x + 5 * y) % 24;
                    if (phase < 9 || phase >= 17)
                        src.getLinePointer (y)[x * 4] = phase < 9 ? 0 : 255;
                }
            SxImageRgbaBytes steps (under), inPlace (under);
            for (int y = 0; y < 3; ++y)
            {
                // This is the expected result: steps begins as a copy of the picture below and
                // gets the source laid on it in place.
                sx::compositeRowOverWithOpacity (steps.getLinePointer (y), src.getLinePointer (y), w, o);
                sx::compositeRowOverOnto (onto.getLinePointer (y), under.getLinePointer (y), src.getLinePointer (y), w,
                                          o);
                // The output may be the same row as the picture below. This has to hold because
                // each pixel is read before it is written.
                sx::compositeRowOverOnto (inPlace.getLinePointer (y), inPlace.getLinePointer (y),
                                          src.getLinePointer (y), w, o);
            }
            EXPECT_TRUE (samePixels (onto, steps)) << "width " << w << " opacity " << o;
            EXPECT_TRUE (samePixels (inPlace, steps)) << "in place, width " << w << " opacity " << o;
        }
}

// The vector bodies' own widths, about both steps of eight and sixteen.
const int bodyWidths[] = { 0, 1, 15, 16, 17, 31, 33, 100, 1301 };

TEST (CompositeKernels, SixteenPixelOverGivesTheEightPixelOnesBytes)
{
    // The functions below use instructions that an older processor would stop on, so the test must
    // not reach them without this check.
    if (! sx::cpuHasAvx512Vbmi())
        GTEST_SKIP() << "no AVX-512";
    // Groups of sixteen clear, opaque, clear and opaque mixed (the shortcuts),
    // every alpha in turn, and random; at full and scaled opacities, onto a
    // third row and in place, from unaligned bytes.
    std::mt19937 rng (97);
    std::uniform_int_distribution<int> byte (0, 255);
    const int most = 1301;
    // The eight extra bytes make room for starts that are moved by up to three bytes.
    std::vector<uint8_t> src ((size_t) most * 4 + 8), under (src.size()), onto (src.size());
    int next = 0;
    for (int i = 0; i < most; ++i)
    {
        // The kind changes every 16 pixels and comes round again after 80. Blocks of kind 3 occur
        // 16 times in 1301 pixels, so its counter goes through the alphas 0 to 255 once each.
        const int kind = (i / 16) % 5;
        const int a = kind == 0   ? 0
                      : kind == 1 ? 255
                      : kind == 2 ? (i % 3 == 0 ? 0 : 255)
                      : kind == 3 ? next++ % 256
                                  : byte (rng);
        for (int c = 0; c < 4; ++c)
            src[(size_t) i * 4 + (size_t) c] = (uint8_t) (c == 0 ? a : byte (rng));
    }
    std::generate (under.begin(), under.end(), [&] {
        return (uint8_t) byte (rng);
    });
    std::generate (onto.begin(), onto.end(), [&] {
        return (uint8_t) byte (rng);
    });
    struct Opacity
    {
        // The opacity is already a byte here, and the flag says whether it is applied. A 255 is
        // tried both ways because the scaled path must also come out right at full strength.
        int o;
        bool scaled;
    };
    const Opacity opacities[] = {
        { 255, false }, { 0, true }, { 1, true }, { 128, true }, { 254, true }, { 255, true }
    };
    for (int w : bodyWidths)
        for (const auto& [o, scaled] : opacities)
            for (size_t shift : { 0, 1, 3 })
                for (bool inPlace : { false, true })
                {
                    SCOPED_TRACE (testing::Message() << "width " << w << " opacity " << o << (scaled ? " scaled" : "")
                                                     << " shift " << shift << (inPlace ? " in place" : ""));
                    // Source and destination start at different offsets, 3 and 0, 2 and 1, or 0
                    // and 3, so no step may rely on aligned addresses or on both being aligned
                    // alike.
                    const uint8_t* s = src.data() + (size_t) (3 - shift);
                    const uint8_t* u = under.data() + shift;
                    // Both are full copies, so the noise in under and onto stays as it was for the
                    // next round and both bodies start from the same bytes.
                    auto wide = inPlace ? under : onto, narrow = wide;
                    uint8_t* to16 = wide.data() + shift;
                    uint8_t* to8 = narrow.data() + shift;
                    const int done = sx::detail::overRowAvx512 (to16, inPlace ? to16 : u, s, w, o, scaled);
                    // A body handles whole groups only and returns how many pixels it did; the
                    // rest of the row is the caller's work. For width 31 the wide one does 16 and
                    // the narrow one 24.
                    ASSERT_EQ (done, w - w % 16);
                    ASSERT_EQ (sx::detail::overRowAvx2 (to8, inPlace ? to8 : u, s, w, o, scaled), w - w % 8);
                    // Only the pixels of the wide body are compared. Its count is never above that
                    // of the narrow one, so both have written them.
                    EXPECT_TRUE (std::equal (to16, to16 + (size_t) done * 4, to8));
                    // What it leaves is as it was.
                    const auto& before = inPlace ? under : onto;
                    // Compares everything behind the finished pixels, including the spare bytes,
                    // so a store of a whole vector past the last group would be seen.
                    EXPECT_TRUE (std::equal (wide.begin() + (std::ptrdiff_t) (shift + (size_t) done * 4), wide.end(),
                                             before.begin() + (std::ptrdiff_t) (shift + (size_t) done * 4)));
                }
}

TEST (CompositeKernels, WideColourFillAndOpaqueRunSearchEqualThePlainLoops)
{
    if (! sx::cpuHasAvx512Vbmi())
        GTEST_SKIP() << "no AVX-512";
    std::mt19937 rng (101);
    std::uniform_int_distribution<int> byte (0, 255);
    const int most = 1301;
    // A random table in place of a computed ramp proves that the alpha is looked up by mask value
    // and not worked out some other way.
    uint8_t alphas[256];
    for (auto& a : alphas)
        a = (uint8_t) byte (rng);
    // Every mask value, in turn and at random.
    std::vector<uint8_t> values ((size_t) most + 4);
    // The first 512 entries count through the byte values twice, so each value occurs even before
    // the random part begins.
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = (uint8_t) (i < 512 ? i : (size_t) byte (rng));
    // Opaque and other runs of lengths about the step, and lone pixels.
    std::vector<uint8_t> pixels ((size_t) most * 4 + 8);
    std::generate (pixels.begin(), pixels.end(), [&] {
        return (uint8_t) byte (rng);
    });
    // The inner loop moves i on, and the outer step only sets the next length, which grows from 1
    // to 40 and starts again.
    for (int i = 0, run = 1; i < most; run = run % 40 + 1)
    {
        const bool opaque = byte (rng) % 2 == 0;
        // All four bytes of a pixel get the same kind, since the search below starts at offset 0,
        // 1 or 3 and takes every fourth byte as alpha. The remainder by 255 keeps the other bytes
        // at 254 or less, so none is opaque by chance.
        for (int end = std::min (most, i + run); i < end; ++i)
            for (size_t shift = 0; shift < 4; ++shift)
                pixels[(size_t) i * 4 + shift] = opaque ? 255 : (uint8_t) byte (rng) % 255;
    }
    for (int w : bodyWidths)
        for (size_t shift : { 0, 1, 3 })
        {
            SCOPED_TRACE (testing::Message() << "width " << w << " shift " << shift);
            for (uint32_t colour : { word (0, 9, 8, 7), word (130, 255, 0, 128), word (255, 1, 2, 3) })
            {
                // Whole vectors are compared at the end, so the 0xA5 bytes before and after the
                // written words must survive.
                std::vector<uint8_t> got ((size_t) most * 4 + 8, 0xA5), want (got);
                sx::detail::maskedWordsAvx512 (got.data() + shift, values.data() + 3 - shift, w, colour, alphas);
                for (int x = 0; x < w; ++x)
                {
                    // The words take the colour bytes as they are and only the alpha from the
                    // table. Unlike the over bodies, this function has to finish the whole width,
                    // including a rest shorter than one group.
                    const Word v = (colour & 0xFFFFFF00u) | alphas[values[(size_t) x + 3 - shift]];
                    // The shifted address need not be aligned for a word, so the bytes are copied
                    // instead of stored through a word pointer.
                    std::memcpy (want.data() + shift + (size_t) x * 4, &v, 4);
                }
                EXPECT_TRUE (got == want) << std::hex << colour;
            }
            const uint8_t* p = pixels.data() + shift;
            for (bool opaque : { true, false })
                for (int from = 0; from <= w; ++from)
                {
                    // The plain search defines the answer: the first pixel at or after from whose
                    // alpha is 255, or is not 255, as asked. It may be from itself, and it is w
                    // when there is none or when from is already w.
                    int edge = from;
                    while (edge < w && (p[(size_t) edge * 4] == 255) != opaque)
                        ++edge;
                    ASSERT_EQ (sx::detail::nextAlphaRunEdgeAvx512 (p, from, w, opaque), edge)
                        << "from " << from << (opaque ? " to opaque" : " to not opaque");
                }
        }
}

TEST (CompositeKernels, RectangleRulesAndMismatchedSizes)
{
    // Columns from trunc(left) while not beyond right, rows likewise.
    SxImageRgbaBytes dst (5, 3), src (5, 3);
    src.fill (0xFFFFFFFFu);
    // The edges name columns 1 and 2 and rows 0 and 1, four pixels in all.
    const SxKernelRect r { 1.5f, 0.2f, 2.9f, 1.0f };
    dst.compositeOver (src, &r);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ (dst.getPixel (x, y), (x >= 1 && x <= 2 && y <= 1) ? 0xFFFFFFFFu : 0u) << x << "," << y;

    // The unset rectangle names no pixel for kernels that do not clip.
    dst.clear();
    // The same value means the whole buffer to fillRect and to the kernels that clip first, so
    // passing it on to these two draws nothing at all.
    const auto unset = SxKernelRect::unset();
    dst.compositeOver (src, &unset);
    dst.compositeOverWithOpacity (src, &unset, 1.0f);
    for (auto w : pixelsOf (dst))
        EXPECT_EQ (w, 0u);

    // A smaller source, mask or other buffer limits the kernel to the part all cover.
    SxImageRgbaBytes small (2, 2), big (6, 6);
    small.fill (0xFFFFFFFFu);
    big.compositeOver (small);
    EXPECT_EQ (big.getPixel (1, 1), 0xFFFFFFFFu);
    EXPECT_EQ (big.getPixel (2, 1), 0u);
    SxImageAlphaByte smallMask (1, 1);
    smallMask.values[0] = 255;
    // The four calls run on one picture. The first sets the pixel (0, 0) to opaque white, and the
    // others keep it so because both mask and source are at 255 there; column 1 must stay clear
    // through all of them.
    big.clear();
    big.fillColourThroughMask (0xFFFFFFFFu, smallMask);
    big.compositeThroughMask (small, smallMask);
    big.multiplyAlphaByMask (smallMask);
    big.multiplyAlphaByImageAlpha (small);
    EXPECT_EQ (big.getPixel (0, 0), 0xFFFFFFFFu);
    EXPECT_EQ (big.getPixel (1, 0), 0u);

    // The same buffer as source and destination works pixel by pixel.
    SxImageRgbaBytes self (4, 4);
    self.fill (word (128, 200, 100, 50));
    // Each pixel is read before it is written and depends on no neighbour, so sharing the buffer
    // does no harm.
    self.compositeOver (self);
    EXPECT_EQ (self.getPixel (3, 3), refOver (word (128, 200, 100, 50), word (128, 200, 100, 50)));

    // Opacity outside 0..1 is clamped; NaN counts as 0.
    SxImageRgbaBytes x (1, 1), y (1, 1), z (1, 1);
    x.fill (word (10, 1, 1, 1));
    z.fill (word (10, 1, 1, 1));
    y.fill (word (200, 9, 9, 9));
    x.compositeOverWithOpacity (y, nullptr, 7.0f);
    z.compositeOver (y);
    EXPECT_EQ (x.getPixel (0, 0), z.getPixel (0, 0));
    x.fill (word (10, 1, 1, 1));
    // Neither call may change anything, so one check after both is enough.
    x.compositeOverWithOpacity (y, nullptr, -1.0f);
    x.compositeOverWithOpacity (y, nullptr, NAN);
    EXPECT_EQ (x.getPixel (0, 0), word (10, 1, 1, 1));

    // multiplyAlphaByImageAlpha clips its rectangle first: all-zero means everything.
    SxImageRgbaBytes p (3, 3), q (3, 3);
    p.fill (word (200, 1, 2, 3));
    q.fill (word (128, 0, 0, 0));
    const SxKernelRect zero { 0, 0, 0, 0 };
    p.multiplyAlphaByImageAlpha (q, &zero);
    // 200 * (128 / 255) is 100.39, so the last pixel has alpha 100. Without the clipping the
    // all-zero rectangle would name only the pixel (0, 0), and this one would have kept its 200.
    EXPECT_EQ (p.getPixel (2, 2), word (refMultiply (200, 128), 1, 2, 3));
}

//==============================================================================
TEST (AlphaMask, FillBoundsAndRotation)
{
    SxImageAlphaByte mask (10, 8);
    EXPECT_EQ (mask.getReferenceCount(), 1);
    // With nothing above the threshold the left and top edges are the mask's own width and height
    // and the others 0. A caller can tell this by left being greater than right; a mask without
    // pixels gives 0 throughout.
    EXPECT_EQ (mask.getBoundsAboveThreshold (0), (SxKernelRect { 10, 8, 0, 0 }));
    mask.values[4 * 10 + 3] = 1;
    EXPECT_EQ (mask.getBoundsAboveThreshold (0), (SxKernelRect { 3, 4, 3, 4 }));
    // The value has to be above the threshold, not equal to it, so a 1 is not found with threshold
    // 1.
    EXPECT_EQ (mask.getBoundsAboveThreshold (1), (SxKernelRect { 10, 8, 0, 0 }));
    mask.values[1 * 10 + 8] = 200;
    mask.values[6 * 10 + 0] = 255;
    // The marked pixels are (3, 4), (8, 1) and (0, 6); the bounds take the smallest and largest of
    // each coordinate, edges included. With threshold 200 the 200 drops out and only (0, 6) is
    // left.
    EXPECT_EQ (mask.getBoundsAboveThreshold (0), (SxKernelRect { 0, 1, 8, 6 }));
    EXPECT_EQ (mask.getBoundsAboveThreshold (200), (SxKernelRect { 0, 6, 0, 6 }));
    EXPECT_EQ (SxImageAlphaByte().getBoundsAboveThreshold (0), (SxKernelRect { 0, 0, 0, 0 }));

    SxImageAlphaByte filled (6, 4);
    filled.fillRect ({ 1.9f, 1.2f, 3.7f, 2.0f }, 9);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ (filled.values[y * 6 + x], (x >= 1 && x <= 3 && y >= 1 && y <= 2) ? 9 : 0) << x << "," << y;
    filled.fillRect ({ -3, -3, 100, 100 }, 7); // beyond the mask: the part inside
    EXPECT_EQ (filled.values[0], 7);
    EXPECT_EQ (filled.values[23], 7);
    filled.fillRect ({ 4, 0, 2, 3 }, 1); // right < left: nothing
    EXPECT_EQ (filled.values[3], 7);

    // 3 x 2: clockwise gives 2 x 3 with the old top-left at the top right.
    SxImageAlphaByte r (3, 2);
    for (int i = 0; i < 6; ++i)
        r.values[i] = (uint8_t) (i + 1); // 1 2 3 / 4 5 6
    // A pixel (x, y) moves to (height - 1 - y, x): the 1 from (0, 0) goes to (1, 0) and the 4 from
    // (0, 1) to (0, 0). The sides change places along with the values.
    r.rotateClockwise();
    ASSERT_EQ (r.width, 2);
    ASSERT_EQ (r.height, 3);
    EXPECT_EQ (std::vector<uint8_t> (r.values, r.values + 6), std::vector<uint8_t> ({ 4, 1, 5, 2, 6, 3 }));
    r.rotateCounterClockwise();
    ASSERT_EQ (r.width, 3);
    EXPECT_EQ (std::vector<uint8_t> (r.values, r.values + 6), std::vector<uint8_t> ({ 1, 2, 3, 4, 5, 6 }));
    r.rotateCounterClockwise();
    // The last column, 3 and 6, has become the first row. A second turn the same way tells a true
    // counter-clockwise turn from one that only undoes the clockwise one.
    EXPECT_EQ (std::vector<uint8_t> (r.values, r.values + 6), std::vector<uint8_t> ({ 3, 6, 2, 5, 1, 4 }));

    SxImageAlphaByte copy (r);
    EXPECT_EQ (copy.width, 2);
    // The copy has a block of its own, so changing or freeing one mask leaves the other alone.
    EXPECT_NE (copy.values, r.values);
    EXPECT_EQ (copy.values[0], 3);
}

//==============================================================================
namespace
{
// A zlib stream built by hand: header 78 01, one stored deflate block, and the
// Adler-32 of the content, so the fixtures do not depend on a compressor.
juce::MemoryBlock storedZlib (const std::vector<uint8_t>& content, bool breakCheck = false)
{
    // After the two header bytes, the third marks the block as the last one and as stored without
    // compression.
    std::vector<uint8_t> z { 0x78, 0x01, 0x01 };
    // A stored block states its length in 16 bits, low byte first, followed by the complement; the
    // content may therefore have at most 65535 bytes.
    const auto n = (uint16_t) content.size();
    z.insert (z.end(), { (uint8_t) n, (uint8_t) (n >> 8), (uint8_t) ~n, (uint8_t) (~n >> 8) });
    z.insert (z.end(), content.begin(), content.end());
    // Adler-32 starts at 1 and 0, and both sums are kept below 65521. Unlike the block length, the
    // result goes out with its high byte first.
    uint32_t a = 1, b = 0;
    for (auto c : content)
    {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    uint32_t adler = (b << 16) | a;
    // One changed bit leaves the content readable but no longer matching its check value, so only
    // a reader that compares it will refuse the stream.
    if (breakCheck)
        adler ^= 1;
    z.insert (z.end(), { (uint8_t) (adler >> 24), (uint8_t) (adler >> 16), (uint8_t) (adler >> 8), (uint8_t) adler });
    return { z.data(), z.size() };
}

// A flag byte, then width and height with the low byte first, then the values. Nothing compares
// the sides with the number of values, so damaged records can be built as well; a height of -1
// becomes FF FF.
std::vector<uint8_t> record (int flag, int w, int h, const std::vector<uint8_t>& values)
{
    std::vector<uint8_t> r { (uint8_t) flag, (uint8_t) w, (uint8_t) (w >> 8), (uint8_t) h, (uint8_t) (h >> 8) };
    r.insert (r.end(), values.begin(), values.end());
    return r;
}

// The count is passed apart from the data so that a test can state a wrong one. It is written in
// four bytes, low byte first, between the tag and the stream.
juce::MemoryBlock imag (const juce::MemoryBlock& zlib, int count)
{
    juce::MemoryOutputStream out;
    out.write ("IMAG", 4);
    out.writeInt (count);
    out.write (zlib.getData(), zlib.getSize());
    return out.getMemoryBlock();
}

juce::MemoryBlock join (const juce::MemoryBlock& a, const std::vector<uint8_t>& tail)
{
    juce::MemoryBlock m (a);
    m.append (tail.data(), tail.size());
    return m;
}

// Two pixels: (A 255, R 1, G 2, B 3) and (A 128, R 4, G 5, B 6).
const std::vector<uint8_t> twoPixels { 255, 1, 2, 3, 128, 4, 5, 6 };
} // namespace

TEST (ImageRecord, PropertySetFormIsBase64OfZlibRecord)
{
    SxImageRgbaBytes image (2, 1);
    // Rows are copied in memory order, alpha first, so the same bytes can be looked for unchanged
    // in the stored record.
    image.copyRowFrom (twoPixels.data(), 0);
    SxPropertySet set;
    ASSERT_TRUE (image.saveToPropertySet (set, "N"));
    ASSERT_EQ (set.getAllProperties().size(), 1);
    EXPECT_EQ (set.getAllProperties().getAllKeys()[0], "N_data");

    juce::MemoryBlock compressed;
    ASSERT_TRUE (compressed.fromBase64Encoding (set.getValue ("N_data")));
    // JUCE writes the number of decoded bytes and a dot in front of its own base64 text, so the
    // value is not plain base64 for other decoders.
    EXPECT_EQ (set.getValue ("N_data").upToFirstOccurrenceOf (".", false, false), juce::String ((int) compressed.getSize()));
    const auto* z = static_cast<const uint8_t*> (compressed.getData());
    EXPECT_EQ (z[0], 0x78); // zlib framing, not gzip
    EXPECT_EQ (z[1], 0xDA); // level 9
    sx::ZlibReader reader (compressed.getData(), compressed.getSize());
    // Room for 64 bytes is more than the 13 expected, five of header and eight of pixels, so
    // surplus content would show. The vector is then cut to what was read.
    std::vector<uint8_t> content (64);
    content.resize (reader.read (content.data(), content.size()));
    EXPECT_TRUE (reader.hasEnded());
    EXPECT_EQ (content, record (0, 2, 1, twoPixels));

    // The loader returns an object whose single reference belongs to the caller, so it is adopted;
    // holding it in the usual way as well would leave one reference too many.
    SxRef<SxImageRgbaBytes> back = SxRef<SxImageRgbaBytes>::adopt (SxImageRgbaBytes::loadFromPropertySet (set, "N"));
    ASSERT_TRUE (back);
    EXPECT_EQ (back->getReferenceCount(), 1);
    EXPECT_TRUE (back->ownsPixelBlock());
    EXPECT_TRUE (samePixels (*back, image));
    EXPECT_EQ (SxImageRgbaBytes::loadFromPropertySet (set, "missing"), nullptr);

    SxImageAlphaByte mask (3, 2);
    for (int i = 0; i < 6; ++i)
        mask.values[i] = (uint8_t) (i * 40);
    ASSERT_TRUE (mask.saveToPropertySet (set, "M"));
    auto maskBack = SxRef<SxImageAlphaByte>::adopt (SxImageAlphaByte::loadFromPropertySet (set, "M"));
    ASSERT_TRUE (maskBack);
    EXPECT_EQ (maskBack->width, 3);
    EXPECT_EQ (maskBack->height, 2);
    EXPECT_EQ (std::vector<uint8_t> (maskBack->values, maskBack->values + 6), std::vector<uint8_t> (mask.values, mask.values + 6));
}

TEST (ImageRecord, HandBuiltPropertySetEntriesAndDamage)
{
    auto entry = [] (const juce::MemoryBlock& zlib) {
        SxPropertySet set;
        set.setValue ("p_data", zlib.toBase64Encoding());
        return set;
    };
    // The byte-order flag reverses each pixel's bytes in the colour reader only.
    {
        auto image = SxRef<SxImageRgbaBytes>::adopt (SxImageRgbaBytes::loadFromPropertySet (entry (storedZlib (record (1, 2, 1, twoPixels))), "p"));
        ASSERT_TRUE (image);
        // The bytes 255, 1, 2, 3 are turned into 3, 2, 1, 255, so what was blue is now alpha. A
        // mask has one byte per pixel and nothing to reverse.
        EXPECT_EQ (image->getPixel (0, 0), word (3, 2, 1, 255));
        EXPECT_EQ (image->getPixel (1, 0), word (6, 5, 4, 128));
        auto mask = SxRef<SxImageAlphaByte>::adopt (SxImageAlphaByte::loadFromPropertySet (entry (storedZlib (record (1, 2, 1, { 9, 8 }))), "p"));
        ASSERT_TRUE (mask);
        EXPECT_EQ (mask->values[0], 9);
    }

    struct Case { const char* what; juce::String text; };
    // Both readers get each entry. Five values for 2 x 3 are too few even for a mask, which needs
    // six where a picture needs 24. The claim of 32767 x 32767 must fail by its missing bytes, not
    // by what its size would demand.
    const Case damaged[] = {
        { "empty value", "" },
        { "not base64", "12.!!!!" },
        { "not zlib", juce::MemoryBlock ("garbage data", 12).toBase64Encoding() },
        { "width 0", storedZlib (record (0, 0, 1, {})).toBase64Encoding() },
        { "negative height", storedZlib (record (0, 1, -1, {})).toBase64Encoding() },
        { "short pixels", storedZlib (record (0, 2, 3, { 1, 2, 3, 4, 5 })).toBase64Encoding() },
        { "huge size, few bytes", storedZlib (record (0, 32767, 32767, twoPixels)).toBase64Encoding() },
        { "bad check value", storedZlib (record (0, 2, 1, twoPixels), true).toBase64Encoding() },
        { "header only", storedZlib ({ 0, 2 }).toBase64Encoding() },
    };
    for (const auto& c : damaged)
    {
        SxPropertySet set;
        set.setValue ("p_data", c.text);
        EXPECT_EQ (SxImageRgbaBytes::loadFromPropertySet (set, "p"), nullptr) << c.what;
        EXPECT_EQ (SxImageAlphaByte::loadFromPropertySet (set, "p"), nullptr) << c.what;
    }
}

TEST (ImageRecord, SidesAbove32767AreRefused)
{
    // The record holds its sides as signed 16-bit numbers, so 32768 would come back as negative.
    // Saving is refused before an entry or a file is made.
    SxImageRgbaBytes wide (32768, 1);
    SxImageAlphaByte tall (1, 32768);
    SxPropertySet set;
    EXPECT_FALSE (wide.saveToPropertySet (set, "w"));
    EXPECT_FALSE (tall.saveToPropertySet (set, "t"));
    EXPECT_EQ (set.getAllProperties().size(), 0);
    EXPECT_FALSE (wide.swapOutToFile ("wide.tmp"));
    EXPECT_FALSE (sx::AppPaths::dataFolder().getChildFile ("wide.tmp").exists());
}

TEST (ImageRecord, ImagStream)
{
    const auto good = storedZlib (record (7, 2, 1, twoPixels)); // the flag is ignored here
    {
        const auto bytes = join (imag (good, (int) good.getSize()), { 0xAB, 0xCD });
        // The stream refers to the block without copying it, so the block has to live until
        // reading is over.
        juce::MemoryInputStream in (bytes, false);
        auto image = SxRef<SxImageRgbaBytes>::adopt (SxImageRgbaBytes::readFromStream (in));
        ASSERT_TRUE (image);
        EXPECT_EQ (image->getWidth(), 2);
        EXPECT_EQ (image->getPixel (0, 0), word (255, 1, 2, 3));
        EXPECT_EQ (image->getPixel (1, 0), word (128, 4, 5, 6));
        // The two extra bytes belong to whatever follows in a larger file, so the reader must stop
        // right after the counted ones.
        EXPECT_EQ (in.readByte(), (char) 0xAB); // positioned after the counted bytes
    }
    {
        // Untagged: a bare zlib stream from the current position.
        const auto bytes = join (good, { 0x5A });
        juce::MemoryInputStream in (bytes, false);
        auto image = SxRef<SxImageRgbaBytes>::adopt (SxImageRgbaBytes::readFromStream (in));
        ASSERT_TRUE (image);
        EXPECT_EQ (image->getPixel (1, 0), word (128, 4, 5, 6));
        // Here no count tells where the data ends. The reader has to learn it from the zlib stream
        // and must give back bytes it fetched ahead, or the 0x5A would be lost to the next reader.
        EXPECT_EQ (in.readByte(), 0x5A);
    }
    {
        // A real compressor's output reads the same way.
        juce::MemoryBlock compressed;
        const auto r = record (0, 2, 1, twoPixels);
        ASSERT_TRUE (sx::zlibCompress (r.data(), r.size(), 6, compressed));
        const auto bytes = imag (compressed, (int) compressed.getSize());
        juce::MemoryInputStream in (bytes, false);
        auto image = SxRef<SxImageRgbaBytes>::adopt (SxImageRgbaBytes::readFromStream (in));
        ASSERT_TRUE (image);
        EXPECT_EQ (image->getPixel (0, 0), word (255, 1, 2, 3));
    }

    const auto widthZero = storedZlib (record (0, 0, 5, {}));
    struct Case { const char* what; juce::MemoryBlock bytes; };
    // Taking three bytes off the count cuts into the four-byte check value: all pixels are there,
    // yet the image is refused. Three pixels need 12 bytes where eight are present. An untagged
    // stream of width 0 fails like the tagged one.
    const Case damaged[] = {
        { "tagged width 0", imag (widthZero, (int) widthZero.getSize()) },
        { "untagged width 0", widthZero },
        { "count larger than the data", imag (good, (int) good.getSize() + 10) },
        { "negative count", imag (good, -5) },
        { "cut inside the zlib stream", imag (good, (int) good.getSize() - 3) },
        { "damaged check value", [] { auto z = storedZlib (record (0, 2, 1, twoPixels), true); return imag (z, (int) z.getSize()); }() },
        { "too few pixels", [] { auto z = storedZlib (record (0, 3, 1, twoPixels)); return imag (z, (int) z.getSize()); }() },
        { "tag only", juce::MemoryBlock ("IMAG", 4) },
        { "empty", juce::MemoryBlock() },
        { "noise", juce::MemoryBlock ("\x01\x02\x03\x04\x05\x06\x07", 7) },
    };
    for (const auto& c : damaged)
    {
        juce::MemoryInputStream in (c.bytes, false);
        EXPECT_EQ (SxImageRgbaBytes::readFromStream (in), nullptr) << c.what;
    }
}

TEST (ImageRecord, SwapFile)
{
    ASSERT_TRUE (sx::AppPaths::createFolder (sx::AppPaths::dataFolder()));
    const auto file = sx::AppPaths::dataFolder().getChildFile ("origBeforeEdit.tmp");
    EXPECT_EQ (sx::AppPaths::swapFile(), file);

    SxImageRgbaBytes image (3, 2);
    std::mt19937 rng (5);
    fillRandom (image, rng);
    ASSERT_TRUE (image.swapOutToFile ("origBeforeEdit.tmp"));
    // Writing the file does not release the pixels, so the picture can still be used, and
    // compared, afterwards.
    EXPECT_TRUE (image.ownsPixelBlock());
    // The swap file has four bytes of header, width and height with the low byte first, and then 3
    // * 2 * 4 bytes of raw pixels: no flag, no compression and no check value.
    ASSERT_EQ (file.getSize(), 4 + 3 * 2 * 4);
    juce::MemoryBlock content;
    file.loadFileAsData (content);
    const auto* b = static_cast<const uint8_t*> (content.getData());
    EXPECT_EQ (std::vector<uint8_t> (b, b + 4), std::vector<uint8_t> ({ 3, 0, 2, 0 }));
    EXPECT_EQ (std::memcmp (b + 4, image.getPixels(), 24), 0);

    SxImageRgbaBytes back;
    ASSERT_TRUE (back.swapInFromFile ("origBeforeEdit.tmp"));
    EXPECT_TRUE (samePixels (back, image));
    EXPECT_TRUE (back.ownsPixelBlock());
    // Reading back leaves the file in place; removing it is a separate call.
    EXPECT_TRUE (file.existsAsFile());

    // Missing, short or malformed files leave the buffer as it was.
    SxImageRgbaBytes keep (1, 1);
    keep.fill (0x42u);
    // Checks the sides as well as the pixel, since a reader that took over the size before the
    // pixels proved too short would spoil the buffer.
    auto unchanged = [&] { return keep.getWidth() == 1 && keep.getHeight() == 1 && keep.getPixel (0, 0) == 0x42u; };
    struct Case { const char* what; std::vector<uint8_t> bytes; };
    // Two pixels need eight bytes where four follow, FF FF reads as a height of -1, and FF 7F as
    // 32767 on both sides, far more than the four bytes present can fill.
    const Case bad[] = {
        { "short pixels", { 2, 0, 1, 0, 1, 2, 3, 4 } },
        { "width 0", { 0, 0, 1, 0, 1, 2, 3, 4 } },
        { "height negative", { 1, 0, 0xFF, 0xFF, 1, 2, 3, 4 } },
        { "header cut", { 1, 0, 1 } },
        { "huge claim", { 0xFF, 0x7F, 0xFF, 0x7F, 1, 2, 3, 4 } },
    };
    for (const auto& c : bad)
    {
        ASSERT_TRUE (file.replaceWithData (c.bytes.data(), c.bytes.size()));
        EXPECT_FALSE (keep.swapInFromFile ("origBeforeEdit.tmp")) << c.what;
        EXPECT_TRUE (unchanged()) << c.what;
    }
    SxImageRgbaBytes::deleteSwapFile ("origBeforeEdit.tmp");
    EXPECT_FALSE (file.exists());
    // Deleting a file that is already gone is allowed, so a caller need not look for it first.
    SxImageRgbaBytes::deleteSwapFile ("origBeforeEdit.tmp"); // nothing to delete
    EXPECT_FALSE (keep.swapInFromFile ("origBeforeEdit.tmp"));
    EXPECT_TRUE (unchanged());

    // Names are plain names inside the data folder.
    for (auto name : { "", "..", "../escape.tmp", "sub/file.tmp" })
    {
        // The same check of the name guards writing and reading: a path with a folder in it is
        // refused even if it would stay below the data folder.
        EXPECT_FALSE (image.swapOutToFile (name)) << name;
        EXPECT_FALSE (keep.swapInFromFile (name)) << name;
    }
    EXPECT_FALSE (sx::AppPaths::dataFolder().getParentDirectory().getChildFile ("escape.tmp").exists());
    // A buffer without pixels has nothing to write, and the call says so by returning false.
    EXPECT_FALSE (SxImageRgbaBytes().swapOutToFile ("empty.tmp"));
}
