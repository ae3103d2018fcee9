#pragma once

class GenericImageList;

/** Told which entry the user picked in a slide-out image list. One choice may
    arrive more than once, so receivers handle repeats of the same index. */
class GenericImageListCallback
{
public:
    virtual ~GenericImageListCallback() = default;

    virtual void loadUserContent (GenericImageList* list, int index) {}
};
