/*
 * Saves files by writing a temporary in the target's own folder and then renaming it, so a reader
 * finds either the old content or the complete new one. The public write functions all end in
 * writeThroughTemporary and differ in whether they may replace the target, try numbered names or
 * wait for the disk. Each save first clears temporaries left in that folder by processes that have
 * ended. Files written without waiting can be flushed later as a group with syncFilesToDisk.
 */
#include "platform/AtomicFile.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sx
{
namespace
{
/** An output stream over a raw descriptor that remembers any failed write. */
class FdOutputStream final : public juce::OutputStream
{
public:
    explicit FdOutputStream (int fdToUse) : fd (fdToUse) {}

    // Nothing is buffered here; each write goes straight to the descriptor.
    void flush() override {}
    // Writers that patch a header go back to it (TIFF's directory offset).
    bool setPosition (juce::int64 to) override
    {
        if (! ok || to < 0 || ::lseek (fd, (off_t) to, SEEK_SET) < 0)
            return false;
        position = to;
        return true;
    }
    juce::int64 getPosition() override { return position; }

    bool write (const void* data, size_t numBytes) override
    {
        auto* p = static_cast<const char*> (data);
        while (numBytes > 0 && ok)
        {
            // The kernel may accept only part of the data: if it takes 4096 of 10000 bytes, the
            // loop goes on with the other 5904. An interrupted call is simply repeated.
            auto n = ::write (fd, p, numBytes);
            if (n < 0)
            {
                if (errno == EINTR)
                    continue;
                ok = false;
                break;
            }
            p += n;
            numBytes -= (size_t) n;
            position += n;
        }
        return ok;
    }

    // Once false it stays false, so the save fails even if the writer ignored the result of a
    // write.
    bool ok = true;

private:
    int fd;
    juce::int64 position = 0;
};

// Temporaries are ".<target name>.<marker><writer's pid>-<hex>.tmp": a
// killed save leaves one, and the pid tells whether its writer still runs.
constexpr const char* temporaryMarker = ".prismal-";
// Taken during static initialisation from the wall clock, so that it can be compared with file
// modification times.
const timespec processStart = [] {
    timespec now {};
    ::clock_gettime (CLOCK_REALTIME, &now);
    return now;
}();

bool isBefore (const timespec& a, const timespec& b)
{
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

/** The writer's pid of one of our temporaries' names, or 0 for any other name. */
pid_t writerOf (const char* name)
{
    const size_t length = std::strlen (name);
    if (length < 6 || name[0] != '.' || std::strcmp (name + length - 4, ".tmp") != 0)
        return 0;
    const char* marker = std::strstr (name + 1, temporaryMarker);
    if (marker == nullptr)
        return 0;
    const char* p = marker + std::strlen (temporaryMarker);
    long pid = 0;
    // For ".photo.png.prismal-4321-1a2b.tmp" this reads 4321 and stops at the dash. The bound ends
    // the loop before a long run of digits can overflow; the digit then found in place of the dash
    // makes the result 0.
    for (; *p >= '0' && *p <= '9' && pid < 1 << 22; ++p)
        pid = pid * 10 + (*p - '0');
    return *p == '-' && pid > 0 ? (pid_t) pid : 0;
}

bool syncPath (const juce::File& path, int flags)
{
    const int fd = ::open (path.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC | flags);
    if (fd < 0)
        return false;
    const bool synced = ::fsync (fd) == 0;
    // The descriptor is closed whatever fsync returned, and an error from either counts as
    // failure.
    return (::close (fd) == 0) && synced;
}

void syncFolder (const juce::File& folder)
{
    // The result is dropped, because by this point the target has already been moved into place.
    syncPath (folder, O_DIRECTORY);
}

/** Writes a temporary file beside target and moves it there; with
    noReplace the move fails when target exists. Without sync nothing waits
    for the disk. */
bool writeThroughTemporary (const juce::File& target, const AtomicWriter& writer, bool noReplace, bool* targetTaken,
                            bool sync = true)
{
    if (targetTaken != nullptr)
        *targetTaken = false;
    if (target == juce::File() || target.isDirectory())
        return false;

    auto folder = target.getParentDirectory();
    if (! folder.isDirectory())
        return false;

    // A replaced file keeps its permission bits; a new one gets 0644.
    mode_t mode = 0644;
    struct stat st {};
    if (! noReplace && ::stat (target.getFullPathName().toRawUTF8(), &st) == 0)
        mode = st.st_mode & 07777;

    removeStaleTemporaries (folder);
    // One random source per thread: JUCE's shared one is not safe to use
    // from several threads at once, and saves run on workers too.
    thread_local juce::Random random;
    juce::File temp;
    int fd = -1;
    const auto prefix = "." + target.getFileName() + temporaryMarker + juce::String ((int) ::getpid()) + "-";
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt)
    {
        const auto tag = juce::String::toHexString (random.nextInt());
        temp = folder.getChildFile (prefix + tag + ".tmp");
        // O_EXCL refuses a name already in use, and another random tag is then tried; other errors
        // end the save. Mode 0600 keeps other users from reading the unfinished file.
        fd = ::open (temp.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;

    bool ok = false;
    {
        FdOutputStream out (fd);
        ok = writer (out) && out.ok;
    }
    // The mode and, with sync, the content are settled before the rename, so the target's name
    // never points to data still waiting to be flushed.
    ok = ok && ::fchmod (fd, mode) == 0;
    ok = ok && (! sync || ::fsync (fd) == 0);
    ok = (::close (fd) == 0) && ok;

    if (ok)
    {
        const auto* from = temp.getFullPathName().toRawUTF8();
        const auto* to = target.getFullPathName().toRawUTF8();
        // RENAME_NOREPLACE checks and moves in one step. A separate existence test would let
        // another writer take the name in between and be overwritten.
        const int rc = noReplace ? ::renameat2 (AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) : ::rename (from, to);
        if (rc == 0)
        {
            // The new name is an entry in the folder, which syncing the file alone doesn't cover.
            if (sync)
                syncFolder (folder);
            return true;
        }
        // Set for this case alone, so a caller can tell a taken name from a failed write.
        if (noReplace && errno == EEXIST && targetTaken != nullptr)
            *targetTaken = true;
    }

    ::unlink (temp.getFullPathName().toRawUTF8());
    return false;
}
} // namespace

int removeStaleTemporaries (const juce::File& folder)
{
    DIR* dir = ::opendir (folder.getFullPathName().toRawUTF8());
    if (dir == nullptr)
        return 0;
    const int dfd = ::dirfd (dir);
    int removed = 0;
    while (auto* entry = ::readdir (dir))
    {
        const pid_t writer = writerOf (entry->d_name);
        if (writer == 0)
            continue;
        struct stat st {};
        // Links are not followed, and whatever is not a regular file is left alone.
        if (::fstatat (dfd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || ! S_ISREG (st.st_mode))
            continue;
        // Older than this process and its writer gone: a save that was cut off.
        const bool writerAlive = ::kill (writer, 0) == 0 || errno == EPERM;
        // Signal 0 only asks whether the process exists, and EPERM means it does but belongs to
        // someone else. If the pid has been reused by a running process, the file stays until a
        // later pass.
        if (isBefore (st.st_mtim, processStart) && ! writerAlive && ::unlinkat (dfd, entry->d_name, 0) == 0)
            ++removed;
    }
    ::closedir (dir);
    return removed;
}

bool writeFileAtomically (const juce::File& target, const AtomicWriter& writer)
{
    return writeThroughTemporary (target, writer, false, nullptr);
}

bool writeNewFileAtomically (const juce::File& target, const AtomicWriter& writer, bool* targetTaken)
{
    return writeThroughTemporary (target, writer, true, targetTaken);
}

juce::File nextFreeNumberedFile (const juce::File& folder, const juce::String& stem, const juce::String& extension)
{
    // Tries "photo.png", then "photo(1).png", "photo(2).png" and so on. The name is only free at
    // the moment of looking, so a writer must still guard against losing it.
    auto file = folder.getChildFile (stem + extension);
    for (int n = 1; file.exists(); ++n)
        file = folder.getChildFile (stem + "(" + juce::String (n) + ")" + extension);
    return file;
}

juce::File writeNumberedFileAtomically (const juce::File& folder, const juce::String& stem,
                                        const juce::String& extension, const AtomicWriter& writer)
{
    // A bounded number of retries: each taken name means another writer won
    // that name, and the next free one is looked up again.
    for (int attempt = 0; attempt < 1000; ++attempt)
    {
        const auto target = nextFreeNumberedFile (folder, stem, extension);
        bool taken = false;
        if (writeNewFileAtomically (target, writer, &taken))
            return target;
        // Another number would not help against other failures, such as a missing folder, so the
        // empty File is returned at once.
        if (! taken)
            return {};
    }
    return {};
}

bool writeFileAtomically (const juce::File& target, const void* data, size_t size)
{
    return writeFileAtomically (target, [data, size] (juce::OutputStream& out) {
        // A size of 0 gives an empty file without touching data, which may then be null.
        return size == 0 || out.write (data, size);
    });
}

bool writeRewritableFileUnsynced (const juce::File& target, const void* data, size_t size)
{
    const AtomicWriter writer = [data, size] (juce::OutputStream& out) {
        return size == 0 || out.write (data, size);
    };
    bool taken = false;
    // A new file is created without waiting for the disk. Only if the name is taken does the
    // writer run a second time, through the synced replacement, so existing content gives way only
    // to flushed content. Any other failure returns false.
    if (writeThroughTemporary (target, writer, true, &taken, false))
        return true;
    return taken && writeFileAtomically (target, writer);
}

bool syncFilesToDisk (const std::vector<juce::File>& files)
{
    bool ok = true;
    std::vector<juce::File> folders;
    for (const auto& file : files)
    {
        // The sync comes before "&& ok" so that one failure doesn't skip the remaining files. Each
        // folder is collected once and synced after them, which makes the names durable too.
        ok = syncPath (file, 0) && ok;
        const auto folder = file.getParentDirectory();
        if (std::find (folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back (folder);
    }
    for (const auto& folder : folders)
        ok = syncPath (folder, O_DIRECTORY) && ok;
    return ok;
}
} // namespace sx
