#include <gtest/gtest.h>

#include <sys/stat.h>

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
    ASSERT_TRUE (sx::writeFileAtomically (target, "bye", 3));
    EXPECT_EQ (target.loadFileAsString(), "bye");
    EXPECT_EQ (filesIn (dir).size(), 1) << "no temporary file is left behind";
}

TEST (AtomicFile, FailedWriterKeepsOldFile)
{
    auto dir = sx::test::freshFolder ("atomic");
    auto target = dir.getChildFile ("keep.txt");
    ASSERT_TRUE (target.replaceWithText ("original"));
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
    ASSERT_TRUE (sx::writeFileAtomically (target, "y", 1));
    struct stat st {};
    ASSERT_EQ (::stat (target.getFullPathName().toRawUTF8(), &st), 0);
    EXPECT_EQ (st.st_mode & 0777, 0600u);

    EXPECT_FALSE (sx::writeFileAtomically (dir, "z", 1)) << "a folder is not a file";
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
    ASSERT_TRUE (sx::AppPaths::createFolder (ex, true));
    struct stat st {};
    ASSERT_EQ (::stat (ex.getFullPathName().toRawUTF8(), &st), 0);
    EXPECT_EQ (st.st_mode & 0777, 0700u);
}
