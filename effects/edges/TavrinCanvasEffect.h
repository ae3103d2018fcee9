#pragma once
// The "Canvas" layer: the paper or film under every picture. It passes the
// photo through unchanged in the layer pass and, after every layer has
// rendered, lays the finished picture over its paper and embosses the
// paper's surface texture over the result.
#include "core/SxImageAlphaByte.h"
#include "core/SxImageRgbaBytes.h"
#include "effects/edges/CanvasKernels.h"
#include "effects/edges/CompositeTransferRecord.h"
#include "effects/edges/OutsideEdgeCompositeTransfer.h"
#include "layers/Layer.h"
#include "tools/SxFunItem.h"
#include "ui/kit/base/SxCustomImageComponentCallback.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <vector>

class GenericImageList;
class SxLabelSegmentController;
class SxLabelSlider;
class SxLabelImageListSlider;
class SxLabelColorPicker;
class SxColorChipSelectionSlider;
class SxComponent;
class SxMainTabComponent;

/** One per document, directly above the photo layer. Stays outside any
    namespace: its plain class name is its stored class key. */
class TavrinCanvasEffect : public Layer,
                           public SxCustomImageComponentCallback,
                           public juce::ComponentListener
{
public:
    TavrinCanvasEffect();
    ~TavrinCanvasEffect() override;

    //==============================================================================
    /** A surface texture pick or a custom paper pick. */
    void loadUserContent (GenericImageList* list, int index) override;
    Layer* clone() override;
    void deleteControls() override;
    void initParameters() override;
    void randomize() override;
    void randomizeAll() override;
    juce::String getDisplayName() override { return "Canvas"; }
    juce::String getPresetFolderName() override { return "Canvas"; }
    juce::Component* createToolPanel() override;
    void createAdjustPanel() override;
    void controlsShown() override;
    void controlChanged (juce::Component* sender) override;
    void updateControls() override;
    void saveParameters (SxPropertySet& set, const LayerSaveOptions* options, int index) override;
    void loadParameters (const SxPropertySet& set, const LayerSaveOptions* options, int index) override;
    void setSourceImage (SxImageRgbaBytes* image, bool flag) override;
    void mapToImageSize (SxImageRgbaBytes* newImage, SxImageRgbaBytes* oldImage) override;
    void mapFromImageSize (SxImageRgbaBytes* newImage, SxImageRgbaBytes* oldImage) override;
    bool isCanvasLayer() override { return true; }

    //==============================================================================
    void render (LayerRenderContext& context) override;
    /** Renders when needed, resets "InsideEdge_Created" and hands up the image below. */
    SxImageRgbaBytes* getRenderedImage (LayerRenderContext& context) override;
    /** Resets "InsideEdge_Created", as a render does. */
    void lastResultReused (LayerRenderContext& context) override;
    bool rendersWhenHidden() override { return true; }
    bool hasFinishingPass() override { return true; }
    /** The paper with the finished picture over it, embossed. */
    SxImageRgbaBytes* finishingPass (LayerRenderContext& context) override;

    //==============================================================================
    // Custom image slot
    void customImageChanged (SxImageRgbaBytes* image, const juce::String& path) override;
    void customImageRemoved() override;
    // The random row's moves place the custom papers list below it.
    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;

    //==============================================================================
    // Placed items (the canvas offers no tool; its one item covers the image)
    std::vector<SxFunItem*>& getPlacedItems() noexcept { return placedItems; }
    void placedItemsChanged (bool notify);
    void resetPlacementItem();

    //==============================================================================
    /** Stores the current canvas as a custom paper (replacing one of the same
        seed); false, with the tables unchanged, when the store fails. */
    bool storeCustomPaper();
    /** Removes the custom paper of the current seed. */
    bool removeCustomPaper();
    /** The table of custom papers (its "_Data" twin holds their settings). */
    static const char* const customPapersTable;

    /** The film's surface texture item group and its thumbnails. */
    static const char* const paperTextureGroup;
    /** The surface texture of a new canvas (an item of paperTextureGroup). */
    static const char* const defaultSurfaceTexture;

    //==============================================================================
    SxFunItem placementItem;
    std::vector<SxFunItem*> placedItems;
    SxImageAlphaByte* reliefMask = nullptr; ///< one reference held; null without a surface texture
    float reliefScale = 1.0f;
    float seed = 0.0f;
    juce::uint32 backgroundColor = 0;
    float backgroundColorStrength = 1.0f;
    juce::String ripBumpMaskFileName;
    float ripBumpMaskStrength = 0.0f;
    int imageStyleMode = 0; ///< 0 colour, 1 film, other: no fill
    float edgeColorStrength = 0.0f;
    juce::uint32 edgeColor = 0;
    float textureColorStrength = 0.0f;
    juce::uint32 textureColor = 0;
    float scratchColorStrength = 0.0f;
    juce::uint32 scratchColor = 0;
    int edge1CompositeMode = 0;   ///< stored; no render step reads it
    int edge2CompositeMode = 0;   ///< the film's second edge blend
    int scratchCompositeMode = 0; ///< stored; no render step reads it
    std::vector<OutsideEdgeCompositeTransfer> edgeList1, edgeList2;
    std::vector<CompositeTransferRecord> textureList, scratchList;
    GenericImageList* customPapersList = nullptr; ///< not owned
    SxImageRgbaBytes* paperImage = nullptr;       ///< one reference held
    juce::int64 paperFill = -1;                   ///< the colour word the paper holds all over, -1 when none

    // Panel controls: valid between createAdjustPanel and deleteControls.
    SxLabelSegmentController* styleControl = nullptr;
    SxComponent* styleRow = nullptr;
    SxLabelSlider* backgroundStrengthSlider = nullptr;
    SxLabelImageListSlider* surfaceTextureSlider = nullptr;
    SxLabelColorPicker* backgroundColorChip = nullptr;
    SxColorChipSelectionSlider* edgeColorSlider = nullptr;
    SxColorChipSelectionSlider* textureColorSlider = nullptr;
    SxColorChipSelectionSlider* scratchColorSlider = nullptr;
    SxComponent* randomAddRemoveRow = nullptr;

    /** The adjust page, or null before the panel is built. */
    SxMainTabComponent* getAdjustPage() const noexcept;

protected:
    /** Hooks with empty bodies; the render calls the second one first. */
    virtual void customImageHook() {}
    virtual void beforeRenderHook (LayerRenderContext&) {}

private:
    /** The record lists and the modes drawn with them: what a film render
        reads and fills, taken and handed back whole. */
    struct FilmRecords
    {
        std::vector<OutsideEdgeCompositeTransfer> edgeList1, edgeList2;
        std::vector<CompositeTransferRecord> textureList, scratchList;
        int edge1CompositeMode = 0, edge2CompositeMode = 0, scratchCompositeMode = 0;
        juce::int64 generation = 0;
    };
    FilmRecords takeFilmRecords() const;
    /** The lists and modes become records' (a render's are kept only when
        nothing replaced the lists since it took them). */
    void putFilmRecords (FilmRecords records, bool fromRender);

    void emptyRecordLists();
    void layOutStyleRows (bool building);
    void reportEdit();
    void renderFilm (const LayerRenderContext& context);
    void renderRelief (const LayerRenderContext& context);
    void resetPlacementTo (const SxImageRgbaBytes* image);
    void releaseRenderImages() noexcept;

    /** Held only while the lists are copied or swapped, so a save on the
        message thread never waits for a render. */
    juce::CriticalSection recordsLock;
    juce::int64 recordsGeneration = 0;

    // The decoded surface texture, kept while its name stays: the pack is
    // read-only, and decoding it was most of a preview's relief work.
    SxRef<SxImageAlphaByte> surfaceTexture;
    juce::String surfaceTextureName;
    // What the relief mask was tiled from, so a render with the same texture,
    // size and scale keeps it as it is.
    SxRef<SxImageAlphaByte> reliefTiledFrom;
    double reliefTileScale = 0.0;
    // The relief's lighting table, rebuilt only when the depth, the scale or the size change.
    ReliefWeights reliefWeights;

    JUCE_DECLARE_NON_COPYABLE (TavrinCanvasEffect)
};
