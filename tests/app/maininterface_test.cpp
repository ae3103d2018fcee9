// The main interface in-process: the build per host kind, enabling, the
// splitter, layer settings with a slider edit and its undo, the add-layer
// menu, group selection, the mean placement of new edge layers, crop, the
// share menu and drops.
#include "app/HostSession.h"
#include "app/PrismalPhotoAppComponent.h"
#include "app/RenderThread.h"
#include "document/GenericAppDocument.h"
#include "core/SxImageRgbaBytes.h"
#include "core/SxPropertySet.h"
#include "effects/edges/InsideEdgeEffect.h"
#include "effects/support/AdjustImageEffect.h"
#include "layers/LayerManager.h"
#include "panels/presets/PresetImageList.h"
#include "platform/AppPaths.h"
#include "services/SxProShareController.h"
#include "services/SxProShareSendToAppController.h"
#include "tests/support/FakePlugin.h"
#include "tests/support/MessagePump.h"
#include "tests/support/TestHome.h"
#include "tools/CropController.h"
#include "ui/kit/base/SxGlobalRandomizeHintGlow.h"
#include "ui/kit/base/SxLabel.h"
#include "ui/kit/buttons/SxImageButton.h"
#include "ui/kit/buttons/SxRoundRectangleButton.h"
#include "ui/kit/controls/SxPopoverComboBox.h"
#include "ui/kit/dialogs/SxCallOutBox.h"
#include "ui/kit/dialogs/SxPopupWizardController.h"
#include "ui/kit/dialogs/SxWizardCallOutBox.h"
#include "ui/kit/tabs/SxMainTabComponent.h"
#include "ui/kit/tabs/SxMainTabController.h"

#include <gtest/gtest.h>

#include <functional>

using sx::test::pumpUntil;

namespace
{
/** The product with an adjustment layer as its addable type and default look. */
class Probe : public PrismalPhotoAppComponent
{
public:
    // Waits without a time limit for a render still in progress. This runs before the probe's
    // members and its base classes are torn down, so the thread cannot go on working with a
    // component that is being destroyed.
    ~Probe() override
    {
        if (auto* thread = getRunningRenderThread())
            thread->waitForThreadToExit (-1);
    }
    // Tests start without preset files, so nothing is copied into the data folder here.
    void installBuiltInPresets (bool) override {}
    // Keeps the tour's modal boxes out of the other tests. The tour's own test calls the product's
    // version by its qualified name.
    void showTipsTour (bool) override {}
    void registerLayerTypes() override
    {
        // The static makes one prototype for the whole process and registers it once, while each
        // probe still adds it to its own groups. It is not deleted, because later components use
        // the same object.
        static AdjustImageEffect* adjust = [] {
            auto* p = new AdjustImageEffect();
            registerLayerPrototype (p);
            return p;
        }();
        addLayerType (adjust);
    }
    // Goes straight to the generic version and so skips whatever the product class adds as its own
    // default look.
    void applyDefaultLayers() override { GenericAppComponentLayers::applyDefaultLayers(); }
    // Only records the path, so a dropped project file does not need valid contents.
    void openProjectWithCheck (const juce::String& path) override { openedProjects.add (path); }
    // Records the path and then performs the real load, so callers must let the render finish
    // afterwards.
    void loadPhoto (const juce::File& file, bool fitLater) override
    {
        loadedPhotos.add (file.getFullPathName());
        GenericAppComponentLayers::loadPhoto (file, fitLater);
    }
    // This flag and the next one are plain switches that a test sets on the probe.
    bool hasHostActionData() const override { return actionData; }
    bool getPresetDockOption() const override { return presetDock; }
    // Counts and passes on, as startPreviewRender below does. Loading a photo may already have
    // raised both counters, so tests compare differences instead of totals.
    void pushUndoState() override
    {
        ++snapshots;
        GenericAppComponentLayers::pushUndoState();
    }
    void startPreviewRender (bool showProgress, const SxKernelRect* area) override
    {
        ++renderRequests;
        GenericAppComponentLayers::startPreviewRender (showProgress, area);
    }

    juce::StringArray openedProjects, loadedPhotos;
    bool actionData = false, presetDock = false;
    int snapshots = 0, renderRequests = 0;
};

// Writes an orange PNG whose top left quarter is navy and returns its path. The caller chooses the
// size, from which the crop tests work out their expected results.
juce::File writePhoto (const juce::String& name, int w, int h)
{
    const auto file = sx::test::freshFolder ("photos").getChildFile (name);
    juce::Image image (juce::Image::RGB, w, h, true);
    {
        // The inner scope ends the drawing context before the image is encoded.
        juce::Graphics g (image);
        g.fillAll (juce::Colours::orange);
        g.setColour (juce::Colours::navy);
        g.fillRect (0, 0, w / 2, h / 2);
    }
    // juce::FileOutputStream appends to a file that already exists, so the name must be unused in
    // the folder. The stream is flushed and closed when the function returns.
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
    return file;
}

// Runs the message loop while a render is active, for at most 4000 turns of 5 ms, about 20
// seconds. It returns false if the render is still going then, so callers should assert on the
// result.
bool finishRender (GenericAppComponentLayers& c)
{
    for (int i = 0; i < 4000 && c.isRendering(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    return ! c.isRendering();
}

// Brings a component to the point where its interface is built and laid out, but without a photo.
// The order matters: the settings are loaded first, then the dock choice and host kind are in
// place when buildMainUI reads them, and the size comes last to trigger the layout.
std::unique_ptr<Probe> started (int hostKind = 0, bool presetDock = false)
{
    sx::AppPaths::createFolder (sx::AppPaths::dataFolder());
    auto c = std::make_unique<Probe>();
    c->presetDock = presetDock;
    c->detectHostAndLoadSettings();
    c->getUserSettings()->setValue ("SxPopupWizardControllerPRISMAL_WIZARD_TIPS", false); // a modal first-run tip
    c->setHostKind (hostKind);
    c->buildMainUI();
    c->setSize (1200, 800);
    return c;
}

// Returns only after the first render has ended, so a test starts with a finished picture and can
// count or compare from there.
std::unique_ptr<Probe> withPhoto (int w = 400, int h = 300)
{
    auto c = started();
    c->loadPhoto (writePhoto ("photo.png", w, h), false);
    // A function that returns a value cannot use a fatal assertion, so a failure is recorded here
    // and the test goes on.
    EXPECT_TRUE (finishRender (*c));
    return c;
}

// Searches depth first and returns the first slider that is enabled, or null when there is none. A
// disabled slider is passed over, but its own children are still searched.
juce::Slider* firstSlider (juce::Component& root)
{
    for (auto* child : root.getChildren())
    {
        if (auto* s = dynamic_cast<juce::Slider*> (child); s != nullptr && s->isEnabled())
            return s;
        if (auto* s = firstSlider (*child))
            return s;
    }
    return nullptr;
}

// Sizes are compared before the bytes, so memcmp reads two buffers of equal extent. Two null
// pictures do not count as the same, which keeps a missing render from passing as a match.
bool samePixels (const SxImageRgbaBytes* a, const SxImageRgbaBytes* b)
{
    return a != nullptr && b != nullptr && a->getWidth() == b->getWidth() && a->getHeight() == b->getHeight()
           && std::memcmp (a->getPixels(), b->getPixels(), a->getByteCount()) == 0;
}
} // namespace

TEST (MainInterface, TopBarPerHostKind)
{
    struct Row
    {
        int kind;
        bool handedOver; // a Photos session known only once its files arrive, after the build
        bool getPhotoShown, crop, textApply;
        const char* applyTip;
    };
    // Kind 8 appears twice because the moment it becomes known matters: known before the build,
    // the button has the general tooltip, and when the files arrive later it gets the text that
    // names Photos.
    const Row rows[] = { { 0, false, true, true, false, "" },
                         { 4, false, false, false, true, "Save your image or project" },
                         { 3, false, false, false, true, "Save your image or project" },
                         { 2, false, false, false, true, "Save your image or project" },
                         { 8, false, false, false, true, "Save your image or project" },
                         { 8, true, false, false, true, "Apply your image back to Photos." } };
    for (auto& r : rows)
    {
        SCOPED_TRACE (juce::String ("kind ") + juce::String (r.kind) + (r.handedOver ? " handed over" : ""));
        // The handed-over row is built as kind 0 and changes only when its file is opened.
        auto c = started (r.handedOver ? 0 : r.kind);
        if (r.handedOver)
        {
            const auto photo = sx::test::freshFolder ("Containers").getChildFile ("ext/Data/PhotosPlugin/img.png");
            photo.getParentDirectory().createDirectory();
            writePhoto ("handed.png", 64, 48).copyFileTo (photo);
            // The test sets no host kind for this row. Opening a file from this path is what moves
            // the session to kind 8, as checked below.
            c->openFiles ({ photo.getFullPathName() });
            ASSERT_TRUE (finishRender (*c));
            EXPECT_EQ (c->getHostKind(), 8);
        }
        // These controls exist for every host kind. Whether they are visible is a separate matter,
        // as the hidden news button shows further down.
        for (auto* id : { "undoButton", "redoButton", "zoomInButton", "zoomOutButton", "originalButton", "infoButton",
                          "productsButton", "newsButton", "randomizeButton", "savePhotoButton" })
            EXPECT_NE (c->findControl (id), nullptr) << id;
        auto* getPhoto = c->findControl ("getPhotoButton");
        // A button that was not built and one that is merely hidden both count as not shown.
        EXPECT_EQ (getPhoto != nullptr && getPhoto->isVisible(), r.getPhotoShown);
        EXPECT_EQ (c->findControl ("cropButton") != nullptr, r.crop);
        // The same ID is used for two kinds of button. In a host session it is a button with text,
        // and otherwise the cast gives null because the control has another type.
        auto* apply = dynamic_cast<SxRoundRectangleButton*> (c->findControl ("savePhotoButton"));
        EXPECT_EQ (apply != nullptr, r.textApply);
        if (apply != nullptr)
        {
            EXPECT_EQ (apply->getText(), "Apply to Photo");
            EXPECT_EQ (apply->getTooltip(), r.applyTip);
            EXPECT_EQ (apply->getBounds(), juce::Rectangle<int> (15, 5, 130, 24));
            EXPECT_TRUE (apply->isVisible());
            // It works once there is a photo, like the other main controls.
            EXPECT_EQ (apply->isEnabled(), r.handedOver);
        }
        EXPECT_FALSE (c->findControl ("newsButton")->isVisible());
        // The later tooltip texts replace the build's.
        auto tip = [&c] (const char* id) {
            // A missing control, or one without a tooltip, gives the text "none", so the
            // comparison fails with a readable message and no null pointer is used.
            auto* client = dynamic_cast<juce::SettableTooltipClient*> (c->findControl (id));
            return client != nullptr ? client->getTooltip() : juce::String ("none");
        };
        EXPECT_EQ (tip ("zoomInButton"), "Zoom in to examine small details : keyboard (+)");
        EXPECT_EQ (tip ("leftArrowButton"), "Click to hide/show layers and settings");
        EXPECT_EQ (tip ("undoButton"), "Undo the last edit");
        // The probe's one layer type: no randomize-effect button.
        auto* dice = c->getEffectControlComponent()->findChildWithID ("effectControlComponent");
        // Both lookups are fatal on null because the check after them calls a method on the
        // result.
        ASSERT_NE (dice, nullptr);
        ASSERT_NE (dice->findChildWithID ("randomizeEffectButton"), nullptr);
        EXPECT_FALSE (dice->findChildWithID ("randomizeEffectButton")->isVisible());
        // One layer group: the short preset panel.
        EXPECT_EQ (c->getPresetManager()->getHeight(), 155);
        EXPECT_NE (c->getLayerController()->getParentComponent(), nullptr);
    }
}

TEST (MainInterface, EnabledStatesFollowPhotoOverlaysAndPanelMode)
{
    auto c = started();
    // The result of findControl is used without a check, so only IDs that exist in a stand-alone
    // session may be passed.
    auto enabled = [&c] (const char* id) { return c->findControl (id)->isEnabled(); };
    EXPECT_FALSE (c->areControlsEnabled());
    EXPECT_FALSE (enabled ("undoButton"));
    EXPECT_FALSE (enabled ("cropButton"));
    // Getting a photo and showing the information must be possible before there is a photo, while
    // undo and crop wait for one.
    EXPECT_TRUE (enabled ("getPhotoButton"));
    EXPECT_TRUE (enabled ("infoButton"));

    c->loadPhoto (writePhoto ("photo.png", 400, 300), false);
    ASSERT_TRUE (finishRender (*c));
    EXPECT_TRUE (enabled ("undoButton"));
    EXPECT_TRUE (enabled ("cropButton"));
    EXPECT_TRUE (c->getPresetManager()->isEnabled());

    // Neither overlay is added as a child of c. The controls depend on the show and dismiss calls,
    // and they return only when both overlays are gone.
    juce::Component a, b;
    c->showModalOverlay (&a, false);
    c->showModalOverlay (&b, false);
    EXPECT_FALSE (enabled ("undoButton"));
    c->dismissModalOverlay (&b);
    EXPECT_FALSE (enabled ("undoButton")); // a is still modal
    c->dismissModalOverlay (&a);
    EXPECT_TRUE (enabled ("undoButton"));

    juce::Component panel;
    c->beginPanelMode (&panel);
    // Asking for the controls during panel mode changes nothing. The preset list is held off as
    // well, and ending the mode releases both.
    c->enableMainControls();
    EXPECT_FALSE (enabled ("redoButton"));
    EXPECT_FALSE (c->getPresetManager()->getImageList()->isEnabled());
    c->endPanelMode();
    EXPECT_TRUE (enabled ("redoButton"));
    EXPECT_TRUE (c->getPresetManager()->getImageList()->isEnabled());
}

TEST (MainInterface, SplitterFollowsTheStoredProportionsWithinItsLimitsAndStoresDrags)
{
    // A negative size is a proportion of the column, as in JUCE's stretchable layouts. The first
    // value lies within the limits and the second asks for 90 %, which has to be cut to 80 %.
    for (double stored : { -0.25, -0.9 })
    {
        sx::AppPaths::createFolder (sx::AppPaths::dataFolder());
        // The helper started() cannot be used, because the proportions must be stored after the
        // settings are loaded and before the interface is built.
        auto c = std::make_unique<Probe>();
        c->detectHostAndLoadSettings();
        c->getUserSettings()->setValue ("layerSplitterBarSize", stored);
        // The two proportions add up to the whole column: with -0.25 for the layers, the controls
        // get -1.0 + 0.25 = -0.75.
        c->getUserSettings()->setValue ("controlSplitterBarSize", -1.0 - stored);
        c->buildMainUI();
        c->setSize (1200, 800);
        const int column = c->getEffectControlComponent()->getHeight();
        const int layers = c->getLayerController()->getHeight();
        if (stored == -0.25)
            EXPECT_NEAR (layers, column * 0.25, 6.0); // a quarter, the bar taking its 8 pixels below
        else
            EXPECT_LE (layers, (int) (column * 0.8) + 1); // at most 80 %
    }

    auto c = started();
    auto& layout = c->getSplitterLayout();
    // Item 1 is the bar between the two panels. With the bar at half the column, the stored
    // proportion is expected to be close to -0.5.
    layout.setItemPosition (1, c->getEffectControlComponent()->getHeight() / 2);
    c->resized(); // what a drag of the bar runs
    EXPECT_NEAR (c->getUserSettings()->getDoubleValue ("layerSplitterBarSize"), -0.5, 0.02)
        << c->getEffectControlComponent()->getHeight() << " " << c->getLayerController()->getHeight();
}

TEST (MainInterface, ASliderEditRendersOncePushesOneSnapshotAndTheUndoButtonBringsItBack)
{
    auto c = withPhoto();
    auto* stack = c->getLayerManager();
    auto* layer = stack->getSelectedLayer();
    ASSERT_NE (layer, nullptr);
    // The layer is already selected after loading, so the selection is dropped first to make the
    // next call a real change.
    c->getLayerController()->selectLayer (nullptr, false);
    c->getLayerController()->selectLayer (layer, false); // the row click shows its settings
    auto* tabs = c->getMainTabController();
    ASSERT_GT (tabs->getNumPages(), 0);
    // A negative selectedIndex means that no tab is selected, in which case the first page is
    // used.
    auto* slider = firstSlider (*tabs->getPage (tabs->selectedIndex < 0 ? 0 : tabs->selectedIndex));
    ASSERT_NE (slider, nullptr);

    // The whole stack is saved as properties before the edit, after it, after the undo and after
    // the redo, so each step can be compared in full and not only by the slider's value.
    SxPropertySet before;
    stack->saveState (before, nullptr);
    const auto* shownBefore = c->getRenderedPicture();
    // A copy is taken because the next render may replace the picture shown now, and the pointer
    // alone would then no longer give the old pixels.
    auto pixelsBefore = SxRef<SxImageRgbaBytes>::adopt (SxImageRgbaBytes::duplicate (shownBefore));
    const int snapshots = c->snapshots, renders = c->renderRequests;

    // Picks the end of the range where the slider is not standing. A slider already at its maximum
    // goes to its minimum, because setting an unchanged value would send no notification.
    const double target = slider->getValue() == slider->getMaximum() ? slider->getMinimum() : slider->getMaximum();
    // The synchronous notification runs the listeners before setValue returns, so both counters
    // can be checked on the next lines.
    slider->setValue (target, juce::sendNotificationSync);
    EXPECT_EQ (c->snapshots, snapshots + 1);
    EXPECT_EQ (c->renderRequests, renders + 1);
    ASSERT_TRUE (finishRender (*c));
    SxPropertySet edited;
    stack->saveState (edited, nullptr);

    c->clickButton (dynamic_cast<juce::Button*> (c->findControl ("undoButton")));
    ASSERT_TRUE (finishRender (*c));
    SxPropertySet after;
    stack->saveState (after, nullptr);
    // False means the order of attributes counts as well, so the undone state must match the saved
    // one attribute by attribute.
    EXPECT_TRUE (before.createXml()->isEquivalentTo (after.createXml().get(), false));
    // The undo has to bring back the rendered picture too, which is why the render is awaited
    // before this comparison.
    EXPECT_TRUE (samePixels (pixelsBefore.get(), c->getRenderedPicture()));

    // The redo button brings the edit back.
    c->clickButton (dynamic_cast<juce::Button*> (c->findControl ("redoButton")));
    ASSERT_TRUE (finishRender (*c));
    SxPropertySet redone;
    stack->saveState (redone, nullptr);
    EXPECT_TRUE (edited.createXml()->isEquivalentTo (redone.createXml().get(), false));
}

TEST (MainInterface, AddLayerMenuListsTheTypesAndHeadsEachGroupWhenThereAreSeveral)
{
    auto c = withPhoto();
    const auto group = c->getPresetGroups().front(); // a copy: adding a group moves the table
    // The combo box is filled but not opened, so it stays with the test, which deletes it.
    auto* one = new SxPopoverComboBox ("addLayerButtonComboBox", 125, 500, true);
    c->fillAddLayerMenu (one);
    // With a single group there is no heading row, so the item index equals the index of the type
    // in the group.
    ASSERT_EQ (one->getNumItems(), (int) group.prototypes.size());
    for (int i = 0; i < one->getNumItems(); ++i)
    {
        EXPECT_EQ (one->getItemText (i), group.prototypes[(size_t) i]->getDisplayName());
        EXPECT_TRUE (one->items[(size_t) i]->row->isEnabled());
    }

    // Choosing an item adds a layer above the selection, selected, with its own seed.
    const int count = c->getLayerManager()->getNumLayers();
    // Choosing the same type twice must add two layers; a type already in the stack is not
    // refused.
    c->addLayerMenuItemChosen (one, 0);
    c->addLayerMenuItemChosen (one, 0);
    EXPECT_EQ (c->getLayerManager()->getNumLayers(), count + 2);
    auto* top = dynamic_cast<SupportEffectLayerBase*> (c->getLayerManager()->getSelectedLayer());
    ASSERT_NE (top, nullptr);
    delete one;
    ASSERT_TRUE (finishRender (*c));

    c->addLayerGroup ("Second", {});
    // The type goes into the group added last. The same prototype may belong to more than one
    // group.
    c->addLayerType (group.prototypes.front());
    auto* two = new SxPopoverComboBox ("addLayerButtonComboBox", 125, 500, true);
    c->fillAddLayerMenu (two);
    // The three extra rows are two headings and the one type in the second group. With one type in
    // the first group there are four rows: heading 0, type 1, heading 2, type 3.
    ASSERT_EQ (two->getNumItems(), (int) group.prototypes.size() + 3);
    EXPECT_EQ (two->getItemText (0), c->getApplicationName());
    // Headings are disabled rows, so they are shown but cannot be chosen.
    EXPECT_FALSE (two->items[0]->row->isEnabled());
    const int second = (int) group.prototypes.size() + 1;
    EXPECT_EQ (two->getItemText (second), "Second");
    EXPECT_FALSE (two->items[(size_t) second]->row->isEnabled());
    delete two;

    // Group selection by name: an unknown name selects the first group.
    c->selectPresetGroupByName ("Second", -1, false);
    EXPECT_EQ (c->getSelectedGroupIndex(), 1);
    c->selectPresetGroupByName ("Nothing like it", -1, false);
    EXPECT_EQ (c->getSelectedGroupIndex(), 0);
    // The fallback to the first group is stored like a normal choice. The default of -1 would show
    // up here if nothing had been written.
    EXPECT_EQ (c->getUserSettings()->getIntValue ("LastCategory", -1), 0);
}

TEST (MainInterface, ANewEdgeLayerTakesTheMeanPlacementOfTheEdgeLayersInTheStack)
{
    auto c = withPhoto();
    auto* stack = c->getLayerManager();
    // A local prototype is enough, as the layers are created from it directly and it need not be
    // among the types the probe offers.
    InsideEdgeEffect prototype;
    auto* fresh = dynamic_cast<InsideEdgeEffect*> (c->createLayerFromPrototype (&prototype));
    ASSERT_NE (fresh, nullptr);
    // The stack holds no edge layer yet, so this is the placement a new layer has by itself. It is
    // compared at the end to show that 200 did not come from there.
    const auto own = fresh->edgePlacement.center;
    delete fresh;

    // The means are easy to follow: the centres 100 and 300 give x = 200, y stays 100, the turns
    // 0.0 and 0.5 give 0.25, and the equal sizes stay 80 wide.
    const std::pair<SxPoint, double> placed[] = { { { 100.0f, 100.0f }, 0.0 }, { { 300.0f, 100.0f }, 0.5 } };
    for (auto& [centre, turn] : placed)
    {
        auto* edge = dynamic_cast<InsideEdgeEffect*> (c->createLayerFromPrototype (&prototype));
        // A new layer takes its placement from the edge layers already in the stack, so each one
        // is given its own values before it is appended.
        edge->setEdgePlacement (centre, { 80.0f, 60.0f }, turn);
        stack->appendLayer (edge);
    }
    auto* added = dynamic_cast<InsideEdgeEffect*> (c->createLayerFromPrototype (&prototype));
    ASSERT_NE (added, nullptr);
    EXPECT_FLOAT_EQ (added->edgePlacement.center.x, 200.0f);
    EXPECT_FLOAT_EQ (added->edgePlacement.center.y, 100.0f);
    EXPECT_FLOAT_EQ (added->edgePlacement.size.width, 80.0f);
    EXPECT_DOUBLE_EQ (added->edgePlacement.orientation, 0.25);
    // The placement and the handle each store a centre, and both have to move together.
    EXPECT_FLOAT_EQ (added->handleItem.center.x, 200.0f);
    // Its own seed, unlike the one made before.
    auto* other = dynamic_cast<InsideEdgeEffect*> (c->createLayerFromPrototype (&prototype));
    EXPECT_NE (added->seed, other->seed);
    // Without edge layers in the stack the starting placement stays.
    EXPECT_NE (own.x, 200.0f);
    // Layers that were not appended to the stack still belong to the test, unlike those in the
    // loop above.
    delete added;
    delete other;
}

TEST (MainInterface, RecordedActionDataAddsTheLayerWithoutTabs)
{
    auto c = withPhoto();
    c->actionData = true;
    // The tabs are emptied first, so a count of 0 at the end shows that adding the layer opened
    // none.
    c->getMainTabController()->clearTabs();
    const int count = c->getLayerManager()->getNumLayers();
    // With recorded action data, choosing an effect adds its layer and triggers a render as usual,
    // but leaves the settings tabs alone.
    c->selectEffect (0, false);
    EXPECT_EQ (c->getLayerManager()->getNumLayers(), count + 1);
    EXPECT_EQ (c->getMainTabController()->getNumPages(), 0);
    ASSERT_TRUE (finishRender (*c));
}

TEST (MainInterface, CropIsClampedToTheImageAndSurvivesAnUnreadableSwapFile)
{
    struct Case
    {
        // The edges are left, top, right and bottom as fractions of the photo, followed by the
        // crop mode.
        CropController::Crop crop;
        int width, height;
        bool breakSwap;
    };
    // On the 400 x 300 photo the first row is limited to 0.5 to 1.0 across, 200 pixels, and 0.0 to
    // 0.5 down, 150 pixels. The last takes the left half, 200 x 300. The two without a usable area
    // keep 400 x 300.
    const Case cases[] = {
        { { 0.5f, 0.0f, 1.2f, 0.5f, 0 }, 200, 150, false }, // right past the edge: limited to it
        { { 0.75f, 0.5f, 0.25f, 0.0f, 1 }, 400, 300, false }, // inverted: the panel gives the whole photo
        { { 0.5f, 0.5f, 0.5f, 0.5f, 0 }, 400, 300, false },  // empty: the whole photo
        { { 0.0f, 0.0f, 0.5f, 1.0f, 0 }, 200, 300, true },   // unreadable swap: the photo in memory
    };
    for (auto& k : cases)
    {
        auto c = withPhoto (400, 300);
        // The swap file is written in the background. Without this wait the copy could finish
        // later and overwrite the broken contents planted below.
        c->waitForSwapCopy();
        if (k.breakSwap)
            sx::AppPaths::swapFile().replaceWithText ("broken");
        c->clickButton (dynamic_cast<juce::Button*> (c->findControl ("cropButton")));
        auto* panel = c->getCropPanel();
        ASSERT_NE (panel, nullptr);
        EXPECT_TRUE (c->getCropCallOut()->isCurrentlyModal (false));
        EXPECT_FALSE (c->areControlsEnabled());
        // Sets the panel's selection directly, in place of dragging its edges, and Apply then goes
        // through controlChanged like a click.
        panel->restoreCrop (k.crop);
        c->controlChanged (panel->getApplyButton());
        ASSERT_NE (c->getOriginalImage(), nullptr);
        EXPECT_EQ (c->getOriginalImage()->getWidth(), k.width);
        EXPECT_EQ (c->getOriginalImage()->getHeight(), k.height);
        // The mode is kept even where the rectangle is not: the inverted row gives the whole photo
        // and still stores mode 1.
        EXPECT_EQ (c->getCropMode(), k.crop.mode);
        // The third stored value is the right edge, which the first row put at 1.2.
        EXPECT_LE (c->getStoredCropRect()[2], 1.0f);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20); // the box frees itself
        ASSERT_TRUE (finishRender (*c));
        EXPECT_EQ (c->getCropCallOut(), nullptr);
        EXPECT_TRUE (c->areControlsEnabled());
    }
}

TEST (MainInterface, ACropIsForgottenByTheNextPhotoProjectOrHostRequest)
{
    const auto project = sx::test::freshFolder ("crop-projects").getChildFile ("uncropped.khp");
    struct Case
    {
        const char* what;
        // Performs the step that must forget the crop and reports whether the step itself worked,
        // so a failed load is not mistaken for a crop that was forgotten.
        std::function<bool (Probe&)> next;
    };
    const Case cases[] = {
        { "another photo",
          [] (Probe& c) {
              c.loadPhoto (writePhoto ("other.png", 300, 200), false);
              return c.getOriginalImage()->getWidth() == 300;
          } },
        { "a project", [&] (Probe& c) { return c.readProject (project.getFullPathName()); } },
        { "a host request",
          [] (Probe& c) {
              c.setHostKind (2);
              // The exchange paths come first, because the fake plugin then writes its request to
              // the exchange folder and the session reads it from there.
              c.getHostSession().setupHostExchangePaths (2);
              sx::test::FakePlugin plugin (sx::AppPaths::exchangeFolder());
              sx::test::FakeRequest request;
              request.width = 40;
              request.height = 30;
              plugin.writeRequest (request);
              return c.getHostSession().readHostImage (plugin.imageFile(), false);
          } },
    };
    for (auto& k : cases)
    {
        SCOPED_TRACE (k.what);
        auto c = withPhoto (400, 300);
        // Written before the crop, so the file describes the uncropped photo. It is needed only by
        // the project row.
        ASSERT_TRUE (c->writeProject (project.getFullPathName()));
        c->clickButton (dynamic_cast<juce::Button*> (c->findControl ("cropButton")));
        ASSERT_NE (c->getCropPanel(), nullptr);
        // The middle half of 400 pixels is 200 wide. Mode 1 is used so that its return to 0 can be
        // seen later.
        c->getCropPanel()->restoreCrop ({ 0.25f, 0.25f, 0.75f, 0.75f, 1 });
        c->controlChanged (c->getCropPanel()->getApplyButton());
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20); // the box frees itself
        ASSERT_TRUE (finishRender (*c));
        ASSERT_EQ (c->getOriginalImage()->getWidth(), 200);

        ASSERT_TRUE (k.next (*c));
        ASSERT_TRUE (finishRender (*c));
        const auto* stored = c->getStoredCropRect();
        // Four zeros are the stored form of no crop. The panel does not show them as an empty area
        // but opens on the full range from 0 to 1, as checked below.
        EXPECT_EQ (std::vector<float> (stored, stored + 4), std::vector<float> (4, 0.0f));

        // The crop panel opens on the whole of the new picture.
        c->clickButton (dynamic_cast<juce::Button*> (c->findControl ("cropButton")));
        auto* panel = c->getCropPanel();
        ASSERT_NE (panel, nullptr);
        const auto crop = panel->getCrop();
        EXPECT_EQ (std::vector<float> ({ crop.left, crop.top, crop.right, crop.bottom }),
                   std::vector<float> ({ 0.0f, 0.0f, 1.0f, 1.0f }));
        EXPECT_EQ (crop.mode, 0);
        // Acts like input outside the box, which closes it without applying anything.
        c->getCropCallOut()->inputAttemptWhenModal();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        ASSERT_TRUE (finishRender (*c));
    }
}

TEST (MainInterface, TheShareMenuIsRefilledAtEachOpeningWithTheApplicationsFoundByThen)
{
    auto c = withPhoto();
    c->appHasStarted();
    auto* save = c->findControl ("savePhotoButton");
    // The save button opens the share menu, and its rows are built as part of this call, so they
    // can be read straight away.
    c->controlChanged (save);
    auto* menu = c->getShareController();
    ASSERT_NE (menu, nullptr);
    juce::StringArray texts;
    for (auto& r : menu->rows)
        texts.add (r.text);
    EXPECT_EQ (texts.joinIntoString ("|"), "Save|Save|Save Preset|Social|Follow Us");
    EXPECT_FALSE (c->areControlsEnabled()); // shown as an overlay

    menu->choose (3); // closes first; item 3 does nothing more
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_TRUE (c->areControlsEnabled());

    EXPECT_FALSE (menu->built); // cleared by the closing

    // The application is added after the first opening. It appears in the menu only because the
    // rows are built anew for each opening.
    c->getSendToController()->addFoundApplication ("/usr/share/applications/viewer.desktop", "Viewer", {});
    c->controlChanged (save);
    texts.clear();
    for (auto& r : menu->rows)
        texts.add (r.text);
    EXPECT_EQ (texts.joinIntoString ("|"), "Save|Save|Save Preset|Social|Follow Us|Send To...|Viewer");
    // The sum is 8 + 15 + 60 + 180 = 263. The four rows of 45 are Save, Save Preset, Follow Us and
    // Viewer; the section titles are not counted among them.
    EXPECT_EQ (menu->getContentHeight(), 8 + 15 + 2 * 30 + 4 * 45); // sections of 2, 1 and 1 rows

    // A click outside dismisses the call-out, and clears the menu as well.
    auto* box = c->getShareCallOut();
    ASSERT_NE (box, nullptr);
    // Closing from outside does not go through choose, so it has to clear the rows and release the
    // controls by its own path.
    box->inputAttemptWhenModal();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (c->getShareCallOut(), nullptr);
    EXPECT_FALSE (menu->built);
    EXPECT_TRUE (menu->rows.empty());
    EXPECT_TRUE (c->areControlsEnabled());
}

TEST (MainInterface, DropsRoutePhotosAndProjectsAndAHostSessionRefusesThem)
{
    auto c = withPhoto();
    // The extension is in capitals on purpose: a project must be recognised whatever the case of
    // its extension. The contents do not matter, as the probe only records the path.
    const auto project = sx::test::freshFolder ("drops").getChildFile ("look.KHP");
    project.replaceWithText ("x");
    const auto photo = writePhoto ("dropped.png", 64, 48);
    EXPECT_TRUE (c->isInterestedInFileDrag ({ project.getFullPathName() }));
    c->filesDropped ({ project.getFullPathName() }, 0, 0);
    EXPECT_EQ (c->openedProjects, juce::StringArray (project.getFullPathName()));
    c->filesDropped ({ photo.getFullPathName() }, 0, 0);
    // The photo goes through the real load after being recorded, so the render has to finish
    // before the host kind changes.
    EXPECT_TRUE (c->loadedPhotos.contains (photo.getFullPathName()));
    ASSERT_TRUE (finishRender (*c));

    c->setHostKind (4);
    // The refusal happens while dragging. JUCE delivers a drop only to a target that has shown
    // interest, so filesDropped is not reached.
    EXPECT_FALSE (c->isInterestedInFileDrag ({ project.getFullPathName() }));
    EXPECT_FALSE (c->isInterestedInFileDrag ({ photo.getFullPathName() }));
}

TEST (MainInterface, TheLayersPanelsAddButtonOpensTheAddLayerMenu)
{
    auto c = withPhoto();
    auto* add = c->getLayerController()->getAddLayerButton();
    ASSERT_TRUE (add->isEnabled());
    // triggerClick posts the click as a message, so the menu does not open until the loop has run.
    add->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    auto* box = dynamic_cast<SxCallOutBox*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (box, nullptr);
    // The menu is closed again, and the loop given time to deal with it, while the component it
    // belongs to still exists.
    box->inputAttemptWhenModal();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
}

TEST (MainInterface, TheArrowsSlideTheColumnOutAndInAndAClickDuringTheMoveIsIgnored)
{
    auto c = withPhoto();
    auto* column = c->getEffectControlComponent();
    const int width = c->getWidth();
    // The open column is 256 pixels wide and ends at the right edge of the window. Slid out, it
    // starts exactly at that edge and so lies outside the view.
    ASSERT_EQ (column->getX(), width - 256); // opened as stored (the default)
    auto* hide = dynamic_cast<juce::Button*> (c->findControl ("arrowRightButton"));
    auto* show = dynamic_cast<juce::Button*> (c->findControl ("leftArrowButton"));
    ASSERT_TRUE (hide != nullptr && show != nullptr);
    // Only the arrow that can do something is enabled: this one when the column is hidden, the
    // other when it is shown.
    EXPECT_FALSE (show->isEnabled());

    c->clickButton (hide);
    c->clickButton (hide); // while moving: ignored, no second slide
    // The new state is stored at the click and not at the end of the slide. The default passed
    // here is the opposite of the expected value, so a missing entry would fail the check.
    EXPECT_FALSE (c->getUserSettings()->getBoolValue ("effectControlComponentOpened", true));
    // Both the timer and the animation must be over, because the arrows change state only when the
    // move is complete.
    EXPECT_TRUE (pumpUntil ([&] { return ! c->isTimerRunning (100) && ! c->getAnimator()->isAnimating (column); }));
    EXPECT_TRUE (show->isEnabled());
    EXPECT_EQ (column->getX(), width);
    EXPECT_FALSE (hide->isEnabled());

    c->clickButton (show);
    EXPECT_TRUE (pumpUntil ([&] { return ! c->isTimerRunning (101) && ! c->getAnimator()->isAnimating (column); }));
    EXPECT_EQ (column->getX(), width - 256);
    EXPECT_TRUE (c->getUserSettings()->getBoolValue ("effectControlComponentOpened", false));
    // The column follows a resize again.
    c->setSize (1300, 800);
    EXPECT_EQ (column->getX(), 1300 - 256);
}

TEST (MainInterface, FoundApplicationsGetASendToSection)
{
    auto c = withPhoto();
    c->appHasStarted();
    auto* sendTo = c->getSendToController();
    sendTo->addFoundApplication ("/usr/share/applications/viewer.desktop", "Picture Viewer", {});
    juce::StringArray opened;
    // Replaces the launching of an application with a recorder, so no program starts and both
    // paths can be checked.
    sendTo->opener = [&opened] (const juce::File& entry, const juce::File& png) {
        opened.add (entry.getFullPathName());
        opened.add (png.getFullPathName());
        return true;
    };
    c->controlChanged (c->findControl ("savePhotoButton"));
    // The rows are cleared when the menu closes, so they are read before the first choose.
    const auto& rows = c->getShareController()->rows;
    ASSERT_GE (rows.size(), 2u);
    EXPECT_EQ (rows[rows.size() - 2].text, "Send To...");
    EXPECT_EQ (rows.back().text, "Picture Viewer"); // the entry's own name
    // Found applications are numbered from 100 in the menu, so the first one found has the ID 100.
    EXPECT_EQ (rows.back().itemId, 100);

    // With one application found, 100 is the only valid ID. 99 and 101 lie directly on either side
    // of it, and 200 is far outside.
    for (int id : { 99, 101, 200 })
        c->getShareController()->choose (id); // outside the found ones: nothing is sent
    EXPECT_TRUE (opened.isEmpty());
    // The earlier choices closed the menu, so it is opened again for the valid one.
    c->controlChanged (c->findControl ("savePhotoButton"));
    c->getShareController()->choose (100);
    ASSERT_EQ (opened.size(), 2);
    EXPECT_EQ (opened[0], "/usr/share/applications/viewer.desktop");
    // The exported file is named after the loaded photo and placed in the controller's output
    // folder.
    EXPECT_EQ (juce::File (opened[1]), SxProShareSendToAppController::outputFolder().getChildFile ("photo.png"));
    auto png = juce::ImageFileFormat::loadFrom (juce::File (opened[1]));
    ASSERT_NE (c->getRenderedPicture(), nullptr);
    // Reading the file back shows that it is a complete PNG with the width of the rendered
    // picture.
    EXPECT_EQ (png.getWidth(), c->getRenderedPicture()->getWidth());
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
}

TEST (MainInterface, AnOverlayCollapsesTheExpandedDockedPresetPanel)
{
    auto c = started (0, true);
    auto* panel = c->getPresetManager();
    ASSERT_NE (panel->getDock(), nullptr);
    panel->setExpanded (true, false);
    ASSERT_TRUE (panel->isExpanded());
    juce::Component overlay;
    c->showModalOverlay (&overlay, false);
    EXPECT_FALSE (panel->isExpanded());
    c->dismissModalOverlay (&overlay);

    // Closing the panel collapses it first, at once.
    panel->setExpanded (true, false);
    // No message loop runs between this call and the checks, so a collapse that was still being
    // animated would leave the progress above 0.
    panel->hidePanel();
    EXPECT_FALSE (panel->isExpanded());
    EXPECT_EQ (panel->getProgress(), 0.0);
}

TEST (MainInterface, TwoLayerGroupsGiveTheTallPresetPanelOutsideExchangeHosts)
{
    for (int kind : { 0, 2 })
    {
        sx::AppPaths::createFolder (sx::AppPaths::dataFolder());
        auto c = std::make_unique<Probe>();
        c->detectHostAndLoadSettings();
        c->setHostKind (kind);
        // The group must be added before buildMainUI, which chooses the panel's height from the
        // number of groups.
        c->addLayerGroup ("Second", {});
        c->buildMainUI();
        // Two groups give 185 pixels in a stand-alone session. Host kind 2 keeps the 155 of the
        // short panel and gets no button for changing the group.
        EXPECT_EQ (c->getPresetManager()->getHeight(), kind == 0 ? 185 : 155) << kind;
        // Outside exchange hosts the panel offers the groups through "Change App".
        EXPECT_EQ (c->getPresetManager()->getChangeAppButton() != nullptr, kind == 0) << kind;
    }
}

TEST (MainInterface, HintGlowsSitBehindTheRandomizeButtonOnlyWhereTheFrameAllowsThem)
{
    // Adds two answers to the probe that buildMainUI and the glow timer ask for. The flag has to
    // be set before the build.
    struct GlowProbe : Probe
    {
        bool allowsRandomizeSlider() const override { return allowed; }
        juce::String getTopBarImageName() const override { return "Shuffle"; }
        bool allowed = true;
    };
    for (bool allowed : { false, true })
    {
        sx::AppPaths::createFolder (sx::AppPaths::dataFolder());
        auto c = std::make_unique<GlowProbe>();
        c->allowed = allowed;
        c->detectHostAndLoadSettings();
        c->buildMainUI();
        c->setSize (1200, 800);
        auto* button = c->findControl ("randomizeButton");
        ASSERT_NE (dynamic_cast<SxRoundRectangleButton*> (button), nullptr);
        const int before = c->getNumChildComponents();
        // The timer entry is called by hand, so the test does not wait for the hint to become due.
        c->timerCallback (8400);
        if (! allowed)
        {
            // Where the frame does not allow the hint, the callback must add no component at all,
            // not even a hidden one.
            EXPECT_EQ (c->getNumChildComponents(), before);
            continue;
        }
        ASSERT_EQ (c->getNumChildComponents(), before + 1);
        juce::Component* glow = nullptr;
        for (auto* child : c->getChildren())
            if (dynamic_cast<SxGlobalRandomizeHintGlow*> (child) != nullptr)
                glow = child;
        ASSERT_NE (glow, nullptr);
        // A lower child index is drawn further back. The glow is a child of the main component, so
        // it is compared with the button's parent and not with the button.
        EXPECT_LT (c->getIndexOfChildComponent (glow), c->getIndexOfChildComponent (button->getParentComponent()));
        // The button's area is converted to the main component's coordinates and then grown by 12
        // pixels on each side.
        EXPECT_EQ (glow->getBounds(), c->getLocalArea (button, button->getLocalBounds()).expanded (12));
        EXPECT_TRUE (glow->isVisible());
        c->clickButton (dynamic_cast<juce::Button*> (button)); // the click stops the glows
        EXPECT_FALSE (glow->isVisible());
    }
}

TEST (MainInterface, TheFirstRunTipPointsAtTheGetPhotoButtonOnce)
{
    sx::AppPaths::createFolder (sx::AppPaths::dataFolder());
    auto c = std::make_unique<Probe>();
    c->detectHostAndLoadSettings();
    c->buildMainUI();
    c->setSize (1200, 800);
    const auto key = "SxPopupWizardControllerPRISMAL_WIZARD_TIPS";
    // Before the start the entry is missing or true, and both mean that the tip is still to be
    // shown, hence the default of true.
    EXPECT_TRUE (c->getUserSettings()->getBoolValue (key, true));
    c->appHasStarted();
    EXPECT_FALSE (c->getUserSettings()->getBoolValue (key, true)); // shown: never again
    // The tour's call-out closes on the next input.
    for (int i = 0; i < 5; ++i)
        if (auto* modal = juce::Component::getCurrentlyModalComponent())
            modal->inputAttemptWhenModal();
    // Gives the closed boxes time to disappear before the component is destroyed.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
}

TEST (MainInterface, TheProductsPresetPanelHasNoDockAndDockOperationsLeaveItAsItIs)
{
    auto c = started();
    auto* panel = c->getPresetManager();
    EXPECT_FALSE (c->getPresetDockOption());
    EXPECT_EQ (panel->getDock(), nullptr);
    EXPECT_EQ (panel->getExpandTab(), nullptr);
    // Without a dock the panel is itself the component that gets laid out, and it keeps the ID
    // that the dock carries in a docked layout.
    EXPECT_EQ (panel->getDisplayComponent(), panel);
    EXPECT_EQ (panel->getComponentID(), "presetControlComponent");
    for (auto* name : { "presetBarDock", "presetExpandTab" })
        for (auto* child : c->getChildren())
            EXPECT_NE (child->getName(), name);

    // Taken before the dock operations below, each of which must leave position, size and list
    // layout as they are.
    const auto bounds = panel->getBounds();
    const auto listBounds = panel->getImageList()->getBounds();
    EXPECT_EQ (panel->getExpandedHeight(), panel->getHeight());
    panel->setExpanded (true, false);
    panel->setExpanded (true, true);
    panel->layoutOverDock();
    juce::Component overlay;
    c->showModalOverlay (&overlay, false);
    c->dismissModalOverlay (&overlay);
    // The file does not exist. Without a dock the click must leave neither a waiting expand timer
    // nor a pending path behind.
    panel->presetClicked ("/nowhere/a.pre");
    EXPECT_FALSE (panel->isExpanded());
    EXPECT_FALSE (panel->isTimerRunning (PresetManager::expandTimerId));
    EXPECT_TRUE (panel->getPendingPresetPath().isEmpty());
    EXPECT_EQ (panel->getBounds(), bounds);
    EXPECT_EQ (panel->getImageList()->getBounds(), listBounds);
    EXPECT_FALSE (panel->getImageList()->gridMode);
}

TEST (MainInterface, AMainComponentThatAsksForADockLaysOutTheDockAndThePanelFollowsIt)
{
    struct Docked : public Probe
    {
        bool getPresetDockOption() const override { return true; }
    };
    sx::AppPaths::createFolder (sx::AppPaths::dataFolder());
    auto c = std::make_unique<Docked>();
    c->detectHostAndLoadSettings();
    c->getUserSettings()->setValue ("SxPopupWizardControllerPRISMAL_WIZARD_TIPS", false);
    c->buildMainUI();
    c->setSize (1200, 800);
    auto* panel = c->getPresetManager();
    auto* dock = panel->getDock();
    ASSERT_NE (dock, nullptr);
    // The dock takes over the ID under which the layout finds the preset area, so the panel has to
    // answer to a different one.
    EXPECT_EQ (dock->getComponentID(), "presetControlComponent");
    EXPECT_EQ (panel->getComponentID(), "presetManagerPanel");
    // Closed, the dock lies directly below the 800 pixel high window at its full height of 155,
    // ready to slide up.
    EXPECT_EQ (dock->getBounds(), juce::Rectangle<int> (0, 800, 1200, 155));

    // Opened: the document view ends at the dock, the panel and its tab follow the dock.
    panel->slideIn();
    // Completes the opening by hand instead of waiting for the timer. The dock then stands at 800
    // - 155 = 645.
    panel->timerCallback (PresetManager::openedTimerId);
    EXPECT_EQ (dock->getY(), 800 - 155);
    EXPECT_EQ (panel->getBounds(), dock->getBounds());
    // The document view reaches one pixel into the dock, ending at 646.
    EXPECT_EQ (c->getDocumentComponent()->getBottom(), dock->getY() + 1);
    ASSERT_NE (panel->getExpandTab(), nullptr);
    EXPECT_TRUE (panel->getExpandTab()->isVisible());

    // Expanded, the tab stays below the document view's top; an overlay collapses it.
    panel->setExpanded (true, false);
    EXPECT_GT (panel->getHeight(), 155);
    EXPECT_GE (panel->getExpandTab()->getY(), c->getDocumentComponent()->getY());
    juce::Component overlay;
    c->showModalOverlay (&overlay, false);
    EXPECT_FALSE (panel->isExpanded());
    // Collapsed, the panel covers its dock exactly again, so nothing of the expanded size remains.
    EXPECT_EQ (panel->getBounds(), dock->getBounds());
    c->dismissModalOverlay (&overlay);
}

TEST (MainInterface, TheToursLayersTipNamesTheCanvasLayer)
{
    auto c = withPhoto();
    // The qualified call reaches the product's tour, which the probe otherwise replaces with an
    // empty method.
    c->PrismalPhotoAppComponent::showTipsTour (true);
    auto* first = dynamic_cast<SxCallOutBox*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (first, nullptr);
    // The tour owns itself and ends after its last tip.
    juce::Component::SafePointer<SxPopupWizardController> tour (dynamic_cast<SxPopupWizardController*> (first->client));
    ASSERT_NE (tour, nullptr);
    // A std::function is used so that the lambda can call itself while searching nested components
    // for the label by its name.
    std::function<juce::Label*(juce::Component&)> findLabel = [&findLabel] (juce::Component& root) -> juce::Label* {
        for (auto* child : root.getChildren())
        {
            if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && label->getName() == "tipLabel")
                return label;
            if (auto* label = findLabel (*child))
                return label;
        }
        return nullptr;
    };
    juce::StringArray texts;
    // Normally ends when the tour deletes itself and the safe pointer turns null. The limit of ten
    // turns only keeps a tour that does not end from looping for ever.
    for (int i = 0; i < 10 && tour != nullptr; ++i)
    {
        auto* box = tour->getCurrentBox();
        ASSERT_NE (box, nullptr);
        EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), static_cast<juce::Component*> (box));
        if (auto* label = findLabel (*box))
            texts.add (label->getText());
        // Remembered before the box closes, so the wait below can tell the next tip from the one
        // just dismissed.
        const int step = tour->getCurrentStep();
        box->inputAttemptWhenModal();
        // The tour drops its box at once, while the next one comes later, so there is a gap
        // without a current box.
        EXPECT_EQ (tour->getCurrentBox(), nullptr);
        // The next tip follows 300 ms later, however late the timer is.
        ASSERT_TRUE (pumpUntil ([&tour, step] {
            return tour == nullptr || (tour->getCurrentStep() > step && tour->getCurrentBox() != nullptr);
        }));
    }
    EXPECT_EQ (tour, nullptr);
    // Must be fatal, because the checks below read the second text by index.
    ASSERT_EQ (texts.size(), 5);
    EXPECT_TRUE (texts[1].startsWith ("This area is where the layers are shown."));
    EXPECT_TRUE (texts[1].contains ("You will always have a 'Canvas' layer as well as other layers."));
    // All five texts are joined so that the word is ruled out in every tip and not only in the one
    // about layers.
    EXPECT_FALSE (texts.joinIntoString (" ").contains ("Background"));
}
