#pragma once
// Presets and projects for the layered main component: the naming dialog and
// its replace question, writing a preset with its preview, applying a chosen
// or random preset, installing the built-in presets, and opening and saving
// projects with the "Save Project?" question. The main component owns one and
// forwards its operations here.
#include "core/SxPropertySet.h"
#include "core/SxSmartPtr.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <thread>
#include <vector>

class GenericAppComponentLayers;
class RenderPresetImagePreviewsThread;
class SxImageRgbaBytes;
class SxNamingDialog;

class DocumentFileOperations
{
public:
    explicit DocumentFileOperations (GenericAppComponentLayers& owner);
    ~DocumentFileOperations();

    //==============================================================================
    // Presets
    void showPresetSaveDialog (bool layerPreset);
    /** The naming dialog's answer: checks the name, asks before replacing a
        preset of that name (either kind), then saves. */
    void presetNameEntered (const juce::String& name, SxNamingDialog* dialog);
    /** Writes the preset behind the "Saving Preset..." overlay; false (with an
        alert) when the name is refused or the file cannot be written. */
    bool savePreset (const juce::String& name, bool layerPreset);
    /** Schedules the file to be applied 100 ms later (a second choice restarts
        the delay); dropped while a render runs. */
    void loadPreset (const juce::String& path);
    /** The scheduled preset (timer 300). */
    void applyPendingPreset();
    /** A random built-in preset of a random category, every layer randomised. */
    void applyRandomBuiltInPreset();
    /** Writes the built-in presets of the pack into the category folders (all
        of them when force, else only when no category folder exists), makes
        "User Presets" and the first database. False when a file could not be
        written. */
    bool installBuiltInPresets (bool force);
    /** The presets a first start wrote without waiting for the disk go to it
        now, on a thread of their own (once: the first preview has rendered,
        or the program ends). */
    void syncInstalledPresets();
    /** Starts that sync if it has not started and waits for it. */
    void finishPresetSync();
    const juce::String& getCurrentPresetPath() const noexcept { return currentPresetPath; }

    /** Timer 3005: starts the thumbnail job when the product renders preset
        previews and the document is ready, else tries again 100 ms later. */
    void presetPreviewTick();
    /** Stops the thumbnail job and waits for it (never killed). */
    void stopPresetPreviewThread();
    bool hasPresetPreviewThread() const noexcept { return previewThread != nullptr; }
    SxNamingDialog* getNamingDialog() const noexcept;

    //==============================================================================
    // Projects
    void openProjectWithCheck (const juce::String& path);
    /** Opens the project; false (everything kept, an alert shown) when it
        cannot be read. Waits for a running render first. */
    bool readProject (const juce::String& path);
    /** Writes the current document to path on this thread. */
    bool writeProject (const juce::String& path);
    /** In place when the document is a project, else by the save panel. */
    void saveProject (bool continueAfterwards);
    /** The open panel, then openProjectWithCheck. */
    void openProject();
    /** Timer 303: the write of the path the save panel gave, then what was
        waiting for it. */
    void writeChosenProject();

private:
    struct PreparedProject;
    bool runProjectSave (const juce::File& target);
    void continueAfterSave();
    void markFresh();
    /** The whole stack rendered now on the message thread (a running preview
        finishes first), or null. One reference for the caller. */
    SxImageRgbaBytes* renderWholeStack();
    void waitForPreviewRender();
    void applyPresetSet (const SxPropertySet& set, bool layerPreset);
    void afterStackRestored();
    /** The selected layer's settings, unless it is the photo layer. */
    void showSelectedLayerPanel();
    void alert (const juce::String& title, const juce::String& text);

    GenericAppComponentLayers& owner;
    juce::Component::SafePointer<SxNamingDialog> namingDialog;
    std::unique_ptr<RenderPresetImagePreviewsThread> previewThread;
    juce::String currentPresetPath;
    bool pendingLayerPreset = false;
    juce::File chosenProjectPath;
    bool continueAfterChosenSave = false;
    std::vector<juce::File> presetsToSync;
    std::thread presetSyncer;
    bool presetSyncStarted = false;

    JUCE_DECLARE_NON_COPYABLE (DocumentFileOperations)
};
