// The default application for a file type from the mimeapps.list files of
// fixture XDG folders: precedence of folders and desktop-specific files,
// defaults that are missing or removed, removals confined to their folders,
// the preferred association when no default stands, unreadable files.
#include "platform/MimeAppsList.h"
#include "tests/support/TestHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace
{
// The three helpers below spell out this type as their key, so a change here has to be made there
// too.
const char* png = "image/png";

// Like its two siblings it returns a whole section with its heading, so results can be joined with
// + to make one file holding several sections.
juce::String defaults (const char* ids)
{
    return juce::String ("[Default Applications]\nimage/png=") + ids + "\n";
}
juce::String added (const char* ids)
{
    return juce::String ("[Added Associations]\nimage/png=") + ids + "\n";
}
juce::String removed (const char* ids)
{
    return juce::String ("[Removed Associations]\nimage/png=") + ids + "\n";
}
} // namespace

TEST (MimeAppsList, TheDefaultFollowsTheXdgPrecedenceRules)
{
    struct File
    {
        // A trailing slash asks for a folder to be created at this path instead of a file, and the
        // text is then not used.
        const char* path; // below the fixture: home/, etc/, a0/, a1/, a2/
        juce::String text;
    };
    struct Case
    {
        const char* what;
        std::vector<File> files;
        juce::StringArray desktops;
        // The number is an index into a0, a1, a2 as handed to lookupOrder below. An ID that is
        // absent counts as not installed.
        std::map<juce::String, int> installed; // ID -> applications folder
        // Entries that list the type themselves, the last source tried when no default and no
        // added association stands.
        juce::StringArray listers;
        const char* expected;
    };
    const std::map<juce::String, int> abc { { "a.desktop", 1 }, { "b.desktop", 1 }, { "c.desktop", 1 } };
    // The two cases about a folder's removal differ only in where a.desktop is installed. The
    // removal stands in a1: with a.desktop in a0, an earlier folder, it has no effect and
    // a.desktop wins; with a.desktop in a2 it applies, and b.desktop is next in the list.
    const Case cases[] = {
        { "the user's file first", { { "home/mimeapps.list", defaults ("a.desktop") }, { "a1/mimeapps.list", defaults ("b.desktop") } }, {}, abc, {}, "a.desktop" },
        { "the desktop's own file first",
          { { "home/mimeapps.list", defaults ("a.desktop") }, { "home/gnome-mimeapps.list", defaults ("b.desktop") } }, { "gnome" }, abc, {}, "b.desktop" },
        { "another desktop's file ignored",
          { { "home/mimeapps.list", defaults ("a.desktop") }, { "home/kde-mimeapps.list", defaults ("b.desktop") } }, { "gnome" }, abc, {}, "a.desktop" },
        { "desktops in their order",
          { { "etc/gnome-mimeapps.list", defaults ("b.desktop") }, { "etc/x-cinnamon-mimeapps.list", defaults ("c.desktop") } },
          { "x-cinnamon", "gnome" }, abc, {}, "c.desktop" },
        { "a missing default falls to the next", { { "etc/mimeapps.list", defaults ("gone.desktop;b.desktop;") } }, {}, abc, {}, "b.desktop" },
        { "a default removed above falls to the next file",
          { { "home/mimeapps.list", removed ("a.desktop") }, { "etc/mimeapps.list", defaults ("a.desktop") }, { "a1/mimeapps.list", defaults ("c.desktop") } },
          {}, abc, {}, "c.desktop" },
        { "a removal below leaves the default",
          { { "home/mimeapps.list", defaults ("a.desktop") }, { "etc/mimeapps.list", removed ("a.desktop") } }, {}, abc, {}, "a.desktop" },
        { "a desktop file's removals do not count",
          { { "home/gnome-mimeapps.list", removed ("a.desktop") + added ("b.desktop") }, { "etc/mimeapps.list", defaults ("a.desktop") } },
          { "gnome" }, abc, {}, "a.desktop" },
        { "a folder's removal spares entries of earlier folders",
          { { "a1/mimeapps.list", removed ("a.desktop") }, { "a2/mimeapps.list", defaults ("a.desktop;b.desktop") } }, {},
          { { "a.desktop", 0 }, { "b.desktop", 2 } }, {}, "a.desktop" },
        { "and removes those of its own and later folders",
          { { "a1/mimeapps.list", removed ("a.desktop") }, { "a2/mimeapps.list", defaults ("a.desktop;b.desktop") } }, {},
          { { "a.desktop", 2 }, { "b.desktop", 2 } }, {}, "b.desktop" },
        { "an unreadable file is passed over",
          { { "home/mimeapps.list/", {} }, { "etc/mimeapps.list", defaults ("b.desktop") } }, {}, abc, {}, "b.desktop" },
        { "no default: the first added association",
          { { "home/mimeapps.list", added ("gone.desktop;c.desktop") }, { "etc/mimeapps.list", added ("b.desktop") } }, {}, abc, { "a.desktop" }, "c.desktop" },
        { "no default: an added association removed above is skipped",
          { { "home/mimeapps.list", removed ("c.desktop") }, { "etc/mimeapps.list", added ("c.desktop") } }, {}, abc, { "a.desktop" }, "a.desktop" },
        { "no default: the entries listing the type, less removed ones",
          { { "a1/mimeapps.list", removed ("a.desktop") } }, {}, abc, { "a.desktop", "b.desktop" }, "b.desktop" },
        { "nothing at all", {}, {}, abc, {}, "" },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case relies on an empty root, because a file left by the case before would take
        // part in the lookup.
        const auto root = sx::test::freshFolder ("mime");
        for (auto& f : c.files)
        {
            const juce::String path (f.path);
            // The slash is a mark for this loop and not part of the name, so it is cut off before
            // the path is resolved.
            auto target = root.getChildFile (path.trimCharactersAtEnd ("/"));
            ASSERT_TRUE (target.getParentDirectory().createDirectory());
            if (path.endsWithChar ('/'))
                ASSERT_TRUE (target.createDirectory()); // a folder where the file belongs
            else
                ASSERT_TRUE (target.replaceWithText (f.text));
        }
        // The order of the arguments is the order of precedence: the user's folder, the system
        // configuration folder, then the application folders from a0 to a2.
        const auto sources = sx::MimeAppsList::lookupOrder (
            root.getChildFile ("home"), { root.getChildFile ("etc") },
            { root.getChildFile ("a0"), root.getChildFile ("a1"), root.getChildFile ("a2") }, c.desktops);
        // The callback answers with the position of the application folder holding the entry, or
        // -1 for none. The positions must match the list given to lookupOrder, since a folder's
        // removals are weighed against them.
        const auto result = sx::MimeAppsList::defaultFor (
            sources, png,
            [&c] (const juce::String& id) {
                auto it = c.installed.find (id);
                return it != c.installed.end() ? it->second : -1;
            },
            c.listers);
        // An empty expected string means that no application was found.
        EXPECT_EQ (result, juce::String (c.expected));
    }
}

TEST (MimeAppsList, TheCurrentDesktopsAreLowercasedAndOnlyPlainNames)
{
    const char* old = std::getenv ("XDG_CURRENT_DESKTOP");
    // The value is copied because the pointer from getenv may no longer be valid once setenv has
    // changed the variable.
    const std::optional<std::string> saved = old != nullptr ? std::optional<std::string> (old) : std::nullopt;
    ::setenv ("XDG_CURRENT_DESKTOP", "X-Cinnamon:GNOME::../x:gnome", 1);
    // Of the five parts, the empty one is dropped, "../x" is dropped since it would lead out of
    // the folder when used in a file name, and the last "gnome" repeats the lowercased GNOME. The
    // order of the rest is kept.
    EXPECT_EQ (sx::MimeAppsList::currentDesktops(), juce::StringArray ({ "x-cinnamon", "gnome" }));
    ::unsetenv ("XDG_CURRENT_DESKTOP");
    // An unset variable means no desktop at all, not a list with one empty name.
    EXPECT_TRUE (sx::MimeAppsList::currentDesktops().isEmpty());
    if (saved)
        ::setenv ("XDG_CURRENT_DESKTOP", saved->c_str(), 1);
}
