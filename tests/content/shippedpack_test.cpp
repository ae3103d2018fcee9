// The resource pack the build ships, read back through the core reader:
// every group the layers look up, with the sizes, polarity and pairings
// they rely on.
#include <gtest/gtest.h>

#include "core/GenericAppComponent.h"
#include "core/SxImageLoader.h"
#include "core/SxParallel.h"
#include "core/SxResourcePack.h"
#include "core/SxSmartPtr.h"
#include "layers/gpu/GPUColourReference.h"

#include <cmath>
#include <mutex>

namespace
{
// Puts the shipped pack behind the resource reader for one test at a time. The reader's directory
// outlives a single test, so it is reset on the way in and on the way out.
class ShippedPack : public ::testing::Test
{
protected:
    struct Host : GenericAppComponent
    {
        // Opens a new stream on each call; release() hands it to the caller, and a file that does
        // not open gives null.
        juce::InputStream* getResourcePackOverride() override
        {
            auto stream = std::make_unique<juce::FileInputStream> (juce::File (SX_CONTENT_PACK_FILE));
            return stream->openedOk() ? stream.release() : nullptr;
        }
    };
    void SetUp() override
    {
        host = std::make_unique<Host>();
        resetResourcePackDirectory();
        // A pack that was not built stops the test here and prints its path, instead of failing
        // later as a wrong item count.
        ASSERT_TRUE (juce::File (SX_CONTENT_PACK_FILE).existsAsFile()) << SX_CONTENT_PACK_FILE;
    }
    void TearDown() override
    {
        // Reset while the host still exists, so that no directory read through it is left for the
        // next test.
        resetResourcePackDirectory();
        host.reset();
    }
    std::unique_ptr<Host> host;
};

using Mask = SxRef<SxImageAlphaByte>;

// Holds null when the item cannot be loaded, so the tests check get() before reading pixels.
Mask mask (const juce::String& group, const juce::String& item) { return Mask::adopt (loadResourceAlphaByte (group, item)); }

// Box averages on an n x n grid, whatever the mask's size.
std::vector<double> reduced (const SxImageAlphaByte& m, int n)
{
    // A pixel goes to cell y * n / height, x * n / width: with a side of 3072 and n = 128, each
    // cell averages 24 x 24 pixels and row 3071 falls in cell 127. The mask must be at least n
    // pixels each way, or some cells would stay empty and divide by zero.
    std::vector<double> sum ((size_t) n * (size_t) n), count ((size_t) n * (size_t) n);
    for (int y = 0; y < m.getHeight(); ++y)
        for (int x = 0; x < m.getWidth(); ++x)
        {
            const size_t i = (size_t) (y * n / m.getHeight()) * (size_t) n + (size_t) (x * n / m.getWidth());
            sum[i] += m.getLinePointer (y)[x];
            count[i] += 1;
        }
    for (size_t i = 0; i < sum.size(); ++i)
        sum[i] /= count[i];
    return sum;
}

// Gives the mean absolute difference in grey levels, from 0 to 255. Both grids must be non-empty
// and made with the same n, since the second is read by the first one's indices.
double meanDifference (const std::vector<double>& a, const std::vector<double>& b)
{
    double d = 0;
    for (size_t i = 0; i < a.size(); ++i)
        d += std::fabs (a[i] - b[i]);
    return d / (double) a.size();
}

// Selects which pixel checks a group gets in the first test below.
enum class Polarity
{
    edge,   // white middle, black outermost ring
    light,  // a light ground with dark marks
    height, // a seamless height map
    colour  // lookups and thumbnails: checked elsewhere
};

// What one group must hold: the number of items, the side of its square images in pixels, and the
// stems of its first and last item.
struct GroupSpec
{
    const char* name;
    int count, side;
    const char* first;
    const char* last;
    const char* preview; // the group of the same items reduced, or null
    Polarity polarity;
};

// Indices are stored by projects and presets: these pin each group's order.
const GroupSpec shipped[] = {
    { "Inside_Edge", 32, 3072, "Torn_01", "FilmFrame_08", "Inside_Edge_Preview", Polarity::edge },
    { "Texture", 20, 2048, "Aged_01", "LightLeak_06", "Texture_Preview", Polarity::light },
    { "Scratches", 12, 3072, "Scratches_01", "Scratches_12", "Scratches_Preview", Polarity::light },
    { "Paper_Texture_Maps", 16, 2048, "Texture01_t", "Texture16_t", nullptr, Polarity::height },
    { "Ostlen_Generic", 24, 512, "LUT_1", "LUT_24", nullptr, Polarity::colour },
    { "Ostlen_BW", 12, 512, "LUT_1", "LUT_12", nullptr, Polarity::colour },
};

// A group that holds the items of another at a smaller size, with the same stems in the same
// order.
struct Companion
{
    const char* group;
    const char* of;
    int side;
};

const Companion companions[] = {
    { "Inside_Edge_Preview", "Inside_Edge", 1280 },
    { "Texture_Preview", "Texture", 1280 },
    { "Scratches_Preview", "Scratches", 1280 },
    { "Thumbnail_Paper_Texture_Maps", "Paper_Texture_Maps", 200 },
    { "Thumbnail_Ostlen_Generic", "Ostlen_Generic", 200 },
    { "Thumbnail_Ostlen_BW", "Ostlen_BW", 200 },
};
} // namespace

// Each group is checked from the outside in: the names and their order, the size of every item,
// the pixels its polarity asks for, then the items against each other and against their previews.
TEST_F (ShippedPack, GroupsHoldWhatTheirLayersRead)
{
    EXPECT_EQ (getResourcePackVersion(), 1);
    for (const auto& spec : shipped)
    {
        SCOPED_TRACE (spec.name);
        // Passing false returns the stems, without extensions, which is how the layers look items
        // up.
        const auto names = getResourceGroupNames (spec.name, false);
        // Must hold before front() and back() are read.
        ASSERT_EQ ((int) names.size(), spec.count);
        EXPECT_EQ (names.front(), spec.first);
        EXPECT_EQ (names.back(), spec.last);

        // Only the 128 x 128 averages are kept for the comparison at the end. Keeping the full
        // masks of the largest group would take 32 * 3072 * 3072 bytes, about 302 MB.
        std::vector<std::vector<double>> smalls;
        for (const auto& name : names)
        {
            SCOPED_TRACE (name);
            const auto m = mask (spec.name, name);
            ASSERT_NE (m.get(), nullptr);
            ASSERT_EQ (m->getWidth(), spec.side);
            ASSERT_EQ (m->getHeight(), spec.side);
            const int S = spec.side;
            smalls.push_back (reduced (*m, 128));
            if (spec.polarity == Polarity::edge)
            {
                // Both start at the value that passes and can only get worse: the brightest border
                // pixel must still be 0, and the darkest sample in the central half must still be
                // 255. With a side of 3072 the middle is sampled from 768 up to 2303, every 7th
                // pixel.
                int outer = 0, middle = 255;
                for (int i = 0; i < S; ++i)
                    outer = std::max ({ outer, (int) m->getLinePointer (0)[i], (int) m->getLinePointer (S - 1)[i],
                                        (int) m->getLinePointer (i)[0], (int) m->getLinePointer (i)[S - 1] });
                for (int y = S / 4; y < 3 * S / 4; y += 7)
                    for (int x = S / 4; x < 3 * S / 4; x += 7)
                        middle = std::min (middle, (int) m->getLinePointer (y)[x]);
                EXPECT_EQ (outer, 0) << "the rim cuts to the paper";
                EXPECT_EQ (middle, 255) << "the middle keeps the picture";
            }
            if (spec.polarity == Polarity::light)
            {
                // Every third pixel in both directions is enough for a median.
                std::vector<int> histogram (256);
                for (int y = 0; y < S; y += 3)
                    for (int x = 0; x < S; x += 3)
                        ++histogram[m->getLinePointer (y)[x]];
                int seen = 0, median = 0;
                // The number of samples, with the side divided by 3 and rounded up: 2048 gives 683
                // a row, 466489 in all.
                const int total = ((S + 2) / 3) * ((S + 2) / 3);
                // Walks up the grey levels until half of the samples are covered. The histogram
                // adds up to total, so the walk ends at level 255 at the latest.
                while (seen + histogram[(size_t) median] < total / 2)
                    seen += histogram[(size_t) median++];
                EXPECT_GT (median, 200) << "a light ground";
                // At least one cell average must drop below 250, so a single dark pixel is not
                // enough to count as a mark.
                EXPECT_LT (*std::min_element (smalls.back().begin(), smalls.back().end()), 250.0) << "with marks";
            }
            if (spec.polarity == Polarity::height)
            {
                // Across the wrap, neighbours differ no more than inside the tile.
                double across = 0, inside = 0;
                // Sums the steps from the last column to the first and from the last row to the
                // first, and beside them the steps between two neighbouring columns and rows in
                // the middle.
                for (int i = 0; i < S; ++i)
                {
                    across += std::abs (m->getLinePointer (i)[S - 1] - m->getLinePointer (i)[0]) + std::abs (m->getLinePointer (S - 1)[i] - m->getLinePointer (0)[i]);
                    inside += std::abs (m->getLinePointer (i)[S / 2] - m->getLinePointer (i)[S / 2 + 1]) + std::abs (m->getLinePointer (S / 2)[i] - m->getLinePointer (S / 2 + 1)[i]);
                }
                // Both sums run over 2 * S pairs, so S * 0.5 allows a quarter of a grey level per
                // pair on top of the 30 percent. Without it, a nearly flat map could fail on
                // rounding alone.
                EXPECT_LT (across, inside * 1.3 + S * 0.5) << "seamless";
            }
        }
        // No two items are near copies of each other.
        for (size_t a = 0; a < smalls.size(); ++a)
            for (size_t b = a + 1; b < smalls.size(); ++b)
                EXPECT_GT (meanDifference (smalls[a], smalls[b]), 1.0) << names[a] << " and " << names[b];

        // Item and preview are brought to the same 64 x 64 grid: a cell covers 48 pixels a side in
        // a 3072 item and 20 in a 1280 preview, so the sizes do not matter.
        if (spec.preview != nullptr)
            for (const auto& name : names)
            {
                const auto full = mask (spec.name, name), preview = mask (spec.preview, name);
                ASSERT_NE (preview.get(), nullptr) << name;
                EXPECT_LT (meanDifference (reduced (*full, 64), reduced (*preview, 64)), 2.0) << name << ": the preview is the item reduced";
            }
    }
}

// A stored index or stem has to pick the same item in a group and in its companion, so the two
// lists must be equal in order as well as in content.
TEST_F (ShippedPack, CompanionGroupsShareIndexAndStem)
{
    for (const auto& c : companions)
    {
        SCOPED_TRACE (c.group);
        const auto names = getResourceGroupNames (c.group, false);
        EXPECT_EQ (names, getResourceGroupNames (c.of, false));
        for (const auto& name : names)
        {
            // An image that fails to load has a width and height of 0, which the size checks
            // report.
            const auto image = loadResourceImage (c.group, name);
            EXPECT_EQ (image.getWidth(), c.side) << name;
            EXPECT_EQ (image.getHeight(), c.side) << name;
        }
    }
    // Stems are what lists highlight and the canvas looks up.
    for (const auto& spec : shipped)
    {
        // Sorted so that equal names become neighbours, which is what adjacent_find looks for.
        auto names = getResourceGroupNames (spec.name, false);
        std::sort (names.begin(), names.end());
        EXPECT_EQ (std::adjacent_find (names.begin(), names.end()), names.end()) << spec.name;
        for (const auto& name : names)
            EXPECT_FALSE (name.containsAnyOf (" \t\"")) << name;
    }
}

TEST_F (ShippedPack, PaperDepthsAndTheCanvasDefault)
{
    const auto names = getResourceGroupNames ("Paper_Texture_Maps", false);
    EXPECT_NE (std::find (names.begin(), names.end(), "Texture06_t"), names.end()) << "the canvas default";
    EXPECT_EQ (std::find (names.begin(), names.end(), "mint"), names.end()) << "the default a stored project lacks stays absent";
    for (const auto& name : names)
    {
        // An item without a depth has an empty text, which reads as 0 and fails the lower limit.
        const int depth = getResourceOptionData ("Paper_Texture_Maps", name).getIntValue();
        EXPECT_GE (depth, 20) << name;
        EXPECT_LE (depth, 200) << name;
    }
    // A name that is not in the group must give an empty text, not the value of some other item.
    EXPECT_EQ (getResourceOptionData ("Paper_Texture_Maps", "mint"), "");
}

// First the neutral lookup is held against the identity, as bytes and through the sampling rule.
// Then every lookup is checked for what its group promises: opaque, grey only in the black and
// white group, and different from the identity unless it is the neutral one.
TEST_F (ShippedPack, LookupsMapTheColourCube)
{
    const auto identity = sx::gpu::makeIdentityLookupImage();
    // Lists a lookup's pixels row by row as alpha, red, green, blue, the order in which the
    // comparisons below index them.
    auto argbOf = [] (const juce::String& group, const juce::String& item) {
        const auto image = loadResourceImage (group, item);
        std::vector<uint8_t> out;
        const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto c = data.getPixelColour (x, y);
                out.insert (out.end(), { c.getAlpha(), c.getRed(), c.getGreen(), c.getBlue() });
            }
        return out;
    };
    const auto neutral = argbOf ("Ostlen_Generic", "LUT_24");
    EXPECT_EQ (neutral, identity) << "the neutral grade is the identity lookup";

    // Through the GPU's sampling rule, every colour comes back within 1.
    std::vector<uint8_t> inputs;
    // 255 divides by both 5 and 3, so black and full intensity are reached in each channel. That
    // makes 52 * 86 * 256 = 1144832 colours.
    for (int r = 0; r < 256; r += 5)
        for (int g = 0; g < 256; g += 3)
            for (int b = 0; b < 256; b += 1)
                inputs.insert (inputs.end(), { 255, (uint8_t) r, (uint8_t) g, (uint8_t) b });
    const auto out = sx::gpu::referenceLookup (inputs, neutral, 1.0f);
    // Taken over all four channels, so a changed alpha counts as well. The bytes are widened to
    // int before subtracting, so a negative difference is not wrapped.
    int worst = 0;
    for (size_t i = 0; i < inputs.size(); ++i)
        worst = std::max (worst, std::abs (out[i] - inputs[i]));
    EXPECT_LE (worst, 1);

    for (const char* group : { "Ostlen_Generic", "Ostlen_BW" })
        for (const auto& name : getResourceGroupNames (group, false))
        {
            const auto pixels = argbOf (group, name);
            // The loop reads the identity by the same index, so the sizes must be equal first.
            ASSERT_EQ (pixels.size(), identity.size()) << name;
            // The first two must hold for all pixels, so they start true; the third needs just one
            // pixel and starts false.
            bool opaque = true, grey = true, changes = false;
            for (size_t i = 0; i < pixels.size(); i += 4)
            {
                opaque = opaque && pixels[i] == 255;
                grey = grey && pixels[i + 1] == pixels[i + 2] && pixels[i + 2] == pixels[i + 3];
                // Compares the red channel only, by more than 8 levels: a red of 100 moved to 109
                // counts as a look, 108 does not.
                changes = changes || std::abs (pixels[i + 1] - identity[i + 1]) > 8;
            }
            EXPECT_TRUE (opaque) << group << " " << name;
            // Works in both directions: a colour lookup without a single coloured pixel fails just
            // as a tinted black and white one does.
            EXPECT_EQ (grey, juce::String (group) == "Ostlen_BW") << group << " " << name;
            EXPECT_EQ (changes, ! (juce::String (group) == "Ostlen_Generic" && name == "LUT_24")) << group << " " << name << " is a look";
        }
}

TEST_F (ShippedPack, EveryPictureMasksByteForByteAsItsColourDecodeDoes)
{
    // The masks are decoded straight to one byte (grey pictures) or from the
    // reader's pixels (opaque colour ones); the reference goes the old way,
    // through the framework's premultiplied image and (R + G + B) / 3.
    std::vector<std::pair<juce::String, juce::String>> items;
    for (const auto& spec : shipped)
        for (const auto* group : { spec.name, spec.preview })
            if (group != nullptr)
                for (const auto& name : getResourceGroupNames (group, false))
                    items.emplace_back (group, name);
    for (const auto& c : companions)
        for (const auto& name : getResourceGroupNames (c.group, false))
            items.emplace_back (c.group, name);
    // Keeps the test from passing on empty name lists. The tables come to 116 items, 64 previews
    // and 116 companions, 296 in all.
    ASSERT_GT (items.size(), 100u);

    // Guards the list of differing names, which several threads append to. The workers only
    // collect names; the one assertion is made after they are done.
    std::mutex lock;
    std::vector<juce::String> different;
    sx::parallelRows (0, (int) items.size(), 1, [&] (int first, int end) {
        for (int i = first; i < end; ++i)
        {
            const auto& [group, name] = items[(size_t) i];
            const auto got = mask (group, name);
            const SxImageRgbaBytes colour (loadResourceImage (group, name));
            // Size and null are settled first, and the pixel loop runs only while this holds, so a
            // mask that failed to load is never read. The width check keeps two empty pictures
            // from counting as equal.
            bool same = got.get() != nullptr && got->getWidth() == colour.getWidth()
                        && got->getHeight() == colour.getHeight() && colour.getWidth() > 0;
            const uint8_t* p = colour.getPixels();
            // Byte 0 of each pixel is left out of the average, which covers the three after it.
            // The division drops the remainder: 10, 20 and 31 give 61 / 3 = 20. The loop stops at
            // the first difference.
            for (size_t k = 0, n = (size_t) colour.getWidth() * (size_t) colour.getHeight(); same && k < n; ++k, p += 4)
                same = got->getValues()[k] == (uint8_t) ((p[1] + p[2] + p[3]) / 3);
            if (! same)
            {
                // Taken only to add a name, so the pictures themselves are compared in parallel.
                const std::lock_guard<std::mutex> g (lock);
                different.push_back (group + "/" + name);
            }
        }
    });
    EXPECT_TRUE (different.empty()) << juce::StringArray (different.data(), (int) different.size()).joinIntoString (", ");
}
