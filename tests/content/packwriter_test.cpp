// The pack writer refuses names that the reader's flat directory and its
// lookup by stem would let overwrite or hide another entry.
#include <gtest/gtest.h>

#include "core/SxResourcePackWriter.h"
#include "tests/support/TestHome.h"

namespace
{
// Each item gets the same one-byte content, since only the names matter to these tests.
SxResourcePackGroup group (const juce::String& name, std::initializer_list<const char*> items)
{
    SxResourcePackGroup g;
    g.name = name;
    for (auto* item : items)
        g.entries.push_back ({ item, juce::MemoryBlock ("x", 1) });
    return g;
}
} // namespace

// Every row must be refused with a message that names the cause, and must leave no file behind.
// The second half is the counterpart: names that look alike but do not collide are written.
TEST (PackWriter, RefusesNamesThatCollideNamingTheCulprit)
{
    struct Case
    {
        const char* why;
        std::vector<SxResourcePackGroup> groups;
        juce::StringPairArray options;
        const char* named; // must appear in the message
    };
    // Option keys are group names, so they have to obey the same rules as the groups themselves.
    // The two sets below break them with a reserved name and with a slash.
    juce::StringPairArray badOption;
    badOption.set ("binaryFileVersion", "a 1");
    juce::StringPairArray slashOption;
    slashOption.set ("a/b", "a 1");
    // An item without an extension is its own stem, so "Stain" collides with "Stain.png". An empty
    // or dot item is reported through its group. The dot group is looked for with its quotes,
    // because a bare dot could match any full stop in the message.
    std::vector<Case> cases = {
        { "repeated group", { group ("Texture", { "a.png" }), group ("Texture", { "b.png" }) }, {}, "Texture" },
        { "repeated stem", { group ("Texture", { "Stain.png", "Stain.jpg" }) }, {}, "Stain" },
        { "stem repeats a full name", { group ("Texture", { "Stain", "Stain.png" }) }, {}, "Stain.png" },
        { "slash in an item", { group ("Texture", { "dir/two.jpg" }) }, {}, "dir/two.jpg" },
        { "slash in a group", { group ("a/b", { "x.png" }) }, {}, "a/b" },
        { "empty item", { group ("Texture", { "" }) }, {}, "Texture" },
        { "dot item", { group ("Texture", { "." }) }, {}, "Texture" },
        { "dot-dot item", { group ("Texture", { ".." }) }, {}, "Texture" },
        { "empty group", { group ("", { "a.png" }) }, {}, "group" },
        { "dot group", { group (".", { "a.png" }) }, {}, "\".\"" },
        { "version key as group", { group ("binaryFileVersion", { "a.png" }) }, {}, "binaryFileVersion" },
        { "option key as group", { group ("Paper_optionData", { "a.png" }) }, {}, "Paper_optionData" },
        { "version key as option group", { group ("Paper", { "a.png" }) }, badOption, "binaryFileVersion" },
        { "slash in an option group", { group ("Paper", { "a.png" }) }, slashOption, "a/b" },
    };
    const auto folder = sx::test::freshFolder ("writer");
    for (const auto& c : cases)
    {
        // All rows share this path, so a file written by one of them would be noticed at once.
        const auto file = folder.getChildFile ("pack.bin");
        juce::String problem;
        EXPECT_FALSE (writeResourcePack (file, 1, c.groups, c.options, &problem)) << c.why;
        EXPECT_TRUE (problem.contains (c.named)) << c.why << ": " << problem;
        // The writer must pass on the name check's own words, so checking first and writing
        // directly tell a user the same.
        EXPECT_EQ (problem, checkResourcePackNames (c.groups, c.options)) << c.why;
        EXPECT_FALSE (file.exists()) << c.why << ": nothing is written";
    }

    // The same names in different groups, and stems that differ, are fine.
    const std::vector<SxResourcePackGroup> good = { group ("Texture", { "a.png", "b.png", "a.b.png" }), group ("Texture_Preview", { "a.png", "b.png", "a.b.png" }) };
    // Only the last extension is cut off: the stems "a" and "a.b" above differ. An option set may
    // carry the name of a group in the pack, as it describes that group.
    juce::StringPairArray options;
    options.set ("Texture", "a 40");
    // Filled beforehand, since an empty string could not show whether a successful write leaves
    // the message alone or clears it.
    juce::String problem = "untouched";
    EXPECT_TRUE (writeResourcePack (folder.getChildFile ("good.bin"), 1, good, options, &problem));
    EXPECT_EQ (problem, "untouched");
}
