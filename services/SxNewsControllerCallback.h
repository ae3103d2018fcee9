#pragma once
// The news controller's reports to the main component.
// The operations arrive with the panel or service that calls them.

class SxNewsControllerCallback
{
public:
    virtual ~SxNewsControllerCallback() = default;
};
