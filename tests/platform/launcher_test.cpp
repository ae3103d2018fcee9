// The launcher starts xdg-open with the target as its one argument, never
// through a shell, and refuses what is neither a web or mail address nor an
// existing file or folder. A stub xdg-open records what it was given.
#include "platform/Launcher.h"
#include "tests/support/TestHome.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
// Puts a script named xdg-open in a folder at the head of PATH, so that a lookup by name finds it
// before an installed one. Both environment changes apply to the whole process.
struct StubOpener
{
    StubOpener()
    {
        folder = sx::test::freshFolder ("stub-bin");
        record = folder.getChildFile ("record.txt");
        auto stub = folder.getChildFile ("xdg-open");
        // The record's first line is the argument count, followed by one line per argument. A
        // target split into two arguments would therefore show as "2" and an extra line.
        const juce::String script (
            "#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > \"$STUB_RECORD\"\n");
        stub.replaceWithData (script.toRawUTF8(), script.getNumBytesAsUTF8());
        stub.setExecutePermission (true);
        const auto path = folder.getFullPathName() + ":" + juce::String (std::getenv ("PATH"));
        ::setenv ("PATH", path.toRawUTF8(), 1);
        ::setenv ("STUB_RECORD", record.getFullPathName().toRawUTF8(), 1);
    }

    /** Opens target and answers what the stub received ("" when not run). */
    juce::StringArray open (const juce::String& target, bool& started)
    {
        // With the old record gone, whatever is read below was written by this call. A file that
        // does not exist reads as an empty string.
        record.deleteFile();
        int status = -1;
        // The record is read straight after this call, so the stub must have finished by then. The
        // status starts at -1, so the 0 expected below has to have been stored by the call.
        started = sx::Launcher::open (target, &status);
        if (started)
        {
            EXPECT_EQ (status, 0);
        }
        return juce::StringArray::fromLines (record.loadFileAsString().trimEnd());
    }

    juce::File folder, record;
};
} // namespace

TEST (Launcher, AllowedTargetsReachTheOpenerAsOneArgument)
{
    StubOpener stub;
    // A shell would split this path at its spaces, the semicolon and the ampersand, and would run
    // what stands in $( ) and in backticks.
    const auto odd = sx::test::freshFolder ("odd; names").getChildFile ("a $(b) `c` & d.jpg");
    ASSERT_TRUE (odd.replaceWithText ("x"));

    const juce::String targets[] = {
        "https://www.korvolab.example/a?b=1&c=$(touch${IFS}/tmp/never);`id`|x>y",
        "http://localhost:8080/x'y\"z",
        "mailto:support@korvolab.example?subject=" + juce::URL::addEscapeChars ("Request : a b", true, false),
        odd.getFullPathName(),
        odd.getParentDirectory().getFullPathName(),
    };
    for (auto& t : targets)
    {
        SCOPED_TRACE (t);
        bool started = false;
        const auto got = stub.open (t, started);
        EXPECT_TRUE (started);
        // One line for the count and one for the target, which must arrive unchanged.
        ASSERT_EQ (got.size(), 2);
        EXPECT_EQ (got[0], "1");
        EXPECT_EQ (got[1], t);
    }
    // The first target would have created this file if a shell had expanded its $(touch ...) part.
    EXPECT_FALSE (juce::File ("/tmp/never").exists());
}

TEST (Launcher, OtherTargetsAreRefusedWithoutStartingAnything)
{
    StubOpener stub;
    // Covers other schemes in either letter case, an address without a host, white space and a
    // line break inside an address, a relative path, words that xdg-open could take for options, a
    // missing file and an empty string.
    const juce::String targets[] = {
        "file:///etc/passwd",
        "javascript:alert(1)",
        "JavaScript:alert(1)",
        "ftp://example.com/x",
        "https://",
        "https://example.com/a b",
        "https://example.com/\nsecond",
        "relative/photo.jpg",
        "-h",
        "--manual",
        "/no/such/file.jpg",
        "",
    };
    for (auto& t : targets)
    {
        SCOPED_TRACE (t);
        // Starts as true so that the refusal has to set it to false.
        bool started = true;
        stub.open (t, started);
        EXPECT_FALSE (started);
        EXPECT_FALSE (stub.record.exists());
    }
}

TEST (Launcher, MailLinksEscapeTheirSubject)
{
    // Spaces become %20 and not +, which mail programs would show as a plus sign. The double space
    // before "Platform" is kept as two.
    EXPECT_EQ (
        sx::Launcher::mailLink ("s@k.example", "Request For Service : Prismal Rimfold  Platform : Linux"),
        "mailto:s@k.example?subject=Request%20For%20Service%20%3A%20Prismal%20Rimfold%20%20Platform%20%3A%20Linux");
}
