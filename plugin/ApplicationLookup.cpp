/*
 * Decides which program to start, or which alert to show instead. findApplication works on a set
 * of places, which fromEnvironment can fill, and looks at the fixed copy before the two desktop
 * entries. A copy or entry that is reached and present but not executable ends the search with an
 * alert rather than moving on. An entry's text is parsed into a program, a bare name is resolved
 * through the search path, and the result must be an absolute path to a regular executable file.
 */
#include "plugin/ApplicationLookup.h"

#include "plugin/ExchangePaths.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace sx::plugin
{
namespace
{
std::string env (const char* name)
{
    const char* v = std::getenv (name);
    return v != nullptr ? std::string (v) : std::string();
}

// Empty parts are dropped, so callers can read dir[0] without a check: "/usr/bin::/bin" gives two
// parts.
std::vector<std::string> split (const std::string& text, char sep)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in (text);
    while (std::getline (in, part, sep))
        if (! part.empty())
            parts.push_back (part);
    return parts;
}

bool exists (const std::string& path)
{
    struct stat st;
    return ::stat (path.c_str(), &st) == 0;
}

// Only absolute paths: a relative one would resolve against the host's
// working folder.
bool isExecutable (const std::string& path)
{
    // stat follows links, so a link to a program counts. The regular-file test is needed because a
    // folder can pass X_OK as well.
    struct stat st;
    return ! path.empty() && path[0] == '/' && ::stat (path.c_str(), &st) == 0 && S_ISREG (st.st_mode)
           && ::access (path.c_str(), X_OK) == 0;
}

// Takes the program from an Exec value: "/opt/My App/run" %U, quotes included, gives /opt/My
// App/run. Inside quotes a backslash makes the next character literal, and a missing closing quote
// takes the rest of the text.
std::string firstWord (const std::string& exec)
{
    std::string word;
    size_t i = 0;
    while (i < exec.size() && exec[i] == ' ')
        ++i;
    if (i < exec.size() && exec[i] == '"')
    {
        for (++i; i < exec.size() && exec[i] != '"'; ++i)
        {
            if (exec[i] == '\\' && i + 1 < exec.size())
                ++i;
            word += exec[i];
        }
        return word;
    }
    for (; i < exec.size() && exec[i] != ' '; ++i)
        word += exec[i];
    return word;
}

// A desktop entry found for an identifier: the program path it names.
struct Entry
{
    bool found = false;
    std::string program;
};

// The first folder with a readable entry wins, even when its program turns out empty or unusable;
// later folders are then not tried.
Entry findEntry (const LookupPlaces& places, const std::string& id)
{
    for (auto& folder : places.applicationFolders)
    {
        std::ifstream in (folder + "/" + id + ".desktop");
        if (! in)
            continue;
        std::stringstream text;
        text << in.rdbuf();
        Entry e;
        e.found = true;
        e.program = desktopEntryProgram (text.str());
        // A name that matches nothing in the search path stays bare, and isExecutable later
        // refuses it because it does not start with '/'.
        if (! e.program.empty() && e.program.find ('/') == std::string::npos)
        {
            const auto name = e.program;
            // As a shell looks a name up, but never in a relative entry ("."
            // or an empty one would be the host's working folder).
            for (auto& dir : split (places.searchPath, ':'))
                if (dir[0] == '/' && isExecutable (dir + "/" + name))
                {
                    e.program = dir + "/" + name;
                    break;
                }
        }
        return e;
    }
    return {};
}

LookupResult alert (const char* title, const char* text)
{
    LookupResult r;
    r.alertTitle = title;
    r.alertText = text;
    return r;
}

LookupResult run (const std::string& program)
{
    LookupResult r;
    r.found = true;
    r.executable = program;
    return r;
}

const char* const permissionTitle = "Permission Denied";
} // namespace

std::string desktopEntryProgram (const std::string& entryText)
{
    std::string tryExec, exec, line;
    bool inMainGroup = false;
    std::istringstream in (entryText);
    while (std::getline (in, line))
    {
        if (! line.empty() && line.back() == '\r')
            line.pop_back();
        if (! line.empty() && line[0] == '[')
        {
            // Other groups, such as [Desktop Action New], can carry an Exec of their own that must
            // not be taken.
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        if (! inMainGroup)
            continue;
        const auto eq = line.find ('=');
        if (eq == std::string::npos)
            continue;
        auto key = line.substr (0, eq);
        while (! key.empty() && key.back() == ' ')
            key.pop_back();
        auto value = line.substr (eq + 1);
        while (! value.empty() && value.front() == ' ')
            value.erase (0, 1);
        // The first non-empty value of each key is kept; later ones are ignored.
        if (key == "TryExec" && tryExec.empty())
            tryExec = value;
        else if (key == "Exec" && exec.empty())
            exec = value;
    }
    // TryExec is taken whole, spaces included, while Exec is a command line and is cut to its
    // first word.
    return ! tryExec.empty() ? tryExec : firstWord (exec);
}

LookupPlaces LookupPlaces::fromEnvironment()
{
    LookupPlaces p;
    const auto home = env ("PRISMAL_RIMFOLD_HOME");
    // A relative home is ignored. With /tmp/t the copy is /tmp/t/opt/Prismal
    // Rimfold/prismal-rimfold; without a home it is looked for directly under /opt.
    p.fixedCopy = (! home.empty() && home[0] == '/' ? home : std::string()) + "/opt/Prismal Rimfold/prismal-rimfold";
    // First in the list, so an entry here hides one with the same id in the data folders added
    // below.
    p.applicationFolders.push_back (supportRoot() + "/applications");
    auto dataDirs = env ("XDG_DATA_DIRS");
    if (dataDirs.empty())
        dataDirs = "/usr/local/share:/usr/share";
    for (auto& dir : split (dataDirs, ':'))
        if (dir[0] == '/')
            p.applicationFolders.push_back (dir + "/applications");
    p.searchPath = env ("PATH");
    return p;
}

LookupResult findApplication (const LookupPlaces& places)
{
    if (exists (places.fixedCopy))
    {
        if (! isExecutable (places.fixedCopy))
            return alert (permissionTitle,
                          "Korvolab Plugin Application (App) Has the incorrect permissions and cannot be launched");
        return run (places.fixedCopy);
    }

    // Both entries are read before either is judged: a store build that could run is still refused
    // when a direct entry exists whose program is not executable.
    const auto store = findEntry (places, AppToLaunchBundleIdStore);
    const auto direct = findEntry (places, AppToLaunchBundleId);
    if (store.found)
    {
        if (! isExecutable (store.program))
            return alert (permissionTitle,
                          "Korvolab Plugin Application (MAS) Has the incorrect permissions and cannot be launched");
        if (direct.found && ! isExecutable (direct.program))
            return alert (permissionTitle,
                          "Korvolab Plugin Application Has the incorrect permissions and cannot be launched");
        return run (store.program);
    }
    if (! direct.found)
        return alert ("Failed to Launch", "Korvolab Plugin Application not found");
    if (! isExecutable (direct.program))
        return alert (permissionTitle,
                      "Korvolab Plugin Application Has the incorrect permissions and cannot be launched");
    return run (direct.program);
}
} // namespace sx::plugin
