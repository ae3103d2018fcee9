/*
 * Replaces a file by filling a temporary one through the caller's writer, flushing it and renaming
 * it over the target. Readers of the path see the old content or the new, not a mixture.
 */
#include "plugin/PluginAtomicFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace sx::plugin
{
bool writeAll (int fd, const void* data, size_t size)
{
    auto* p = static_cast<const char*> (data);
    while (size > 0)
    {
        const auto n = ::write (fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<size_t> (n);
    }
    return true;
}

AtomicWriteResult writeFileAtomically (const std::string& target, const std::function<bool (int fd)>& writer)
{
    const auto slash = target.find_last_of ('/');
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr (0, slash));

    // Kept in the target's folder because rename cannot cross file systems.
    std::string pattern = target + ".tmp-XXXXXX";
    std::vector<char> name (pattern.begin(), pattern.end());
    name.push_back (0);
    const int fd = ::mkostemp (name.data(), O_CLOEXEC);
    if (fd < 0)
        return AtomicWriteResult::cannotCreate;

    // mkostemp creates the file with mode 0600; an existing regular target passes its own
    // permissions on.
    struct stat old;
    if (::lstat (target.c_str(), &old) == 0 && S_ISREG (old.st_mode))
        ::fchmod (fd, old.st_mode & 07777);

    bool ok = writer (fd) && ::fsync (fd) == 0;
    // close stands first so that it runs even after a failed write.
    ok = (::close (fd) == 0) && ok;
    if (ok)
        ok = ::rename (name.data(), target.c_str()) == 0;
    if (! ok)
    {
        ::unlink (name.data());
        return AtomicWriteResult::writeFailed;
    }
    // Flushes the folder entry, so the rename itself can survive a crash. A failure here is
    // ignored, as the new file is already in place.
    if (const int dir = ::open (folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0)
    {
        ::fsync (dir);
        ::close (dir);
    }
    return AtomicWriteResult::written;
}
} // namespace sx::plugin
