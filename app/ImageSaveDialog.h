#pragma once
// The photo save panel on screen: a file browser in save mode over the
// format menu and the quality slider, run as a modal dialog. Every choice
// goes through the ImageSavePanel it shows.
#include "app/ImageSavePanel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <mutex>

class ImageSaveDialog : public juce::Component,
                        private juce::FileBrowserListener,
                        private juce::Timer
{
public:
    explicit ImageSaveDialog (ImageSavePanel& panel);
    ~ImageSaveDialog() override;

    /** Shows the panel modally over parent (or centred on the screen); true
        when the user chose a file, which the panel then names. */
    static bool runModal (ImageSavePanel& panel, juce::Component* parent);

    void resized() override;

    juce::FileBrowserComponent& getBrowser() noexcept { return browser; }
    juce::ComboBox& getFormatMenu() noexcept { return formatMenu; }
    juce::Slider& getQualitySlider() noexcept { return qualitySlider; }
    juce::Label& getBestLabel() noexcept { return bestLabel; }
    /** OK as the save button does it: false (the panel stays) without a name
        or when the user keeps an existing file. */
    bool accept();

private:
    void showPanelState();
    void timerCallback() override;
    void formatChosen();
    void finish (int result);
    void selectionChanged() override {}
    void fileClicked (const juce::File&, const juce::MouseEvent&) override {}
    void fileDoubleClicked (const juce::File&) override { accept(); }
    void browserRootChanged (const juce::File&) override {}

    /** The files of the chosen format. The browser's listing thread asks it
        while the menu changes it, so it is the browser's one filter for its
        whole life and its pattern changes under a lock. */
    class FormatFiles : public juce::FileFilter
    {
    public:
        explicit FormatFiles (const juce::String& extension);
        /** True when the extension is a new one. */
        bool show (const juce::String& extension);
        bool isFileSuitable (const juce::File& file) const override;
        bool isDirectorySuitable (const juce::File&) const override { return true; }

    private:
        mutable std::mutex lock;
        juce::String wildcard;
    };

    ImageSavePanel& panel;
    FormatFiles files;
    juce::FileBrowserComponent browser;
    juce::Component accessory;
    juce::Label formatLabel { {}, "Format" }, qualityLabel { {}, "Quality" };
    juce::Label leastLabel { {}, "Least" }, bestLabel { {}, "Best" };
    juce::ComboBox formatMenu;
    juce::Slider qualitySlider { juce::Slider::LinearHorizontal, juce::Slider::NoTextBox };
    juce::TextButton saveButton { "Save" }, cancelButton { "Cancel" };
    int focusAttempts = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImageSaveDialog)
};
