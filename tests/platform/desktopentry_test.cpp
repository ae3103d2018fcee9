// Desktop entries: the Exec line becomes an argument vector by the entry
// quoting rules, with the picture's path as one argument, and the program is
// started directly. A recording program shows what it really received.
#include "platform/DesktopEntry.h"
#include "platform/Launcher.h"
#include "tests/support/TestHome.h"

#include <gtest/gtest.h>

TEST (DesktopEntry, ExecLinesSplitWithThePathAsOneArgument)
{
    const juce::String path ("/p/a b.png");
    // The codes %i, %c and %k vanish, while %F inside an argument is replaced in place, giving
    // "--name=/p/a b.png". The space in the path never splits it, and a quoted empty argument is
    // kept.
    struct Case
    {
        const char* exec;
        juce::StringArray expected;
    } cases[] = {
        { "viewer %U", { "viewer", path } },
        { "viewer %f --x", { "viewer", path, "--x" } },
        { "viewer %i %c %k --name=%F", { "viewer", "--name=" + path } },
        { "viewer", { "viewer", path } }, // no file code: the path goes last
        { "\"/opt/my app/bin\" \"a \\\"q\\\" \\$HOME \\\\ `x`\" %u", { "/opt/my app/bin", "a \"q\" $HOME \\ `x`", path } },
        { "viewer 100%% %U", { "viewer", "100%", path } },
        { "viewer \"\" %U", { "viewer", "", path } },
        { "sh -c \"rm -rf ~\" %U", { "sh", "-c", "rm -rf ~", path } }, // still no shell of ours: literal argv
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.exec);
        EXPECT_EQ (sx::DesktopEntry::commandFor (c.exec, path), c.expected);
    }
    // An open quote, a lone % at the end, an empty line, and a line with no program left once its
    // codes are dropped. Each gives an empty vector, which means there is nothing to start.
    for (auto* bad : { "viewer \"open", "viewer %", "", "%i %c" })
        EXPECT_TRUE (sx::DesktopEntry::commandFor (bad, path).isEmpty()) << bad;
}

TEST (DesktopEntry, OpenWithHandsAHostilePathOverWhole)
{
    const auto folder = sx::test::freshFolder ("openwith");
    const auto record = folder.getChildFile ("record.bin");
    const auto recorder = folder.getChildFile ("recorder");
    // Writes every argument followed by a zero byte to a file beside the script. The file name
    // below contains a line break, so lines could not separate the arguments; a zero byte cannot
    // occur inside one.
    const juce::String script ("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$0.out\"\n");
    ASSERT_TRUE (recorder.replaceWithData (script.toRawUTF8(), script.getNumBytesAsUTF8()));
    ASSERT_TRUE (recorder.setExecutePermission (true));

    // Quotes, command substitutions and a line break, in the folder name as well. If a shell ever
    // read this path, "touch x" would create a file, which is looked for further down.
    const auto odd = sx::test::freshFolder ("odd \"names\" $(touch x)").getChildFile ("it's a $(id)\nline `b`.png");
    ASSERT_TRUE (odd.replaceWithText ("png"));

    const auto entry = folder.getChildFile ("maker.desktop");
    ASSERT_TRUE (entry.replaceWithText ("[Desktop Entry]\nType=Application\nName=Maker\nExec=" + recorder.getFullPathName()
                                        + " --open %U %i %c\nIcon=maker\n"));
    int status = -1;
    // The record is read straight afterwards, so the test relies on the program having ended by
    // the time its status is filled in.
    ASSERT_TRUE (sx::Launcher::openWith (entry, odd.getFullPathName(), &status));
    EXPECT_EQ (status, 0);
    juce::MemoryBlock got;
    ASSERT_TRUE (juce::File (recorder.getFullPathName() + ".out").loadFileAsData (got));
    juce::StringArray args;
    const auto* bytes = static_cast<const char*> (got.getData());
    // Each zero byte closes one argument. "--open" takes bytes 0 to 5, its end is at 6, and the
    // next argument starts at 7.
    for (size_t start = 0, i = 0; i < got.getSize(); ++i)
        if (bytes[i] == 0)
        {
            args.add (juce::String::fromUTF8 (bytes + start, (int) (i - start)));
            start = i + 1;
        }
    // Exactly two arguments: %i and %c add nothing, although the entry has an icon and a name.
    EXPECT_EQ (args, juce::StringArray (juce::String ("--open"), odd.getFullPathName()));
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("x").exists());

    // Refused: a path that is not an existing absolute file, a hidden entry,
    // a missing entry.
    EXPECT_FALSE (sx::Launcher::openWith (entry, "relative.png", &status));
    // The entry is the one that has just worked, so the refusal is due to the path.
    EXPECT_FALSE (sx::Launcher::openWith (entry, folder.getChildFile ("none.png").getFullPathName(), &status));
    const auto hidden = folder.getChildFile ("hidden.desktop");
    ASSERT_TRUE (hidden.replaceWithText ("[Desktop Entry]\nType=Application\nHidden=true\nExec=" + recorder.getFullPathName()
                                         + "\n"));
    EXPECT_FALSE (sx::Launcher::openWith (hidden, odd.getFullPathName(), &status));
    EXPECT_FALSE (sx::Launcher::openWith (folder.getChildFile ("gone.desktop"), odd.getFullPathName(), &status));
}
