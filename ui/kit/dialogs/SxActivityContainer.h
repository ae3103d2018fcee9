#pragma once
#include "ui/kit/base/SxComponent.h"

#include <functional>
#include <memory>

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
    /** Adds a progress bar and a "Cancel" button under the status line (the
        overlay grows to hold them); onCancel runs when it is clicked. */
    void showProgressAndCancel (std::function<void()> onCancel);
    /** 0 to 1; shown by the bar, when there is one. */
    void setProgress (double fraction);
    double getProgress() const noexcept { return progress; }
    juce::TextButton* getCancelButton() const noexcept { return cancelButton.get(); }

    juce::Label* getStatusLabel() const noexcept { return statusLabel; }
    ActivityIndicator* getIndicator() const noexcept { return indicator; }

private:
    juce::Label* statusLabel = nullptr;
    ActivityIndicator* indicator = nullptr;
    double progress = 0.0; // what the bar shows
    std::unique_ptr<juce::ProgressBar> progressBar;
    std::unique_ptr<juce::TextButton> cancelButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SxActivityContainer)
};
