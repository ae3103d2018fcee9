#pragma once
// Bakes recipes into built-in preset files: the real layers made with seeded
// defaults, the recipe's settings applied, one render so the record lists
// fill, the stack state, then a full-size render for the preview.
#include "content/PresetRecipe.h"
#include "content/bake/PresetBakeHost.h"
#include "core/SxPropertySet.h"
#include "core/SxSmartPtr.h"

class LayerManager;
class SxImageRgbaBytes;

namespace sx::content
{
struct BakedPreset
{
    /** The whole preset file. */
    juce::MemoryBlock file;
    /** The stored look, its SHA-256 in hex. */
    SxPropertySet look;
    juce::String lookHash;
};

class PresetBaker
{
public:
    /** photo: the sample the presets render (not owned); picturesPack: the
        pack whose items the recipes name. */
    PresetBaker (const juce::File& picturesPack, SxImageRgbaBytes* photo);
    ~PresetBaker();

    /** False with the problem (recipe and line) for an unknown layer or
        setting, or a file name setting naming no pack item. */
    bool bake (const PresetRecipe& recipe, BakedPreset& result, juce::String& problem);

    /** The full-size render of a stored look restored into a fresh stack
        after one render at the document's scale, as a loaded preset is first
        shown and then saved (count 1). */
    SxImageRgbaBytes* renderLook (const SxPropertySet& look);
    /** The full-size render of the stack the last bake built (count 1). */
    SxImageRgbaBytes* renderBakedStack();

    /** Registers the effect prototypes once per process, in the product's order. */
    static void registerLayerTypes();
    /** The seed of the defaults of a recipe's layer at index (from 1). */
    static juce::int64 seedFor (const PresetRecipe& recipe, int index);

private:
    void resetStack (LayerManager& stack);
    SxImageRgbaBytes* renderFull (LayerManager& stack);

    SxRef<SxImageRgbaBytes> photo;
    PresetBakeHost host;
    std::unique_ptr<LayerManager> stack;
};

/** Our sample photo, 1024 x 1024, that every built-in preset is baked on (count 1). */
SxImageRgbaBytes* makeBakePhoto();

/** The SHA-256 of a look's plain stream, in hex. */
juce::String hashLook (const SxPropertySet& look);
} // namespace sx::content
