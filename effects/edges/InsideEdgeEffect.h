#pragma once
// The "Photo Edge" layer: cuts the picture to a torn edge. The edge is the
// union of one or two transfer records' masks, laid over the picture by an
// edge placement that follows the item the placement tool edits; where it is
// clear the picture becomes transparent and the paper shows through. Base of
// the "Outside Edge" and "Color Edge" layers.
#include "core/SxEllipse.h"
#include "core/SxImageAlphaByte.h"
#include "core/SxImageRgbaBytes.h"
#include "core/SxSmartPtr.h"
#include "effects/edges/EdgeCompositeTransfer.h"
#include "layers/Layer.h"
#include "tools/SxEllipseToolCallback.h"
#include "tools/SxFunItem.h"
#include "tools/SxFunStuffPlacementToolCallback.h"
#include "ui/kit/base/SxComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class GenericImageList;
class SxComponent;
class SxMainTabComponent;

/** Stays outside any namespace: its plain class name is its stored class key. */
class InsideEdgeEffect : public Layer,
                         public SxEllipseToolCallback,
                         public SxFunStuffPlacementToolCallback
{
public:
    InsideEdgeEffect();
    ~InsideEdgeEffect() override;

    /** The ten colours the randomisation draws the edge colour from. */
    static const juce::uint32 edgeColorTable[10];

    //==============================================================================
    /** A pick from the user-edge list. */
    void loadUserContent (GenericImageList* list, int index) override;
    Layer* clone() override;
    void deleteControls() override;
    void initParameters() override;
    void resetParameters() override {}
    void randomize() override;
    juce::String getDisplayName() override { return "Photo Edge"; }
    juce::Component* createToolPanel() override { return panelComponent; }
    void createAdjustPanel() override;
    /** The settings page scrolls, as the edge pages outgrow the panel. */
    bool getPanelPageOption() override { return true; }
    void controlChanged (juce::Component* sender) override;
    void updateControls() override;
    void saveParameters (SxPropertySet& set, const LayerSaveOptions* options, int index) override;
    void loadParameters (const SxPropertySet& set, const LayerSaveOptions* options, int index) override;
    void setSourceImage (SxImageRgbaBytes* image, bool flag) override;
    void clearSourceImage() override;
    void mapToImageSize (SxImageRgbaBytes* newImage, SxImageRgbaBytes* oldImage) override;
    void mapFromImageSize (SxImageRgbaBytes* newImage, SxImageRgbaBytes* oldImage) override;
    void render (LayerRenderContext& context) override;
    SxImageRgbaBytes* getRenderedImage (LayerRenderContext& context) override;
    /** Tells the layers above that a photo edge lies below, as a render does. */
    void lastResultReused (LayerRenderContext& context) override;
    /** "[" and "]" push an undo snapshot and are consumed. */
    bool keyPressed (const juce::KeyPress& key) override;

    //==============================================================================
    // Detail ellipses: stored and rescaled with the layer, read by no edge render.
    void deselectEllipses();
    void ellipsesChanged() override;
    std::vector<SxDetailEllipse>& getEllipses() override { return ellipses; }
    bool usesEllipseTool() const { return true; }

    //==============================================================================
    /** A new record with all fields 0, owned by the caller. */
    virtual EdgeCompositeTransfer* createTransfer() { return new EdgeCompositeTransfer(); }
    virtual juce::String getUserTableName() { return "UserInsideEdges"; }

    // Placement
    std::vector<SxFunItem*>& getPlacedItems() { return placedItems; }
    /** The edge placement follows the handle item's change from previous to
        newItem; with notify, a change notice. */
    void placedItemsChanged (const SxTransform& newItem, const SxTransform& previous, bool notify);
    void resetPlacedItem();
    /** Moves the edge and its handle item to this geometry (no change notice). */
    void setEdgePlacement (SxPoint centre, SxSize size, double orientation);

    // Tool callback
    void itemChanged (SxFunStuffPlacementTool* tool, SxFunItem* item, const SxPlacement& previous,
                      const SxKernelRect& dirtyArea, bool final) override;
    std::vector<SxFunItem*>& getItems (SxFunStuffPlacementTool*) override { return getPlacedItems(); }
    void resetItem (SxFunItem*) override { resetPlacedItem(); }
    /** Draws nothing: the layer offers no preview over the document. */
    void paintItemExtras (SxFunStuffPlacementTool*, juce::Graphics&, GenericAppDocument*) override {}

    //==============================================================================
    // Rendering steps
    /** Seeds the shared generator from the seed and fills an empty record list. */
    virtual void ensureTransfers();
    /** Builds the cached edge mask (the records' masks joined by a screen)
        when there is none of the cached result's size and the render's
        picture set. */
    virtual void buildEdgeMask (LayerRenderContext& context);
    /** An all-zero mask of the cached result's size with the cached edge mask
        drawn through the edge placement; null without either. The last one is
        kept and handed out again while the edge mask and the placement stay
        the same (previews re-render for changes below or of the colour). */
    SxRef<SxImageAlphaByte> placedEdgeMask();
    /** Forgets the kept placed mask. */
    void dropPlacedMask() noexcept
    {
        placedMask = {};
        placedFrom = {};
    }
    virtual SxImageRgbaBytes* copyResultToOutput (LayerRenderContext& context, const SxKernelRect& rect);

    //==============================================================================
    /** Stores the current edge as a user edge (rows already there stay); false,
        with neither table changed, when the store fails. */
    bool storeUserEdge();
    bool removeUserEdge();
    /** Step one of a pick: the seed and the exact records of the stored entry
        at index of the user table (nothing else changes); an index outside
        the table does nothing. */
    void pickUserEdge (int index);

    //==============================================================================
    std::vector<SxDetailEllipse> ellipses;
    float detailBrushSize = 0.65f;
    /** Shared with the renders that work on a copy; replaced whole, never
        changed in place once a render may hold them. */
    std::vector<std::shared_ptr<EdgeCompositeTransfer>> transfers;
    /** The one way to change the record list beside a render. */
    void replaceRecords (std::vector<std::shared_ptr<EdgeCompositeTransfer>> records);
    /** The records as they stand, for a render or a save to work on. */
    std::vector<std::shared_ptr<EdgeCompositeTransfer>> takeRecords() const;
    SxRef<SxImageRgbaBytes> cachedResult;
    GenericImageList* userEdgeList = nullptr; ///< not owned; null without panel
    juce::uint32 edgeColor = 0;
    float edgeColorStrength = 1.0f;
    SxRef<SxImageAlphaByte> cachedEdgeMask;
    /** Which picture set the cached edge mask was built from: a full-size
        render never reuses a preview's mask, even of the same size. */
    bool edgeMaskFromFullSet = false;
    int style = 0; ///< "detailStyle": the outside edge's colour style
    float seed = 0.0f;
    SxFunItem edgePlacement;
    SxFunItem handleItem;
    std::vector<SxFunItem*> placedItems;

protected:
    /** Releases the cached edge mask and empties the record list. */
    void dropRecords();
    /** The list's generation when it is empty, else -1. */
    juce::int64 emptyRecordsGeneration() const;
    /** count new records from the shared generator, kept unless the list was
        replaced since generation. */
    void drawRecords (int count, juce::int64 generation);
    std::vector<std::shared_ptr<EdgeCompositeTransfer>> readRecords (const SxPropertySet& set);
    static void writeRecords (SxPropertySet& set, const std::vector<std::shared_ptr<EdgeCompositeTransfer>>& records);
    /** The shared part of the three layers' render: the cached result as a
        copy of the image below; false when there is nothing to render into. */
    bool beginRender (LayerRenderContext& context);
    /** beginRender without the copy: the cached result of the right size. */
    bool prepareResult (LayerRenderContext& context);
    /** Re-renders when stale; the shared part of every getRenderedImage. */
    void renderIfStale (LayerRenderContext& context);
    void reportEdit();
    /** The subclasses' getRenderedImage: re-rendered when stale, then
        copyResultToOutput inside the clipped rectangle; the cached result is
        dropped after a full-size render. "InsideEdge_Created" is not touched. */
    SxImageRgbaBytes* renderedOverBelow (LayerRenderContext& context);
    /** The image below with the cached result over it at the layer opacity. */
    SxImageRgbaBytes* layCachedOverBelow (LayerRenderContext& context, const SxKernelRect& rect);
    /** Called at the start of a render: no lay is made yet. */
    void forgetLaidOutput() noexcept { laid = {}; }
    /** Called by a render that laid its result over the picture below
        straight into the output, leaving the cached result unfilled. */
    void noteLaidOutput (const LayerRenderContext& context) noexcept;
    /** The output as the last render laid it when this is that very lay;
        otherwise layCachedOverBelow, the cached result first made by
        fillResult when a render left it unfilled (a new opacity lays the
        result again without a render). */
    SxImageRgbaBytes* layResultOverBelow (LayerRenderContext& context, const SxKernelRect& rect,
                                          const std::function<void()>& fillResult);
    /** The Adjust tab head, then the caller's rows, then the random row and
        the user-edge list at listY. */
    SxMainTabComponent* beginAdjustPanel();
    void finishAdjustPanel (SxMainTabComponent& page, int listY);

    /** The photo the placement and ellipses are stored against. */
    SxSize sourceSize() const;

    SxComponent* randomAddRemoveRow = nullptr;
    /** The handle item as last followed. */
    SxTransform lastHandle;
    /** The last placed mask, the edge mask it came from and its placement. */
    SxRef<SxImageAlphaByte> placedMask;
    SxRef<SxImageAlphaByte> placedFrom; ///< held, so its address names it
    SxTransform placedWith;
    /** Held only while the record list is copied or swapped, so a save on the
        message thread never waits for a render. */
    juce::CriticalSection recordsLock;
    juce::int64 recordsGeneration = 0;
    /** What a render laid straight into the output: the picture below, the
        area and the opacity. */
    struct LaidOutput
    {
        bool pending = false;        ///< the output holds it, not yet handed out
        bool resultUnfilled = false; ///< the cached result was not written
        const SxImageRgbaBytes* below = nullptr;
        SxKernelRect area;
        float opacity = 0.0f;
    };
    LaidOutput laid;

private:
    void centrePlacementOn (const SxImageRgbaBytes* image, float fraction);

    JUCE_DECLARE_NON_COPYABLE (InsideEdgeEffect)
};
