#pragma once
#include "core/SxEllipse.h"

#include <vector>

/** What the ellipse tool needs of the layer whose detail ellipses it edits.
    The layer owns the list; the tool edits, adds and removes items in place.
    Never deleted through this interface. */
class SxEllipseToolCallback
{
public:
    /** The list changed: the layer refreshes its controls, marks itself
        changed and asks for a new render. */
    virtual void ellipsesChanged() = 0;
    /** The layer's own list, by reference. */
    virtual std::vector<SxDetailEllipse>& getEllipses() = 0;

protected:
    ~SxEllipseToolCallback() = default;
};
