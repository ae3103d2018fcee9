#pragma once
// The main component of the layered frame: the hub's bodies, its observer
// bases, the command table and menus, the settings bookkeeping at start-up
// and the main timer. Products derive from it and change the hook answers.
#include "app/DocumentKeyRouter.h"
#include "app/LayerGroupRecord.h"
#include "app/SxUndo.h"
#include "core/SxKernelRect.h"
#include "core/GenericAppComponent.h"
#include "layers/LayerCallback.h"
#include "platform/PhotoReader.h"
#include "panels/layers/LayerController.h"
#include "panels/layers/LayerControllerDelegate.h"
#include "panels/presets/ColorHistoryAddon.h"
#include "panels/presets/PresetManagerCallback.h"
#include "panels/presets/PresetManagerCategory.h"
#include "services/SxAdvertisementCallback.h"
#include "services/SxNewsControllerCallback.h"
#include "services/SxProShareDialogCallback.h"
#include "ui/kit/base/SxControlChangedCallback.h"
#include "ui/kit/base/SxModelInputCallback.h"
#include "ui/kit/controls/SegmentControllerCallback.h"
#include "ui/kit/controls/SxPopoverComboBoxCallback.h"
#include "ui/kit/dialogs/SxNamingDialogCallback.h"
#include "ui/kit/lookandfeel/SxMainLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <atomic>
#include <thread>
#include <vector>

class CropController;
class DocumentFileOperations;
class EaseComponentAnimator;
class GenericAppComponentStretchableLayoutResizerBar;
class GenericAppDocument;
class SxAdvertisementClass;
class SxCallOutBox;
class SxColorComponent;
class SxComponent;
class SxEmulsionFunStuffPlacementTool;
class SxGlobalRandomizeHintGlow;
class SxLabel;
class SxNewsController;
class SxNotifyButton;
class SxProShareController;
class SxProShareSendToAppController;
class RenderThread;
class SxActivityContainer;
class SxImageAlphaByte;
class LayerManager;
class SxPreferenceComponent;
namespace sx
{
class UpdateChecker;
}

class GenericAppComponentLayers : public GenericAppComponent,
                                  public LayerManagerCallback,
                                  public LayerCallback,
                                  public PresetManagerCallback,
                                  public juce::MultiTimer,
                                  public juce::Button::Listener,
                                  public juce::FileDragAndDropTarget,
                                  public juce::MenuBarModel,
                                  public juce::ApplicationCommandTarget,
                                  public SegmentControllerCallback,
                                  public SxNamingDialogCallback,
                                  public SxControlChangedCallback,
                                  public SxModelInputCallback,
                                  public juce::ComponentListener,
                                  public LayerControllerDelegate,
                                  public ColorHistoryAddon,
                                  public SxAdvertisementCallback,
                                  public SxNewsControllerCallback,
                                  public SxPopoverComboBoxCallback,
                                  public SxProShareDialogCallback
{
public:
    /** Versions are major * 65536 + minor * 256 + build. */
    static constexpr int applicationVersionNumber = 65577;

    GenericAppComponentLayers();
    ~GenericAppComponentLayers() override;

    //==============================================================================
    // Start-up, in the order the main window calls them
    /** Update check, host detection, the settings stores and versions, the
        layer stack and its types, the version actions, the exchange paths. */
    virtual void detectHostAndLoadSettings();
    /** Decodes getPicturesToWarm on a worker (joined by finishWorkers), so
        the first render finds them in the shared store. */
    void startWarmingPictures();
    /** Pack pictures (group, item) that every new document's first render
        reads whatever the photo. */
    virtual std::vector<std::pair<juce::String, juce::String>> getPicturesToWarm() const { return {}; }
    /** Builds the user interface (for now the grey body only). */
    virtual void buildMainUI();
    /** The layers panel's build (the panel arrives later). */
    virtual void buildLayerPanel() {}
    /** The deferred start, from the start-up message: arms timer 1000, whose
        tick runs the frame's part (focus, front, host part). */
    virtual void appHasStarted();
    virtual void onWindowShown() {}
    virtual void onApplicationEvent() {}

    //==============================================================================
    // Product hooks (the frame's answers)
    virtual int getPresetsVersion() const { return -1; }
    virtual int getDataResetVersion() const { return -1; }
    virtual juce::String getProductTag() const { return {}; }
    virtual juce::StringArray getEffectNames() const { return {}; }
    virtual void registerLayerTypes() {}
    /** Writes the built-in presets (all of them when force). */
    virtual void installBuiltInPresets (bool force) {}
    virtual bool detectsHostByParentProcess() const { return false; }
    virtual bool showsRandomizeControl() const { return false; }
    virtual bool usesLayerEffectHooks() const { return false; }
    virtual bool usesPresetCategories() const { return false; }
    virtual bool showsLoadingOverlay() const { return true; }
    virtual bool usesSmoothResampling() const { return false; }
    virtual bool rendersFullStackOnSave() const { return true; }
    virtual bool drawsDocumentBackground() const { return true; }
    virtual bool usesShareMenu() const { return true; }
    virtual bool asksBeforeLoadingPhoto() const { return false; }
    virtual juce::Rectangle<int> getRenderSize() const { return { 0, 0, 3199, 3199 }; }
    virtual juce::Rectangle<int> getPreviewSize() const { return getDefaultPreviewSize(); }
    static juce::Rectangle<int> getDefaultPreviewSize() { return { 0, 0, 1300, 1300 }; }
    virtual juce::String getInfoPageAddress() const { return {}; }
    virtual juce::String getExtraText() const { return {}; }
    virtual void openInfoPage() {}
    virtual void openStorePage();
    virtual void showTipsTour (bool force) {}
    virtual void installPlugin() {}
    virtual void onInfoButton() {}
    virtual void onNewProject (bool) {}
    /** The open panel for a project file, then openProjectWithCheck. */
    virtual void openProject();
    /** In place when the document came from a project file, else by the save panel. */
    virtual void saveProject (bool continueAfterwards);
    /** Asks about unsaved edits first, then the photo chooser and loadPhoto. */
    virtual void getPhoto();
    virtual void savePhoto() {}
    /** The standalone save flow, then next once the file is written (never
        when the user cancels or the write fails). */
    virtual void savePhotoThen (std::function<void()> next) { juce::ignoreUnused (next); }
    virtual void printImage() {}
    virtual void undo();
    virtual void redo();
    virtual void selectAll();
    virtual void showAboutBox();
    virtual void showPhotoInterface();
    virtual void requestQuit();

    //==============================================================================
    // Unsaved work
    /** True when the stack or the photo changed since it was opened or last saved. */
    bool hasUnsavedEdits() const noexcept { return lookGeneration != savedGeneration; }
    /** With unsaved edits outside a host session, asks "Save the photo before
        <action>?" (Save / Don't Save / Cancel), and runs next: at once for
        Don't Save, once the saved file is written for Save, never for Cancel.
        Otherwise next runs at once. */
    void askToSaveBefore (const juce::String& action, std::function<void()> next);
    /** The stack's state count: each undo snapshot counts one. */
    juce::uint64 getLookGeneration() const noexcept { return lookGeneration; }
    /** The look as it was at generation is in a file now (a saved photo, an opened project). */
    void markSaved (juce::uint64 generation) noexcept { savedGeneration = generation; }
    /** A photo handed over (second start, drop, the desktop): asks about
        unsaved edits first, then loadPhoto. */
    void openPhotoAsked (const juce::File& file, bool fitLater);

    //==============================================================================
    // Presets and projects (their bodies: app/DocumentFileOperations)
    void showPresetSaveDialog() override;
    virtual void showLayerPresetSaveDialog();
    void saveSelectedLayersAsPreset() override { showLayerPresetSaveDialog(); }
    void namingDialogFinished (const juce::String& name, SxNamingDialog* dialog) override;
    /** Writes the preset into the preset panel's current folder; false when
        the name is refused or the write failed (an alert says so). */
    virtual bool savePreset (const juce::String& name, bool layerPreset);
    /** Applies the preset file 100 ms later (timer 300). */
    void loadPreset (const juce::String& path) override;
    virtual void applyRandomEffect();
    virtual void applyRandomBuiltInPreset();
    /** Adds the selected group's layer type at index, with an undo step. */
    virtual void chooseEffect (int index);
    /** New random settings for the selected layer (the canvas in a
        single-effect frame), with an undo step. */
    virtual void randomizeCurrentEffect();
    /** A uniformly random index below the selected group's type count (0 when empty). */
    int randomEffectIndex();
    void reinstallBuiltInPresets() override;
    void openProjectWithCheck (const juce::String& path) override;
    virtual bool readProject (const juce::String& path);
    bool writeProject (const juce::String& path) override;
    /** The project panels; an empty file when cancelled. */
    virtual juce::File chooseProjectSaveFile();
    virtual juce::File chooseProjectFileToOpen();
    /** Whether preset thumbnails are rendered from the photo (the product
        shows the previews stored in the files instead). */
    virtual bool rendersPresetPreviews() const { return false; }
    /** Stop the thumbnail job, then start it 1000 ms (soon: 500 ms) later. */
    void restartPresetPreviews();
    void restartPresetPreviewsSoon();

    // The preset panel's requests
    /** A preset was deleted from the list: its previews are made again. */
    void presetListChanged (const juce::String&) override { restartPresetPreviews(); }
    void randomizeEffect() override { randomizeCurrentEffect(); }
    /** A category tab of the plain panel: that effect of the current group. */
    void selectCategory (int index) override { chooseEffect (index); }
    void presetFolderChanged() override { restartPresetPreviewsSoon(); }
    DocumentFileOperations& getFileOperations() noexcept { return *fileOperations; }

    //==============================================================================
    // Hub answers
    bool usesUserPresetFolders() const override { return false; }
    int getMaxLayerCount() const override { return 10; }
    bool confirmPluginQuit() override;
    SxImageRgbaBytes* getSourceImage() override { return workingImage; }
    SxImageRgbaBytes* getOriginalImage() override
    {
        waitForSwapCopy();
        return originalImage;
    }
    SxTool* getActiveTool() override { return activeTool; }
    SxTool* getPanTool() override;
    void clearActiveTool() override;
    juce::Component* getMainWindow() override { return mainWindow.getComponent(); }
    void setMainWindow (juce::Component* window) { mainWindow = window; }
    void controlChanged (juce::Component* control) override;

    //==============================================================================
    // Settings bookkeeping
    int getPreviousVersion() const noexcept { return previousVersion; }
    int getCurrentVersion() const noexcept { return currentVersion; }
    /** Deletes every file and folder of the data folder that is not hidden. */
    virtual void clearDataFolder();
    /** Slides in the preferences panel as a modal overlay. */
    virtual void openPreferences();
    SxPreferenceComponent* getPreferencePanel() const noexcept { return preferencePanel.get(); }
    void saveCurrentSettingsAsDefaults() override;
    /** Removes the start-up layers from both stores. */
    void resetDefaultSettings();
    LayerManager* getLayerManager() const noexcept { return layerManager.get(); }
    /** The plain easing animator of the main interface. */
    EaseComponentAnimator* getAnimator() const noexcept { return animator.get(); }
    sx::UpdateChecker* getUpdateChecker() const noexcept { return updateChecker.get(); }
    /** The maker's web host (a setting, "makerWebHost"). */
    juce::String getMakerHost();
    const std::vector<LayerGroupRecord>& getPresetGroups() const noexcept { return layerGroups; }
    const juce::StringArray& getExchangeFileNames() const noexcept { return exchangeFiles; }

    //==============================================================================
    // Commands and menus
    juce::ApplicationCommandManager& getCommandManager() noexcept { return *commandManager; }
    juce::ApplicationCommandTarget* getNextCommandTarget() override;
    void getAllCommands (juce::Array<juce::CommandID>& commands) override;
    void getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result) override;
    bool perform (const juce::ApplicationCommandTarget::InvocationInfo& info) override;
    juce::StringArray getMenuBarNames() override;
    juce::PopupMenu getMenuForIndex (int topLevelMenuIndex, const juce::String& menuName) override;
    void menuItemSelected (int, int) override {}

    //==============================================================================
    // Observer entries
    void timerCallback (int timerID) override;
    void buttonClicked (juce::Button* button) override { controlChanged (button); }
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;
    void popoverItemSelected (SxPopoverComboBox* popover, int index) override;
    void layersChanged (bool showProgress, const SxKernelRect* area) override
    {
        startPreviewRender (showProgress, area);
    }
    void requestRender (bool showProgress, const SxKernelRect* area) override;
    float getRenderScale() override;
    SxImageRgbaBytes* getBaseImage() override { return getOriginalImage(); }
    void repaintView() override { repaintDocument(); }
    void parametersChanged() override { pushUndoState(); }
    virtual void startPreviewRender (bool showProgress, const SxKernelRect* area);
    virtual void repaintDocument();

    //==============================================================================
    // The document: photo, working image, preview renders, undo
    GenericAppDocument* getDocument() override { return document.get(); }
    juce::Component* getDocumentComponent() override;
    bool documentHasImage() override;
    bool isRendering() const override { return rendering; }
    juce::File getPhotoFile() const override { return photoFile; }
    SxImageRgbaBytes* getRenderedPicture() override { return lastPreview; }
    /** Decodes the file; on success it becomes the photo and the project
        starts again. A file arriving while a render runs waits for its end. */
    void loadPhoto (const juce::File& file, bool fitLater) override;
    void openFiles (const juce::StringArray& paths) override;
    void resetProject (bool newProject) override;
    void pushUndoState() override;
    void finishPreviewRender() override;
    void renderArea (const SxKernelRect& area, bool interactive) override;
    void showActivityOverlay (const juce::String& text, bool spinning, bool show) override;
    void hideActivityOverlay() override;
    void setActiveTool (SxTool* tool) override;
    /** Has the current tool finish an edit still waiting (before undo, redo
        and loads). */
    void commitPendingToolEdit();
    void requestRenderNow() { startPreviewRender (true, nullptr); }
    /** Renders the whole picture on this thread and shows it. */
    virtual void previewRenderFinished();
    virtual void onRenderComplete();
    virtual void setDocumentImage (SxImageRgbaBytes* image);
    /** Selects effect 0 of the selected group and renders. */
    virtual void applyDefaultLayers();

    //==============================================================================
    // Layer groups and adding layers
    /** A new empty group, which becomes the selected one. */
    void addLayerGroup (const juce::String& name, const juce::Image& image);
    /** Adds the prototype (not owned) to the selected group; the first call
        makes the default group named after the application. */
    void addLayerType (Layer* prototype);
    /** A copy of the prototype (the prototype itself in a single-effect
        frame) enters the stack; returns the layer in the stack. */
    virtual Layer* addLayerFromPrototype (Layer* prototype, bool notify);
    /** Adds the selected group's layer type at index; nothing out of range. */
    virtual void selectEffect (int index, bool notify);
    /** Puts a new layer of the prototype's type on the stack and selects it. */
    void addEffectLayer (Layer* prototype, bool notify);
    int getSelectedGroupIndex() const noexcept { return selectedGroup; }
    LayerController* getLayerController() const noexcept { return layerController.get(); }
    PresetManagerCategory* getPresetManager() const noexcept { return presetManager.get(); }
    /** Twice the largest texture side, capped by what the swap file and
        image records can store (largestPhotoSide). */
    virtual int getMaxPhotoSize() const;
    static constexpr int largestPhotoSide = 32767;
    virtual bool limitsPhotoToTextureSize() const { return false; }
    virtual bool blursWorkingImage() const { return false; }
    /** The working image's size for an original of width x height inside a
        preview box (the longer side one pixel more than the box). */
    static juce::Point<int> getWorkingImageSize (int width, int height, juce::Rectangle<int> previewBox);
    /** Called by the completion message on the message thread. */
    void renderThreadFinished (RenderThread* thread);
    /** The running preview render, or null. */
    static RenderThread* getRunningRenderThread() noexcept;
    /** The running preview render's serial number; 0 when none runs. */
    static juce::uint64 getRunningRenderSerial() noexcept;
    void setPreviewsSuppressed (bool suppressed) noexcept { previewsSuppressed = suppressed; }
    SxUndo& getUndoStore() noexcept { return undoStore; }
    float getDpiX() const noexcept { return dpiX; }
    float getDpiY() const noexcept { return dpiY; }
    const juce::MemoryBlock& getExifData() const noexcept { return exifData; }
    /** The host's selection at working size (exchange hosts), or null; not owned. */
    void setHostWorkingMask (SxImageAlphaByte* mask) noexcept { hostWorkingMask = mask; }
    /** The ICC profile a host request brought (empty: none). */
    void setHostProfile (const juce::MemoryBlock& bytes)
    {
        // Copied by construction: JUCE's copy assignment of an empty block
        // hands memcpy a null pointer.
        hostProfile = juce::MemoryBlock (bytes);
    }
    /** In a host session with a profile, image is replaced by a converted
        copy (one reference, as image held); otherwise it is left alone. */
    void convertHostToSrgb (SxImageRgbaBytes*& image);
    void convertSrgbToHost (SxImageRgbaBytes*& image);
    void resized() override;
    /** Waits until the original is decoded (a photo opened reduced is
        decoded at full size on a worker once its first preview has rendered)
        and its swap copy is on disk (written by that worker, started here when
        it has not started yet); every reader of the original's pixels or of
        the swap file, and every change or release of the original, calls it first. */
    void waitForSwapCopy();
    /** Joins every worker that calls back into this component (the render,
        the preset thumbnails, the swap copy). The most derived class calls
        it first in its destructor: a worker still running while a base
        destructor turns the object into its base would call the wrong class. */
    void finishWorkers();

    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override { return documentKeys.keyPressed (key); }
    bool keyStateChanged (bool isKeyDown) override
    {
        return documentKeys.keyStateChanged (isKeyDown, juce::KeyPress::isKeyCurrentlyDown (juce::KeyPress::spaceKey));
    }
    DocumentKeyRouter& getDocumentKeyRouter() noexcept { return documentKeys; }

    //==============================================================================
    // The main interface: top bar, effect-controls column, preset panel, view
    // placement, tooltips (GenericAppComponentLayersInterface.cpp)
    void showTooltips() override;
    void hideTooltips() override;
    juce::Component* getEffectControlComponent() override { return effectControls; }
    SxMainTabController* getMainTabController() override { return mainTabController; }
    SxTabSegmentController* getTabSegmentController() override { return tabSegmentController; }
    SxToolTabController* getToolTabController() override { return toolTabController; }
    juce::Array<SxTool*> getTools() override { return toolList; }
    juce::Component* getProductsButton() override;
    juce::Component* getNewsButton() override;
    juce::Component* getLayerPanelHolder() override { return effectControls; }
    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;
    /** Lets the preset panel collapse, then the hub's overlay. */
    void showModalOverlay (juce::Component* c, bool alertSound) override;
    void beginPanelMode (juce::Component* panel) override;
    void endPanelMode() override;
    /** Runs controlChanged as if the button had been clicked. */
    void clickButton (juce::Button* button) { controlChanged (button); }
    /** The top-bar control with this component ID, or null. */
    juce::Component* findControl (const juce::String& id) const;
    /** Shows the working image (true) or a fresh render (false). */
    virtual void showOriginal (bool show);
    bool isShowingOriginal() const noexcept { return showingOriginal; }

    // Answers that decide the build
    virtual bool hasManualRedraw() const { return false; }
    virtual bool showsCropButton() const { return true; }
    virtual bool showsOriginalButton() const { return true; }
    virtual juce::String getTopBarImageName() const { return {}; }
    virtual juce::String getTopBarTitle() const { return {}; }
    virtual bool usesCompactTopBar() const { return false; }
    virtual bool usesAlternateLayout() const { return false; }
    virtual bool allowsRandomizeSlider() const { return false; }
    /** True while the host request being applied carries recorded action data. */
    virtual bool hasHostActionData() const { return false; }
    virtual void onBuildComplete();
    virtual void onBeforeTooltips() {}
    virtual void newRecipe() {}
    virtual void randomizeSpecial() {}
    /** Glows behind the randomize buttons (only when allowsRandomizeSlider). */
    virtual void showHintGlows();
    virtual void stopHintGlows();
    void placeHintGlow();

    // Layer groups and settings
    void showLayerPanel (Layer* layer) override;
    Layer* createLayer (Layer* prototype) override { return createLayerFromPrototype (prototype); }
    void fillAddLayerMenu (SxPopoverComboBox* popover) override { buildAddLayerMenuItem (popover); }
    void addLayerMenuItemChosen (SxPopoverComboBox* popover, int index) override { showAddLayerMenu (popover, index); }
    virtual void buildAddLayerMenuItem (SxPopoverComboBox* popover);
    /** Acts on the add-layer menu's item at index. */
    virtual void showAddLayerMenu (SxPopoverComboBox* popover, int index);
    /** A new layer made from the prototype, not in the stack. */
    virtual Layer* createLayerFromPrototype (Layer* prototype);
    juce::StringArray getPresetGroupNames() const;
    juce::Array<juce::Image> getPresetGroupImages() const;
    /** The application's own group's picture: its icon at 128 x 128. */
    static juce::Image applicationGroupImage();
    void selectPresetGroupByName (const juce::String& name, int effectIndex, bool notify);
    void selectPresetGroup (int index, int effectIndex, bool notify);
    juce::StringArray getApplicationNames() override { return getPresetGroupNames(); }
    juce::Array<juce::Image> getApplicationImages() override { return getPresetGroupImages(); }
    void selectApplicationByName (const juce::String& name, int effectIndex, bool notify) override
    {
        selectPresetGroupByName (name, effectIndex, notify);
    }
    void selectApplication (int index, int effectIndex, bool notify) override
    {
        selectPresetGroup (index, effectIndex, notify);
    }

    // Share menu, news and notices
    virtual void showPhotoMenu (juce::Component* button);
    virtual void addExtraShareItems() {}
    virtual void onShareItem3() {}
    void addSendToItems();
    void createShareController();
    void closeShareMenu();
    void shareItemChosen (int itemId) override;
    void closeShareDialog() override { closeShareMenu(); }
    SxProShareController* getShareController() const noexcept { return shareController.get(); }
    SxProShareSendToAppController* getSendToController() const noexcept { return sendToController.get(); }
    void refreshNews() override;
    void showSavedCountNotice() override;
    void setNotifyButtonState (bool show, int count);
    void newsCountChanged (int count, int unseen) override;
    void openNewsLink (const juce::String& link, int) override { openLinkFromNetwork (link); }
    void openNotificationLink (const juce::String& link) override { openLinkFromNetwork (link); }
    /** Opens a link a feed named when it is an https or http address; any
        other (a local file, a script, another scheme) is ignored and logged. */
    void openLinkFromNetwork (const juce::String& link);
    SxNewsController* getNewsController() const noexcept { return newsController; }
    SxAdvertisementClass* getNotificationController() const noexcept { return notificationController; }

    // Crop
    virtual void openCrop();
    virtual void applyCrop();
    CropController* getCropPanel() const noexcept { return cropPanel; }
    SxCallOutBox* getCropCallOut() const noexcept { return cropCallOut.get(); }
    SxCallOutBox* getShareCallOut() const noexcept { return shareCallOut.get(); }
    const float* getStoredCropRect() const noexcept { return cropRect; }
    int getCropMode() const noexcept { return cropMode; }

    SxEmulsionFunStuffPlacementTool* getPlacementTool() const noexcept { return placementTool.get(); }
    juce::StretchableLayoutManager& getSplitterLayout() noexcept { return splitterLayout; }

protected:
    /** The frame's own timer entries, after the layered frame's. */
    virtual void handleFrameTimer (int timerID);
    /** The frame's part of the deferred start (timer 1000). */
    virtual void frameAppHasStarted();
    void mainMenuItemsChanged() override { menuItemsChanged(); }
    /** Whether the command is enabled now. */
    bool isCommandEnabled (juce::CommandID id);

    std::unique_ptr<juce::ApplicationCommandManager> commandManager;
    std::unique_ptr<SxMainLookAndFeel> mainLookAndFeel;
    std::unique_ptr<LayerManager> layerManager;
    std::unique_ptr<EaseComponentAnimator> animator;
    std::unique_ptr<sx::UpdateChecker> updateChecker;
    std::unique_ptr<SxPreferenceComponent> preferencePanel;
    std::vector<LayerGroupRecord> layerGroups;
    int selectedGroup = 0;

    SxImageRgbaBytes* originalImage = nullptr; // one reference each
    SxImageRgbaBytes* workingImage = nullptr;
    SxImageRgbaBytes* lastPreview = nullptr; // borrowed from the stack
    std::unique_ptr<GenericAppDocument> document;
    std::unique_ptr<SxTool> panTool;
    std::unique_ptr<LayerController> layerController;
    std::unique_ptr<PresetManagerCategory> presetManager;
    std::unique_ptr<SxActivityContainer> activityOverlay;
    SxImageAlphaByte* hostWorkingMask = nullptr;
    juce::MemoryBlock hostProfile;
    SxUndo undoStore;
    juce::File photoFile;
    juce::MemoryBlock exifData;
    float dpiX = 72.0f, dpiY = 72.0f;
    bool rendering = false, previewsSuppressed = false;
    // Work that arrived during a render, done at its completion.
    juce::File pendingPhoto;
    bool pendingFitLater = false;
    SxKernelRect pendingArea;
    std::thread swapWriter;
    /** The swap copy's work (and a reduced opening's full decode), started
        once the photo's first preview has rendered, or when it is waited for. */
    std::function<void()> pendingSwapWork;
    void startSwapCopy();
    std::thread pictureWarmer;
    // 0 while the swap copy is written (or was looked at), 1 written, 2 failed.
    std::atomic<int> swapCopyState { 0 };
    /** The unedited original while its swap copy is not known to be on disk:
        one reference, kept for the whole photo when the copy failed. */
    SxImageRgbaBytes* uneditedInMemory = nullptr;
    /** A photo opened reduced: the codec's reduced decode the working image
        is made from, the size its original will have, and the worker's full
        decode (one reference each), until waitForSwapCopy takes it as the
        original. Until then originalImage is an empty image of no pixels. */
    SxImageRgbaBytes* openingPreview = nullptr;
    juce::Point<int> openingFullSize;
    SxImageRgbaBytes* decodedOriginal = nullptr;
    bool toldSwapCopyFailed = false;
    bool hasPendingArea = false;
    SxTool* activeTool = nullptr;
    DocumentKeyRouter documentKeys { *this };
    juce::Component::SafePointer<juce::Component> mainWindow;

    juce::StringArray exchangeFiles;
    juce::String effectName;
    float cropRect[4] = { 50000.0f, 50000.0f, -50000.0f, -50000.0f };
    int cropMode = 0;
    /** The last crop belongs to its photo: a new photo, project or host request forgets it. */
    void forgetStoredCrop() noexcept { cropRect[0] = cropRect[1] = cropRect[2] = cropRect[3] = 0.0f; }

    // The main interface's parts: children (deleted with the component) unless owned here.
    void setMainControlsEnabled (bool enabled) override;
    /** The layer's tabs, title, tools and rows once it entered the stack. */
    void showAddedLayerControls (Layer* layer);
    void layOutSplitter (bool store);

    void destroyMainInterface();
    /** Timer entries of the column slide and the first focus. */
    void handleInterfaceTimer (int timerID);
    SxColorComponent* topBar = nullptr;
    juce::ImageComponent* topBarShadow = nullptr;
    SxColorComponent* effectControls = nullptr;
    SxComponent* lowerEffectArea = nullptr;
    SxTabSegmentController* tabSegmentController = nullptr;
    SxLabel* titleLabel = nullptr;
    juce::ImageButton* randomizeEffectButton = nullptr;
    SxMainTabController* mainTabController = nullptr;
    GenericAppComponentStretchableLayoutResizerBar* splitterBar = nullptr;
    juce::StretchableLayoutManager splitterLayout;
    juce::ImageButton* arrowRightButton = nullptr;
    juce::ImageButton* leftArrowButton = nullptr;
    SxColorComponent* subToolBar = nullptr;
    SxComponent* toolControlsHolder = nullptr;
    SxToolTabController* toolTabController = nullptr;
    SxNewsController* newsController = nullptr;
    SxAdvertisementClass* notificationController = nullptr;
    SxNotifyButton* newsButton = nullptr;
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;
    std::unique_ptr<SxEmulsionFunStuffPlacementTool> placementTool;
    juce::Array<SxTool*> toolList;
    std::unique_ptr<SxProShareController> shareController;
    std::unique_ptr<SxProShareSendToAppController> sendToController;
    std::unique_ptr<SxCallOutBox> shareCallOut, cropCallOut;
    CropController* cropPanel = nullptr; ///< owned while cropCallOut shows it
    SxImageRgbaBytes* cropSource = nullptr; ///< one reference while the crop panel is open
    bool showingOriginal = false;
    std::array<SxGlobalRandomizeHintGlow*, 3> hintGlows {}; ///< children, made on demand
    int previousVersion = 0, currentVersion = 0;
    bool firstLoad = false;
    // Unsaved work: the snapshot count now and when the photo was opened or saved.
    juce::uint64 lookGeneration = 0, savedGeneration = 0;
    bool askingToSave = false;

private:
    friend class DocumentFileOperations;
    /** The decoded photo (one reference, taken over) becomes the original;
        its swap copy is written beside. */
    void adoptOriginal (SxImageRgbaBytes* decoded);
    /** A reduced decode of file (one reference, taken over) stands for the
        photo until the original of fullSize (upright, as decoded) is decoded
        and its swap copy written, both on a worker. */
    void adoptReducedOriginal (SxImageRgbaBytes* reduced, const juce::File& file, const sx::PhotoLimits& limits,
                               juce::Point<int> fullSize);
    /** The size of the original made of a decoded picture of w x h: reduced
        to the largest texture where the application limits it. */
    juce::Point<int> limitedPhotoSize (int w, int h) const;
    std::unique_ptr<DocumentFileOperations> fileOperations;
    // The save flow drives the full-size render over the stack and the images.
    friend class PhotoSaveFlow;
    friend class HostSession; // a host session's request becomes the document

    /** Kind 8 from the handed-over files: the standalone top bar becomes the Photos one. */
    void setupPhotosSession();
    /** The top bar's "savePhotoButton" for the session's host kind. */
    void addSavePhotoButton();
    juce::Button* addTopBarImageButton (const char* id, const char* picture, const juce::String& bounds,
                                        const juce::String& tooltip, bool inTopBar);
    juce::Button* addTopBarTextButton (const char* id, const juce::String& label, int style, const juce::String& bounds,
                                       const juce::String& tooltip);

    void restoreSnapshot (const SxPropertySet& set);
    void finishRenderThreadForShutdown();
    void releaseImages();
    void applyHostMask (SxImageRgbaBytes& result, const SxKernelRect* area);
    void convertHostColours (SxImageRgbaBytes*& image, bool toSrgb);
    /** Selects the layers panel's selected row in the stack, if any; that layer, or null. */
    Layer* selectLayerOfSelectedRow();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GenericAppComponentLayers)
};
