#pragma once
#include <juce_gui_extra/juce_gui_extra.h>

/** The kit's colour selector: the framework's hue square, hue strip, preview
    and component sliders on a flat dark ground, with a plain checkerboard
    preview (no colour text) and the slider names at their left. The alpha
    option is fixed per instance, as the framework's selector is; the picker
    makes a new one to switch it. */
class SxColorSelector : public juce::ColourSelector
{
public:
    explicit SxColorSelector (bool showAlpha = false);

    void paint (juce::Graphics& g) override;

    bool showsAlpha() const noexcept { return alpha; }
    juce::Rectangle<int> getPreviewArea() const;
    /** The component sliders, red, green, blue, alpha. */
    juce::Array<juce::Slider*> getComponentSliders() const;

private:
    const bool alpha;
    juce::Component* preview = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SxColorSelector)
};
