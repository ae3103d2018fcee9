#pragma once
// Reads the exchange files: little-endian int32 fields and blocks (an int32
// byte count, then the bytes). The files come from another program, so every
// read is checked against the bytes that are left; a failed read leaves the
// stream failed and later reads fail too.
#include <cstdint>
#include <cstdio>
#include <string>

class ExchangeFileStream
{
public:
    ExchangeFileStream() = default;
    ~ExchangeFileStream();
    ExchangeFileStream (const ExchangeFileStream&) = delete;
    ExchangeFileStream& operator= (const ExchangeFileStream&) = delete;

    /** mode "rb" or "r+b" opens an existing regular file (for writing too,
        as the hand-off check wants), never through a symbolic link; false
        when it does not open. */
    bool open (const std::string& path, const char* mode);
    /** Reads bytes already in memory (not copied; they must outlive the stream). */
    bool openMemory (const void* data, size_t size);
    bool isOpen() const noexcept { return file != nullptr; }
    void close();

    /** True while no read or write has failed. */
    bool isGood() const noexcept { return good; }
    /** Bytes between the read position and the end. */
    uint64_t bytesLeft() const noexcept { return size - position; }

    bool readInt32 (int32_t& value);
    /** int32 N, then N bytes; the text ends at the first zero byte. */
    bool readSizedString (std::string& text);
    bool readBytes (void* destination, uint64_t count);
    bool skipBytes (uint64_t count);

private:
    FILE* file = nullptr;
    uint64_t size = 0, position = 0;
    bool good = false;
};
