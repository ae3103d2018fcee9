#pragma once

class SxLight;

/** What the light tool tells the layer whose shading it edits. */
class SxLightToolCallback
{
public:
    virtual ~SxLightToolCallback() = default;

    /** A light (or null) changed: refresh, notify, render anew. */
    virtual void lightChanged (SxLight* light) = 0;
    /** Another light (or null) is selected: the owner rebuilds the tool's
        light controls for it and refreshes its own controls. */
    virtual void lightSelected (SxLight* light) = 0;
    /** The owner's controls should be refreshed; the tool never sends it. */
    virtual void lightControlsRefreshRequested() {}
};
