#pragma once
// The stored form of an effect layer's detail ellipses: the first ellipse
// under the plain keys, then "numberEllipses" and the others under the same
// keys with their index appended, all in a 1000 x 1000 space so that a
// setting moves between photos of any size.
#include "core/SxEllipse.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace sx
{
/** Writes the ellipses, given in pixels of a photo of photoSize, as copies
    stretched per axis to 1000 x 1000; the list itself is left untouched.
    Nothing is written for an empty list. */
void saveDetailEllipses (juce::PropertySet& set, const std::vector<SxDetailEllipse>& ellipses, SxSize photoSize);

/** Replaces ellipses by the stored ones, mapped to photoSize, with feather 0.
    The first one is selected and kept only when neither radius is 0; the
    others are unselected. A count beyond the stored ellipses stops at the
    last one present; missing or non-finite numbers read as 0. */
void loadDetailEllipses (const juce::PropertySet& set, std::vector<SxDetailEllipse>& ellipses, SxSize photoSize);
} // namespace sx
