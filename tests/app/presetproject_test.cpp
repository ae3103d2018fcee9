// Presets and projects through the main component, without a window: saving
// a preset from the naming dialog, applying chosen and random presets, the
// built-in presets at start-up, and opening and saving projects with the
// "Save Project?" question.
#include "app/DocumentFileOperations.h"
#include "app/PrismalPhotoAppComponent.h"
#include "app/RenderThread.h"
#include "document/GenericAppDocument.h"
#include "panels/presets/PresetImageList.h"
#include "panels/presets/PresetImageListButton.h"
#include "panels/presets/PresetManager.h"
#include "panels/presets/PresetSegmentController.h"
#include "core/PresetFile.h"
#include "core/ProjectFile.h"
#include "core/SxResourcePack.h"
#include "core/SxResourcePackWriter.h"
#include "core/SxSettingsFile.h"
#include "platform/AppPaths.h"
#include "tests/layers/TestLayers.h"
#include "tests/support/MessagePump.h"
#include "tests/support/TestHome.h"
#include "ui/kit/dialogs/SxActivityContainer.h"
#include "ui/kit/dialogs/SxNamingDialog.h"

#include <gtest/gtest.h>

using sx::test::pumpUntil;

namespace
{
// Each colour has one strong channel, so a mixed-up layer or a wrong channel order shows in the
// comparisons.
constexpr uint32_t red = sx::makePixelWord (255, 200, 10, 10), blue = sx::makePixelWord (255, 10, 10, 200),
                   green = sx::makePixelWord (255, 10, 200, 10);

/** The layers panel, counting what the preset steps ask of it. */
class CountingLayerController : public LayerController
{
public:
    void rebuildRows() override
    {
        // Calls made while the probe is set up count too, so a test that wants the effect of one
        // step compares with the number before it.
        ++rebuilds;
        LayerController::rebuildRows();
    }
    void updateAddLayerButton() override
    {
        ++addButtonUpdates;
        LayerController::updateAddLayerButton();
    }
    int rebuilds = 0, addButtonUpdates = 0;
};

/** The product with test layers, a test pack and a scripted save panel. */
class FileProbe : public PrismalPhotoAppComponent
{
public:
    void showTipsTour (bool) override {} // a modal tour would hold the timers' work
    void detectHostAndLoadSettings() override
    {
        // The base class runs first because it creates the layer manager the counting controller
        // needs, and because the controller it may set would otherwise replace this one.
        PrismalPhotoAppComponent::detectHostAndLoadSettings();
        auto counting = std::make_unique<CountingLayerController>();
        counting->delegate = this;
        counting->layerManager = layerManager.get();
        // A second, non-owning pointer to the controller that layerController owns from the next
        // line on. It is valid as long as that member is not replaced.
        panel = counting.get();
        layerController = std::move (counting);
        // Real rows, so restores meet rows of the layers they replace.
        panel->updateComponent();
    }
    CountingLayerController* panel = nullptr;
    ~FileProbe() override
    {
        // A wait of -1 has no time limit. The render thread must be done before this class's
        // overrides and fields go, since it can still be using the component.
        if (auto* thread = getRunningRenderThread())
            thread->waitForThreadToExit (-1);
        // The most derived class joins the workers: they ask it for the pack.
        finishWorkers();
    }
    void registerLayerTypes() override
    {
        // Many probes are built in one process, but the static runs its initialiser once, so the
        // prototype is made and registered a single time and serves them all.
        static auto* prototype = [] {
            auto* p = new TintLayer();
            registerLayerPrototype (p);
            return p;
        }();
        addLayerType (prototype); // the product adds clones of it
    }
    void applyDefaultLayers() override
    {
        // The stack starts as the photo at index 0 and this tint at index 1, which is why the
        // tests reach for tintAt (1).
        auto* tint = new TintLayer();
        tint->setLayerCallback (this);
        layerManager->appendLayer (tint);
        requestRenderNow();
    }
    juce::InputStream* getResourcePackOverride() override
    {
        // The stream is handed over with release, so the caller must delete it. A default File
        // does not exist as a file, so a probe without a pack answers null.
        return pack.existsAsFile() ? pack.createInputStream().release() : nullptr;
    }
    juce::File chooseProjectSaveFile() override
    {
        // Counting the calls lets a test tell a save in place, which asks nothing, from one that
        // goes through the panel. The default answer is an empty File, which acts as a cancelled
        // panel.
        ++savePanels;
        return savePanelAnswer;
    }

    bool rendersPresetPreviews() const override { return previews; }

    // Null when the layer at that index is of another type, such as the photo at 0.
    TintLayer* tintAt (int index) { return dynamic_cast<TintLayer*> (layerManager->getLayer (index)); }

    juce::File pack, savePanelAnswer;
    int savePanels = 0;
    bool previews = false;
};

void pump (int ms = 30)
{
    // Timers and asynchronous callbacks arrive through the message loop, so nothing delayed
    // happens in these tests unless they pump.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

/** Delivers messages until the timer has run out (late on a busy machine). */
bool timerHasRun (juce::MultiTimer& timers, int id)
{
    // A timer that was never started counts as run out and returns true at once. Where the start
    // itself matters, the tests check isTimerRunning first.
    return pumpUntil ([&timers, id] { return ! timers.isTimerRunning (id); });
}

bool finishRender (FileProbe& c)
{
    // At most 2000 turns of 5 ms, so about 10 s, then false. With no render under way it returns
    // true without pumping, so a render that is still to be started by a timer must be waited for
    // with timerHasRun first.
    for (int i = 0; i < 2000 && c.isRendering(); ++i)
        pump (5);
    return ! c.isRendering();
}

juce::File writePhoto (const juce::String& name, int w, int h)
{
    const auto file = sx::test::freshFolder ("photos").getChildFile (name);
    juce::Image image (juce::Image::RGB, w, h, true);
    juce::Graphics (image).fillAll (juce::Colours::orange);
    // The stream is a local and writes out what it has buffered when it is destroyed, so the file
    // is complete once the function has returned.
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
    return file;
}

// Gives a started component with its default tint and a 60 x 40 photo, its first render finished.
// Later tests rely on that width of 60 to recognise the original.
std::unique_ptr<FileProbe> probe (const juce::File& pack = {})
{
    sx::AppPaths::createFolder (sx::AppPaths::dataFolder());
    auto c = std::make_unique<FileProbe>();
    // The pack has to be set before the start-up calls below, because getResourcePackOverride
    // reads this field when the product asks for its resources.
    c->pack = pack;
    // One process makes several probes with different packs, so the directory is reset before this
    // probe's start-up looks into its pack.
    resetResourcePackDirectory();
    c->detectHostAndLoadSettings();
    c->buildMainUI();
    c->setSize (1000, 800);
    c->loadPhoto (writePhoto ("start.png", 60, 40), false);
    EXPECT_TRUE (finishRender (*c));
    return c;
}

/** A stack's state (or layer preset) with one tint per colour. */
SxPropertySet lookOf (std::vector<uint32_t> colours, bool layerPreset = false)
{
    // Builds a throwaway stack with the colours from bottom to top above an image layer. The
    // appended layers belong to the stack, so nothing is deleted here.
    LayerManager stack;
    stack.appendLayer (new StaticImageLayer());
    for (auto c : colours)
    {
        auto* tint = new TintLayer();
        tint->colour = c;
        stack.appendLayer (tint);
        // A layer preset is made from the selection. The two-colour preset of a later test must
        // hold both tints, so adding one with false has to leave the earlier ones selected.
        stack.selectLayer (tint, false);
    }
    SxPropertySet set;
    if (layerPreset)
        stack.saveLayerPreset (set, true);
    else
    {
        // The option marks the state as meant for a preset file, in contrast to writeProject,
        // which saves a whole document.
        LayerSaveOptions options;
        options.forPresetFile = true;
        stack.saveState (set, &options);
    }
    return set;
}

std::vector<uint32_t> tintsOf (FileProbe& c)
{
    std::vector<uint32_t> colours;
    // Starts above the photo at index 0. Layers that are not tints are passed over, so the result
    // can be shorter than the stack; its order is bottom to top.
    for (int i = 1; i < c.getLayerManager()->getNumLayers(); ++i)
        if (auto* t = c.tintAt (i))
            colours.push_back (t->colour);
    return colours;
}

juce::AlertWindow* openAlert()
{
    // Null when nothing is modal and also when the modal component is something else, so another
    // open dialog is not taken for an alert.
    return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
}

/** Answers the open framework alert (1 OK or yes, 2 no, 0 cancel); false when none is open. */
bool answerAlert (int answer)
{
    auto* box = openAlert();
    if (box == nullptr)
        return false;
    // Leaving the modal state only posts the result. The pump after it delivers the callback, so
    // the effects of the answer can be checked when this returns.
    box->exitModalState (answer);
    pump (60);
    return true;
}

void closeAlerts()
{
    // Cancelling one alert can bring up or uncover another, so this goes on until no alert is
    // modal.
    while (answerAlert (0))
    {
    }
}

// The folder new presets are saved to, asked of the panel each time because it follows the chosen
// tab.
juce::File presetFolder (FileProbe& c) { return juce::File (c.getPresetManager()->getCurrentPresetFolder()); }

bool nameEntered (FileProbe& c, const juce::String& name, bool layerPreset = false)
{
    if (layerPreset)
        c.showLayerPresetSaveDialog();
    else
        c.showPresetSaveDialog();
    // The dialog exists only after the call above, and it must be this very one that is handed
    // back: the component ignores a name that comes from a dialog it did not open. False means
    // that no dialog came up.
    auto* dialog = c.getFileOperations().getNamingDialog();
    if (dialog == nullptr)
        return false;
    c.namingDialogFinished (name, dialog);
    return true;
}
} // namespace

TEST (Presets, ANamedPresetIsWrittenIntoTheCurrentFolderWithItsPreviewAndListed)
{
    auto c = probe();
    c->tintAt (1)->colour = red;
    // A preview rendered for an earlier preset of that name goes with the new file.
    auto* panel = c->getPresetManager();
    // The file name is worked out before saving, so that the old thumbnail can be put under
    // exactly the path the preset will get.
    const auto file = presetFolder (*c).getChildFile ("Warm Look.pre");
    SxImageRgbaBytes earlier (8, 8);
    panel->setPresetThumbnail (file.getFullPathName(), &earlier);
    ASSERT_TRUE (panel->hasThumbnail (file.getFullPathName()));
    ASSERT_TRUE (nameEntered (*c, "Warm Look"));
    ASSERT_TRUE (file.existsAsFile());
    SxPropertySet read;
    ASSERT_TRUE (PresetFile::read (file, read));
    EXPECT_EQ (read.getIntValue ("LayerCount"), 1); // the layers above the photo
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    const auto* b = static_cast<const char*> (bytes.getData());
    // Bytes 4 to 7 hold the preview's offset and bytes 8 to 11 its length, both little-endian. The
    // preview comes last, so the two add up to the file size: an offset of 1000 and a length of
    // 500 need a file of 1500 bytes.
    const auto offset = juce::ByteOrder::littleEndianInt (b + 4), length = juce::ByteOrder::littleEndianInt (b + 8);
    EXPECT_EQ (offset + length, bytes.getSize());
    // The preview is 400 wide although the photo has only 60 columns, so its size does not follow
    // the photo's.
    EXPECT_EQ (juce::ImageFileFormat::loadFrom (b + offset, length).getWidth(), 400);

    // The thumbnail is made again and the panel lists the file 400 ms later.
    EXPECT_FALSE (panel->hasThumbnail (file.getFullPathName()));
    // Here 500 is the timer's id, not its delay. The list must still lack the file at this point,
    // or the wait below would prove nothing.
    EXPECT_TRUE (c->isTimerRunning (500));
    EXPECT_FALSE (panel->getImageList()->getPresetPaths().contains (file.getFullPathName()));
    for (int i = 0; i < 500 && ! panel->getImageList()->getPresetPaths().contains (file.getFullPathName()); ++i)
        pump (20);
    EXPECT_TRUE (panel->getImageList()->getPresetPaths().contains (file.getFullPathName()));

    // A name typed into another naming dialog is not ours.
    auto* other = new SxNamingDialog ("OtherDialog", c.get(), "Other");
    // The dialog was made by the test and not through showPresetSaveDialog, so the component must
    // not save under its name. The test also deletes it itself.
    c->namingDialogFinished ("Elsewhere", other);
    delete other;
    EXPECT_FALSE (presetFolder (*c).getChildFile ("Elsewhere.pre").exists());
}

TEST (Presets, TakenNamesAskToReplaceEitherKindAndCancelWritesNothing)
{
    auto c = probe();
    const auto folder = presetFolder (*c);
    sx::AppPaths::createFolder (folder);
    const auto layers = folder.getChildFile ("Same.prel"), effect = folder.getChildFile ("Same.pre");
    // Plain text that no preset writer would produce, so comparing it later shows whether the file
    // was touched.
    layers.replaceWithText ("old layer preset");

    // An effect preset named like a layer preset: asked; cancel keeps everything.
    nameEntered (*c, "Same");
    ASSERT_NE (openAlert(), nullptr);
    EXPECT_EQ (openAlert()->getName(), "Replace Preset?");
    EXPECT_TRUE (answerAlert (0));
    EXPECT_FALSE (effect.exists());
    EXPECT_EQ (layers.loadFileAsString(), "old layer preset");

    // OK: the effect preset replaces the layer preset of that name.
    nameEntered (*c, "Same");
    // The two kinds share one name space: writing Same.pre removes Same.prel, so a folder does not
    // keep both under one name.
    EXPECT_TRUE (answerAlert (1));
    EXPECT_TRUE (effect.existsAsFile());
    EXPECT_FALSE (layers.exists());

    // A layer preset named like an effect preset is asked about too.
    c->getLayerManager()->selectLayer (c->tintAt (1), true);
    nameEntered (*c, "Same", true);
    ASSERT_NE (openAlert(), nullptr);
    EXPECT_TRUE (answerAlert (1));
    EXPECT_TRUE (layers.existsAsFile());
    EXPECT_FALSE (effect.exists());
    SxPropertySet read;
    ASSERT_TRUE (PresetFile::read (layers, read));
    // One layer is the selected tint; the photo below it is not part of the preset.
    EXPECT_EQ (read.getIntValue ("LayerCount"), 1);
}

TEST (Presets, HostileNamesAreRefusedWithAMessage)
{
    auto c = probe();
    const auto root = sx::AppPaths::dataFolder().getChildFile ("EffectPresets");
    auto presetFiles = [&root] {
        int n = 0;
        // The search starts one level above the preset root and goes through all folders, so a
        // name such as ../x that escaped the current folder would still be counted.
        for (const auto& f : root.getParentDirectory().findChildFiles (juce::File::findFiles, true))
            n += f.hasFileExtension (".pre") || f.hasFileExtension (".prel") ? 1 : 0;
        return n;
    };
    const int before = presetFiles();
    for (const char* name : { ".", "..", "a/b", "../x", "..\\x" })
    {
        SCOPED_TRACE (name);
        nameEntered (*c, name);
        ASSERT_NE (openAlert(), nullptr);
        // The message must be about the name itself. The replace question would mean that the name
        // had already been accepted as a file name.
        EXPECT_NE (openAlert()->getName(), "Replace Preset?");
        closeAlerts();
    }
    nameEntered (*c, "");
    EXPECT_EQ (openAlert(), nullptr); // ignored without a message
    // One count after all the names shows that neither the refused ones nor the empty one left a
    // preset behind.
    EXPECT_EQ (presetFiles(), before);
}

TEST (Presets, AChosenPresetAppliesAfterItsDelayAndTheLaterChoiceWins)
{
    auto c = probe();
    const auto folder = sx::test::freshFolder ("chosen");
    const auto first = folder.getChildFile ("First.pre"), second = folder.getChildFile ("Second.pre");
    // This file is in the binary format; the null stands for no preview picture.
    ASSERT_TRUE (PresetFile::write (first, lookOf ({ red }), nullptr));
    // An older XML preset loads the same way.
    second.replaceWithText (lookOf ({ blue, green }).createXml()->toString());

    c->loadPreset (first.getFullPathName());
    EXPECT_TRUE (c->isTimerRunning (300));
    // Chosen while the first is still waiting. It takes over the pending choice, so the two tints
    // of the second preset are the ones that appear and the single red one does not.
    c->loadPreset (second.getFullPathName());
    EXPECT_NE (tintsOf (*c), (std::vector<uint32_t> { blue, green })); // not at once
    ASSERT_TRUE (timerHasRun (*c, 300));
    ASSERT_TRUE (finishRender (*c));
    EXPECT_EQ (tintsOf (*c), (std::vector<uint32_t> { blue, green }));
    EXPECT_EQ (c->getFileOperations().getCurrentPresetPath(), second.getFullPathName());
    EXPECT_GE (c->panel->addButtonUpdates, 1);

    // A render starting before the delay ends drops the choice.
    c->loadPreset (first.getFullPathName());
    // Starting a render stops timer 300, and with it the waiting preset is given up, not put off.
    // The pump further down leaves time for a late load to show itself.
    c->requestRenderNow();
    EXPECT_FALSE (c->isTimerRunning (300));
    ASSERT_TRUE (finishRender (*c));
    pump (200);
    EXPECT_EQ (tintsOf (*c), (std::vector<uint32_t> { blue, green }));

    // An unreadable preset changes nothing and takes its notice away.
    const auto broken = folder.getChildFile ("Broken.pre");
    // The file begins with a valid tag, so it is recognised as a preset and fails only when its
    // contents are read.
    broken.replaceWithText ("VER3 not really");
    const auto undoBefore = c->getUserSettings()->getIntValue ("freshProjectUndoCount");
    c->loadPreset (broken.getFullPathName());
    EXPECT_TRUE (c->isTimerRunning (300));
    ASSERT_TRUE (timerHasRun (*c, 300));
    EXPECT_EQ (tintsOf (*c), (std::vector<uint32_t> { blue, green }));
    // The failed load must not leave an undo step, as there would be no change for it to take
    // back.
    EXPECT_EQ (c->getUserSettings()->getIntValue ("freshProjectUndoCount"), undoBefore);
    EXPECT_FALSE (c->isRendering());
    // The notice shown while a preset loads is a child of the document, so after the failure no
    // such child may be left there.
    for (auto* child : c->getDocument()->getChildren())
        EXPECT_EQ (dynamic_cast<SxActivityContainer*> (child), nullptr);
    // A warning says so; left open, its window would outlive the test.
    EXPECT_NE (openAlert(), nullptr);
    closeAlerts();
}

TEST (Presets, LayerPresetsGoOnTopUnlessTheStackWouldBeTooHigh)
{
    auto c = probe();
    const auto folder = sx::test::freshFolder ("Layer_Presets");
    // Two ways to be a layer preset: Effect Named.pre by the folder it lies in, despite its
    // extension, and Pair.prel by its extension, as it lies beside that folder.
    const auto inFolder = folder.getChildFile ("Effect Named.pre"), prel = folder.getSiblingFile ("Pair.prel");
    ASSERT_TRUE (PresetFile::write (inFolder, lookOf ({ red }, true), nullptr));
    ASSERT_TRUE (PresetFile::write (prel, lookOf ({ blue, green }, true), nullptr));
    const auto base = tintsOf (*c);

    c->loadPreset (inFolder.getFullPathName());
    ASSERT_TRUE (timerHasRun (*c, 300));
    ASSERT_TRUE (finishRender (*c));
    // The probe's own tint stays at the bottom and the loaded ones are pushed on top, so the
    // expected list grows in the order of loading.
    auto expected = base;
    expected.push_back (red);
    EXPECT_EQ (tintsOf (*c), expected);

    c->loadPreset (prel.getFullPathName());
    ASSERT_TRUE (timerHasRun (*c, 300));
    ASSERT_TRUE (finishRender (*c));
    expected.push_back (blue);
    expected.push_back (green);
    EXPECT_EQ (tintsOf (*c), expected);

    // Up to the product's 20 layers, then the alert and the stack kept.
    while (c->getLayerManager()->getNumLayers() < 21)
    {
        // The photo and four tints are there by now, so the loop adds 16 to reach 21: the photo
        // and 20 layers above it.
        auto* t = new TintLayer();
        t->setLayerCallback (c.get());
        c->getLayerManager()->appendLayer (t);
    }
    const int rebuilds = c->panel->rebuilds;
    // The two tints of this preset would make 23 layers, so the whole preset is refused and
    // neither of them is added.
    c->loadPreset (prel.getFullPathName());
    ASSERT_TRUE (timerHasRun (*c, 300));
    EXPECT_EQ (c->getLayerManager()->getNumLayers(), 21);
    // The rows are rebuilt even though the stack is unchanged.
    EXPECT_GT (c->panel->rebuilds, rebuilds);
    // The alert is looked for by component id first and then by name among the direct children, so
    // either way of labelling it is found.
    auto* alert = c->findChildWithID ("ExceededLayers");
    if (alert == nullptr)
        for (auto* child : c->getChildren())
            if (child->getName() == "ExceededLayers")
                alert = child;
    EXPECT_NE (alert, nullptr);
}

//==============================================================================
namespace
{
juce::File writePack (const juce::StringArray& categories, const juce::String& content)
{
    // Each category gets two entries: One is a real preset with a red and a blue tint, Two is the
    // given text as raw bytes. The text shows on disk whether an entry was written from the pack,
    // kept or edited.
    std::vector<SxResourcePackGroup> groups;
    for (const auto& name : categories)
    {
        SxResourcePackGroup g;
        g.name = name;
        juce::MemoryOutputStream preset;
        PresetFile::writeToStream (preset, lookOf ({ red, blue }), nullptr);
        g.entries.push_back ({ name + " One.pre", preset.getMemoryBlock() });
        g.entries.push_back ({ name + " Two.pre", { content.toRawUTF8(), content.getNumBytesAsUTF8() } });
        groups.push_back (g);
    }
    const auto file = sx::test::freshFolder ("pack").getChildFile ("test.bin");
    EXPECT_TRUE (writeResourcePack (file, 0, groups));
    return file;
}
} // namespace

TEST (BuiltInPresets, FirstStartWritesEveryCategoryLaterStartsOnlyWhenAllAreGone)
{
    const auto root = sx::AppPaths::dataFolder().getChildFile ("EffectPresets");
    root.deleteRecursively();
    const auto db = sx::AppPaths::dataFolder().getChildFile ("ApplicationData.bin");
    // Text in place of the database forces the start to replace the file; the header check below
    // shows that it did.
    db.replaceWithText ("not a database");
    auto settings = [] { return sx::openSettingsFile (sx::AppPaths::userSettingsFile()); };
    // Without the stored version the next start takes the product for newly installed.
    settings()->removeValue ("lastVersionNumber");

    const auto names = PrismalPhotoAppComponent().getEffectNames();
    const auto pack = writePack (names, "v1");
    // Plays one whole start of the product. A lastVersion of 0 stores nothing and so leaves the
    // version as it is in the settings file.
    auto start = [&pack] (int lastVersion) {
        auto s = sx::openSettingsFile (sx::AppPaths::userSettingsFile());
        if (lastVersion > 0)
            s->setValue ("lastVersionNumber", lastVersion);
        s->saveIfNeeded();
        // The settings file is closed before the component opens it, so two open copies cannot
        // overwrite each other's values.
        s.reset();
        // The returned component is not kept, so it is destroyed in this same statement. Its
        // destructor joins the render thread and the workers, so what they write is on disk when
        // start returns.
        probe (pack);
    };
    start (0);
    ASSERT_EQ (names.size(), 13);
    for (const auto& name : names)
    {
        EXPECT_EQ (root.getChildFile (name).getChildFile (name + " Two.pre").loadFileAsString(), "v1");
        EXPECT_TRUE (root.getChildFile (name).getChildFile (name + " One.pre").existsAsFile());
    }
    EXPECT_TRUE (root.getChildFile ("User Presets").isDirectory());
    char header[16] = {};
    juce::FileInputStream (db).read (header, 16);
    // A SQLite database begins with these 15 characters and a zero byte, so the comparison takes
    // in the literal's terminator to make 16.
    EXPECT_EQ (std::memcmp (header, "SQLite format 3", 16), 0);

    // A later start (presets version reached) with one folder left writes nothing.
    for (int i = 1; i < names.size(); ++i)
        root.getChildFile (names[i]).deleteRecursively();
    // 65556 is the first version that counts as up to date: with it and one folder left nothing is
    // written, while the start with 65555 further down rewrites every built-in.
    start (65556);
    EXPECT_FALSE (root.getChildFile (names[1]).exists());

    // With every category folder gone, all come back.
    root.getChildFile (names[0]).deleteRecursively();
    start (65556);
    for (const auto& name : names)
        EXPECT_TRUE (root.getChildFile (name).isDirectory()) << name;

    // Below the presets version every built-in is rewritten; the user's stay.
    const auto own = root.getChildFile (names[2]).getChildFile ("Mine.pre");
    own.replaceWithText ("mine");
    // An edited built-in does not count as the user's own, so the rewrite brings its text back to
    // v1.
    root.getChildFile (names[2]).getChildFile (names[2] + " Two.pre").replaceWithText ("edited");
    start (65555);
    EXPECT_EQ (root.getChildFile (names[2]).getChildFile (names[2] + " Two.pre").loadFileAsString(), "v1");
    EXPECT_EQ (own.loadFileAsString(), "mine");

    // "Rebuild Default Presets" does the same and refreshes the panel.
    auto c = probe (pack);
    const auto rebuilt = root.getChildFile (names[4]).getChildFile (names[4] + " Two.pre");
    auto* panel = c->getPresetManager();
    panel->selectPresetFolder (names[4]);
    rebuilt.deleteFile();
    // The panel is rebuilt after the deletion so that its list loses the file. Only then does
    // finding the path in the list again prove that the reinstall refreshed the panel.
    panel->buildPanel();
    ASSERT_FALSE (panel->getImageList()->getPresetPaths().contains (rebuilt.getFullPathName()));
    c->reinstallBuiltInPresets();
    EXPECT_TRUE (rebuilt.existsAsFile());
    EXPECT_EQ (own.loadFileAsString(), "mine");
    EXPECT_TRUE (panel->getImageList()->getPresetPaths().contains (rebuilt.getFullPathName()));
    closeAlerts();
}

TEST (BuiltInPresets, RandomizeAppliesABuiltInPresetWithEveryLayerRandomised)
{
    const auto names = PrismalPhotoAppComponent().getEffectNames();
    // Every item of every category is the same two-tint preset.
    std::vector<SxResourcePackGroup> groups;
    // The category and the preset are picked at random. With the same two tints everywhere the
    // result is known whichever is drawn.
    for (const auto& name : names)
    {
        SxResourcePackGroup g;
        g.name = name;
        juce::MemoryOutputStream preset;
        PresetFile::writeToStream (preset, lookOf ({ red, blue }), nullptr);
        g.entries.push_back ({ name + ".pre", preset.getMemoryBlock() });
        // An entry that is not a preset, one in each category. The random choice has to pass it
        // over, which the check for a .pre path at the end confirms.
        g.entries.push_back ({ name + " notes.txt", { "x", 1 } });
        groups.push_back (g);
    }
    const auto pack = sx::test::freshFolder ("randompack").getChildFile ("p.bin");
    ASSERT_TRUE (writeResourcePack (pack, 0, groups));
    auto c = probe (pack);
    c->applyRandomEffect();
    ASSERT_TRUE (finishRender (*c));
    EXPECT_EQ (tintsOf (*c), (std::vector<uint32_t> { red, blue }));
    // Each layer counts its own calls, so 1 and 1 show that both were randomised, and neither of
    // them twice.
    EXPECT_EQ (c->tintAt (1)->randomizes, 1);
    EXPECT_EQ (c->tintAt (2)->randomizes, 1);
    EXPECT_TRUE (names.contains (c->getPresetManager()->getImageList()->folderName));
    EXPECT_TRUE (c->getFileOperations().getCurrentPresetPath().endsWith (".pre"));
}

//==============================================================================
TEST (Projects, ARoundTripRestoresStackColoursResolutionAndTheOriginal)
{
    auto c = probe();
    c->tintAt (1)->colour = red;
    // One opaque record, with alpha first. It is cleared before the project is read, so finding it
    // again means that it came from the file.
    c->setColorHistory ({ { 255, 1, 2, 3 } });
    const auto file = sx::test::freshFolder ("projects").getChildFile ("Trip.khp");
    ASSERT_TRUE (c->writeProject (file.getFullPathName()));
    // The block copies the pixels. This is needed because loading the other photo below replaces
    // the image they belong to.
    juce::MemoryBlock original (c->getOriginalImage()->getPixels(), c->getOriginalImage()->getByteCount());

    // Tint, colour history, photo and fresh flag are all changed before reading, so none of the
    // values checked afterwards can be left over from before the save.
    c->tintAt (1)->colour = blue;
    c->setColorHistory ({});
    c->loadPhoto (writePhoto ("other.png", 30, 30), false);
    ASSERT_TRUE (finishRender (*c));
    c->getUserSettings()->setValue ("freshProject", false);

    ASSERT_TRUE (c->readProject (file.getFullPathName()));
    ASSERT_TRUE (finishRender (*c));
    EXPECT_EQ (tintsOf (*c), (std::vector<uint32_t> { red }));
    // 60 is the width of the photo at saving time. The photo loaded in between has 30, so a
    // project that failed to bring its original would show here.
    ASSERT_EQ (c->getOriginalImage()->getWidth(), 60);
    EXPECT_EQ (juce::MemoryBlock (c->getOriginalImage()->getPixels(), c->getOriginalImage()->getByteCount()), original);
    EXPECT_EQ (c->getColorHistory(), (std::vector<ColorHistoryAddon::ColorRecord> { { 255, 1, 2, 3 } }));
    EXPECT_EQ (c->getUserSettings()->getValue ("ImagePath"), file.getFullPathName());
    EXPECT_TRUE (c->getUserSettings()->getBoolValue ("freshProject", false));
    EXPECT_NE (c->getSourceImage(), nullptr);

    // A broken project alerts and keeps everything, the path included.
    const auto broken = file.getSiblingFile ("Broken.khp");
    broken.replaceWithText ("VER3garbage");
    // A path that belongs to no file of the test, so it is easily seen whether the failed read
    // left the setting alone.
    c->getUserSettings()->setValue ("ImagePath", "/kept/photo.png");
    EXPECT_FALSE (c->readProject (broken.getFullPathName()));
    EXPECT_NE (openAlert(), nullptr);
    closeAlerts();
    EXPECT_EQ (tintsOf (*c), (std::vector<uint32_t> { red }));
    EXPECT_EQ (c->getUserSettings()->getValue ("ImagePath"), "/kept/photo.png");
    EXPECT_EQ (c->getOriginalImage()->getWidth(), 60);
}

TEST (Projects, TheSaveQuestionSavesInPlaceOrByThePanelAndThenOpensTheRequest)
{
    auto c = probe();
    const auto folder = sx::test::freshFolder ("asked");
    const auto requested = folder.getChildFile ("Requested.khp"), current = folder.getChildFile ("Current.khp");
    // The requested project holds green and the open document red or blue, so the tint alone tells
    // whether the request was opened.
    c->tintAt (1)->colour = green;
    ASSERT_TRUE (c->writeProject (requested.getFullPathName()));
    c->tintAt (1)->colour = red;
    auto* settings = c->getUserSettings();

    // Fresh: opened without a question.
    settings->setValue ("freshProject", true);
    c->openProjectWithCheck (requested.getFullPathName());
    EXPECT_EQ (openAlert(), nullptr);
    ASSERT_TRUE (finishRender (*c));
    EXPECT_EQ (tintsOf (*c), (std::vector<uint32_t> { green }));

    // Asks for the project from an unsaved document and gives the answer: 0 cancel, 1 yes, 2 no.
    // An ASSERT that fails in here leaves just the lambda, so the checks after the call still run.
    auto ask = [&] (int answer) {
        settings->setValue ("freshProject", false);
        c->openProjectWithCheck (requested.getFullPathName());
        ASSERT_NE (openAlert(), nullptr);
        EXPECT_EQ (openAlert()->getName(), "Save Project?");
        answerAlert (answer);
        // A chosen file is written after a delay, then the request opens.
        ASSERT_TRUE (timerHasRun (*c, 303));
        ASSERT_TRUE (finishRender (*c));
    };

    // Cancel: nothing. No: opened without saving.
    c->tintAt (1)->colour = blue;
    ask (0);
    EXPECT_EQ (tintsOf (*c), (std::vector<uint32_t> { blue }));
    ask (2);
    EXPECT_EQ (tintsOf (*c), (std::vector<uint32_t> { green }));

    // Yes while the document is a project: saved in place, the request not opened.
    settings->setValue ("ImagePath", current.getFullPathName());
    c->tintAt (1)->colour = blue;
    ask (1);
    ASSERT_TRUE (current.existsAsFile());
    EXPECT_EQ (tintsOf (*c), (std::vector<uint32_t> { blue }));
    EXPECT_TRUE (settings->getBoolValue ("freshProject", false));
    EXPECT_EQ (c->savePanels, 0);

    // Yes while the document is a photo, panel cancelled: still unsaved, nothing opened later.
    settings->setValue ("ImagePath", "/photos/shot.jpg");
    c->savePanelAnswer = juce::File();
    ask (1);
    EXPECT_EQ (c->savePanels, 1);
    // The fallback is the opposite of the value expected, so a missing setting fails the check as
    // well as a wrong one.
    EXPECT_FALSE (settings->getBoolValue ("freshProject", true));
    // The waiting request is kept in this setting until the save is done. Cancelling must clear
    // it, or a later save would open a project nobody asked for any more.
    EXPECT_EQ (settings->getValue ("NeedsToLoadImagePath"), "");
    EXPECT_EQ (tintsOf (*c), (std::vector<uint32_t> { blue }));

    // Panel answered: the new project is written, then the request opens.
    const auto chosen = folder.getChildFile ("Chosen.khp");
    c->savePanelAnswer = chosen;
    ask (1);
    ASSERT_TRUE (chosen.existsAsFile());
    ProjectFile::Contents saved;
    ASSERT_TRUE (ProjectFile::read (chosen, saved));
    // Like a preset, a project counts the layers above the photo, so the single blue tint gives 1.
    EXPECT_EQ (saved.document.getValue ("LayerCount"), "1");
    // Green shows that the request was opened, and the file check before it that the blue document
    // was saved as well.
    EXPECT_EQ (tintsOf (*c), (std::vector<uint32_t> { green }));
    EXPECT_EQ (settings->getValue ("ImagePath"), requested.getFullPathName());
}

TEST (Projects, ArgumentsAndDropsOpenProjectsAndAFailedWriteKeepsTheOldFile)
{
    auto c = probe();
    const auto folder = sx::test::freshFolder ("opened");
    const auto project = folder.getChildFile ("Args.khp");
    c->tintAt (1)->colour = green;
    ASSERT_TRUE (c->writeProject (project.getFullPathName()));
    // The same bytes under the older extension, so the two turns of the loop differ only in how
    // the name is recognised.
    const auto legacyName = folder.getChildFile ("Args.krp");
    ASSERT_TRUE (project.copyFileTo (legacyName));

    for (const auto& path : { project, legacyName })
    {
        // The tint is set to another colour in each turn, so the green of an earlier turn cannot
        // pass for a new load. The fresh flag keeps the save question away.
        c->tintAt (1)->colour = red;
        c->getUserSettings()->setValue ("freshProject", true);
        c->openFiles ({ path.getFullPathName() });
        ASSERT_TRUE (finishRender (*c));
        EXPECT_EQ (tintsOf (*c), (std::vector<uint32_t> { green })) << path.getFileName();
    }
    c->tintAt (1)->colour = red;
    c->getUserSettings()->setValue ("freshProject", true);
    EXPECT_TRUE (c->isInterestedInFileDrag ({ project.getFullPathName() }));
    c->filesDropped ({ project.getFullPathName() }, 0, 0);
    ASSERT_TRUE (finishRender (*c));
    EXPECT_EQ (tintsOf (*c), (std::vector<uint32_t> { green }));

    // A folder in the way of the write: the old file stays and an alert says so.
    juce::MemoryBlock before;
    project.loadFileAsData (before);
    // The parent folder does not exist, so the write cannot succeed. It must neither create the
    // folder and file nor touch the project saved earlier.
    const auto blocked = folder.getChildFile ("no such folder").getChildFile ("x.khp");
    EXPECT_FALSE (c->writeProject (blocked.getFullPathName()));
    EXPECT_NE (openAlert(), nullptr);
    closeAlerts();
    EXPECT_FALSE (blocked.exists());
    juce::MemoryBlock after;
    project.loadFileAsData (after);
    EXPECT_EQ (before, after);

    // Saving in place fails when the project's name is taken by a folder:
    // an alert, and the document stays unsaved.
    const auto taken = folder.getChildFile ("Taken.khp");
    // A folder that bears the project's name makes the final step of the save fail while
    // everything around it is in order.
    ASSERT_TRUE (taken.createDirectory());
    c->getUserSettings()->setValue ("ImagePath", taken.getFullPathName());
    c->getUserSettings()->setValue ("freshProject", false);
    c->saveProject (false);
    EXPECT_NE (openAlert(), nullptr);
    closeAlerts();
    EXPECT_TRUE (taken.isDirectory());
    // Staying unsaved matters because the next open then still asks about saving and the changes
    // are not lost.
    EXPECT_FALSE (c->getUserSettings()->getBoolValue ("freshProject", true));
}

//==============================================================================
TEST (PresetPreviews, SwitchedOnEachPresetOfTheListGetsOneThumbnailOffNoJobStarts)
{
    auto c = probe();
    // A category of the preset root, and a layer preset in the layer folder,
    // which the list shows too.
    const auto folder = juce::File (c->getPresetManager()->getPresetRootFolder()).getChildFile ("Thumbs");
    // A is a binary preset without a preview, D the older XML form, and E is given a preview in
    // advance. Two layer presets join them, one by extension and one by folder, so the list has
    // five entries of which two need rendering.
    const auto a = folder.getChildFile ("A.pre"), d = folder.getChildFile ("D.pre"), shown = folder.getChildFile ("E.pre");
    const auto layers = folder.getChildFile ("B.prel");
    const auto inLayerFolder = c->getDataFolder().getChildFile ("Layer_Presets/C.pre");
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (PresetFile::write (a, lookOf ({ red }), nullptr));
    d.replaceWithText (lookOf ({ blue }).createXml()->toString());
    for (const auto& f : { shown, layers, inLayerFolder })
    {
        f.getParentDirectory().createDirectory();
        ASSERT_TRUE (PresetFile::write (f, lookOf ({ green }), nullptr));
    }
    auto* panel = c->getPresetManager();
    panel->buildPanel(); // the refresh sees the new folder
    panel->selectPresetFolder ("Thumbs");
    auto* list = panel->getImageList();
    ASSERT_EQ (list->getPresetPaths().size(), 5);
    SxImageRgbaBytes earlier (8, 8);
    earlier.fill (green);
    // An 8 x 8 picture is easy to tell from a rendered preview of 300 x 300, so its width later
    // shows whether E was rendered again.
    panel->setPresetThumbnail (shown.getFullPathName(), &earlier);
    // Finds the button by comparing files. An invalid image means that no button shows that
    // preset.
    auto pictureOf = [list] (const juce::File& f) {
        for (auto* b : list->getThumbnailButtons())
            if (juce::File (b->presetPath) == f)
                return b->getNormalImage();
        return juce::Image();
    };

    // Off (the product): the entry does nothing.
    c->restartPresetPreviewsSoon();
    ASSERT_TRUE (timerHasRun (*c, 3005));
    EXPECT_FALSE (c->getFileOperations().hasPresetPreviewThread());
    // The one counted is the picture handed in for E.
    EXPECT_EQ (list->getRenderedThumbnailCount(), 1);

    c->previews = true;
    c->restartPresetPreviewsSoon();
    // Three is E's picture and those of A and D. The result is not checked here, as the exact
    // count below fails if the wait ran out.
    pumpUntil ([list] {
        return list->getRenderedThumbnailCount() >= 3;
    });
    c->getFileOperations().stopPresetPreviewThread();
    // Pictures that were finished before the thread stopped may still be waiting as messages. They
    // are delivered first, so a surplus preview would be counted.
    pump (50);
    // A and D are rendered; the layer presets are skipped and E keeps its preview.
    EXPECT_EQ (list->getRenderedThumbnailCount(), 3);
    for (const auto& f : { a, d, shown })
        EXPECT_TRUE (panel->hasThumbnail (f.getFullPathName())) << f.getFileName();
    const auto ta = pictureOf (a), td = pictureOf (d);
    ASSERT_TRUE (ta.isValid() && td.isValid());
    EXPECT_EQ (ta.getWidth(), 300);
    EXPECT_EQ (ta.getHeight(), 300);
    // The pixel in the middle has the colour of the preset's own tint, red for A and blue for D,
    // and not that of the document's layer, so each preview was rendered from its own preset.
    EXPECT_EQ (ta.getPixelAt (150, 150), juce::Colour (200, 10, 10));
    EXPECT_EQ (td.getPixelAt (150, 150), juce::Colour (10, 10, 200));
    EXPECT_EQ (pictureOf (shown).getWidth(), 8);
}

//==============================================================================
TEST (PresetPanelRequests, DiceTabsDeletionsAndThePlainPanelsTabsReachTheMainComponent)
{
    auto c = probe();
    auto* settings = c->getUserSettings();
    auto undoCount = [settings] { return settings->getIntValue ("freshProjectUndoCount"); };
    auto* panel = c->getPresetManager();

    // The dice, on the ADJUST bar and on the panel: the selected layer only,
    // one undo step each, and a render.
    auto* tint = c->tintAt (1);
    ASSERT_NE (tint, nullptr);
    c->getLayerManager()->selectLayer (tint, true);
    auto* adjust = c->getEffectControlComponent()->findChildWithID ("effectControlComponent");
    ASSERT_NE (adjust, nullptr);
    auto* dice = dynamic_cast<juce::Button*> (adjust->findChildWithID ("randomizeEffectButton"));
    ASSERT_NE (dice, nullptr);
    for (auto* button : { dice, panel->findButton ("randomizeEffectButton") })
    {
        ASSERT_NE (button, nullptr);
        // Read anew for each button, so one step is asked of each and not two of them together.
        const int randomizes = tint->randomizes, undo = undoCount();
        // The dice on the ADJUST bar goes to the main component directly, while the panel's button
        // goes through the panel, which has to pass the request on.
        if (button == dice)
            c->clickButton (button);
        else
            panel->buttonClicked (button);
        EXPECT_EQ (tint->randomizes, randomizes + 1) << button->getName();
        EXPECT_EQ (undoCount(), undo + 1);
        EXPECT_TRUE (c->isRendering());
        ASSERT_TRUE (finishRender (*c));
    }

    // A category tab: the previews are made again 500 ms later.
    const auto root = juce::File (panel->getPresetRootFolder());
    for (auto* name : { "AAA One/x.pre", "AAA Two/y.pre", "AAA Two/z.pre" })
    {
        root.getChildFile (name).getParentDirectory().createDirectory();
        ASSERT_TRUE (PresetFile::write (root.getChildFile (name), lookOf ({ red }), nullptr));
    }
    panel->buildPanel();
    const int two = panel->getCategoryNames().indexOf ("AAA Two");
    ASSERT_GE (two, 0);
    // Stopped first, so that finding the timer running afterwards is the work of the tab. The
    // interval then tells which request started it: 500 ms for a tab, 1000 for a deletion, 2000
    // for a chosen effect.
    c->stopTimer (3005);
    auto* tabs = panel->getCategoryBar();
    tabs->buttonClicked (tabs->getSegment (two));
    EXPECT_EQ (panel->getImageList()->folderName, "AAA Two");
    EXPECT_EQ (settings->getValue ("LastPresetFolder"), "AAA Two");
    EXPECT_TRUE (c->isTimerRunning (3005));
    EXPECT_EQ (c->getTimerInterval (3005), 500);

    // A preset deleted from the list: 1000 ms later.
    auto* list = panel->getImageList();
    ASSERT_EQ (list->getPresetPaths().size(), 2);
    c->stopTimer (3005);
    list->toggleEditMode();
    list->swallowClick = false; // the release of the press that entered edit mode
    // Kept as a File of its own, because the deletion takes the path out of the list.
    const juce::File deleted (list->getPresetPaths()[0]);
    list->buttonClicked (list->getDeleteButtons()[0]);
    EXPECT_FALSE (deleted.exists());
    EXPECT_TRUE (c->isTimerRunning (3005));
    EXPECT_EQ (c->getTimerInterval (3005), 1000);
    list->toggleEditMode();
    pump (400);

    // The plain panel's tab chooses that effect of the group, with an undo step.
    PresetManager plain;
    plain.callback = c.get();
    // Names given directly make this panel one of effects instead of preset folders. They must be
    // set before buildPanel, which makes one tab for each.
    plain.categoryNames = { "Tint", "Other" };
    c->addAndMakeVisible (plain);
    plain.setBounds (0, 600, 1000, 155);
    plain.buildPanel();
    auto* plainTabs = plain.getCategoryBar();
    ASSERT_EQ (plainTabs->getNumSegments(), 2);
    // The second tab is selected first, so that the press on the first is a real change.
    plainTabs->selectSegment (1);
    const int layers = c->getLayerManager()->getNumLayers(), undo = undoCount();
    c->stopTimer (3005);
    plainTabs->buttonClicked (plainTabs->getSegment (0));
    // A tab that had to scroll switches once the scroll is done.
    for (int i = 0; i < 500 && c->getLayerManager()->getNumLayers() == layers; ++i)
        pump (20);
    // The chosen effect is added as a new layer on top, at the index that was the layer count
    // before.
    EXPECT_EQ (c->getLayerManager()->getNumLayers(), layers + 1);
    EXPECT_NE (c->tintAt (layers), nullptr);
    EXPECT_EQ (undoCount(), undo + 1);
    EXPECT_TRUE (c->isTimerRunning (3005));
    EXPECT_EQ (c->getTimerInterval (3005), 2000);
    c->removeChildComponent (&plain);
    ASSERT_TRUE (finishRender (*c));
}

//==============================================================================
namespace
{
/** The single-effect frame: one canvas layer that presets set. */
class SingleEffectProbe : public GenericAppComponentLayers
{
public:
    ~SingleEffectProbe() override
    {
        // The same wait as in FileProbe: the render thread must have ended before the component it
        // draws for is taken apart.
        if (auto* thread = getRunningRenderThread())
            thread->waitForThreadToExit (-1);
    }
    // The frame's stack takes the prototype itself as its canvas and deletes it.
    void registerLayerTypes() override { addLayerType (new TintLayer()); }
};

// Writes a version 2 preset with one tint colour and fills it up with zeros to exactly the given
// size. With 100 bytes of tag and settings, a size of 5119999 gets 5119899 zeros. The size must
// not be smaller than the settings, or the difference turns into a huge unsigned number.
juce::File paddedPreset (const juce::String& name, uint32_t colour, juce::int64 size)
{
    SxPropertySet set;
    setIntProperty (set, "tintColour", (int) colour);
    juce::MemoryOutputStream out;
    out.writeInt (PresetFile::ver2Tag);
    set.writeUncompressedStream (out);
    out.writeRepeatedByte (0, (size_t) (size - (juce::int64) out.getDataSize()));
    const auto f = sx::test::freshFolder ("single").getChildFile (name);
    f.replaceWithData (out.getData(), out.getDataSize());
    return f;
}
} // namespace

TEST (Presets, ASingleEffectFrameAppliesPresetsBelow5000KiBAtOnce)
{
    // This frame is another class than FileProbe, so probe and finishRender do not fit and their
    // steps are written out here.
    sx::AppPaths::createFolder (sx::AppPaths::dataFolder());
    SingleEffectProbe c;
    c.detectHostAndLoadSettings();
    c.buildMainUI();
    c.setSize (800, 600);
    c.loadPhoto (writePhoto ("single.png", 40, 30), false);
    for (int i = 0; i < 2000 && c.isRendering(); ++i)
        pump (5);
    auto* canvas = dynamic_cast<TintLayer*> (c.getLayerManager()->getCanvasLayer());
    ASSERT_NE (canvas, nullptr);

    // 5000 KiB are 5000 x 1024 = 5120000 bytes, so this file is one byte below the limit. The
    // colour is checked without pumping, which shows that the preset was applied within the call.
    c.loadPreset (paddedPreset ("small.pre", red, 5119999).getFullPathName());
    EXPECT_EQ (canvas->colour, red);
    // A render that starts stops the waiting preset, so the one just begun has to be over before
    // the next preset is chosen.
    for (int i = 0; i < 2000 && c.isRendering(); ++i)
        pump (5);
    // Exactly at the limit already counts as large: the canvas stays red until timer 300 has run.
    c.loadPreset (paddedPreset ("large.pre", blue, 5120000).getFullPathName());
    EXPECT_EQ (canvas->colour, red);
    EXPECT_TRUE (c.isTimerRunning (300));
    ASSERT_TRUE (timerHasRun (c, 300));
    EXPECT_EQ (canvas->colour, blue);
    for (int i = 0; i < 2000 && c.isRendering(); ++i)
        pump (5);
}

TEST (Presets, ChoosingAndRandomisingAnEffectEachLeaveOneUndoStep)
{
    auto c = probe();
    auto* settings = c->getUserSettings();
    const int undo = settings->getIntValue ("freshProjectUndoCount");
    const int layers = c->getLayerManager()->getNumLayers();
    c->chooseEffect (0);
    EXPECT_EQ (c->getLayerManager()->getNumLayers(), layers + 1);
    EXPECT_EQ (settings->getIntValue ("freshProjectUndoCount"), undo + 1);
    EXPECT_TRUE (c->isTimerRunning (3005));
    ASSERT_TRUE (finishRender (*c));

    // A chosen effect goes on top, so the last index is the new layer.
    auto* chosen = c->tintAt (c->getLayerManager()->getNumLayers() - 1);
    ASSERT_NE (chosen, nullptr);
    const int randomizes = chosen->randomizes;
    // Randomising works on the selected layer, so the new one is selected explicitly.
    c->getLayerManager()->selectLayer (chosen, true);
    c->randomizeCurrentEffect();
    EXPECT_EQ (chosen->randomizes, randomizes + 1);
    // Counted from the start of the test: one step for choosing the effect and one for randomising
    // it.
    EXPECT_EQ (settings->getIntValue ("freshProjectUndoCount"), undo + 2);
    EXPECT_EQ (c->randomEffectIndex(), 0); // one type in the group
    ASSERT_TRUE (finishRender (*c));
}
