#pragma once
// The one-byte scrambling of resource-pack entries (pack version above 0) and
// of key/value store values. It only keeps the bytes from being read at a
// glance; it protects nothing. The tool that builds the pack uses the same key.
#include <cstddef>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

constexpr uint8_t sxScrambleKey = 0xA5;

/** Exclusive-or of every byte with the key; applying it twice restores the bytes. */
inline void scrambleBytes (void* data, size_t size) noexcept
{
    // Wide words at a time: entries run to megabytes, and a byte loop made
    // the exclusive-or cost more than reading them.
    auto* p = static_cast<uint8_t*> (data);
    constexpr uint64_t wide = 0x0101010101010101ull * sxScrambleKey;
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i key = _mm_set1_epi8 ((char) sxScrambleKey);
    for (; i + 64 <= size; i += 64)
    {
        auto* q = reinterpret_cast<__m128i*> (p + i);
        const __m128i a = _mm_loadu_si128 (q), b = _mm_loadu_si128 (q + 1), c = _mm_loadu_si128 (q + 2), d = _mm_loadu_si128 (q + 3);
        _mm_storeu_si128 (q, _mm_xor_si128 (a, key));
        _mm_storeu_si128 (q + 1, _mm_xor_si128 (b, key));
        _mm_storeu_si128 (q + 2, _mm_xor_si128 (c, key));
        _mm_storeu_si128 (q + 3, _mm_xor_si128 (d, key));
    }
#endif
    for (; i + 32 <= size; i += 32)
    {
        uint64_t w[4];
        std::memcpy (w, p + i, sizeof (w));
        w[0] ^= wide;
        w[1] ^= wide;
        w[2] ^= wide;
        w[3] ^= wide;
        std::memcpy (p + i, w, sizeof (w));
    }
    for (; i < size; ++i)
        p[i] ^= sxScrambleKey;
}
