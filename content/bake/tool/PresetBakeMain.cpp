// Build-time bake of the built-in presets against the pictures pack.
//   presetbake PICTURES RECIPES PACK [--jobs N] [--hashes FILE] [--write-hashes] [--sheet PNG]
//       bakes every recipe (at most N processes, by default the build's job
//       count, and one per 2.5 GB of available memory), checks each look
//       against the hash table and writes PACK: the pictures' groups and one
//       group per category
//   presetbake --settings CLASS
//       a layer's settings with their defaults
//   presetbake --part PICTURES RECIPES OUTDIR K N
//       bakes recipes K, K + N, ... into OUTDIR (one child of the above)
#include "content/ContentLooks.h"
#include "content/ContentPack.h"
#include "content/PresetRecipe.h"
#include "content/bake/BakeChildren.h"
#include "content/bake/BakeJobs.h"
#include "content/bake/PresetBakeSheet.h"
#include "content/bake/PresetBaker.h"
#include "core/SxImageRgbaBytes.h"
#include "core/SxPixelWord.h"
#include "layers/LayerManager.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <map>

using namespace sx::content;

namespace
{
double secondsSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

/** Every recipe of the folder, sorted by file name; false after printing the problem. */
bool readRecipes (const juce::File& folder, std::vector<PresetRecipe>& recipes)
{
    auto files = folder.findChildFiles (juce::File::findFiles, true, "*.recipe");
    // Sorting fixes each recipe's index. Parent and children read the folder separately and use
    // that index to share out work and name result files, so both must arrive at the same order.
    std::sort (files.begin(), files.end(), [&] (const juce::File& a, const juce::File& b) {
        return a.getRelativePathFrom (folder) < b.getRelativePathFrom (folder);
    });
    // Maps "category/name" to the recipe file that claimed it first, so a duplicate can be
    // reported with both file names. The same key identifies a look in the hash table and
    // therefore has to be unique.
    std::map<juce::String, juce::String> seen;
    for (const auto& f : files)
    {
        PresetRecipe recipe;
        juce::String problem;
        if (! parsePresetRecipe (f.loadFileAsString(), f.getRelativePathFrom (folder), recipe, problem))
        {
            std::fprintf (stderr, "%s\n", problem.toRawUTF8());
            return false;
        }
        const auto key = recipe.category + "/" + recipe.name;
        if (seen.count (key) != 0)
        {
            std::fprintf (stderr, "%s: \"%s\" is also made by %s\n", recipe.source.toRawUTF8(), key.toRawUTF8(),
                          seen[key].toRawUTF8());
            return false;
        }
        seen[key] = recipe.source;
        recipes.push_back (std::move (recipe));
    }
    // An empty folder counts as a failure, which also lets main divide by the recipe count for its
    // closing average.
    if (recipes.empty())
    {
        std::fprintf (stderr, "no recipes in %s\n", folder.getFullPathName().toRawUTF8());
        return false;
    }
    return true;
}

// Steps through the sorted list with a stride of parts: with 10 recipes and 3 parts, part 1 bakes
// indices 1, 4 and 7. No two parts share an index, so they write to one folder without locking.
// The first failure ends the part and leaves its later indices without results.
int bakePart (const juce::File& pictures, const std::vector<PresetRecipe>& recipes, const juce::File& outDir, int part, int parts)
{
    // One photo and one baker serve the whole part. The photo is declared first so that it is
    // destroyed after the baker that was given its pointer.
    auto photo = SxRef<SxImageRgbaBytes>::adopt (makeBakePhoto());
    PresetBaker baker (pictures, photo.get());
    for (size_t i = (size_t) part; i < recipes.size(); i += (size_t) parts)
    {
        const auto started = std::chrono::steady_clock::now();
        BakedPreset baked;
        juce::String problem;
        if (! baker.bake (recipes[i], baked, problem))
        {
            std::fprintf (stderr, "%s\n", problem.toRawUTF8());
            return 1;
        }
        // The three results differ only in extension, for example 4.pre, 4.xml and 4.sha. The
        // chain writes .sha last, so the time stored there also covers writing the other two. Its
        // text is the hash, one space and the seconds, which main splits again at the first space.
        const auto stem = outDir.getChildFile (juce::String ((int) i));
        if (! stem.withFileExtension ("pre").replaceWithData (baked.file.getData(), baked.file.getSize())
            || ! stem.withFileExtension ("xml").replaceWithText (baked.look.createXml()->toString())
            || ! stem.withFileExtension ("sha").replaceWithText (baked.lookHash + " " + juce::String (secondsSince (started), 2)))
            return 1;
    }
    return 0;
}
} // namespace

// Acts as parent or child, depending on the arguments: the parent starts this same executable with
// --part for each share of the recipes and then collects their files. Returns 1 when a step fails
// and 2 for wrong usage.
int main (int argc, char** argv)
{
    std::setlocale (LC_NUMERIC, "C");
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (argv[i]);
    // Takes an option and its value out of args, so that the mode checks below can count what
    // remains: "PICTURES RECIPES PACK --jobs 4" shrinks from five entries to three. The value is
    // copied before the removal. A name in last place has no value; it stays in args and the
    // fallback is used.
    auto option = [&] (const juce::String& name, const juce::String& fallback) {
        const int at = args.indexOf (name);
        if (at < 0 || at + 1 >= args.size())
            return fallback;
        const auto value = args[at + 1];
        args.removeRange (at, 2);
        return value;
    };
    const int jobs = option ("--jobs", juce::String (buildJobCount())).getIntValue();
    const auto hashesPath = option ("--hashes", {});
    const auto sheetPath = option ("--sheet", {});
    const bool writeHashes = args.contains ("--write-hashes");
    // Keeps the result files after a successful run. A failed bake leaves them behind in any case,
    // and the next run for the same target clears them.
    const bool keep = args.contains ("--keep");
    args.removeString ("--write-hashes");
    args.removeString ("--keep");

    // JUCE is started without an application object. The initialiser lives until main returns and
    // so covers all three modes.
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
    juce::ScopedJuceInitialiser_GUI gui;
    const auto cwd = juce::File::getCurrentWorkingDirectory();

    if (args.size() == 2 && args[0] == "--settings")
    {
        // A layer's settings and their seeded defaults, for writing recipes.
        PresetBaker::registerLayerTypes();
        std::unique_ptr<Layer> layer (createLayerFromClassName (args[1]));
        if (layer == nullptr)
            return 1;
        SxPropertySet set;
        layer->saveParameters (set, nullptr, 1);
        // Values are cut to 200 characters, so a longer default is only partly shown.
        for (const auto& key : set.getAllProperties().getAllKeys())
            std::printf ("%s = %s\n", key.toRawUTF8(), set.getValue (key).substring (0, 200).toRawUTF8());
        return 0;
    }
    if (args.size() == 6 && args[0] == "--part")
    {
        std::vector<PresetRecipe> recipes;
        if (! readRecipes (cwd.getChildFile (args[2]), recipes))
            return 1;
        // The stride is raised to at least 1, because with a stride of 0 the loop in bakePart
        // would never advance.
        return bakePart (cwd.getChildFile (args[1]), recipes, cwd.getChildFile (args[3]), args[4].getIntValue(),
                         juce::jmax (1, args[5].getIntValue()));
    }
    if (args.size() != 3)
    {
        std::fprintf (stderr, "usage: presetbake PICTURES RECIPES PACK [--jobs N] [--hashes FILE] [--write-hashes] [--sheet PNG]\n");
        return 2;
    }
    const auto pictures = cwd.getChildFile (args[0]);
    const auto recipeFolder = cwd.getChildFile (args[1]);
    const auto target = cwd.getChildFile (args[2]);
    std::vector<PresetRecipe> recipes;
    if (! readRecipes (recipeFolder, recipes))
        return 1;

    const auto started = std::chrono::steady_clock::now();
    // The folder sits beside the target: content.pack gets content-presets. It is emptied first so
    // that results of an earlier run cannot stand in for ones missing from this run.
    const auto work = target.getSiblingFile (target.getFileNameWithoutExtension() + "-presets");
    work.deleteRecursively();
    work.createDirectory();
    const int parts = bakeProcessCount (jobs, availableMemory(), (int) recipes.size());
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    std::vector<juce::StringArray> commands;
    // Every child gets the same count and its own k, which together cover each index once. The
    // paths are passed in full, and getChildFile in the child returns an absolute path unchanged.
    for (int k = 0; k < parts; ++k)
        commands.push_back ({ self, "--part", pictures.getFullPathName(), recipeFolder.getFullPathName(),
                              work.getFullPathName(), juce::String (k), juce::String (parts) });
    bool failed = false;
    const auto outcomes = runBakeChildren (commands);
    // Failures are collected here and in the next loop instead of returning at the first, so one
    // run reports them all.
    for (size_t k = 0; k < outcomes.size(); ++k)
        if (! outcomes[k].succeeded())
        {
            // A killed part leaves looks unbaked: never taken for changed ones.
            std::fprintf (stderr, "%sbake process %d of %d %s\n", outcomes[k].output.toRawUTF8(), (int) k + 1, parts,
                          outcomes[k].reason().toRawUTF8());
            failed = true;
        }
    for (const auto& index : missingBakeResults (work, (int) recipes.size()))
    {
        const auto& recipe = recipes[(size_t) index.getIntValue()];
        std::fprintf (stderr, "%s: the bake left no result\n", recipe.source.toRawUTF8());
        failed = true;
    }
    if (failed)
        return 1;

    // The table of looks: a look that changes is made on purpose.
    juce::StringPairArray expected;
    const juce::File hashes = hashesPath.isNotEmpty() ? cwd.getChildFile (hashesPath) : recipeFolder.getChildFile ("looks.sha256");
    {
        // A row is the hash, two spaces and the key: "ab12  Warm/Sunset" is stored as key
        // "Warm/Sunset" with value "ab12". A table file that does not exist loads as empty text,
        // which makes every look count as not in the table.
        juce::StringArray lines;
        lines.addLines (hashes.loadFileAsString());
        for (const auto& line : lines)
            if (line.trim().isNotEmpty())
                expected.set (line.fromFirstOccurrenceOf ("  ", false, false), line.upToFirstOccurrenceOf ("  ", false, false));
    }
    juce::StringArray table, changed;
    ContentPack pack;
    // The pictures pack is the base of the output: its groups stay in front and the preset groups
    // are appended to them further down.
    if (! readContentPack (pictures, pack))
    {
        std::fprintf (stderr, "cannot read %s\n", pictures.getFullPathName().toRawUTF8());
        return 1;
    }
    const auto categories = getPresetCategories();
    // The groups are created up front, so their order follows the category list and not the
    // recipes. A category without recipes still gets an empty group.
    std::vector<SxResourcePackGroup> presetGroups ((size_t) categories.size());
    std::vector<BakeSheetEntry> sheet;
    double slowest = 0.0, total = 0.0;
    for (int c = 0; c < categories.size(); ++c)
        presetGroups[(size_t) c].name = categories[c];
    for (size_t i = 0; i < recipes.size(); ++i)
    {
        const auto& recipe = recipes[i];
        const auto stem = work.getChildFile (juce::String ((int) i));
        juce::MemoryBlock bytes;
        stem.withFileExtension ("pre").loadFileAsData (bytes);
        const auto info = stem.withFileExtension ("sha").loadFileAsString();
        const auto hash = info.upToFirstOccurrenceOf (" ", false, false);
        const double seconds = info.fromFirstOccurrenceOf (" ", false, false).getDoubleValue();
        slowest = juce::jmax (slowest, seconds);
        total += seconds;
        const auto key = recipe.category + "/" + recipe.name;
        table.add (hash + "  " + key);
        // An unknown key yields an empty string, which differs from a real hash; containsKey then
        // only selects the wording of the message.
        if (expected[key] != hash)
            changed.add (recipe.source + ": the look of \"" + key + "\" is "
                         + (expected.containsKey (key) ? "not the one in the table" : "not in the table"));
        presetGroups[(size_t) categories.indexOf (recipe.category)].entries.push_back ({ recipe.getItemName(), bytes });
        sheet.push_back ({ recipe.category, recipe.name, bytes });
    }
    for (const auto& key : expected.getAllKeys())
        if (! table.joinIntoString ("\n").contains ("  " + key))
            changed.add (hashes.getFileName() + ": \"" + key + "\" has no recipe");
    // Accepts the current looks as the new table and drops the differences, so the same run goes
    // on to write the pack. The table is saved first and stays rewritten even if writing the pack
    // then fails.
    if (writeHashes)
    {
        hashes.replaceWithText (table.joinIntoString ("\n") + "\n");
        changed.clear();
    }
    // Stops before the target is touched, so an unexpected look leaves the previous pack in place.
    if (! changed.isEmpty())
    {
        std::fprintf (stderr, "%s\n(after a change made on purpose: presetbake ... --write-hashes)\n",
                      changed.joinIntoString ("\n").toRawUTF8());
        return 1;
    }
    for (auto& g : presetGroups)
        pack.groups.push_back (std::move (g));
    juce::String problem;
    // The option texts read from the pictures pack are passed on unchanged.
    if (! writeResourcePack (target, 1, pack.groups, pack.optionTexts, &problem))
    {
        std::fprintf (stderr, "cannot write %s: %s\n", target.getFullPathName().toRawUTF8(), problem.toRawUTF8());
        return 1;
    }
    // The sheet comes after the pack, so a failure here returns 1 with the new pack already
    // written.
    if (sheetPath.isNotEmpty() && ! writeBakeSheet (cwd.getChildFile (sheetPath), categories, sheet))
        return 1;
    if (! keep)
        work.deleteRecursively();
    // The average uses the times measured inside the children, not the elapsed time. Ten recipes
    // of 2 s each on 4 processes average 2.00 s, while the run takes about 6 s because one process
    // has three of them.
    std::printf ("%d presets baked in %.1f s on %d processes (%.2f s each on average, slowest %.2f s)\n",
                 (int) recipes.size(), secondsSince (started), parts, total / (double) recipes.size(), slowest);
    return 0;
}
