#pragma once
// The share menu's reports to the main component.

class SxProShareDialogCallback
{
public:
    virtual ~SxProShareDialogCallback() = default;

    /** The row with this item id was chosen. */
    virtual void shareItemChosen (int itemId) {}
    /** The menu asks its owner to close it. */
    virtual void closeShareDialog() {}
};
