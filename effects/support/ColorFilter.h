#pragma once
// "Prismal": every pixel of the image below mapped through a lookup image
// chosen from a built-in set; the layer opacity is the lookup's strength.
#include "core/SxImageRgbaBytes.h"
#include "core/SxLookupGrading.h"
#include "core/SxSmartPtr.h"
#include "effects/support/SupportEffectLayerBase.h"

class GenericImageList;

class ColorFilter : public SupportEffectLayerBase
{
public:
    ColorFilter();
    ~ColorFilter() override = default;

    /** A pick stores the lookup name at the same index of the lookup set;
        an index outside the set is ignored. */
    void loadUserContent (GenericImageList* list, int index) override;
    Layer* clone() override { return new ColorFilter(); }
    void deleteControls() override;
    void initParameters() override { SupportEffectLayerBase::randomize(); }
    void randomize() override;
    juce::String getDisplayName() override { return "Prismal"; }
    void createAdjustPanel() override;
    void updateControls() override;
    void saveParameters (SxPropertySet& set, const LayerSaveOptions* options, int index) override;
    void loadParameters (const SxPropertySet& set, const LayerSaveOptions* options, int index) override;
    void render (LayerRenderContext& context) override;
    /** The whole output image, rendered when stale; no compositing after it. */
    SxImageRgbaBytes* getRenderedImage (LayerRenderContext& context) override;

    virtual juce::String getThumbnailSetName() const { return "Thumbnail_Ostlen_Generic"; }
    virtual juce::String getLookupSetName() const { return "Ostlen_Generic"; }

    /** The named lookup image of the set (a new buffer), or null when the
        name is not an item of the set or does not decode. */
    SxImageRgbaBytes* loadLookupImage() const;

    juce::String imageFileName { "LUT_1" };
    /** Stored and randomised; the picture does not depend on it. */
    float strength = 1.0f;

protected:
    /** Black & White recolours the lookup image here. */
    virtual void prepareLookup (SxImageRgbaBytes& lookup) {}
    /** What prepareLookup depends on; empty when it changes nothing. The
        recoloured lookup is kept while this stays the same. */
    virtual juce::String lookupPreparation() const { return {}; }
    void addImageList (const juce::String& bounds);

    GenericImageList* imageList = nullptr; ///< owned by the panel

private:
    /** The named lookup image, decoded once per name and pack, recoloured
        once per preparation. */
    SxRef<SxImageRgbaBytes> preparedLookup();
    /** The prepared lookup's table for a picture of that many pixels, laid
        out once per prepared lookup, or null for a picture too small to gain
        by it. */
    const sx::LookupGradingTable* tableFor (const SxImageRgbaBytes& lookup, size_t pixels);

    SxRef<SxImageRgbaBytes> decodedLookup, recolouredLookup;
    juce::String decodedLookupKey, recolouredLookupKey;
    sx::LookupGradingTable lookupTable;
    juce::String tableKey;

    JUCE_DECLARE_NON_COPYABLE (ColorFilter)
};
