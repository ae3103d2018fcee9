#pragma once

class SxTool;

/** Told when a document tool becomes active or inactive (the tool strip and
    the settings pages listen). */
class SxToolCallback
{
public:
    virtual ~SxToolCallback() = default;

    /** No tool sends this; implementers keep it empty. */
    virtual void toolNotice (SxTool* sender) {}
    virtual void toolActiveChanged (SxTool* sender, bool active) {}
};
