#pragma once
// Finds the application to start, in three places: the fixed copy, the store
// build's desktop entry, the direct build's desktop entry (each entry looked
// up in <support root>/applications, then in every $XDG_DATA_DIRS/applications).
// The entry's TryExec, else the first word of its Exec, names the program; a
// bare name is searched in $PATH. "Executable" means access(X_OK).
#include <string>
#include <vector>

namespace sx::plugin
{
inline constexpr const char* AppToLaunchName = "Prismal Rimfold";
inline constexpr const char* AppToLaunchBundleId = "com.korvolab.PrismalRimfold";
inline constexpr const char* AppToLaunchBundleIdStore = "com.korvolab.PrismalRimfold.Store";

struct LookupPlaces
{
    std::string fixedCopy;                       // "/opt/Prismal Rimfold/prismal-rimfold"
    std::vector<std::string> applicationFolders; // where "<id>.desktop" is looked for, in order
    std::string searchPath;                      // $PATH, for bare program names

    /** From the environment: under $PRISMAL_RIMFOLD_HOME when it is set. */
    static LookupPlaces fromEnvironment();
};

struct LookupResult
{
    bool found = false;
    std::string executable;
    std::string alertTitle, alertText; // set when not found or not executable
};

LookupResult findApplication (const LookupPlaces& places);

/** The program a desktop entry starts: TryExec, else Exec's first word (unquoted); empty when neither. */
std::string desktopEntryProgram (const std::string& entryText);
} // namespace sx::plugin
