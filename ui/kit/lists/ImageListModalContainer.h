#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

class GenericImageList;

/** The image list's slide-out panel ("slideComponent"): a click outside it
    while it is modal asks the list to close. Deletes its children. */
class ImageListModalContainer : public juce::Component
{
public:
    explicit ImageListModalContainer (GenericImageList* owner);
    ~ImageListModalContainer() override;

    void inputAttemptWhenModal() override;

    GenericImageList* list = nullptr; ///< not owned

private:
    JUCE_DECLARE_NON_COPYABLE (ImageListModalContainer)
};
