#pragma once

class SxSlideInComponent;

/** Told when a slide-in panel has slid out: closed by its close button, or
    dismissed by input outside it. The panel deletes itself afterwards. */
class SxSlideInComponentCallback
{
public:
    virtual ~SxSlideInComponentCallback() = default;

    virtual void slideInComponentClosed (SxSlideInComponent* sender) = 0;
    virtual void slideInComponentDismissed (SxSlideInComponent* sender) {}
};
