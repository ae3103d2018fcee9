// Finding the application: the fixed copy, then the store build's and the
// direct build's desktop entries, with the alerts of each failure.
#include <gtest/gtest.h>

#include "plugin/ApplicationLookup.h"
#include "tests/support/TestHome.h"

#include <fstream>
#include <sys/stat.h>

using namespace sx::plugin;

namespace
{
// Creates the parent folders first, because ofstream does not. The temporary stream closes at the
// end of its statement, so the text is written before chmod sets the mode, which it does
// regardless of the umask.
void writeFile (const std::string& path, const std::string& text, mode_t mode)
{
    juce::File (path).getParentDirectory().createDirectory();
    std::ofstream (path) << text;
    ::chmod (path.c_str(), mode);
}

// What a test puts in one place: nothing at all, a file with mode 0755, or the same file with mode
// 0644.
enum Install
{
    none,
    executable,
    notExecutable
};

// A file tree that stands in for the system's folders, with the lookup's places all pointing below
// its root. Programs installed on the machine therefore cannot change a result.
struct Tree
{
    std::string root = sx::test::freshFolder ("lookup").getFullPathName().toStdString();
    LookupPlaces places;

    Tree()
    {
        places.fixedCopy = root + "/opt/Prismal Rimfold/prismal-rimfold";
        // The order matters: the folder under support is looked at before the one under usr/share.
        places.applicationFolders = { root + "/support/applications", root + "/usr/share/applications" };
        // Nothing creates the folder "empty", so a search by name has to get past a missing PATH
        // entry before it reaches bin.
        places.searchPath = root + "/empty:" + root + "/bin";
    }

    // Programs go into a folder that is not on the search path, so they can be reached only
    // through the Exec line of a desktop entry.
    std::string program (const char* name, Install how)
    {
        const auto path = root + "/programs/" + name;
        writeFile (path, "#!/bin/sh\n", how == executable ? 0755 : 0644);
        return path;
    }

    // The id becomes the file name, and the body continues the group opened here, so an Exec line
    // passed in belongs to Desktop Entry. The same id written to both folders gives two competing
    // entries.
    void entry (const char* folder, const char* id, const std::string& body)
    {
        writeFile (root + "/" + folder + "/" + id + ".desktop", "[Desktop Entry]\nType=Application\n" + body, 0644);
    }
};

const char* const storeId = "com.korvolab.PrismalRimfold.Store";
const char* const directId = "com.korvolab.PrismalRimfold";
} // namespace

TEST (ApplicationLookup, ThePlacesInOrderWithTheirAlerts)
{
    struct Case
    {
        const char* name;
        Install fixed, store, direct;
        const char* expectProgram; // "fixed", "store", "direct" or null
        const char* title;
        const char* text;
    };
    // A file that is present but not executable ends the lookup with an alert; it is not passed
    // over for the next place. This goes as far as a working store build being refused when the
    // direct build beside it is broken. The alert text tells the places apart: "(App)" for the
    // fixed copy, "(MAS)" for the store build, no tag for the direct one.
    const Case cases[] = {
        { "fixed copy wins", executable, executable, executable, "fixed", "", "" },
        { "fixed copy not executable", notExecutable, executable, executable, nullptr, "Permission Denied",
          "Korvolab Plugin Application (App) Has the incorrect permissions and cannot be launched" },
        { "store only", none, executable, none, "store", "", "" },
        { "both builds: the store", none, executable, executable, "store", "", "" },
        { "direct only", none, none, executable, "direct", "", "" },
        { "none", none, none, none, nullptr, "Failed to Launch", "Korvolab Plugin Application not found" },
        { "store not executable", none, notExecutable, executable, nullptr, "Permission Denied",
          "Korvolab Plugin Application (MAS) Has the incorrect permissions and cannot be launched" },
        { "store with a broken direct build", none, executable, notExecutable, nullptr, "Permission Denied",
          "Korvolab Plugin Application Has the incorrect permissions and cannot be launched" },
        { "direct not executable", none, none, notExecutable, nullptr, "Permission Denied",
          "Korvolab Plugin Application Has the incorrect permissions and cannot be launched" },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Tree t;
        std::string expected;
        if (c.fixed != none)
        {
            writeFile (t.places.fixedCopy, "#!/bin/sh\n", c.fixed == executable ? 0755 : 0644);
            // Set without asking expectProgram: in the rows that have a fixed copy, it is either
            // the expected program or none is expected, and then this value is not compared.
            expected = t.places.fixedCopy;
        }
        if (c.store != none)
        {
            const auto p = t.program ("store-build", c.store);
            // The store entry lies in the folder searched second and the direct entry in the
            // first. The row with both builds thus shows that the store id wins over folder order.
            t.entry ("usr/share/applications", storeId, "Exec=" + p + " %F\n");
            // The null is replaced first because a std::string must not be built from a null
            // pointer.
            if (std::string (c.expectProgram ? c.expectProgram : "") == "store")
                expected = p;
        }
        if (c.direct != none)
        {
            const auto p = t.program ("direct-build", c.direct);
            t.entry ("support/applications", directId, "Exec=" + p + " %F\n");
            if (std::string (c.expectProgram ? c.expectProgram : "") == "direct")
                expected = p;
        }
        const auto r = findApplication (t.places);
        EXPECT_EQ (r.found, c.expectProgram != nullptr);
        if (c.expectProgram != nullptr)
        {
            EXPECT_EQ (r.executable, expected);
        }
        EXPECT_EQ (r.alertTitle, c.title);
        EXPECT_EQ (r.alertText, c.text);
    }
}

TEST (ApplicationLookup, DesktopEntriesNameTheirProgram)
{
    struct Case
    {
        const char* name;
        const char* body;
        const char* program;
    };
    // The quoted row reaches the parser as "/opt/My App/run\"x" %U: the quotes keep the space
    // within the word, the backslash yields a plain quote, and the field code is dropped. TryExec
    // wins although it comes after Exec.
    const Case cases[] = {
        { "Exec's first word", "[Desktop Entry]\nExec=/usr/bin/prismal-rimfold %F\n", "/usr/bin/prismal-rimfold" },
        { "TryExec first", "[Desktop Entry]\nExec=/a/b %F\nTryExec=/c/d\n", "/c/d" },
        { "quoted with a space", "[Desktop Entry]\nExec=\"/opt/My App/run\\\"x\" %U\n", "/opt/My App/run\"x" },
        { "other groups ignored", "[Desktop Action New]\nExec=/wrong\n[Desktop Entry]\nExec=/right\n", "/right" },
        { "no Exec", "[Desktop Entry]\nName=x\n", "" },
    };
    for (auto& c : cases)
        EXPECT_EQ (desktopEntryProgram (c.body), c.program) << c.name;

    // A bare name is searched in PATH; the application's own folder is looked at
    // before the system's.
    Tree t;
    writeFile (t.root + "/bin/prismal-rimfold", "#!/bin/sh\n", 0755);
    // This path names no file, so a lookup that preferred the system's entry could not arrive at
    // the program in bin.
    t.entry ("usr/share/applications", directId, "Exec=/nowhere/system-copy\n");
    t.entry ("support/applications", directId, "Exec=prismal-rimfold %F\n");
    const auto r = findApplication (t.places);
    ASSERT_TRUE (r.found) << r.alertText;
    EXPECT_EQ (r.executable, t.root + "/bin/prismal-rimfold");
}

TEST (ApplicationLookup, APathSearchTakesOnlyExecutableFilesInAbsoluteFolders)
{
    struct Case
    {
        const char* name;
        const char* searchPath; // "@" is the tree's root
        const char* program;    // under the root, or null when none may start
    };
    // In the first row, plain holds the name with mode 0644, dir holds a folder of that name, and
    // only bin holds a file that can be started. The later rows leave out bin to show that nothing
    // else is taken in its place.
    const Case cases[] = {
        { "the first executable file", "@/plain:@/dir:@/bin", "/bin/prismal-rimfold" },
        { "a relative entry is passed over", "rel:@/bin", "/bin/prismal-rimfold" },
        { "\".\" is the host's folder, never searched", ".:@/bin", "/bin/prismal-rimfold" },
        { "only relative entries", ".:rel", nullptr },
        { "only a file that is not executable", "@/plain", nullptr },
        { "only a folder of that name", "@/dir", nullptr },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Tree t;
        writeFile (t.root + "/plain/prismal-rimfold", "#!/bin/sh\n", 0644);
        // The execute bits on a folder mean that it may be entered, so a test of permissions alone
        // would accept it; it must also be a regular file.
        juce::File (t.root + "/dir/prismal-rimfold").createDirectory();
        ::chmod ((t.root + "/dir/prismal-rimfold").c_str(), 0755);
        writeFile (t.root + "/bin/prismal-rimfold", "#!/bin/sh\n", 0755);
        // The host's working folder holds executable copies too.
        const auto work = t.root + "/work";
        writeFile (work + "/prismal-rimfold", "#!/bin/sh\n", 0755);
        writeFile (work + "/rel/prismal-rimfold", "#!/bin/sh\n", 0755);
        // With this working folder, "." and "rel" do lead to executable files. The rows with
        // relative entries would otherwise pass merely because nothing was there to find.
        juce::File (work).setAsCurrentWorkingDirectory();
        // Puts this row's root in for each "@", so "rel:@/bin" keeps its relative first entry and
        // gets an absolute second one.
        t.places.searchPath = juce::String (c.searchPath).replace ("@", t.root).toStdString();
        t.entry ("support/applications", directId, "Exec=prismal-rimfold %F\n");
        const auto r = findApplication (t.places);
        EXPECT_EQ (r.found, c.program != nullptr) << r.executable;
        if (c.program != nullptr)
        {
            EXPECT_EQ (r.executable, t.root + c.program);
        }
    }
}
