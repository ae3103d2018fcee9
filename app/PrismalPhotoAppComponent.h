#pragma once
// The product's main component: its names, versions and the frame options
// it switches on.
#include "app/GenericAppComponentLayers.h"
#include "app/PhotoSaveFlow.h"
#include "app/PrintFlow.h"

#include <memory>

class HostSession;

class PrismalPhotoAppComponent : public GenericAppComponentLayers
{
public:
    PrismalPhotoAppComponent();
    ~PrismalPhotoAppComponent() override;

    juce::String getApplicationName() const override { return "Prismal Rimfold"; }
    juce::String getBundleIdentifier() const override;
    juce::String getProductTag() const override { return "#PRISMALRIMFOLD"; }
    juce::String getResourcePrefix() const override { return "Prismal_Rimfold"; }
    int getPresetsVersion() const override { return 65556; }
    juce::StringArray getEffectNames() const override;
    bool showsRandomizeControl() const override { return true; }
    bool detectsHostByParentProcess() const override { return true; }
    bool usesUserPresetFolders() const override { return true; }
    bool usesLayerEffectHooks() const override { return true; }
    bool usesStartupLayerSettings() const override { return true; }
    bool usesPresetCategories() const override { return true; }
    int getMaxLayerCount() const override { return 20; }
    bool showsLoadingOverlay() const override { return true; }
    bool showsOverlayAfterRestore() const override { return false; }
    juce::Rectangle<int> getRenderSize() const override;
    juce::Rectangle<int> getPreviewSize() const override { return { 0, 0, 1300, 1300 }; }
    bool usesSmoothResampling() const override { return true; }
    bool usesLayerPanelSwitch() const override { return true; }
    bool usesProjects() const override { return false; }
    bool usesExtendedHelp() const override { return true; }
    bool usesInfoButton() const override { return false; }
    bool isProductBuild() const override { return true; }
    bool offersPluginInstall() const override { return true; }
    bool drawsDocumentBackground() const override { return true; }
    bool rendersFullStackOnSave() const override { return true; }
    bool asksBeforeLoadingPhoto() const override { return false; }
    juce::String getExtraText() const override { return {}; }
    juce::String getInfoPageAddress() const override { return "https://www.korvolab.example/prismal-rimfold"; }
    void openInfoPage() override { openAddress (getInfoPageAddress()); }
    /** The product's extra operation; it always answers true. */
    virtual bool isPrismalProduct() const { return true; }

    /** The full-size render; its picture is kept for getRenderedPicture. */
    void renderAndSave (bool fullSize) override;
    /** The kept full-size picture, else the latest preview. */
    SxImageRgbaBytes* getRenderedPicture() override;
    PhotoSaveFlow& getPhotoSaveFlow() noexcept { return *photoSaveFlow; }
    /** "Print": the full-size picture on one page (PrintFlow). */
    void printImage() override;
    PrintFlow& getPrintFlow() noexcept { return *printFlow; }
    /** "Photoshop/Affinity Plugin...": the installer with the product's names. */
    void installPlugin() override;

    void appHasStarted() override;
    void detectHostAndLoadSettings() override;
    /** The canvas's surface texture, the same for every new document. */
    std::vector<std::pair<juce::String, juce::String>> getPicturesToWarm() const override;
    /** "Save Photo...": in a host session the reply, else the full-size
        render, the save panel and the write. */
    void savePhoto() override;
    void savePhotoThen (std::function<void()> next) override;
    bool confirmPluginQuit() override;
    void controlChanged (juce::Component* control) override;
    void openFiles (const juce::StringArray& paths) override;
    void onRenderComplete() override;
    HostSession& getHostSession() noexcept { return *hostSession; }
    void registerLayerTypes() override;
    void applyDefaultLayers() override;
    /** The generic build, then the product's placement tool. */
    void buildMainUI() override;
    /** The placement tool's items: every layer above the photo that has placed items. */
    void selectAll() override;
    /** A new edge layer takes the mean placement of the edge layers in the stack. */
    Layer* createLayerFromPrototype (Layer* prototype) override;
    void showPhotoInterface() override;
    void showTipsTour (bool force) override;
    void installBuiltInPresets (bool force) override;

protected:
    void frameAppHasStarted() override;
    void handleFrameTimer (int timerID) override;

private:
    std::unique_ptr<PhotoSaveFlow> photoSaveFlow;
    std::unique_ptr<PrintFlow> printFlow;
    std::unique_ptr<HostSession> hostSession;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PrismalPhotoAppComponent)
};
