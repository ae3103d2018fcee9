#pragma once
#include "ui/kit/animation/EaseComponentAnimator.h"
#include "ui/kit/lists/GenericImageListCallback.h"
#include "ui/kit/base/SxComponent.h"

#include <vector>

class ImageListModalContainer;
class SxCheckbox;
class SxDeleteChildrenComponent;
class SxImageComponent;
class SxScroller;

/** The thumbnail chooser of the effect panels: the entries of a resource-pack
    group or of a key/value-store table as a grid of buttons, either inline
    or in a panel that slides in when the list's small image button is
    clicked. Reports the chosen index to its callback (not owned); one choice
    may be reported several times. Owns its grid, panel and buttons. */
class GenericImageList : public SxComponent,
                         public juce::Button::Listener,
                         public juce::MultiTimer,
                         public juce::ChangeListener,
                         public juce::AsyncUpdater,
                         public SxControlChangedCallback,
                         public juce::KeyListener
{
public:
    GenericImageList (bool slideOverMainComponent, bool popupMode, const juce::String& popupBounds,
                      bool cancelToOwner);
    ~GenericImageList() override;

    virtual bool isOpen() const { return open; }
    virtual void toggle();
    virtual void build();
    virtual void reloadEntries();
    virtual void clear();
    virtual void setImageSource (const juce::String& group, const juce::String& databaseFile);
    virtual void setColumnCount (int n);
    void controlChanged (juce::Component* sender) override;
    using juce::Component::keyPressed;
    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override;
    void buttonClicked (juce::Button* button) override;
    /** Select without reporting. */
    virtual void setSelectedIndex (int index);
    virtual void setSelectedName (const juce::String& name);
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void handleAsyncUpdate() override;
    void timerCallback (int timerId) override;
    virtual void closeRequested();
    virtual void close();
    virtual juce::Image getEntryImage (int index);
    virtual void buildContents (bool skipThumbnails);
    virtual void tearDown();

    void mouseDown (const juce::MouseEvent&) override {}
    void mouseDrag (const juce::MouseEvent&) override {}
    void mouseUp (const juce::MouseEvent&) override {}
    void paint (juce::Graphics&) override {}

    enum TimerIds
    {
        openedTimerId = 100,
        closedTimerId = 101,
        reportTimerId = 102,
        releaseModalTimerId = 103
    };

    bool showSelectionFrame = true;
    bool showNumbers = true;
    bool insetThumbnails = false;
    bool withMainButton = false;
    bool slideOverMainComponent = false;
    bool popupMode = false;
    bool cancelToOwner = false;
    bool showShadows = true;
    bool hoverPreviews = false;
    juce::String popupBounds;
    juce::String title { "null" };
    juce::String groupName;
    juce::String databaseFile;
    std::vector<juce::String> entryNames;
    int entryCount = 0;
    int columns = 0;
    int thumbnailSize = 100;
    int selectedIndex = 0;
    bool open = false;
    GenericImageListCallback* callback = nullptr; ///< not owned
    SxScroller* scroller = nullptr;
    std::vector<juce::Button*> thumbnailButtons; ///< children of the grid
    ImageListModalContainer* panel = nullptr;    ///< owned
    SxImageComponent* selectionFrame = nullptr;  ///< child of the grid
    juce::ImageButton* mainButton = nullptr;     ///< child
    juce::ImageButton* closeButton = nullptr;    ///< child of the panel
    SxCheckbox* autoCloseCheckbox = nullptr;     ///< child of the panel
    /** Badges and labels on the thumbnails and the close button: plain
        buttons don't delete their children, so the list owns them. */
    juce::OwnedArray<juce::Component> buttonDecorations;
    juce::Point<int> savedScrollPosition;
    EaseComponentAnimator animator;

private:
    void readEntries();
    void moveSelectionFrameTo (juce::Button* thumbnail);
    void showOnMainButton (int index);
    bool shouldAutoClose();
    int effectAreaHeight();
    void report();

    bool listeningToAnimator = false;

    JUCE_DECLARE_NON_COPYABLE (GenericImageList)
};
