#pragma once
// The main component: the one hub through which the core, the kit and the
// layer stack reach the application. Declared here, low in the tree, as an
// interface with the base behaviour; the application shell derives the real
// main component from it (and adds its own callback bases there).
#include <juce_gui_basics/juce_gui_basics.h>

class GenericAppDocument;
class SxMainTabController;
class SxTabSegmentController;
class SxToolTabController;
class SxTool;
class SxImageRgbaBytes;
struct SxKernelRect;

class GenericAppComponent : public juce::ImageComponent
{
public:
    /** Registers this object as the one instance. */
    GenericAppComponent();
    ~GenericAppComponent() override;

    /** The one main component; null only before the main window exists. */
    static GenericAppComponent* getInstance();

    //==============================================================================
    // Identity and folders
    virtual juce::String getApplicationName() const { return "Prismal Rimfold"; }
    virtual juce::String getCompanyName() const { return "Korvolab"; }
    /** Reverse-domain identifier; names the desktop entry and filters news. */
    virtual juce::String getBundleIdentifier() const { return "com.korvolab.GenericApp"; }
    /** Without the dot. */
    virtual juce::String getProjectFileExtension() const { return "khp"; }
    virtual juce::String getResourcePrefix() const { return "Prismal_Rimfold"; }
    /** A stream the resource-pack reader uses in place of the installed pack
        (the reader owns and deletes it), or null. */
    virtual juce::InputStream* getResourcePackOverride() { return nullptr; }
    /** The application's data folder (see sx::AppPaths). */
    virtual juce::File getDataFolder() const;

    //==============================================================================
    // Modal overlays
    /** Puts c into the modal state without focus or callback and disables the
        main controls; alertSound is kept as the overlay state that the
        look-and-feel's alert sound reads. */
    virtual void showModalOverlay (juce::Component* c, bool alertSound);
    /** Ends c's modal state with value 1 (ending a nested loop run for it);
        enables the main controls again when nothing else is modal. */
    virtual void dismissModalOverlay (juce::Component* c);
    bool getAlertSoundFlag() const noexcept { return alertSoundFlag; }
    /** A warning over the main window with one "OK". It counts as a modal
        overlay: when it closes the main controls come back unless something
        else is still modal (an alert raised during a render outlives the
        render's overlay, whose end would otherwise leave them disabled). */
    virtual void showWarning (const juce::String& title, const juce::String& message);

    /** Enables the main controls and menu items once a working image exists
        (nothing in panel mode); disableMainControls leaves "getPhotoButton". */
    virtual void enableMainControls();
    virtual void disableMainControls();
    bool areControlsEnabled() const noexcept { return controlsEnabled; }
    /** A product's full panel takes over the side area until endPanelMode. */
    virtual void beginPanelMode (juce::Component* panel);
    virtual void endPanelMode();
    bool isInPanelMode() const noexcept { return panelMode; }

    //==============================================================================
    // Controls and settings
    /** The main component's own control handler; dispatches on the sender's name. */
    virtual void controlChanged (juce::Component* sender) {}
    /** User settings; never null once constructed (opened on first use from
        the data folder, saved 3000 ms after a change and by immediateExit). */
    virtual juce::PropertiesFile* getUserSettings();
    /** The start-up layers store beside it, opened the same way. */
    virtual juce::PropertiesFile* getDefaultLayerSettings();
    bool getUseImageLocation() const noexcept { return useImageLocation; }
    void setUseImageLocation (bool shouldUse) noexcept { useImageLocation = shouldUse; }
    bool isQuitRequested() const noexcept { return quitRequested; }
    void setQuitRequested (bool requested) noexcept { quitRequested = requested; }

    virtual void reinstallBuiltInPresets() {}
    virtual void showTooltips() {}
    virtual void hideTooltips() {}
    virtual void showActivityOverlay (const juce::String& text, bool spinning, bool show) {}
    virtual void hideActivityOverlay() {}

    //==============================================================================
    // Parts of the interface the kit reaches (null until the interface is built)
    virtual GenericAppDocument* getDocument() { return nullptr; }
    /** The document view as a plain component (for modal-event comparisons). */
    virtual juce::Component* getDocumentComponent() { return nullptr; }
    virtual juce::Component* getEffectControlComponent() { return nullptr; }
    virtual SxMainTabController* getMainTabController() { return nullptr; }
    /** The tab strip's segment controller and the tool strip, null until built. */
    virtual SxTabSegmentController* getTabSegmentController() { return nullptr; }
    virtual SxToolTabController* getToolTabController() { return nullptr; }
    virtual juce::Component* getMainWindow() { return nullptr; }
    virtual juce::Array<SxTool*> getTools() { return {}; }
    virtual SxTool* getPanTool() { return nullptr; }
    virtual void setActiveTool (SxTool* tool) {}
    /** The latest render result, or null. */
    virtual SxImageRgbaBytes* getRenderedPicture() { return nullptr; }

    //==============================================================================
    // What the layer stack asks of the application
    /** The document's current tool, or null. */
    virtual SxTool* getActiveTool() { return nullptr; }
    /** Forgets the current tool without deactivating it (the main component and
        the document view drop their reference); called before it is deleted. */
    virtual void clearActiveTool() {}
    /** True when layers' tools live in the tool tab area and can be current. */
    virtual bool usesLayerPanelSwitch() const { return false; }
    /** Most effect layers a stack may hold; -1 = no limit. */
    virtual int getMaxLayerCount() const { return 10; }
    /** Whether the render requested after a stack restore shows the progress overlay. */
    virtual bool showsOverlayAfterRestore() const { return true; }
    /** Renders area now on the calling thread (interactive while a drag runs). */
    virtual void renderArea (const SxKernelRect& area, bool interactive) {}

    //==============================================================================
    // Host session (0 standalone, 2 plug-in host, 4 Lightroom, 8 Photos, 10 and
    // 11 Affinity Photo)
    /** 1 asks for any host session, 7 for kinds 5 to 7; else kind equality. */
    virtual bool isHostKind (int kind) const;
    /** Kinds that exchange files with the plug-in: 2, 9, 10, 11. */
    bool isExchangeHost() const;
    bool isHostSession() const { return isHostKind (1); }
    int getHostKind() const noexcept { return hostKind; }
    void setHostKind (int kind) noexcept { hostKind = kind; }
    /** Decides whether a quit may go on (a host session asks first). */
    virtual bool confirmPluginQuit() { return true; }

    //==============================================================================
    // What the frame offers; a product changes these answers
    virtual bool usesUserPresetFolders() const { return false; }
    virtual bool usesProjects() const { return false; }
    /** Whether the preset panel is docked (it may then grow upward); the product asks for none. */
    virtual bool getPresetDockOption() const { return false; }
    virtual bool usesStartupLayerSettings() const { return false; }
    virtual bool usesSubLayerHooks() const { return false; }
    virtual bool usesExtendedHelp() const { return false; }
    virtual bool usesInfoButton() const { return false; }
    virtual bool isProductBuild() const { return false; }
    virtual bool offersPluginInstall() const { return false; }

    //==============================================================================
    // The document (built by later parts of the shell; these are the frame's
    // answers before a photo exists)
    /** The working image every layer renders from, or null; not owned by the caller. */
    virtual SxImageRgbaBytes* getSourceImage() { return nullptr; }
    /** The photo at full size, or null. */
    virtual SxImageRgbaBytes* getOriginalImage() { return nullptr; }
    /** The file the current photo came from; empty when it did not come from one. */
    virtual juce::File getPhotoFile() const { return {}; }
    /** The picture left by the latest render (renderAndSave leaves the
        full-size one), or null; not a new reference. */
    SxImageRgbaBytes* getOutputPicture() { return getRenderedPicture(); }
    /** True while the document view shows an image. */
    virtual bool documentHasImage() { return false; }
    /** True while a preview or full-size render runs. */
    virtual bool isRendering() const { return false; }
    /** Stores one undo snapshot of the current stack. */
    virtual void pushUndoState() {}
    /** Waits (without a limit) until no preview render walks the stack; the
        render's completion still runs afterwards. */
    virtual void finishPreviewRender() {}
    virtual void loadPhoto (const juce::File& file, bool fitLater) {}
    /** Paths handed over at launch, by the desktop or by another start. */
    virtual void openFiles (const juce::StringArray& paths) {}
    virtual void openProjectWithCheck (const juce::String& path) {}
    virtual bool writeProject (const juce::String& path) { return false; }
    virtual void resetProject (bool newProject) {}
    virtual void saveCurrentSettingsAsDefaults() {}
    virtual void renderAndSave (bool fullSize) {}
    virtual void showPresetSaveDialog() {}
    virtual void refreshNews() {}
    virtual void showSavedCountNotice() {}
    /** Opens a web or mail address with the desktop's browser or mailer. */
    virtual void openAddress (const juce::String& address);
    virtual juce::Component* getProductsButton() { return nullptr; }
    virtual juce::Component* getNewsButton() { return nullptr; }
    /** The component that holds the layers panel, or null. */
    virtual juce::Component* getLayerPanelHolder() { return nullptr; }

protected:
    /** Switches the main controls that exist (the interface build makes them). */
    virtual void setMainControlsEnabled (bool enabled) {}
    /** Tells the menu bar that its items' states changed. */
    virtual void mainMenuItemsChanged() {}

    bool alertSoundFlag = false;
    bool useImageLocation = true;
    bool quitRequested = false;
    bool controlsEnabled = false;
    bool panelMode = false;
    juce::Component::SafePointer<juce::Component> modePanel;
    int hostKind = 0;

private:
    std::unique_ptr<juce::PropertiesFile> openStore (const juce::File& file, int& hookId);

    std::unique_ptr<juce::PropertiesFile> userSettings, defaultLayerSettings;
    int userSettingsHook = 0, defaultLayerSettingsHook = 0;

    JUCE_DECLARE_NON_COPYABLE (GenericAppComponent)
};
