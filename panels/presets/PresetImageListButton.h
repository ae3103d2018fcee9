#pragma once
#include "ui/kit/buttons/SxScaleToFillImageButton.h"

#include <memory>

class PresetImageButtonHoverOverComponent;
class PresetImageList;
class SxCallOutBox;

/** One preset thumbnail. While the mouse rests on it a call-out shows the
    picture enlarged under the caption; one such pop-over shows at a time
    program-wide. The button owns its pop-over and its box and frees both when
    the pop-over closes (after 10 s, on exit, on release, when another opens,
    or with the button). */
class PresetImageListButton : public SxScaleToFillImageButton,
                              public juce::MultiTimer
{
public:
    explicit PresetImageListButton (const juce::String& name);
    ~PresetImageListButton() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void timerCallback (int timerId) override;

    /** The box of the pop-over showing anywhere, or null. */
    static SxCallOutBox* getCurrentHoverCallOut();
    PresetImageButtonHoverOverComponent* getHoverComponent() const noexcept { return hoverComponent.get(); }

    static constexpr int hoverTimerId = 1;
    static constexpr int hoverMs = 10000;

    PresetImageList* owner = nullptr;
    juce::Label* captionLabel = nullptr;
    juce::String presetPath;

private:
    static void closeCurrentHover();
    void freeHover();

    std::unique_ptr<PresetImageButtonHoverOverComponent> hoverComponent;
    // The box sits on the main component, which may delete it first while it goes.
    juce::Component::SafePointer<SxCallOutBox> callOut;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetImageListButton)
};
