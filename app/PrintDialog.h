#pragma once
// The print dialog: the destination (the default first), that destination's
// paper sizes and the number of copies, with "Print" and "Cancel".
#include "platform/PrintJob.h"

#include <juce_gui_basics/juce_gui_basics.h>

class PrintDialog : public juce::Component
{
public:
    /** settings gives the choices shown first (an unknown destination or paper
        falls back to the defaults). */
    PrintDialog (sx::PrintBackend& backend, const std::vector<sx::PrintDestination>& destinations,
                 const sx::PrintSettings& settings);

    /** The choices as they stand. */
    sx::PrintSettings getSettings() const;
    /** Shows the dialog modally over parent; true with settings updated
        when "Print" was pressed. */
    static bool run (sx::PrintBackend& backend, const std::vector<sx::PrintDestination>& destinations,
                     sx::PrintSettings& settings, juce::Component* parent);

    void resized() override;
    void paint (juce::Graphics& g) override;

    juce::ComboBox& getDestinationBox() noexcept { return destinationBox; }
    juce::ComboBox& getPaperBox() noexcept { return paperBox; }
    juce::Slider& getCopiesSlider() noexcept { return copies; }

private:
    void fillPapers (const juce::String& preferred);
    void close (int result);

    sx::PrintBackend& backend;
    std::vector<sx::PrintDestination> destinations;
    std::vector<sx::PrintPaper> papers;
    juce::Label destinationLabel { {}, "Printer:" }, paperLabel { {}, "Paper Size:" }, copiesLabel { {}, "Copies:" };
    juce::ComboBox destinationBox, paperBox;
    juce::Slider copies { juce::Slider::IncDecButtons, juce::Slider::TextBoxLeft };
    juce::TextButton printButton { "Print" }, cancelButton { "Cancel" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PrintDialog)
};
