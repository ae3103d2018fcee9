#pragma once
#include "ui/kit/base/SxComponent.h"
#include "ui/kit/controls/SxSliderBase.h"

/** A kit component holding one SxSliderBase (named like it) that reports
    only on release. Owners bind a float, listen through addSliderListener
    and call updateComponent after changing the float themselves. */
class SxSlider : public SxComponent,
                 public juce::Slider::Listener
{
public:
    /** popupParent null: the value bubble floats over the main component. */
    SxSlider (const juce::String& name, juce::Component* popupParent);
    ~SxSlider() override;

    void setValuePointer (float* p) { sliderBase->setValuePointer (p); }

    void updateComponent() override;
    virtual void addSliderListener (juce::Slider::Listener* listener);
    virtual void setControlEnabled (bool enabled);

    void sliderValueChanged (juce::Slider*) override {}

    SxSliderBase* getSliderBase() const noexcept { return sliderBase; }

protected:
    SxSliderBase* sliderBase = nullptr; ///< child, deleted with this component

private:
    JUCE_DECLARE_NON_COPYABLE (SxSlider)
};

namespace sx
{
/** The captions of the slider rows: plain 12-point, light text, left
    justified, transparent to the mouse. */
void styleSliderCaption (juce::Label& caption);
} // namespace sx
