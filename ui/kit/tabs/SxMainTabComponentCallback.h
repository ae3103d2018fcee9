#pragma once

class SxMainTabComponent;

/** Told when a settings-panel page is shown. */
class SxMainTabComponentCallback
{
public:
    virtual ~SxMainTabComponentCallback() = default;

    virtual void mainTabShown (SxMainTabComponent* page) {}
};
