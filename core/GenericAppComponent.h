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
    virtual juce::String getResourcePrefix() const { return "Prismal_Rimfold"; }
    /** A stream the resource-pack reader uses in place of the installed pack
        (the reader owns and deletes it), or null. */
    virtual juce::InputStream* getResourcePackOverride() { return nullptr; }
    /** The application's data folder (see sx::AppPaths). */
    virtual juce::File getDataFolder() const;

    //==============================================================================
    // Modal overlays
    /** Puts c into the modal state without focus or callback; alertSound is
        kept as the overlay state that the look-and-feel's alert sound reads. */
    virtual void showModalOverlay (juce::Component* c, bool alertSound);
    /** Ends c's modal state with value 1 (ending a nested loop run for it). */
    virtual void dismissModalOverlay (juce::Component* c);
    bool getAlertSoundFlag() const noexcept { return alertSoundFlag; }

    //==============================================================================
    // Controls and settings
    /** The main component's own control handler; dispatches on the sender's name. */
    virtual void controlChanged (juce::Component* sender) {}
    /** User settings; never null once constructed (the base opens the settings
        file of the data folder on first use). */
    virtual juce::PropertiesFile* getUserSettings();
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
    /** The document's source image (the photo at working size), or null
        before a photo is loaded. Placed items save and load against its size. */
    virtual SxImageRgbaBytes* getSourceImage() { return nullptr; }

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

protected:
    bool alertSoundFlag = false;
    bool useImageLocation = true;
    bool quitRequested = false;

private:
    std::unique_ptr<juce::PropertiesFile> userSettings;

    JUCE_DECLARE_NON_COPYABLE (GenericAppComponent)
};
