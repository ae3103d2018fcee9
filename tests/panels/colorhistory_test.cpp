/*
 * Checks that the colour history survives both of its stores, the settings file and the project's
 * property set. Reading a project replaces the colours in memory and also writes them to the
 * settings file at once, which is what the later tests rely on. The tests share one settings file,
 * so the fixture deletes it before and after each. The last test uses a forked child to show that
 * the colours are on disk even when the process quits straight after opening a project.
 */
#include "core/ProjectFile.h"
#include "core/SxImageRgbaBytes.h"
#include "core/SxPropertySet.h"
#include "core/SxSettingsFile.h"
#include "panels/presets/ColorHistoryAddon.h"
#include "platform/AppPaths.h"
#include "platform/ImmediateExit.h"
#include "tests/support/TestHome.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace
{
using Record = ColorHistoryAddon::ColorRecord;

class ColorHistory : public ::testing::Test
{
protected:
    void SetUp() override { sx::AppPaths::colorHistoryFile().deleteFile(); }
    void TearDown() override { sx::AppPaths::colorHistoryFile().deleteFile(); }

    // A total of -1 leaves the "totalColors" key out altogether, so the same helper covers
    // projects that have no count.
    static SxPropertySet projectWith (int total, std::initializer_list<std::pair<const char*, int>> values)
    {
        SxPropertySet p;
        if (total != -1)
            p.setValue ("totalColors", total);
        for (auto& v : values)
            p.setValue (v.first, v.second);
        return p;
    }
};
} // namespace

TEST_F (ColorHistory, FirstStartAndProjectRoundTrip)
{
    ColorHistoryAddon history;
    history.loadFromSettings();
    ASSERT_EQ (history.getColorHistory().size(), 27u);
    for (auto& c : history.getColorHistory())
        EXPECT_EQ (c, Record());

    std::vector<Record> colours;
    // The channels run alpha, red, green, blue and differ from each other, so a swapped pair would
    // show. Entry 26 is 229, 26, 52, 78.
    for (int i = 0; i < 27; ++i)
        colours.push_back ({ (uint8_t) (255 - i), (uint8_t) i, (uint8_t) (2 * i), (uint8_t) (3 * i) });
    history.setColorHistory (colours);
    SxPropertySet project;
    history.writeToPropertySet (project);
    EXPECT_EQ (project.getIntValue ("totalColors"), 27);
    EXPECT_EQ (project.getIntValue ("ColorRed26"), 26);
    EXPECT_EQ (project.getIntValue ("ColorAlpha26"), 229);
    EXPECT_FALSE (project.containsKey ("ColorRed27"));

    ColorHistoryAddon reader;
    reader.readFromPropertySet (project);
    EXPECT_EQ (reader.getColorHistory(), colours);
}

TEST_F (ColorHistory, AShortProjectKeepsTheStoresOlderEntries)
{
    {
        ColorHistoryAddon first;
        std::vector<Record> old (27, Record { 255, 9, 9, 9 });
        first.setColorHistory (old);
        first.saveToSettings();
    }
    {
        ColorHistoryAddon opened;
        // Only two keys are given for three entries. Missing channels read as 0, so entry 0 has
        // alpha 0 and entry 2 equals a default record.
        opened.readFromPropertySet (projectWith (3, { { "ColorRed0", 300 }, { "ColorAlpha1", 255 } }));
        ASSERT_EQ (opened.getColorHistory().size(), 3u);
        EXPECT_EQ (opened.getColorHistory()[0], (Record { 0, 44, 0, 0 })); // low 8 bits of 300
        EXPECT_EQ (opened.getColorHistory()[1], (Record { 255, 0, 0, 0 }));
        // Written through at once: on disk before any quit.
        auto onDisk = sx::openSettingsFile (sx::AppPaths::colorHistoryFile());
        // The file is opened afresh while the history object is still alive, so a save made in its
        // destructor could not satisfy these checks. Entry 3 lies beyond the project's three and
        // keeps its old value.
        EXPECT_EQ (onDisk->getIntValue ("red0"), 44);
        EXPECT_EQ (onDisk->getIntValue ("red3"), 9);
    }
    ColorHistoryAddon nextStart;
    nextStart.loadFromSettings();
    ASSERT_EQ (nextStart.getColorHistory().size(), 27u);
    EXPECT_EQ (nextStart.getColorHistory()[0], (Record { 0, 44, 0, 0 }));
    EXPECT_EQ (nextStart.getColorHistory()[2], Record());
    EXPECT_EQ (nextStart.getColorHistory()[3], (Record { 255, 9, 9, 9 }));
    EXPECT_EQ (nextStart.getColorHistory()[26], (Record { 255, 9, 9, 9 }));
}

TEST_F (ColorHistory, ProjectCounts)
{
    struct Case
    {
        int total;
        size_t expected;
    };
    // Negative counts give an empty history and huge ones are capped at 1024. The -1 case has no
    // count key and falls back to 27 entries.
    const Case cases[] = { { 2, 2 }, { 0, 0 }, { -5, 0 }, { 2000000000, 1024 }, { -1, 27 } };
    for (auto& c : cases)
    {
        ColorHistoryAddon history;
        history.readFromPropertySet (projectWith (c.total, {}));
        EXPECT_EQ (history.getColorHistory().size(), c.expected) << c.total;
        for (auto& r : history.getColorHistory())
            EXPECT_EQ (r, Record());
    }
}

TEST_F (ColorHistory, AProjectOpenedJustBeforeAnImmediateQuitLeavesItsColoursOnDisk)
{
    std::vector<Record> colours;
    // No channel is 0, so a default record cannot be mistaken for a stored colour.
    for (int i = 0; i < 27; ++i)
        colours.push_back ({ (uint8_t) (10 + i), (uint8_t) (20 + i), (uint8_t) (30 + i), (uint8_t) (40 + i) });
    const auto project = sx::test::freshFolder ("colourexit").getChildFile ("colours.khp");

    // The child starts as the application does, opens the project and quits at
    // once. It is made while this process has one thread: a fork taken while
    // another thread holds the allocator's lock leaves the child waiting on it
    // for ever. It waits for the project to be written.
    int go[2];
    ASSERT_EQ (::pipe (go), 0);
    const pid_t child = ::fork();
    ASSERT_GE (child, 0);
    if (child == 0)
    {
        ::close (go[1]);
        char ready = 0;
        // With its own write end closed, the child gets end of file instead of blocking if the
        // parent goes away. Exit code 4 means the project was never ready, 3 that it could not be
        // read.
        if (::read (go[0], &ready, 1) != 1 || ready != 1)
            ::_exit (4);
        ColorHistoryAddon history;
        history.loadFromSettings();
        ProjectFile::Contents contents;
        if (! ProjectFile::read (project, contents))
            ::_exit (3);
        history.readFromPropertySet (contents.document);
        sx::immediateExit (0);
    }
    ::close (go[0]);

    SxPropertySet document;
    {
        // This object fills only the property set and makes no call to save the settings, leaving
        // that to the child's read of the project.
        ColorHistoryAddon saved;
        saved.setColorHistory (colours);
        saved.writeToPropertySet (document);
    }
    const SxImageRgbaBytes original (4, 4);
    const bool written = ProjectFile::write (project, document, original, 72.0, 72.0, nullptr);
    const char ready = written ? 1 : 0;
    // The byte is sent even when the write failed, as 0, so the child leaves with code 4 instead
    // of waiting. The result is asserted only after the child has been reaped.
    EXPECT_EQ (::write (go[1], &ready, 1), 1);
    ::close (go[1]);

    int status = 0;
    ASSERT_EQ (::waitpid (child, &status, 0), child);
    ASSERT_TRUE (written);
    ASSERT_TRUE (WIFEXITED (status));
    ASSERT_EQ (WEXITSTATUS (status), 0);

    ColorHistoryAddon nextStart;
    nextStart.loadFromSettings();
    EXPECT_EQ (nextStart.getColorHistory(), colours);
}
