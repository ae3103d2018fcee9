#pragma once

/** A notice of the main tab controller; the tool strip implements it with an
    empty body and nothing sends it. */
class SxMainTabControllerCallback
{
public:
    virtual ~SxMainTabControllerCallback() = default;

    virtual void mainTabControllerChanged() {}
};
