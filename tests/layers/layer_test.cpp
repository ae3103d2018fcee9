// The layer base class and the photo layer.
#include <gtest/gtest.h>

#include "core/SxImageAlphaByte.h"
#include "layers/LayerItemFactory.h"
#include "tests/layers/TestLayers.h"
#include "ui/kit/tabs/SxMainTabComponent.h"
#include "ui/kit/tabs/SxTool.h"

namespace
{
juce::Image toolImage() { return juce::Image (juce::Image::ARGB, 4, 4, true); }

SxTool* makeTool (const juce::String& name) { return new SxTool (name, toolImage(), toolImage(), toolImage()); }

// Stands in for the panel's row factory. make is a static function with no object to write to, so
// it leaves its arguments in statics and returns no row. The statics outlive a test, so they mean
// something only after a fresh createLayerItem call.
struct SeenRow
{
    static LayerItem* make (Layer& layer, int32_t* mode, bool hide)
    {
        last = &layer;
        lastMode = mode;
        lastHide = hide;
        return nullptr;
    }
    static inline Layer* last = nullptr;
    static inline int32_t* lastMode = nullptr;
    static inline bool lastHide = false;
};

// Lets a test choose the page count, including 0, which createAdjustPanel has to turn into one
// page.
class PagedLayer : public Layer
{
public:
    int getPanelPageCount() override { return pages; }
    int pages = 3;
};
} // namespace

TEST (Layer, NameFallsBackToDisplayName)
{
    TintLayer layer;
    EXPECT_EQ (layer.getName(), "Tint");
    EXPECT_EQ (layer.getPresetFolderName(), "Tint");
    layer.name = "My tint";
    EXPECT_EQ (layer.getName(), "My tint");
    Layer plain;
    EXPECT_EQ (plain.getName(), "Layer");
}

TEST (Layer, ParametersRoundTripAndDefaults)
{
    // The five fields set here all differ from their defaults, so a key that is not saved or not
    // read back fails a check below instead of passing by chance.
    Layer source;
    source.name = "Edge";
    source.layerOpacity = 0.25f;
    source.visible = false;
    source.compositeMode = 7;
    source.subLayersShown = false;

    SxPropertySet set;
    source.saveParameters (set, nullptr, 1);
    // StringArray equality depends on order, so this fixes both the key names and the order in
    // which they are listed.
    EXPECT_EQ (set.getAllProperties().getAllKeys(),
               juce::StringArray ({ "layerName", "subLayersShown", "layerOpacity", "visible", "compositeMode" }));

    Layer copy;
    copy.dirty = false;
    copy.loadParameters (set, nullptr, 1);
    EXPECT_EQ (copy.name, "Edge");
    EXPECT_FLOAT_EQ (copy.layerOpacity, 0.25f);
    EXPECT_FALSE (copy.visible);
    EXPECT_EQ (copy.compositeMode, 7);
    EXPECT_FALSE (copy.subLayersShown);
    EXPECT_TRUE (copy.isDirty());

    // An empty set gives the defaults and leaves the layer dirty.
    SxPropertySet empty;
    // copy still holds the values of the first load, so loadParameters itself has to write the
    // defaults; skipping missing keys would leave "Edge" and 0.25 in place.
    copy.dirty = false;
    copy.loadParameters (empty, nullptr, 0);
    EXPECT_EQ (copy.name, "");
    EXPECT_FLOAT_EQ (copy.layerOpacity, 1.0f);
    EXPECT_TRUE (copy.visible);
    EXPECT_EQ (copy.compositeMode, 0);
    EXPECT_TRUE (copy.subLayersShown);
    EXPECT_TRUE (copy.isDirty());
}

TEST (Layer, StoredVisibleIsAnInteger)
{
    // The stored text is read as a number and tested against 0. Comparing it with 1 would hide the
    // layers stored as 2 and -1.
    const std::pair<const char*, bool> cases[] = { { "0", false }, { "1", true }, { "2", true }, { "-1", true } };
    for (auto [text, expected] : cases)
    {
        SxPropertySet set;
        set.setValue ("visible", text);
        Layer layer;
        layer.loadParameters (set, nullptr, 0);
        EXPECT_EQ (layer.isVisible(), expected) << text;
    }
}

TEST (Layer, RendersOnlyWhenDirtyOrTheImageBelowChangesSize)
{
    auto small = makePhoto (4, 3), large = makePhoto (5, 3);
    TintLayer layer;
    LayerRenderContext context;
    context.current = small.get();
    context.rectangle = SxKernelRect::ofSize (4, 3);

    auto* first = layer.getRenderedImage (context);
    auto* second = layer.getRenderedImage (context);
    // The first call renders because there is no output of the right size yet. The second finds
    // the dirty flag cleared and the size matching, so it only blends the kept work image again.
    EXPECT_EQ (layer.renders, 1);
    EXPECT_EQ (first, second);
    EXPECT_FALSE (layer.isDirty());

    layer.setDirty (true);
    layer.getRenderedImage (context);
    EXPECT_EQ (layer.renders, 2);

    // The layer is clean at this point, so the third render comes from the size check alone: the 4
    // x 3 output no longer matches the 5 x 3 image below. The rectangle has to grow with the image
    // because blending is limited to it.
    context.current = large.get();
    context.rectangle = SxKernelRect::ofSize (5, 3);
    auto* resized = layer.getRenderedImage (context);
    EXPECT_EQ (layer.renders, 3);
    ASSERT_NE (resized, nullptr);
    EXPECT_EQ (resized->getWidth(), 5);
}

TEST (Layer, BaseRenderKeepsAnOutputOfTheRightSize)
{
    auto below = makePhoto (3, 2);
    Layer layer;
    LayerRenderContext context;
    context.current = below.get();

    auto* out = layer.getRenderedImage (context);
    ASSERT_NE (out, nullptr);
    EXPECT_EQ (out->getPixel (0, 0), 0u); // new outputs are transparent
    // A marker that shows whether the next render reuses the pixels. A subclass that builds on
    // Layer::render therefore has to overwrite old content itself.
    out->fill (0x12345678);
    layer.setDirty (true);
    EXPECT_EQ (layer.getRenderedImage (context), out);
    EXPECT_EQ (out->getPixel (2, 1), 0x12345678u); // kept, not cleared
}

TEST (Layer, BlendsItsResultOverTheImageBelowInsideTheRectangle)
{
    auto below = makePhoto (4, 4, sx::makePixelWord (255, 0, 0, 0));
    TintLayer layer;
    layer.colour = sx::makePixelWord (255, 255, 255, 255);
    LayerRenderContext context;
    context.current = below.get();
    // Starting at 1, 1 with a size of 2 x 2, it covers pixels 1 and 2 in both directions, so (1,
    // 1) and (2, 2) are its opposite corners.
    context.rectangle = { 1.0f, 1.0f, 2.0f, 2.0f };

    auto* out = layer.getRenderedImage (context);
    ASSERT_NE (out, nullptr);
    EXPECT_EQ (out->getPixel (1, 1), 0xFFFFFFFFu);
    EXPECT_EQ (out->getPixel (2, 2), 0xFFFFFFFFu);
    EXPECT_EQ (out->getPixel (0, 0), 0u); // outside the rectangle nothing is copied
    // The blend goes into the layer's own output, and the image it was given keeps its pixels.
    EXPECT_EQ (below->getPixel (1, 1), sx::makePixelWord (255, 0, 0, 0));

    // Half opacity puts the colour over the copy of the image below.
    layer.layerOpacity = 0.5f;
    layer.setDirty (true);
    out = layer.getRenderedImage (context);
    EXPECT_EQ (sx::wordAlpha (out->getPixel (1, 1)), 255);
    // White at 0.5 over opaque black gives 255 x 0.5 = 127.5, and the tolerance of 1 accepts
    // either rounding. Alpha stays at 255 because the image below is opaque.
    EXPECT_NEAR (sx::wordRed (out->getPixel (1, 1)), 127, 1);
}

TEST (Layer, PanelPagesAreBuiltAndDeleted)
{
    PagedLayer layer;
    layer.createAdjustPanel();
    ASSERT_EQ (layer.panelPages.size(), 3u);
    for (int g = 0; g < 3; ++g)
    {
        auto* page = layer.panelPages[(size_t) g];
        EXPECT_EQ (page->getName(), juce::String (g));
        EXPECT_EQ (page->getBounds(), juce::Rectangle<int> (0, 0, 256, 1000));
        EXPECT_EQ (page->isVisible(), g == 0);
    }
    // JUCE parents do not own their children and no pointer is kept here, so freeing this
    // component is left to deleteControls.
    layer.panelPages[1]->addAndMakeVisible (new juce::Component());

    layer.deleteControls();
    EXPECT_TRUE (layer.panelPages.empty());
    EXPECT_EQ (layer.panelComponent, nullptr);

    // Zero or one page: exactly one, and a panel component again.
    layer.pages = 0;
    layer.createAdjustPanel();
    EXPECT_EQ (layer.panelPages.size(), 1u);
    EXPECT_NE (layer.panelComponent, nullptr);
    EXPECT_EQ (layer.getSelectedPanelPage(), 0);
    // Only one page exists now, yet 2 comes back: the stored number is not clamped to the page
    // count.
    layer.selectedPanelPage = 2;
    EXPECT_EQ (layer.getSelectedPanelPage(), 2);
}

TEST (Layer, ToolListAndActiveTool)
{
    // The layer is never handed the app, so constructing it is what makes it reachable for
    // selectTool. Declared first, it also outlives the layer.
    StackTestApp app;
    Layer layer;
    auto* a = makeTool ("a");
    auto* b = makeTool ("b");
    layer.addTool (a, false);
    EXPECT_EQ (layer.getActiveTool(), nullptr);
    layer.addTool (b, true);
    EXPECT_EQ (layer.getActiveTool(), a); // the first of the list

    // removeTool takes the tool off the list without deleting it, which is why a and b can be
    // added again further down.
    layer.removeTool (a);
    EXPECT_EQ (layer.getActiveTool(), b);
    layer.removeTool (b);
    EXPECT_EQ (layer.getActiveTool(), nullptr);
    EXPECT_FALSE (layer.hasTools());

    // selectTool asks the main component unless the tool is already active.
    layer.addTool (a, false);
    layer.addTool (b, false);
    layer.selectTool (a);
    EXPECT_EQ (app.activeTool, a);
    EXPECT_EQ (app.setActiveToolCalls, 1);
    // The test sets the tool's active flag by hand. With the flag set, selectTool does not ask the
    // app again and the call count stays at 1.
    a->setToolActive (true);
    layer.selectTool (a);
    EXPECT_EQ (app.setActiveToolCalls, 1);
    EXPECT_EQ (layer.getActiveTool(), a);
    a->setToolActive (false);
}

TEST (Layer, DeletingToolsClearsTheCurrentToolFirst)
{
    StackTestApp app;
    {
        Layer layer;
        auto* tool = makeTool ("t");
        layer.addTool (tool, true);
        // The app holds a plain pointer to a tool the layer owns. Unless deleteTools clears it,
        // the app would be left pointing at a deleted object.
        app.activeTool = tool;
        layer.deleteTools();
        EXPECT_EQ (app.activeTool, nullptr);
        EXPECT_TRUE (layer.tools.empty());
    }
    {
        // A new panel build replaces the old tools (the layer owns them).
        Layer layer;
        layer.addTool (makeTool ("old"), false);
        layer.createAdjustPanel();
        EXPECT_TRUE (layer.tools.empty());
    }
    {
        // With the layers' tools in the tool tab area, hiding the controls
        // deactivates the layer's current tool.
        app.panelSwitch = true;
        Layer layer;
        auto* tool = makeTool ("t");
        layer.addTool (tool, false);
        app.activeTool = tool;
        layer.createAdjustPanel();
        // createAdjustPanel has just deleted "t", so the old pointer must not be used again; the
        // variable is moved on to a second tool before the app gets it.
        layer.addTool (tool = makeTool ("t2"), false);
        app.activeTool = tool;
        layer.deleteControls();
        EXPECT_EQ (app.activeTool, nullptr);
        EXPECT_EQ (layer.tools.size(), 1u); // the tool itself stays with the layer
    }
}

TEST (Layer, ToolsShownInThePanelStayOwnedByTheLayer)
{
    StackTestApp app;
    Layer layer;
    auto* tool = makeTool ("t");
    layer.addTool (tool, false);
    layer.panelComponent->addAndMakeVisible (tool);
    layer.deleteControls(); // deletes the panel component, not the tool
    ASSERT_EQ (layer.tools.size(), 1u);
    EXPECT_EQ (tool->getParentComponent(), nullptr);
    // Reading the name goes through the tool itself, so it relies on the tool having survived the
    // panel component.
    EXPECT_EQ (tool->getName(), "t");
}

TEST (Layer, RenderWholeAsksForTheOutputOrSourceArea)
{
    StackTestApp app;
    struct SourceCallback : LayerCallback
    {
        SxImageRgbaBytes* getSourceImage() override { return image; }
        SxImageRgbaBytes* image = nullptr;
    } callback;
    auto source = makePhoto (7, 5);

    Layer layer;
    // The layer has never rendered and so has no output to take a size from. The second call below
    // gets its 7 x 5 area from the callback's source image.
    layer.renderWhole (true);
    EXPECT_TRUE (app.renderedAreas.empty()); // no output, no callback: nothing

    layer.setLayerCallback (&callback);
    callback.image = source.get();
    layer.renderWhole (false);
    ASSERT_EQ (app.renderedAreas.size(), 1u);
    EXPECT_EQ (app.renderedAreas[0], SxKernelRect::ofSize (7, 5));
    EXPECT_FALSE (app.interactiveFlags[0]);
}

TEST (Layer, ReportsParameterChangesToItsCallback)
{
    struct Counting : LayerCallback
    {
        void parametersChanged() override { ++count; }
        int count = 0;
    } callback;
    Layer layer;
    // Without a callback the report is dropped, so the count ends at 1 after two calls.
    layer.reportParametersChanged();
    layer.setLayerCallback (&callback);
    layer.reportParametersChanged();
    EXPECT_EQ (callback.count, 1);
}

TEST (Layer, SubLayerInsertionKeepsStagesAndRefusesCycles)
{
    TintLayer parent;
    auto* result1 = new TestSubLayer (1);
    auto* source1 = new TestSubLayer (0);
    auto* source2 = new TestSubLayer (0);
    // Kind 0 belongs to the source stage and kind 1 to the result stage. result1 is added first
    // but ends up last, because source-stage sub-layers are placed ahead of the result stage.
    parent.addSubLayer (result1);
    parent.addSubLayer (source1);
    parent.addSubLayer (source2);
    ASSERT_EQ (parent.subLayers, (std::vector<Layer*> { source1, source2, result1 }));
    EXPECT_EQ (source1->getParentLayer(), &parent);

    // Index -2 puts a source-stage sub-layer first; a result-stage one never
    // lands among the source stage.
    auto* source0 = new TestSubLayer (0);
    parent.insertSubLayer (source0, -2);
    auto* result0 = new TestSubLayer (1);
    // With three source-stage sub-layers in the list, result0 lands at index 3, directly behind
    // them and ahead of result1.
    parent.insertSubLayer (result0, -1);
    EXPECT_EQ (parent.subLayers, (std::vector<Layer*> { source0, source1, source2, result0, result1 }));

    // Into itself or into its own descendant: ignored.
    parent.insertSubLayer (&parent, 0);
    // source0 is already a child of parent, so accepting this would close the loop parent,
    // source0, parent, and a walk down the tree would never end.
    source0->insertSubLayer (&parent, 0);
    EXPECT_EQ (parent.subLayers.size(), 5u);
    EXPECT_TRUE (source0->subLayers.empty());

    // Moving a sub-layer to another parent takes it from the first.
    TintLayer other;
    other.addSubLayer (source2);
    EXPECT_EQ (parent.subLayers.size(), 4u);
    EXPECT_EQ (source2->getParentLayer(), &other);
    other.removeSubLayer (source2);
    EXPECT_EQ (source2->getParentLayer(), nullptr);
    // A removed sub-layer belongs to the caller again, so the test has to delete it.
    delete source2;
}

TEST (Layer, SubLayerChangeReachesTheStackThroughItsTopLevelLayer)
{
    StackFixture f;
    auto* a = f.add ("a");
    auto* b = f.add ("b");
    auto* sub = new TestSubLayer (0);
    a->addSubLayer (sub);
    EXPECT_EQ (sub->getLayerManager(), &f.stack);

    // Clearing the flags first makes sure that those checked below were set by notifyChanged. The
    // stack order is photo, a, b: the change in sub dirties a, which holds it, and b above it, but
    // not the photo underneath.
    for (auto* l : f.stack.getLayers())
        l->setDirty (false);
    sub->dirty = false;
    sub->notifyChanged (nullptr);
    EXPECT_TRUE (sub->isDirty());
    EXPECT_TRUE (a->isDirty());
    EXPECT_TRUE (b->isDirty());
    EXPECT_FALSE (f.photoLayer->isDirty());
    EXPECT_EQ (f.managerCallback.changes, 1);

    // An area change renders that area without a whole-image request.
    f.managerCallback.changes = 0;
    SxKernelRect area { 0, 0, 1, 1 };
    a->notifyChanged (&area);
    EXPECT_EQ (f.managerCallback.changes, 1);
    // The recording callback keeps only whether an area arrived, not its coordinates.
    EXPECT_TRUE (f.managerCallback.lastHadArea);
}

TEST (Layer, SourceSubLayersAreAppliedToACachedCopy)
{
    auto base = makePhoto (3, 3);
    TintLayer layer;
    auto* sub = new TestSubLayer (0);
    layer.addSubLayer (sub);
    LayerRenderContext context;
    context.base = base.get();

    auto* first = layer.getSourceWithSubLayers (context);
    // The sub-layer fills the image it receives, so it must work on a copy; the base keeps its 10,
    // 20, 30 while the copy holds 1, 2, 3.
    ASSERT_NE (first, base.get());
    EXPECT_EQ (first->getPixel (1, 1), sx::makePixelWord (255, 1, 2, 3));
    EXPECT_EQ (base->getPixel (1, 1), sx::makePixelWord (255, 10, 20, 30));
    EXPECT_EQ (layer.getSourceWithSubLayers (context), first);
    EXPECT_EQ (sub->sourceRenders, 1);

    // Dirtying a sub-layer makes the next call apply the sub-layers again;
    // hiding the sub-layer gives the plain source.
    sub->setDirty (true);
    // The result is compared only with the following call, not with first, so the copy may be a
    // new object after a refresh. Pointers from earlier calls should not be kept across one.
    const auto* again = layer.getSourceWithSubLayers (context);
    EXPECT_EQ (sub->sourceRenders, 2);
    EXPECT_EQ (again->getPixel (1, 1), sx::makePixelWord (255, 1, 2, 3));
    EXPECT_EQ (layer.getSourceWithSubLayers (context), again);
    EXPECT_EQ (sub->sourceRenders, 2);
    sub->setVisible (false);
    EXPECT_EQ (layer.getSourceWithSubLayers (context), base.get());
}

TEST (Layer, CopyParametersFromCopiesSettingsAndSubLayers)
{
    // The copied sub-layer is a new object, and the stored form names only its class, so the class
    // has to be registered before the copy is made.
    registerTestPrototypes();
    TintLayer source;
    source.name = "orig";
    source.strength = 42;
    source.includeInPreset = false;
    source.addSubLayer (new TestSubLayer (0));
    LayerManager manager;
    source.setLayerManager (&manager);

    TintLayer copy;
    // Serves as a marker: copying a layer onto itself must leave it set, while the real copy below
    // clears it.
    copy.selected = true;
    copy.copyParametersFrom (&copy); // itself: nothing
    EXPECT_TRUE (copy.selected);
    copy.copyParametersFrom (&source);
    EXPECT_EQ (copy.name, "orig");
    EXPECT_EQ (copy.strength, 42);
    // This flag is not among the five keys listed in the round-trip test, so saving and loading
    // those keys alone would not carry it over.
    EXPECT_FALSE (copy.includeInPreset);
    EXPECT_FALSE (copy.selected);
    EXPECT_EQ (copy.getLayerManager(), &manager);
    EXPECT_TRUE (source.lastSaveOptions.forLayerCopy);
    ASSERT_EQ (copy.subLayers.size(), 1u);
    // The copy needs a sub-layer object of its own, since a shared one would have two parents.
    EXPECT_NE (copy.subLayers[0], source.subLayers[0]);
    EXPECT_EQ (copy.subLayers[0]->getLayerManager(), &manager);
    EXPECT_TRUE (copy.isDirty());
}

TEST (Layer, RowsComeFromThePanelsFactory)
{
    TintLayer plain;
    FinishingLayer canvas;
    // Holds only while no factory is set, so a test that installs one has to remove it again.
    EXPECT_EQ (plain.createLayerItem(), nullptr); // no panel: no row
    setLayerItemFactory (&SeenRow::make);
    plain.createLayerItem();
    EXPECT_EQ (SeenRow::last, &plain);
    EXPECT_EQ (SeenRow::lastMode, nullptr);
    EXPECT_FALSE (SeenRow::lastHide);
    canvas.createLayerItem();
    EXPECT_TRUE (SeenRow::lastHide);
    // The factory is shared by the whole process. The checks above use EXPECT, which carries on
    // after a failure, so this reset is still reached.
    setLayerItemFactory (nullptr);
}

TEST (Layer, PresetFilesNeedTwoVisibleFiles)
{
    StackTestApp app;
    TintLayer layer;
    // The last folder is the layer's preset folder name, which is "Tint" here because the layer
    // has no name of its own.
    const auto folder = app.getDataFolder().getChildFile ("EffectPresets").getChildFile ("Tint");
    EXPECT_FALSE (layer.hasPresetFiles());
    folder.createDirectory();
    folder.getChildFile ("a.pre").replaceWithText ("x");
    folder.getChildFile (".hidden").replaceWithText ("x");
    // Two files exist, but the one starting with a dot does not count, which leaves one visible
    // file and is too few.
    EXPECT_FALSE (layer.hasPresetFiles());
    folder.getChildFile ("b.pre").replaceWithText ("x");
    EXPECT_TRUE (layer.hasPresetFiles());
}

//==============================================================================
TEST (LayerPhoto, ReusesItsMaskAndClearsOnlyTheRectangle)
{
    auto photo = makePhoto (6, 4);
    StaticImageLayer layer;
    layer.sourceImage = photo.get();

    LayerRenderContext context;
    EXPECT_EQ (layer.getRenderedImage (context), photo.get());
    auto* mask = context.baseMask;
    ASSERT_NE (mask, nullptr);
    EXPECT_EQ (mask->getWidth(), 6);
    EXPECT_FALSE (layer.isDirty());

    // 6 x 4 = 24 values, set to 200 so that cleared and untouched ones can be told apart.
    std::fill (mask->getValues(), mask->getValues() + 24, (uint8_t) 200);
    // Clearing covers columns 1 and 2 of rows 1 to 3; the height of 10 is cut at the photo's last
    // row. Row 0 and column 3 therefore keep their 200.
    context.rectangle = { 1.0f, 1.0f, 2.0f, 10.0f }; // clipped to the photo
    layer.getRenderedImage (context);
    EXPECT_EQ (context.baseMask, mask);
    EXPECT_EQ (mask->getLinePointer (0)[1], 200);
    EXPECT_EQ (mask->getLinePointer (1)[1], 0);
    EXPECT_EQ (mask->getLinePointer (3)[2], 0);
    EXPECT_EQ (mask->getLinePointer (3)[3], 200);

    // A new photo size gives a new, zeroed mask.
    auto other = makePhoto (3, 3);
    // The layer is not marked dirty here; the different photo size alone has to bring about the
    // new mask.
    layer.sourceImage = other.get();
    context.rectangle = SxKernelRect::unset();
    layer.getRenderedImage (context);
    ASSERT_NE (context.baseMask, nullptr);
    EXPECT_EQ (context.baseMask->getWidth(), 3);
    EXPECT_EQ (context.baseMask->getLinePointer (2)[2], 0);

    // clone returns an object the caller owns. The temporary unique_ptr deletes it at the end of
    // the statement, after the cast has been compared.
    EXPECT_NE (dynamic_cast<StaticImageLayer*> (std::unique_ptr<Layer> (layer.clone()).get()), nullptr);
}

TEST (LayerCallbacks, DefaultsDoNothing)
{
    // Both callback classes can be used without overriding anything. A layer can therefore have a
    // callback and still get a null image from it, while the render scale stays at a neutral 1.
    LayerManagerCallback managerCallback;
    EXPECT_FLOAT_EQ (managerCallback.getRenderScale(), 1.0f);
    LayerCallback callback;
    EXPECT_EQ (callback.getSourceImage(), nullptr);
    EXPECT_EQ (callback.getBaseImage(), nullptr);
}
