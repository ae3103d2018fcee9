/*
 * Puts a caption and an image chooser beside the slider that the base class supplies. The
 * constructor configures the list, builds it and then places everything for one of two row
 * heights. Later, updateComponent brings both the slider and the chosen image in line with the
 * values the owner has bound.
 */
#include "ui/kit/controls/SxLabelImageListSlider.h"

#include "ui/kit/lists/GenericImageList.h"

SxLabelImageListSlider::SxLabelImageListSlider (const juce::String& name, juce::Component* popupParent,
                                                const juce::String& title, const juce::String& sourceName,
                                                const juce::String& listTitle, bool listFlagA, bool listFlagB,
                                                const juce::String& listBounds, bool listOptionA,
                                                bool listOptionB, bool compact)
    : SxSlider (name, popupParent)
{
    // An empty title leaves label and imageList null and skips all the layout below, so callers of
    // the two getters must expect null.
    if (title.isEmpty())
        return;

    label = new juce::Label ("SxLabelImageListSliderLabel", title);
    addAndMakeVisible (label, -1);
    sx::styleSliderCaption (*label);
    label->setSize (compact ? 95 : 190, 23);
    label->setTopLeftPosition (0, compact ? 10 : 5);

    imageList = new GenericImageList (listFlagA, listFlagB, listBounds, false);
    imageList->setName (name);
    addAndMakeVisible (imageList, -1);
    imageList->entryNames.clear();
    imageList->setImageSource (sourceName, {});
    imageList->withMainButton = true;
    imageList->columns = 3;
    imageList->thumbnailSize = 65;
    imageList->showNumbers = listOptionA;
    imageList->showSelectionFrame = listOptionB;
    imageList->title = listTitle;
    imageList->setSize (50, 50);
    imageList->build();

    // The parent in these child bounds is this row. At 300 wide the compact slider runs from 100
    // to 240, clear of the 95 pixel caption; the other form runs from 5 to 245. The chooser covers
    // 249 to 299 in both.
    if (compact)
    {
        setBounds ("0, 3, left + parent.width, top + 50");
        sx::setBounds (*sliderBase, "100, 8, parent.width - 50 - 10, top + 34");
        sx::setBounds (*imageList, "parent.width - 50 - 1, 0, left + 50, top + 50");
    }
    else
    {
        setBounds ("0, 0, left + parent.width, top + 60");
        sx::setBounds (*sliderBase, "5, 18, left + parent.width - 50 - 10, top + 34");
        sx::setBounds (*imageList, "parent.width - 50 - 1, 10, left + 50, top + 50");
    }
}

SxLabelImageListSlider::~SxLabelImageListSlider() = default;

void SxLabelImageListSlider::updateComponent()
{
    // The slider is refreshed even without a title; an unbound name leaves the list's selection as
    // it was.
    sliderBase->updateFromModel();
    if (selectedNamePointer != nullptr)
        selectImageByName (*selectedNamePointer);
}

void SxLabelImageListSlider::selectImageByName (const juce::String& name)
{
    // Without a title there is no list to select in.
    if (imageList != nullptr)
        imageList->setSelectedName (name);
}
