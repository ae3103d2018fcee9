/*
 * Checks bytes against the strict UTF-8 rules and swaps what fails for U+FFFD before a
 * juce::String is built. One function judges a single sequence at a given position; the strict
 * test and the repair both walk the input with it, so they agree on what is valid. The conversion
 * tests first and makes a repaired copy only when the test fails.
 */
#include "platform/Utf8Text.h"

#include <algorithm>
#include <limits>

namespace
{
// Length of the valid sequence at p (1..4), or 0 when it is not one.
size_t validSequenceLength (const unsigned char* p, size_t left) noexcept
{
    // Read before left is looked at, so the caller must pass at least one byte. A 0 byte, 80..C1
    // and F5..FF fit no case below and give 0.
    const unsigned c = p[0];
    if (c >= 0x01 && c < 0x80)
        return 1;
    size_t n;
    unsigned lo = 0x80, hi = 0xBF; // allowed range of the second byte
    if (c >= 0xC2 && c <= 0xDF)
        n = 2;
    else if (c >= 0xE0 && c <= 0xEF)
    {
        n = 3;
        if (c == 0xE0)
            lo = 0xA0; // overlong
        else if (c == 0xED)
            hi = 0x9F; // surrogates
    }
    else if (c >= 0xF0 && c <= 0xF4)
    {
        n = 4;
        if (c == 0xF0)
            lo = 0x90; // overlong
        else if (c == 0xF4)
            hi = 0x8F; // above U+10FFFF
    }
    else
        return 0;
    // The length test comes first so that p[1] is not read past the end. ED A0 80, which would be
    // U+D800, fails here because A0 is above hi = 9F.
    if (left < n || p[1] < lo || p[1] > hi)
        return 0;
    for (size_t i = 2; i < n; ++i)
        if ((p[i] & 0xC0) != 0x80)
            return 0;
    return n;
}
} // namespace

namespace sx
{
bool isStrictUtf8 (const char* data, size_t size) noexcept
{
    const auto* p = reinterpret_cast<const unsigned char*> (data);
    for (size_t i = 0; i < size;)
    {
        const size_t n = validSequenceLength (p + i, size - i);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

std::string repairUtf8 (const char* data, size_t size)
{
    if (isStrictUtf8 (data, size))
        return std::string (data, size);
    static const char replacement[] = "\xEF\xBF\xBD";
    const auto* p = reinterpret_cast<const unsigned char*> (data);
    std::string out;
    out.reserve (size + 16);
    for (size_t i = 0; i < size;)
    {
        const size_t n = validSequenceLength (p + i, size - i);
        if (n == 0)
        {
            // One bad byte is replaced at a time and the scan resumes at the next: E2 82 41 gives
            // two U+FFFD and then 'A'.
            out.append (replacement, 3);
            ++i;
        }
        else
        {
            out.append (data + i, n);
            i += n;
        }
    }
    return out;
}

juce::String stringFromUtf8 (const char* data, size_t size)
{
    // juce::String counts bytes in an int.
    size = std::min (size, (size_t) std::numeric_limits<int>::max());
    if (size == 0)
        return {};
    if (isStrictUtf8 (data, size))
        return juce::String::fromUTF8 (data, (int) size);
    const auto fixed = repairUtf8 (data, size);
    return juce::String::fromUTF8 (fixed.data(), (int) fixed.size());
}
} // namespace sx
