#pragma once
// The exchange folder and the four file names shared with the application.
// The folder rule is the application's own: <support root>/KorvolabCommon/,
// where the support root is $PRISMAL_RIMFOLD_HOME/support (tests), else an
// absolute $XDG_DATA_HOME, else ~/.local/share. Every host gets the same
// folder: Linux hosts run in no container.
#include <string>

namespace sx::plugin
{
inline constexpr const char* FxImageFile = "/.KorvoImg.dat";
inline constexpr const char* FxFlagFile = "/.KorvoFlag.dat";
inline constexpr const char* FxFlagFileIn = "/.KorvoData.dat";
inline constexpr const char* FxActionDataFile = "/.KorvoActionData.dat";

struct ExchangePaths
{
    std::string documentsPath; // the folder, with its trailing "/"
    std::string fxImgPath;
    std::string fullPathFlag;
    std::string fullPathFlagInf;
    std::string fxActionDataPath;

    /** All five from the process environment. */
    static ExchangePaths compute();
};

/** "Application Support" as the application computes it, without a trailing slash. */
std::string supportRoot();

/** The exchange folder, ending in "/". */
std::string getImagePathDirectory();

/** Joins a file-name constant to the folder with exactly one slash between. */
std::string FrRelativeToAbsolutePath (const std::string& folder, const std::string& name);

/** Creates the folder and its missing parents with mode 0700; false when it
    cannot, or when the folder is not one to trust (exchangeFolderProblem). */
bool createExchangeFolder (const std::string& folder);

/** Why an existing exchange folder must not be used (a symbolic link, not a
    folder, not owned by this user, writable by the group or others), or
    empty when it may. A missing folder is no problem: it is made private. */
std::string exchangeFolderProblem (const std::string& folder);
} // namespace sx::plugin
