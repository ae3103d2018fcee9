/*
 * Carries a placement from one frame to another and stores it as a nested record of a property
 * set. Saving writes the geometry with the image size it belonged to, and loading uses that size,
 * or a 1000-unit frame, to fit the values to the current image. The kind given to both must agree
 * on whether the 1000-unit form is used. Remapping and loading end in updateCorners, since the
 * corners derive from centre, size and orientation.
 */
#include "core/SxPlacement.h"

#include "core/SxPropertySet.h"

#include <algorithm>
#include <cmath>

namespace
{
// Checked after narrowing: 1e39 is a finite double but not a finite float.
inline float finiteOrZero (double v) noexcept
{
    const float f = std::isfinite (v) ? (float) v : 0.0f;
    return std::isfinite (f) ? f : 0.0f;
}

double readFinite (const juce::PropertySet& set, const char* key)
{
    const double v = set.getDoubleValue (key, 0.0);
    return std::isfinite (v) ? v : 0.0;
}
} // namespace

void SxPlacement::updateCorners()
{
    SxTransform::updateCorners();
}

void SxPlacement::rescale (SxSize to, SxSize from, int kind)
{
    SxTransform::rescale (to, from, kind);
}

void SxPlacement::remapBetween (const SxTransform& target, const SxTransform& source)
{
    // A target 400 wide and a source 200 wide give 2, so a width of 50 becomes 100.
    const float rx = target.size.width / source.size.width;
    const float ry = target.size.height / source.size.height;
    // A zero-sized source frame has no ratio; keep that axis as it is.
    if (std::isfinite (rx)) size.width *= rx;
    if (std::isfinite (ry)) size.height *= ry;

    if (! source.isDegenerate())
    {
        // The centre is carried in locals, so a result that is not finite leaves the old centre
        // standing.
        float u = center.x, v = center.y;
        placementToLocal (source, u, v);
        placementFromLocal (target, u, v);
        if (std::isfinite (u) && std::isfinite (v))
            center = { u, v };
    }

    // The placement keeps its angle relative to the frame: source 0.2, target 0.5 and own angle
    // 0.1 give 0.4.
    orientation = target.orientation - source.orientation + orientation;
    if (! std::isfinite (orientation))
        orientation = 0.0;
    updateCorners();
}

void SxPlacement::saveToPropertySet (juce::PropertySet& parent, const juce::String& key, SxSize imageSize, int kind) const
{
    double cx = center.x, cy = center.y, w = size.width, h = size.height;
    // Each axis has its own scale here: a width of 500 in an image 2000 wide is stored as 250.
    if (kind == 1)
    {
        // A zero image size has no 1000-unit frame: those values become 0.
        cx = cx * 1000.0 / imageSize.width;
        w = w * 1000.0 / imageSize.width;
        cy = cy * 1000.0 / imageSize.height;
        h = h * 1000.0 / imageSize.height;
    }

    SxPropertySet record;
    setFloatProperty (record, "origImageSize.x", finiteOrZero (imageSize.width));
    setFloatProperty (record, "origImageSize.y", finiteOrZero (imageSize.height));
    setFloatProperty (record, "transform.center.x", finiteOrZero (cx));
    setFloatProperty (record, "transform.center.y", finiteOrZero (cy));
    setFloatProperty (record, "transform.scale.x", finiteOrZero (w));
    setFloatProperty (record, "transform.scale.y", finiteOrZero (h));
    setFloatProperty (record, "transform.orientation", finiteOrZero (orientation));
    setIntProperty (record, "isSelected", selected ? 1 : 0);
    setNestedSetProperty (parent, key, record);
}

void SxPlacement::loadFromPropertySet (const juce::PropertySet& parent, const juce::String& key, SxSize Q, int kind)
{
    SxPropertySet record;
    getNestedSetProperty (parent, key, record); // a missing record reads as zeros

    double cx = readFinite (record, "transform.center.x"), cy = readFinite (record, "transform.center.y");
    double w = readFinite (record, "transform.scale.x"), h = readFinite (record, "transform.scale.y");
    const double angle = readFinite (record, "transform.orientation");
    const double ow = readFinite (record, "origImageSize.x"), oh = readFinite (record, "origImageSize.y");
    const bool isSelected = record.getIntValue ("isSelected", 0) != 0;
    const double qw = Q.width, qh = Q.height;

    // The stored image is fitted whole and centred. From 1000 x 500 into 500 x 500, m is 0.5 and
    // cy gains (500 - 250) / 2 = 125, so the old middle, 250, lands on 250 again.
    if (kind != 1 && ow != 0.0 && oh != 0.0)
    {
        const double m = std::min (qw / ow, qh / oh);
        w *= m;
        h *= m;
        cx = cx * m + (qw - ow * m) * 0.5;
        cy = cy * m + (qh - oh * m) * 0.5;
    }
    else
    {
        // Kind 1, and records without an original size, are read as 1000-unit values. Kind 1
        // undoes the scaling done on saving: 250 in an image 2000 wide is 500 again.
        const double fx = qw / 1000.0, fy = qh / 1000.0;
        switch (kind)
        {
            case 1: cx *= fx; w *= fx; cy *= fy; h *= fy; break;
            case 2: case 3:
            {
                // For 2000 x 1000 kind 2 scales by 2 and kind 3 by 1, both from the origin.
                const double m = kind == 2 ? std::max (fx, fy) : std::min (fx, fy);
                cx *= m; cy *= m; w *= m; h *= m;
                break;
            }
            case 4:
            {
                // As kind 3, but the 1000-unit square is centred: in 2000 x 1000, cx moves by 500
                // and cy by 0.
                const double m = std::min (fx, fy);
                cx = cx * m + (qw - 1000.0 * m) * 0.5;
                cy = cy * m + (qh - 1000.0 * m) * 0.5;
                w *= m;
                h *= m;
                break;
            }
            default: break;
        }
    }

    center = { finiteOrZero (cx), finiteOrZero (cy) };
    size = { finiteOrZero (w), finiteOrZero (h) };
    orientation = angle;
    selected = isSelected;
    updateCorners();
}
