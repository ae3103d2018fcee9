// The Outside Edge and Color Edge layers through the stack's render pass:
// the outside edge's records and colour over the image below at the layer
// opacity, the color edge's fill under a Photo Edge and its one warning, and
// the full-size renders of a restored stack.
#include "effects/edges/ColorEdgeEffect.h"
#include "effects/edges/InsideEdgeEffect.h"
#include "effects/edges/OutsideEdgeEffect.h"
#include "layers/LayerManager.h"
#include "layers/StaticImageLayer.h"
#include "platform/AppPaths.h"
#include "tests/effects/EdgeLayerFixture.h"
#include "ui/kit/controls/SxColorChipSelectionSlider.h"
#include "ui/kit/controls/SxColorPicker.h"
#include "ui/kit/controls/SxComboBox.h"
#include "ui/kit/controls/SxLabelComboBox.h"
#include "ui/kit/controls/SxSliderBase.h"
#include "ui/kit/lists/GenericImageList.h"
#include "ui/kit/tabs/SxMainTabComponent.h"

#include <algorithm>
#include <cstdlib>

using namespace sx::test;

namespace
{
// Each test starts with a stack holding just the photo layer and adds its edge layers above it.
// The warning box is replaced by a counter, so tests can tell a pending warning from one that was
// shown.
class EdgeLayersTest : public EdgeLayerFixture
{
protected:
    void SetUp() override
    {
        EdgeLayerFixture::SetUp();
        installFlatPack (255);
        auto* photoLayer = new StaticImageLayer();
        photoLayer->sourceImage = photo.get();
        stack.appendLayer (photoLayer);
        // The warning is recorded in the user settings once shown; a record left by an earlier
        // test would keep it quiet in this one.
        app.getUserSettings()->removeValue (ColorEdgeEffect::shownErrorKey);
        savedHook = ColorEdgeEffect::errorBoxHook();
        // The hook captures this, so it must not outlive the fixture; TearDown puts the saved one
        // back.
        ColorEdgeEffect::errorBoxHook() = [this] {
            ++boxesShown;
        };
    }

    void TearDown() override
    {
        // Pending warnings are dispatched while the counting hook is still in place. After the
        // hook is restored they would reach the real one.
        pump();
        ColorEdgeEffect::errorBoxHook() = savedHook;
        stack.clearLayers (true, true);
        EdgeLayerFixture::TearDown();
    }

    // Appends the layer above those already there, so the order of the calls to add is the order
    // of the stack from the bottom up.
    template <class L>
    L* add()
    {
        auto* layer = new L();
        layer->setLayerCallback (&callback);
        stack.appendLayer (layer);
        layer->setSourceImage (photo.get(), false);
        return layer;
    }

    /** A Photo Edge that keeps only the middle, and over it a Color Edge
        whose mask covers everything. */
    ColorEdgeEffect* addColorEdgeOverAPhotoEdge()
    {
        // Replacing the records with a single one and setting the placement by hand takes chance
        // out of the result. The photo edge is added first so that it lies below the color edge.
        auto* photoEdge = add<InsideEdgeEffect>();
        photoEdge->transfers.clear();
        photoEdge->transfers.push_back (screenRecord (new EdgeCompositeTransfer()));
        photoEdge->edgePlacement.size = { 20.0f, 12.0f };
        auto* colorEdge = add<ColorEdgeEffect>();
        colorEdge->transfers.clear();
        colorEdge->transfers.push_back (screenRecord (new EdgeCompositeTransfer()));
        colorEdge->edgePlacement.size = { 80.0f, 48.0f };
        colorEdge->edgeColor = argb (255, 97, 39, 55);
        return colorEdge;
    }

    // Marks every layer dirty first, so no layer can answer with a result kept from an earlier
    // pass.
    SxRef<SxImageRgbaBytes> render()
    {
        for (auto* layer : stack.getLayers())
            layer->setDirty (true);
        return SxRef<SxImageRgbaBytes>::adopt (stack.render (nullptr, false, true));
    }

    // Runs the message loop in steps of 5 ms until no warning is pending, 50 steps at most, so a
    // warning that never clears costs about a quarter of a second and not a hang.
    static void pump()
    {
        for (int i = 0; i < 50 && ColorEdgeEffect::isErrorMessagePending(); ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    LayerManager stack;
    std::function<void()> savedHook;
    int boxesShown = 0;
};

// Points at four bytes in the order alpha, red, green, blue. The pointer is into the image, so the
// image must be kept alive while it is used.
const uint8_t* pixelAt (const SxImageRgbaBytes& image, int x, int y)
{
    return image.getLinePointer (y) + x * 4;
}
} // namespace

// Random draws stop at style 7, while the panel can still choose 8 and 9. A hundred draws are
// needed because one could stay in range by luck.
TEST_F (EdgeLayersTest, OutsideEdgeDrawsTwoToFourOutsideRecordsAndNeverTheLastTwoStyles)
{
    auto* edge = add<OutsideEdgeEffect>();
    EXPECT_EQ (edge->getDisplayName(), "Outside Edge");
    EXPECT_EQ (getLayerClassKey (*edge), "OutsideEdgeEffect");
    for (int i = 0; i < 100; ++i)
    {
        edge->randomize();
        ASSERT_LE (edge->style, 7);
        edge->ensureTransfers();
        ASSERT_GE (edge->transfers.size(), 2u);
        ASSERT_LE (edge->transfers.size(), 4u);
        for (auto& r : edge->transfers)
            ASSERT_NE (dynamic_cast<OutsideEdgeCompositeTransfer*> (r.get()), nullptr);
    }
    // The panel's last entry gives style 9.
    juce::ComboBox box ("styleComboBox");
    box.addItem ("Divide", 10);
    box.setSelectedId (10, juce::dontSendNotification);
    edge->controlChanged (&box);
    EXPECT_EQ (edge->style, 9);
}

TEST_F (EdgeLayersTest, OutsideEdgeLaysItsColourOverTheImageBelowAtTheLayerOpacity)
{
    auto* edge = add<OutsideEdgeEffect>();
    edge->transfers.clear();
    edge->transfers.push_back (screenRecord (edge->createTransfer()));
    edge->style = 4; // the colour itself
    edge->edgeColor = argb (255, 10, 200, 40);

    // The bytes compared are alpha 255, then 10, 200 and 40, the edge colour exactly.
    auto full = render();
    for (auto [x, y] : { std::pair { 5, 5 }, std::pair { 30, 20 } })
        EXPECT_EQ (std::memcmp (pixelAt (*full, x, y), "\xff\x0a\xc8\x28", 4), 0);
    // The band outside the placement keeps the image below.
    EXPECT_EQ (std::memcmp (pixelAt (*full, 0, 0), pixelAt (*photo, 0, 0), 4), 0);

    edge->layerOpacity = 0.5f;
    auto half = render();
    const uint8_t* below = pixelAt (*photo, 30, 20);
    const uint8_t* out = pixelAt (*half, 30, 20);
    const int colour[] = { 10, 200, 40 };
    // Half opacity must give the mean of the photo and the colour: a channel of 100 under 200
    // should come out as 150, one step either way allowed for rounding.
    for (int i = 0; i < 3; ++i)
        EXPECT_LE (std::abs (out[i + 1] - (below[i + 1] + colour[i]) / 2), 1) << i;
}

TEST_F (EdgeLayersTest, ColorEdgeFillsWhatThePhotoEdgeBelowTore)
{
    auto* colorEdge = addColorEdgeOverAPhotoEdge();
    colorEdge->edgeColorStrength = 0.5f;

    auto out = render();
    // The point lies outside the photo edge's small placement but inside the color edge's large
    // one. Strength 0.5 of 255 is 127.5, stored as 127; the other bytes are 97, 39 and 55. The
    // next point lies inside both and must show the photo unchanged.
    EXPECT_EQ (std::memcmp (pixelAt (*out, 2, 2), "\x7f\x61\x27\x37", 4), 0); // fill alpha 127
    EXPECT_EQ (std::memcmp (pixelAt (*out, 20, 12), pixelAt (*photo, 20, 12), 4), 0);
    EXPECT_FALSE (ColorEdgeEffect::isErrorMessagePending());
    pump();
    EXPECT_EQ (boxesShown, 0);
}

TEST_F (EdgeLayersTest, ColorAndOutsideEdgesAtANewOpacityWithoutARenderLayWhatARenderLays)
{
    auto* colorEdge = addColorEdgeOverAPhotoEdge();
    auto* outsideEdge = add<OutsideEdgeEffect>();
    outsideEdge->transfers.clear();
    outsideEdge->transfers.push_back (screenRecord (outsideEdge->createTransfer()));
    outsideEdge->style = 1;
    outsideEdge->edgeColor = argb (255, 10, 200, 40);
    // Previews, whose layers keep their results between passes.
    auto preview = [this] {
        // The picture is duplicated so that the one laid first stays as it was while the next pass
        // renders.
        return SxRef<SxImageRgbaBytes>::adopt (SxImageRgbaBytes::duplicate (stack.render (nullptr, false, false)));
    };
    // Opacities are not reset, so each round starts from the one before: 0.5 to 1 and 1 to 0.25
    // test both directions, and the outside edge is tested over a color edge left at 0.25.
    for (Layer* layer : { (Layer*) colorEdge, (Layer*) outsideEdge })
        for (float opacity : { 0.5f, 1.0f, 0.25f })
        {
            // The first pass fills each layer's kept result at the old opacity; without it there
            // would be nothing to lay again.
            for (auto* l : stack.getLayers())
                l->setDirty (true);
            preview();
            // The opacity row lays the layer's result again without rendering it.
            layer->layerOpacity = opacity;
            stack.layersAboveChanged (layer, false);
            // If the layer were dirty, the next preview would render it and the test would compare
            // two renders.
            ASSERT_FALSE (layer->isDirty());
            const auto laid = preview();
            for (auto* l : stack.getLayers())
                l->setDirty (true);
            const auto rendered = preview();
            ASSERT_TRUE (laid && rendered);
            EXPECT_EQ (std::memcmp (laid->getPixels(), rendered->getPixels(), rendered->getByteCount()), 0)
                << layer->getDisplayName() << " " << opacity;
        }
}

TEST_F (EdgeLayersTest, ColorEdgeWithoutAPhotoEdgeBelowPassesThePictureAndWarnsOnce)
{
    auto* colorEdge = add<ColorEdgeEffect>();
    EXPECT_EQ (colorEdge->getDisplayName(), "Color Edge");
    EXPECT_EQ (getLayerClassKey (*colorEdge), "ColorEdgeEffect");
    EXPECT_EQ (colorEdge->getUserTableName(), "UserInsideEdges");
    EXPECT_FLOAT_EQ (colorEdge->edgeColorStrength, 1.0f);
    const auto* end = std::end (InsideEdgeEffect::edgeColorTable);
    EXPECT_NE (std::find (std::begin (InsideEdgeEffect::edgeColorTable), end, colorEdge->edgeColor), end);

    // Two passes run before any message is dispatched, so one box also shows that the second pass
    // does not queue another.
    auto first = render();
    auto second = render();
    EXPECT_TRUE (sameBytes (*first, *photo));
    EXPECT_TRUE (sameBytes (*second, *photo));
    EXPECT_TRUE (ColorEdgeEffect::isErrorMessagePending());
    pump();
    EXPECT_EQ (boxesShown, 1);

    // Recorded in the store on disk, so a later run stays quiet.
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    // A second reader opened on the same file sees what was written to disk, not the values the
    // app holds in memory. The default of false means that true can only come from the file.
    juce::PropertiesFile reread (sx::AppPaths::userSettingsFile(), options);
    EXPECT_TRUE (reread.getBoolValue (ColorEdgeEffect::shownErrorKey, false));
    render();
    EXPECT_FALSE (ColorEdgeEffect::isErrorMessagePending());
    pump();
    EXPECT_EQ (boxesShown, 1);
}

TEST_F (EdgeLayersTest, AnOutsideEdgeBelowCountsAsNoPhotoEdge)
{
    // The outside edge lies directly below the color edge, yet it must not be counted: the setting
    // stays at 0 and the warning comes as if nothing were there.
    add<OutsideEdgeEffect>();
    add<ColorEdgeEffect>();
    render();
    EXPECT_EQ (stack.settings.getIntValue ("InsideEdge_Created", 0), 0);
    EXPECT_TRUE (ColorEdgeEffect::isErrorMessagePending());
    pump();
    EXPECT_EQ (boxesShown, 1);
}

TEST_F (EdgeLayersTest, FullSizeRendersOfARestoredStackGiveTheSameBytesWhateverRenderedBefore)
{
    // A function-local static registers the prototypes once per process, even if the test is
    // repeated. restoreState needs to create these layers from their saved form.
    static const bool registered = [] {
        for (Layer* prototype : std::initializer_list<Layer*> { new InsideEdgeEffect(), new OutsideEdgeEffect(),
                                                                new ColorEdgeEffect() })
            registerLayerPrototype (prototype);
        return true;
    }();
    ASSERT_TRUE (registered);
    // Preview pictures unlike the full-size ones, as in the product's pack.
    auto noise = [] (int k) {
        // Each k shifts the pattern, so all six pictures differ; at the top left, k = 1 gives 53
        // and k = 2 gives 106.
        return greyPng (12, 10, [k] (int x, int y) {
            return (x * 37 + y * 91 + k * 53 + (x * y) % 17) & 255;
        });
    };
    // Both groups use the same entry names with different pictures, so reading the wrong group
    // changes the bytes.
    installTestPack (app, { { "Inside_Edge", { { "e0", noise (1) }, { "e1", noise (2) }, { "e2", noise (3) } } },
                            { "Inside_Edge_Preview", { { "e0", noise (4) }, { "e1", noise (5) }, { "e2", noise (6) } } } });
    // The seeds are 5/16, 9/16 and 13/16, which a float holds exactly.
    add<InsideEdgeEffect>()->seed = 0.3125f;
    add<OutsideEdgeEffect>()->seed = 0.5625f;
    add<ColorEdgeEffect>()->seed = 0.8125f;
    // Differs from render() only in releaseIntermediates, which is set for this one pass and
    // cleared again so that later previews are not affected.
    auto renderFull = [] (LayerManager& s) {
        for (auto* layer : s.getLayers())
            layer->setDirty (true);
        s.releaseIntermediates = true;
        auto picture = SxRef<SxImageRgbaBytes>::adopt (s.render (nullptr, false, true));
        s.releaseIntermediates = false;
        return picture;
    };
    // Leaves the dirty marks alone and drops the picture at once; only what the pass leaves behind
    // in the layers matters.
    auto preview = [] (LayerManager& s) {
        SxRef<SxImageRgbaBytes>::adopt (s.render (nullptr, false, true));
    };

    // The document's stack: a preview fills the records, then the save's render.
    const auto shownPreview = render();
    SxPropertySet look;
    // Saved after the preview, which filled the records, and before the full-size render, so both
    // stacks start from the same records.
    stack.saveState (look, nullptr);
    const auto saved = renderFull (stack);
    EXPECT_FALSE (sameBytes (*saved, *shownPreview)) << "the full-size render read the preview pictures";

    // Restored, as a project or preset: full size at once, again, and after a preview.
    LayerManager restored;
    auto* photoLayer = new StaticImageLayer();
    photoLayer->sourceImage = photo.get();
    restored.appendLayer (photoLayer);
    restored.restoreState (look, &callback, nullptr, false);
    // The photo layer added by hand and the three restored edges.
    ASSERT_EQ (restored.getNumLayers(), 4);
    // This stack has never drawn a preview, so the result can't depend on anything a preview
    // leaves behind.
    const auto first = renderFull (restored);
    EXPECT_TRUE (sameBytes (*first, *saved));
    EXPECT_TRUE (sameBytes (*renderFull (restored), *first));
    preview (restored);
    EXPECT_TRUE (sameBytes (*renderFull (restored), *first));
    preview (stack);
    EXPECT_TRUE (sameBytes (*renderFull (stack), *first));
    EXPECT_EQ (boxesShown, 0);
    // TearDown clears only the fixture's stack, so this local one is cleared here.
    restored.clearLayers (true, true);
}

TEST_F (EdgeLayersTest, PanelsHoldTheirRowsAndTheRandomRowDrawsANewEdge)
{
    auto* photoEdge = add<InsideEdgeEffect>();
    auto* outside = add<OutsideEdgeEffect>();
    auto* colorEdge = add<ColorEdgeEffect>();
    // Set before the panel is made, so the combo box has to pick it up: style 6 shows as id 7.
    outside->style = 6;
    for (InsideEdgeEffect* layer : { photoEdge, (InsideEdgeEffect*) outside, (InsideEdgeEffect*) colorEdge })
    {
        SCOPED_TRACE (layer->getDisplayName());
        layer->createAdjustPanel();
        ASSERT_FALSE (layer->getPanelPages().empty());
        EXPECT_EQ (layer->getPanelPages().front()->getTabName(), "Adjust");
        EXPECT_TRUE (layer->getPanelPages().front()->scrollable);
        ASSERT_NE (layer->userEdgeList, nullptr);
        EXPECT_EQ (layer->userEdgeList->callback, layer);

        // "Generate New Edge": a new seed, no records, one undo point, a render.
        layer->transfers.push_back (screenRecord (layer->createTransfer()));
        // A record and a small dummy mask are put in place so that the checks below can see both
        // dropped. A mask left behind would belong to the old seed.
        layer->cachedEdgeMask = SxRef<SxImageAlphaByte>::adopt (new SxImageAlphaByte (2, 2));
        const float before = layer->seed;
        const int undo = callback.parameterChanges;
        // Cleared so that the dirty mark checked below can only come from the button.
        layer->setDirty (false);
        // A bare component with this name stands in for the panel's button, so the handler has to
        // go by the name and not by the pointer.
        juce::Component random;
        random.setName ("randomButton");
        layer->controlChanged (&random);
        EXPECT_NE (layer->seed, before);
        EXPECT_TRUE (layer->transfers.empty());
        EXPECT_FALSE (layer->cachedEdgeMask);
        EXPECT_EQ (callback.parameterChanges, undo + 1);
        EXPECT_TRUE (layer->isDirty());

        // A pick outside the list's entries only reports.
        layer->seed = 0.5f;
        // Entry 99 is not in the list, so the seed must stay at 0.5. The change is still reported,
        // which makes two since undo was read: the button's and this one.
        layer->loadUserContent (layer->userEdgeList, 99);
        EXPECT_EQ (layer->seed, 0.5f);
        EXPECT_EQ (callback.parameterChanges, undo + 2);
    }
    ASSERT_NE (outside->styleCombo, nullptr);
    EXPECT_EQ (outside->styleCombo->comboBox->getSelectedId(), 7);
    EXPECT_NE (outside->opacitySlider, nullptr);
    EXPECT_NE (outside->colorPicker, nullptr);
    ASSERT_NE (colorEdge->colorSlider, nullptr);
    // The colour row: chip and slider at their own places, no tooltips.
    EXPECT_EQ (colorEdge->colorSlider->getPicker()->getBounds(), juce::Rectangle<int> (63, 10, 44, 23));
    EXPECT_EQ (colorEdge->colorSlider->getSliderBase()->getBounds(), juce::Rectangle<int> (1, 10, 80, 23));
    EXPECT_TRUE (colorEdge->colorSlider->getSliderBase()->getTooltip().isEmpty());
    EXPECT_TRUE (colorEdge->colorSlider->getPicker()->getTooltip().isEmpty());
    // The controls' pointers must be null after deletion, or a later call on the layer could
    // follow them to freed components.
    for (InsideEdgeEffect* layer : { photoEdge, (InsideEdgeEffect*) outside, (InsideEdgeEffect*) colorEdge })
    {
        layer->deleteControls();
        EXPECT_EQ (layer->userEdgeList, nullptr);
    }
    EXPECT_EQ (outside->styleCombo, nullptr);
}
