#pragma once
#include "ui/kit/controls/SxSlider.h"

class GenericImageList;

/** A slider row with a 50 x 50 image chooser beside it (a slide-out image
    list). The owner binds the float and the chosen name and becomes the
    list's callback. With an empty title only the slider is built. */
class SxLabelImageListSlider : public SxSlider
{
public:
    SxLabelImageListSlider (const juce::String& name, juce::Component* popupParent, const juce::String& title,
                            const juce::String& sourceName, const juce::String& listTitle, bool listFlagA,
                            bool listFlagB, const juce::String& listBounds, bool listOptionA, bool listOptionB,
                            bool compact);
    ~SxLabelImageListSlider() override;

    void updateComponent() override;
    virtual void selectImageByName (const juce::String& name);

    GenericImageList* getImageList() const noexcept { return imageList; }
    juce::Label* getLabel() const noexcept { return label; }

    juce::String* selectedNamePointer = nullptr; ///< the owner's name of the chosen image

private:
    GenericImageList* imageList = nullptr; ///< child, null without a title
    juce::Label* label = nullptr;          ///< child

    JUCE_DECLARE_NON_COPYABLE (SxLabelImageListSlider)
};
