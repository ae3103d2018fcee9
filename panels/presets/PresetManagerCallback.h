#pragma once
// The preset panel's requests to the main component.
// The operations arrive with the panel or service that calls them.

class PresetManagerCallback
{
public:
    virtual ~PresetManagerCallback() = default;
};
