#pragma once
// The one-byte scrambling of resource-pack entries (pack version above 0) and
// of key/value store values. It only keeps the bytes from being read at a
// glance; it protects nothing. The tool that builds the pack uses the same key.
#include <cstddef>
#include <cstdint>

constexpr uint8_t sxScrambleKey = 0xA5;

/** Exclusive-or of every byte with the key; applying it twice restores the bytes. */
inline void scrambleBytes (void* data, size_t size) noexcept
{
    auto* p = static_cast<uint8_t*> (data);
    for (size_t i = 0; i < size; ++i)
        p[i] ^= sxScrambleKey;
}
