#pragma once
// zlib (RFC 1950) framing for the stored forms of property sets and images:
// one-shot compression, and a bounded streaming reader for untrusted input.
#include <juce_core/juce_core.h>

#include <memory>

namespace sx
{
/** Compresses size bytes at level (window 15, memory level 8, default
    strategy) and appends the zlib stream to out. False on a zlib failure. */
bool zlibCompress (const void* data, size_t size, int level, juce::MemoryBlock& out);

/** Reads the decompressed bytes of one zlib stream. It reads its source only
    as far as needed and never more than the given number of input bytes. */
class ZlibReader
{
public:
    /** Reads the stream from source, taking at most maxInputBytes from it
        (negative: up to the end of source). */
    ZlibReader (juce::InputStream& source, juce::int64 maxInputBytes = -1);
    /** Reads the stream from a block of memory (not copied). */
    ZlibReader (const void* data, size_t size);
    ~ZlibReader();

    /** Fills up to n bytes; fewer only at the end of the stream or on damage. */
    size_t read (void* destination, size_t n);
    /** Reads one more byte's worth to find out whether the stream ended
        cleanly (its check value verified). */
    bool endsCleanly();
    bool isDamaged() const noexcept { return damaged; }
    bool hasEnded() const noexcept { return ended; }
    /** Puts the source back to just after the zlib stream (when seekable). */
    void returnUnusedInput();

private:
    bool refill();

    struct State;
    std::unique_ptr<State> state;
    juce::InputStream* source = nullptr;
    juce::int64 inputLeft = -1;
    juce::HeapBlock<uint8_t> inputBuffer;
    bool damaged = false, ended = false;
};
} // namespace sx
