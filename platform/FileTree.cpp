/*
 * Copies, removes and opens up folder trees, and creates folders, with POSIX calls whose errno
 * becomes the result. The recursive helpers lstat each entry before acting, so a link is handled
 * as an entry of its own and not entered. Copying and permission changes stop at the first error
 * and leave finished work in place, whereas removal goes on with the siblings and returns the
 * first error.
 */
#include "platform/FileTree.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace sx
{
namespace
{
std::string pathOf (const juce::File& f) { return f.getFullPathName().toStdString(); }

// error is written only on failure, so callers set it to 0 first. Collecting the names and closing
// the folder before the caller recurses avoids holding one descriptor open per level.
std::vector<std::string> entriesOf (const std::string& folder, int& error)
{
    std::vector<std::string> names;
    DIR* dir = ::opendir (folder.c_str());
    if (dir == nullptr)
    {
        error = errno;
        return names;
    }
    while (auto* e = ::readdir (dir))
    {
        const std::string name (e->d_name);
        if (name != "." && name != "..")
            names.push_back (name);
    }
    ::closedir (dir);
    return names;
}

int copyFile (const std::string& from, const std::string& to, mode_t mode)
{
    const int in = ::open (from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0)
        return errno;
    // O_EXCL makes an existing target an error instead of overwriting it.
    const int out = ::open (to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode & 07777);
    if (out < 0)
    {
        const int e = errno;
        ::close (in);
        return e;
    }
    int result = 0;
    char buffer[65536];
    for (;;)
    {
        const ssize_t n = ::read (in, buffer, sizeof (buffer));
        if (n == 0)
            break;
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            result = errno;
            break;
        }
        // write may take fewer bytes than offered: after 40000 of 65536, the next call offers the
        // remaining 25536. A result of 0 becomes EIO so that the loop cannot spin.
        for (ssize_t done = 0; done < n;)
        {
            const ssize_t w = ::write (out, buffer + done, (size_t) (n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
            {
                result = w < 0 ? errno : EIO;
                break;
            }
            done += w;
        }
        if (result != 0)
            break;
    }
    ::close (in);
    // The umask may have removed bits at open: a 0664 source under umask 022 starts as 0644 and
    // becomes 0664 here. An earlier error is kept in preference to a later one.
    if (::fchmod (out, mode & 07777) != 0 && result == 0)
        result = errno;
    if (::close (out) != 0 && result == 0)
        result = errno;
    return result;
}

int copyPath (const std::string& from, const std::string& to)
{
    struct stat st;
    if (::lstat (from.c_str(), &st) != 0)
        return errno;
    if (S_ISLNK (st.st_mode))
    {
        std::vector<char> target ((size_t) st.st_size + 1);
        const ssize_t n = ::readlink (from.c_str(), target.data(), target.size());
        if (n < 0)
            return errno;
        return ::symlink (std::string (target.data(), (size_t) n).c_str(), to.c_str()) == 0 ? 0 : errno;
    }
    if (S_ISREG (st.st_mode))
        return copyFile (from, to, st.st_mode);
    if (! S_ISDIR (st.st_mode))
        return EINVAL;
    // Starting at 0700 lets the owner fill the copy even when the source folder is read-only; its
    // real mode is set after the contents.
    if (::mkdir (to.c_str(), 0700) != 0)
        return errno;
    int error = 0;
    for (auto& name : entriesOf (from, error))
        if (error == 0)
            error = copyPath (from + "/" + name, to + "/" + name);
    if (error == 0 && ::chmod (to.c_str(), st.st_mode & 07777) != 0)
        error = errno;
    return error;
}

int removePath (const std::string& path)
{
    struct stat st;
    if (::lstat (path.c_str(), &st) != 0)
        return errno == ENOENT ? 0 : errno;
    if (! S_ISDIR (st.st_mode))
        return ::unlink (path.c_str()) == 0 || errno == ENOENT ? 0 : errno;
    int error = 0;
    // The first error is kept while the other children are still tried. rmdir is then skipped, as
    // the folder cannot be empty.
    for (auto& name : entriesOf (path, error))
        if (int e = removePath (path + "/" + name); e != 0 && error == 0)
            error = e;
    if (error != 0)
        return error;
    return ::rmdir (path.c_str()) == 0 || errno == ENOENT ? 0 : errno;
}

int makeReadable (const std::string& path)
{
    struct stat st;
    if (::lstat (path.c_str(), &st) != 0)
        return errno;
    // chmod follows links, so going on would change the target, perhaps outside the tree.
    if (S_ISLNK (st.st_mode))
        return 0;
    mode_t mode = st.st_mode | S_IRUSR | S_IRGRP | S_IROTH;
    // One execute bit is enough to grant all three: a file of 0700 becomes 0755, while 0640
    // becomes 0644.
    if (S_ISDIR (st.st_mode) || (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0)
        mode |= S_IXUSR | S_IXGRP | S_IXOTH;
    if (::chmod (path.c_str(), mode & 07777) != 0)
        return errno;
    int error = 0;
    if (S_ISDIR (st.st_mode))
        for (auto& name : entriesOf (path, error))
            if (error == 0)
                error = makeReadable (path + "/" + name);
    return error;
}
} // namespace

int FileTree::copy (const juce::File& from, const juce::File& to) { return copyPath (pathOf (from), pathOf (to)); }

int FileTree::remove (const juce::File& path) { return removePath (pathOf (path)); }

int FileTree::makeReadableByAll (const juce::File& path) { return makeReadable (pathOf (path)); }

bool FileTree::existsNoFollow (const juce::File& path)
{
    struct stat st;
    return ::lstat (pathOf (path).c_str(), &st) == 0;
}

juce::File FileTree::firstSymbolicLink (const juce::File& path)
{
    juce::Array<juce::File> chain;
    // Inserting at the front puts the root first: /a/b gives /, /a, /a/b, so the topmost link is
    // found first.
    for (auto f = path; ; f = f.getParentDirectory())
    {
        chain.insert (0, f);
        if (f.isRoot() || f.getParentDirectory() == f)
            break;
    }
    for (auto& f : chain)
    {
        struct stat st;
        if (::lstat (pathOf (f).c_str(), &st) == 0 && S_ISLNK (st.st_mode))
            return f;
    }
    return {};
}

int FileTree::createFolders (const juce::File& folder, int mode)
{
    struct stat st;
    const auto path = pathOf (folder);
    // Recursion climbs to the nearest existing path and creates folders on the way back. A link
    // there gives ENOTDIR, even if it leads to a folder.
    if (::lstat (path.c_str(), &st) == 0)
        return S_ISDIR (st.st_mode) ? 0 : ENOTDIR;
    if (! folder.isRoot())
        if (int e = createFolders (folder.getParentDirectory(), mode); e != 0)
            return e;
    // EEXIST covers another process creating the path after the lstat above.
    return ::mkdir (path.c_str(), (mode_t) mode) == 0 || errno == EEXIST ? 0 : errno;
}
} // namespace sx
