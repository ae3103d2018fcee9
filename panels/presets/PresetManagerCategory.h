#pragma once
// The categorised preset panel as the main component sees it. Until the
// panel itself arrives this stand-in counts what it is asked.
class PresetManagerCategory
{
public:
    virtual ~PresetManagerCategory() = default;

    /** Forgets the thumbnails rendered for the previous photo. */
    virtual void clearImageList() { ++clears; }

    int clears = 0;
};
