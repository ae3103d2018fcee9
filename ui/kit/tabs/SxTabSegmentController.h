#pragma once
#include "ui/kit/base/SxComponent.h"

#include <memory>
#include <vector>

class SxMainTabController;
class SxTabSegmentButton;
class SxTabTextAnimationComponent;

/** The tab bar of the settings column: a row of tab buttons with a highlight
    behind the selected one. Owns its buttons, their row and the text bubbles
    a click floats (each freed once faded, or with the bar). */
class SxTabSegmentController : public SxComponent,
                               public juce::Button::Listener
{
public:
    SxTabSegmentController();
    ~SxTabSegmentController() override;

    /** Appends a button (taking ownership) named after its position. */
    virtual void addButton (SxTabSegmentButton* button);
    /** An index outside the buttons does nothing. */
    virtual void selectTab (int index, bool notify, bool remember);
    void buttonClicked (juce::Button* button) override;
    /** Deletes every button and the row. */
    virtual void clearTabs();
    /** Builds the row once, then selects tab 0 without remembering it. */
    virtual void layoutTabs();

    void paint (juce::Graphics& g) override;

    /** Shows a button's pictures for its selected or unselected state. */
    static void applyTabImages (SxTabSegmentButton& button, bool selected);

    int getNumButtons() const noexcept { return (int) buttons.size(); }
    SxTabSegmentButton* getButton (int index) const;
    int getCurrentIndex() const;

    SxMainTabController* owner = nullptr; ///< not owned
    bool centred = true;
    int spacing = 14;
    juce::Colour highlightColour { 52, 52, 52 };
    juce::Colour backgroundColour { juce::Colour (0x00FFFFFFu) };
    std::vector<SxTabSegmentButton*> buttons; ///< owned
    SxComponent* row = nullptr;               ///< child, owned
    SxTabSegmentButton* current = nullptr;

private:
    void freeBubble (SxTabTextAnimationComponent* bubble);

    std::vector<std::unique_ptr<SxTabTextAnimationComponent>> bubbles;

    JUCE_DECLARE_NON_COPYABLE (SxTabSegmentController)
};
