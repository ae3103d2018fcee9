#pragma once
#include "ui/kit/buttons/SxImageButton.h"

/** An image button whose picture covers the whole button, centred, with the
    overflow cut off (the preset browser's thumbnails). Set its images through
    this class's setImages, which remembers the drawing options. File drags
    are declined unless acceptsDrops is set and a drop target is given, which
    then decides and receives the drop. */
class SxScaleToFillImageButton : public SxImageButton,
                                 public juce::FileDragAndDropTarget
{
public:
    explicit SxScaleToFillImageButton (const juce::String& name);
    ~SxScaleToFillImageButton() override;

    /** As juce::ImageButton::setImages, remembering the options for painting. */
    void setImages (bool resizeButtonNowToFitThisImage, bool rescaleImagesWhenButtonSizeChanges,
                    bool preserveImageProportions, const juce::Image& normalImage, float imageOpacityWhenNormal,
                    juce::Colour overlayColourWhenNormal, const juce::Image& overImage, float imageOpacityWhenOver,
                    juce::Colour overlayColourWhenOver, const juce::Image& downImage, float imageOpacityWhenDown,
                    juce::Colour overlayColourWhenDown, float hitTestAlphaThreshold = 0.0f);

    void paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    /** Where a picture of imageW x imageH is drawn to cover a buttonW x
        buttonH button (centred; may reach outside it). */
    static juce::Rectangle<int> coverBounds (int imageW, int imageH, int buttonW, int buttonH);

    /** Where the last paint drew the picture. */
    juce::Rectangle<int> getLastImageBounds() const noexcept { return lastImageBounds; }

    bool acceptsDrops = false;
    juce::FileDragAndDropTarget* dropTarget = nullptr;

private:
    // juce::ImageButton keeps these private; every use rescales with proportions kept.
    bool rescaleImages = true, keepProportions = true;
    float normalOpacity = 1.0f, overOpacity = 1.0f, downOpacity = 1.0f;
    juce::Colour normalOverlay, overOverlay, downOverlay;
    juce::Rectangle<int> lastImageBounds;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SxScaleToFillImageButton)
};
