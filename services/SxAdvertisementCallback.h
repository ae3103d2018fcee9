#pragma once
// The notification presenter's requests to the main component.
// The operations arrive with the panel or service that calls them.

class SxAdvertisementCallback
{
public:
    virtual ~SxAdvertisementCallback() = default;
};
