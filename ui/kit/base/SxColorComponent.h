#pragma once
#include "ui/kit/base/SxComponent.h"
#include <cstdint>

/** A solid colour area (bars, backgrounds, hover overlays). The colour is a
    colour word: alpha in the lowest byte, then red, green, blue. */
class SxColorComponent : public SxComponent
{
public:
    SxColorComponent();

    /** Stores the colour; the caller repaints (or sets it before the first paint). */
    virtual void setColour (uint32_t newColour);
    uint32_t getColourWord() const noexcept { return colour; }

    void paint (juce::Graphics& g) override;

protected:
    uint32_t colour = 0xFFFFFFFF;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SxColorComponent)
};
