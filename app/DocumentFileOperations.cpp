/*
 * Moves looks and documents between the layer stack and the disk. A save collects the stack into a
 * property set, renders a picture of it and writes both; a load reads a set, restores it into the
 * stack, pushes an undo state and requests a render. Several operations run in two steps through
 * the owner's timers: loadPreset keeps a path for applyPendingPreset (timer 300), and saveProject
 * keeps a target for writeChosenProject (timer 303). The settings keys freshProject, ImagePath and
 * NeedsToLoadImagePath carry the project state between these steps.
 */
#include "app/DocumentFileOperations.h"

#include "app/GenericAppComponentLayers.h"
#include "app/RenderPresetImagePreviewsThread.h"
#include "app/RenderThread.h"
#include "app/SavePresetActivityWindow.h"
#include "app/SaveProjectActivityWindow.h"
#include "document/GenericAppDocument.h"
#include "core/PresetFile.h"
#include "core/ProjectFile.h"
#include "core/SxImageLoader.h"
#include "core/SxImageRgbaBytes.h"
#include "core/SxKeyValueStore.h"
#include "core/SxParallel.h"
#include "core/SxResourcePack.h"
#include "core/SxSettingsFile.h"
#include "layers/LayerManager.h"
#include "layers/StaticImageLayer.h"
#include "platform/AppPaths.h"
#include "platform/AtomicFile.h"
#include "platform/SystemLog.h"
#include "ui/kit/dialogs/SxAlertComponent.h"
#include "ui/kit/dialogs/SxNamingDialog.h"
#include "ui/kit/tabs/SxTool.h"

namespace
{
// These names become the dialog's component id, and presetNameEntered tells the two kinds of
// preset apart by comparing that id, so they must differ.
const char* const layerPresetDialogName = "PresetLayersSaveDialog";
const char* const presetDialogName = "PresetSaveDialog";

// Either test is enough: Glow.PREL counts anywhere because the extension ignores case, and
// Glow.pre counts inside Layer_Presets. The folder name must match exactly, case included.
bool isLayerPresetFile (const juce::File& file)
{
    return file.getFileExtension().equalsIgnoreCase (".prel") || file.getParentDirectory().getFileName() == "Layer_Presets";
}
} // namespace

DocumentFileOperations::DocumentFileOperations (GenericAppComponentLayers& ownerToUse) : owner (ownerToUse) {}

// Null once the dialog has been deleted, whoever deleted it, because the member is a SafePointer.
SxNamingDialog* DocumentFileOperations::getNamingDialog() const noexcept
{
    return namingDialog.getComponent();
}

// The thumbnail job holds the owner, so it is stopped first. The sync thread must then be joined,
// since destroying a joinable std::thread ends the program.
DocumentFileOperations::~DocumentFileOperations()
{
    stopPresetPreviewThread();
    finishPresetSync();
    if (auto* dialog = namingDialog.getComponent())
        delete dialog;
}

// The box is asynchronous, so callers carry on and return their false before the user has
// dismissed it.
void DocumentFileOperations::alert (const juce::String& title, const juce::String& text)
{
    sx::logLine (title + ": " + text);
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, text, {}, &owner);
}

// Blocks the calling thread without a time limit (-1), and returns at once when no render is
// running.
void DocumentFileOperations::waitForPreviewRender()
{
    // Its completion message still arrives later and tidies up as usual.
    if (auto* thread = GenericAppComponentLayers::getRunningRenderThread())
        thread->waitForThreadToExit (-1);
}

SxImageRgbaBytes* DocumentFileOperations::renderWholeStack()
{
    // Rendered here rather than on the write's thread: the modal loop of the
    // write delivers a preview completion, which renders the same stack.
    if (owner.layerManager == nullptr || owner.workingImage == nullptr)
        return nullptr;
    // The wait comes first so that two renders of the same stack do not overlap.
    waitForPreviewRender();
    return owner.layerManager->render (nullptr, false, true);
}

//==============================================================================
void DocumentFileOperations::showPresetSaveDialog (bool layerPreset)
{
    // Only one naming dialog exists at a time. Deleting the old one also clears the SafePointer.
    if (auto* old = namingDialog.getComponent())
        delete old;
    const juce::String name = layerPreset ? layerPresetDialogName : presetDialogName;
    auto* dialog = new SxNamingDialog (name, &owner, layerPreset ? "Save selected Layer(s) as Preset" : "Save Preset");
    dialog->setComponentID (name);
    namingDialog = dialog;
    if (auto* editor = dialog->getNameEditor())
        editor->grabKeyboardFocus();
}

// An answer counts only if it comes from the dialog currently held, so one that has been replaced
// cannot trigger a save.
void DocumentFileOperations::presetNameEntered (const juce::String& name, SxNamingDialog* dialog)
{
    if (dialog == nullptr || dialog != namingDialog.getComponent() || name.isEmpty())
        return;
    // Kept in a member because the replace question is answered later, when its callback can no
    // longer rely on the dialog.
    pendingLayerPreset = dialog->getComponentID() == layerPresetDialogName;
    const bool layerPreset = pendingLayerPreset;

    // savePreset works out the folder in the same way. The two must agree, or the check for a
    // taken name would look in a different folder from the one written to.
    const auto folder = juce::File (owner.presetManager != nullptr ? owner.presetManager->getCurrentPresetFolder()
                                                                   : owner.getDataFolder().getChildFile ("EffectPresets").getFullPathName());
    const auto preset = PresetFile::fileForName (folder, name, ".pre");
    const auto layers = PresetFile::fileForName (folder, name, ".prel");
    if (preset == juce::File())
    {
        alert ("Save Preset", "\"" + name + "\" cannot be used as a preset name.");
        return;
    }
    // Saving removes the other kind of the same name, so either counts as taken.
    if (! preset.existsAsFile() && ! layers.existsAsFile())
    {
        savePreset (name, layerPreset);
        return;
    }
    if (auto* view = owner.getDocumentComponent())
        view->setMouseCursor (juce::MouseCursor::NormalCursor);
    // The callback captures a bare this. The owner holds this object, so a live owner stands for a
    // live this, and it must be tested before any member is touched.
    juce::Component::SafePointer<GenericAppComponentLayers> safeOwner (&owner);
    juce::AlertWindow::showOkCancelBox (
        juce::MessageBoxIconType::InfoIcon, "Replace Preset?",
        "You already have a preset named \"" + name + "\". Would you like to replace it?", {}, {}, &owner,
        juce::ModalCallbackFunction::create ([this, safeOwner, name] (int answer) {
            if (safeOwner == nullptr)
                return;
            if (auto* tool = owner.getActiveTool())
                tool->refreshToolUI();
            // 0 is Cancel and leaves the existing preset as it is.
            if (answer != 0)
                savePreset (name, pendingLayerPreset);
        }));
}

void DocumentFileOperations::presetPreviewTick()
{
    if (! owner.rendersPresetPreviews())
        return;
    // Not ready yet: ask for another tick in 100 ms instead of giving up.
    if (owner.workingImage == nullptr || ! owner.areControlsEnabled() || owner.isRendering())
    {
        owner.startTimer (3005, 100);
        return;
    }
    // Stopping first matters: plain assignment would build the new job before destroying the old
    // one, and both would exist for a moment.
    stopPresetPreviewThread();
    previewThread = std::make_unique<RenderPresetImagePreviewsThread> (owner);
    previewThread->startThread();
}

void DocumentFileOperations::stopPresetPreviewThread()
{
    previewThread.reset();
}

// Collects the settings, renders the picture, writes the file, then removes files of the same name
// that the new one supersedes. The thumbnail job is stopped at the start, and after a successful
// save timer 3005 is set to bring it back two seconds later.
bool DocumentFileOperations::savePreset (const juce::String& name, bool layerPreset)
{
    stopPresetPreviewThread();
    if (owner.layerManager == nullptr)
        return false;
    const auto folder = juce::File (owner.presetManager != nullptr ? owner.presetManager->getCurrentPresetFolder()
                                                                   : owner.getDataFolder().getChildFile ("EffectPresets").getFullPathName());
    const auto target = PresetFile::fileForName (folder, name, layerPreset ? ".prel" : ".pre");
    if (target == juce::File())
    {
        alert ("Save Preset", "\"" + name + "\" cannot be used as a preset name.");
        return false;
    }

    SxPropertySet look;
    // A layer preset takes its content from saveLayerPreset, a full preset from saveState with
    // forPresetFile set. A project save calls saveState too, but without options.
    if (layerPreset)
    {
        owner.layerManager->saveLayerPreset (look, true);
    }
    else
    {
        LayerSaveOptions options;
        options.forPresetFile = true;
        owner.layerManager->saveState (look, &options);
    }
    // The render hands over one reference, so it is adopted; retaining it would leave one too
    // many. A null picture does not stop the save.
    auto picture = SxRef<SxImageRgbaBytes>::adopt (renderWholeStack());

    bool written = false;
    {
        // look and picture are captured by reference, which holds because runWrite delivers the
        // result before they go out of scope. The inner block destroys the window before a failure
        // alert is shown.
        SavePresetActivityWindow window ([&look, &picture, folder, target] {
            return sx::AppPaths::createFolder (folder) && PresetFile::write (target, look, picture.get());
        });
        written = window.runWrite();
    }
    if (! written)
    {
        alert ("Save Preset", "The preset \"" + name + "\" could not be written to " + folder.getFullPathName() + ".");
        return false;
    }
    // Only now that the new file is whole: one name holds one kind of preset.
    PresetFile::fileForName (folder, name, layerPreset ? ".pre" : ".prel").deleteFile();
    // Saving Glow as a layer preset thus leaves Glow.prel and removes Glow.pre and Glow.jpg. A
    // file that does not exist is no error here.
    PresetFile::fileForName (folder, name, ".jpg").deleteFile();

    owner.startTimer (500, 400);
    // A replaced preset keeps its path, so an entry stored under that path would outlive the old
    // look.
    if (owner.presetManager != nullptr)
        owner.presetManager->removeThumbnailEntry (target.getFullPathName());
    owner.startTimer (3005, 2000);
    return true;
}

void DocumentFileOperations::loadPreset (const juce::String& path)
{
    // Stopped before the render check, so an earlier choice still waiting is dropped even when
    // this one is refused.
    owner.stopTimer (302);
    owner.stopTimer (300);
    if (GenericAppComponentLayers::getRunningRenderThread() != nullptr || owner.isRendering())
        return;
    // Stored before the image check, so getCurrentPresetPath reports the choice even without a
    // photo.
    currentPresetPath = path;
    if (owner.workingImage == nullptr)
        return;
    // The size is compared in whole KiB: 5,119,999 bytes give 4999 and apply at once, while
    // 5,120,000 give 5000 and take the timer. A missing file has size 0, so it goes straight on
    // and is reported as unreadable there.
    if (! owner.usesUserPresetFolders())
    {
        // Small single-effect presets apply at once.
        if (juce::File (path).getSize() / 1024 < 5000)
        {
            applyPendingPreset();
            return;
        }
    }
    if (owner.showsLoadingOverlay())
        owner.showActivityOverlay ("Loading Preset", true, true);
    // Going through the timer returns to the message loop, which lets the overlay be painted
    // before the preset is read.
    owner.startTimer (300, 100);
}

void DocumentFileOperations::applyPendingPreset()
{
    // Stopped so that one choice is applied once. The render check is repeated because a render
    // may have begun during the delay.
    owner.stopTimer (300);
    if (GenericAppComponentLayers::getRunningRenderThread() != nullptr || owner.isRendering())
        return;
    // Whatever follows, the loading notice goes (a render shows its own).
    owner.hideActivityOverlay();
    if (owner.layerManager == nullptr || owner.workingImage == nullptr)
        return;

    const juce::File file (currentPresetPath);
    const bool layerPreset = isLayerPresetFile (file);
    SxPropertySet set;
    bool read = false;
    if (layerPreset)
    {
        // Layer presets are binary only.
        juce::FileInputStream in (file);
        // Peeks at the first four bytes as a little-endian integer. A file shorter than that, or
        // with neither version tag, is refused before PresetFile::read opens it afresh.
        char tag[4] = {};
        const bool tagged = in.openedOk() && in.read (tag, 4) == 4
                            && ((juce::int32) juce::ByteOrder::littleEndianInt (tag) == PresetFile::ver3Tag
                                || (juce::int32) juce::ByteOrder::littleEndianInt (tag) == PresetFile::ver2Tag);
        read = tagged && PresetFile::read (file, set);
    }
    else
    {
        read = PresetFile::read (file, set);
    }
    // A set without properties counts as unread, so an empty file cannot replace the current stack
    // with nothing.
    if (! read || set.getAllProperties().size() == 0)
    {
        sx::logLine ("Preset not read: " + file.getFullPathName());
        owner.showWarning ("Apply Preset", "The preset \"" + file.getFileNameWithoutExtension()
                                               + "\" could not be read, so the photo is unchanged.");
    }
    else
    {
        // User-folder products and layer presets go through the stack; otherwise only the canvas
        // layer takes the new values. That branch does not reach afterStackRestored, so it pushes
        // its own undo state and requests its own render.
        if (owner.usesUserPresetFolders() || layerPreset)
            applyPresetSet (set, layerPreset);
        else if (auto* canvas = owner.layerManager->getCanvasLayer())
        {
            // A single-effect frame keeps its one layer and takes the settings.
            canvas->loadParameters (set, nullptr, 0);
            canvas->setDirty (true);
            owner.pushUndoState();
            owner.requestRenderNow();
        }
    }
    // Runs after a failed read as well as after a successful one.
    if (owner.layerController != nullptr)
        owner.layerController->updateAddLayerButton();
}

// A full preset replaces the stack, while a layer preset is added to it. In both cases the tool is
// released and the controls are deleted first, from index 1 because layer 0 is the photo layer.
void DocumentFileOperations::applyPresetSet (const SxPropertySet& set, bool layerPreset)
{
    owner.setActiveTool (nullptr);
    for (int i = 1; i < owner.layerManager->getNumLayers(); ++i)
        owner.layerManager->getLayer (i)->deleteControls();

    if (! layerPreset)
    {
        owner.layerManager->restoreState (set, &owner, nullptr, false);
        afterStackRestored();
        return;
    }
    // False means that the layers would exceed the maximum.
    if (owner.layerManager->appendLayerPreset (set, &owner, false))
    {
        afterStackRestored();
        return;
    }
    // The controls were deleted above, so the rows and the panel are rebuilt even though nothing
    // was added. No undo state is pushed and no render requested, since no layer came in.
    if (owner.layerController != nullptr)
    {
        owner.layerController->rebuildRows();
        owner.layerController->scrollToSelection();
    }
    showSelectedLayerPanel();
    owner.hideActivityOverlay();
    new SxAlertComponent ("ExceededLayers", "Too Many Layers",
                          "Cannot add this as it will exceed the maximum number of layers.", &owner);
}

void DocumentFileOperations::showSelectedLayerPanel()
{
    auto* layer = owner.layerManager->getSelectedLayer();
    if (layer != nullptr && owner.layerManager->getNumLayers() > 0 && layer != owner.layerManager->getLayer (0))
        owner.showLayerPanel (layer);
}

// Shared ending of a restore and an append. The selection is settled first because the panel shown
// depends on it, and the undo state is pushed last before the render so that it holds the finished
// stack.
void DocumentFileOperations::afterStackRestored()
{
    owner.selectLayerOfSelectedRow();
    if (owner.layerController != nullptr)
    {
        owner.layerController->rebuildRows();
        owner.layerController->scrollToSelection();
    }
    showSelectedLayerPanel();
    owner.pushUndoState();
    owner.requestRenderNow();
}

// Picks a category, then an item in it, so each category is about equally likely however many
// presets it holds. The chosen item is read from the resource pack, not from the installed folder.
void DocumentFileOperations::applyRandomBuiltInPreset()
{
    const auto categories = owner.getEffectNames();
    if (categories.isEmpty() || owner.layerManager == nullptr)
        return;
    auto& random = juce::Random::getSystemRandom();
    // nextFloat is below 1, so with 8 categories 0.99 gives 7.92 and index 7. The limit catches a
    // product that rounds up to 8.
    const auto category = categories[juce::jlimit (0, categories.size() - 1, (int) (random.nextFloat() * (float) categories.size()))];
    std::vector<juce::String> items;
    for (const auto& item : getResourceGroupNames (category, true))
        if (item.contains (".pre"))
            items.push_back (item);
    if (items.empty())
        return;
    const auto item = items[(size_t) juce::jlimit (0, (int) items.size() - 1, (int) (random.nextFloat() * (float) items.size()))];
    juce::HeapBlock<uint8_t> bytes;
    int length = 0;
    // This is the bare item name in the pack, not a file path as in loadPreset.
    currentPresetPath = item;
    if (! loadResourceEntryBytes (category, item, bytes, length) || length <= 0)
        return;

    // Stops a chosen preset that is still waiting from being applied over the random one.
    owner.stopTimer (302);
    owner.stopTimer (300);
    if (GenericAppComponentLayers::getRunningRenderThread() != nullptr || owner.isRendering())
        return;
    if (owner.usesPresetCategories() && owner.presetManager != nullptr)
        owner.presetManager->selectPresetFolder (category);
    owner.setActiveTool (nullptr);
    for (int i = 1; i < owner.layerManager->getNumLayers(); ++i)
        owner.layerManager->getLayer (i)->deleteControls();

    SxPropertySet set;
    if (PresetFile::readBytes (bytes.get(), (size_t) length, set) && set.getAllProperties().size() > 0)
    {
        owner.layerManager->restoreState (set, &owner, nullptr, false);
        // Without the layer effect hooks the preset stays as stored. Randomising comes before the
        // undo push, so undo returns to the values actually shown.
        if (owner.usesLayerEffectHooks())
            owner.layerManager->randomizeAllLayers();
        owner.selectLayerOfSelectedRow();
        showSelectedLayerPanel();
        owner.pushUndoState();
        owner.requestRenderNow();
    }
    if (owner.layerController != nullptr)
        owner.layerController->updateComponent();
}

// Collects the files to write, writes them in parallel, then gathers the results on the calling
// thread. One failure does not stop the rest; it only turns the result false and raises a single
// alert at the end.
bool DocumentFileOperations::installBuiltInPresets (bool force)
{
    const auto root = owner.getDataFolder().getChildFile ("EffectPresets");
    bool ok = sx::AppPaths::createFolder (root.getChildFile ("User Presets"));
    const auto categories = owner.getEffectNames();

    // One existing category folder is enough to count as installed, so deleting one of several
    // does not bring it back without force.
    bool anyExists = false;
    for (const auto& c : categories)
        anyExists = anyExists || root.getChildFile (c).isDirectory();
    if (force || ! anyExists)
    {
        struct Pending
        {
            juce::File file;
            juce::String category, item;
            bool written = false, failed = false;
        };
        std::vector<Pending> pending;
        for (const auto& category : categories)
        {
            const auto folder = root.getChildFile (category);
            if (! force && folder.isDirectory())
                continue;
            // The call stands before "&& ok" so that the folder is still created after an earlier
            // failure.
            ok = sx::AppPaths::createFolder (folder) && ok;
            // Pack names are plain names; anything else is not written.
            for (const auto& item : getResourceGroupNames (category, true))
                if (auto file = PresetFile::fileForName (folder, item, {}); file != juce::File())
                    pending.push_back ({ file, category, item });
        }
        // Before the first preview new files, which the pack can give again,
        // do not wait for the disk: they go to it once the preview is shown.
        // A file replaced, or any write after that, waits.
        const bool later = ! presetSyncStarted;
        // Each worker touches only its own entries of pending, whose size no longer changes, so no
        // lock is needed. ok and presetsToSync are left until the workers are done.
        sx::parallelRows (0, (int) pending.size(), 1, [&pending, later] (int first, int end) {
            for (int i = first; i < end; ++i)
            {
                auto& p = pending[(size_t) i];
                juce::HeapBlock<uint8_t> bytes;
                int length = 0;
                if (! loadResourceEntryBytes (p.category, p.item, bytes, length))
                    continue; // an entry the pack cannot give is not written
                // A negative length would turn into a huge size_t, so it is raised to 0 first.
                const auto size = (size_t) juce::jmax (0, length);
                p.written = later ? sx::writeRewritableFileUnsynced (p.file, bytes.get(), size)
                                  : sx::writeFileAtomically (p.file, bytes.get(), size);
                p.failed = ! p.written;
            }
        });
        // Only files written without waiting are queued for the later sync; the atomic writes need
        // none.
        for (const auto& p : pending)
        {
            ok = ok && ! p.failed;
            if (later && p.written)
                presetsToSync.push_back (p.file);
        }
    }
    juce::String error;
    // Called before "&& ok", so the database is installed even when a preset could not be written.
    ok = installInitialDatabase (owner.getDataFolder().getChildFile ("ApplicationData.bin"), &error) && ok;
    if (! ok)
        alert ("Presets", "The built-in presets could not all be written to " + root.getFullPathName() + ". " + error);
    return ok;
}

void DocumentFileOperations::syncInstalledPresets()
{
    // Set even when nothing is queued: from here on installBuiltInPresets uses atomic writes,
    // because no later sync would pick up its files.
    presetSyncStarted = true;
    // A thread that has finished stays joinable until joined, and assigning over a joinable
    // std::thread would end the program.
    if (presetsToSync.empty() || presetSyncer.joinable())
        return;
    // The list moves into the thread, so the thread shares no data with this object.
    presetSyncer = std::thread ([files = std::exchange (presetsToSync, {})] {
        if (! sx::syncFilesToDisk (files))
            sx::logLine ("Presets: the built-in presets could not all be synced to the disk");
    });
}

void DocumentFileOperations::finishPresetSync()
{
    syncInstalledPresets();
    if (presetSyncer.joinable())
        presetSyncer.join();
}

//==============================================================================
void DocumentFileOperations::openProjectWithCheck (const juce::String& path)
{
    auto* settings = owner.getUserSettings();
    // A missing key counts as fresh, so the project opens without a question.
    if (settings->getBoolValue ("freshProject", true))
    {
        readProject (path);
        return;
    }
    juce::Component::SafePointer<GenericAppComponentLayers> safeOwner (&owner);
    juce::AlertWindow::showYesNoCancelBox (
        juce::MessageBoxIconType::NoIcon, "Save Project?", "You have unsaved changes. Would you like to save?", {}, {},
        {}, &owner, juce::ModalCallbackFunction::create ([this, safeOwner, path] (int answer) {
            // 0 is Cancel, 2 is No and opens the project without saving, and the remaining answer,
            // Yes, saves first.
            if (safeOwner == nullptr || answer == 0)
                return;
            if (answer == 2)
            {
                readProject (path);
                return;
            }
            auto* s = owner.getUserSettings();
            const auto current = s->getValue ("ImagePath");
            const bool currentIsProject = juce::File (current).hasFileExtension (owner.getProjectFileExtension());
            // A document that is not yet a project needs the save panel and a later timer, so the
            // path waits in the settings until continueAfterSave picks it up.
            if (! currentIsProject)
                s->setValue ("NeedsToLoadImagePath", path);
            saveProject (! currentIsProject);
        }));
}

bool DocumentFileOperations::readProject (const juce::String& path)
{
    if (owner.layerManager == nullptr)
        return false;
    const juce::File file (path);
    // Everything is read into contents before the document is touched, which is why a failed read
    // changes nothing.
    ProjectFile::Contents contents;
    if (! ProjectFile::read (file, contents))
    {
        alert ("Open Project", "The project \"" + file.getFileName() + "\" could not be opened.");
        return false;
    }
    // A running render must end before the original and the layers it may be using are replaced.
    waitForPreviewRender();

    auto* settings = owner.getUserSettings();
    // Makes this file the one that saveProject writes in place.
    settings->setValue ("ImagePath", file.getFullPathName());
    settings->saveIfNeeded();

    owner.dpiX = (float) contents.dpiX;
    owner.dpiY = (float) contents.dpiY;
    owner.photoFile = juce::File();
    owner.forgetStoredCrop();
    owner.exifData.reset();
    // release() gives up the reference held by contents, so ownership passes to the owner.
    owner.adoptOriginal (contents.original.release());

    // The project's stack replaces the new document's before anything renders.
    owner.setPreviewsSuppressed (true);
    owner.resetProject (false);
    owner.setActiveTool (nullptr);
    // A project without stored properties keeps the stack that resetProject made.
    if (contents.document.getAllProperties().size() > 0)
    {
        owner.layerManager->restoreState (contents.document, &owner, nullptr, false);
        owner.selectLayerOfSelectedRow();
        showSelectedLayerPanel();
        owner.readFromPropertySet (contents.document);
    }
    owner.setPreviewsSuppressed (false);
    // The previous document's history goes, and the state pushed next becomes the first one of
    // this project.
    owner.undoStore.reset();
    settings->setValue ("freshProjectUndoCount", juce::String());
    owner.pushUndoState();
    // The generation is read after the restore, so the restore itself does not count as an unsaved
    // change.
    owner.markSaved (owner.getLookGeneration());
    settings->setValue ("freshProject", true);
    if (owner.layerController != nullptr)
        owner.layerController->updateComponent();
    owner.requestRenderNow();
    return true;
}

// Everything a project write needs, collected beforehand so that the write does not go back to the
// layer manager. The references keep both images alive until it is done.
struct DocumentFileOperations::PreparedProject
{
    SxPropertySet document;
    SxRef<SxImageRgbaBytes> original, picture;
    double dpiX = 72.0, dpiY = 72.0;

    bool write (const juce::File& target) const
    {
        return original && ProjectFile::write (target, document, *original, dpiX, dpiY, picture.get());
    }
};

bool DocumentFileOperations::writeProject (const juce::String& path)
{
    return runProjectSave (juce::File (path));
}

bool DocumentFileOperations::runProjectSave (const juce::File& target)
{
    // Comes before the test of originalImage, so that a swap copy in progress is over before the
    // image is looked at.
    owner.waitForSwapCopy();
    if (owner.layerManager == nullptr || owner.originalImage == nullptr)
        return false;
    PreparedProject project;
    owner.layerManager->saveState (project.document, nullptr);
    owner.writeToPropertySet (project.document);
    // Retained, because the owner keeps its own reference; the rendered picture below is adopted,
    // because its one reference is handed over.
    project.original = SxRef<SxImageRgbaBytes>::retain (owner.originalImage);
    project.dpiX = owner.dpiX;
    project.dpiY = owner.dpiY;
    project.picture = SxRef<SxImageRgbaBytes>::adopt (renderWholeStack());

    bool written = false;
    // The window is used only on the message thread and for the current main component; in other
    // cases the file is written directly on the calling thread.
    if (juce::MessageManager::getInstance()->isThisTheMessageThread() && GenericAppComponentLayers::getInstance() == &owner)
    {
        SaveProjectActivityWindow window ([&project, target] { return project.write (target); });
        written = window.runWrite();
    }
    else
    {
        written = project.write (target);
    }
    if (! written)
        alert ("Save Project", "The project could not be written to " + target.getFullPathName() + ".");
    return written;
}

// With freshProject true, openProjectWithCheck opens the next project without asking.
void DocumentFileOperations::markFresh()
{
    auto* settings = owner.getUserSettings();
    settings->setValue ("freshProjectUndoCount", juce::String());
    settings->setValue ("freshProject", true);
    settings->saveIfNeeded();
}

void DocumentFileOperations::saveProject (bool continueAfterwards)
{
    auto* settings = owner.getUserSettings();
    const juce::File current (settings->getValue ("ImagePath"));
    if (current.hasFileExtension (owner.getProjectFileExtension()))
    {
        // A failed write leaves the project unsaved, so the question comes again.
        if (runProjectSave (current))
            markFresh();
        return;
    }

    const auto chosen = owner.chooseProjectSaveFile();
    if (chosen == juce::File())
    {
        // Cancelled: still unsaved, and nothing waits for a write any more.
        settings->setValue ("NeedsToLoadImagePath", juce::String());
        return;
    }
    // The extension is replaced, not appended: a chosen Trip.old loses .old and gets the project
    // extension.
    chosenProjectPath = chosen.withFileExtension (owner.getProjectFileExtension());
    continueAfterChosenSave = continueAfterwards;
    // The write starts from the message loop, after this call has returned.
    owner.startTimer (303, 75);
}

void DocumentFileOperations::writeChosenProject()
{
    // Taking the path also clears it, so a further timer tick finds nothing to write.
    const auto target = std::exchange (chosenProjectPath, juce::File());
    if (target == juce::File())
        return;
    if (! runProjectSave (target))
        return;
    markFresh();
    // Later saves go to this file.
    owner.getUserSettings()->setValue ("ImagePath", target.getFullPathName());
    // Cleared as it is read, so the waiting action runs once.
    if (std::exchange (continueAfterChosenSave, false))
        continueAfterSave();
}

// The stored value is the word newProject, a project path or a photo path, tested in that order. A
// path whose file no longer exists is dropped silently.
void DocumentFileOperations::continueAfterSave()
{
    auto* settings = owner.getUserSettings();
    const auto next = settings->getValue ("NeedsToLoadImagePath");
    // Cleared before acting on it, since opening the next document may lead to another save that
    // uses the same key.
    settings->setValue ("NeedsToLoadImagePath", juce::String());
    if (next.isEmpty())
        return;
    if (next == "newProject")
        owner.onNewProject (false);
    else if (juce::File (next).hasFileExtension (owner.getProjectFileExtension()))
    {
        // markFresh has already run, so this opens without asking about saving a second time.
        if (juce::File (next).existsAsFile())
            openProjectWithCheck (next);
    }
    else if (juce::File (next).existsAsFile())
        owner.GenericAppComponentLayers::loadPhoto (juce::File (next), false);
}

void DocumentFileOperations::openProject()
{
    const auto chosen = owner.chooseProjectFileToOpen();
    if (chosen == juce::File())
        return;
    openProjectWithCheck (chosen.getFullPathName());
}
