#pragma once
// A row of image tabs with captions, exactly one selected (the preset
// panel's category and application bars).
#include "panels/presets/PresetSegmentControllerCallback.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class ColorComponent;

class PresetSegmentController : public juce::Component,
                                public juce::Button::Listener
{
public:
    explicit PresetSegmentController (int centred);
    ~PresetSegmentController() override;

    void addSegment (const juce::Image& normal, const juce::Image& over, const juce::Image& down,
                     const juce::String& caption);
    /** Widths, container and captions; selects tab 0. Called once. */
    void layoutSegments();
    /** Selects without telling the callback; an index outside the tabs does nothing. */
    void selectSegment (int index);
    int getSegmentWidth (int index) const;
    int getSegmentOffset (int count) const;
    int getTotalWidth() const;
    int getMaxSegmentWidth() const;

    void buttonClicked (juce::Button*) override;
    void paint (juce::Graphics&) override {}
    void enablementChanged() override;

    /** The caption font: plain, 14 high, in the bundled face. */
    static juce::Font captionFont();
    static constexpr int captionPadding = 32;

    int getNumSegments() const noexcept { return buttons.size(); }
    juce::ImageButton* getSegment (int index) const noexcept { return buttons[index]; }
    juce::ImageButton* getSelectedButton() const noexcept { return selectedButton; }
    int getSelectedIndex() const noexcept { return buttons.indexOf (selectedButton); }
    juce::Label* getCaption (int index) const;
    ColorComponent* getContainer() const noexcept { return container.get(); }
    int getDefaultSegmentWidth() const noexcept { return defaultSegmentWidth; }

    bool centred;
    bool fitToText = false;
    juce::Colour selectedCaptionColour { juce::Colours::white };
    juce::Colour unselectedCaptionColour { juce::Colours::black };
    PresetSegmentControllerCallback* callback = nullptr;

private:
    void setTabImages (juce::ImageButton* b, const juce::Image& normal, const juce::Image& over, const juce::Image& down);

    int defaultSegmentWidth = 0;
    int segmentHeight = 0;
    juce::Array<int> widths;
    juce::OwnedArray<juce::ImageButton> ownedButtons; // until layout hands them to the container
    juce::Array<juce::ImageButton*> buttons;
    juce::OwnedArray<juce::Label> captionLabels;
    juce::StringArray captions;
    juce::ImageButton* selectedButton = nullptr;
    juce::Image savedNormalImage, savedOverImage, savedDownImage;
    std::unique_ptr<ColorComponent> container;
    bool enabled = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetSegmentController)
};
