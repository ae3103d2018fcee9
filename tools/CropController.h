#pragma once
// The crop panel as the main component sees it: a square panel titled
// "Crop" holding a normalised crop rectangle (fractions of the unedited
// photo), a "Custom"/"Square" mode and the "Apply" button, which it hands to
// its owner. Until the panel itself arrives this stand-in has no dragging
// preview: the rectangle and the mode are set through restoreCrop.
#include "ui/kit/base/SxComponent.h"

class SxImageRgbaBytes;

class CropController : public SxComponent,
                       public juce::Button::Listener
{
public:
    struct Crop
    {
        float left = 0.0f, top = 0.0f, right = 1.0f, bottom = 1.0f;
        int mode = 0; ///< 0 "Custom", 1 "Square"
    };

    /** source (not owned) is the unedited photo; owner receives the apply button. */
    CropController (SxImageRgbaBytes* source, SxControlChangedCallback* owner);
    ~CropController() override;

    virtual void buildPanel();
    virtual void restoreCrop (const Crop& crop);
    virtual Crop getCrop() const { return crop; }

    void buttonClicked (juce::Button* button) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void paintOverChildren (juce::Graphics& g) override;

    juce::ImageButton* getApplyButton() const noexcept { return applyButton; }
    SxImageRgbaBytes* getSourceImage() const noexcept { return sourceImage; }

    SxControlChangedCallback* owner = nullptr; ///< not owned

private:
    /** Where the photo is shown inside the panel. */
    juce::Rectangle<float> getImageArea() const;

    SxImageRgbaBytes* sourceImage = nullptr;
    juce::Image preview;
    juce::ImageButton* applyButton = nullptr; ///< child
    Crop crop;

    JUCE_DECLARE_NON_COPYABLE (CropController)
};
