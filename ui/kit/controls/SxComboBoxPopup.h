#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class SxComboBox;

/** The pop-up list of an SxComboBox: one column of the box's items drawn by
    the box's look-and-feel, at least as wide as the box, never taller than the
    box's limit; a longer list scrolls (arrows at the ends, hover or wheel).
    A modal desktop window owned by its box; input outside it dismisses it. */
class SxComboBoxPopup : public juce::Component,
                        private juce::Timer
{
public:
    static constexpr int scrollZone = 24;

    explicit SxComboBoxPopup (SxComboBox& owner);
    ~SxComboBoxPopup() override;

    /** Places the list below (or above) the box on its display and shows it. */
    void show();
    /** Closes the list and reports itemId (0 = nothing chosen) to the box. */
    void finish (int itemId);

    int getContentHeight() const noexcept { return contentHeight; }
    bool needsToScroll() const noexcept { return contentHeight > getHeight(); }
    int getScrollOffset() const noexcept { return scrollOffset; }
    void setScrollOffset (int offset);
    int getHighlightedIndex() const noexcept { return highlighted; }
    /** The item index at a local point, or -1 (scroll zones count as none). */
    int getItemIndexAt (juce::Point<int> p) const;
    juce::Rectangle<int> getItemBounds (int index) const;
    int getNumItems() const noexcept { return (int) items.size(); }
    int getItemId (int index) const;

    void paint (juce::Graphics&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void inputAttemptWhenModal() override;

private:
    struct Item
    {
        juce::String text;
        int itemId = 0;
        bool isSeparator = false, isHeader = false, isEnabled = true, isTicked = false;
        int y = 0, height = 0;
    };

    void timerCallback() override;
    bool topZoneActive() const noexcept { return needsToScroll() && scrollOffset > 0; }
    bool bottomZoneActive() const noexcept { return needsToScroll() && scrollOffset < contentHeight - getHeight(); }
    bool isSelectable (int index) const;
    void moveHighlight (int delta);
    void ensureVisible (int index);

    juce::Component::SafePointer<SxComboBox> box;
    std::vector<Item> items;
    int border = 2;
    int contentHeight = 0, scrollOffset = 0, highlighted = -1;
    int scrollDirection = 0;
    bool finished = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SxComboBoxPopup)
};
