#pragma once
// The share menu's reports to the main component.
// The operations arrive with the panel or service that calls them.

class SxProShareDialogCallback
{
public:
    virtual ~SxProShareDialogCallback() = default;
};
