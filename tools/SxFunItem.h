#pragma once
// One placed picture of an effect layer: a placement with the picture's
// name, the per-item button flags, the lock and free-aspect flags, and a
// flat stored form relative to the document's photo.
#include "core/SxPlacement.h"
#include "ui/kit/base/SxControlChangedCallback.h"

#include <juce_core/juce_core.h>

class GenericAppDocument;
class SxImageRgbaBytes;

/** A placed item. Owned by its effect layer (often by value); the placement
    tools edit it in place. The picture is deleted with the item when
    ownsImage is set. */
class SxFunItem : public SxPlacement,
                  public SxControlChangedCallback
{
public:
    /** A 1 x 1 placement at the origin with the default flags. */
    SxFunItem();
    ~SxFunItem() override;

    /** Copies placement, document, file name and flags; the picture is
        duplicated when other owns its own, else shared. */
    virtual void copyFrom (const SxFunItem& other);
    /** A new default item of the same class. */
    virtual SxFunItem* createEmpty() const { return new SxFunItem(); }
    virtual void restoreFrom (const juce::PropertySet& set) { loadFromPropertySet (set, nullptr); }

    virtual void toggleLock() { isCurrentlyLocked = ! isCurrentlyLocked; }

    using SxPlacement::loadFromPropertySet;
    using SxPlacement::saveToPropertySet;

    /** Writes the flat keys (centre and size in pixels of the current source
        image, whose size is stored beside them). */
    virtual void saveToPropertySet (juce::PropertySet& set, int* unused) const;
    /** Reads the flat keys, mapping centre and size from the stored image size
        to the current one (by the smaller ratio; the centre also centred).
        A stored size of 0, or no current source image, keeps the stored values
        as they are. Corners are not recomputed: owners call updateCorners. */
    virtual void loadFromPropertySet (const juce::PropertySet& set, int* unused);

    virtual juce::String getTypeName() const { return "FunItem"; }
    virtual SxImageRgbaBytes* getImage() const noexcept { return image; }

    void controlChanged (juce::Component*) override {}

    GenericAppDocument* document = nullptr; ///< not owned
    juce::String placementImageFileName;
    SxImageRgbaBytes* image = nullptr; ///< one reference held when ownsImage
    bool ownsImage = true;
    bool hasEditPanel = false;
    bool showEditButton = false;
    bool showLockButton = false;
    bool showDeleteButton = true;
    bool showDuplicateButton = false;
    bool showResetButton = false;
    bool isCurrentlyLocked = false;
    bool framedEditPanel = true;
    bool isFreeFormAspect = false;

private:
    void releaseOwnImage() noexcept;

    JUCE_DECLARE_NON_COPYABLE (SxFunItem)
};
