#pragma once

class SxComponent;

/** Told when input reaches a component that a modal kit component blocks. */
class SxModelInputCallback
{
public:
    virtual ~SxModelInputCallback() = default;

    /** sender is the modal component that received the attempt. */
    virtual void modalInputAttempted (SxComponent* sender) {}
};
