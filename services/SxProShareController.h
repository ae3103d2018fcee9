#pragma once
// The share menu behind the save button: titled sections of rows, each row an
// icon and a name, reporting its item id to the owner.
#include "services/SxProShareDialogCallback.h"
#include "ui/kit/base/SxComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class SxColorComponent;
class SxScroller;

/** One row of the menu. */
struct ProShareObject
{
    juce::String name { "Blank" };
    juce::Image icon;
    int itemId = 0;
};

class SxProShareController : public SxComponent,
                             public juce::Button::Listener,
                             public juce::AsyncUpdater
{
public:
    /** What was added, in order, for the owner's checks. */
    struct Row
    {
        juce::String text;
        int itemId = -1; ///< -1 for a section heading
    };

    explicit SxProShareController (SxProShareDialogCallback* owner);
    ~SxProShareController() override;

    virtual void addSection (const juce::String& title);
    virtual void addItem (const juce::String& name, const juce::Image& icon, int itemId);
    void buttonClicked (juce::Button* button) override;
    virtual void clearItems();
    virtual void buildList();

    void parentHierarchyChanged() override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;
    void handleAsyncUpdate() override {}

    /** The running position: where the next addition goes, and the height
        the owner sizes the list to (capped at 450). */
    int getContentHeight() const noexcept { return position; }

    /** Reports a choice of itemId as a click on its row does. */
    void choose (int itemId);

    SxScroller* getScroller() const noexcept { return scroller; }
    SxColorComponent* getContent() const noexcept { return content; }

    /** The default row icon, the row highlight and the separator line. */
    static juce::Image defaultIcon();
    static juce::Image highlightImage();
    static juce::Image separatorImage();

    SxProShareDialogCallback* callback = nullptr; ///< not owned
    std::vector<std::unique_ptr<ProShareObject>> items;
    std::vector<Row> rows;
    bool built = false;

private:
    void addSeparator (int x, int y, int width);
    int contentWidth() const;
    void resizeContent();
    void updateScrollBar();

    SxScroller* scroller = nullptr;     ///< a child, deleted by clearItems
    SxColorComponent* content = nullptr; ///< viewed by the scroller, which deletes it
    int rowHeight = 32;
    int gap = 8;
    int leftMargin = 20;
    int position = 8;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SxProShareController)
};
