#pragma once
// A stand-in main component for tests: the real base behaviour (modal
// overlays, settings in the temporary home) plus a record of what was called.
// Link the test with prismal_core (every area above core does).
#include "core/GenericAppComponent.h"
#include "platform/AppPaths.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>

namespace sx::test
{
class TestAppComponent : public GenericAppComponent
{
public:
    /** Creates the data folder the shell would create at start-up, and gives
        the component a size so children laid out against it have room. */
    TestAppComponent (int width = 1200, int height = 800)
    {
        sx::AppPaths::createFolder (sx::AppPaths::dataFolder());
        setSize (width, height);
    }

    void showModalOverlay (juce::Component* c, bool alertSound) override
    {
        shownOverlays.add (c);
        GenericAppComponent::showModalOverlay (c, alertSound);
    }
    void dismissModalOverlay (juce::Component* c) override
    {
        dismissedOverlays.add (c);
        GenericAppComponent::dismissModalOverlay (c);
    }
    void controlChanged (juce::Component* sender) override
    {
        changedControls.add (sender);
        changedControlNames.add (sender != nullptr ? sender->getName() : juce::String());
    }

    void reinstallBuiltInPresets() override { ++reinstallCount; }
    void showTooltips() override { ++showTooltipsCount; }
    void hideTooltips() override { ++hideTooltipsCount; }
    void showActivityOverlay (const juce::String& text, bool spinning, bool show) override
    {
        activityText = text;
        activitySpinning = spinning;
        activityShown = show;
    }
    void hideActivityOverlay() override { activityShown = false; }

    juce::Component* getDocumentComponent() override { return documentComponent; }
    GenericAppDocument* getDocument() override { return document; }
    juce::Component* getEffectControlComponent() override { return effectControlComponent; }
    juce::Component* getMainWindow() override { return mainWindow; }
    SxImageRgbaBytes* getRenderedPicture() override { return renderedPicture; }
    SxImageRgbaBytes* getSourceImage() override { return sourceImage; }
    bool documentHasImage() override { return viewShowsImage; }
    bool usesUserPresetFolders() const override { return userPresetFolders; }
    bool usesProjects() const override { return projects; }
    bool getPresetDockOption() const override { return presetDock; }
    /** The test's pack file (written with writeResourcePack) in place of the
        installed one; none while resourcePackFile is not an existing file.
        Call resetResourcePackDirectory after changing it. */
    juce::InputStream* getResourcePackOverride() override
    {
        if (! resourcePackFile.existsAsFile())
            return nullptr;
        ++packOpens;
        return resourcePackFile.createInputStream().release();
    }
    /** The test pack's openings: once for its directory, then once for
        every entry read (every picture decoded from it). */
    std::atomic<int> packOpens { 0 };
    juce::Array<SxTool*> getTools() override { return tools; }
    SxTool* getPanTool() override { return panTool; }
    void pushUndoState() override { ++undoPushes; }
    void finishPreviewRender() override
    {
        ++previewRenderWaits;
        if (onFinishPreviewRender)
            onFinishPreviewRender();
    }
    void resetProject (bool newProject) override { resetProjects.add (newProject); }
    void showPresetSaveDialog() override { ++presetSaveDialogs; }
    bool writeProject (const juce::String& path) override
    {
        writtenProjects.add (path);
        return onWriteProject ? onWriteProject (path) : false;
    }
    void openProjectWithCheck (const juce::String& path) override { openedProjects.add (path); }
    void saveCurrentSettingsAsDefaults() override { ++defaultSaves; }
    int getMaxLayerCount() const override { return maxLayerCount; }
    bool usesStartupLayerSettings() const override { return startupLayerSettings; }
    void setActiveTool (SxTool* tool) override { activeTool = tool; }
    SxTool* getActiveTool() override { return activeTool; }
    void clearActiveTool() override { activeTool = nullptr; }

    /** Forgets what was recorded so far. */
    void resetRecord()
    {
        shownOverlays.clear();
        dismissedOverlays.clear();
        changedControls.clear();
        changedControlNames.clear();
    }

    // What the test arranges (not owned).
    juce::Component* documentComponent = nullptr;
    GenericAppDocument* document = nullptr;
    juce::Component* effectControlComponent = nullptr;
    juce::Component* mainWindow = nullptr;
    SxImageRgbaBytes* renderedPicture = nullptr;
    SxImageRgbaBytes* sourceImage = nullptr;
    juce::File resourcePackFile;
    juce::Array<SxTool*> tools;
    SxTool* panTool = nullptr;
    SxTool* activeTool = nullptr;
    int maxLayerCount = 10;
    bool startupLayerSettings = false;
    bool viewShowsImage = false, userPresetFolders = false, projects = false;
    bool presetDock = false;
    /** Runs inside finishPreviewRender (a test's render thread is joined there). */
    std::function<void()> onFinishPreviewRender;
    /** Answers writeProject (false when unset). */
    std::function<bool (const juce::String&)> onWriteProject;

    // What was called.
    juce::Array<juce::Component*> shownOverlays, dismissedOverlays, changedControls;
    juce::StringArray changedControlNames, writtenProjects, openedProjects;
    int reinstallCount = 0, showTooltipsCount = 0, hideTooltipsCount = 0;
    int undoPushes = 0, previewRenderWaits = 0, defaultSaves = 0, presetSaveDialogs = 0;
    juce::Array<bool> resetProjects;
    juce::String activityText;
    bool activitySpinning = false, activityShown = false;
};
} // namespace sx::test
