/*
 * Turns blocked input into closeRequested() and leaves the closing itself to the list.
 */
#include "ui/kit/lists/ImageListModalContainer.h"

#include "ui/kit/lists/GenericImageList.h"

ImageListModalContainer::ImageListModalContainer (GenericImageList* owner)
    : juce::Component ("slideComponent"), list (owner)
{
}

ImageListModalContainer::~ImageListModalContainer()
{
    // juce::Component only detaches its children, so they must be heap-allocated and owned by
    // nobody else.
    deleteAllChildren();
}

void ImageListModalContainer::inputAttemptWhenModal()
{
    if (list != nullptr)
        list->closeRequested();
}
