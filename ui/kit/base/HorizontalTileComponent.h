#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

/** A three-piece strip: the left and right images drawn at half their pixel
    width as caps, the middle image stretched between them, all stretched to
    the strip's height. The bars and bands of the panel frames. */
class HorizontalTileComponent : public juce::Component
{
public:
    HorizontalTileComponent (const juce::Image& left, const juce::Image& middle, const juce::Image& right);
    ~HorizontalTileComponent() override;

    void paint (juce::Graphics&) override;

    juce::Image left, middle, right;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HorizontalTileComponent)
};
