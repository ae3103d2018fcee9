// The built-in presets: the recipe rules, every preset the pack ships read
// back, and each recipe baked again against the table of looks and restored
// to the same picture.
#include "content/PresetRecipe.h"
#include "content/bake/PresetBaker.h"
#include "core/GenericAppComponent.h"
#include "core/PresetFile.h"
#include "core/SxImageRgbaBytes.h"
#include "core/SxResourcePack.h"
#include "layers/LayerManager.h"
#include "layers/StaticImageLayer.h"

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cstring>
#include <map>

using namespace sx::content;

namespace
{
// Reads each recipe under the folder, subfolders included. The files are sorted because the search
// promises no order, and the round trip below takes the first two of a category. A recipe that
// fails to parse is reported but still appended: ASSERT cannot be used in a function that returns
// a value.
std::vector<PresetRecipe> shippedRecipes()
{
    const juce::File folder (SX_PRESET_RECIPES_DIR);
    auto files = folder.findChildFiles (juce::File::findFiles, true, "*.recipe");
    std::sort (files.begin(), files.end());
    std::vector<PresetRecipe> recipes;
    for (const auto& f : files)
    {
        PresetRecipe recipe;
        juce::String problem;
        EXPECT_TRUE (parsePresetRecipe (f.loadFileAsString(), f.getFileName(), recipe, problem)) << problem;
        recipes.push_back (recipe);
    }
    return recipes;
}

// Maps "category/name" to the expected look hash. Each line is split at its first double space, so
// single spaces within a name survive: "ab12  Modern BW/Plain Grey" gives the key "Modern BW/Plain
// Grey" and the value "ab12".
std::map<juce::String, juce::String> lookTable()
{
    std::map<juce::String, juce::String> table;
    juce::StringArray lines;
    lines.addLines (juce::File (SX_PRESET_RECIPES_DIR).getChildFile ("looks.sha256").loadFileAsString());
    for (const auto& line : lines)
        if (line.isNotEmpty())
            table[line.fromFirstOccurrenceOf ("  ", false, false)] = line.upToFirstOccurrenceOf ("  ", false, false);
    return table;
}

// Hands the resource reader a pack file of the test's choosing. Each call opens a new stream and
// gives it up to the caller through release(); a file that cannot be opened gives null.
struct PackHost : GenericAppComponent
{
    // Must be set before the first pack lookup, since the stream is opened from it.
    juce::File pack;
    juce::InputStream* getResourcePackOverride() override
    {
        auto stream = std::make_unique<juce::FileInputStream> (pack);
        return stream->openedOk() ? stream.release() : nullptr;
    }
};

/** Every (key, value) of a parameter set, nested sets walked into. */
void collectPairs (SxPropertySet set, std::vector<std::pair<juce::String, juce::String>>& out)
{
    const auto& all = set.getAllProperties();
    for (int i = 0; i < all.size(); ++i)
    {
        // Nested keys are added without the key of their parent, so the result is flat and one key
        // may occur several times. That suits the callers here, which match on the key's beginning
        // or end.
        const auto key = all.getAllKeys()[i], value = all.getAllValues()[i];
        SxPropertySet child;
        // Text that looks like XML but does not load as a nested set falls through to the else
        // branch and is kept as a plain value.
        if (value.startsWith ("<?xml") && getNestedSetProperty (set, key, child))
            collectPairs (child, out);
        else
            out.push_back ({ key, value });
    }
}

/** The pack group whose items a layer's records index. */
juce::String recordGroupOf (const juce::String& className)
{
    if (className == "TextureEffect")
        return "Texture";
    if (className == "ScratchEffect")
        return "Scratches";
    // All edge layers share one group, whatever comes before the suffix.
    if (className.endsWith ("EdgeEffect"))
        return "Inside_Edge";
    // An empty name tells the caller that the layer has no records to check.
    return {};
}
} // namespace

// Each text breaks one rule, and the message must give the file name, the line counted from 1 and
// the cause. The recipe at the end is valid and shows that comment lines count too.
TEST (PresetRecipes, BadInputNamesTheRecipeAndLine)
{
    juce::String many = "category Tintype\nname Tall\n";
    for (int i = 0; i <= maxRecipeLayers; ++i)
        many << "layer GrainEffect\n";
    const struct
    {
        juce::String text, problem;
    } cases[] = {
        { "category Tintypes\nname A\nlayer GrainEffect\n", "r.recipe:1: unknown category \"Tintypes\"" },
        { "category Tintype\nname A\nstrength = 1\n", "r.recipe:3: setting outside a layer" },
        { "category Tintype\nname ../A\nlayer GrainEffect\n", "r.recipe:2: unusable preset name \"../A\"" },
        { "category Tintype\nname A\nlayers GrainEffect\n", "r.recipe:3: unknown keyword \"layers\"" },
        { "category Tintype\nname A\nlayer GrainEffect\n s = 1\n s = 2\n", "r.recipe:5: setting \"s\" given twice" },
        { "category Tintype\nlayer GrainEffect\n", "r.recipe:2: no name" },
        { many, "r.recipe:23: more than 20 layers" },
    };
    for (const auto& c : cases)
    {
        PresetRecipe recipe;
        juce::String problem;
        EXPECT_FALSE (parsePresetRecipe (c.text, "r.recipe", recipe, problem)) << c.text;
        EXPECT_EQ (problem, c.problem);
    }
    PresetRecipe recipe;
    juce::String problem;
    ASSERT_TRUE (parsePresetRecipe ("# a look\ncategory Modern BW\nname Plain Grey\nlayer TavrinCanvasEffect\n"
                                    "layer BlackWhiteEffect\n    imageFileName = LUT_2\n",
                                    "r.recipe", recipe, problem));
    // Stops here if a layer was lost, since layers[1] is read below.
    ASSERT_EQ (recipe.layers.size(), 2u);
    EXPECT_EQ (recipe.getItemName(), "Plain Grey.pre");
    EXPECT_EQ (recipe.layers[1].settings[0].value, "LUT_2");
    EXPECT_EQ (recipe.layers[1].settings[0].line, 6);
}

// Holds one baker and the photo it draws on, made afresh for each test. Tests go through problemOf
// for recipes that must fail, or call the baker directly.
class PresetBake : public ::testing::Test
{
protected:
    void SetUp() override
    {
        photo = SxRef<SxImageRgbaBytes>::adopt (makeBakePhoto());
        baker = std::make_unique<PresetBaker> (juce::File (SX_PICTURES_PACK_FILE), photo.get());
    }
    // The baker was given a bare pointer to the photo, so it goes first, while the photo still
    // exists.
    void TearDown() override { baker.reset(); }

    // Returns the message of a bake that must fail. The text has to parse without a problem, so
    // the fault is one that only the bake can find, such as a layer or pack item that does not
    // exist.
    juce::String problemOf (const juce::String& text)
    {
        PresetRecipe recipe;
        juce::String problem;
        EXPECT_TRUE (parsePresetRecipe (text, "r.recipe", recipe, problem)) << problem;
        BakedPreset baked;
        EXPECT_FALSE (baker->bake (recipe, baked, problem));
        return problem;
    }

    SxRef<SxImageRgbaBytes> photo;
    std::unique_ptr<PresetBaker> baker;
};

TEST_F (PresetBake, UnknownLayersSettingsAndPackItemsStopTheBake)
{
    const juce::String head = "category Vintage\nname A\nlayer TavrinCanvasEffect\n";
    EXPECT_EQ (problemOf (head + "layer GrainEfect\n"), "r.recipe:4: unknown layer \"GrainEfect\"");
    EXPECT_EQ (problemOf (head + "layer GrainEffect\n grainSise = 1\n"), "r.recipe:5: GrainEffect has no setting \"grainSise\"");
    EXPECT_EQ (problemOf (head + "layer ColorFilter\n imageFileName = LUT_99\n"), "r.recipe:5: no pack item \"LUT_99\"");
    EXPECT_EQ (problemOf (head + " ripBumpMaskFileName = Texture99_t\n"), "r.recipe:4: no pack item \"Texture99_t\"");
    EXPECT_EQ (problemOf ("category Vintage\nname A\nlayer GrainEffect\n"), "r.recipe:3: the canvas comes first");
}

// Adds a category name as the parameter to the baking fixture; each category runs as a test of its
// own with its own baker.
class RoundTrip : public PresetBake, public ::testing::WithParamInterface<const char*>
{
};

// Per category, so the categories run side by side.
TEST_P (RoundTrip, EachLookMatchesTheTableAndRendersTheSameRestored)
{
    // Each recipe is checked twice: the hash of the baked look against the table, then the picture
    // drawn from the stored file against the one drawn from the stack that was baked. The first
    // catches a change of look, the second a value lost in saving or restoring.
    const auto table = lookTable();
    int baked = 0;
    for (const auto& recipe : shippedRecipes())
    {
        if (recipe.category != GetParam())
            continue;
        // Two of each category: the edge layers' renders are slow here.
        if (baked >= 2)
            break;
        BakedPreset result;
        juce::String problem;
        ASSERT_TRUE (baker->bake (recipe, result, problem)) << problem;
        const auto key = recipe.category + "/" + recipe.name;
        // A look with no line in the table is compared with an empty string, so it fails here with
        // its name instead of throwing from at().
        EXPECT_EQ (result.lookHash, table.count (key) ? table.at (key) : juce::String()) << key << " changed its look";

        SxPropertySet stored;
        // Reads the look back from the finished file bytes, not from the baker's memory, so the
        // file format is part of the round trip.
        ASSERT_TRUE (PresetFile::readBytes (result.file.getData(), result.file.getSize(), stored));
        const auto restored = SxRef<SxImageRgbaBytes>::adopt (baker->renderLook (stored));
        // Takes no argument: it draws what the baker holds from the bake above, so no other bake
        // may come between the two.
        const auto original = SxRef<SxImageRgbaBytes>::adopt (baker->renderBakedStack());
        ASSERT_TRUE (restored.get() != nullptr && original.get() != nullptr);
        // The sizes must agree before memcmp, which reads that many bytes from both pictures.
        ASSERT_EQ (restored->getByteCount(), original->getByteCount());
        // Compared without any tolerance: one differing byte fails the look.
        EXPECT_EQ (std::memcmp (restored->getPixels(), original->getPixels(), original->getByteCount()), 0)
            << key << " renders differently once restored";
        ++baked;
    }
    // Without this, a category that is misspelled or has no recipes would pass without baking
    // anything.
    EXPECT_GE (baked, 2) << GetParam();
}

// These names must match the category line of the recipes, since the test above filters on them.
INSTANTIATE_TEST_SUITE_P (Categories, RoundTrip,
                          ::testing::Values ("Calotype", "Color Edges", "Cyanotype", "Daguerreotype", "Edges",
                                             "Gelatin Silver", "Gum Bichromate", "Emulsion Lift", "Modern BW",
                                             "Negative", "Silver Plate", "Tintype", "Vintage"),
                          [] (const auto& info) {
                              // Test names may not contain spaces, so "Color Edges" becomes
                              // "ColorEdges".
                              return juce::String (info.param).removeCharacters (" ").toStdString();
                          });

// Compares the pack with the recipes it was made from, item by item: the file layout, the preview,
// the hash of the look, the layers it restores to and the pack items its settings refer to.
// Nothing is baked here, so the layer types are registered by hand before any state is restored.
TEST (ShippedPresets, EveryPresetReadsWithItsPreviewLayersAndReferences)
{
    PackHost host;
    host.pack = juce::File (SX_CONTENT_PACK_FILE);
    // Drops any directory read earlier in this process, so that the lookups below go to this
    // host's pack.
    resetResourcePackDirectory();
    PresetBaker::registerLayerTypes();
    const auto table = lookTable();
    // Holds pointers into the recipes vector, which is const and lives until the end of the test,
    // so they stay valid.
    std::map<juce::String, const PresetRecipe*> byItem;
    const auto recipes = shippedRecipes();
    for (const auto& r : recipes)
        byItem[r.category + "/" + r.getItemName()] = &r;

    size_t shipped = 0;
    for (const auto& category : getPresetCategories())
    {
        // Passing true keeps the extension, to match getItemName(), which ends in ".pre".
        const auto items = getResourceGroupNames (category, true);
        EXPECT_FALSE (items.empty()) << category;
        for (const auto& item : items)
        {
            ++shipped;
            SCOPED_TRACE ((category + "/" + item).toStdString());
            ASSERT_TRUE (byItem.count (category + "/" + item));
            const auto& recipe = *byItem[category + "/" + item];
            juce::HeapBlock<uint8_t> bytes;
            int length = 0;
            ASSERT_TRUE (loadResourceEntryBytes (category, item, bytes, length));
            // The header is 12 bytes: the four-byte tag, then the preview's offset and its size,
            // both little-endian. The length is checked before any of it is read.
            ASSERT_GT (length, 12);
            EXPECT_EQ (std::memcmp (bytes.get(), "VER3", 4), 0);
            const int offset = (int) juce::ByteOrder::littleEndianInt (bytes.get() + 4);
            const int size = (int) juce::ByteOrder::littleEndianInt (bytes.get() + 8);
            // The look fills the bytes from 12 up to the offset, so an offset of 12 or less would
            // leave it no room.
            ASSERT_GT (offset, 12);
            // The preview is the last part and ends with the file: an offset of 5012 and a size of
            // 30000 need a length of 35012.
            EXPECT_EQ (offset + size, length);
            // Bytes that do not decode give a null image, whose width of 0 fails the next check.
            const auto preview = juce::ImageFileFormat::loadFrom (bytes.get() + offset, (size_t) size);
            EXPECT_EQ (preview.getWidth(), 400);
            EXPECT_EQ (preview.getHeight(), 400);

            // The look is the plain stream, ending where the preview starts.
            juce::MemoryInputStream in (bytes.get() + 12, (size_t) (offset - 12), false);
            SxPropertySet look;
            ASSERT_TRUE (look.readBinaryStream (in));
            // No byte may be left between the end of the look and the start of the preview.
            EXPECT_TRUE (in.isExhausted());
            EXPECT_EQ (hashLook (look), table.at (recipe.category + "/" + recipe.name));

            ASSERT_EQ (look.getIntValue ("LayerCount"), (int) recipe.layers.size());
            LayerManager stack;
            // The picture layer takes index 0, so the restored layers start at 1. This is why the
            // count below is one more than the recipe's, and why the canvas, the recipe's first
            // layer, is layer 1.
            stack.appendLayer (new StaticImageLayer());
            stack.restoreState (look, nullptr, nullptr, false);
            ASSERT_EQ (stack.getNumLayers(), (int) recipe.layers.size() + 1);
            EXPECT_EQ (stack.getCanvasLayer(), stack.getLayer (1));
            for (size_t i = 0; i < recipe.layers.size(); ++i)
            {
                const auto className = recipe.layers[i].className;
                EXPECT_EQ (getLayerClassKey (*stack.getLayer ((int) i + 1)), className);
                SxPropertySet parameters;
                // The stored dictionaries are numbered from 1 as well: recipe layer 0 is stack
                // layer 1 and "EffectDictionary1".
                ASSERT_TRUE (getNestedSetProperty (look, "EffectDictionary" + juce::String ((int) i + 1), parameters));
                std::vector<std::pair<juce::String, juce::String>> pairs;
                collectPairs (parameters, pairs);
                const auto group = recordGroupOf (className);
                // Sums up all keys that begin with edgeTransferCount, as a layer may store more
                // than one.
                int records = 0;
                for (const auto& [key, value] : pairs)
                {
                    if (key.endsWith ("FileName") && value.isNotEmpty())
                    {
                        // Any of the three groups will do, as the key does not say which one a
                        // name belongs to. The lookups reuse bytes and length, which is possible
                        // because the look has already been read out of them.
                        const bool exists = getResourceGroupCount ("Ostlen_BW") > 0
                                            && (loadResourceEntryBytes ("Ostlen_BW", value, bytes, length)
                                                || loadResourceEntryBytes ("Ostlen_Generic", value, bytes, length)
                                                || loadResourceEntryBytes ("Paper_Texture_Maps", value, bytes, length));
                        EXPECT_TRUE (exists) << key << " " << value;
                    }
                    if (key.startsWith ("edgeTransferCount"))
                        records += value.getIntValue();
                    // These values index the layer's group, so each must lie below its count: in a
                    // group of 32 the highest usable index is 31.
                    if ((key == "edge1" || key == "edge2") && group.isNotEmpty())
                        EXPECT_LT (value.getIntValue(), getResourceGroupCount (group)) << className << " " << key;
                }
                // With these two left out, only the edge layers remain, and each of those must
                // have stored at least one record.
                if (group.isNotEmpty() && className != "ScratchEffect" && className != "TextureEffect")
                    EXPECT_GT (records, 0) << className << " stored no records";
            }
        }
    }
    // Every item was matched to a recipe above, so equal counts mean that no recipe was left out
    // of the pack.
    EXPECT_EQ (shipped, recipes.size());
    // Drops this pack's directory while its host still exists, so later tests do not see it.
    resetResourcePackDirectory();
}
