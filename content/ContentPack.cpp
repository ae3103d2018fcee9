/*
 * Builds the pack by listing one job per item, giving each a slot in two groups, and running the
 * jobs in parallel. A job draws the full-size picture, encodes it and makes its companion from the
 * same data or look. Reading and checking go the other way: a host object supplies the pack file,
 * the core reader's directory is reset, groups are fetched by name, and the directory is reset
 * again. That directory is shared state, so these two functions must not overlap with each other
 * or with other users of the reader.
 */
#include "content/ContentPack.h"

#include "content/ContentEdges.h"
#include "content/ContentLooks.h"
#include "content/ContentNoise.h"
#include "content/ContentPapers.h"
#include "content/ContentSurfaces.h"
#include "content/PresetRecipe.h"
#include "core/GenericAppComponent.h"
#include "core/PresetFile.h"
#include "core/SxParallel.h"
#include "core/SxPropertySet.h"
#include "core/SxResourcePack.h"
#include "core/SxSmartPtr.h"

#include <algorithm>

namespace sx::content
{
namespace
{
// Full-size groups have even numbers and each companion follows at the next odd number. Slot
// sizing, the look jobs and the check rely on this, so groups must be added in pairs and in the
// same order as groupNames.
enum GroupIndex
{
    edges, edgePreviews, textures, texturePreviews, scratches, scratchPreviews,
    papers, paperThumbnails, looks, lookThumbnails, greyLooksGroup, greyThumbnails, groupCount
};

const char* const groupNames[groupCount] = {
    "Inside_Edge", "Inside_Edge_Preview", "Texture", "Texture_Preview", "Scratches", "Scratches_Preview",
    "Paper_Texture_Maps", "Thumbnail_Paper_Texture_Maps", "Ostlen_Generic", "Thumbnail_Ostlen_Generic",
    "Ostlen_BW", "Thumbnail_Ostlen_BW",
};

constexpr int previewSide = 1280, thumbnailSide = 200;

// One item: its full-size entry and, at the same index, its companion.
struct Job
{
    int group, index;
    juce::String stem;
    // The job is passed in at run time rather than captured, because sorting moves the jobs within
    // the vector and a captured pointer would then refer to another one.
    std::function<void (ContentPack&, const Job&)> run;
    // A relative weight used just to order the jobs; it has no unit.
    double cost;
};

juce::String numbered (const juce::String& prefix, int n, int digits = 2)
{
    return prefix + juce::String (n).paddedLeft ('0', digits);
}

void put (ContentPack& pack, int group, int index, const juce::String& name, juce::MemoryBlock bytes)
{
    // The slot must already exist. Indexing without growing is what lets several jobs write to one
    // group at the same time.
    pack.groups[(size_t) group].entries[(size_t) index] = { name, std::move (bytes) };
}
} // namespace

juce::String stemOfEntry (const juce::String& name)
{
    // The last dot counts, so "a.b.png" gives "a.b". A name that starts with its only dot, such as
    // ".png", is returned whole instead of as an empty stem.
    const int dot = name.lastIndexOfChar ('.');
    return dot > 0 ? name.substring (0, dot) : name;
}

ContentPack buildContent (const ContentOptions& options)
{
    auto count = [&] (int all) { return options.itemsPerKind > 0 ? std::min (all, options.itemsPerKind) : all; };
    const int L = options.largeSide, M = options.mediumSide;
    // A large side below 1280 also limits the previews, so small builds do not enlarge their edges
    // and scratches.
    const int P = std::min (previewSide, L), T = thumbnailSide;
    std::vector<Job> jobs;

    const char* const edgeKinds[] = { "Torn_", "Burnt_", "Brushed_", "FilmFrame_" };
    int edgeIndex = 0;
    for (int kind = 0; kind < 4; ++kind)
        for (int v = 0; v < count (8); ++v)
            jobs.push_back ({ edges, edgeIndex++, numbered (edgeKinds[kind], v + 1), [kind, v, L, P] (ContentPack& pack, const Job& job) {
                                 // The seed comes from the group and stem, not the index, so an
                                 // item looks the same however many are built. With two items per
                                 // kind, Burnt_01 moves from index 8 to 2 but keeps its seed.
                                 // Renaming a group or stem changes the picture.
                                 const auto image = drawEdge ((EdgeKind) kind, v, seedFromName (groupNames[edges], job.stem), L);
                                 put (pack, edges, job.index, job.stem + ".png", encodePng (image));
                                 put (pack, edgePreviews, job.index, job.stem + ".png", encodePng (resizeImage (image, P, P)));
                             }, 3.0 });
    int textureIndex = 0;
    for (int v = 0; v < 20; ++v)
    {
        // Variants 0 to 13 are the aged family and 14 to 19 the light leaks, each numbered from
        // 01.
        const bool leak = v >= 14;
        // The limit applies to each family separately: a limit of 2 keeps variants 0, 1, 14 and
        // 15. The index is advanced just for kept items, so the slots have no gaps.
        if ((leak ? v - 14 : v) >= count (leak ? 6 : 14))
            continue;
        const auto stem = leak ? numbered ("LightLeak_", v - 13) : numbered ("Aged_", v + 1);
        jobs.push_back ({ textures, textureIndex++, stem, [v, M, P] (ContentPack& pack, const Job& job) {
                             const auto image = drawTexture (v, seedFromName (groupNames[textures], job.stem), M);
                             put (pack, textures, job.index, job.stem + ".jpg", encodeJpeg (image, 88));
                             put (pack, texturePreviews, job.index, job.stem + ".jpg", encodeJpeg (resizeImage (image, P, P), 88));
                         }, 2.0 });
    }
    for (int v = 0; v < count (12); ++v)
        jobs.push_back ({ scratches, v, numbered ("Scratches_", v + 1), [v, L, P] (ContentPack& pack, const Job& job) {
                             const auto image = drawScratches (v, seedFromName (groupNames[scratches], job.stem), L);
                             put (pack, scratches, job.index, job.stem + ".png", encodePng (image));
                             put (pack, scratchPreviews, job.index, job.stem + ".png", encodePng (resizeImage (image, P, P)));
                         }, 2.0 });
    // The stem's form matters further down: the depth list reads the paper number from the two
    // characters after the seven of "Texture".
    for (int v = 0; v < count (paperKinds); ++v)
        jobs.push_back ({ papers, v, "Texture" + juce::String (v + 1).paddedLeft ('0', 2) + "_t", [v, M, T] (ContentPack& pack, const Job& job) {
                             const auto image = drawPaper (v, seedFromName (groupNames[papers], job.stem), M);
                             put (pack, papers, job.index, job.stem + ".jpg", encodeJpeg (image, 92));
                             put (pack, paperThumbnails, job.index, job.stem + ".png", encodePng (lightPaper (image, T)));
                         }, 1.5 });
    // Drawn once and shared by the look jobs, which just read it. The shared pointer in each job
    // keeps it alive as long as a job needs it.
    const auto scene = std::make_shared<ContentImage> (drawSampleScene (T));
    for (int grey = 0; grey < 2; ++grey)
        for (int v = 0; v < count (grey ? greyLooks : colourLooks); ++v)
            jobs.push_back ({ grey ? greyLooksGroup : looks, v, "LUT_" + juce::String (v + 1), [v, grey, scene] (ContentPack& pack, const Job& job) {
                                 const int g = grey ? greyLooksGroup : looks;
                                 put (pack, g, job.index, job.stem + ".png", encodePng (makeLookupImage (v, grey != 0)));
                                 put (pack, g + 1, job.index, job.stem + ".png", encodePng (applyLookToImage (*scene, v, grey != 0)));
                             }, 0.1 });

    ContentPack pack;
    pack.groups.resize (groupCount);
    for (int g = 0; g < groupCount; ++g)
        pack.groups[(size_t) g].name = groupNames[g];
    // Slots for both groups of a pair are made before any job runs. Growing a vector during the
    // run would move entries that other threads are writing.
    for (const auto& job : jobs)
        for (int g : { job.group, job.group + 1 })
            pack.groups[(size_t) g].entries.resize (std::max (pack.groups[(size_t) g].entries.size(), (size_t) job.index + 1));

    // Dearest first, so no large item starts last.
    std::stable_sort (jobs.begin(), jobs.end(), [] (const Job& a, const Job& b) { return a.cost > b.cost; });
    // Jobs need no lock because each one writes to its own index. The entries are read right after
    // this call, so it must not return before the last job has finished.
    parallelRows (0, (int) jobs.size(), 1, [&] (int first, int end) {
        for (int i = first; i < end; ++i)
            jobs[(size_t) i].run (pack, jobs[(size_t) i]);
    });

    juce::StringArray depths;
    for (const auto& entry : pack.groups[papers].entries)
    {
        const auto stem = stemOfEntry (entry.name);
        // Each line is a stem and a percentage. For "Texture01_t" the characters at 7 and 8 are
        // "01", which gives kind 0 and the line "Texture01_t 100".
        depths.add (stem + " " + juce::String (paperDepthPercent (stem.substring (7, 9).getIntValue() - 1)));
    }
    pack.optionTexts.set (groupNames[papers], depths.joinIntoString ("\n"));
    return pack;
}

namespace
{
struct PackFileHost : GenericAppComponent
{
    juce::File pack;
    juce::InputStream* getResourcePackOverride() override
    {
        // Ownership passes to the caller through release. A stream that failed to open is deleted
        // here and null is returned.
        auto stream = std::make_unique<juce::FileInputStream> (pack);
        return stream->openedOk() ? stream.release() : nullptr;
    }
};
} // namespace

bool readContentPack (const juce::File& file, ContentPack& pack)
{
    // Old content is dropped first, so after a failure the caller never sees a mix of two packs,
    // though part of the new one may be there.
    pack = ContentPack();
    SxPropertySet directory;
    {
        // This scope closes the file before the core reader opens its own stream on it.
        juce::FileInputStream in (file);
        if (! in.openedOk())
            return false;
        // The file starts with an 8-byte position of the directory. A smaller value would point
        // into that number itself, so it is rejected.
        const auto offset = in.readInt64();
        if (offset < 8 || ! in.setPosition (offset))
            return false;
        // Skips the 8 bytes that stand before the property set; without this the directory would
        // be read from the wrong place.
        in.readInt64();
        if (! directory.readBinaryStream (in))
            return false;
    }
    PackFileHost host;
    host.pack = file;
    resetResourcePackDirectory();
    const auto& pairs = directory.getAllProperties();
    bool ok = true;
    for (int i = 0; i < pairs.size(); ++i)
    {
        const auto key = pairs.getAllKeys()[i];
        // The version is stored among the group names but is not a group.
        if (key == "binaryFileVersion")
            continue;
        if (key.endsWith ("_optionData"))
        {
            // The suffix has 11 characters, so cutting them leaves the group name that the option
            // text belongs to.
            pack.optionTexts.set (key.dropLastCharacters (11), pairs.getAllValues()[i]);
            continue;
        }
        SxResourcePackGroup group;
        group.name = key;
        for (const auto& name : getResourceGroupNames (key, true))
        {
            juce::HeapBlock<uint8_t> bytes;
            int length = 0;
            // The load stands before the && so that it still runs after an earlier failure; the
            // other way round, one bad entry would skip the rest.
            ok = loadResourceEntryBytes (key, name, bytes, length) && ok;
            SxResourcePackEntry entry;
            entry.name = name;
            // A negative length becomes an empty block, as a cast to size_t would turn it into a
            // huge one.
            entry.bytes = juce::MemoryBlock (bytes.get(), (size_t) juce::jmax (0, length));
            group.entries.push_back (std::move (entry));
        }
        pack.groups.push_back (std::move (group));
    }
    host.pack = juce::File();
    resetResourcePackDirectory();
    return ok && ! pack.groups.empty();
}

juce::String checkContentPack (const juce::File& file)
{
    struct Host : GenericAppComponent
    {
        juce::File pack;
        juce::InputStream* getResourcePackOverride() override
        {
            auto stream = std::make_unique<juce::FileInputStream> (pack);
            return stream->openedOk() ? stream.release() : nullptr;
        }
    };
    juce::StringArray problems;
    {
        Host host;
        host.pack = file;
        resetResourcePackDirectory();
        if (getResourcePackVersion() != 1)
            problems.add ("pack version is " + juce::String (getResourcePackVersion()));
        for (int g = 0; g < groupCount; ++g)
        {
            const auto names = getResourceGroupNames (groupNames[g], false);
            if (names.empty())
                problems.add (juce::String (groupNames[g]) + " is empty");
            // Odd groups are companions and must list the same stems in the same order. Papers are
            // .jpg and their thumbnails .png, so the comparison depends on names without
            // extensions.
            if (g % 2 == 1 && names != getResourceGroupNames (groupNames[g - 1], false))
                problems.add (juce::String (groupNames[g]) + " does not match " + groupNames[g - 1] + " item for item");
            // Several threads may report at once and the string array has no locking of its own.
            // The lock covers just the report, so decoding stays parallel.
            juce::CriticalSection lock;
            parallelRows (0, (int) names.size(), 1, [&] (int first, int end) {
                for (int i = first; i < end; ++i)
                {
                    const auto mask = SxRef<SxImageAlphaByte>::adopt (loadResourceAlphaByte (groupNames[g], names[(size_t) i]));
                    if (mask.get() == nullptr || mask->getWidth() <= 0)
                    {
                        const juce::ScopedLock sl (lock);
                        problems.add (juce::String (groupNames[g]) + " item " + names[(size_t) i] + " does not decode");
                    }
                }
            });
        }
        // Text that is missing or not a number reads as 0, so one comparison catches both that and
        // a depth of zero.
        for (const auto& stem : getResourceGroupNames ("Paper_Texture_Maps", false))
            if (getResourceOptionData ("Paper_Texture_Maps", stem).getIntValue() <= 0)
                problems.add ("paper " + stem + " has no depth");
        // A baked pack: every built-in preset must read as a look (a bake
        // process that died once left empty ones behind).
        for (const auto& category : getPresetCategories())
            for (const auto& item : getResourceGroupNames (category, true))
            {
                juce::MemoryBlock bytes;
                SxPropertySet look;
                // The tests run in order and stop at the first failure, so the parser never gets
                // an empty block.
                if (! loadResourceData (category, item, bytes) || bytes.isEmpty()
                    || ! PresetFile::readBytes (bytes.getData(), bytes.getSize(), look)
                    || look.getAllProperties().size() == 0)
                    problems.add ("preset " + category + "/" + item + " is empty or unreadable");
            }
        // Reset while the host still exists, so the reader does not keep a directory for this file
        // after the host is gone.
        resetResourcePackDirectory();
    }
    return problems.joinIntoString ("\n");
}
} // namespace sx::content
