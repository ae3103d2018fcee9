// Texture and Scratches: seeded records, their merge into the cached mask,
// the colour styles through the layer against the formulas, the stored form
// and bad values in it, the personal lists and the settings page.
#include "core/SxKeyValueStore.h"
#include "core/SxPixelWord.h"
#include "core/SxPropertySet.h"
#include "core/SxRandom.h"
#include "effects/edges/EffectUserItems.h"
#include "effects/support/ScratchEffect.h"
#include "effects/support/TextureEffect.h"
#include "tests/core/TextureStyleReference.h"
#include "tests/effects/EdgeTestPack.h"
#include "tests/effects/SupportTestKit.h"
#include "tests/support/RecordingLayerCallback.h"
#include "ui/kit/base/SxLabel.h"
#include "ui/kit/controls/SxColorPickerStandAlone.h"
#include "ui/kit/controls/SxLabelSlider.h"
#include "ui/kit/lists/GenericImageList.h"
#include "ui/kit/tabs/SxMainTabComponent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <set>

using namespace sx::test;

namespace
{
// Both layer pointers of the context aim at the caller's picture without owning it, so below has
// to outlive the context. The fullSize switch travels in releaseIntermediates: the mask values
// expected further down show that true makes the layer read the full-size sets and false the
// "_Preview" sets.
LayerRenderContext contextOver (SxImageRgbaBytes& below, bool fullSize = false)
{
    LayerRenderContext context;
    context.current = context.base = &below;
    context.releaseIntermediates = fullSize;
    context.rectangle = SxKernelRect::ofSize (below.getWidth(), below.getHeight());
    return context;
}

// Renders layer over below and copies the result out, so two renders can be compared even when the
// layer reuses its image. A null result becomes an empty vector, which then fails the callers'
// size or byte comparisons instead of crashing here.
std::vector<uint8_t> renderBytes (TextureLayerBase& layer, SxImageRgbaBytes& below, bool fullSize = false)
{
    auto context = contextOver (below, fullSize);
    // The tests write the layer's fields directly, so nothing else has told the layer that its
    // last result is stale.
    layer.setDirty (true);
    auto* out = layer.getRenderedImage (context);
    return out != nullptr ? bytesOf (*out) : std::vector<uint8_t>();
}

/** The record whose mask is picture first times picture second. */
CompositeTransferRecord product (int first, int second)
{
    CompositeTransferRecord r;
    r.edge1 = first;
    r.edge2 = second;
    // At 1 the two pictures are multiplied. With white as the second picture the product is the
    // first one unchanged: product (1, 2) gives 128 * 255 / 255 = 128, so a test can choose a flat
    // mask value by index.
    r.mergeOrMultiply = 1.0f;
    return r;
}

/** Equal fields; mergeOrMultiply as far as its six stored digits go. */
bool sameRecords (const std::vector<CompositeTransferRecord>& a, const std::vector<CompositeTransferRecord>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
    {
        auto x = a[i];
        // Taking over the other side's weight removes that field from the comparison below, so !=
        // reports a difference in the remaining fields; the weight itself is then checked against
        // a tolerance of 0.00001.
        x.mergeOrMultiply = b[i].mergeOrMultiply;
        if (x != b[i] || std::abs (a[i].mergeOrMultiply - b[i].mergeOrMultiply) > 1.0e-5f)
            return false;
    }
    return true;
}

// Searches depth first, testing a component before its children, and returns the first match in
// child order. The root itself can match, a null root gives null, and the caller gets a pointer it
// does not own.
juce::Component* findNamed (juce::Component* root, const juce::String& name)
{
    if (root == nullptr)
        return nullptr;
    if (root->getName() == name)
        return root;
    for (auto* child : root->getChildren())
        if (auto* found = findNamed (child, name))
            return found;
    return nullptr;
}

// The picker is faded in and out, so the visible flag alone is not enough: a component can be
// visible with an alpha of 0. A picker that does not exist counts as not shown. isVisible reads
// the component's own flag, so this works on a page that is not on screen.
bool pickerShown (SxColorPickerStandAlone* p)
{
    return p != nullptr && p->isVisible() && p->getAlpha() > 0.0f;
}

// Shared ground for the tests below: an app with a small picture pack, a recording callback and
// one 23 by 17 photo. The app, the callback and the layers refer to photo by address, so the
// layers are locals of the test bodies and end before the fixture does.
class TextureLayerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        app.sourceImage = &photo;
        callback.sourceImage = &photo;
        // The formula gives the same bytes on each run, and k shifts them by 53 per step, so the
        // two noise pictures differ in content as well as in shape. Reproducible input is what
        // lets the tests compare whole renders byte for byte.
        auto noise = [] (int w, int h, int k) {
            return greyPng (w, h, [=] (int x, int y) { return (x * 37 + y * 91 + k * 53 + (x * y) % 17) & 255; });
        };
        // Pictures 0 to 3 are flat (0, 128, 255, 100 / 200), 4 and 5 noise;
        // the previews' picture 3 is flat 40, so a render tells the sets apart.
        auto group = [&] (int flat3) {
            // The position in this list is the index that edge1 and edge2 of a record use. Six
            // entries make 0 to 5 the valid range, which the seed test checks and the bad-value
            // test leaves on purpose.
            return std::vector<PackPicture> { { "p0", flatPng (8, 8, 0) },     { "p1", flatPng (8, 8, 128) },
                                              { "p2", flatPng (8, 8, 255) },   { "p3", flatPng (8, 8, flat3) },
                                              { "p4", noise (16, 12, 1) },     { "p5", noise (12, 16, 2) } };
        };
        // Texture and scratches differ at picture 3 as well, 100 against 200, so a layer that read
        // the other kind's set would give a wrong mask value.
        installTestPack (app, { { "Texture", group (100) },
                                { "Texture_Preview", group (40) },
                                { "Scratches", group (200) },
                                { "Scratches_Preview", group (40) } });
    }
    void TearDown() override
    {
        // photo is declared after app and is therefore destroyed before it; clearing the pointer
        // keeps app from holding the address of a dead picture.
        app.sourceImage = nullptr;
        removeTestPack (app);
    }

    // Returns a layer wired to the fixture's callback and photo. Its records are not filled in
    // here: the tests read transfers after a first render, which is where a layer with an empty
    // list draws them from its seed.
    template <class L>
    std::unique_ptr<L> makeLayer()
    {
        auto layer = std::make_unique<L>();
        layer->setLayerCallback (&callback);
        layer->setSourceImage (&photo, false);
        return layer;
    }

    TestAppComponent app;
    RecordingLayerCallback callback;
    SxImageRgbaBytes photo = makeTestPhoto (23, 17);
};
} // namespace

TEST_F (TextureLayerTest, FreshSeedsDrawOneOrTwoTexturesAndOneToThreeScratchesTheSameEachTime)
{
    std::set<size_t> textureCounts, scratchCounts;
    for (int i = 0; i < 40; ++i)
    {
        // Steps from 0.003 to 0.978, so the seeds stay inside 0 to 1 and miss both ends. They are
        // fixed, which makes the counts collected below the same on each run.
        const float seed = (float) i / 40.0f + 0.003f;
        auto texture = makeLayer<TextureEffect>();
        auto scratch = makeLayer<ScratchEffect>();
        // The seed has to be in place before the first render, because that render turns it into
        // records.
        texture->seed = scratch->seed = seed;
        const auto first = renderBytes (*texture, photo);
        renderBytes (*scratch, photo);
        textureCounts.insert (texture->transfers.size());
        scratchCounts.insert (scratch->transfers.size());

        // A new layer of the same seed draws the same records and bytes.
        auto again = makeLayer<TextureEffect>();
        again->seed = seed;
        // Strength and style also shape the bytes. Copying them leaves the seed-drawn records as
        // the thing under test.
        again->strength = texture->strength;
        again->colorStyle = texture->colorStyle;
        ASSERT_EQ (renderBytes (*again, photo), first) << seed;
        ASSERT_EQ (again->transfers, texture->transfers);
        for (const auto& r : scratch->transfers)
        {
            // Six pictures per set, so an index of 6 would already be one past the end.
            EXPECT_TRUE (r.edge1 >= 0 && r.edge1 < 6 && r.edge2 >= 0 && r.edge2 < 6);
            EXPECT_TRUE (r.rotate1 >= 0 && r.rotate1 <= 2);
        }
    }
    // Comparing whole sets checks two things at once: no other count turned up, and each allowed
    // count did turn up within the 40 seeds.
    EXPECT_EQ (textureCounts, (std::set<size_t> { 1, 2 }));
    EXPECT_EQ (scratchCounts, (std::set<size_t> { 1, 2, 3 }));

    // Randomising offers only the Mask and Color styles, at a middle strength.
    TextureEffect layer;
    std::set<int> styles;
    for (int i = 0; i < 60; ++i)
    {
        // A record is put in before each round, so the check for an empty list shows that
        // randomize cleared it rather than that it was empty all along.
        layer.transfers.push_back (product (0, 1));
        layer.randomize();
        styles.insert (layer.colorStyle);
        EXPECT_TRUE (layer.transfers.empty());
        EXPECT_GE (layer.strength, 0.45f);
        EXPECT_LE (layer.strength, 0.8f);
    }
    EXPECT_EQ (styles, (std::set<int> { 0, 1 }));
    // The tint goes back to opaque white at full strength, whatever style was picked.
    EXPECT_EQ (layer.textureColor, sx::makePixelWord (255, 255, 255, 255));
    EXPECT_EQ (layer.textureColorStrength, 1.0f);
}

// Two records per layer, each reduced to a flat value by the white second picture, leave the way
// the layer combines its records as the one unknown.
TEST_F (TextureLayerTest, TexturesScreenAndScratchesMultiplyTheirRecordMasks)
{
    auto texture = makeLayer<TextureEffect>();
    auto scratch = makeLayer<ScratchEffect>();
    for (TextureLayerBase* layer : { (TextureLayerBase*) texture.get(), (TextureLayerBase*) scratch.get() })
    {
        // A list that is already filled is used as it stands; the render does not replace it with
        // records drawn from the seed.
        layer->transfers = { product (3, 2), product (1, 2) };
        renderBytes (*layer, photo, true);
    }
    // Full-size pictures: 100 (texture) or 200 (scratches) with 128.
    auto only = [] (const SxImageAlphaByte* m) {
        // Collects the distinct values of a mask. A set of one element proves that the mask is
        // flat over its whole area, so one comparison covers value and uniformity. The mask must
        // not be null.
        std::set<int> v;
        for (int i = 0; i < m->width * m->height; ++i)
            v.insert (m->values[i]);
        return v;
    };
    // Screen of 100 and 128: 100 + 128 * (255 - 100) / 255 = 100 + 77 in whole numbers, so 177.
    // Multiplying would have given about 50.
    EXPECT_EQ (only (texture->getTextureMask()), (std::set<int> { 100 + 128 * 155 / 255 }));
    // Product of 200 and 128: 200 * 128 / 255 = 100.39, cut to 100. A screen would have ended
    // above 200.
    EXPECT_EQ (only (scratch->getTextureMask()), (std::set<int> { (int) (200 * (128 / 255.0f)) }));
    EXPECT_EQ (texture->getTextureMask()->width, 23);
    EXPECT_EQ (texture->getTextureMask()->height, 17);

    // A preview of the same size reads the preview pictures, not the kept mask.
    renderBytes (*texture, photo, false);
    // Picture 3 is 40 in the preview set: 40 + 128 * 215 / 255 = 40 + 107 = 147. Had the full-size
    // mask been kept because the dimensions match, this would still read 177.
    EXPECT_EQ (only (texture->getTextureMask()), (std::set<int> { 40 + 128 * 215 / 255 }));
}

// Compares the layer with an independent reference for three mask values, eight styles and three
// strengths, channel by channel. The same below serves all 72 renders while original is taken
// once, so a render that wrote into its input would show up in the next comparison.
TEST_F (TextureLayerTest, EveryStyleFollowsTheFormulasWhateverTheLayerOpacityAndStrengthZeroChangesNothing)
{
    // Nine pixels: three alphas under three colours.
    const int alphas[] = { 0, 128, 255 };
    // The leading 0 only fills the alpha slot; the real alpha comes from alphas. The three rows
    // cover a wide spread of channels, both extremes, and a near grey whose channels differ by one
    // or two.
    const TexturePx colours[] = { { 0, 10, 128, 250 }, { 0, 255, 0, 77 }, { 0, 140, 141, 139 } };
    SxImageRgbaBytes below (9, 2);
    for (int y = 0; y < 2; ++y)
        for (int i = 0; i < 9; ++i)
        {
            // The column picks both parts: i % 3 the colour and i / 3 the alpha. Column 4 is alpha
            // 128 with the second colour, 255, 0, 77. The second row repeats the first.
            const auto& c = colours[i % 3];
            below.setPixel (sx::makePixelWord ((uint8_t) alphas[i / 3], (uint8_t) c[1], (uint8_t) c[2], (uint8_t) c[3]),
                            i, y);
        }
    const auto original = bytesOf (below);
    const TexturePx tint { 0, 200, 30, 90 };
    const auto tintWord = sx::makePixelWord (255, 200, 30, 90);

    auto layer = makeLayer<TextureEffect>();
    // The reference takes no layer opacity, so a layer that applied this 0.3 itself would fail
    // nearly everywhere.
    layer->layerOpacity = 0.3f;
    layer->textureColor = tintWord;
    layer->textureColorStrength = 0.8f;
    for (int picture : { 0, 1, 2 })
    {
        // The mask value follows from the flat picture times white: 0, 128 or 255.
        const int m = picture == 0 ? 0 : picture == 1 ? 128 : 255;
        // Comes before the assignment, so each picture starts from a layer without the earlier
        // picture's records.
        layer->dropRecords();
        layer->transfers = { product (picture, 2) };
        // 0 to 6 are the styles the layer knows; 7 is one past them and checks that layer and
        // reference agree on an unknown style too.
        for (int style = 0; style <= 7; ++style)
            for (float k : { 0.7f, 1.0f, 0.0f })
            {
                layer->colorStyle = style;
                layer->strength = k;
                const auto got = renderBytes (*layer, below);
                ASSERT_EQ (got.size(), original.size());
                for (size_t p = 0; p < got.size() / 4; ++p)
                {
                    // Bytes lie in the order alpha, red, green, blue, the same order as TexturePx.
                    const TexturePx before { original[p * 4], original[p * 4 + 1], original[p * 4 + 2],
                                             original[p * 4 + 3] };
                    // At strength 0 the expected value is the input byte itself rather than the
                    // formula's result, so a rounding error of one would count as a change.
                    const auto want = k == 0.0f ? before : textureStyleReference (before, style, m, k, tint, 0.8f);
                    for (int c = 0; c < 4; ++c)
                        ASSERT_EQ ((int) got[p * 4 + (size_t) c], want[(size_t) c])
                            << "m " << m << " style " << style << " k " << k << " pixel " << p << " channel " << c;
                }
            }
    }
}

// The mask depends on the records, the size and the picture set, while strength, style and colour
// are applied after it. That split is what allows a slider move to skip the rebuild.
TEST_F (TextureLayerTest, TheMaskIsKeptForStrengthStyleAndColourAndRebuiltForNewRecordsAndSizes)
{
    auto layer = makeLayer<TextureEffect>();
    renderBytes (*layer, photo);
    // The extra reference keeps the first mask alive. Without it a freed mask's address could be
    // given to a new one, and the pointer comparison below would pass although the mask had been
    // rebuilt.
    SxRef<SxImageAlphaByte> kept = SxRef<SxImageAlphaByte>::retain (layer->getTextureMask());
    ASSERT_TRUE (kept);

    layer->strength = 0.2f;
    renderBytes (*layer, photo);
    layer->colorStyle = 3;
    layer->textureColor = sx::makePixelWord (255, 1, 2, 3);
    renderBytes (*layer, photo);
    EXPECT_EQ (layer->getTextureMask(), kept.get());

    // Render, a photo of another size, render again: a mask of the new size.
    auto wide = makeTestPhoto (41, 9, 3);
    renderBytes (*layer, wide);
    ASSERT_NE (layer->getTextureMask(), nullptr);
    EXPECT_EQ (layer->getTextureMask()->width, 41);
    EXPECT_EQ (layer->getTextureMask()->height, 9);
    // Single-pixel widths and heights are where scaling and neighbour access tend to break; here
    // the output has to keep its full byte count.
    for (auto [w, h] : { std::pair { 1, 1 }, std::pair { 1, 13 }, std::pair { 13, 1 } })
    {
        auto thin = makeTestPhoto (w, h);
        EXPECT_EQ (renderBytes (*layer, thin).size(), (size_t) w * (size_t) h * 4);
    }
    renderBytes (*layer, photo);

    // Whatever can change the texture lets it go.
    const std::pair<const char*, std::function<void()>> releases[] = {
        { "randomize", [&] { layer->randomize(); } },
        { "initParameters", [&] { layer->initParameters(); } },
        { "randomButton", [&] { juce::Component c; c.setName ("randomButton"); layer->controlChanged (&c); } },
        { "loadParameters", [&] { SxPropertySet s; layer->saveParameters (s, nullptr, 0); layer->loadParameters (s, nullptr, 0); } },
        { "mapToImageSize", [&] { layer->mapToImageSize (&wide, &photo); } },
        { "mapFromImageSize", [&] { layer->mapFromImageSize (&wide, &photo); } },
    };
    // Each entry names a call for the failure message and runs it. The loadParameters entry saves
    // and loads the same settings, so it shows that a load releases the mask even when nothing
    // differs.
    for (auto& [name, release] : releases)
    {
        renderBytes (*layer, photo);
        // Without a mask at this point the null check after release would prove nothing.
        ASSERT_NE (layer->getTextureMask(), nullptr) << name;
        release();
        EXPECT_EQ (layer->getTextureMask(), nullptr) << name;
    }
}

TEST_F (TextureLayerTest, StoredSettingsComeBackAndBadValuesAreHarmless)
{
    auto layer = makeLayer<ScratchEffect>();
    layer->seed = 0.4242f;
    layer->strength = 0.66f;
    layer->colorStyle = 5;
    layer->textureColor = sx::makePixelWord (200, 10, 20, 30);
    layer->textureColorStrength = 0.5f;
    // Rendering before saving is needed: it draws the records from the seed, and only then is
    // there a list for saveParameters to store.
    const auto first = renderBytes (*layer, photo);
    ASSERT_FALSE (layer->transfers.empty());
    SxPropertySet saved;
    layer->saveParameters (saved, nullptr, 0);

    auto loaded = makeLayer<ScratchEffect>();
    // The new layer is given no seed by hand, so its records and look have to come from the stored
    // set.
    loaded->loadParameters (saved, nullptr, 0);
    EXPECT_TRUE (sameRecords (loaded->transfers, layer->transfers));
    EXPECT_EQ (loaded->colorStyle, 5);
    EXPECT_EQ (loaded->textureColor, layer->textureColor);
    EXPECT_FLOAT_EQ (loaded->strength, 0.66f);
    EXPECT_FLOAT_EQ (loaded->textureColorStrength, 0.5f);
    EXPECT_EQ (renderBytes (*loaded, photo), first);

    // A style outside 0..6 leaves the picture; non-finite numbers read as 0;
    // counts stop at the records present; channels are clamped to bytes;
    // indices outside the set render as an empty picture.
    SxPropertySet bad = saved;
    setIntProperty (bad, "colorStyle", 9);
    loaded->loadParameters (bad, nullptr, 0);
    EXPECT_EQ (renderBytes (*loaded, photo), bytesOf (photo));

    bad.setValue ("strength", "nan");
    bad.setValue ("textureColorStrength", "inf");
    // Back to a known style. Left at 9, the layer would hand back the picture unchanged and the
    // checks below would not reach the other bad values.
    setIntProperty (bad, "colorStyle", 1);
    // Claims 40 records where fewer were saved; the size check below expects the number saved, not
    // 40 padded with defaults.
    setIntProperty (bad, "edgeTransferCount", 40);
    setIntProperty (bad, "textureColor.red", 999);
    setIntProperty (bad, "textureColor.blue", -5);
    CompositeTransferRecord outside = product (99, -3);
    // Overwrites the first stored record, leaving the number of records as it was.
    writeScratchTransfer (outside, bad, "edgeTransfer0");
    loaded->loadParameters (bad, nullptr, 0);
    EXPECT_EQ (loaded->strength, 0.0f);
    EXPECT_EQ (loaded->textureColorStrength, 0.0f);
    EXPECT_EQ (loaded->transfers.size(), layer->transfers.size());
    EXPECT_EQ (sx::wordRed (loaded->textureColor), 255);
    EXPECT_EQ (sx::wordBlue (loaded->textureColor), 0);
    EXPECT_EQ (renderBytes (*loaded, photo), bytesOf (photo)); // strength 0
    // Strength 0 leaves the picture alone, so it is raised to make the record with indices 99 and
    // -3 count. The other records may still draw something, which is why the size is checked and
    // not the bytes.
    loaded->strength = 1.0f;
    EXPECT_EQ (renderBytes (*loaded, photo).size(), photo.getByteCount());
}

// A stored texture is two rows under one key: the thumbnail in the table and the parameters in the
// table named with "_Data". The steps build on each other through that store, so their order
// matters.
TEST_F (TextureLayerTest, PersonalTexturesStorePickAndRemoveBothRows)
{
    const juce::String table = "UserTextureEdges";
    auto layer = makeLayer<TextureEffect>();
    // The key is the seed times 100000 with one decimal: 0.1234567 gives 12345.67 and so
    // "12345.7". Reading it back gives 0.123457, the value expected after the pick.
    layer->seed = 0.1234567f;
    // Set by hand instead of drawn from the seed. Getting them back therefore shows that the pick
    // read the stored row.
    layer->transfers = { product (4, 5), product (1, 2) };
    layer->colorStyle = 0;
    layer->strength = 0.7f;
    // Also builds the mask that the thumbnail is compared with further down.
    const auto look = renderBytes (*layer, photo);
    const auto records = layer->transfers;

    // The thumbnail is the mask in grey.
    juce::Component add;
    add.setName ("addDBButton");
    const int undoBefore = callback.parameterChanges;
    layer->controlChanged (&add);
    EXPECT_EQ (callback.parameterChanges, undoBefore); // storing is no edit
    ASSERT_EQ (sx::edges::listUserItems (table), (std::vector<juce::String> { "12345.7" }));
    // Each kind has its own table, so a stored texture must not appear among the scratches.
    EXPECT_TRUE (sx::edges::listUserItems ("UserScratchImages").empty());
    const auto thumbnail = loadStoredImage ("12345.7", table, sx::edges::userItemDatabase);
    // The thumbnail has a fixed size, independent of the 23 by 17 photo.
    ASSERT_EQ (thumbnail.getWidth(), 200);
    ASSERT_EQ (thumbnail.getHeight(), 200);
    const auto corner = thumbnail.getPixelAt (0, 0);
    EXPECT_EQ (corner.getRed(), layer->getTextureMask()->values[0]);
    EXPECT_EQ (corner.getRed(), corner.getBlue());

    // A pick gives the same records and the same look.
    layer->seed = 0.9f;
    // Seed and records are both disturbed so that the pick has something to restore.
    layer->transfers.clear();
    GenericImageList other (false, false, "0,0,10,10", false);
    layer->loadUserContent (&other, 0); // not the layer's list: nothing picked
    EXPECT_FLOAT_EQ (layer->seed, 0.9f);
    layer->pickUserTexture (0);
    EXPECT_FLOAT_EQ (layer->seed, 0.123457f);
    // Exact equality is fine here although the records went through text, because the weight is 1
    // and survives rounding.
    EXPECT_EQ (layer->transfers, records);
    EXPECT_EQ (layer->getTextureMask(), nullptr);
    EXPECT_EQ (renderBytes (*layer, photo), look);
    // The list holds one item, so 1 is the first index past its end; none of the three may disturb
    // the records.
    for (int bad : { -1, 1, 99 })
        layer->pickUserTexture (bad);
    EXPECT_EQ (layer->transfers, records);

    // A second store under the same key keeps both rows, silently.
    layer->transfers = { product (0, 0) };
    // The seed is now 0.123457, which rounds to the same "12345.7". The layer holds one record at
    // this moment, so a stored count of 2 proves that the first row was not overwritten.
    EXPECT_TRUE (layer->storeUserTexture());
    EXPECT_EQ (sx::edges::loadUserItemParameters (table, "12345.7").getIntValue ("edgeTransferCount"), 2);
    EXPECT_EQ (findNamed (&app, "userItemStoreFailed"), nullptr);

    // Without its "_Data" row a pick draws fresh records for that seed.
    juce::String error;
    ASSERT_TRUE (deleteStoredBlob ("12345.7", table + "_Data", sx::edges::userItemDatabase, &error)) << error;
    layer->pickUserTexture (0);
    auto fresh = makeLayer<TextureEffect>();
    fresh->seed = 0.123457f;
    // Both layers have to render first, since records are drawn from the seed at render time.
    renderBytes (*layer, photo);
    renderBytes (*fresh, photo);
    EXPECT_FALSE (layer->transfers.empty());
    EXPECT_EQ (layer->transfers, fresh->transfers);

    // Remove takes both rows of the current seed.
    ASSERT_TRUE (storeBlob ("x", 1, "12345.7", table + "_Data", sx::edges::userItemDatabase));
    juce::Component remove;
    remove.setName ("removeDBButton");
    layer->controlChanged (&remove);
    EXPECT_TRUE (sx::edges::listUserItems (table).empty());
    juce::MemoryBlock blob;
    EXPECT_FALSE (loadStoredBlob (blob, "12345.7", table + "_Data", sx::edges::userItemDatabase));
}

TEST_F (TextureLayerTest, TheSettingsPageBindsStrengthStyleAndShowsThePickerOnlyInColorStyle)
{
    auto layer = makeLayer<ScratchEffect>();
    // Set before the panel is built, so the picker has to start out hidden.
    layer->colorStyle = 0;
    layer->createAdjustPanel();
    ASSERT_FALSE (layer->getPanelPages().empty());
    auto* page = layer->getPanelPages().front();
    EXPECT_EQ (page->getTabName(), "Adjust");
    for (const char* name : { "textureStrengthSlider", "styleComboBox", "colorPicker", "randomButton", "addDBButton",
                              "removeDBButton", "userTextureList" })
        EXPECT_NE (findNamed (page, name), nullptr) << name;
    EXPECT_EQ (findNamed (page, "layerOpacitySlider"), nullptr);
    ASSERT_NE (layer->getImageList(), nullptr);
    EXPECT_EQ (layer->getImageList()->groupName, "UserScratchImages");
    EXPECT_FALSE (pickerShown (layer->getColorPicker()));

    // "Layer Opacity" moves strength, not the layer opacity.
    auto* slider = dynamic_cast<SxLabelSlider*> (findNamed (page, "textureStrengthSlider"));
    ASSERT_NE (slider, nullptr);
    EXPECT_EQ (slider->getLabel()->getText(), "Layer Opacity");
    layer->layerOpacity = 1.0f;
    // The synchronous notification runs the layer's handler inside this call; no message loop runs
    // in the test to deliver a later one.
    slider->getSliderBase()->setValue (slider->getSliderBase()->getMinimum(), juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (layer->strength, 0.0f);
    EXPECT_FLOAT_EQ (layer->layerOpacity, 1.0f);

    // Color brings the picker in; any other style takes it out.
    auto* box = dynamic_cast<juce::ComboBox*> (findNamed (page, "styleComboBox")->getChildComponent (1));
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getNumItems(), 4);
    const int undoBefore = callback.parameterChanges;
    // Item ids are the style plus one, because a ComboBox reserves id 0 for no selection: id 2 is
    // style 1. The silent selection followed by a direct controlChanged makes one change, so
    // exactly one undo step can be expected.
    box->setSelectedId (2, juce::dontSendNotification);
    layer->controlChanged (box);
    EXPECT_EQ (layer->colorStyle, 1);
    EXPECT_EQ (callback.parameterChanges, undoBefore + 1);
    EXPECT_EQ (page->controller->getFadeQueueSize(), 1); // animated, not at once
    // Passing true settles the picker at once, without waiting for the queued fade.
    layer->updateColorPickerVisibility (true);
    EXPECT_TRUE (pickerShown (layer->getColorPicker()));
    box->setSelectedId (3, juce::dontSendNotification);
    layer->controlChanged (box);
    EXPECT_EQ (layer->colorStyle, 2);
    layer->updateColorPickerVisibility (true);
    EXPECT_FALSE (pickerShown (layer->getColorPicker()));

    // The layer outlives its page, so its getters must give null afterwards rather than pointers
    // to deleted controls.
    layer->deleteControls();
    EXPECT_EQ (layer->getImageList(), nullptr);
    EXPECT_EQ (layer->getColorPicker(), nullptr);
}
