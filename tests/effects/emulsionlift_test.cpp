// The Emulsion Lift layer: construction and randomising, the stored form,
// the panel's rows and their handling, and its output through the stack's
// render pass (opacity changes without a render, area renders, full-size
// renders, stored-only values, sizes at the edges).
#include "core/SxPixelWord.h"
#include "core/SxPropertySet.h"
#include "core/SxRandom.h"
#include "effects/edges/EmulsionLiftKernels.h"
#include "effects/edges/EmulsionLiftOffEffect.h"
#include "layers/LayerManager.h"
#include "layers/StaticImageLayer.h"
#include "tests/core/KernelFixtures.h"
#include "tests/kit/KitTestSupport.h"
#include "tests/support/RecordingLayerCallback.h"
#include "ui/kit/base/SxLabel.h"
#include "ui/kit/controls/SxLabelSlider.h"
#include "ui/kit/layout/SxLayoutControllerCombinedComponent.h"
#include "ui/kit/tabs/SxMainTabComponent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace sx::test;

namespace
{
// Stands at the stack's end of the callbacks: it gives the render scale and counts the change
// requests, while the lift's own RecordingLayerCallback records parameter changes. The fixture
// stacks a photo layer and the lift; the tests change the lift's fields or pass a control to
// controlChanged, render through the stack and compare a copy of the output with the reference
// kernels composited over transparency. Where a field that shapes the emulsion is written
// directly, the test calls setDirty to get a new render.
class ScaleCallback : public LayerManagerCallback
{
public:
    float getRenderScale() override { return scale; }
    void layersChanged (bool, const SxKernelRect*) override { ++renderRequests; }
    float scale = 0.5f;
    int renderRequests = 0;
};

// The stack holds the photo at index 0 and the lift above it. The photo is the lift's input, yet
// the expected output shows nothing of it beneath the emulsion.
class EmulsionLiftTest : public KitTest
{
protected:
    void SetUp() override
    {
        KitTest::SetUp();
        photo = randomImage (41, 29, 7);
        callback.sourceImage = photo.get();
        auto* photoLayer = new StaticImageLayer();
        photoLayer->sourceImage = photo.get();
        // Order matters: the photo has to lie below the lift to be its input, and
        // EdgeSizesRenderWithoutFault casts layer 0 to StaticImageLayer.
        stack.appendLayer (photoLayer);
        lift = new CountingLift();
        lift->setLayerCallback (&callback);
        // The layer opacity is left as constructed, 0.75, which the expected images below count
        // on.
        lift->influence = 0.5f;
        lift->smoothness = 0.3f;
        lift->crumpleSize = 0.4f;
        lift->edgePush = 0.6f;
        lift->seed = 0.2718f;
        lift->imageInset = 0.5f;
        stack.appendLayer (lift);
        // The lift and the stack report to different objects, so a test can tell an undo snapshot
        // from a request to render.
        stack.setCallback (&scale);
    }

    void TearDown() override
    {
        // The layers go before the kit is taken down and while the photo and callbacks they were
        // given still exist.
        stack.clearLayers (true, true);
        KitTest::TearDown();
    }

    SxRef<SxImageRgbaBytes> renderCopy (const SxKernelRect* area = nullptr)
    {
        // Not detached: a detached pass would take the layer's output away.
        auto* result = stack.render (area, false, false);
        // The copy keeps one pass's pixels for later comparison, whatever the next pass does to
        // the stack's own image. No result gives an empty reference.
        return result != nullptr ? copyOf (*result) : SxRef<SxImageRgbaBytes>();
    }

    /** The emulsion image the kernels make for the layer's settings. */
    SxRef<SxImageRgbaBytes> expectedEmulsion (bool fullSize)
    {
        sx::edges::EmulsionLiftSettings s;
        s.influence = lift->influence;
        s.smoothness = lift->smoothness;
        s.crumpleSize = lift->crumpleSize;
        s.edgePush = lift->edgePush;
        s.seed = lift->seed;
        s.imageInset = lift->imageInset;
        // Taken from the stack's callback, not from the layer, so a match needs the layer to have
        // rendered at the scale it was given there.
        s.scale = scale.scale;
        s.fullSize = fullSize;
        auto out = SxRef<SxImageRgbaBytes>::adopt (new SxImageRgbaBytes (photo->getWidth(), photo->getHeight()));
        sx::reference::renderEmulsionLift (*out, *photo, s);
        return out;
    }

    SxRef<SxImageRgbaBytes> overTransparency (const SxImageRgbaBytes& emulsion, float opacity)
    {
        // Relies on a new image being fully transparent; the composite then gives the emulsion at
        // the opacity alone.
        auto out = SxRef<SxImageRgbaBytes>::adopt (new SxImageRgbaBytes (emulsion.getWidth(), emulsion.getHeight()));
        out->compositeOverWithOpacity (emulsion, nullptr, opacity);
        return out;
    }

    // Members are destroyed in reverse order, so the photo and both callbacks, declared first,
    // outlive the stack that uses them.
    SxRef<SxImageRgbaBytes> photo;
    RecordingLayerCallback callback;
    ScaleCallback scale;
    LayerManager stack;
    /** Counts the full renders through the hook every render calls first. */
    struct CountingLift : EmulsionLiftOffEffect
    {
        void beforeRenderHook (LayerRenderContext&) override { ++renders; }
        int renders = 0;
    };
    // Set in SetUp and held by the stack; not to be used once TearDown has cleared the layers.
    CountingLift* lift = nullptr;
};

/** The slider row of that name anywhere below root (pairs sit in a row of their own). */
SxLabelSlider* findSlider (juce::Component& root, const juce::String& name)
{
    for (auto* child : root.getChildren())
    {
        // Depth first: a child is tested by type and name before its own children are searched,
        // and the first match ends the search.
        if (auto* s = dynamic_cast<SxLabelSlider*> (child); s != nullptr && s->getName() == name)
            return s;
        if (auto* found = findSlider (*child, name))
            return found;
    }
    return nullptr;
}

SxMainTabComponent* builtPage (EmulsionLiftOffEffect& lift)
{
    // The panel has to be built before the page is asked for; after deleteControls the page is
    // null again.
    lift.createAdjustPanel();
    return lift.getAdjustPage();
}
} // namespace

TEST_F (EmulsionLiftTest, ConstructionAndRandomisingStayInTheirRanges)
{
    EXPECT_EQ (lift->getDisplayName(), "Emulsion Lift");
    EXPECT_EQ (lift->getPresetFolderName(), "Emulsion Lift");
    EXPECT_TRUE (lift->getPanelPageOption());
    EXPECT_EQ (lift->getPanelPageCount(), 0);
    EXPECT_EQ (lift->createToolPanel(), (juce::Component*) lift->panelComponent);
    std::unique_ptr<Layer> copy (lift->clone());
    auto* fresh = dynamic_cast<EmulsionLiftOffEffect*> (copy.get());
    ASSERT_NE (fresh, nullptr);
    EXPECT_EQ (getLayerClassKey (*fresh), "EmulsionLiftOffEffect");
    // SetUp did not touch these three fields, so the clone shows the constructed values.
    EXPECT_EQ (fresh->layerOpacity, 0.75f);
    EXPECT_EQ (fresh->depth, 0.5f);
    EXPECT_EQ (fresh->canvasDepth, 0.25f);

    // One draw could land in range by luck, so the bounds are checked over 50. Opacity and depth
    // must come out unchanged.
    for (int i = 0; i < 50; ++i)
    {
        fresh->randomize();
        EXPECT_GE (fresh->influence, 0.1f);
        EXPECT_LE (fresh->influence, 0.63f);
        EXPECT_GE (fresh->imageInset, 0.2f);
        EXPECT_LE (fresh->imageInset, 1.0f);
        for (float v : { fresh->smoothness, fresh->crumpleSize })
        {
            EXPECT_GE (v, 0.25f);
            EXPECT_LE (v, 0.6f);
        }
        EXPECT_GE (fresh->edgePush, 0.25f);
        EXPECT_LE (fresh->edgePush, 1.0f);
        EXPECT_GE (fresh->seed, 0.0f);
        EXPECT_LT (fresh->seed, 1.0f);
    }
    EXPECT_EQ (fresh->layerOpacity, 0.75f);
    EXPECT_EQ (fresh->depth, 0.5f);
}

TEST_F (EmulsionLiftTest, SaveAndLoadKeepEveryValue)
{
    lift->canvasDepth = 0.875f;
    lift->depth = 0.125f;
    lift->layerOpacity = 0.6f;
    SxPropertySet set;
    lift->saveParameters (set, nullptr, 0);
    EXPECT_EQ (getFloatProperty (set, "docSize.x", 0.0f), 41.0f);
    EXPECT_EQ (getFloatProperty (set, "docSize.y", 0.0f), 29.0f);

    EmulsionLiftOffEffect other;
    other.loadParameters (set, nullptr, 0);
    // Compared exactly: values such as 0.2718 and 0.6 have no exact binary form, so the stored
    // form must bring back the very same float.
    for (auto [a, b] : { std::pair { other.seed, lift->seed },
                         { other.influence, lift->influence },
                         { other.smoothness, lift->smoothness },
                         { other.crumpleSize, lift->crumpleSize },
                         { other.edgePush, lift->edgePush },
                         { other.imageInset, lift->imageInset },
                         { other.canvasDepth, 0.875f },
                         { other.depth, 0.125f },
                         { other.layerOpacity, 0.6f } })
        EXPECT_EQ (a, b);
    EXPECT_TRUE (other.isDirty());

    // Missing keys read as 0, non-finite ones as the default; "docSize" is not used.
    SxPropertySet odd;
    odd.setValue ("influence", "nan");
    odd.setValue ("edgePush", "inf");
    setFloatProperty (odd, "smoothness", 7.0f);
    setFloatProperty (odd, "docSize.x", 1.0e6f);
    // Loaded over a layer that already holds values, so the zeros below show that a missing key
    // overwrites the old value instead of leaving it.
    other.loadParameters (odd, nullptr, 0);
    EXPECT_EQ (other.influence, 0.0f);
    EXPECT_EQ (other.edgePush, 0.0f);
    EXPECT_EQ (other.smoothness, 7.0f); // used as stored
    EXPECT_EQ (other.seed, 0.0f);
    EXPECT_EQ (other.depth, 0.0f);
}

TEST_F (EmulsionLiftTest, PanelRowsAndTheirHandling)
{
    auto* page = builtPage (*lift);
    ASSERT_NE (page, nullptr);
    EXPECT_EQ (page->getTabName(), "Adjust");
    struct Row
    {
        const char* name;
        const char* title;
        // Points into the live layer, so the loop can write a value and see it arrive at the
        // slider.
        float* value;
        const char* tooltip;
        bool paired;
    };
    const Row rows[] = {
        { "layerOpacitySlider", "Layer Opacity", &lift->layerOpacity,
          "Controls the overal opacity of this layer. Use this to cut back on the overall strength of the layer.",
          false },
        { "seedSlider", "Variation", &lift->seed, "Change to get different lift off patterns.", false },
        { "influenceSlider", "Crinkle", &lift->influence, "", true },
        { "smoothnessSlider", "Smoothness", &lift->smoothness, "", true },
        { "crumpleSizeSlider", "Crinkle Size", &lift->crumpleSize, "", false },
        { "edgePushSlider", "Edge Push", &lift->edgePush, "", true },
        { "insetSlider", "Image Inset", &lift->imageInset, "", true },
    };
    juce::Component* previousParent = nullptr;
    // The two partners of a pair must be neighbours in the table, since the second one is
    // recognised by having the same parent as the row before it.
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.name);
        auto* slider = findSlider (*page, r.name);
        ASSERT_NE (slider, nullptr);
        ASSERT_NE (slider->getLabel(), nullptr);
        EXPECT_EQ (slider->getLabel()->getText(), r.title);
        EXPECT_EQ (slider->getLabelMode(), 0);
        EXPECT_EQ (slider->getSliderBase()->getTooltip(), r.tooltip);
        // The pairs share a row, at its two halves; single rows have one of their own.
        auto* parent = slider->getParentComponent();
        const bool inPair = dynamic_cast<SxLayoutControllerCombinedComponent*> (parent) != nullptr;
        EXPECT_EQ (inPair, r.paired);
        if (r.paired)
        {
            EXPECT_LT (slider->getWidth(), parent->getWidth());
            if (previousParent == parent)
            {
                EXPECT_GT (slider->getX(), parent->getWidth() / 2);
            }
        }
        previousParent = parent;

        // The slider shows its value, and a move reaches the layer.
        *r.value = 0.25f;
        lift->updateControls();
        EXPECT_NEAR (slider->getSliderBase()->getValue(), 0.25, 1.0e-6);
    }

    // The opacity: an undo snapshot and the layers above, no new render of this one.
    lift->setDirty (false);
    const int before = scale.renderRequests;
    lift->controlChanged (findSlider (*page, "layerOpacitySlider")->getSliderBase());
    EXPECT_EQ (callback.parameterChanges, 1);
    EXPECT_FALSE (lift->isDirty());
    // The stack's callback gets one request even though the layer itself stays clean.
    EXPECT_EQ (scale.renderRequests, before + 1);
    // Anything else: an undo snapshot and a change of this layer.
    lift->controlChanged (findSlider (*page, "influenceSlider")->getSliderBase());
    EXPECT_EQ (callback.parameterChanges, 2);
    EXPECT_TRUE (lift->isDirty());
    // The reset button does nothing.
    lift->setDirty (false);
    juce::Component reset;
    reset.setName ("resetButton");
    // The handler goes by the control's name, so a bare component is enough to stand for the
    // button.
    lift->controlChanged (&reset);
    EXPECT_EQ (callback.parameterChanges, 2);
    EXPECT_FALSE (lift->isDirty());

    lift->deleteControls();
    EXPECT_EQ (lift->getAdjustPage(), nullptr);
}

TEST_F (EmulsionLiftTest, OutputIsTheEmulsionOverTransparencyAtTheOpacity)
{
    for (bool fullSize : { false, true })
    {
        SCOPED_TRACE (fullSize);
        // Releasing intermediates is what makes the layer take the full-size path here.
        stack.releaseIntermediates = fullSize;
        lift->setDirty (true);
        auto first = renderCopy();
        ASSERT_TRUE (first);
        // The shared generator is left seeded for the render's settings.
        const float drawn = nextSharedRandomFloat();
        // The number above is drawn straight after the render, before other test code can advance
        // the shared generator. Reseeding must give the same first number, so the render has to
        // end with the generator freshly seeded and not drawn from.
        setSharedRandomSeed (sx::edges::emulsionNoiseSeed (lift->seed));
        EXPECT_EQ (drawn, nextSharedRandomFloat());
        EXPECT_EQ (firstDifference (*first, *overTransparency (*expectedEmulsion (fullSize), 0.75f)), "");
        // Full-size renders do not keep the emulsion image; previews do.
        EXPECT_EQ (lift->getEmulsionImage() == nullptr, fullSize);
        // A second render from the same settings must repeat the first to the byte.
        lift->setDirty (true);
        EXPECT_EQ (firstDifference (*renderCopy(), *first), "");
    }
    // The two paths differ only by how the shading is applied.
    EXPECT_NE (firstDifference (*expectedEmulsion (true), *expectedEmulsion (false)), "");
}

TEST_F (EmulsionLiftTest, OpacityChangeRecomposesWithoutRendering)
{
    renderCopy();
    const int renders = lift->renders;
    ASSERT_NE (lift->getEmulsionImage(), nullptr);
    // Copied before the recomposition, so the expected images come from the emulsion as first
    // rendered.
    auto emulsion = copyOf (*lift->getEmulsionImage());

    lift->layerOpacity = 0.3f;
    juce::Slider opacity;
    opacity.setName ("layerOpacitySlider");
    lift->controlChanged (&opacity);
    auto after = renderCopy();
    EXPECT_EQ (lift->renders, renders);
    EXPECT_EQ (firstDifference (*after, *overTransparency (*emulsion, 0.3f)), "");

    // A rectangle renders only itself: the pixels outside keep the last pass.
    lift->layerOpacity = 1.0f;
    lift->controlChanged (&opacity);
    const SxKernelRect area { 5.0f, 4.0f, 60.0f, 9.0f }; // beyond the right edge: clipped
    auto partial = renderCopy (&area);
    const auto full = overTransparency (*emulsion, 1.0f);
    for (int y = 0; y < photo->getHeight(); ++y)
        for (int x = 0; x < photo->getWidth(); ++x)
        {
            // The rectangle's far edges are inclusive: row 9 is redrawn, and 60 is cut to the last
            // column, 40.
            const bool inside = x >= 5 && y >= 4 && y <= 9;
            ASSERT_EQ (partial->getPixel (x, y), (inside ? *full : *after).getPixel (x, y)) << x << "," << y;
        }
    EXPECT_EQ (lift->renders, renders);
}

TEST_F (EmulsionLiftTest, AChangedRenderLaysTheWholeOutputOrOnlyItsRectangle)
{
    const auto before = renderCopy();
    const SxKernelRect area { 3.0f, 2.0f, 17.0f, 30.0f }; // below the bottom edge: clipped
    // The rectangle has to come first: outside it the test expects the pixels of the very first
    // pass, which the whole render then replaces.
    for (const SxKernelRect* rect : { &area, (const SxKernelRect*) nullptr })
    {
        SCOPED_TRACE (rect != nullptr);
        // 0.125 moves the noise seed by about 1250, far past the 1 / 10000 step within which the
        // pattern can stay the same.
        lift->seed += 0.125f;
        lift->setDirty (true);
        const int renders = lift->renders;
        auto after = renderCopy (rect);
        EXPECT_EQ (lift->renders, renders + 1);
        const auto full = overTransparency (*expectedEmulsion (false), 0.75f);
        for (int y = 0; y < photo->getHeight(); ++y)
            for (int x = 0; x < photo->getWidth(); ++x)
            {
                const bool inside = rect == nullptr || (x >= 3 && x <= 17 && y >= 2);
                ASSERT_EQ (after->getPixel (x, y), (inside ? *full : *before).getPixel (x, y)) << x << "," << y;
            }
    }
}

TEST_F (EmulsionLiftTest, StoredOnlyValuesAndSizeChangesChangeNoPixel)
{
    auto first = renderCopy();
    lift->canvasDepth = 0.9f;
    lift->depth = 0.05f;
    // A control without a name still counts as a change, hence the second render; the two
    // stored-only values must not show in it.
    juce::Component other;
    lift->controlChanged (&other);
    EXPECT_EQ (firstDifference (*renderCopy(), *first), "");
    EXPECT_EQ (lift->renders, 2);

    // A size mapping and a new source image drop the emulsion image.
    lift->mapToImageSize (photo.get(), photo.get());
    // Dropped even though the size maps to itself.
    EXPECT_EQ (lift->getEmulsionImage(), nullptr);
    renderCopy();
    lift->setSourceImage (photo.get(), false);
    EXPECT_EQ (lift->getEmulsionImage(), nullptr);
    EXPECT_EQ (lift->getOutputImage(), nullptr);
}

TEST_F (EmulsionLiftTest, EdgeSizesRenderWithoutFault)
{
    // Empty images need only get through the pass without a crash, so their output is not looked
    // at.
    for (auto [w, h] : { std::pair { 0, 0 }, { 0, 6 }, { 1, 1 }, { 1, 9 }, { 9, 1 }, { 700, 2 } })
        for (bool fullSize : { false, true })
        {
            SCOPED_TRACE (testing::Message() << w << "x" << h << " full " << fullSize);
            auto image = randomImage (w, h, 11);
            static_cast<StaticImageLayer*> (stack.getLayer (0))->sourceImage = image.get();
            stack.releaseIntermediates = fullSize;
            lift->setDirty (true);
            auto out = renderCopy();
            if (w == 0 || h == 0)
                continue;
            ASSERT_TRUE (out);
            EXPECT_EQ (out->getWidth(), w);
            EXPECT_EQ (out->getHeight(), h);
        }
    // The last test image ends with the loop, so the layer gets the fixture's photo back before
    // TearDown.
    static_cast<StaticImageLayer*> (stack.getLayer (0))->sourceImage = photo.get();
}
