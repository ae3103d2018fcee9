/*
 * Sets up the base class's slider for values from -1 to 1 in steps of 0.01, starting at 0.
 * Captions and a thin vertical mark are laid around it, the mark showing where 0 lies. The mark's
 * picture is drawn in code and shared by all rows.
 */
#include "ui/kit/controls/SxNegativeToOneLabelSlider.h"

#include "ui/kit/base/SxImageComponent.h"

SxNegativeToOneLabelSlider::SxNegativeToOneLabelSlider (const juce::String& name, juce::Component* popupParent,
                                                        const juce::String& leftTitle,
                                                        const juce::String& rightTitle)
    : SxSlider (name, popupParent)
{
    setBounds ("0, 0, left + parent.width - 5, top + 44");

    leftLabel = new juce::Label ("SxNegativeToOneLabelSliderLabel", leftTitle);
    addAndMakeVisible (leftLabel, -1);
    sx::styleSliderCaption (*leftLabel);
    leftLabel->setSize (190, 23);
    leftLabel->setTopLeftPosition (0, 0);

    if (rightTitle.isNotEmpty())
    {
        rightLabel = new juce::Label ("SxNegativeToOneLabelSliderLabel2", rightTitle);
        addAndMakeVisible (rightLabel, -1);
        sx::styleSliderCaption (*rightLabel);
        sx::setBounds (*rightLabel, "parent.width - 53, 0, left + 190, top + 23");
    }

    sx::setBounds (*sliderBase, "5, 10, left + parent.width - 5, top + 34");
    sliderBase->setComponentID ("sliderControlComponent");
    sliderBase->setRange (-1.0, 1.0, 0.01);
    // Set silently, so building the row does not report a change to listeners.
    sliderBase->setValue (0.0, juce::dontSendNotification);

    centreMark = new SxImageComponent ({});
    centreMark->setImage (getCentreMarkImage(), juce::RectanglePlacement::stretchToFit);
    addAndMakeVisible (centreMark, -1);
    centreMark->setSize (2, 20);
    // The extra 3 pixels follow the slider's left inset of 5. At 300 wide the slider spans 5 to
    // 300, with its middle at 152.5, and the mark covers 152 to 154.
    sx::setBounds (*centreMark, "(parent.width / 2) - (width / 2) + 3, 26, left + 2, top + 18");
    // The mark was added last and would otherwise be painted over the slider.
    centreMark->toBehind (sliderBase);
}

SxNegativeToOneLabelSlider::~SxNegativeToOneLabelSlider() = default;

juce::Image SxNegativeToOneLabelSlider::getCentreMarkImage()
{
    // Drawn on the first call and kept. Copies of a juce::Image share their pixels, so drawing
    // into the result would alter the mark everywhere.
    static const juce::Image mark = [] {
        juce::Image image (juce::Image::RGB, 2, 35, false);
        for (int y = 0; y < 35; ++y)
        {
            image.setPixelAt (0, y, juce::Colour::greyLevel (144.0f / 255.0f));
            image.setPixelAt (1, y, juce::Colour::greyLevel (228.0f / 255.0f));
        }
        return image;
    }();
    return mark;
}
