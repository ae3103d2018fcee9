#pragma once
#include "ui/kit/base/SxComponent.h"
#include <cstdint>

/** The rounded dark panel with a light outline behind dialogs such as the
    about box; optionally a drop shadow (style 1), a title band and a lower
    band. Style 0 insets the panel by 2 px, any other style by 30 px. */
class SxRoundedComponent : public SxComponent
{
public:
    /** outlineVariant and radius have no visible effect (corner size is 10). */
    SxRoundedComponent (const juce::String& name, int fillTitleBand, int outlineVariant, int style,
                        int lowerBand, float radius);

    virtual void rebuildShape();

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** The panel rectangle inside the margin. */
    juce::Rectangle<float> getPanelArea() const;

protected:
    bool fillTitleBand = false;
    uint8_t style = 0;
    bool lowerBand = false;
    float strokeThickness = 3.0f;
    int lowerBandHeight = 30;
    juce::Path outlinePath, titleBandPath, lowerBandPath;
    juce::Image shadowImage;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SxRoundedComponent)
};
