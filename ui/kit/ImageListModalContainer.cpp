/*
 * Turns a user's attempt to reach components blocked by this modal one into a close request to its
 * list, when set.
 */
#include "ui/kit/ImageListModalContainer.h"

#include "ui/kit/GenericImageList.h"

ImageListModalContainer::ImageListModalContainer (GenericImageList* owner)
    : juce::Component ("slideComponent"), list (owner)
{
}

ImageListModalContainer::~ImageListModalContainer()
{
    deleteAllChildren();
}

void ImageListModalContainer::inputAttemptWhenModal()
{
    if (list != nullptr)
        list->closeRequested();
}
