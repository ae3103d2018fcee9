// The edge, outside-edge, texture and scratch transfer records: seeded
// drawing, the mask builders' mirroring, turning, resampling and merging,
// and the nested stored form.
#include "core/SxCpu.h"
#include "core/SxDecodedPictureCache.h"
#include "core/SxImageRgbaBytes.h"
#include "core/SxParallel.h"
#include "core/SxPropertySet.h"
#include "core/SxRandom.h"
#include "core/SxSmartPtr.h"
#include "effects/edges/CompositeTransferRecord.h"
#include "effects/edges/EdgeCompositeTransfer.h"
#include "effects/edges/EdgePlacementAvx2.h"
#include "effects/edges/EdgePlacementAvx512.h"
#include "effects/edges/EdgeResizeAvx512.h"
#include "effects/edges/EdgeTransferMasks.h"
#include "effects/edges/OutsideEdgeCompositeTransfer.h"
#include "tests/effects/EdgeTestPack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <thread>

#include "core/SxMaskResample.h"
#include "core/SxPlacement.h"
#include "core/SxPlacementHandles.h"

using namespace sx::test;

namespace
{
// The values double as indices into the builders table below: the merge test looks up its sets
// with builders[(int) c.kind]. A new kind must take the same place in both lists.
enum class Kind
{
    edge,
    outside,
    texture,
    scratch
};

// Pairs a record builder with the names of the two picture sets it reads, so that one test loop
// can install a pack and run the same checks for each kind.
struct Builder
{
    Kind kind;
    const char* fullSet;
    const char* previewSet;
};

// The rows follow the order of Kind. Edge and outside read the same two sets and differ in how
// they merge, so a pack installed for one also serves the other.
const Builder builders[] = {
    { Kind::edge, "Inside_Edge", "Inside_Edge_Preview" },
    { Kind::outside, "Inside_Edge", "Inside_Edge_Preview" },
    { Kind::texture, "Texture", "Texture_Preview" },
    { Kind::scratch, "Scratches", "Scratches_Preview" },
};

// Gives the four builders one signature. Each returns a raw mask that already carries a reference;
// adopt takes that reference over, so the mask is released when the returned handle goes. The
// record is applied through setFields for the two class forms and passed straight to the texture
// and scratch functions.
SxRef<SxImageAlphaByte> build (Kind kind, const CompositeTransferRecord& r, const LayerRenderContext& context)
{
    switch (kind)
    {
        case Kind::edge:
        {
            EdgeCompositeTransfer t;
            t.setFields (r);
            return SxRef<SxImageAlphaByte>::adopt (t.buildMask (context));
        }
        case Kind::outside:
        {
            OutsideEdgeCompositeTransfer t;
            t.setFields (r);
            const EdgeCompositeTransfer& asBase = t; // owners call it virtually
            // The call goes through the base reference, so it reaches the outside-edge rule only
            // by virtual dispatch. With a static call the case of Kind::outside at 0.9 in the
            // merge test would come out as a screen instead of a subtraction.
            return SxRef<SxImageAlphaByte>::adopt (asBase.buildMask (context));
        }
        case Kind::texture:
            return SxRef<SxImageAlphaByte>::adopt (buildTextureTransferMask (r, context));
        case Kind::scratch:
            return SxRef<SxImageAlphaByte>::adopt (buildScratchTransferMask (r, context));
    }
    // Reached only for a value outside the enumerators. The null handle it gives is what the
    // ASSERT_TRUE checks on a built mask catch before the mask is read.
    return {};
}

// Draws a record from the shared random sequence, so the caller must seed that sequence first to
// get a repeatable result. Edge and outside share one path, as both are randomized through
// EdgeCompositeTransfer.
CompositeTransferRecord draw (Kind kind)
{
    CompositeTransferRecord r;
    switch (kind)
    {
        case Kind::edge:
        case Kind::outside:
        {
            EdgeCompositeTransfer t;
            t.randomize();
            return t.getFields();
        }
        case Kind::texture:
            randomizeTextureTransfer (r);
            break;
        case Kind::scratch:
            randomizeScratchTransfer (r);
            break;
    }
    return r;
}

// Holds the test application whose resource pack the builders read, and the image that gives a
// built mask its size. Tests that need no pack use plain TEST instead.
class TransferRecordTest : public ::testing::Test
{
protected:
    // Takes the pack away after each test so that its pictures cannot answer the next one. Some
    // tests have already removed it themselves by then, so the removal has to work a second time.
    void TearDown() override { removeTestPack (app); }

    // Makes the context a builder sees: an image of the wanted mask size, and the flag that tells
    // a full-size render from a preview.
    LayerRenderContext contextOf (int w, int h, bool fullSize)
    {
        // The context stores a bare pointer, and this member is what keeps the image alive. The
        // next call replaces the image, so a context must not be used after contextOf has been
        // called again.
        current = SxRef<SxImageRgbaBytes>::adopt (new SxImageRgbaBytes (w, h));
        LayerRenderContext c;
        c.current = current.get();
        // This flag decides which picture set is read. In the set test below, index 0 gives 200
        // from the full-size set when it is true and 50 from the preview set when it is false.
        c.releaseIntermediates = fullSize;
        return c;
    }

    TestAppComponent app;
    SxRef<SxImageRgbaBytes> current;
};

// Takes the low byte of one generator draw per value, so a mask uses up w * h draws. Adding or
// removing a call changes the masks that later calls on the same generator produce, though a fixed
// seed still repeats the whole run.
SxImageAlphaByte randomMask (std::mt19937& rng, int w, int h)
{
    SxImageAlphaByte m (w, h);
    for (int i = 0; i < w * h; ++i)
        m.values[i] = (uint8_t) rng();
    return m;
}

// The nine values are 10, 17, 24 in the top row, then 50, 57, 64, then 90, 97, 104. A misplaced
// pixel therefore shows up, and the number in a failure message tells which source pixel was read.
int asymmetric (int x, int y)
{
    return 10 + x * 7 + y * 40;
} // 3 x 3: every value distinct
} // namespace

// Rebuilds the expected record from raw draws of the same seed and compares it with what the
// drawing functions return. This fixes both the number of draws and their order, so an extra draw
// or two swapped fields would fail.
TEST_F (TransferRecordTest, OneSeedDrawsTheSameNineValuesInTheStoredOrder)
{
    // Only the number of pictures matters here. The sets hold 3, 2 and 5, so a function that
    // counted the wrong set would scale its first two draws by the wrong factor.
    installTestPack (app, { { "Inside_Edge",
                              { { "a", flatPng (2, 2, 0) }, { "b", flatPng (2, 2, 0) }, { "c", flatPng (2, 2, 0) } } },
                            { "Texture", { { "a", flatPng (2, 2, 0) }, { "b", flatPng (2, 2, 0) } } },
                            { "Scratches",
                              { { "a", flatPng (2, 2, 0) },
                                { "b", flatPng (2, 2, 0) },
                                { "c", flatPng (2, 2, 0) },
                                { "d", flatPng (2, 2, 0) },
                                { "e", flatPng (2, 2, 0) } } } });
    const std::pair<Kind, int> cases[] = { { Kind::edge, 3 }, { Kind::texture, 2 }, { Kind::scratch, 5 } };
    for (auto [kind, count] : cases)
    {
        for (int seed : { 0, 12345, 99999 })
        {
            setSharedRandomSeed (seed);
            float r[9];
            // Takes the nine draws one after another before any scaling, which leaves r[0] to r[8]
            // in the order the record's fields are expected to use them.
            for (auto& v : r)
                v = nextSharedRandomFloat();
            // The casts cut off the fraction: with three pictures a draw of 0.7 gives 2.1 and so
            // index 2. The two indices scale by the count, the four flips by 2 and the two turns
            // by 3, and the last draw is kept as it is.
            const CompositeTransferRecord expected {
                (int) (r[0] * (float) count), (int) (r[1] * (float) count), (int) (r[2] * 2.0f),
                (int) (r[3] * 2.0f),          (int) (r[4] * 2.0f),          (int) (r[5] * 2.0f),
                (int) (r[6] * 3.0f),          (int) (r[7] * 3.0f),          r[8]
            };
            // Seeding again rewinds the sequence that the nine draws above have moved on. The
            // second draw needs the same rewind, or it would continue from the tenth value.
            setSharedRandomSeed (seed);
            const auto first = draw (kind);
            setSharedRandomSeed (seed);
            const auto second = draw (kind);
            EXPECT_EQ (first, expected) << "count " << count << " seed " << seed;
            EXPECT_EQ (second, first);
            // These bounds do not depend on the expected record: an index must lie inside its set,
            // and a turn is 0, 1 or 2.
            EXPECT_LT (first.edge1, count);
            EXPECT_LE (first.rotate1, 2);
        }
    }
    // An empty set gives index 0.
    removeTestPack (app);
    setSharedRandomSeed (7);
    const auto r = draw (Kind::edge);
    EXPECT_EQ (r.edge1, 0);
    EXPECT_EQ (r.edge2, 0);
}

TEST_F (TransferRecordTest, FirstPictureIsMirroredBeforeItIsTurned)
{
    // The second picture is neutral for each builder's first rule: 0 for the
    // screen and the subtraction, 255 for the multiplication.
    for (const auto& b : builders)
    {
        // Tied to the 0.9 set below, which puts edge on the screen and texture and scratch on the
        // multiplication. Screening a with 0 gives a, subtracting 0 gives a, and a times 255 / 255
        // gives a, so the mask shows the first picture alone.
        const int neutral = b.kind == Kind::texture || b.kind == Kind::scratch ? 255 : 0;
        installTestPack (app,
                         { { b.fullSet, { { "p", greyPng (3, 3, asymmetric) }, { "n", flatPng (3, 3, neutral) } } } });

        // One combination of flips and turn. The function gives, for an output position, the value
        // of the source pixel that should have landed there.
        struct Case
        {
            int flipH, flipV, rotate;
            std::function<int (int, int)> expected;
        };
        const Case cases[] = {
            { 0, 0, 0,
              [] (int x, int y) {
                  return asymmetric (x, y);
              } },
            { 1, 0, 0,
              [] (int x, int y) {
                  return asymmetric (2 - x, y);
              } },
            { 0, 1, 0,
              [] (int x, int y) {
                  return asymmetric (x, 2 - y);
              } },
            // Counter-clockwise: new (x, y) = old (2 - y, x); mirrored first.
            { 1, 0, 1,
              [] (int x, int y) {
                  // Substitutes the mirrored column into the turn, so output (0, 0) reads source
                  // (0, 0), which is 10. Turning first and mirroring afterwards would read source
                  // (2, 2) there, which is 104, so this case tells the two orders apart.
                  return asymmetric (2 - (2 - y), x);
              } },
            { 0, 1, 1,
              [] (int x, int y) {
                  // The vertical mirror changes the second coordinate of the turned lookup, x,
                  // into 2 - x. Output (0, 0) therefore shows source (2, 2), the value 104.
                  return asymmetric (2 - y, 2 - x);
              } },
            // Clockwise: new (x, y) = old (y, 2 - x); 3 turns like 2.
            { 0, 0, 2,
              [] (int x, int y) {
                  return asymmetric (y, 2 - x);
              } },
            { 0, 0, 3,
              [] (int x, int y) {
                  return asymmetric (y, 2 - x);
              } },
            { 1, 1, 2,
              [] (int x, int y) {
                  // Both mirrors together make a half turn. Followed by a clockwise turn, the
                  // result is the same as one counter-clockwise turn, which is why the formula
                  // matches the plain turn with rotate 1.
                  return asymmetric (2 - y, x);
              } },
        };
        for (const auto& c : cases)
        {
            CompositeTransferRecord r;
            r.edge1 = 0;
            r.edge2 = 1;
            r.flipHoriz = c.flipH;
            r.flipVert = c.flipV;
            r.rotate1 = c.rotate;
            r.mergeOrMultiply = 0.9f;
            // The image has the size of the pictures, and a turned 3 x 3 picture is still 3 x 3,
            // so no resampling blends neighbours and the values can be compared exactly.
            const auto mask = build (b.kind, r, contextOf (3, 3, true));
            // Stops the test here, because the lines below read through the handle.
            ASSERT_TRUE (mask);
            ASSERT_EQ (mask->width, 3);
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 3; ++x)
                    EXPECT_EQ (mask->values[y * 3 + x], c.expected (x, y))
                        << b.fullSet << " flips " << c.flipH << c.flipV << " turn " << c.rotate << " at " << x << ","
                        << y;
        }
    }
}

TEST_F (TransferRecordTest, SecondPictureIsTransformedByItsOwnFields)
{
    // Outside edges subtract the second picture, so its turn shows directly.
    installTestPack (app,
                     { { "Inside_Edge", { { "full", flatPng (3, 3, 255) }, { "p", greyPng (3, 3, asymmetric) } } } });
    // The first picture is a flat 255, so the mask is 255 minus the second picture. The largest
    // value of that picture is 104, so the subtraction never reaches its floor of 0. The merge
    // number is left alone, since outside edges subtract on both sides of the threshold.
    CompositeTransferRecord r;
    r.edge1 = 0;
    r.edge2 = 1;
    r.flipHoriz2 = 1;
    r.rotate2 = 2;
    // Mirrored first and then turned clockwise, the second picture shows source (2 - y, 2 - x) at
    // (x, y). Using the first picture's untouched flip and turn instead would show the picture
    // upright.
    const auto mask = build (Kind::outside, r, contextOf (3, 3, true));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ (mask->values[y * 3 + x], 255 - asymmetric (2 - y, 2 - x)) << x << "," << y;
}

// Compares whole masks with the merge formulas written out here, on both sides of the threshold.
// The formulas are kept apart from the library's own value functions, so a change of rounding in
// the library is noticed.
TEST_F (TransferRecordTest, MergeRuleFollowsTheThresholdPerBuilder)
{
    auto av = [] (int x, int y) {
        // Over the 16 x 16 picture this gives each value from 0 to 255 once, so the first operand
        // covers its full range.
        return (x * 16 + y) & 255;
    };
    auto bv = [] (int x, int y) {
        return (y * 16 + x * 3 + 7) & 255;
    };
    using Rule = std::function<int (int, int)>;
    const Rule screen = [] (int a, int b) {
        // Integer division drops the fraction: for a = 100 and b = 50, 50 * 155 / 255 is 30, which
        // gives 130.
        return a + (b * (255 - a)) / 255;
    };
    const Rule multiply = [] (int a, int b) {
        // Divides before it multiplies, in single precision, and then cuts off the fraction: a =
        // 100 and b = 50 give 19.6 and so 19. Another order of the operations could round to the
        // other side of a whole number and differ by one.
        return (int) ((float) b / 255.0f * (float) a);
    };
    const Rule subtract = [] (int a, int b) {
        return std::max (0, a - b);
    };
    const Rule subtractInverted = [] (int a, int b) {
        // The second picture is inverted before it is taken away, so 255 leaves the first picture
        // as it is and 0 clears it. For a = 100 and b = 200 the result is 100 - 55 = 45.
        return std::max (0, a - (255 - b));
    };

    struct Case
    {
        Kind kind;
        float merge;
        Rule rule;
    };
    // The threshold itself belongs to the lower side: edge multiplies at exactly 0.5 and screens
    // at the next float above it. Texture and scratch subtract the inverse at 0.5 and multiply
    // above it, while outside subtracts on both sides.
    const Case cases[] = {
        { Kind::edge, 0.5f, multiply },
        { Kind::edge, std::nextafter (0.5f, 1.0f), screen },
        { Kind::outside, 0.5f, subtract },
        { Kind::outside, 0.9f, subtract },
        { Kind::texture, 0.5f, subtractInverted },
        { Kind::texture, 0.51f, multiply },
        { Kind::scratch, 0.5f, subtractInverted },
        { Kind::scratch, 1.0f, multiply },
    };
    for (const auto& c : cases)
    {
        const auto& b = builders[(int) c.kind];
        installTestPack (app, { { b.fullSet, { { "a", greyPng (16, 16, av) }, { "b", greyPng (16, 16, bv) } } } });
        // The flips and turns stay at the record's defaults. Those have to mean no mirroring and
        // no turning, because the rules below are given the two pictures untransformed.
        CompositeTransferRecord r;
        r.edge1 = 0;
        r.edge2 = 1;
        r.mergeOrMultiply = c.merge;
        const auto mask = build (c.kind, r, contextOf (16, 16, true));
        // Counts the differing values and checks the total once, so a wrong rule gives a single
        // message per case instead of up to 256.
        int wrong = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                wrong += mask->values[y * 16 + x] != c.rule (av (x, y), bv (x, y));
        EXPECT_EQ (wrong, 0) << b.fullSet << " kind " << (int) c.kind << " merge " << c.merge;
    }
}

TEST_F (TransferRecordTest, EqualOutsideRecordsGiveZero)
{
    installTestPack (app, { { "Inside_Edge", { { "a", greyPng (5, 4, [] (int x, int y) {
                                                     return 30 + x * 40 + y;
                                                 }) } } } });
    // Both halves of this record are the same: one picture, mirrored horizontally and turned
    // clockwise. Their difference is zero only if both pictures go through the same resampling, so
    // a rounding difference between the first and second read could leave a trace here.
    CompositeTransferRecord r { 0, 0, 1, 0, 1, 0, 2, 2, 0.7f };
    // One size enlarges the 5 x 4 picture; the others shrink it to sides of one pixel, where a
    // resize has no neighbour to step to.
    for (auto [w, h] : { std::pair { 9, 7 }, { 1, 1 }, { 1, 6 } })
    {
        const auto mask = build (Kind::outside, r, contextOf (w, h, true));
        EXPECT_EQ (maskValues (*mask), std::vector<uint8_t> ((size_t) (w * h), 0)) << w << "x" << h;
    }
}

TEST_F (TransferRecordTest, SetFollowsTheRenderKindAndBadIndicesFallBack)
{
    // Full-size pictures read 200 and 100, the one preview 50; the second
    // picture (a flat 0) leaves the first unchanged under the screen.
    installTestPack (
        app,
        { { "Inside_Edge", { { "a", flatPng (4, 4, 200) }, { "b", flatPng (4, 4, 100) }, { "z", flatPng (4, 4, 0) } } },
          { "Inside_Edge_Preview", { { "a", flatPng (2, 2, 50) } } } });
    struct Case
    {
        int edge1;
        bool fullSize;
        int expected;
    };
    // Each number stands for one picture, so the result tells which one was read. With one preview
    // and three full-size pictures, a preview of index 1 has to come from the full-size set, and
    // an index outside both behaves like a picture of zeros.
    const Case cases[] = {
        { 0, true, 200 }, { 0, false, 50 },
        { 1, true, 100 }, { 1, false, 100 }, // outside the preview set only: the full-size picture
        { 7, true, 0 },   { 7, false, 0 },   // outside both
        { -1, false, 0 },
    };
    for (const auto& c : cases)
    {
        CompositeTransferRecord r;
        r.edge1 = c.edge1;
        // This too lies outside the one-picture preview set, so in a preview render the neutral
        // zeros come from the full-size set through the same fallback.
        r.edge2 = 2;
        // Chooses the screen. Below the threshold edge would multiply, and the flat 0 of the
        // second picture would turn each case into 0.
        r.mergeOrMultiply = 1.0f;
        // Flat pictures keep their value at whatever size they are resized to, so the single
        // expected number holds for the enlarged sides as well as for those of one pixel.
        for (auto [w, h] : { std::pair { 6, 3 }, { 1, 1 }, { 1, 5 } })
        {
            const auto mask = build (Kind::edge, r, contextOf (w, h, c.fullSize));
            ASSERT_EQ (mask->width, w);
            ASSERT_EQ (mask->height, h);
            EXPECT_EQ (maskValues (*mask), std::vector<uint8_t> ((size_t) (w * h), (uint8_t) c.expected))
                << "index " << c.edge1 << " full " << c.fullSize << " " << w << "x" << h;
        }
    }
}

// The turn swaps the sides, so the 8 x 2 picture becomes 2 x 8 before it is stretched to 10 x 6.
// Exact values depend on the resampling, so the test checks the direction of the ramp instead.
TEST_F (TransferRecordTest, TurnedPicturesAreStretchedToTheImageSize)
{
    installTestPack (app, { { "Scratches",
                              { { "wide", greyPng (8, 2,
                                                   [] (int x, int) {
                                                       return x * 30;
                                                   }) },
                                { "full", flatPng (8, 2, 255) } } } });
    CompositeTransferRecord r;
    r.edge1 = 0;
    r.edge2 = 1;
    r.rotate1 = 1;
    // Above the threshold scratch multiplies, and the second picture's 255 leaves the first
    // unchanged.
    r.mergeOrMultiply = 0.8f;
    const auto mask = build (Kind::scratch, r, contextOf (10, 6, true));
    ASSERT_EQ (mask->width, 10);
    ASSERT_EQ (mask->height, 6);
    // Counter-clockwise the bright right end comes to the top: columns agree,
    // rows fall from top to bottom.
    for (int y = 0; y + 1 < 6; ++y)
        EXPECT_GE (mask->values[y * 10 + 4], mask->values[(y + 1) * 10 + 4]);
    // The loop above also accepts equal neighbours, which a mask of one constant value would pass.
    // This line asks for a real fall from the first row to the last.
    EXPECT_GT (mask->values[4], mask->values[5 * 10 + 4]);
    EXPECT_EQ (mask->values[0], mask->values[9]);
}

TEST (TransferRecordStore, NestedFormRoundTripsAndMissingKeysKeepTheRecord)
{
    // The number 0.625 is five eighths and has an exact binary form, so it can be compared for
    // equality after a trip through text. The indices need no pack, because nothing is looked up
    // here.
    const CompositeTransferRecord stored { 3, 11, 1, 0, 0, 1, 2, 1, 0.625f };
    SxPropertySet parent;
    EdgeCompositeTransfer edge;
    edge.setFields (stored);
    edge.saveToPropertySet (parent, "edgeTransfer0");
    writeTextureTransfer (stored, parent, "textureTransfer0");
    writeScratchTransfer (stored, parent, "scratchTransfer0");

    // The value is the XML text of a nested set with the nine keys.
    SxPropertySet nested;
    ASSERT_TRUE (getNestedSetProperty (parent, "edgeTransfer0", nested));
    for (auto* key : { "edge1", "edge2", "flipHoriz", "flipVert", "flipHoriz2", "flipVert2", "rotate1", "rotate2",
                       "mergeOrMultiply" })
        EXPECT_TRUE (nested.containsKey (key)) << key;

    // Written by the edge class and read by the outside-edge class: the two share one stored form,
    // so a set saved by either must load in the other.
    OutsideEdgeCompositeTransfer outside;
    outside.loadFromPropertySet (parent, "edgeTransfer0");
    EXPECT_EQ (outside.getFields(), stored);
    CompositeTransferRecord texture, scratch;
    readTextureTransfer (texture, parent, "textureTransfer0");
    readScratchTransfer (scratch, parent, "scratchTransfer0");
    EXPECT_EQ (texture, stored);
    EXPECT_EQ (scratch, stored);

    // A missing key (or text that is not a set) keeps the previous values.
    parent.setValue ("broken", "not xml");
    for (auto* key : { "absent", "broken" })
    {
        // Starts from a record that is not all zero, so a loader that cleared the fields before
        // finding the set unusable would be noticed.
        OutsideEdgeCompositeTransfer kept;
        kept.setFields (stored);
        kept.loadFromPropertySet (parent, key);
        EXPECT_EQ (kept.getFields(), stored) << key;
    }

    // A missing field reads as 0, a non-finite number as 0.
    SxPropertySet partial;
    setIntProperty (partial, "edge2", 4);
    partial.setValue ("mergeOrMultiply", "nan");
    setNestedSetProperty (parent, "partial", partial);
    // Also starts from the full record, to tell two cases apart: a set that cannot be read leaves
    // the record alone, but a set that is there replaces all nine fields, and those it lacks
    // become 0.
    CompositeTransferRecord read = stored;
    readScratchTransfer (read, parent, "partial");
    // The inner parentheses are needed: the preprocessor does not group by braces, so the commas
    // of the list would otherwise split it into extra macro arguments.
    EXPECT_EQ (read, (CompositeTransferRecord { 0, 4, 0, 0, 0, 0, 0, 0, 0.0f }));
}

// Holds the fast resize to the core's bilinear one byte for byte, with no tolerance. Each source
// size meets each target size, which covers enlarging, shrinking, an unchanged size and a target
// of zero width.
TEST (TransferMaskResize, FastResizeEqualsTheBilinearResizeOfTheCore)
{
    const std::pair<int, int> from[] = { { 1, 1 }, { 1, 7 }, { 9, 1 }, { 37, 23 }, { 150, 100 } };
    const std::pair<int, int> to[] = { { 1, 1 },   { 5, 1 },     { 1, 4 },   { 37, 23 },
                                       { 64, 40 }, { 311, 197 }, { 13, 90 }, { 0, 3 } };
    std::mt19937 rng (17);
    for (auto [fw, fh] : from)
        for (auto [tw, th] : to)
        {
            SxImageAlphaByte a (fw, fh);
            for (int i = 0; i < fw * fh; ++i)
                a.values[i] = (uint8_t) rng();
            // Both functions resize in place, so the second mask has to be copied before the first
            // is changed.
            SxImageAlphaByte b (a);
            sx::edges::resizeMaskBilinear (a, tw, th);
            resizeAlphaImage (b, tw, th, sx::maskBilinear);
            ASSERT_EQ (a.width, b.width);
            ASSERT_EQ (a.height, b.height);
            EXPECT_EQ (maskValues (a), maskValues (b)) << fw << "x" << fh << " to " << tw << "x" << th;
        }
}

TEST (TransferMaskResize, EightAndSixteenWideStepsEqualTheCoreResize)
{
    // Near columns (a slight enlargement or reduction, read by one load per
    // eight), far ones (a third), doubled, widths off the step and pictures
    // of fewer than four values; random, flat and alternating extreme values.
    struct Case
    {
        int fw, fh, tw, th;
    };
    const Case cases[] = { { 128, 40, 131, 27 }, { 100, 9, 99, 9 },   { 50, 5, 100, 11 }, { 300, 6, 100, 3 },
                           { 17, 17, 33, 5 },    { 1, 3, 20, 2 },     { 2, 1, 17, 3 },    { 16, 2, 16, 1 },
                           { 160, 3, 161, 4 },   { 1280, 4, 1301, 3 } };
    std::mt19937 rng (29);
    for (const auto& c : cases)
        for (int fill = 0; fill < 4; ++fill)
        {
            SxImageAlphaByte a (c.fw, c.fh);
            // Fill 0 is random, 1 is all 255, 2 is all 0, and 3 alternates 0 and 255. The
            // alternation runs on through the whole mask: an even width gives upright stripes,
            // while an odd width shifts each row by one and gives a checkerboard.
            for (int i = 0; i < c.fw * c.fh; ++i)
                a.values[i] = fill == 0 ? (uint8_t) rng() : fill == 1 ? 255 : fill == 2 ? 0 : (uint8_t) (i % 2 * 255);
            SxImageAlphaByte b (a);
            sx::edges::resizeMaskBilinear (a, c.tw, c.th);
            resizeAlphaImage (b, c.tw, c.th, sx::maskBilinear);
            EXPECT_EQ (maskValues (a), maskValues (b))
                << c.fw << "x" << c.fh << " to " << c.tw << "x" << c.th << " fill " << fill;
        }
}

TEST (TransferMaskResize, MergedRowsEqualEachRuleValueByValue)
{
    using sx::edges::MergeRule;
    // The expected values come from the library's functions for a single value, so this checks
    // that the row forms agree with them. The formulas themselves are checked in the merge test
    // above.
    const std::pair<MergeRule, int (*) (int, int)> rules[] = {
        { MergeRule::screen,
          [] (int a, int b) {
              return sx::edges::screenValue (a, b);
          } },
        { MergeRule::multiply,
          [] (int a, int b) {
              return sx::edges::multiplyValue (a, b);
          } },
        { MergeRule::subtract,
          [] (int a, int b) {
              return sx::edges::subtractValue (a, b);
          } },
        { MergeRule::subtractInverted,
          [] (int a, int b) {
              return sx::edges::subtractValue (a, 255 - b);
          } },
    };
    std::mt19937 rng (31);
    // Every pair of values once (256 x 256), then widths about the step of thirty-two.
    SxImageAlphaByte everyA (256, 256), everyB (256, 256);
    for (int i = 0; i < 256 * 256; ++i)
    {
        // The high byte of i becomes a and the low byte b, so 65536 steps visit each pair once.
        // For example, i = 4660 is 18 * 256 + 52 and gives the pair 18 and 52.
        everyA.values[i] = (uint8_t) (i >> 8);
        everyB.values[i] = (uint8_t) i;
    }
    std::vector<std::pair<SxImageAlphaByte, SxImageAlphaByte>> cases;
    cases.emplace_back (everyA, everyB);
    for (int w : { 1, 31, 32, 33, 65, 101 })
        cases.emplace_back (randomMask (rng, w, 3), randomMask (rng, w, 3));
    for (const auto& [rule, value] : rules)
        for (const auto& [a, b] : cases)
        {
            // Merging writes into its first argument. The copy keeps a unchanged as the input for
            // the expected values and for the rules still to come.
            SxImageAlphaByte merged (a);
            sx::edges::mergeMasks (merged, b, rule);
            std::vector<uint8_t> expected (a.values, a.values + a.width * a.height);
            for (size_t i = 0; i < expected.size(); ++i)
                expected[i] = (uint8_t) value (a.values[i], b.values[i]);
            EXPECT_EQ (maskValues (merged), expected) << "rule " << (int) rule << " width " << a.width;
        }
}

/** Byte rows of one of four fills: random, all 0, all 255, or 0 and 255 by turns. */
std::vector<uint8_t> rowOf (std::mt19937& rng, int n, int fill)
{
    std::vector<uint8_t> row ((size_t) n);
    // Fills 1 and 2 mean 0 and 255 here, the reverse of the loop in the test of eight and sixteen
    // wide steps. Only fill 0 draws from the generator, so the choice of fill also affects what
    // later rows receive.
    for (int i = 0; i < n; ++i)
        row[(size_t) i] = fill == 0 ? (uint8_t) rng() : fill == 1 ? 0 : fill == 2 ? 255 : (uint8_t) (i % 2 * 255);
    return row;
}

TEST (TransferMaskResize, SixtyFourWideBlendAndMergeEqualTheThirtyTwoWideForms)
{
    // Has to come before the first call of a 512-bit function: a processor without these
    // instructions would stop the whole test program at that point.
    if (! sx::cpuHasAvx512Vbmi())
        GTEST_SKIP() << "no AVX-512 here";
    namespace detail = sx::edges::detail;
    std::mt19937 rng (53);
    // Each value stands alone, so the thirty-two-wide form over the row
    // padded to its step gives every value; the wide form's masked end must
    // write nothing past count.
    constexpr uint8_t untouched = 0xab;
    auto check = [&] (const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int offset, const char* what) {
        // Rounds the length up to the step of the narrower form: 33 becomes 64, 32 stays 32 and 0
        // stays 0.
        const int n = (int) a.size(), padded = (n + 31) / 32 * 32;
        // The padding after the row stays zero in both inputs. It feeds the narrower form's last
        // step, and its results are left out of the comparison.
        std::vector<uint8_t> ta ((size_t) (offset + padded)), tb (ta.size());
        std::copy (a.begin(), a.end(), ta.begin() + offset);
        std::copy (b.begin(), b.end(), tb.begin() + offset);
        const uint8_t *pa = ta.data() + offset, *pb = tb.data() + offset;
        const auto where = testing::Message() << what << " width " << n << " offset " << offset;
        auto compare = [&] (const std::vector<uint8_t>& expected, const std::vector<uint8_t>& got, const char* step) {
            // Compares the first n values only, since the expected row also holds results for the
            // padding.
            EXPECT_TRUE (std::equal (expected.begin(), expected.begin() + n, got.begin() + offset)) << where << step;
            EXPECT_TRUE (std::all_of (got.begin() + offset + n, got.end(),
                                      [] (uint8_t v) {
                                          return v == untouched;
                                      }))
                << where << step << " wrote past the row";
        };
        for (int weight : { 0, 1, 127, 128, 255 })
        {
            // The 64 extra bytes leave room for one whole wide store after the row. A store that
            // ignored its mask would then land in bytes that are checked, instead of in memory
            // outside the buffer.
            std::vector<uint8_t> expected ((size_t) padded), got ((size_t) (offset + n + 64), untouched);
            ASSERT_EQ (detail::blendRowsAvx2 (pa, pb, weight, padded, expected.data()), padded);
            // The wide form must report n even when n is no multiple of 64, because it finishes
            // the row itself. The narrower form is handed a padded length, so it too can be asked
            // for the full count.
            ASSERT_EQ (detail::blendRowsAvx512 (pa, pb, weight, n, got.data() + offset), n);
            compare (expected, got, " blend");
        }
        for (int rule = 0; rule < 4; ++rule)
        {
            std::vector<uint8_t> expected ((size_t) padded), got ((size_t) (offset + n + 64), untouched);
            ASSERT_EQ (detail::mergeRowAvx2 (rule, expected.data(), pa, pb, padded), padded);
            ASSERT_EQ (detail::mergeRowAvx512 (rule, got.data() + offset, pa, pb, n), n);
            compare (expected, got, " merge");
            // In place, as a merge into the first mask runs.
            std::vector<uint8_t> inPlace (got.size(), untouched);
            // The output is also the first input here, so the row is copied in before the merge.
            // The bytes after it keep the marker value, and compare checks them again.
            std::copy (a.begin(), a.end(), inPlace.begin() + offset);
            detail::mergeRowAvx512 (rule, inPlace.data() + offset, inPlace.data() + offset, pb, n);
            compare (expected, inPlace, " merge in place");
        }
    };
    // The widths sit just below, on and just above the steps of 16, 32 and 64, with an empty row
    // and a long one besides. The second row takes the next fill, so for example a row of 0 meets
    // a row of 255.
    for (int width : { 0, 1, 15, 16, 17, 31, 33, 63, 64, 65, 100, 1301 })
        for (int fill = 0; fill < 4; ++fill)
            for (int offset : { 0, 1, 3 })
                check (rowOf (rng, width, fill), rowOf (rng, width, (fill + 1) % 4), offset, "fill");
    // Every pair of values once.
    std::vector<uint8_t> everyA (256 * 256), everyB (everyA.size());
    for (size_t i = 0; i < everyA.size(); ++i)
    {
        everyA[i] = (uint8_t) (i >> 8);
        everyB[i] = (uint8_t) i;
    }
    check (everyA, everyB, 1, "every pair");
    // An unknown rule writes nothing.
    std::vector<uint8_t> row (100, untouched);
    for (int rule : { -1, 4 })
        EXPECT_EQ (detail::mergeRowAvx512 (rule, row.data(), everyA.data(), everyB.data(), 100), 0);
    EXPECT_TRUE (std::all_of (row.begin(), row.end(), [] (uint8_t v) {
        return v == untouched;
    }));
}

// Compares two 512-bit ways of interpolating between pairs of picture values with the AVX2 form.
// The inputs describe the same positions twice, as full offsets and as compact groups of sixteen,
// and the forms may choose between them.
TEST (TransferMaskResize, WideNearReadsEqualTheTwoGroupForm)
{
    if (! sx::cpuHasAvx512Vbmi())
        GTEST_SKIP() << "no AVX-512 here";
    namespace detail = sx::edges::detail;
    std::mt19937 rng (59);
    // For output i, at0 and at1 are the two source positions and weight their blend. A group
    // repeats sixteen of these as two halves of eight, each with a start and byte-sized offsets.
    // In a near group, start plus offset must equal the full position, or the forms would rightly
    // disagree.
    struct Taps
    {
        std::vector<detail::NearColumns> groups;
        std::vector<int32_t> at0, at1, weight;
    };
    // Random groups: near and readable, near but with a load past the
    // picture's end (read through the offsets), and far, in runs of every
    // length.
    auto randomGroups = [&rng] (int groupCount, int span, int nearShare) {
        Taps t;
        const int n = groupCount * 16;
        t.groups.resize ((size_t) groupCount);
        t.at0.resize ((size_t) n), t.at1.resize ((size_t) n), t.weight.resize ((size_t) n);
        for (int g = 0; g < groupCount; ++g)
        {
            auto& group = t.groups[(size_t) g];
            group.near = (int) (rng() % 100) < nearShare;
            for (int half = 0; half < 2; ++half)
            {
                // A far group keeps start 0 and may point anywhere in the span. A near one narrows
                // both values below, so that its offsets stay under sixteen.
                int start = 0, limit = span;
                if (group.near)
                {
                    // Seven times in eight, when the span allows it, the start leaves sixteen
                    // readable values. With a span of 40 that means starts 0 to 24. The other
                    // starts are 25 to 39, where a load of sixteen would run past the end.
                    const bool inside = span >= 16 && rng() % 8 != 0;
                    start = inside       ? (int) (rng() % (unsigned) (span - 15))
                            : span >= 16 ? span - 15 + (int) (rng() % 15)
                                         : (int) (rng() % (unsigned) span);
                    // Keeps the positions inside the picture even when a whole load would not fit:
                    // in a span of 40, a start of 35 leaves offsets 0 to 4, so the last position
                    // is 39.
                    limit = std::min (16, span - start);
                }
                group.start[half] = start;
                for (int k = 0; k < 8; ++k)
                {
                    const int i = g * 16 + half * 8 + k;
                    const int u0 = (int) (rng() % (unsigned) limit), u1 = (int) (rng() % (unsigned) limit);
                    // The first two places of each half take weights 0 and 255, so both ends of
                    // the scale occur in each half whatever the generator gives.
                    const int wt = k == 0 ? 0 : k == 1 ? 255 : (int) (rng() % 256);
                    t.at0[(size_t) i] = start + u0;
                    t.at1[(size_t) i] = start + u1;
                    t.weight[(size_t) i] = wt;
                    // In a far group the offset may not fit in a byte: 300 is stored as 44. There
                    // only the full positions above are right, so a form has to look at near
                    // before it uses these.
                    group.at0[half * 8 + k] = (uint8_t) u0;
                    group.at1[half * 8 + k] = (uint8_t) u1;
                    group.weight[half * 8 + k] = (int16_t) wt;
                }
            }
        }
        return t;
    };
    // A resize's taps: each output scale values on from origin, pinned to
    // the last value, a group near where its halves span under sixteen.
    auto resizeTaps = [&rng] (int groupCount, int span, float scale, int origin) {
        Taps t;
        const int n = groupCount * 16;
        t.groups.resize ((size_t) groupCount);
        for (int i = 0; i < n; ++i)
        {
            // With a span of 40, a scale of 1.15 and origin 0, output 35 would land on 40 and is
            // held at 39. The second position is held in the same way, so at the end of a row both
            // may name the last value.
            const int at = std::min (origin + (int) ((float) i * scale), span - 1);
            t.at0.push_back (at);
            t.at1.push_back (std::min (at + 1, span - 1));
            t.weight.push_back ((int) (rng() % 256));
        }
        for (int g = 0; g < groupCount; ++g)
        {
            auto& group = t.groups[(size_t) g];
            group.near = true;
            for (int half = 0; half < 2; ++half)
            {
                const int first = g * 16 + half * 8;
                group.start[half] = t.at0[(size_t) first];
                // Positions never go down within a row, so the last second position of a half is
                // its farthest. From origin 0 in a long row, a scale of 1.9 takes the second half
                // from 15 to 29, which is near. A scale of 2.1 takes it from 16 to 32, which is
                // sixteen apart and makes the group far.
                group.near = group.near && t.at1[(size_t) first + 7] - group.start[half] < 16;
                for (int k = 0; k < 8; ++k)
                {
                    group.at0[half * 8 + k] = (uint8_t) (t.at0[(size_t) (first + k)] - group.start[half]);
                    group.at1[half * 8 + k] = (uint8_t) (t.at1[(size_t) (first + k)] - group.start[half]);
                    group.weight[half * 8 + k] = (int16_t) t.weight[(size_t) (first + k)];
                }
            }
        }
        return t;
    };
    // Pictures under four values, under a load and larger; pointers off their alignment.
    auto check = [&rng] (const Taps& t, int pictureBytes, int base, int offset, const testing::Message& where) {
        // The buffer ends with the picture's last value and has no slack behind it, so a form that
        // loads past the end leaves the vector, where a memory checker can see it.
        std::vector<uint8_t> storage ((size_t) (offset + pictureBytes));
        const auto values = rowOf (rng, pictureBytes, (int) (rng() % 4));
        std::copy (values.begin(), values.end(), storage.begin() + offset);
        const uint8_t* picture = storage.data() + offset;
        const int groupCount = (int) t.groups.size(), n = groupCount * 16;
        // A block covers 64 outputs, which is four groups, and the division counts only whole
        // ones. With 82 groups there are 20 blocks and two groups left over, which the block form
        // has to take from the group list it is also given.
        std::vector<detail::NearBlock> blocks ((size_t) n / 64);
        detail::findNearBlocks (t.at0.data(), t.at1.data(), t.weight.data(), (int) blocks.size(), blocks.data());
        std::vector<uint8_t> expected ((size_t) n);
        detail::interpolateNearAvx2 (picture, pictureBytes, base, t.groups.data(), groupCount, t.at0.data(),
                                     t.at1.data(), t.weight.data(), expected.data());
        // Both wide forms are measured against the one AVX2 result, and each writes into a fresh
        // buffer, so that the second pass cannot succeed on what the first one left behind.
        for (bool byBlocks : { false, true })
        {
            std::vector<uint8_t> got ((size_t) (offset + n + 64), 0xab);
            uint8_t* out = got.data() + offset;
            EXPECT_EQ (byBlocks
                           ? detail::interpolateBlocksAvx512 (picture, pictureBytes, base, blocks.data(),
                                                              (int) blocks.size(), t.groups.data(), groupCount,
                                                              t.at0.data(), t.at1.data(), t.weight.data(), out)
                           : detail::interpolateNearAvx512 (picture, pictureBytes, base, t.groups.data(), groupCount,
                                                            t.at0.data(), t.at1.data(), t.weight.data(), out),
                       n);
            EXPECT_TRUE (std::equal (expected.begin(), expected.end(), out)) << where << (byBlocks ? " blocks" : "");
            EXPECT_TRUE (std::all_of (out + n, got.data() + got.size(),
                                      [] (uint8_t v) {
                                          return v == 0xab;
                                      }))
                << where << (byBlocks ? " blocks" : "") << " wrote past the row";
        }
    };
    for (int pictureBytes : { 3, 40, 3000 })
        for (int groupCount : { 0, 1, 3, 4, 5, 8, 9, 82 })
            for (int offset : { 0, 1, 3 })
            {
                // The positions count from base, so the span is what remains of the picture after
                // it. For 40 bytes base lies between 0 and 10; for 3 bytes it can only be 0, which
                // keeps the span above zero.
                const int base = (int) (rng() % (unsigned) (pictureBytes / 4 + 1)), span = pictureBytes - base;
                for (int nearShare : { 0, 60, 90, 100 })
                    check (randomGroups (groupCount, span, nearShare), pictureBytes, base, offset,
                           testing::Message() << pictureBytes << " bytes, " << groupCount << " groups, " << nearShare
                                              << " % near, offset " << offset);
                // Enlarged, slightly reduced, reduced to just over and under
                // half; from the row's start and ending at its last values.
                for (float scale : { 0.4f, 1.15f, 1.9f, 2.1f })
                    for (int origin : { 0, std::max (span - (int) ((float) (groupCount * 16) * scale) + 40, 0) })
                        check (resizeTaps (groupCount, span, scale, std::min (origin, span - 1)), pictureBytes, base,
                               offset,
                               testing::Message() << pictureBytes << " bytes, " << groupCount << " groups, scale "
                                                  << scale << " from " << origin << ", offset " << offset);
            }
}

/** Calls check (source, flipHoriz, flipVert, rotate) with a new random mask
    of each size under every mirror and turn (2 and 5 both turn clockwise). */
template <class Check>
void forEveryTurnOfRandomMasks (std::initializer_list<std::pair<int, int>> sizes, std::mt19937& rng, Check check)
{
    for (auto [w, h] : sizes)
        for (int flipHoriz : { 0, 1 })
            for (int flipVert : { 0, 1 })
                for (int rotate : { 0, 1, 2, 5 })
                {
                    // A new mask is drawn for each of the sixteen combinations per size. The size
                    // 0 x 0 draws nothing and still runs the check, so the functions under test
                    // must accept an empty mask.
                    SxImageAlphaByte source (w, h);
                    for (int i = 0; i < w * h; ++i)
                        source.values[i] = (uint8_t) rng();
                    check (source, flipHoriz, flipVert, rotate);
                }
}

TEST (TransferMaskResize, OneWalkTransformEqualsMirroringAndTurningACopy)
{
    std::mt19937 rng (49);
    forEveryTurnOfRandomMasks (
        { { 1, 1 },
          { 1, 6 },
          { 7, 1 },
          { 5, 3 },
          { 37, 23 },
          { 130, 71 },
          { 19, 257 },
          { 700, 260 },
          { 16, 64 },
          { 33, 1301 },
          { 0, 0 } },
        rng, [] (const SxImageAlphaByte& source, int flipHoriz, int flipVert, int rotate) {
            const int w = source.width, h = source.height;
            // Taken before either transform runs, so the last check can tell whether the one-walk
            // form wrote to its source.
            const auto before = maskValues (source);
            // The step-by-step form works in place and swaps the sides on a turn, so it gets a
            // copy of its own and its size is compared as well.
            SxImageAlphaByte steps (source);
            sx::edges::transformTransferMask (steps, flipHoriz, flipVert, rotate);
            const auto once = SxRef<SxImageAlphaByte>::adopt (
                sx::edges::transformedTransferMask (source, flipHoriz, flipVert, rotate));
            ASSERT_EQ (once->width, steps.width);
            ASSERT_EQ (once->height, steps.height);
            EXPECT_EQ (maskValues (*once), maskValues (steps))
                << w << "x" << h << " flips " << flipHoriz << flipVert << " turn " << rotate;
            EXPECT_EQ (maskValues (source), before) << "the source is only read";
        });
}

// Reading a mask through its mirroring and turn while it is resized must give the bytes of turning
// a copy first and resizing that. The turned copy comes from the function that the test above
// compares with the plain steps.
TEST (TransferMaskResize, TurnedReadEqualsResizingATurnedCopy)
{
    std::mt19937 rng (71);
    using sx::edges::MergeRule;
    // Shrunk, grown, the turned picture's own size (a copy), one pixel and
    // none; outputs above an eighth of the source, whole tiles of sixteen
    // and not, sixteen near values apart and farther.
    forEveryTurnOfRandomMasks (
        { { 1, 1 }, { 1, 6 }, { 7, 1 }, { 37, 23 }, { 160, 90 }, { 0, 0 } }, rng,
        [&rng] (const SxImageAlphaByte& source, int flipHoriz, int flipVert, int rotate) {
            const int w = source.width, h = source.height;
            const auto turned = SxRef<SxImageAlphaByte>::adopt (
                sx::edges::transformedTransferMask (source, flipHoriz, flipVert, rotate));
            // The last entry is taken from the turned mask, since its sides depend on the turn: a
            // 37 x 23 source turned once asks for 23 x 37.
            const std::pair<int, int> targets[] = { { 31, 17 }, { 300, 300 },
                                                    { 48, 40 }, { 64, 33 },
                                                    { 48, 51 }, { 1, 1 },
                                                    { 0, 4 },   { turned->width, turned->height } };
            for (auto [tw, th] : targets)
            {
                const auto where = testing::Message() << w << "x" << h << " flips " << flipHoriz << flipVert << " turn "
                                                      << rotate << " to " << tw << "x" << th;
                SxImageAlphaByte plain, once;
                // The two-step result. It writes to a second mask and leaves the turned one as it
                // is, because the other targets and the merges below read it again.
                sx::edges::resizeMaskBilinearFrom (*turned, plain, tw, th);
                sx::reference::resizeTransformedMaskBilinear (source, flipHoriz, flipVert, rotate, once, tw, th);
                ASSERT_EQ (once.width, plain.width) << where;
                ASSERT_EQ (once.height, plain.height) << where;
                EXPECT_EQ (maskValues (once), maskValues (plain)) << where;

                for (auto rule : { MergeRule::screen, MergeRule::subtractInverted })
                {
                    SxImageAlphaByte a (tw, th);
                    for (int i = 0; i < tw * th; ++i)
                        a.values[i] = (uint8_t) rng();
                    // The merge target has to be copied before the next line merges into it, or
                    // the second form would start from a mask that is already merged.
                    SxImageAlphaByte fused (a);
                    sx::edges::mergeResizedMask (a, *turned, rule);
                    sx::reference::mergeResizedTransformedMask (fused, source, flipHoriz, flipVert, rotate, rule);
                    EXPECT_EQ (maskValues (fused), maskValues (a)) << where << " rule " << (int) rule;
                }
            }
        });
}

// Two shortcuts are held to their slower equivalents: resizing and merging in one walk against a
// resize followed by a merge, and a placement drawn in strips against the same placement drawn
// whole.
TEST (TransferMaskResize, FusedMergeAndStripDrawEqualTheirPlainSteps)
{
    std::mt19937 rng (23);
    auto random = [&rng] (int w, int h) {
        return randomMask (rng, w, h);
    };
    using sx::edges::MergeRule;
    for (auto [w, h] : { std::pair { 1, 1 }, { 1, 9 }, { 8, 1 }, { 129, 77 }, { 40, 300 } })
    {
        const auto b = random (33, 21);
        for (auto rule : { MergeRule::screen, MergeRule::multiply, MergeRule::subtract, MergeRule::subtractInverted })
        {
            auto fused = random (w, h);
            // Both copies are made before anything is merged. The core resize works in place, so
            // it gets its own copy of b, which has to keep its 33 x 21 size for the next rule.
            SxImageAlphaByte plain (fused), resized (b);
            sx::edges::mergeResizedMask (fused, b, rule);
            resizeAlphaImage (resized, w, h, sx::maskBilinear);
            sx::edges::mergeMasks (plain, resized, rule);
            EXPECT_EQ (maskValues (fused), maskValues (plain)) << w << "x" << h << " rule " << (int) rule;
        }

        // The film's enlarged edge draw: ten per cent about the centre, and a turned one.
        for (double turn : { 0.0, 0.3 })
        {
            SxPlacement p;
            p.center = { (float) w * 0.5f, (float) h * 0.5f };
            // A tenth larger than the mask about the same centre, so the drawing overhangs on each
            // side: at a width of 129 it runs from -6.45 to 135.45 when it is not turned.
            p.size = { (float) (1.1 * w), (float) (1.1 * h) };
            p.orientation = turn;
            // The corners are worked out from the centre, size and turn, so this has to follow the
            // three assignments.
            p.updateCorners();
            const auto source = random (w, h);
            SxImageAlphaByte strips (w, h), whole (w, h);
            sx::reference::drawPlacementIntoMaskInStrips (p, strips, source, true, 1.0f);
            SxPlacement copy = p;
            drawPlacementIntoMask (copy, whole, source, nullptr, true, 1.0f);
            EXPECT_EQ (maskValues (strips), maskValues (whole)) << w << "x" << h << " turn " << turn;
        }
    }
}

TEST (TransferMaskResize, PlacedMaskEqualsTheDrawOverZeroWhateverItHeldBefore)
{
    std::mt19937 rng (37);
    auto random = [&rng] (int w, int h) {
        return randomMask (rng, w, h);
    };
    // The centre and size are fractions of the mask's sides, so one list serves each mask size:
    // 0.5 is the middle, and 1.4 lies beyond the right edge.
    struct Case
    {
        float cx, cy, w, h;
        double turn;
    };
    // Within, beyond and across the edges of the mask, turned or not, thin,
    // empty and not finite, and a little smaller, as a new edge is placed.
    const Case cases[] = {
        { 0.5f, 0.5f, 1.0f, 1.0f, 0.0 },     { 0.5f, 0.5f, 1.1f, 1.1f, 0.05 },
        { 0.5f, 0.5f, 0.6f, 0.3f, 1.3 },     { 0.1f, 0.9f, 1.7f, 0.4f, -2.9 },
        { 1.4f, -0.2f, 0.8f, 0.8f, 0.7 },    { 0.5f, 0.5f, 0.02f, 3.0f, 0.0 },
        { 0.5f, 0.5f, 0.0f, 0.5f, 0.0 },     { 0.5f, 0.5f, 1.0f, 1.0f, std::nan ("") },
        { 0.5f, 0.5f, 0.995f, 0.995f, 0.0 },
    };
    for (auto [w, h] : { std::pair { 1, 1 }, { 1, 9 }, { 8, 1 }, { 13, 7 }, { 251, 40 }, { 301, 77 } })
        // The last source has the size of the largest masks, as an edge's mask does.
        for (auto [sw, sh] : { std::pair { 1, 1 }, { 2, 3 }, { 37, 29 }, { 300, 11 }, { 301, 77 } })
        {
            const auto source = random (sw, sh);
            for (const auto& c : cases)
            {
                SxPlacement p;
                p.center = { c.cx * (float) w, c.cy * (float) h };
                p.size = { c.w * (float) w, c.h * (float) h };
                p.orientation = c.turn;
                p.updateCorners();
                SxImageAlphaByte plain (w, h);
                // Starts with random bytes, while the other mask is new. The two can agree only if
                // the placing call also writes the values its picture does not cover, including
                // the cases where an empty or non-finite placement draws nothing.
                auto placed = random (w, h);
                sx::reference::drawPlacementIntoMaskInStrips (p, plain, source, true, 1.0f);
                sx::edges::placeMaskInStrips (p, placed, source);
                EXPECT_EQ (maskValues (placed), maskValues (plain))
                    << w << "x" << h << " from " << sw << "x" << sh << " at " << c.cx << "," << c.cy << " size " << c.w
                    << "x" << c.h << " turn " << c.turn;
            }
        }
}

// Checks that copying a picture while scaling its alpha by a mask gives the same bytes as a copy
// followed by a multiplication, with and without a second destination.
TEST (TransferMaskResize, OneWalkCopyWithMaskedAlphaEqualsCopyThenMultiply)
{
    std::mt19937 rng (29);
    // The last size holds every pair of alpha and mask value.
    for (auto [w, h] : { std::pair { 1, 1 }, { 7, 1 }, { 1, 9 }, { 17, 3 }, { 301, 77 }, { 256, 256 } })
    {
        SxImageRgbaBytes source (w, h), fused (w, h), plain (w, h);
        SxImageAlphaByte mask (w, h);
        for (size_t i = 0; i < source.getByteCount(); ++i)
            source.getPixels()[i] = (uint8_t) rng();
        for (int i = 0; i < w * h; ++i)
            mask.values[i] = (uint8_t) rng();
        mask.values[0] = 255; // the ends of the scale
        if (w * h > 1)
            mask.values[1] = 0;
        if (w == 256 && h == 256)
            for (int i = 0; i < w * h; ++i)
            {
                // Alpha is the first of a pixel's four bytes. It runs through 0 to 255 along a row
                // while the mask value rises by one per row, so the 65536 pixels hold each pair
                // once.
                source.getPixels()[(size_t) i * 4] = (uint8_t) (i % 256);
                mask.values[i] = (uint8_t) (i / 256);
            }
        ASSERT_TRUE (sx::edges::copyWithAlphaTimesMask (fused, source, mask));
        plain.copyPixelsFrom (source);
        plain.multiplyAlphaByMask (mask);
        EXPECT_EQ (std::memcmp (fused.getPixels(), plain.getPixels(), plain.getByteCount()), 0) << w << "x" << h;
        // The same walk writing a second picture too.
        SxImageRgbaBytes again (w, h), copy (w, h);
        // The fill makes a pixel the walk missed differ from the expected bytes, instead of
        // depending on what a new picture happens to contain.
        copy.fill (0x55aa55aau);
        ASSERT_TRUE (sx::edges::copyWithAlphaTimesMask (again, source, mask, &copy));
        EXPECT_EQ (std::memcmp (again.getPixels(), plain.getPixels(), plain.getByteCount()), 0) << w << "x" << h;
        EXPECT_EQ (std::memcmp (copy.getPixels(), plain.getPixels(), plain.getByteCount()), 0) << w << "x" << h;
    }
    // Buffers of different sizes, or a copy into the source or the destination, are left alone.
    SxImageRgbaBytes source (4, 4), destination (4, 4), wide (5, 4);
    SxImageAlphaByte small (3, 4), mask (4, 4);
    // A known colour to look for after the refused calls: if one of them began to write before it
    // rejected its arguments, the first pixel would most likely have changed.
    destination.fill (0x11223344u);
    EXPECT_FALSE (sx::edges::copyWithAlphaTimesMask (destination, source, small));
    EXPECT_FALSE (sx::edges::copyWithAlphaTimesMask (destination, source, mask, &wide));
    EXPECT_FALSE (sx::edges::copyWithAlphaTimesMask (destination, source, mask, &destination));
    EXPECT_FALSE (sx::edges::copyWithAlphaTimesMask (destination, source, mask, &source));
    EXPECT_EQ (destination.getPixel (0, 0), 0x11223344u);
}

// The wide sampler may stop early, and the caller then finishes the row. The test therefore checks
// how far it got, that the finished part equals the narrower form, and that the value after it was
// left alone.
TEST (TransferMaskResize, SixteenPixelPlacedSamplesEqualTheEightPixelOnes)
{
    if (! sx::cpuHasAvx512Vbmi())
        GTEST_SKIP() << "no AVX-512 here";
    std::mt19937 rng (41);
    // Rows of a mask 867 high mapped through placements about the source's
    // scale, far smaller (runs too wide for one load) and larger, turned or
    // not; and a row of random and boundary positions. Sources of one value,
    // two, and sizes whose last rows a run reads up to the last value.
    std::vector<float> u (1302), v (1302);
    // One place more than the longest row of 1301, so that rows can also start at index 1, off
    // their alignment. The comparison row starts at 0 and needs no extra place.
    std::vector<uint8_t> out (1302), eight (1301);
    for (const auto& size : { std::pair { 1, 1 }, { 2, 1 }, { 1, 2 }, { 37, 29 }, { 64, 3 }, { 301, 77 }, { 1301, 867 } })
    {
        // Named, not bound: a lambda below uses them.
        const int sw = size.first, sh = size.second;
        const auto source = randomMask (rng, sw, sh);
        auto check = [&] (int count, int at, bool oneRowPair, bool readsLastValue, const std::string& what) {
            std::fill (out.begin(), out.end(), (uint8_t) 7);
            const int done = sx::edges::detail::placedSamplesAvx512 (
                &u[(size_t) at], &v[(size_t) at], count, source.values, sw, sh, oneRowPair, &out[(size_t) at]);
            ASSERT_EQ (done % 16, 0) << what;
            // Where no sample needs the picture's last value, the form must take every whole run
            // of sixteen: 1301 positions give 1296. A picture of one value is the exception and
            // gives 0. Where the last value is needed, stopping earlier is allowed.
            if (! readsLastValue)
            {
                ASSERT_EQ (done, sw * sh < 2 ? 0 : count - count % 16) << what;
            }
            const int eights = sx::edges::detail::placedSamplesAvx2 (&u[(size_t) at], &v[(size_t) at], count,
                                                                     source.values, sw, sh, oneRowPair, eight.data());
            // Finishes the narrower row one value at a time. Positions outside 0 up to but not
            // including 1 give 0, and a position that is not a number fails each comparison, so it
            // gives 0 as well.
            for (int i = eights; i < count; ++i)
            {
                const float pu = u[(size_t) (at + i)], pv = v[(size_t) (at + i)];
                eight[(size_t) i] = pu >= 0.0f && pu < 1.0f && pv >= 0.0f && pv < 1.0f
                                        ? (uint8_t) placedBilinearSample (source, pu * (float) sw, pv * (float) sh)
                                        : 0;
            }
            ASSERT_EQ (0, std::memcmp (&out[(size_t) at], eight.data(), (size_t) done)) << what;
            // The fill value right after the finished part must still be there. It exists even
            // when the whole row was taken, because at most 1296 of the 1302 places are written.
            ASSERT_EQ (out[(size_t) (at + done)], 7) << what;
        };
        for (int count : { 0, 1, 15, 16, 17, 31, 33, 100, 1301 })
        {
            for (double turn : { 0.0, 0.05 })
                for (float scale : { 0.995f, 1.0f, 1.005f, 0.2f, 3.0f })
                {
                    SxTransform t;
                    // The centre is half of the 867 rows, so row 433 passes close to the middle,
                    // while rows 0 and 866 touch the ends of the placement and can fall outside it
                    // when the scale is small.
                    t.center = { 0.5f * (float) count, 433.5f };
                    t.size = { scale * (float) count, scale * 867.0f };
                    t.orientation = turn;
                    t.updateCorners();
                    for (int y : { 0, 3, 433, 865, 866 })
                        for (int at : { 0, 1 })
                        {
                            placementRowToLocal (t, 0, y, count, &u[(size_t) at], &v[(size_t) at]);
                            // A pair of the last column on the last two rows reads the last value.
                            bool readsLastValue = false;
                            // Looks for a sample in the last column on one of the last two rows.
                            // In a 37 x 29 source that means u * 37 of at least 36 together with v
                            // * 29 of at least 27.
                            for (int i = 0; i < count; ++i)
                                readsLastValue |= u[(size_t) (at + i)] * (float) sw >= (float) (sw - 1)
                                                  && v[(size_t) (at + i)] * (float) sh >= (float) (sh - 2);
                            const std::string what = std::to_string (sw) + "x" + std::to_string (sh) + " count "
                                                     + std::to_string (count) + " turn " + std::to_string (turn)
                                                     + " scale " + std::to_string (scale) + " row "
                                                     + std::to_string (y);
                            // Without a turn v stays the same along the row, so its samples share
                            // one pair of source rows. The sampler may be told so only in that
                            // case.
                            check (count, at, turn == 0.0, readsLastValue, what);
                        }
                }
            // The third number is the largest float below 1 and still counts as inside, while 1
            // itself is outside. Negative zero passes the test for at least 0 and is inside too.
            const float edges[] = { 0.0f, -0.0f, 0x1.fffffep-1f, 1.0f, -1.0f, 0.5f, NAN, INFINITY, 1.0e-30f };
            for (int i = 0; i < count; ++i)
            {
                u[(size_t) i] = rng() % 3 == 0 ? edges[rng() % 9] : (float) (rng() % 1000) / 999.0f;
                v[(size_t) i] = rng() % 3 == 0 ? edges[rng() % 9] : (float) (rng() % 1000) / 999.0f;
            }
            // Here v jumps from one position to the next, so the row must not be announced as
            // sharing a row pair. Some positions may need the last value, so an early stop is
            // accepted.
            check (count, 0, false, true, "random " + std::to_string (count));
        }
    }
}

TEST (TransferMaskResize, SixteenPixelAlphaTimesMaskEqualsTheEightPixelOne)
{
    if (! sx::cpuHasAvx512Vbmi())
        GTEST_SKIP() << "no AVX-512 here";
    // Every pair of alpha and mask value in one row, then random rows; rows
    // that start a byte past a pixel's alignment too.
    std::mt19937 rng (43);
    const int every = 256 * 256;
    // The eight extra bytes leave room for a start at offset 1, and for the untouched byte that is
    // checked after the longest row.
    std::vector<uint8_t> s ((size_t) every * 4 + 8), m ((size_t) every + 8), d (s.size()), eight (s.size());
    for (int count : { every, 0, 1, 15, 16, 17, 31, 33, 100, 1301 })
        for (int at : { 0, 1 })
        {
            for (auto& b : s)
                b = (uint8_t) rng();
            for (auto& b : m)
                b = (uint8_t) rng();
            if (count == every)
                for (int i = 0; i < every; ++i)
                {
                    s[(size_t) (at + i * 4)] = (uint8_t) (i % 256);
                    m[(size_t) (at + i)] = (uint8_t) (i / 256);
                }
            std::fill (d.begin(), d.end(), (uint8_t) 7);
            const int done = sx::edges::detail::copyWithAlphaTimesMaskAvx512 (&d[(size_t) at], &s[(size_t) at],
                                                                              &m[(size_t) at], count);
            // The wide form takes whole runs of sixteen and leaves the rest to its caller: 100
            // pixels give 96, and 15 give 0.
            ASSERT_EQ (done, count - count % 16);
            const int eights = sx::edges::detail::copyWithAlphaTimesMaskAvx2 (&eight[(size_t) at], &s[(size_t) at],
                                                                              &m[(size_t) at], count);
            for (int i = eights; i < count; ++i)
            {
                const size_t p = (size_t) (at + i * 4);
                std::memcpy (&eight[p], &s[p], 4);
                // Scales the alpha in single precision and cuts off the fraction: 200 under a mask
                // value of 128 gives 100.4 and so 100. The other three bytes come over unchanged
                // from the copy above.
                eight[p] = (uint8_t) (int) ((float) s[p] * ((float) m[(size_t) (at + i)] / 255.0f));
            }
            ASSERT_EQ (0, std::memcmp (&d[(size_t) at], &eight[(size_t) at], (size_t) done * 4))
                << count << " at " << at;
            ASSERT_EQ (d[(size_t) (at + done * 4)], 7) << count << " at " << at;
        }
}

TEST_F (TransferRecordTest, KeptPicturesGiveTheSameMasksAsFreshReads)
{
    // The preview set holds just the first picture, so in a preview index 1 is read from the
    // full-size set. The kept pictures must respect that fallback too.
    installTestPack (app, { { "Inside_Edge",
                              { { "p", greyPng (3, 3, asymmetric) },
                                { "q", greyPng (4, 2,
                                                [] (int x, int y) {
                                                    return x * 50 + y;
                                                }) } } },
                            { "Inside_Edge_Preview", { { "p", greyPng (2, 2, asymmetric) } } } });
    const CompositeTransferRecord records[] = {
        { 0, 1, 1, 0, 0, 1, 1, 2, 0.9f },
        { 0, 0, 0, 1, 1, 0, 2, 0, 0.2f },
        { 1, 0, 1, 1, 0, 0, 0, 1, 0.7f },
        { 0, 1, 1, 0, 0, 1, 1, 2, 0.9f }, // the first again: its pictures were turned on copies
    };
    for (bool fullSize : { true, false })
    {
        std::vector<std::vector<uint8_t>> fresh, kept;
        // Built with no picture scope open, so these masks serve as the reference for the reads
        // that share kept pictures.
        for (const auto& r : records)
            fresh.push_back (maskValues (*build (Kind::edge, r, contextOf (5, 4, fullSize))));
        {
            const sx::edges::ScopedTransferPictures pictures;
            const sx::edges::ScopedTransferPictures nested; // changes nothing
            // This pass puts the pictures into use under the outside-edge rule. Its masks are
            // thrown away, since the next loop overwrites each entry.
            for (const auto& r : records)
                kept.push_back (maskValues (*build (Kind::outside, r, contextOf (5, 4, fullSize))));
            // Reads the same kept pictures again under the edge rule. If the first pass had
            // mirrored or turned one in place, these masks would differ from the fresh ones.
            for (size_t i = 0; i < std::size (records); ++i)
                kept[i] = maskValues (*build (Kind::edge, records[i], contextOf (5, 4, fullSize)));
        }
        EXPECT_EQ (kept, fresh) << "full size " << fullSize;
    }
}

TEST_F (TransferRecordTest, PreviewsGiveTheMasksOfFullSizeBuildsOfTheSamePictures)
{
    // The same pictures in both sets: a preview (whose whole set is decoded
    // ahead) builds the masks a full-size render does, the second time round as well.
    const auto p = greyPng (7, 5, [] (int x, int y) {
        return (x * 37 + y * 91) % 256;
    });
    const auto q = greyPng (6, 9, [] (int x, int y) {
        return (x * 53 + y * y * 17) % 256;
    });
    installTestPack (
        app, { { "Inside_Edge", { { "p", p }, { "q", q } } }, { "Inside_Edge_Preview", { { "p", p }, { "q", q } } } });
    // The second pass asks for the same masks after the pictures have been read, so a result that
    // changed once something was stored would show.
    for (int pass = 0; pass < 2; ++pass)
        for (int turn = 0; turn < 12; ++turn)
        {
            // Five shares no factor with twelve, so this runs through the twelve combinations in
            // another order and pairs each transform of the first picture with a different one for
            // the second. For turn 0 it gives 7: no horizontal flip, a vertical flip and one turn.
            const int other = (turn * 5 + 7) % 12;
            // Two horizontal flips, two vertical flips and three turns make twelve combinations,
            // each met once. The picture order and the side of the merge threshold alternate with
            // each step.
            const CompositeTransferRecord r { turn % 2, 1 - turn % 2,  turn / 3 % 2,
                                              turn / 6, other / 3 % 2, other / 6,
                                              turn % 3, other % 3,     turn % 2 == 0 ? 0.9f : 0.2f };
            const auto turned = maskValues (*build (Kind::edge, r, contextOf (613, 459, true)));
            EXPECT_EQ (maskValues (*build (Kind::edge, r, contextOf (613, 459, false))), turned)
                << "pass " << pass << " turn " << turn;
        }
}

// Follows the decoded pictures through a repeated render, a changed copy, two threads on an empty
// cache, and a new pack. The number of times the pack is opened stands in for the number of
// decodes.
TEST_F (TransferRecordTest, PicturesAreDecodedOnceAndSharedSafelyAcrossThreads)
{
    const auto ramp = [] (int x, int y) {
        return (x * 13 + y * 29) % 256;
    };
    std::vector<std::pair<juce::String, std::vector<PackPicture>>> groups;
    for (const auto& b : builders)
    {
        if (b.kind == Kind::outside) // shares the edge pictures
            continue;
        groups.push_back ({ b.fullSet, { { "a", greyPng (40, 30, ramp) }, { "b", greyPng (31, 17, asymmetric) } } });
        groups.push_back ({ b.previewSet, { { "a", greyPng (12, 9, ramp) }, { "b", greyPng (7, 5, asymmetric) } } });
    }
    installTestPack (app, groups);
    const CompositeTransferRecord records[] = { { 0, 1, 1, 0, 0, 1, 1, 2, 0.9f }, { 1, 0, 0, 1, 1, 0, 2, 0, 0.2f } };

    // One render: every kind, both sizes, each record, on its own pictures.
    const auto render = [&] {
        // Returns sixteen masks: two sizes, four builders and two records. The nesting order is
        // fixed, so two runs can be compared as whole vectors.
        std::vector<std::vector<uint8_t>> out;
        for (bool fullSize : { true, false })
            for (const auto& b : builders)
                for (const auto& r : records)
                {
                    // The image is local instead of coming from contextOf, which replaces a member
                    // of the fixture. Two threads rendering at once would swap that image out
                    // under each other.
                    SxImageRgbaBytes image (23, 19);
                    LayerRenderContext c;
                    c.current = &image;
                    c.releaseIntermediates = fullSize;
                    out.push_back (maskValues (*build (b.kind, r, c)));
                }
        return out;
    };

    auto& cache = SxDecodedPictureCache::getInstance();
    const auto start = app.packOpens.load();
    const auto alone = render();
    ASSERT_GT (app.packOpens.load(), start);
    // Remembered after the first render, so the check below counts only what the second one opens.
    const auto reads = app.packOpens.load();
    EXPECT_EQ (render(), alone);
    EXPECT_EQ (app.packOpens.load(), reads) << "a second render decodes nothing";

    // Changing a handed-out copy leaves what the next reader gets untouched.
    auto copy = SxRef<SxImageAlphaByte>::adopt (loadResourceAlphaByte ("Scratches", "a"));
    ASSERT_TRUE (copy);
    const auto before = maskValues (*copy);
    // Overwrites the returned mask completely. If the cache had handed out its own storage, the
    // next load would read 7 throughout.
    std::fill (copy->values, copy->values + copy->width * copy->height, (uint8_t) 7);
    EXPECT_EQ (maskValues (*SxRef<SxImageAlphaByte>::adopt (loadResourceAlphaByte ("Scratches", "a"))), before);

    // Two renders at once, from an empty cache, race on the first decodes.
    for (int round = 0; round < 4; ++round)
    {
        // Each round has to start empty, otherwise both threads would find the pictures there and
        // nothing would be left to race on.
        cache.clear();
        std::vector<std::vector<uint8_t>> first, second;
        std::thread a ([&] {
            first = render();
        });
        std::thread b ([&] {
            second = render();
        });
        // Both threads must end before the vectors they fill are read, and before the next round
        // clears the cache.
        a.join();
        b.join();
        EXPECT_EQ (first, alone) << round;
        EXPECT_EQ (second, alone) << round;
    }

    // A new pack is never answered from the old one's pictures.
    installTestPack (app, { { "Scratches", { { "a", flatPng (40, 30, 99) } } } });
    // The new picture has the set, the name and the size of the old one, so only its values can
    // show which pack answered.
    auto fresh = SxRef<SxImageAlphaByte>::adopt (loadResourceAlphaByte ("Scratches", "a"));
    ASSERT_TRUE (fresh);
    EXPECT_EQ (maskValues (*fresh), std::vector<uint8_t> (40 * 30, 99));
}

TEST_F (TransferRecordTest, APreviewsTurnedPicturesReadThroughTheirTransposesGiveTheTurnedReadsBytes)
{
    // Pictures of uneven sides whose values differ along both, a preview
    // larger than the output (a turned read by columns) and one smaller (a
    // turned copy), through every mirroring and turn of both pictures.
    const auto waves = [] (int x, int y) {
        return (x * 37 + y * 101 + x * y) % 251;
    };
    const auto other = [] (int x, int y) {
        return (x * x * 3 + y * 59) % 256;
    };
    for (auto [pw, ph] : { std::pair { 1000, 900 }, std::pair { 37, 23 } })
    {
        installTestPack (
            app, { { "Inside_Edge", { { "a", greyPng (60, 40, waves) }, { "b", greyPng (60, 40, other) } } },
                   { "Inside_Edge_Preview", { { "a", greyPng (pw, ph, waves) }, { "b", greyPng (pw, ph, other) } } } });
        const auto a = SxRef<SxImageAlphaByte>::adopt (loadResourceAlphaByte ("Inside_Edge_Preview", "a"));
        const auto b = SxRef<SxImageAlphaByte>::adopt (loadResourceAlphaByte ("Inside_Edge_Preview", "b"));
        ASSERT_TRUE (a && b);
        // Twelve steps: the two low bits choose the mirroring, and turn / 4 chooses the turn.
        for (int turn = 0; turn < 12; ++turn)
        {
            // The second picture takes the two flips the other way round and its turns in reverse.
            // Step 6 gives a vertical flip and one turn for the first picture, and a horizontal
            // flip and one turn for the second.
            const CompositeTransferRecord r {
                0, 1, turn & 1, (turn >> 1) & 1, (turn >> 1) & 1, turn & 1, turn / 4, 2 - turn / 4, 0.7f
            };
            // Opened before the pictures are looked up and kept until the mask is built, so that
            // both calls work within the same scope.
            const sx::edges::ScopedTransferPictures pictures;
            auto context = contextOf (800, 700, false);
            sx::edges::findRecordPictures ({ r }, context, "Inside_Edge", "Inside_Edge_Preview");
            const auto built = SxRef<SxImageAlphaByte>::adopt (sx::edges::buildTransferMask (
                r, context, "Inside_Edge", "Inside_Edge_Preview", sx::edges::MergeRule::screen));
            // The same mask in two plain steps: the first picture resized through its transform,
            // then the second merged over it. It uses pictures loaded directly, so it does not
            // rely on the transposes.
            SxImageAlphaByte plain;
            sx::reference::resizeTransformedMaskBilinear (*a, r.flipHoriz, r.flipVert, r.rotate1, plain, 800, 700);
            sx::reference::mergeResizedTransformedMask (plain, *b, r.flipHoriz2, r.flipVert2, r.rotate2,
                                                        sx::edges::MergeRule::screen);
            ASSERT_TRUE (built);
            EXPECT_EQ (maskValues (*built), maskValues (plain)) << pw << "x" << ph << " turn " << turn;
        }
        // The order matters: the rest of a preview set is decoded on another thread, which has to
        // finish before the pack goes away. The cache is cleared last, so the next size, which
        // uses the same names, is decoded anew.
        sx::edges::finishWarmingPictureSets();
        removeTestPack (app);
        SxDecodedPictureCache::getInstance().clear();
    }
}

TEST_F (TransferRecordTest, SeveralRecordsMergedTogetherGiveEachRecordsMaskJoinedInOrderOnAnyThreadCount)
{
    // Pictures of differing sizes: turned ones read through a turned copy
    // (small full-size pictures) or by columns (the big one, where the
    // records fall back to separate walks); index 9 lies outside both sets.
    const auto waves = [] (int x, int y) {
        return (x * 37 + y * 101 + x * y) % 251;
    };
    const auto other = [] (int x, int y) {
        return (x * x * 3 + y * 59) % 256;
    };
    installTestPack (app, { { "Inside_Edge",
                              { { "a", greyPng (60, 40, waves) },
                                { "b", greyPng (45, 70, other) },
                                { "c", greyPng (1000, 900, waves) } } },
                            { "Inside_Edge_Preview",
                              { { "a", greyPng (300, 200, waves) },
                                { "b", greyPng (37, 23, other) },
                                { "c", greyPng (1000, 900, other) } } } });
    using sx::edges::MergeRule;
    struct Case
    {
        const char* what;
        bool fullSize;
        std::vector<sx::edges::TransferMaskPart> parts;
    };
    const std::vector<Case> cases = {
        { "two previews",
          false,
          { { { 0, 1, 1, 0, 0, 1, 1, 2, 0.0f }, MergeRule::screen },
            { { 2, 0, 0, 1, 1, 1, 2, 0, 0.0f }, MergeRule::multiply } } },
        { "four previews, missing pictures",
          false,
          { { { 9, 1, 0, 0, 1, 0, 0, 1, 0.0f }, MergeRule::subtract },
            { { 1, 9, 1, 1, 0, 0, 2, 2, 0.0f }, MergeRule::subtractInverted },
            { { 2, 2, 0, 0, 1, 1, 1, 1, 0.0f }, MergeRule::screen },
            { { 0, 2, 1, 1, 0, 1, 0, 2, 0.0f }, MergeRule::subtract } } },
        { "full size, turned copies",
          true,
          { { { 0, 1, 1, 0, 1, 1, 1, 2, 0.0f }, MergeRule::multiply },
            { { 1, 0, 0, 1, 0, 0, 2, 1, 0.0f }, MergeRule::subtract },
            { { 0, 0, 0, 0, 1, 0, 0, 0, 0.0f }, MergeRule::screen } } },
        { "full size, by columns",
          true,
          { { { 0, 1, 0, 0, 0, 0, 1, 0, 0.0f }, MergeRule::screen },
            { { 2, 1, 1, 0, 0, 0, 2, 1, 0.0f }, MergeRule::subtract } } },
    };
    // Loads what a record's index should lead to, or a null handle when the index lies outside the
    // three pictures.
    auto picture = [] (bool fullSize, int index) {
        const char* names[] = { "a", "b", "c" };
        return index >= 0 && index < 3 ? SxRef<SxImageAlphaByte>::adopt (
                   loadResourceAlphaByte (fullSize ? "Inside_Edge" : "Inside_Edge_Preview", names[index]))
                                       : SxRef<SxImageAlphaByte>();
    };
    const int w = 800, h = 700;
    for (const auto& c : cases)
    {
        // Each record's mask in the plain steps, joined by a screen in order.
        SxRef<SxImageAlphaByte> expected;
        for (size_t i = 0; i < c.parts.size(); ++i)
        {
            const auto& r = c.parts[i].record;
            const auto a = picture (c.fullSize, r.edge1), b = picture (c.fullSize, r.edge2);
            // If the first picture is missing, the resize below is skipped and this new mask
            // stands in for it.
            const auto mask = SxRef<SxImageAlphaByte>::adopt (new SxImageAlphaByte (w, h));
            if (a)
                sx::reference::resizeTransformedMaskBilinear (*a, r.flipHoriz, r.flipVert, r.rotate1, *mask, w, h);
            sx::reference::mergeResizedTransformedMask (*mask, b ? *b : SxImageAlphaByte(), r.flipHoriz2, r.flipVert2,
                                                        r.rotate2, c.parts[i].rule);
            // The first mask becomes the one the others are joined into. The order counts, because
            // the screen cuts off fractions: by the formula in the merge test, 2 and 2 joined
            // first and then 100 give 101, while joining 2 with the result of 2 and 100 gives 102.
            if (i == 0)
                expected = mask;
            else
                sx::edges::mergeMasks (*expected, *mask, MergeRule::screen);
        }
        // Splitting the work differently must not change a byte, so each count is compared with
        // the same expected mask. The 0 is also the setting put back after the loop.
        for (int threads : { 1, 2, 3, 4, 0 })
        {
            sx::setStripThreadLimit (threads);
            const sx::edges::ScopedTransferPictures pictures;
            const auto built = SxRef<SxImageAlphaByte>::adopt (sx::edges::buildMergedTransferMasks (
                c.parts, contextOf (w, h, c.fullSize), "Inside_Edge", "Inside_Edge_Preview", MergeRule::screen));
            ASSERT_TRUE (built) << c.what;
            EXPECT_EQ (maskValues (*built), maskValues (*expected)) << c.what << ", " << threads << " threads";
        }
        // Puts the setting back, so a limit chosen here does not carry over into later tests.
        sx::setStripThreadLimit (0);
    }
    // With no records there is nothing to size or fill, and the result is a null pointer, so there
    // is no reference to release.
    EXPECT_EQ (sx::edges::buildMergedTransferMasks ({}, contextOf (w, h, false), "Inside_Edge", "Inside_Edge_Preview",
                                                    MergeRule::screen),
               nullptr);
    sx::edges::finishWarmingPictureSets();
    SxDecodedPictureCache::getInstance().clear();
}

// Counts pack openings to show when pictures are decoded: a full-size render reads what its record
// names, and a first preview brings in the rest of its set from another thread.
TEST_F (TransferRecordTest, AFirstPreviewDecodesItsWholeSetOnceAndAFullSizeRenderOnlyItsOwn)
{
    const auto ramp = [] (int x, int y) {
        return (x * 11 + y * 3) % 256;
    };
    std::vector<PackPicture> full, preview;
    for (const char* name : { "a", "b", "c", "d", "e" })
    {
        full.push_back ({ name, greyPng (30, 20, ramp) });
        preview.push_back ({ name, greyPng (9, 6, ramp) });
    }
    // The preview set is one picture short: its last index reads the full-size picture.
    preview.pop_back();
    installTestPack (app, { { "Inside_Edge", full }, { "Inside_Edge_Preview", preview } });
    auto& cache = SxDecodedPictureCache::getInstance();
    // Looks up one record's pictures inside a scope that ends with the call, and returns the
    // number of openings so far. What a later call still finds must therefore be held outside that
    // scope.
    const auto find = [&] (const CompositeTransferRecord& r, bool fullSize) {
        const sx::edges::ScopedTransferPictures pictures;
        sx::edges::findRecordPictures ({ r }, contextOf (12, 8, fullSize), "Inside_Edge", "Inside_Edge_Preview");
        return app.packOpens.load();
    };
    // The first record names one picture twice, so it should cost one opening. The later one names
    // preview 2 and index 4, which the shortened preview set lacks.
    const CompositeTransferRecord first { 1, 1, 0, 0, 0, 0, 0, 0, 0.9f }, later { 2, 4, 1, 0, 0, 1, 0, 0, 0.2f };

    // Each picture decoded from the pack opens it once, its directory aside.
    loadResourcePackDirectory();
    // Taken after the directory has been read, so that the opening needed for it is not counted as
    // a picture.
    const auto start = app.packOpens.load();
    EXPECT_EQ (find (first, true), start + 1) << "a full-size render reads only its records' pictures";
    // A lower bound only: the other thread may already have opened more by the time the count is
    // read.
    EXPECT_GE (find (first, false), start + 2) << "the preview's own picture is there when it returns";
    // The rest of the set comes on a thread of its own: four previews and the
    // missing one's full-size picture (and, made from them, their
    // transposes, which open nothing).
    for (int i = 0; i < 20000 && app.packOpens.load() < start + 6; ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    EXPECT_EQ (app.packOpens.load(), start + 6);
    EXPECT_EQ (find (later, false), start + 6);
    // Above the size whose reduced pictures are kept, so only pictures could
    // be decoded; a turned record reads a transpose.
    const CompositeTransferRecord turned { 3, 4, 0, 1, 1, 0, 1, 2, 0.7f };
    for (const auto& r : { later, turned })
    {
        // The builder returns a raw pointer with a reference that belongs to the caller. Only the
        // openings matter here, so the mask is released at once without being read.
        SxImageAlphaByte* mask = sx::edges::buildTransferMask (r, contextOf (800, 700, false), "Inside_Edge",
                                                               "Inside_Edge_Preview", sx::edges::MergeRule::screen);
        mask->decRef();
    }
    EXPECT_EQ (app.packOpens.load(), start + 6) << "a later edge's mask waits for no decode";

    // A set is decoded ahead once: what the store lets go later is read on demand again.
    cache.clear();
    // Two more openings: preview 2 and the full-size picture for index 4. Decoding the whole set
    // ahead again would have cost up to six.
    EXPECT_EQ (find (later, false), start + 8);
}
