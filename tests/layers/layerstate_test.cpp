// The saved stack state, undo snapshots and layer presets.
#include <gtest/gtest.h>

#include "tests/layers/TestLayers.h"

namespace
{
// saveState and restoreState are given the same options here. In this form a snapshot holds a
// named set per layer, while without the flag the settings stand in the state as XML text.
LayerSaveOptions nested()
{
    LayerSaveOptions o;
    o.asNestedSets = true;
    return o;
}

// Lists the classes from the bottom up. It starts at index 1 because index 0 is the photo, which
// is not part of the saved state: a stack of photo, tint and shade gives { TintLayer, ShadeLayer
// }.
juce::StringArray classKeys (LayerManager& stack)
{
    juce::StringArray keys;
    for (int i = 1; i < stack.getNumLayers(); ++i)
        keys.add (getLayerClassKey (*stack.getLayer (i)));
    return keys;
}
} // namespace

TEST (LayerStackState, FileFormOfOneLayer)
{
    StackFixture f;
    auto* canvas = f.add<FinishingLayer>();
    canvas->name = "Paper";

    SxPropertySet state;
    f.stack.saveState (state, nullptr);
    // The photo is not counted, yet the keys follow the stack index, so the first saved layer is
    // ClassName1 and not ClassName0.
    EXPECT_EQ (state.getIntValue ("LayerCount"), 1);
    // The default of -9 is no value the save writes here, so an absent key fails the check instead
    // of passing for 0 or -1.
    EXPECT_EQ (state.getIntValue ("SelectedLayer", -9), 0);
    EXPECT_EQ (state.getIntValue ("SelectedSubLayer", -9), -1);
    EXPECT_EQ (state.getValue ("ClassName1"), "FinishingLayer");
    EXPECT_EQ (state.getIntValue ("SubLayerCount1", -9), 0);
    EXPECT_EQ (state.getNumNamedSets(), 0);

    const auto text = state.getValue ("EffectDictionary1");
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")) << text;
    // The XML is stored as one line of text, with its declaration in front.
    EXPECT_FALSE (text.containsChar ('\n'));
    auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    SxPropertySet parameters;
    parameters.restoreFromXml (*xml);
    EXPECT_EQ (parameters.getValue ("layerName"), "Paper");
    // StringArray compares element by element, so this fixes the order of the keys as well as
    // their names.
    EXPECT_EQ (state.getAllProperties().getAllKeys(),
               juce::StringArray ({ "LayerCount", "SelectedLayer", "SelectedSubLayer", "ClassName1", "EffectDictionary1", "SubLayerCount1" }));
}

TEST (LayerStackState, RoundTripsInBothForms)
{
    // The same stack goes through the text form and the nested form. What comes back has to be
    // equal, so a setting handled in just one of them shows up here.
    for (bool asNested : { false, true })
    {
        LayerSaveOptions options;
        options.asNestedSets = asNested;

        StackFixture source;
        source.add<FinishingLayer>()->name = "canvas";
        auto* tint = source.add();
        tint->strength = 11;
        tint->visible = false;
        tint->addSubLayer (new TestSubLayer());
        auto* shade = source.add<ShadeLayer>();
        shade->layerOpacity = 0.5f;
        shade->compositeMode = 3;
        // Selects the middle layer, at stack index 2, so a restore that simply picked the bottom
        // or top layer would fail.
        source.stack.selectLayer (tint, true);

        SxPropertySet state;
        source.stack.saveState (state, &options);
        // Three layers above the photo make three named sets. The tint's sub-layer adds none at
        // this level.
        EXPECT_EQ (state.getNumNamedSets(), asNested ? 3 : 0);
        EXPECT_EQ (state.getIntValue ("SubLayerCount2"), 1);
        // Layers are numbered by stack index from 1, but sub-layers by position from 0: the first
        // sub-layer of the second layer is "2Sub0".
        EXPECT_EQ (state.getValue ("SubLayerClassName2Sub0"), "TestSubLayer");

        StackFixture target;
        target.add<ShadeLayer>(); // replaced by the restore
        target.stack.restoreState (state, nullptr, &options, true);
        // Has to hold before going on, because the casts below take layers 2 and 3 and use them
        // without a null check.
        ASSERT_EQ (classKeys (target.stack), juce::StringArray ({ "FinishingLayer", "TintLayer", "ShadeLayer" }));
        auto* t = dynamic_cast<TintLayer*> (target.stack.getLayer (2));
        auto* s = dynamic_cast<ShadeLayer*> (target.stack.getLayer (3));
        EXPECT_EQ (target.stack.getLayer (1)->name, "canvas");
        EXPECT_EQ (t->strength, 11);
        EXPECT_FALSE (t->isVisible());
        EXPECT_EQ (t->getSubLayers().size(), 1u);
        EXPECT_FLOAT_EQ (s->layerOpacity, 0.5f);
        EXPECT_EQ (s->compositeMode, 3);
        // The selection is saved as an index, so it must land on the newly made object at that
        // index.
        EXPECT_EQ (target.stack.getSelectedLayer(), t);
        EXPECT_EQ (t->getLayerManager(), &target.stack);
        // The whole restore counts as a single change, not one per layer.
        EXPECT_EQ (target.managerCallback.changes, 1);
    }
}

TEST (LayerStackState, SelectedSubLayerAndCallbackAreRestored)
{
    StackFixture source;
    auto* tint = source.add();
    tint->addSubLayer (new TestSubLayer());
    auto* second = new TestSubLayer();
    tint->addSubLayer (second);
    source.stack.selectLayer (second, true);

    SxPropertySet state;
    source.stack.saveState (state, nullptr);
    EXPECT_EQ (state.getIntValue ("SelectedLayer"), 1);
    // A selected sub-layer is saved as two numbers: the stack index of its owner, 1, and its own
    // position there. The second sub-layer is at position 1.
    EXPECT_EQ (state.getIntValue ("SelectedSubLayer"), 1);

    LayerCallback callback;
    StackFixture target;
    target.stack.restoreState (state, &callback, nullptr, false);
    auto* restored = target.stack.getLayer (1);
    ASSERT_NE (restored, nullptr);
    ASSERT_EQ (restored->getSubLayers().size(), 2u);
    EXPECT_EQ (target.stack.getSelectedLayer(), restored->getSubLayers()[1]);
    // Only the sub-layer gets the selection back. Its owner is found through SelectedLayer but
    // must not end up selected itself.
    EXPECT_FALSE (restored->isSelected());
    // The callback given to restoreState has to reach the sub-layers as well as the layer that
    // holds them.
    EXPECT_EQ (restored->getLayerCallback(), &callback);
    EXPECT_EQ (restored->getSubLayers()[0]->getLayerCallback(), &callback);
}

TEST (LayerStackState, EmptyStateLeavesOnlyThePhoto)
{
    StackFixture f;
    f.add();
    f.add();
    SxPropertySet state;
    // A count of zero is a valid state: it clears both added layers, keeps the photo at index 0
    // and selects nothing.
    state.setValue ("LayerCount", 0);
    f.stack.restoreState (state, nullptr, nullptr, false);
    EXPECT_EQ (f.stack.getNumLayers(), 1);
    EXPECT_EQ (f.stack.getSelectedLayer(), nullptr);
    EXPECT_EQ (f.managerCallback.changes, 0);
}

TEST (LayerStackState, UnreadableEntriesAreSkipped)
{
    StackFixture source;
    source.add();
    source.add<ShadeLayer>();
    source.add();
    SxPropertySet state;
    source.stack.saveState (state, nullptr);
    // Spoils two of the three entries in different ways: the first names a class that cannot be
    // made, the second has settings that do not parse. The third stays intact.
    state.setValue ("ClassName1", "NoSuchEffect");
    state.setValue ("EffectDictionary2", "not xml <");
    state.setValue ("SelectedLayer", 1);

    StackFixture target;
    target.stack.restoreState (state, nullptr, nullptr, false);
    // The survivor was saved as entry 3 but now stands at index 1, as skipped entries leave no gap
    // in the stack.
    EXPECT_EQ (classKeys (target.stack), juce::StringArray ({ "TintLayer" }));
    EXPECT_TRUE (target.stack.getLayer (1)->isSelected()); // the top layer, as the chosen one is gone
}

TEST (LayerStackState, HugeStoredCountReturnsWithWhatIsThere)
{
    StackTestApp app;
    StackFixture source;
    source.add();
    SxPropertySet state;
    source.stack.saveState (state, nullptr);
    // The value still fits a 32-bit int, so it is read as a real count. With one real entry behind
    // it, the restore must stop where the data ends and not loop up to the count.
    state.setValue ("LayerCount", 2000000000);
    state.setValue ("SubLayerCount1", 2000000000);

    // Runs once with a layer limit and once with -1, which means no limit, so the early stop
    // cannot depend on the limit alone.
    for (int limit : { 20, -1 })
    {
        app.maxLayers = limit;
        StackFixture target;
        target.stack.restoreState (state, nullptr, nullptr, false);
        EXPECT_EQ (classKeys (target.stack), juce::StringArray ({ "TintLayer" }));
    }
}

//==============================================================================
// Undo snapshots: a snapshot of the same layer classes and selection reloads
// the layers whose settings differ instead of rebuilding the stack.
struct UndoFixture : StackFixture
{
    // The layers stand at stack indices 1, 2 and 3. Rendering once gives them output and a render
    // count above zero, which is how the tests tell a kept layer from a rebuilt one.
    UndoFixture()
    {
        lower = add ("lower");
        selectedLayer = add ("selected");
        upper = add ("upper");
        stack.selectLayer (selectedLayer, true);
        stack.render (nullptr, false, false);
    }

    SxPropertySet snapshot (int activeUndoLayer)
    {
        SxPropertySet state;
        const auto options = nested();
        stack.saveState (state, &options);
        // Written after saveState, as the tests pick the number themselves. It is a stack index;
        // 0, the photo's place, is not valid and leads to a rebuild.
        state.setValue ("ActiveUndoLayer", activeUndoLayer);
        return state;
    }

    void restore (const SxPropertySet& state)
    {
        const auto options = nested();
        stack.restoreState (state, nullptr, &options, false);
    }

    // These pointers stay good only while a restore reloads the layers in place. After a rebuild
    // they must not be used.
    TintLayer* lower = nullptr;
    TintLayer* selectedLayer = nullptr;
    TintLayer* upper = nullptr;
};

TEST (LayerUndoSnapshot, ReloadsOnlyTheChangedLayerAndRendersTheOnesAbove)
{
    UndoFixture f;
    const auto before = f.snapshot (2);
    f.selectedLayer->strength = 5;
    f.selectedLayer->colour = sx::makePixelWord (255, 0, 255, 0);
    // Reports the edit and renders again, so the caches hold the edited picture before the
    // restore. Otherwise an old cache could pass for a correct undo.
    f.stack.layerChanged (f.selectedLayer, false);
    f.stack.render (nullptr, false, false);
    auto* lowerOutput = f.lower->getOutputImage();
    const int lowerRenders = f.lower->renders, upperRenders = f.upper->renders;

    // Counts from here on, leaving out whatever the setup and the edit reported.
    f.managerCallback.changes = 0;
    f.restore (before);
    EXPECT_EQ (f.stack.getLayer (2), f.selectedLayer); // not rebuilt
    EXPECT_EQ (f.selectedLayer->strength, 0);
    // Only this layer's settings differ from the snapshot, so it loads once and its neighbours not
    // at all.
    EXPECT_EQ (f.selectedLayer->loads, 1);
    EXPECT_EQ (f.lower->loads, 0);
    EXPECT_EQ (f.upper->loads, 0);
    EXPECT_EQ (f.managerCallback.changes, 1);
    EXPECT_TRUE (f.managerCallback.lastShowProgress);

    auto* picture = f.stack.render (nullptr, false, false);
    EXPECT_EQ (f.lower->getOutputImage(), lowerOutput); // kept its cache
    EXPECT_EQ (f.lower->renders, lowerRenders);
    EXPECT_EQ (f.upper->renders, upperRenders + 1); // builds on the restored layer

    // The picture equals a fresh render of the snapshot.
    StackFixture fresh;
    const auto options = nested();
    fresh.stack.restoreState (before, nullptr, &options, false);
    auto* expected = fresh.stack.render (nullptr, false, false);
    EXPECT_EQ (picture->getPixel (2, 2), expected->getPixel (2, 2));
}

TEST (LayerUndoSnapshot, UndoesAChangeOnALayerOtherThanTheActiveOne)
{
    UndoFixture f;
    const auto before = f.snapshot (2); // the edit is recorded against layer 2
    // Changes layers 1 and 3 but not the active layer 2. The restore must compare the settings of
    // the whole stack, not just those of the layer the snapshot names.
    f.lower->colour = sx::makePixelWord (255, 0, 0, 255);
    f.upper->visible = false;
    // The fields were written directly, without a layerChanged call, so everything is marked
    // before rendering.
    f.stack.markAllDirty();
    f.stack.render (nullptr, false, false);

    f.restore (before);
    EXPECT_EQ (f.lower->colour, sx::makePixelWord (128, 255, 0, 0));
    EXPECT_TRUE (f.upper->isVisible());
    // Being the active undo layer is no reason to reload: its settings equal the snapshot's.
    EXPECT_EQ (f.selectedLayer->loads, 0);
    EXPECT_EQ (f.stack.getLayer (1), f.lower);

    auto* picture = f.stack.render (nullptr, false, false);
    StackFixture fresh;
    const auto options = nested();
    fresh.stack.restoreState (before, nullptr, &options, false);
    EXPECT_EQ (picture->getPixel (1, 1), fresh.stack.render (nullptr, false, false)->getPixel (1, 1));
}

TEST (LayerUndoSnapshot, DifferentSelectionOrClassesRebuild)
{
    {
        UndoFixture f;
        auto state = f.snapshot (2);
        // The live selection is layer 2, so a snapshot that selects layer 1 does not match and the
        // stack is rebuilt.
        state.setValue ("SelectedLayer", 1);
        f.restore (state);
        // Rebuilt layers have not rendered yet (f's pointers are gone).
        EXPECT_EQ (dynamic_cast<TintLayer*> (f.stack.getLayer (2))->renders, 0);
        EXPECT_TRUE (f.stack.getLayer (1)->isSelected());
    }
    {
        UndoFixture f;
        auto state = f.snapshot (2);
        // The top layer is a tint in the live stack. One differing class is enough to rebuild, and
        // the new class must then be in place.
        state.setValue ("ClassName3", "ShadeLayer");
        f.restore (state);
        EXPECT_EQ (classKeys (f.stack), juce::StringArray ({ "TintLayer", "TintLayer", "ShadeLayer" }));
    }
    {
        // Without a valid active undo layer the stack is rebuilt.
        UndoFixture f;
        auto state = f.snapshot (0);
        f.restore (state);
        EXPECT_EQ (dynamic_cast<TintLayer*> (f.stack.getLayer (1))->renders, 0);
    }
}

TEST (LayerUndoSnapshot, RestoreOverlayFollowsTheMainComponent)
{
    StackTestApp app;
    app.overlayAfterRestore = false;
    UndoFixture f;
    const auto state = f.snapshot (1);
    // Nothing was edited since the snapshot, yet the restore still reports one change. The
    // progress flag passed with it comes from overlayAfterRestore.
    f.restore (state);
    EXPECT_EQ (f.managerCallback.changes, 1);
    EXPECT_FALSE (f.managerCallback.lastShowProgress);
}

//==============================================================================
TEST (LayerPreset, StoresSelectedLayersMeantForPresets)
{
    StackFixture f;
    f.add<FinishingLayer>();
    auto* a = f.add();
    auto* b = f.add<ShadeLayer>();
    b->strength = 9;
    a->includeInPreset = false;
    // True replaces the selection and false adds to it, so both layers are selected and the canvas
    // is not. Of the two, just the shade is also meant for presets.
    f.stack.selectLayer (a, true);
    f.stack.selectLayer (b, false);

    SxPropertySet preset;
    f.stack.saveLayerPreset (preset, true);
    EXPECT_EQ (preset.getIntValue ("LayerCount"), 1);
    // Presets number their layers from 0, unlike the saved stack, which starts at 1. They hold no
    // selection either.
    EXPECT_EQ (preset.getValue ("ClassName0"), "ShadeLayer");
    EXPECT_FALSE (preset.containsKey ("SelectedLayer"));
    EXPECT_FALSE (preset.containsKey ("ClassName1"));
    EXPECT_TRUE (b->lastSaveOptions.forPresetFile);
    EXPECT_FALSE (b->lastSaveOptions.asNestedSets);

    StackFixture target;
    target.add();
    EXPECT_TRUE (target.stack.appendLayerPreset (preset, nullptr, true));
    // The preset goes on top of the existing layers instead of replacing them, and the appended
    // layer comes in selected.
    ASSERT_EQ (classKeys (target.stack), juce::StringArray ({ "TintLayer", "ShadeLayer" }));
    auto* appended = dynamic_cast<ShadeLayer*> (target.stack.getLayer (2));
    EXPECT_EQ (appended->strength, 9);
    EXPECT_TRUE (appended->isSelected());
    EXPECT_EQ (target.managerCallback.changes, 1);
}

TEST (LayerPreset, LayerLimitRefusesCleanly)
{
    StackTestApp app;
    app.maxLayers = 20;
    StackFixture f;
    for (int i = 0; i < 18; ++i)
        f.add();

    // Makes a preset of class names alone, with no settings, which is enough to test the counting.
    auto presetOf = [] (int n) {
        SxPropertySet preset;
        preset.setValue ("LayerCount", n);
        for (int k = 0; k < n; ++k)
            preset.setValue ("ClassName" + juce::String (k), "ShadeLayer");
        return preset;
    };

    // The photo does not count towards the limit: 18 layers and 3 more make 21, above 20. The
    // preset is refused as a whole, so not even the two that would fit are added.
    EXPECT_FALSE (f.stack.appendLayerPreset (presetOf (3), nullptr, true));
    EXPECT_EQ (f.stack.getNumLayers(), 19);
    EXPECT_EQ (f.managerCallback.changes, 0);

    // Without parameters the layers come with their defaults.
    EXPECT_TRUE (f.stack.appendLayerPreset (presetOf (2), nullptr, false));
    EXPECT_EQ (f.stack.getNumLayers(), 21);
    EXPECT_EQ (getLayerClassKey (*f.stack.getLayer (20)), "ShadeLayer");

    // A huge stored count is refused at once, and read no further than its
    // data when there is no limit.
    SxPropertySet huge;
    huge.setValue ("LayerCount", 2000000000);
    EXPECT_FALSE (f.stack.appendLayerPreset (huge, nullptr, false));
    app.maxLayers = -1;
    // Without a limit the call succeeds but finds no ClassName0, so it adds nothing and the stack
    // stays at 21.
    EXPECT_TRUE (f.stack.appendLayerPreset (huge, nullptr, false));
    EXPECT_EQ (f.stack.getNumLayers(), 21);
}
