/*
 * Checks the save helpers against real files: a target holds either its old content or the
 * complete new one, and temporary files do not stay behind. The variants differ in what they do
 * with an existing name: replace it, refuse it, or move on to the next number. Further tests cover
 * leftovers of killed processes, saves on several threads, and files that are written first and
 * synced later. One test checks where the application's folders lie inside the test home. The file
 * counts rely on each test folder starting out empty.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/AppPaths.h"
#include "platform/AtomicFile.h"
#include "tests/support/TestHome.h"

namespace
{
juce::Array<juce::File> filesIn (const juce::File& folder)
{
    // Hidden files too: the temporary names start with a dot.
    return folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*");
}
} // namespace

TEST (AtomicFile, WritesNewFileAndReplacesOldOne)
{
    auto dir = sx::test::freshFolder ("atomic");
    auto target = dir.getChildFile ("a.bin");
    ASSERT_TRUE (sx::writeFileAtomically (target, "hello", 5));
    EXPECT_EQ (target.loadFileAsString(), "hello");
    // Shorter than the first text on purpose: writing over the old bytes in place would leave
    // "byelo".
    ASSERT_TRUE (sx::writeFileAtomically (target, "bye", 3));
    EXPECT_EQ (target.loadFileAsString(), "bye");
    EXPECT_EQ (filesIn (dir).size(), 1) << "no temporary file is left behind";
}

TEST (AtomicFile, FailedWriterKeepsOldFile)
{
    auto dir = sx::test::freshFolder ("atomic");
    auto target = dir.getChildFile ("keep.txt");
    ASSERT_TRUE (target.replaceWithText ("original"));
    // The writer has already produced bytes when it returns false. Its result alone decides that
    // they are thrown away and the old file stays.
    EXPECT_FALSE (sx::writeFileAtomically (target, [] (juce::OutputStream& out) {
        out.writeString ("partial");
        return false;
    }));
    EXPECT_EQ (target.loadFileAsString(), "original");
    EXPECT_EQ (filesIn (dir).size(), 1);
}

TEST (AtomicFile, KeepsModeAndRefusesBadTargets)
{
    auto dir = sx::test::freshFolder ("atomic");
    auto target = dir.getChildFile ("mode.txt");
    ASSERT_TRUE (target.replaceWithText ("x"));
    ::chmod (target.getFullPathName().toRawUTF8(), 0600);
    // A file that is replaced by a rename takes the mode of the new file, so the old 0600 has to
    // be carried over or a private file would become readable to others.
    ASSERT_TRUE (sx::writeFileAtomically (target, "y", 1));
    struct stat st {};
    ASSERT_EQ (::stat (target.getFullPathName().toRawUTF8(), &st), 0);
    // The mask drops the file type bits and keeps the permissions.
    EXPECT_EQ (st.st_mode & 0777, 0600u);

    EXPECT_FALSE (sx::writeFileAtomically (dir, "z", 1)) << "a folder is not a file";
    // The parent folder does not exist, and saving does not create it.
    EXPECT_FALSE (sx::writeFileAtomically (dir.getChildFile ("missing/sub.txt"), "z", 1));
}

TEST (AppPaths, FollowTheTestHome)
{
    auto home = sx::test::home();
    EXPECT_EQ (sx::AppPaths::supportRoot(), home.getChildFile ("support"));
    EXPECT_EQ (sx::AppPaths::dataFolder(), home.getChildFile ("support/Prismal Rimfold"));
    EXPECT_EQ (sx::AppPaths::swapFile().getFileName(), "origBeforeEdit.tmp");
    EXPECT_EQ (sx::AppPaths::picturesFolder(), home.getChildFile ("Pictures"));
    EXPECT_EQ (sx::AppPaths::exchangeFolder(), home.getChildFile ("support/KorvolabCommon"));
    EXPECT_EQ (sx::AppPaths::userSettingsFile().getFileName(), "Prismal Rimfold.plist");

    auto ex = sx::AppPaths::exchangeFolder();
    // With true as the second argument the folder ends up open to its owner only, mode 0700.
    ASSERT_TRUE (sx::AppPaths::createFolder (ex, true));
    struct stat st {};
    ASSERT_EQ (::stat (ex.getFullPathName().toRawUTF8(), &st), 0);
    EXPECT_EQ (st.st_mode & 0777, 0700u);
}

TEST (AtomicFile, NewFilesNeverReplaceAndTakeTheNextNumber)
{
    auto dir = sx::test::freshFolder ("atomic-new");
    auto target = dir.getChildFile ("beach.png");
    ASSERT_TRUE (target.replaceWithText ("old"));
    // Tells a name that is already in use from other failures, since the call returns false for
    // both.
    bool taken = false;
    EXPECT_FALSE (sx::writeNewFileAtomically (target, [] (juce::OutputStream& out) { return out.write ("new", 3); },
                                              &taken));
    EXPECT_TRUE (taken);
    EXPECT_EQ (target.loadFileAsString(), "old");
    EXPECT_EQ (filesIn (dir).size(), 1) << "no temporary file is left behind";

    // A file that appears while the bytes are written (after the name was
    // chosen, before the rename) keeps its content; the write moves on.
    int calls = 0;
    // beach.png exists, so the first try is for beach(1).png. The writer creates that very file
    // during its first call, the try is given up, and the second call's bytes go to beach(2).png.
    // A writer may therefore run more than once and must deliver all its bytes each time.
    const auto written = sx::writeNumberedFileAtomically (dir, "beach", ".png", [&] (juce::OutputStream& out) {
        if (calls++ == 0)
            dir.getChildFile ("beach(1).png").replaceWithText ("raced");
        return out.write ("png", 3);
    });
    EXPECT_EQ (written, dir.getChildFile ("beach(2).png"));
    EXPECT_EQ (calls, 2);
    EXPECT_EQ (dir.getChildFile ("beach(1).png").loadFileAsString(), "raced");
    EXPECT_EQ (written.loadFileAsString(), "png");

    // The plain name and the numbers 1 and 2 are taken, so 3 is next. A name not in use gets no
    // number, as with Untitled.png.
    EXPECT_EQ (sx::nextFreeNumberedFile (dir, "beach", ".png"), dir.getChildFile ("beach(3).png"));
    EXPECT_EQ (sx::nextFreeNumberedFile (dir, "Untitled", ".png"), dir.getChildFile ("Untitled.png"));

    // A failing writer leaves nothing and gives no file.
    EXPECT_EQ (sx::writeNumberedFileAtomically (dir, "broken", ".png", [] (juce::OutputStream&) { return false; }),
               juce::File());
    // beach.png, beach(1).png and beach(2).png.
    EXPECT_EQ (filesIn (dir).size(), 3);
}

TEST (AtomicFile, OnlyOurStaleTemporariesAreRemovedByTheNextSave)
{
    const auto folder = sx::test::freshFolder ("stale");
    // A pid no process has: beyond the kernel's largest.
    const juce::String gone ("4194304"), self ((int) ::getpid());
    // The flag older sets the file's time before or after now, and removed is the expected
    // outcome. Only the first row meets every condition; each of the others breaks one: a live
    // process, a later time, no marker, no pid, or no leading dot.
    struct Case { const char* what; juce::String name; bool older, removed; };
    const Case cases[] = {
        { "a killed writer's", ".out.tif.prismal-" + gone + "-1a2b.tmp", true, true },
        { "a running writer's", ".out.tif.prismal-" + self + "-1a2b.tmp", true, false },
        { "made after this process started", ".out.tif.prismal-" + gone + "-3c4d.tmp", false, false },
        { "not ours", ".out.tif.1a2b.tmp", true, false },
        { "no pid", ".out.tif.prismal--1a2b.tmp", true, false },
        { "a user's file", "out.tif.prismal-" + gone + "-1a2b.tmp", true, false },
    };
    for (const auto& c : cases)
    {
        const auto f = folder.getChildFile (c.name);
        ASSERT_TRUE (f.replaceWithText ("partial"));
        // An hour either way puts the file clearly before or after the start of this process.
        const auto when = c.older ? juce::Time::getCurrentTime() - juce::RelativeTime::hours (1)
                                  : juce::Time::getCurrentTime() + juce::RelativeTime::hours (1);
        ASSERT_TRUE (f.setLastModificationTime (when));
    }
    // The name has nothing to do with out.tif: a save clears leftovers of other targets in its
    // folder too.
    ASSERT_TRUE (sx::writeFileAtomically (folder.getChildFile ("other.png"), "x", 1));
    for (const auto& c : cases)
        EXPECT_EQ (folder.getChildFile (c.name).exists(), ! c.removed) << c.what;
    // The save has already removed the one stale file, so a second pass finds none.
    EXPECT_EQ (sx::removeStaleTemporaries (folder), 0);
}

TEST (AtomicFile, SavesOnSeveralThreadsAtOnceEachLandWhileTheFrameworksRandomIsInUse)
{
    // Saves run on workers while the message thread draws from the
    // framework's shared random source (a random preset, say): a ThreadSanitizer
    // build reports any state the temporary names share with it.
    const auto dir = sx::test::freshFolder ("atomic-threads");
    constexpr int writers = 4, filesEach = 10;
    std::vector<std::thread> threads;
    // Each thread counts in its own element, so no lock is needed. The vector has its full size
    // before the threads start and is read only after they are joined.
    std::vector<int> failures (writers, 0);
    std::atomic<int> finished { 0 };
    for (int w = 0; w < writers; ++w)
        threads.emplace_back ([&, w] {
            for (int i = 0; i < filesEach; ++i)
            {
                const juce::String text = juce::String (w) + "-" + juce::String (i);
                // The text holds only digits and a dash, so its length in characters is also its
                // length in bytes.
                if (! sx::writeFileAtomically (dir.getChildFile (text + ".txt"), text.toRawUTF8(),
                                               (size_t) text.length()))
                    ++failures[(size_t) w];
            }
            ++finished;
        });
    // Keeps drawing from the shared source for as long as a writer is still at work, so that the
    // two uses overlap.
    while (finished < writers)
        juce::Random::getSystemRandom().nextInt();
    // The counts may be read only after the joins, and a thread that is still joinable when
    // destroyed would end the program.
    for (auto& t : threads)
        t.join();

    for (int w = 0; w < writers; ++w)
    {
        EXPECT_EQ (failures[(size_t) w], 0) << "writer " << w;
        for (int i = 0; i < filesEach; ++i)
        {
            // Name and content are the same text, for example "2-7" in 2-7.txt, so bytes that
            // landed in another writer's file would show.
            const juce::String text = juce::String (w) + "-" + juce::String (i);
            EXPECT_EQ (dir.getChildFile (text + ".txt").loadFileAsString(), text);
        }
    }
    EXPECT_EQ (filesIn (dir).size(), writers * filesEach) << "no temporary file is left behind";
}

TEST (AtomicFile, RewritableFilesAreWrittenWithoutWaitingAndSyncedLater)
{
    auto dir = sx::test::freshFolder ("atomic");
    auto fresh = dir.getChildFile ("fresh.pre");
    ASSERT_TRUE (sx::writeRewritableFileUnsynced (fresh, "abc", 3));
    EXPECT_EQ (fresh.loadFileAsString(), "abc");

    // An existing file is replaced as writeFileAtomically replaces it.
    auto old = dir.getChildFile ("old.pre");
    ASSERT_TRUE (old.replaceWithText ("before"));
    ASSERT_TRUE (sx::writeRewritableFileUnsynced (old, "after", 5));
    EXPECT_EQ (old.loadFileAsString(), "after");
    EXPECT_EQ (filesIn (dir).size(), 2) << "no temporary file is left behind";

    // One file that cannot be synced makes the whole call return false, even if the others exist.
    EXPECT_TRUE (sx::syncFilesToDisk ({ fresh, old }));
    EXPECT_FALSE (sx::syncFilesToDisk ({ fresh, dir.getChildFile ("missing.pre") }));

    EXPECT_FALSE (sx::writeRewritableFileUnsynced (dir, "x", 1)) << "a folder is not a file";
    EXPECT_FALSE (sx::writeRewritableFileUnsynced (dir.getChildFile ("no/such.pre"), "x", 1));
}
