// The canvas layer's parameters: construction, randomising, the stored form
// with its defaults and record lists, custom papers in the test home's
// database, the controls' handling and the panel's rows per style.
#include "core/SxKeyValueStore.h"
#include "core/SxPixelWord.h"
#include "core/SxPropertySet.h"
#include "effects/edges/EffectUserItems.h"
#include "effects/edges/TavrinCanvasEffect.h"
#include "layers/LayerManager.h"
#include "tests/effects/EdgeTestPack.h"
#include "tests/kit/KitTestSupport.h"
#include "tests/support/RecordingLayerCallback.h"
#include "tests/support/StatedResolution.h"
#include "ui/kit/controls/SxColorChipSelectionSlider.h"
#include "ui/kit/controls/SxLabelColorPicker.h"
#include "ui/kit/controls/SxLabelImageListSlider.h"
#include "ui/kit/controls/SxLabelSegmentController.h"
#include "ui/kit/controls/SxLabelSlider.h"
#include "ui/kit/layout/SxLayoutController.h"
#include "ui/kit/lists/GenericImageList.h"
#include "ui/kit/tabs/SxMainTabComponent.h"

#include <gtest/gtest.h>

#include <set>

using namespace sx::test;

namespace
{
// Channels come in reading order with alpha last, while the word builder takes alpha first. The
// default alpha makes rgb (0, 0, 0) opaque black; transparent black needs rgb (0, 0, 0, 0). Values
// are cast to bytes without a clamp, so 256 would become 0.
juce::uint32 rgb (int r, int g, int b, int a = 255)
{
    return sx::makePixelWord ((uint8_t) a, (uint8_t) r, (uint8_t) g, (uint8_t) b);
}

// The randomising test looks the drawn edge, texture and scratch colours up here, so a colour
// added to the effect's choice must be added here too.
const std::set<juce::uint32> palette = {
    rgb (55, 21, 9),  rgb (136, 93, 40),  rgb (174, 141, 100), rgb (133, 141, 210), rgb (64, 66, 91),
    rgb (97, 39, 55), rgb (163, 105, 87), rgb (69, 29, 17),    rgb (10, 8, 5),      rgb (255, 255, 255),
};

// Sizes 3, 2, 2 and 1 and one counter running through the lists make eight different records, with
// n from 2 to 9. A list that is lost, cut short or swapped with another then shows up in a
// comparison.
void fillLists (TavrinCanvasEffect& canvas)
{
    canvas.edgeList1.resize (3);
    canvas.edgeList2.resize (2);
    canvas.textureList.resize (2);
    canvas.scratchList.resize (1);
    int n = 1;
    // n is captured by reference so that the count carries on from call to call. The first call
    // gives { 2, 3, 0, 1, 1, 0, 2, 0, 0.25 }. The last field is a multiple of an eighth, which a
    // float holds exactly and which needs few digits as text, so stored records can be compared
    // with ==.
    auto fields = [&n] {
        ++n;
        return CompositeTransferRecord { n,           n + 1,       n % 2,
                                         (n + 1) % 2, 1,           0,
                                         n % 3,       (n + 1) % 3, 0.125f * (float) (n % 8) };
    };
    for (auto& r : canvas.edgeList1)
        r.setFields (fields());
    for (auto& r : canvas.edgeList2)
        r.setFields (fields());
    for (auto& r : canvas.textureList)
        r = fields();
    for (auto& r : canvas.scratchList)
        r = fields();
}

// Takes the plain record out of each edge entry, in list order, so that two lists can be compared
// with ==. The result is a copy and also serves as a snapshot before a list is cleared.
std::vector<CompositeTransferRecord> fieldsOf (const std::vector<OutsideEdgeCompositeTransfer>& list)
{
    std::vector<CompositeTransferRecord> out;
    for (auto& r : list)
        out.push_back (r.getFields());
    return out;
}

// Canvases made in a test keep a raw pointer to the fixture's callback. Locals of a test body die
// before TearDown runs, so the canvases are gone before the members they point to.
class CanvasTest : public KitTest
{
protected:
    void SetUp() override
    {
        KitTest::SetUp();
        app->sourceImage = &photo;
        callback.sourceImage = &photo;
    }
    void TearDown() override
    {
        // The photo is a member of this fixture, so the app must let go of it before the fixture
        // ends. The base comes last here and first in SetUp, which keeps the app in use only
        // between the two.
        app->sourceImage = nullptr;
        removeTestPack (*app);
        KitTest::TearDown();
    }

    // Connects the callback before handing the canvas out, because the tests count edits through
    // its parameterChanges. A test that needs the item reset to the picture calls setSourceImage
    // itself.
    std::unique_ptr<TavrinCanvasEffect> makeCanvas()
    {
        auto canvas = std::make_unique<TavrinCanvasEffect>();
        canvas->setLayerCallback (&callback);
        return canvas;
    }

    SxImageRgbaBytes photo { 400, 300 };
    RecordingLayerCallback callback;
};
} // namespace

TEST_F (CanvasTest, ConstructionStartsRandomWithoutSurfaceDepth)
{
    auto canvas = makeCanvas();
    EXPECT_FALSE (canvas->dependsOnLayersBelow);
    EXPECT_TRUE (canvas->isCanvasLayer());
    EXPECT_TRUE (canvas->rendersWhenHidden());
    EXPECT_TRUE (canvas->hasFinishingPass());
    EXPECT_EQ (canvas->getDisplayName(), "Canvas");
    EXPECT_EQ (canvas->getPresetFolderName(), "Canvas");
    ASSERT_EQ (canvas->getPlacedItems().size(), 1u);
    EXPECT_EQ (canvas->getPlacedItems()[0], &canvas->placementItem);
    EXPECT_EQ (canvas->ripBumpMaskFileName, "Texture06_t");
    EXPECT_EQ (canvas->ripBumpMaskStrength, 0.0f);
    EXPECT_EQ (canvas->edge1CompositeMode + canvas->edge2CompositeMode + canvas->scratchCompositeMode, 0);
    EXPECT_TRUE (canvas->edgeList1.empty() && canvas->textureList.empty());
    EXPECT_EQ (getLayerClassKey (*canvas), "TavrinCanvasEffect");
    // clone hands back an object the caller must free, so a unique_ptr takes it at once. The cast
    // shows that the copy is the derived effect and not just a Layer.
    std::unique_ptr<Layer> copy (canvas->clone());
    EXPECT_NE (dynamic_cast<TavrinCanvasEffect*> (copy.get()), nullptr);

    // A new image resets the item to cover it.
    canvas->setSourceImage (&photo, false);
    EXPECT_EQ (canvas->placementItem.center.x, 200.0f);
    EXPECT_EQ (canvas->placementItem.size.height, 300.0f);
}

TEST_F (CanvasTest, RandomizeDrawsItsValuesAndLeavesDepthAndModes)
{
    auto canvas = makeCanvas();
    std::set<int> styles;
    // The set of styles must end up as exactly 0 and 1, so many draws are needed; with an even
    // draw, 200 rounds practically never miss one of them.
    for (int i = 0; i < 200; ++i)
    {
        fillLists (*canvas);
        // These values differ from the constructor's 0, 0 and "Texture06_t", so the checks can
        // tell the fields that randomize leaves alone (depth and mode) from the one it sets back
        // (the name).
        canvas->ripBumpMaskStrength = 0.3f;
        canvas->edge2CompositeMode = 5;
        canvas->ripBumpMaskFileName = "other";
        canvas->randomize();
        EXPECT_TRUE (canvas->edgeList1.empty() && canvas->edgeList2.empty() && canvas->textureList.empty()
                     && canvas->scratchList.empty());
        EXPECT_EQ (canvas->ripBumpMaskStrength, 0.3f);
        EXPECT_EQ (canvas->edge2CompositeMode, 5);
        EXPECT_EQ (canvas->ripBumpMaskFileName, "Texture06_t");
        EXPECT_TRUE (canvas->backgroundColor == rgb (255, 255, 255) || canvas->backgroundColor == rgb (0, 0, 0));
        EXPECT_TRUE (canvas->backgroundColorStrength == 0.0f || canvas->backgroundColorStrength == 1.0f);
        for (auto c : { canvas->edgeColor, canvas->textureColor, canvas->scratchColor })
            EXPECT_EQ (palette.count (c), 1u);
        EXPECT_GE (canvas->edgeColorStrength, 0.75f);
        EXPECT_LT (canvas->edgeColorStrength, 1.0f);
        for (auto s : { canvas->textureColorStrength, canvas->scratchColorStrength })
        {
            EXPECT_GE (s, 0.5f);
            EXPECT_LT (s, 0.75f);
        }
        EXPECT_GE (canvas->seed, 0.0f);
        EXPECT_LT (canvas->seed, 1.0f);
        styles.insert (canvas->imageStyleMode);
    }
    EXPECT_EQ (styles, (std::set<int> { 0, 1 }));

    // Randomising everything changes the seed only.
    fillLists (*canvas);
    const auto colour = canvas->edgeColor;
    canvas->randomizeAll();
    EXPECT_EQ (canvas->edgeList1.size(), 3u);
    EXPECT_EQ (canvas->edgeColor, colour);
}

TEST_F (CanvasTest, LoadingFillsDefaultsAndMendsStoredValues)
{
    struct Case
    {
        const char* what;
        std::function<void (SxPropertySet&)> store;
        std::function<void (const TavrinCanvasEffect&)> check;
    };
    const Case cases[] = {
        { "empty set", [] (SxPropertySet&) {},
          [] (const TavrinCanvasEffect& c) {
              // Loading an empty set is not the same as constructing: the texture name becomes
              // "mint" and not "Texture06_t". The background falls back to opaque white at full
              // strength, the edge colour to transparent black at strength 0.
              EXPECT_EQ (c.backgroundColor, rgb (255, 255, 255));
              EXPECT_EQ (c.backgroundColorStrength, 1.0f);
              EXPECT_EQ (c.ripBumpMaskFileName, "mint");
              EXPECT_EQ (c.seed, 0.0f);
              EXPECT_EQ (c.imageStyleMode, 0);
              EXPECT_EQ (c.edgeColorStrength, 0.0f);
              EXPECT_EQ (c.edgeColor, rgb (0, 0, 0, 0));
          } },
        { "strength present",
          [] (SxPropertySet& s) {
              // A stored background strength switches the white fallback off. Channels that are
              // not stored then count as 0, alpha included, so green 9 alone gives (0, 9, 0, 0).
              setFloatProperty (s, "backgroundColorStrength", 0.25f);
              setIntProperty (s, "backgroundColor.green", 9);
          },
          [] (const TavrinCanvasEffect& c) {
              EXPECT_EQ (c.backgroundColor, rgb (0, 9, 0, 0));
              EXPECT_EQ (c.backgroundColorStrength, 0.25f);
          } },
        { "jpg name",
          [] (SxPropertySet& s) {
              // The endings .jpg and .png are cut from the name; a .tif name, two rows further on,
              // stays whole.
              s.setValue ("ripBumpMaskFileName", "Texture03_t.jpg");
          },
          [] (const TavrinCanvasEffect& c) {
              EXPECT_EQ (c.ripBumpMaskFileName, "Texture03_t");
          } },
        { "png name",
          [] (SxPropertySet& s) {
              s.setValue ("ripBumpMaskFileName", "a.png");
          },
          [] (const TavrinCanvasEffect& c) {
              EXPECT_EQ (c.ripBumpMaskFileName, "a");
          } },
        { "other name",
          [] (SxPropertySet& s) {
              s.setValue ("ripBumpMaskFileName", "a.tif");
          },
          [] (const TavrinCanvasEffect& c) {
              EXPECT_EQ (c.ripBumpMaskFileName, "a.tif");
          } },
        { "non-finite numbers",
          [] (SxPropertySet& s) {
              // Text that stands for nan or an infinity must not reach the fields. Seed and
              // strength fall back to 0, and the width of 400 shows a placement scale of 1.
              s.setValue ("seed", "nan");
              s.setValue ("edgeColorStrength", "inf");
              s.setValue ("placement_scaleX", "-inf");
          },
          [] (const TavrinCanvasEffect& c) {
              EXPECT_EQ (c.seed, 0.0f);
              EXPECT_EQ (c.edgeColorStrength, 0.0f);
              EXPECT_EQ (c.placementItem.size.width, 400.0f);
          } },
        { "one placement scale",
          [] (SxPropertySet& s) {
              // A single placement scale serves both sides: 400 x 0.5 is 200 and 300 x 0.5 is 150.
              // scaleX and scaleY hold quite different values to show that they are not used when
              // placement_scaleX is there.
              setFloatProperty (s, "placement_scaleX", 0.5f);
              s.setValue ("scaleX", 10.0);
              s.setValue ("scaleY", 90.0);
          },
          [] (const TavrinCanvasEffect& c) {
              EXPECT_EQ (c.placementItem.size.width, 200.0f);
              EXPECT_EQ (c.placementItem.size.height, 150.0f);
          } },
        { "colour channels clamped",
          [] (SxPropertySet& s) {
              // 999 is cut to 255 and -4 is raised to 0; a bare cast to a byte would give 231 and
              // 252.
              setIntProperty (s, "edgeColor.red", 999);
              setIntProperty (s, "edgeColor.alpha", -4);
          },
          [] (const TavrinCanvasEffect& c) {
              EXPECT_EQ (c.edgeColor, rgb (255, 0, 0, 0));
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new canvas and set for each row keep one row's values out of another's check. The 400
        // x 300 behind the placement checks is the photo that SetUp put on the app and the
        // callback.
        auto canvas = makeCanvas();
        SxPropertySet set;
        c.store (set);
        canvas->loadParameters (set, nullptr, 0);
        c.check (*canvas);
    }
}

TEST_F (CanvasTest, SavedParametersRoundTripWithTheFourLists)
{
    auto canvas = makeCanvas();
    canvas->setSourceImage (&photo, false);
    fillLists (*canvas);
    canvas->imageStyleMode = 1;
    canvas->edgeColor = rgb (1, 2, 3, 4);
    // The relief strength and the three modes get values other than a new canvas's 0, and the
    // modes differ from each other, so a field that is left out or swapped fails its check.
    canvas->ripBumpMaskStrength = 0.5f;
    canvas->edge1CompositeMode = 3;
    canvas->edge2CompositeMode = 7;
    canvas->scratchCompositeMode = 8;
    canvas->seed = 0.40625f; // exact in the stored six digits

    SxPropertySet set;
    canvas->saveParameters (set, nullptr, 0);
    EXPECT_EQ (set.getValue ("oldDocumentSize.x"), "400");
    EXPECT_EQ (getFloatProperty (set, "placement_scaleX", 0.0f), 1.0f);
    EXPECT_TRUE (set.getValue ("edgeDictionary").startsWith ("<"));

    auto loaded = makeCanvas();
    loaded->loadParameters (set, nullptr, 0);
    EXPECT_EQ (fieldsOf (loaded->edgeList1), fieldsOf (canvas->edgeList1));
    EXPECT_EQ (fieldsOf (loaded->edgeList2), fieldsOf (canvas->edgeList2));
    EXPECT_EQ (loaded->textureList, canvas->textureList);
    EXPECT_EQ (loaded->scratchList, canvas->scratchList);
    EXPECT_EQ (loaded->seed, canvas->seed);
    EXPECT_EQ (loaded->imageStyleMode, 1);
    EXPECT_EQ (loaded->edgeColor, rgb (1, 2, 3, 4));
    EXPECT_EQ (loaded->textureColor, canvas->textureColor);
    EXPECT_EQ (loaded->ripBumpMaskStrength, 0.5f);
    EXPECT_EQ (loaded->edge1CompositeMode, 3);
    EXPECT_EQ (loaded->edge2CompositeMode, 7);
    EXPECT_EQ (loaded->scratchCompositeMode, 8);

    // Counts beyond the stored records read only what is there; a set
    // without the dictionary keeps the lists.
    SxPropertySet records;
    ASSERT_TRUE (getNestedSetProperty (set, "edgeDictionary", records));
    // The stored count is not taken as the list's size: 1000000 still gives the three records that
    // exist, and -3 gives an empty list.
    setIntProperty (records, "edgeTransferCount", 1000000);
    setIntProperty (records, "scratchTransferCount", -3);
    setNestedSetProperty (set, "edgeDictionary", records);
    loaded->loadParameters (set, nullptr, 0);
    EXPECT_EQ (loaded->edgeList1.size(), 3u);
    EXPECT_TRUE (loaded->scratchList.empty());
    set.removeValue ("edgeDictionary");
    loaded->loadParameters (set, nullptr, 0);
    EXPECT_EQ (loaded->edgeList1.size(), 3u);
    EXPECT_EQ (loaded->textureList.size(), 2u);
}

TEST_F (CanvasTest, CustomPapersStoreListPickAndRemove)
{
    using sx::edges::userItemKey;
    // The key is the seed times 100000, written with six significant digits: 12345.67 becomes
    // "12345.7". Seeds that agree in those digits share a key.
    EXPECT_EQ (userItemKey (0.1234567f), "12345.7");
    EXPECT_EQ (userItemKey (0.5f), "50000");

    auto canvas = makeCanvas();
    GenericImageList list (false, false, "0, 0, 10, 10", false);
    canvas->customPapersList = &list;
    const auto table = TavrinCanvasEffect::customPapersTable;

    // Without a paper the thumbnail is plain white.
    canvas->seed = 0.25f;
    fillLists (*canvas);
    const auto firstLists = fieldsOf (canvas->edgeList1);
    canvas->imageStyleMode = 1;
    ASSERT_TRUE (canvas->storeCustomPaper());
    const auto thumbnail = loadStoredImage ("25000", table, sx::edges::userItemDatabase);
    ASSERT_TRUE (thumbnail.isValid());
    EXPECT_EQ (thumbnail.getWidth(), 200);
    EXPECT_EQ (thumbnail.getPixelAt (0, 0), juce::Colours::white);
    EXPECT_EQ (thumbnail.getPixelAt (199, 199), juce::Colours::white);
    juce::MemoryBlock png;
    ASSERT_TRUE (loadStoredBlob (png, "25000", table, sx::edges::userItemDatabase));
    // PNG states its resolution per metre (unit 1): 72 / 0.0254 is 2834.6, rounded to 2835.
    EXPECT_EQ (sx::test::pngResolution (png), (sx::test::StatedResolution { 1, 2835, 2835 })); // 72 dpi

    canvas->seed = 0.75f;
    canvas->edgeList1.clear();
    canvas->imageStyleMode = 0;
    canvas->controlChanged (nullptr); // any edit
    // The baseline is read after the edit, so from here on the count moves only by what the
    // buttons and picks do.
    const int undoBefore = callback.parameterChanges;
    juce::Component add;
    // controlChanged tells the buttons apart by component name, so a bare component with the right
    // name is enough to press one.
    add.setName ("addDBButton");
    canvas->controlChanged (&add);
    EXPECT_EQ (callback.parameterChanges, undoBefore); // storing is no edit
    EXPECT_EQ (sx::edges::listUserItems (table), (std::vector<juce::String> { "25000", "75000" }));

    // Storing the same seed again replaces, in both tables.
    canvas->imageStyleMode = 2;
    ASSERT_TRUE (canvas->storeCustomPaper());
    EXPECT_EQ (sx::edges::listUserItems (table).size(), 2u);
    EXPECT_EQ (sx::edges::loadUserItemParameters (table, "75000").getIntValue ("imageStyleMode"), 2);

    // A pick restores the seed and the lists; a bad index is ignored.
    canvas->loadUserContent (&list, 0);
    EXPECT_EQ (canvas->seed, 0.25f);
    EXPECT_EQ (canvas->imageStyleMode, 1);
    EXPECT_EQ (fieldsOf (canvas->edgeList1), firstLists);
    EXPECT_EQ (callback.parameterChanges, undoBefore + 1);
    for (int bad : { -1, 2, 99 })
        canvas->loadUserContent (&list, bad);
    EXPECT_EQ (canvas->seed, 0.25f);
    EXPECT_EQ (callback.parameterChanges, undoBefore + 1);

    // Removing deletes both rows of the current seed.
    juce::Component remove;
    remove.setName ("removeDBButton");
    // The button takes its key from the current seed, which the pick above set to 0.25, so "25000"
    // goes and "75000" stays.
    canvas->controlChanged (&remove);
    EXPECT_EQ (sx::edges::listUserItems (table), (std::vector<juce::String> { "75000" }));
    juce::MemoryBlock blob;
    EXPECT_FALSE (loadStoredBlob (blob, "25000", juce::String (table) + "_Data", sx::edges::userItemDatabase));

    // A failed store leaves both tables as they were and shows the alert.
    SxPropertySet other;
    setIntProperty (other, "imageStyleMode", 9);
    // A picture of 0 x 0 cannot be encoded, which makes the write fail. Style 9 would show up
    // below if the parameters were written although the picture was not.
    SxImageRgbaBytes unencodable (0, 0);
    EXPECT_FALSE (
        sx::edges::storeUserItem (table, "75000", unencodable, other, sx::edges::UserItemWrite::replaceExisting));
    EXPECT_EQ (sx::edges::loadUserItemParameters (table, "75000").getIntValue ("imageStyleMode"), 2);
    EXPECT_EQ (loadStoredImage ("75000", table, sx::edges::userItemDatabase).getPixelAt (5, 5), juce::Colours::white);
    juce::Component* alert = nullptr;
    for (auto* child : app->getChildren())
        if (child->getName() == "userItemStoreFailed")
            alert = child;
    ASSERT_NE (alert, nullptr);
    // Deleted after the loop, since deleting a child takes it out of the list being walked.
    delete alert; // it frees itself once the user presses its button
    // The list is declared after the canvas and so dies first; without this line the canvas would
    // be left pointing at a destroyed list.
    canvas->customPapersList = nullptr;
}

TEST_F (CanvasTest, RandomButtonDrawsANewSeedAndEmptiesTheLists)
{
    auto canvas = makeCanvas();
    fillLists (*canvas);
    const float before = canvas->seed;
    juce::Component random;
    random.setName ("randomButton");
    canvas->controlChanged (&random);
    EXPECT_NE (canvas->seed, before);
    EXPECT_TRUE (canvas->edgeList1.empty() && canvas->scratchList.empty());
    EXPECT_EQ (callback.parameterChanges, 1);
    EXPECT_TRUE (canvas->isDirty());
}

TEST_F (CanvasTest, PanelShowsTheRowsOfTheStyle)
{
    // The order of the pictures fixes the indices used below: 0 is Texture01_t, and 5 lies past
    // the end.
    installTestPack (*app, { { "Paper_Texture_Maps",
                               { { "Texture01_t", flatPng (4, 4, 10) }, { "Texture06_t", flatPng (4, 4, 20) } } } });
    auto canvas = makeCanvas();
    for (int style : { 0, 1, 2 })
    {
        SCOPED_TRACE (style);
        // Set before the panel is built, because createAdjustPanel is the call here that turns the
        // style into shown and hidden rows.
        canvas->imageStyleMode = style;
        canvas->createAdjustPanel();
        auto* page = canvas->getAdjustPage();
        ASSERT_NE (page, nullptr);
        EXPECT_EQ (page->getTabName(), "Adjust");
        ASSERT_NE (page->controller, nullptr);
        ASSERT_NE (canvas->customPapersList, nullptr);
        EXPECT_EQ (canvas->customPapersList->callback, canvas.get());
        const auto& c = *page->controller;
        // A row queued for hiding can still be visible, so visibility alone would count it as
        // shown.
        auto shown = [&c] (juce::Component* row) {
            return row->isVisible() && ! c.isQueuedForHiding (row);
        };
        EXPECT_TRUE (shown (canvas->styleRow));
        EXPECT_TRUE (shown (canvas->surfaceTextureSlider));
        // Style 0 has the colour chip and its strength, style 1 the chip and the film rows checked
        // below, and style 2 neither, keeping the style row and the surface texture.
        EXPECT_EQ (canvas->backgroundColorChip->isVisible(), style < 2);
        EXPECT_EQ (shown (canvas->backgroundStrengthSlider), style == 0);
        for (juce::Component* row :
             { (juce::Component*) canvas->edgeColorSlider, (juce::Component*) canvas->textureColorSlider,
               (juce::Component*) canvas->scratchColorSlider, (juce::Component*) canvas->randomAddRemoveRow,
               (juce::Component*) canvas->customPapersList })
            EXPECT_EQ (shown (row), style == 1) << row->getName();

        // A pick in the surface texture list names the texture.
        canvas->loadUserContent (canvas->surfaceTextureSlider->getImageList(), 0);
        EXPECT_EQ (canvas->ripBumpMaskFileName, "Texture01_t");
        canvas->loadUserContent (canvas->surfaceTextureSlider->getImageList(), 5);
        EXPECT_EQ (canvas->ripBumpMaskFileName, "Texture01_t");

        // The panel is taken down before the next round builds its own. The canvas has to null its
        // pointers to the controls, or later calls would reach destroyed ones.
        canvas->deleteControls();
        EXPECT_EQ (canvas->customPapersList, nullptr);
        EXPECT_EQ (canvas->getAdjustPage(), nullptr);
    }
}
