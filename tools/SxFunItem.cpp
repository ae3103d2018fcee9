#include "tools/SxFunItem.h"

#include "core/GenericAppComponent.h"
#include "core/SxGeometry.h"
#include "core/SxImageRgbaBytes.h"
#include "core/SxPropertySet.h"

#include <cmath>

namespace
{
SxSize currentSourceSize()
{
    if (auto* app = GenericAppComponent::getInstance())
        if (auto* source = app->getSourceImage())
            return { (float) source->getWidth(), (float) source->getHeight() };
    return {};
}

/** Stored numbers come from files: a missing or non-finite value gives the default. */
double readFinite (const juce::PropertySet& set, const juce::String& key, double fallback)
{
    const double v = set.getDoubleValue (key, fallback);
    return std::isfinite (v) ? v : fallback;
}
} // namespace

SxFunItem::SxFunItem()
{
    size = { 1.0f, 1.0f };
}

SxFunItem::~SxFunItem()
{
    releaseOwnImage();
}

void SxFunItem::releaseOwnImage() noexcept
{
    if (ownsImage && image != nullptr)
        image->decRef();
    image = nullptr;
}

void SxFunItem::copyFrom (const SxFunItem& other)
{
    if (&other == this)
        return;

    static_cast<SxTransform&> (*this) = static_cast<const SxTransform&> (other);
    document = other.document;
    placementImageFileName = other.placementImageFileName;

    releaseOwnImage();
    ownsImage = other.ownsImage;
    image = other.ownsImage ? SxImageRgbaBytes::duplicate (other.image) : other.image;

    hasEditPanel = false;
    showEditButton = other.showEditButton;
    showLockButton = other.showLockButton;
    showDeleteButton = other.showDeleteButton;
    showDuplicateButton = other.showDuplicateButton;
    showResetButton = other.showResetButton;
    isCurrentlyLocked = other.isCurrentlyLocked;
    framedEditPanel = other.framedEditPanel;
    isFreeFormAspect = other.isFreeFormAspect;
}

void SxFunItem::saveToPropertySet (juce::PropertySet& set, int*) const
{
    const auto imageSize = currentSourceSize();
    auto finiteOrZero = [] (double v) {
        return std::isfinite (v) ? v : 0.0;
    };

    if (placementImageFileName.isNotEmpty())
        set.setValue ("placementImageFileName", placementImageFileName);
    set.setValue ("imageSize.x", (double) imageSize.width);
    set.setValue ("imageSize.y", (double) imageSize.height);
    set.setValue ("scaleX", finiteOrZero (size.width));
    set.setValue ("scaleY", finiteOrZero (size.height));
    set.setValue ("centerX", finiteOrZero (center.x));
    set.setValue ("centerY", finiteOrZero (center.y));
    set.setValue ("orientation", finiteOrZero (orientation));
    set.setValue ("isCurrentlyLocked", isCurrentlyLocked);
    set.setValue ("isFreeFormAspect", isFreeFormAspect ? 1 : 0);
}

void SxFunItem::loadFromPropertySet (const juce::PropertySet& set, int*)
{
    placementImageFileName = set.getValue ("placementImageFileName", juce::String());

    const SxSize saved { (float) readFinite (set, "imageSize.x", 0.0), (float) readFinite (set, "imageSize.y", 0.0) };
    const SxSize current = currentSourceSize();

    SxPoint storedSize { (float) readFinite (set, "scaleX", 0.0), (float) readFinite (set, "scaleY", 0.0) };
    SxPoint storedCentre { (float) readFinite (set, "centerX", 0.0), (float) readFinite (set, "centerY", 0.0) };

    // Without the photo the item was saved over (or without one now) there is
    // no ratio to apply: the stored pixels are the best guess.
    const bool rescale = saved.width > 0.0f && saved.height > 0.0f && current.width > 0.0f && current.height > 0.0f;
    if (rescale)
    {
        scalePointBetweenSizes (storedSize, current, saved, 3);
        scalePointBetweenSizes (storedCentre, current, saved, 4);
    }

    size = { storedSize.x, storedSize.y };
    center = storedCentre;
    orientation = readFinite (set, "orientation", 0.0);
    isCurrentlyLocked = set.getBoolValue ("isCurrentlyLocked", false);
    isFreeFormAspect = set.getIntValue ("isFreeFormAspect", 1) != 0;
}
