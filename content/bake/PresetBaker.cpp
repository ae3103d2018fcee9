/*
 * Builds a recipe's layers on a private stack over the sample photo, stores the stack's state as
 * the look, and encodes it with a full-size render as the preset file. Each layer starts from
 * defaults drawn with a seed taken from the recipe, so the same recipe gives the same defaults
 * again. The stack stays as built until the next bake, and a stored look can also be rendered on a
 * stack of its own, so the two pictures can be compared.
 */
#include "content/bake/PresetBaker.h"

#include "content/ContentLooks.h"
#include "content/ContentSha256.h"
#include "core/PresetFile.h"
#include "core/SxImageRgbaBytes.h"
#include "core/SxPixelWord.h"
#include "core/SxRandom.h"
#include "core/SxResourcePack.h"
#include "effects/edges/ColorEdgeEffect.h"
#include "effects/edges/EmulsionLiftOffEffect.h"
#include "effects/edges/InsideEdgeEffect.h"
#include "effects/edges/OutsideEdgeEffect.h"
#include "effects/edges/TavrinCanvasEffect.h"
#include "effects/support/AdjustImageEffect.h"
#include "effects/support/BlackWhiteEffect.h"
#include "effects/support/ColorFilter.h"
#include "effects/support/DreamyEffect.h"
#include "effects/support/DropShadowLayerEffect.h"
#include "effects/support/GrainEffect.h"
#include "effects/support/ScratchEffect.h"
#include "effects/support/TextureEffect.h"
#include "layers/LayerManager.h"
#include "layers/StaticImageLayer.h"

#include <cstring>

namespace sx::content
{
PresetBaker::PresetBaker (const juce::File& picturesPack, SxImageRgbaBytes* photoToUse)
    : photo (SxRef<SxImageRgbaBytes>::retain (photoToUse)), host (picturesPack, photoToUse),
      stack (std::make_unique<LayerManager>())
{
    registerLayerTypes();
}

// The layers were given the host as callback and the photo as source, so the stack goes while both
// still exist.
PresetBaker::~PresetBaker()
{
    stack.reset();
}

void PresetBaker::registerLayerTypes()
{
    // The same prototypes in the same order as the application, so class
    // keys and defaults match what a loaded preset makes.
    static const bool registered = [] {
        for (auto* prototype : std::initializer_list<Layer*> {
                 new TavrinCanvasEffect(), new InsideEdgeEffect(), new ColorEdgeEffect(), new OutsideEdgeEffect(),
                 new AdjustImageEffect(), new TextureEffect(), new ScratchEffect(), new ColorFilter(),
                 new BlackWhiteEffect(), new GrainEffect(), new DreamyEffect(), new DropShadowLayerEffect(),
                 new EmulsionLiftOffEffect() })
            registerLayerPrototype (prototype);
        return true;
    }();
    juce::ignoreUnused (registered);
}

juce::int64 PresetBaker::seedFor (const PresetRecipe& recipe, int index)
{
    // Stable across runs and machines: the string hash, not a pointer or a clock.
    // Unsigned, so the product wraps as the shipped seeds did instead of overflowing.
    const auto hash = (juce::uint64) (recipe.category + "/" + recipe.name).hashCode64();
    // Layers 1 and 2 get hash * 31 + 1 and hash * 31 + 2. Editing settings keeps the seeds, but
    // renaming the preset, changing its category or inserting a layer before others gives the
    // layers concerned new defaults.
    return (juce::int64) (hash * 31u + (juce::uint64) index);
}

// Leaves the stack with the photo as its only layer, which is why the recipe's own layers are
// counted from 1.
void PresetBaker::resetStack (LayerManager& s)
{
    s.clearLayers (true, true);
    s.setCallback (&host);
    auto* photoLayer = new StaticImageLayer();
    photoLayer->sourceImage = photo.get();
    s.appendLayer (photoLayer);
}

SxImageRgbaBytes* PresetBaker::renderFull (LayerManager& s)
{
    // Everything is marked dirty so that no layer is left out as already rendered. The release
    // flag is on for this render only; the plain renders in bake() and renderLook() run without
    // it. The caller owns the returned count.
    s.markAllDirty();
    s.releaseIntermediates = true;
    auto* picture = s.render (nullptr, false, true);
    s.releaseIntermediates = false;
    return picture;
}

namespace
{
// The value may carry an extension the pack's list leaves out: "LUT_3.png" matches an item listed
// as "LUT_3".
bool namesPackItem (const juce::String& value)
{
    // Any group may hold the item: lookups, papers, edges and textures
    // are all named by their stems.
    for (const char* group : { "Ostlen_Generic", "Ostlen_BW", "Paper_Texture_Maps", "Inside_Edge", "Texture", "Scratches" })
        for (const auto& item : getResourceGroupNames (group, false))
            if (item == value || item + ".png" == value || item + ".jpg" == value)
                return true;
    return false;
}
} // namespace

// A failure while the layers are built leaves result untouched but the stack partly filled. If
// only the encoding fails, the look and its hash are already set.
bool PresetBaker::bake (const PresetRecipe& recipe, BakedPreset& result, juce::String& problem)
{
    resetStack (*stack);
    int index = 0;
    for (const auto& step : recipe.layers)
    {
        ++index;
        // Seeded before the layer is made, and anew for each one, so how many random numbers one
        // layer draws does not change the defaults of the next.
        seedRandomUnitFloat (seedFor (recipe, index));
        std::unique_ptr<Layer> layer (createLayerFromClassName (step.className));
        if (layer == nullptr)
        {
            problem = recipe.problemAt (step.line, "unknown layer \"" + step.className + "\"");
            return false;
        }
        // Both sides must agree: a first layer that is no canvas and a canvas at any later index
        // are each refused.
        if (layer->isCanvasLayer() != (index == 1))
        {
            problem = recipe.problemAt (step.line, index == 1 ? "the canvas comes first" : "a second canvas");
            return false;
        }
        // As the application adds a layer: a clone, then its random defaults.
        layer->setLayerManager (stack.get());
        layer->setLayerCallback (&host);
        layer->randomize();
        // The layer's saved parameters serve as the list of valid keys as well as the defaults.
        // The recipe's values are laid over them and the whole set is loaded back, so a misspelt
        // key is reported instead of being silently ignored.
        SxPropertySet parameters;
        layer->saveParameters (parameters, nullptr, index);
        for (const auto& setting : step.settings)
        {
            if (! parameters.containsKey (setting.key))
            {
                problem = recipe.problemAt (setting.line, step.className + " has no setting \"" + setting.key + "\"");
                return false;
            }
            // An empty file name is let through unchecked; any other must be found in the pack
            // here, where the recipe line is still known for the message.
            if (setting.key.endsWith ("FileName") && setting.value.isNotEmpty() && ! namesPackItem (setting.value))
            {
                problem = recipe.problemAt (setting.line, "no pack item \"" + setting.value + "\"");
                return false;
            }
            parameters.setValue (setting.key, setting.value);
        }
        layer->loadParameters (parameters, nullptr, index);
        layer->setSourceImage (photo.get(), false);
        // Ownership passes to the stack only now; on the early returns above, the unique_ptr
        // deletes the layer.
        stack->appendLayer (layer.release());
    }

    // The record lists fill during a render; the stored state follows it.
    SxRef<SxImageRgbaBytes>::adopt (stack->render (nullptr, false, true));
    LayerSaveOptions options;
    options.forPresetFile = true;
    // Emptied first, so a result used for an earlier bake leaves no old keys in the look or its
    // hash.
    result.look = SxPropertySet();
    stack->saveState (result.look, &options);
    result.lookHash = hashLook (result.look);

    // The look is already saved and hashed at this point; this render only supplies the picture
    // for the file.
    const auto picture = SxRef<SxImageRgbaBytes>::adopt (renderFull (*stack));
    juce::MemoryOutputStream out (result.file, false);
    if (! PresetFile::writeToStream (out, result.look, picture.get()))
    {
        problem = recipe.source + ": the preset file could not be encoded";
        return false;
    }
    // The stream may grow the block beyond its data; flushing cuts it back to the bytes written.
    out.flush();
    return true;
}

// Needs a bake() first, and shows that bake's layers.
SxImageRgbaBytes* PresetBaker::renderBakedStack()
{
    return renderFull (*stack);
}

SxImageRgbaBytes* PresetBaker::renderLook (const SxPropertySet& look)
{
    // A separate stack, so the one the last bake built stays available to renderBakedStack(). It
    // goes away on return, and the picture's count passes to the caller.
    LayerManager fresh;
    resetStack (fresh);
    fresh.restoreState (look, &host, nullptr, false);
    // As a loaded preset: the document's render first, then the full-size one.
    SxRef<SxImageRgbaBytes>::adopt (fresh.render (nullptr, false, true));
    return renderFull (fresh);
}

SxImageRgbaBytes* makeBakePhoto()
{
    // Square like the previews, so nothing of a look is cut off them.
    const int side = 1024;
    const auto scene = drawSampleScene (side);
    auto* photo = new SxImageRgbaBytes (side, side);
    for (int y = 0; y < side; ++y)
    {
        // The scene has three bytes per pixel and the photo four, so each output row starts side *
        // 4 = 4096 bytes after the last.
        const uint8_t* in = scene.row (y);
        uint8_t* out = photo->getPixels() + (size_t) y * side * 4;
        for (int x = 0; x < side; ++x, in += 3, out += 4)
        {
            // Alpha is 255 throughout, so the photo is opaque. The word is copied as a whole,
            // which keeps the machine's byte order and needs no alignment of out.
            const uint32_t word = sx::makePixelWord (255, in[0], in[1], in[2]);
            std::memcpy (out, &word, 4);
        }
    }
    return photo;
}

juce::String hashLook (const SxPropertySet& look)
{
    // Hashing the uncompressed form ties the digest to the look's content and not to how a
    // compressor packs it.
    juce::MemoryOutputStream out;
    look.writeUncompressedStream (out);
    return sha256Hex (out.getData(), out.getDataSize());
}
} // namespace sx::content
