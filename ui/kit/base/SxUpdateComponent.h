#pragma once

/** A control that shows a model value it is bound to; owners call
    updateComponent after changing that value themselves. */
class SxUpdateComponent
{
public:
    virtual void updateComponent() {}

protected:
    ~SxUpdateComponent() = default;
};
