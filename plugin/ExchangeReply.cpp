/*
 * Parses a reply made of three blocks, each a 32-bit length followed by that many bytes: a name
 * that is skipped, an action text that is kept, and pixels that go straight into the caller's
 * buffer. Both public overloads wrap their input in a Source, which hides whether the bytes come
 * from memory or from a file, and hand it to the same parser. The parser compares each length with
 * the bytes left before it reads or skips, and the sources rely on that.
 */
#include "plugin/ExchangeReply.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sx::plugin
{
namespace
{
// A forward-only source of bytes with a known end.
struct Source
{
    virtual ~Source() = default;
    virtual bool read (void* into, int64_t n) = 0;
    virtual bool skip (int64_t n) = 0;
    // Bytes not yet consumed. Each subclass sets it in its constructor and lowers it in read and
    // skip; the parser's bounds checks rest on it.
    int64_t left = 0;

    bool readInt (int32_t& v)
    {
        unsigned char b[4];
        if (left < 4 || ! read (b, 4))
            return false;
        // Little-endian whatever the machine's order: the bytes 20 01 00 00 (hex) give 0x120 =
        // 288. A top byte of 0x80 or more gives a negative value, which the parser refuses.
        v = int32_t (uint32_t (b[0]) | (uint32_t (b[1]) << 8) | (uint32_t (b[2]) << 16) | (uint32_t (b[3]) << 24));
        return true;
    }
};

struct MemorySource final : Source
{
    const char* p;
    MemorySource (const void* bytes, size_t size) : p (static_cast<const char*> (bytes)) { left = int64_t (size); }
    bool read (void* into, int64_t n) override
    {
        std::memcpy (into, p, size_t (n));
        p += n;
        left -= n;
        return true;
    }
    bool skip (int64_t n) override
    {
        p += n;
        left -= n;
        return true;
    }
};

struct FileSource final : Source
{
    int fd;
    explicit FileSource (int f, int64_t size) : fd (f) { left = size; }
    bool read (void* into, int64_t n) override
    {
        auto* q = static_cast<char*> (into);
        while (n > 0)
        {
            const auto got = ::read (fd, q, size_t (n));
            if (got < 0 && errno == EINTR)
                continue;
            // 0 is the end of the file, reached early when the file has shrunk since its size was
            // taken.
            if (got <= 0)
                return false;
            q += got;
            n -= got;
            left -= got;
        }
        return true;
    }
    bool skip (int64_t n) override
    {
        // lseek moves past the end of a file without an error, so a length must be checked against
        // left before it comes here.
        if (::lseek (fd, off_t (n), SEEK_CUR) < 0)
            return false;
        left -= n;
        return true;
    }
};

ReplyResult refuse (const char* why)
{
    ReplyResult r;
    r.reason = why;
    return r;
}

ReplyResult readFrom (Source& in, const ReplyTarget& t)
{
    int32_t n = 0, a = 0, p = 0;
    // left already excludes the length field: in a 10-byte reply a name length of 7 is refused, as
    // 6 bytes remain.
    if (! in.readInt (n) || n < 0 || int64_t (n) > in.left)
        return refuse ("name block");
    if (! in.skip (n))
        return refuse ("name block");

    if (! in.readInt (a) || a < 0 || int64_t (a) > in.left)
        return refuse ("action block");
    ReplyResult result;
    result.actionData.resize (size_t (a));
    if (a > 0 && ! in.read (result.actionData.data(), a))
        return refuse ("action block");

    if (! in.readInt (p) || p < 0 || int64_t (p) > in.left)
        return refuse ("pixel block length");
    // The size and buffer checks must stay ahead of the read, which writes directly into the
    // host's memory.
    if (int64_t (p) != t.expectedPixelBytes)
        return refuse ("pixel block is not the request's size");
    if (int64_t (p) > t.outCapacity || (p > 0 && t.outData == nullptr))
        return refuse ("pixel block does not fit the output buffer");
    if (p > 0 && ! in.read (t.outData, p))
        return refuse ("pixel block read");

    result.taken = true;
    return result;
}
} // namespace

std::string ReplyResult::actionText() const
{
    // Without a NUL, find gives the end and the whole block is the text.
    const auto end = std::find (actionData.begin(), actionData.end(), '\0');
    return std::string (actionData.begin(), end);
}

ReplyResult readExchangeReply (const void* bytes, size_t size, const ReplyTarget& target)
{
    MemorySource in (bytes, size);
    return readFrom (in, target);
}

ReplyResult readExchangeReply (const std::string& path, const ReplyTarget& target)
{
    const int fd = ::open (path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return refuse ("no reply file");
    struct stat st;
    ReplyResult result;
    // Asks the open descriptor, not the path, so type and size belong to the very file that is
    // read.
    if (::fstat (fd, &st) != 0 || ! S_ISREG (st.st_mode))
        result = refuse ("reply is not a file");
    else
    {
        FileSource in (fd, int64_t (st.st_size));
        result = readFrom (in, target);
    }
    ::close (fd);
    return result;
}
} // namespace sx::plugin
