// The bake's parts as child processes: a part killed by a signal, one that
// fails and one that cannot start each fail the bake with their reason; a
// recipe without its result is never taken for a baked one, and the pack
// check refuses a built-in preset that is empty.
#include "content/ContentPack.h"
#include "content/bake/BakeChildren.h"
#include "core/PresetFile.h"
#include "core/SxResourcePackWriter.h"
#include "tests/support/TestHome.h"

#include <gtest/gtest.h>

using namespace sx::content;

// The four commands go in as one batch and come back as one outcome per command, in the same
// order, so each index below stands for one way a child can end: status 0, a signal, another
// status, no start at all.
TEST (BakeChildren, OnlyANormalExitWithStatusZeroCounts)
{
    // In a shell, $$ is its own process id, so the second child kills itself after its echo.
    // SIGKILL cannot be caught, so no exit status is left to read.
    const auto outcomes = runBakeChildren ({ { "sh", "-c", "echo baked" },
                                             { "sh", "-c", "echo half; kill -KILL $$" },
                                             { "sh", "-c", "echo broken >&2; exit 3" },
                                             { "/nonexistent/presetbake" } });
    // An ASSERT, since the checks below index all four slots; a command that cannot start must
    // still fill its own.
    ASSERT_EQ (outcomes.size(), 4u);
    EXPECT_TRUE (outcomes[0].succeeded());
    EXPECT_EQ (outcomes[0].output, "baked\n");

    EXPECT_FALSE (outcomes[1].succeeded());
    EXPECT_EQ (outcomes[1].signal, 9);
    EXPECT_EQ (outcomes[1].output, "half\n");
    EXPECT_TRUE (outcomes[1].reason().startsWith ("was killed by signal 9")) << outcomes[1].reason();

    // The text was written to stderr, so the output kept for a child covers that stream as well as
    // stdout.
    EXPECT_FALSE (outcomes[2].succeeded());
    EXPECT_EQ (outcomes[2].reason(), "exited with status 3");
    EXPECT_EQ (outcomes[2].output, "broken\n");

    EXPECT_FALSE (outcomes[3].succeeded());
    EXPECT_EQ (outcomes[3].reason(), "could not be started");
}

// Five recipes are asked about: 0 has both files filled, 1 an empty preset, 2 no hash file, 3 a
// hash file with no hash in it, and 4 neither file.
TEST (BakeChildren, ARecipeWithoutItsPresetOrHashHasNoResult)
{
    const auto work = sx::test::freshFolder ("bake-work");
    work.getChildFile ("0.pre").replaceWithText ("VER3...");
    work.getChildFile ("0.sha").replaceWithText ("abc123 0.52");
    work.getChildFile ("1.pre").create(); // cut off before a byte was written
    work.getChildFile ("1.sha").replaceWithText ("abc123 0.40");
    work.getChildFile ("2.pre").replaceWithText ("VER3...");
    work.getChildFile ("3.pre").replaceWithText ("VER3...");
    // With the leading space, the text before the first space is empty: a file that exists and has
    // content still counts as no result.
    work.getChildFile ("3.sha").replaceWithText (" 0.10");
    EXPECT_EQ (missingBakeResults (work, 5), juce::StringArray ({ "1", "2", "3", "4" }));
    // With a count of 1 only recipe 0 is looked at, so the gaps after it do not matter.
    EXPECT_TRUE (missingBakeResults (work, 1).isEmpty());
}

// The writer accepts all three entries, whatever their bytes; it is the check that reads them back
// and objects.
TEST (BakeChildren, ThePackCheckRefusesAnEmptyBuiltInPreset)
{
    SxPropertySet look;
    look.setValue ("LayerCount", 0);
    look.setValue ("presetName", "Whole");
    juce::MemoryOutputStream whole;
    ASSERT_TRUE (PresetFile::writeToStream (whole, look, nullptr));

    SxResourcePackGroup presets;
    presets.name = "Tintype";
    presets.entries.push_back ({ "Whole.pre", whole.getMemoryBlock() });
    presets.entries.push_back ({ "Empty.pre", juce::MemoryBlock() });
    // The length is given by hand: 12 characters, without the terminating null.
    presets.entries.push_back ({ "Junk.pre", juce::MemoryBlock ("not a preset", 12) });
    const auto pack = sx::test::freshFolder ("bake-pack").getChildFile ("pack.bin");
    juce::String problem;
    ASSERT_TRUE (writeResourcePack (pack, 1, { presets }, {}, &problem)) << problem;

    // Whole lines are looked up instead of comparing the full report, so other complaints about
    // such a small pack do not disturb the test.
    const auto problems = juce::StringArray::fromLines (checkContentPack (pack));
    EXPECT_FALSE (problems.contains ("preset Tintype/Whole.pre is empty or unreadable"));
    EXPECT_TRUE (problems.contains ("preset Tintype/Empty.pre is empty or unreadable"))
        << problems.joinIntoString ("\n");
    EXPECT_TRUE (problems.contains ("preset Tintype/Junk.pre is empty or unreadable"));
}
