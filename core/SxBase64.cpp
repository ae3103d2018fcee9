/*
 * Decodes count-and-symbols base64 text in two passes: the first checks the stated byte count
 * against the symbols present, the second unpacks them into a block that replaces out only when
 * complete.
 */
#include "core/SxBase64.h"

namespace
{
// 6 bits a character from ".A-Za-z0-9+", least significant bits first.
int base64Value (juce::juce_wchar c) noexcept
{
    if (c == '.')
        return 0;
    if (c >= 'A' && c <= 'Z')
        return (int) (c - 'A') + 1;
    if (c >= 'a' && c <= 'z')
        return (int) (c - 'a') + 27;
    if (c >= '0' && c <= '9')
        return (int) (c - '0') + 53;
    if (c == '+')
        return 63;
    return -1;
}
} // namespace

namespace sx
{
bool decodeBase64Block (const juce::String& text, juce::MemoryBlock& out)
{
    const int dot = text.indexOfChar ('.');
    // At most 12 digits keeps the count below 10^12, so building it cannot overflow.
    if (dot <= 0 || dot > 12)
        return false;
    juce::uint64 count = 0;
    for (int i = 0; i < dot; ++i)
    {
        const auto c = text[i];
        if (c < '0' || c > '9')
            return false;
        count = count * 10 + (juce::uint64) (c - '0');
    }
    juce::uint64 symbols = 0;
    for (auto p = text.getCharPointer() + dot + 1; ! p.isEmpty(); ++p)
        if (base64Value (*p) >= 0)
            ++symbols;
    // Four symbols hold 24 bits, so they cover a count of 3 but not 4.
    if (count == 0 || count > symbols * 6 / 8)
        return false;

    juce::MemoryBlock bytes;
    bytes.setSize ((size_t) count);
    auto* d = static_cast<uint8_t*> (bytes.getData());
    size_t written = 0;
    juce::uint32 bits = 0;
    int held = 0;
    for (auto p = text.getCharPointer() + dot + 1; ! p.isEmpty() && written < count; ++p)
    {
        const int v = base64Value (*p);
        if (v < 0)
            continue;
        // Each symbol lands above the bits still held. In "1.BA", B gives 2 and A gives 1, so bits
        // is 2 + 64 = 66, the one byte written.
        bits |= (juce::uint32) v << held;
        held += 6;
        if (held >= 8)
        {
            d[written++] = (uint8_t) (bits & 0xFF);
            bits >>= 8;
            held -= 8;
        }
    }
    out.swapWith (bytes);
    return true;
}
} // namespace sx
