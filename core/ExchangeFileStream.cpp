/*
 * Reads from a file or a memory block through one stdio FILE, while tracking size and position
 * itself so that a request is refused before stdio sees it. Both ways of opening first close the
 * old source, then set size, position and the good flag together. Typed reads are built on
 * readBytes, which advances the position only on success.
 */
#include "core/ExchangeFileStream.h"

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

ExchangeFileStream::~ExchangeFileStream()
{
    close();
}

bool ExchangeFileStream::open (const std::string& path, const char* mode)
{
    close();
    // Never through a symbolic link: the folder is shared with another program.
    const std::string m (mode != nullptr ? mode : "");
    const int flags = m.find ('+') != std::string::npos ? O_RDWR : O_RDONLY;
    const int fd = ::open (path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Once fdopen succeeds the FILE owns the descriptor, so later failures go through close().
    file = ::fdopen (fd, mode);
    if (file == nullptr)
    {
        ::close (fd);
        return false;
    }
    // Asks the open descriptor, not the path, so the file checked is the file read.
    struct stat info {};
    if (::fstat (::fileno (file), &info) != 0 || ! S_ISREG (info.st_mode))
    {
        close();
        return false;
    }
    size = (uint64_t) info.st_size;
    position = 0;
    good = true;
    return true;
}

bool ExchangeFileStream::openMemory (const void* data, size_t length)
{
    close();
    static const char empty = 0;
    file = ::fmemopen (const_cast<void*> (length > 0 ? data : &empty), length > 0 ? length : 1, "rb");
    if (file == nullptr)
        return false;
    size = length;
    position = 0;
    good = true;
    return true;
}

void ExchangeFileStream::close()
{
    if (file != nullptr)
        std::fclose (file);
    file = nullptr;
    size = position = 0;
    good = false;
}

bool ExchangeFileStream::readBytes (void* destination, uint64_t count)
{
    if (! good || count > bytesLeft())
        return good = false;
    if (count > 0 && std::fread (destination, 1, (size_t) count, file) != (size_t) count)
        return good = false;
    position += count;
    return true;
}

bool ExchangeFileStream::skipBytes (uint64_t count)
{
    if (! good || count > bytesLeft())
        return good = false;
    if (count > 0 && ::fseeko (file, (off_t) count, SEEK_CUR) != 0)
        return good = false;
    position += count;
    return true;
}

bool ExchangeFileStream::readInt32 (int32_t& value)
{
    uint8_t b[4];
    if (! readBytes (b, 4))
        return false;
    // Bytes 2C 01 00 00 give 44 + 256 = 300.
    value = (int32_t) ((uint32_t) b[0] | ((uint32_t) b[1] << 8) | ((uint32_t) b[2] << 16) | ((uint32_t) b[3] << 24));
    return true;
}

bool ExchangeFileStream::readSizedString (std::string& text)
{
    int32_t n = 0;
    // The length is checked before the string is allocated.
    if (! readInt32 (n) || n < 0 || (uint64_t) n > bytesLeft())
        return good = false;
    std::string bytes ((size_t) n, '\0');
    if (! readBytes (bytes.data(), (uint64_t) n))
        return false;
    // Five bytes "ab", zero, "cd" give "ab", yet the position moves past all five.
    text.assign (bytes.c_str());
    return true;
}
