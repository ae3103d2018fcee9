#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

/** The kit's slider control: bound to a float of its owner, written when the
    framework reports a change, and showing small ranges as percentages.
    Owned by its parent; the bound float belongs to the owner. */
class SxSliderBase : public juce::Slider
{
public:
    explicit SxSliderBase (const juce::String& name);
    ~SxSliderBase() override;

    /** Binds the slider to *p (null unbinds); the owner keeps it alive. */
    void setValuePointer (float* p) noexcept { valuePointer = p; }
    float* getValuePointer() const noexcept { return valuePointer; }

    /** Moves the slider to the bound float without notifying anyone. */
    void updateFromModel();

    void valueChanged() override;
    double getValueFromText (const juce::String& text) override;
    juce::String getTextFromValue (double value) override;

    virtual void setControlEnabled (bool enabled);

private:
    float* valuePointer = nullptr;

    JUCE_DECLARE_NON_COPYABLE (SxSliderBase)
};
