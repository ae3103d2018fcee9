#pragma once
// The plain preset panel along the bottom of the main window: a bar of
// category tabs over the thumbnail list, the save, delete and randomize
// buttons and, with several applications, an application bar. Everything
// that changes the document goes to the main component through
// PresetManagerCallback.
#include "panels/presets/PresetImageListCallback.h"
#include "panels/presets/PresetSegmentControllerCallback.h"
#include "panels/presets/SxExpandTabButton.h"
#include "ui/kit/animation/EaseComponentAnimator.h"
#include "ui/kit/layout/SxScrollerCallback.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class PresetImageList;
class PresetManagerCallback;
class PresetSegmentController;
class SxImageRgbaBytes;
class SxMainWindowLookAndFeel;
class SxScroller;

class PresetManager : public juce::Component,
                      public PresetImageListCallback,
                      public PresetSegmentControllerCallback,
                      public juce::Button::Listener,
                      public juce::MultiTimer,
                      public SxScrollerCallback,
                      public juce::ComponentListener
{
public:
    enum TimerIds
    {
        closedTimerId = 200,
        openedTimerId = 201,
        categoryTimerId = 350,
        applicationTimerId = 351
    };
    static constexpr int tabHeight = 28;
    static constexpr int slideMs = 150;
    static constexpr int switchDelayMs = 400;

    PresetManager();
    ~PresetManager() override;

    // Called by the main component.
    virtual void buildPanel();
    void slideIn();
    void hidePanel();
    /** Only a titled frame shows it; the plain frames built here have none. */
    void setPanelTitle (const juce::String&) {}
    void clearImageList();
    /** What the main component lays out and slides: the dock once there is one. */
    juce::Component* getDisplayComponent();
    virtual void showApplication (int index);
    virtual void selectCategoryByName (const juce::String& name);
    virtual void showCategory (int index);
    virtual void rebuildCategoryBar();
    virtual void setPresetThumbnail (const juce::String& path, const SxImageRgbaBytes& pixels);
    virtual juce::String getPresetRootFolder();
    /** Where new presets are saved: the root with user preset folders, else
        the current category's folder. */
    virtual juce::String getCurrentPresetFolder();
    virtual juce::String getLayerPresetFolder();
    virtual void loadPresetFile (const juce::String& path);
    /** The tab captions; the plain panel shows the names its owner gives. */
    virtual juce::StringArray getCategoryNames() { return categoryNames; }
    bool showsApplicationBar();

    // Callbacks.
    void presetClicked (const juce::String& path) override;
    void presetListChanged (const juce::String& path) override;
    void segmentClicked (int index, PresetSegmentController* sender, juce::Button* button) override;
    void buttonClicked (juce::Button*) override;
    void timerCallback (int timerId) override;
    void scrollerVisibleAreaChanged (SxScroller*, const juce::Rectangle<int>&) override;
    void resized() override;
    void enablementChanged() override;
    void inputAttemptWhenModal() override;

    void updateArrowButtons();
    /** The arrow's scroll target: a step of max (60, 4/5 of the view), clamped. */
    static int arrowScrollTarget (int viewX, int viewWidth, int contentWidth, bool toTheRight);

    PresetManagerCallback* callback = nullptr;
    /** Captions and folders (below the root) of the plain panel's categories. */
    juce::StringArray categoryNames, categoryFolders;

    PresetImageList* getImageList() const noexcept { return imageList.get(); }
    PresetSegmentController* getCategoryBar() const noexcept { return categoryBar.get(); }
    PresetSegmentController* getApplicationBar() const noexcept { return applicationBar.get(); }
    SxScroller* getCategoryScroller() const noexcept { return categoryScroller.get(); }
    juce::Component* getScrollerParent() const noexcept { return scrollerParent.get(); }
    juce::Button* findButton (const juce::String& name) const;
    int getPendingCategory() const noexcept { return pendingCategory; }
    int getPendingApplication() const noexcept { return pendingApplication; }
    bool isBuilt() const noexcept { return imageList != nullptr; }
    juce::ImageButton* getOpener() const noexcept { return opener.getComponent(); }
    juce::Label* getPresetsLabel() const noexcept { return presetsLabel.get(); }

    /** The applications as a pop-up menu attached to button; a choice goes
        to selectApplication, a dismissal does nothing. */
    void showApplicationMenu (juce::Component* button);
    void applicationMenuFinished (int result);
    bool isApplicationMenuOpen() const noexcept { return applicationMenuOpen; }

protected:
    virtual std::unique_ptr<PresetImageList> createImageList();
    void centreScroller (SxScroller& scroller, juce::Component& content, juce::Component& parent);
    /** Scrolls scroller so that the tab is centred; false when it is there already. */
    static bool centreTab (SxScroller& scroller, PresetSegmentController& bar, int index);
    void writeOpened (bool opened);

    std::unique_ptr<juce::Component> frame, mainInside, scrollerParent, categoryBarContent, applicationParent,
        tabBarBackground;
    std::unique_ptr<SxScroller> categoryScroller, applicationScroller;
    std::unique_ptr<PresetImageList> imageList;
    std::unique_ptr<PresetSegmentController> categoryBar, applicationBar;
    juce::OwnedArray<juce::ImageButton> buttons;
    juce::ImageButton* leftArrow = nullptr;
    juce::ImageButton* rightArrow = nullptr;
    EaseComponentAnimator animator;
    bool enabled = true;
    int pendingCategory = -1, pendingApplication = -1;
    /** False where a "Change App" button replaces the application bar. */
    bool buildsApplicationBar = true;
    /** The "PRESETS" label in place of the tabs with user preset folders. */
    bool showsPresetsLabel = true;
    /** Tabs widened to their captions, the strip as wide as all of them. */
    bool fitsTabsToCaptions = false;
    std::unique_ptr<juce::Label> presetsLabel;
    /** The opener lives on the main component, which may free it first at quit. */
    juce::Component::SafePointer<juce::ImageButton> opener;
    std::unique_ptr<SxMainWindowLookAndFeel> menuLook;
    bool applicationMenuOpen = false;

    //==============================================================================
    // Docked expansion (PresetManagerDock.cpp): a hidden placeholder takes the
    // panel's place in the layout; a tab above the panel grows it upward over
    // its siblings into a grid of thumbnails. Without a dock all of it is inert.
public:
    enum DockTimerIds
    {
        expandTimerId = 360,
        dockRelayoutTimerId = 361,
        pendingPresetTimerId = 362
    };
    static constexpr int expandTickMs = 16;
    static constexpr double expandMs = 200.0, collapseMs = 150.0;
    static constexpr int expandTabWidth = 60, expandTabHeight = 14;
    static constexpr int pendingPresetDelayMs = 30;

    /** The tiled category bar: tabs per row and rows for n tabs in a strip
        avail wide whose widest tab is widest. */
    struct TiledRows
    {
        int perRow = 1, rows = 1;
    };
    static TiledRows tiledRows (int n, int widest, int avail);

    void createDock();
    void setExpanded (bool expand, bool animate);
    void hideExpandTab();
    /** Collapses an expanded docked panel at once while c is shown over it
        (not for c inside the panel or a call-out box). */
    virtual void slideOut (juce::Component* c);
    void layoutOverDock();
    int getExpandedHeight();
    void setListExpanded (bool on);
    void layoutImageList();
    void relayoutIfListExpanded();
    void layoutCategoryBar();
    void layoutCategoryBarTiled();
    void layoutCategoryBarSingleRow();
    void raiseOverSiblings();
    /** Puts c back behind the sibling that followed remembered; to the back
        when remembered is gone, to the front when nothing followed it. */
    static void restoreStacking (juce::Component& c, juce::Component* remembered, juce::Component* other);
    void finishExpandAnimation();
    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;

    juce::Component* getDock() const noexcept { return dock.getComponent(); }
    SxExpandTabButton* getExpandTab() const noexcept { return expandTab.getComponent(); }
    bool isExpanded() const noexcept { return expanded; }
    bool isListExpanded() const noexcept { return listExpanded; }
    bool isRaised() const noexcept { return raised; }
    double getProgress() const noexcept { return progress; }
    const juce::String& getPendingPresetPath() const noexcept { return pendingPresetPath; }

    /** The animation's clock in milliseconds; tests replace it. */
    std::function<double()> millisecondClock = [] { return juce::Time::getMillisecondCounterHiRes(); };

protected:
    /** Timers 360 to 362; false for the others. */
    bool dockTimerCallback (int timerId);
    /** Keeps path for after the collapse while the panel is expanded or moving. */
    bool deferPresetWhileExpanded (const juce::String& path);
    void expandTick();
    void destroyDock();
    void setHeightKeepingMargins (juce::Component& c, int height);
    int tiledBarHeight() const;

    juce::Component::SafePointer<juce::Component> dock, belowPanel, belowTab;
    juce::Component::SafePointer<SxExpandTabButton> expandTab;
    bool raised = false, expanded = false, listExpanded = false;
    double progress = 0.0, progressAtStart = 0.0, animationStart = 0.0, animationDuration = 0.0;
    int panelWidthAtToggle = 0, listTop = 0, listHeight = 0;
    juce::String pendingPresetPath;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetManager)
};
