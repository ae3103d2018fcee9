#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

/** A caption that can report the width its text needs. Owns its children. */
class SxLabel : public juce::Label
{
public:
    SxLabel (const juce::String& name, const juce::String& text);
    ~SxLabel() override;

    /** Width of the whole text on one line in the label's font (truncated),
        plus the left border. */
    virtual int getTextWidth();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SxLabel)
};
