#pragma once
#include "ui/kit/base/SxUpdateComponent.h"
#include <juce_gui_basics/juce_gui_basics.h>
#include <cstdint>

/** A rounded-rectangle text button in four colour words (alpha in the lowest
    byte, then red, green, blue); the name is also its component ID. Owns its
    children. */
class SxRoundRectangleButton : public juce::Button,
                               public SxUpdateComponent
{
public:
    SxRoundRectangleButton (const juce::String& name, const juce::String& text, const juce::String& tooltip,
                            int cornerSize, uint32_t normalOutline, uint32_t downOutline, uint32_t normalFill,
                            uint32_t downFill);
    ~SxRoundRectangleButton() override;

    void updateComponent() override {}
    void paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;

    juce::Label* getCaptionLabel() const noexcept { return captionLabel; }
    const juce::String& getText() const noexcept { return text; }

    // The hint glow recolours the normal look.
    juce::Colour getNormalFillColour() const;
    juce::Colour getNormalOutlineColour() const;
    void setNormalFillColour (juce::Colour c);
    void setNormalOutlineColour (juce::Colour c);

protected:
    juce::String text;
    int cornerSize = 0;
    uint32_t normalOutline = 0, downOutline = 0, normalFill = 0, downFill = 0;
    juce::Label* captionLabel = nullptr;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SxRoundRectangleButton)
};
