/*
 * Writes and reads single zlib streams through zlib's deflate and inflate. zlibCompress feeds its
 * input in chunks and appends to a block that grows as needed. ZlibReader keeps the inflate state
 * between calls of read, which asks refill for more whenever the input is used up, until the
 * stream has ended or is damaged. returnUnusedInput drops the buffered input, so it belongs after
 * the last read.
 */
#include "core/SxZlib.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace sx
{
namespace
{
constexpr size_t inputChunk = 1 << 16;
}

bool zlibCompress (const void* data, size_t size, int level, juce::MemoryBlock& out)
{
    z_stream z {};
    if (deflateInit2 (&z, level, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;

    constexpr size_t maxChunk = 1u << 30;
    const size_t start = out.getSize();
    size_t capacity = size / 2 + 1024, written = 0, left = size;
    auto* input = static_cast<const Bytef*> (data);
    out.setSize (start + capacity);

    for (;;)
    {
        if (z.avail_in == 0 && left > 0)
        {
            const size_t chunk = std::min (left, maxChunk);
            z.next_in = const_cast<Bytef*> (input);
            z.avail_in = (uInt) chunk;
            input += chunk;
            left -= chunk;
        }
        // Resizing may move the block, which is why next_out is worked out anew in each round from
        // start and written.
        if (capacity - written < 1024)
        {
            capacity *= 2;
            out.setSize (start + capacity);
        }
        const size_t room = std::min (capacity - written, maxChunk);
        z.next_out = static_cast<Bytef*> (out.getData()) + start + written;
        z.avail_out = (uInt) room;
        // Z_FINISH is passed once the last chunk has been handed over, and again in each round
        // until deflate reports Z_STREAM_END. Z_BUF_ERROR just means that this round made no
        // progress.
        const int rc = deflate (&z, left == 0 ? Z_FINISH : Z_NO_FLUSH);
        written += room - z.avail_out;
        if (rc == Z_STREAM_END)
            break;
        if (rc != Z_OK && rc != Z_BUF_ERROR)
        {
            deflateEnd (&z);
            // Back to the former length, so what the caller had in out stays and no partial stream
            // follows it.
            out.setSize (start);
            return false;
        }
    }
    deflateEnd (&z);
    out.setSize (start + written);
    return true;
}

struct ZlibReader::State
{
    z_stream z {};
    bool initialised = false;
};

ZlibReader::ZlibReader (juce::InputStream& s, juce::int64 maxInputBytes)
    : state (std::make_unique<State>()), source (&s), inputLeft (maxInputBytes)
{
    inputBuffer.malloc (inputChunk);
    state->initialised = inflateInit2 (&state->z, 15) == Z_OK;
    damaged = ! state->initialised;
}

ZlibReader::ZlibReader (const void* data, size_t size) : state (std::make_unique<State>())
{
    state->initialised = inflateInit2 (&state->z, 15) == Z_OK;
    damaged = ! state->initialised;
    state->z.next_in = static_cast<Bytef*> (const_cast<void*> (data));
    state->z.avail_in = (uInt) std::min<size_t> (size, std::numeric_limits<uInt>::max());
}

ZlibReader::~ZlibReader()
{
    if (state->initialised)
        inflateEnd (&state->z);
}

bool ZlibReader::refill()
{
    if (source == nullptr || inputLeft == 0)
        return false;
    auto want = (juce::int64) inputChunk;
    // A negative inputLeft means no limit and is not counted down. A positive one shrinks to
    // exactly 0, where refill stops.
    if (inputLeft > 0)
        want = std::min (want, inputLeft);
    const int got = source->read (inputBuffer.get(), (int) want);
    if (got <= 0)
        return false;
    if (inputLeft > 0)
        inputLeft -= got;
    state->z.next_in = inputBuffer.get();
    state->z.avail_in = (uInt) got;
    return true;
}

size_t ZlibReader::read (void* destination, size_t n)
{
    size_t produced = 0;
    auto* out = static_cast<Bytef*> (destination);
    while (produced < n && ! damaged && ! ended)
    {
        if (state->z.avail_in == 0 && ! refill())
            break; // input ran out before the stream ended
        const auto room = (uInt) std::min<size_t> (n - produced, std::numeric_limits<uInt>::max());
        state->z.next_out = out + produced;
        state->z.avail_out = room;
        const int rc = inflate (&state->z, Z_NO_FLUSH);
        produced += room - state->z.avail_out;
        if (rc == Z_STREAM_END)
            ended = true;
        else if (rc != Z_OK && rc != Z_BUF_ERROR)
            damaged = true;
        else if (rc == Z_BUF_ERROR && state->z.avail_in > 0 && state->z.avail_out > 0)
            damaged = true; // no progress possible
    }
    return produced;
}

bool ZlibReader::endsCleanly()
{
    uint8_t extra;
    // The last data byte can fill the output before inflate has reached the check value, so ended
    // may still be false. Reading on lets inflate get there; data still left is decompressed and
    // dropped.
    while (! ended && ! damaged)
        if (read (&extra, 1) == 0)
            break;
    return ended && ! damaged;
}

void ZlibReader::returnUnusedInput()
{
    if (source != nullptr && state->z.avail_in > 0)
    {
        // refill reads ahead by up to 65536 bytes: if a stream ends after 100 of them, the source
        // goes back by 65436.
        source->setPosition (source->getPosition() - state->z.avail_in);
        state->z.avail_in = 0;
    }
}
} // namespace sx
