#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

/** One segment of a segment control, drawn from three turquoise slices
    (small set below 27 pixels, large set from 27). Its owning control names
    it with the segment's index, marks it selected and sets owner; the button
    is dimmed while the owner (or an ancestor) is disabled. Deletes its
    children (the caption label). The first, middle and last segments differ
    only in their slices, picked by position. */
class SxSegmentButton : public juce::Button
{
public:
    /** Where the segment stands: the first and last have rounded ends, and a
        selected last segment stays opaque under a disabled owner. */
    enum class Position
    {
        first,
        middle,
        last
    };

    SxSegmentButton (const juce::String& name, Position position);
    ~SxSegmentButton() override;

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    bool selected = false;
    juce::Component* owner = nullptr;

    /** Moves a control's selection to target (nothing when null or already
        selected), clearing and repainting the old one. */
    static void moveSelection (SxSegmentButton*& selectedButton, SxSegmentButton* target);

protected:
    /** The slice picture "segment" + kind + "Small" or "Large" for this height. */
    juce::Image slice (const char* kind) const;
    float ownerOpacity() const;
    void drawSlices (juce::Graphics&, const juce::Image& left, const juce::Image& middle, const juce::Image& right) const;

private:
    const Position position;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SxSegmentButton)
};
