/*
 * Works out where the files shared with the application live and prepares that folder. The support
 * root comes from the environment or the account's home, the exchange folder lies below it, and
 * the file paths are joined onto that. Computing paths creates nothing; creation is a separate
 * call that runs the folder check itself before it makes anything.
 */
#include "plugin/ExchangePaths.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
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

bool isAbsolute (const std::string& p)
{
    return ! p.empty() && p[0] == '/';
}

// Doubled and trailing slashes dropped, as the application's file objects do.
std::string normalised (const std::string& path)
{
    // "/a//b/" becomes "/a/b", while "/" alone stays as it is.
    std::string out;
    for (char c : path)
        if (! (c == '/' && ! out.empty() && out.back() == '/'))
            out += c;
    while (out.size() > 1 && out.back() == '/')
        out.pop_back();
    return out;
}

std::string homeFolder()
{
    auto home = env ("HOME");
    if (! home.empty())
        return home;
    struct passwd pw, *found = nullptr;
    // The strings of pw lie in this buffer; returning pw_dir as a std::string copies it before the
    // buffer goes.
    char buffer[4096];
    if (getpwuid_r (getuid(), &pw, buffer, sizeof (buffer), &found) == 0 && found != nullptr)
        return pw.pw_dir;
    return "/";
}
} // namespace

std::string supportRoot()
{
    // A relative value is passed over and the next source is tried. /tmp/t gives /tmp/t/support.
    if (auto home = env ("PRISMAL_RIMFOLD_HOME"); isAbsolute (home))
        return normalised (home + "/support");
    if (auto xdg = env ("XDG_DATA_HOME"); isAbsolute (xdg))
        return normalised (xdg);
    return normalised (homeFolder() + "/.local/share");
}

std::string getImagePathDirectory()
{
    return supportRoot() + "/KorvolabCommon/";
}

std::string FrRelativeToAbsolutePath (const std::string& folder, const std::string& name)
{
    // One slash ends up at the join: "/a/" with "/b", "/a" with "b" and "/a/" with "b" all give
    // "/a/b".
    const bool folderSlash = ! folder.empty() && folder.back() == '/';
    const bool nameSlash = ! name.empty() && name.front() == '/';
    if (folderSlash && nameSlash)
        return folder + name.substr (1);
    if (! folderSlash && ! nameSlash)
        return folder + "/" + name;
    return folder + name;
}

ExchangePaths ExchangePaths::compute()
{
    ExchangePaths p;
    p.documentsPath = getImagePathDirectory();
    p.fxImgPath = FrRelativeToAbsolutePath (p.documentsPath, FxImageFile);
    p.fullPathFlag = FrRelativeToAbsolutePath (p.documentsPath, FxFlagFile);
    p.fullPathFlagInf = FrRelativeToAbsolutePath (p.documentsPath, FxFlagFileIn);
    p.fxActionDataPath = FrRelativeToAbsolutePath (p.documentsPath, FxActionDataFile);
    return p;
}

std::string exchangeFolderProblem (const std::string& folder)
{
    // Needed before lstat: with a trailing slash it would follow a symbolic link, and the link
    // test below would miss it.
    const auto path = normalised (folder);
    struct stat st;
    // An empty result means no problem, and a folder that does not exist yet counts as that.
    if (::lstat (path.c_str(), &st) != 0)
        return {};
    if (S_ISLNK (st.st_mode))
        return "The exchange folder " + path + " is a symbolic link; remove it and try again.";
    if (! S_ISDIR (st.st_mode))
        return "The exchange folder " + path + " is not a folder; remove it and try again.";
    if (st.st_uid != ::geteuid())
        return "The exchange folder " + path + " belongs to another user; remove it and try again.";
    // Mode 0755 passes and 0775 does not; read access for others is not tested.
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return "The exchange folder " + path + " can be changed by other users; remove it and try again.";
    return {};
}

bool createExchangeFolder (const std::string& folder)
{
    const auto path = normalised (folder);
    if (! exchangeFolderProblem (path).empty())
        return false;
    struct stat st;
    if (::stat (path.c_str(), &st) == 0)
        return S_ISDIR (st.st_mode);
    const auto slash = path.find_last_of ('/');
    // Missing parents are made first, and the nearest existing one must pass the same check. The
    // slash > 0 test ends the climb below the root: "/a" goes straight to mkdir.
    if (slash != std::string::npos && slash > 0 && ! createExchangeFolder (path.substr (0, slash)))
        return false;
    // EEXIST is let through because another process may have made the folder in the meantime; the
    // lstat below then confirms that it is a folder and not a link.
    if (::mkdir (path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    return ::lstat (path.c_str(), &st) == 0 && S_ISDIR (st.st_mode);
}
} // namespace sx::plugin
