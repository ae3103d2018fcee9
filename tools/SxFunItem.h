#pragma once
// One placed picture of an effect layer: a placement with the picture's
// name, the per-item button flags, the lock and free-aspect flags, and a
// flat stored form relative to the document's photo.
#include "core/SxPlacement.h"
#include "ui/kit/base/SxControlChangedCallback.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class GenericAppDocument;
class SxCallOutBox;
class SxComponent;
class SxImageRgbaBytes;
class SxPanelComponent;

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

    /** Makes the edit panel (320 x 320, framed or not) once and fills it. */
    virtual void buildEditPanel();
    virtual SxPoint getEditPanelSize() const { return { 320.0f, 320.0f }; }
    /** Adds the item's controls to content; nothing here. */
    virtual void fillEditPanel (SxComponent* content) {}
    /** 150 image pixels high per 1024 pixels of the photo's larger side, in
        the picture's aspect; (0, 0) without a picture or a document image. */
    virtual SxPoint getInitialSize() const;
    virtual void itemWasPlaced() {}
    /** The tools' click on the item without moving it. */
    virtual void itemClicked (const juce::MouseEvent&) {}
    virtual void itemWasRemoved() {}
    /** Shows the edit call-out from a posted message (never inside the
        caller's mouse handler). */
    virtual void openEditMenu();
    /** The call-out's dismissal: it is freed and editPanelClosed follows. */
    void controlChanged (juce::Component* source) override;
    /** Nothing before the panel is built or without a document. */
    virtual void showEditCallOut();
    virtual void toggleLock() { isCurrentlyLocked = ! isCurrentlyLocked; }
    /** True when the main component is at least the panel height + 150 high. */
    virtual bool fitsEditPanel() const;
    virtual void editPanelClosed() {}
    /** Refreshes the panel's bound controls; takes the main document when unset. */
    virtual void prepareEditPanel();
    virtual void editPanelWillShow() {}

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

    /** The edit panels' pictures, listed once for the process in three
        parallel lists (name, size in bytes, PNG data). */
    struct EmbeddedImages
    {
        juce::StringArray names;
        juce::Array<int> sizes;
        juce::Array<const void*> data;
        juce::OwnedArray<juce::MemoryBlock> blocks; ///< holds the bytes data points into
    };
    static const EmbeddedImages& getEmbeddedImages();

    SxPanelComponent* getEditPanel() const noexcept { return editPanel.get(); }
    SxCallOutBox* getEditCallOut() const noexcept;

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
    /** Only while buildEditPanel runs (then the panel owns it). */
    SxComponent* editContent = nullptr;
    /** Controls of the panel that prepareEditPanel refreshes (owned by the panel). */
    std::vector<juce::Component*> editControls;

private:
    void releaseOwnImage() noexcept;
    void closeEditCallOut();

    std::unique_ptr<SxPanelComponent> editPanel;
    juce::Component::SafePointer<SxCallOutBox> editCallOut;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SxFunItem)

    JUCE_DECLARE_NON_COPYABLE (SxFunItem)
};
