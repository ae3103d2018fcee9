#pragma once
// What the "Texture" and "Scratches" layers share: one to three seeded
// transfer records merged into a cached mask at the output size, which
// changes the picture in one of seven colour styles; a personal list of
// stored textures in the key/value store. The two layers differ only in the
// kind they hand to this base.
#include "core/SxImageAlphaByte.h"
#include "core/SxSmartPtr.h"
#include "core/SxTextureStyles.h"
#include "effects/edges/CompositeTransferRecord.h"
#include "effects/edges/EdgeTransferMasks.h"
#include "effects/support/SupportEffectLayerBase.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class GenericImageList;
class SxColorPickerStandAlone;
class SxComponent;
class SxLabelComboBox;

/** Which pictures, stored list, record count and merge make a texture layer. */
struct TextureLayerKind
{
    const char* displayName;
    const char* userTable;
    void (*randomizeRecord) (CompositeTransferRecord&);
    SxImageAlphaByte* (*buildRecordMask) (const CompositeTransferRecord&, const LayerRenderContext&);
    void (*readRecord) (CompositeTransferRecord&, const juce::PropertySet&, const juce::String&);
    void (*writeRecord) (const CompositeTransferRecord&, juce::PropertySet&, const juce::String&);
    /** A fresh list holds trunc (r x maxRecords + 1) records. */
    int maxRecords;
    sx::edges::MergeRule merge;
};

/** The colour styles; the panel offers the first four. */
enum TextureColorStyle
{
    textureMaskStyle = 0,
    textureColorStyle = 1,
    textureNegativeStyle = 2,
    textureDifferenceStyle = 3
};

/** Base of TextureEffect and ScratchEffect; never placed in a stack itself.
    The layer opacity plays no part: "Layer Opacity" on its page sets
    strength. Renders run under globalRenderLock; the panel on the message
    thread. */
class TextureLayerBase : public SupportEffectLayerBase,
                         public juce::ComponentListener
{
public:
    explicit TextureLayerBase (const TextureLayerKind& kind);
    ~TextureLayerBase() override;

    /** A pick from the personal list. */
    void loadUserContent (GenericImageList* list, int index) override;
    void deleteControls() override;
    void initParameters() override;
    void randomize() override;
    juce::String getDisplayName() override { return kind.displayName; }
    void createAdjustPanel() override;
    void controlChanged (juce::Component* sender) override;
    void updateControls() override;
    void saveParameters (SxPropertySet& set, const LayerSaveOptions* options, int index) override;
    void loadParameters (const SxPropertySet& set, const LayerSaveOptions* options, int index) override;
    void mapToImageSize (SxImageRgbaBytes* newImage, SxImageRgbaBytes* oldImage) override;
    void mapFromImageSize (SxImageRgbaBytes* newImage, SxImageRgbaBytes* oldImage) override;
    void render (LayerRenderContext& context) override;
    /** The whole output, re-rendered when stale; opacity, rectangle and the
        context's flags are not used. */
    SxImageRgbaBytes* getRenderedImage (LayerRenderContext& context) override;

    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;
    /** Shows the colour picker in Color style only, at once or with the
        layout animation. */
    virtual void updateColorPickerVisibility (bool immediate);
    juce::String getUserTableName() const { return kind.userTable; }
    /** Seeds the shared generator from the seed and fills an empty record list. */
    virtual void ensureTransfers();
    /** Builds the cached mask unless one of the output's size from the same
        picture set is there. */
    virtual void buildTextureMask (const LayerRenderContext& context);

    //==============================================================================
    /** Stores the current texture (an entry of the same key stays); false,
        with neither table changed, when the store fails. */
    bool storeUserTexture();
    bool removeUserTexture();
    /** The seed and the stored records of entry index of the personal list;
        without its "_Data" row the next render draws records for that seed.
        An index outside the list does nothing. */
    void pickUserTexture (int index);
    /** Forgets the mask and the records (the next render draws new ones). */
    void dropRecords();
    /** The one way to change the record list beside a render. */
    void replaceRecords (std::vector<CompositeTransferRecord> records);
    /** The records as they stand, for a render or a save to work on. */
    std::vector<CompositeTransferRecord> takeRecords() const;

    SxImageAlphaByte* getTextureMask() const noexcept { return textureMask.get(); }
    GenericImageList* getImageList() const noexcept { return imageList; }
    SxColorPickerStandAlone* getColorPicker() const noexcept { return colorPicker; }

    std::vector<CompositeTransferRecord> transfers;
    float strength = 0.6f;
    float textureColorStrength = 1.0f;
    juce::uint32 textureColor = 0xffffffffu;
    int colorStyle = textureMaskStyle;

protected:
    const TextureLayerKind& kind;

private:
    std::vector<CompositeTransferRecord> readRecords (const SxPropertySet& set) const;
    void writeRecords (SxPropertySet& set) const;

    /** Held only while the record list is copied or swapped, so a save on the
        message thread never waits for a render. */
    juce::CriticalSection recordsLock;
    juce::int64 recordsGeneration = 0;
    SxRef<SxImageAlphaByte> textureMask;
    bool maskFromFullSet = false; ///< which picture set the mask was built from
    TextureStyleTables styleTables;                 ///< the renders'
    GenericImageList* imageList = nullptr;          ///< the page's
    SxColorPickerStandAlone* colorPicker = nullptr; ///< the style row's
    SxComponent* buttonContainer = nullptr;         ///< the page's
    SxLabelComboBox* styleCombo = nullptr;          ///< the style row's

    JUCE_DECLARE_NON_COPYABLE (TextureLayerBase)
};
