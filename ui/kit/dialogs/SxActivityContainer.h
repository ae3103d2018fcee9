#pragma once
#include "ui/kit/base/SxComponent.h"

class ActivityIndicator;

/** The progress overlay: a dark rounded background, a spinner and a status
    line. Owns its three children. */
class SxActivityContainer : public SxComponent
{
public:
    SxActivityContainer();
    ~SxActivityContainer() override;

    void startIndicator();
    void stopIndicator();
    void setIndicatorPaused (bool paused);
    void setStatusText (const juce::String& text);

    juce::Label* getStatusLabel() const noexcept { return statusLabel; }
    ActivityIndicator* getIndicator() const noexcept { return indicator; }

private:
    juce::Label* statusLabel = nullptr;
    ActivityIndicator* indicator = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SxActivityContainer)
};
