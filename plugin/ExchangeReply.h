#pragma once
// Reads the application's reply from the exchange image file into the host's
// output buffer. The file comes from another program and is read untrusted:
// every length is checked in 64 bits against the bytes left, and the pixel
// length must be exactly this request's rows x row bytes and fit the output
// buffer, all before the first byte is copied. Anything else is a cancel
// with the output buffer untouched.
#include <cstdint>
#include <string>
#include <vector>

namespace sx::plugin
{
struct ReplyTarget
{
    void* outData = nullptr;        // the host's output buffer
    int64_t outCapacity = 0;        // its size in bytes
    int64_t expectedPixelBytes = 0; // the request's rows x row bytes
};

struct ReplyResult
{
    bool taken = false;           // false: a cancel, the buffer untouched
    std::vector<char> actionData; // the returned action block (with its NUL), may be empty
    std::string reason;           // why a reply was refused, for the log

    /** The action text up to its NUL. */
    std::string actionText() const;
};

/** Reads the reply file at path. */
ReplyResult readExchangeReply (const std::string& path, const ReplyTarget& target);

/** The same over bytes already in memory. */
ReplyResult readExchangeReply (const void* bytes, size_t size, const ReplyTarget& target);
} // namespace sx::plugin
