/*
 * Writes a picture, fetched row by row from a RowSource, as a TIFF or PNG stream while compressing
 * on several cores. Both writers cut the rows into pieces, let inOrderOnAllCores compress them on
 * worker threads and append the results in order on the calling thread. Each result also carries
 * what the container needs: strip lengths for TIFF, a checksum and a length for PNG. The row
 * source is called from several threads at once and not in row order, so it has to allow both.
 * TIFF needs an output that can seek, as its header is completed last; PNG is written straight
 * through.
 */
#include "platform/PhotoStreamEncoders.h"

#include <algorithm>
#include <cmath>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <numeric>
#include <thread>
#include <tiffio.h>
#include <zlib.h>

namespace sx::photostream
{
// Dots per inch in thousandths, reduced: 72 gives 72000/1000 and so 72/1, 299.999 stays
// 299999/1000. The lower clamp turns 0 into 1/1000, so the numerator is never zero.
std::pair<uint32_t, uint32_t> resolutionRational (double dpi)
{
    const auto scaled = (int64_t) std::llround (dpi * 1000.0);
    const auto clamped = (uint32_t) std::clamp<int64_t> (scaled, 1, 0xFFFFFFFF);
    const uint32_t divisor = std::gcd (clamped, 1000u);
    return { clamped / divisor, 1000u / divisor };
}

// Runs make on worker threads and put on the calling thread, put strictly for 0, 1, 2 and so on.
// The first failure of either ends the run with false and nothing further is put, though make may
// already have run for later indices.
bool inOrderOnAllCores (int count, const std::function<bool (int, std::vector<uint8_t>&)>& make,
                        const std::function<bool (int, std::vector<uint8_t>&)>& put)
{
    if (count <= 0)
        return true;
    // hardware_concurrency may report 0, and threads beyond count would find nothing to do.
    const int threads = std::clamp ((int) std::thread::hardware_concurrency(), 1, count);
    // Enough work queued to keep every core busy while the results are put
    // in order, no more (each result is a part of the file).
    const int ahead = threads + 2;
    enum : char { pending, made, failed };
    std::vector<std::vector<uint8_t>> results ((size_t) count);
    std::vector<char> state ((size_t) count, pending);
    std::mutex lock;
    std::condition_variable changed;
    // next is the next index to make, due the next to put. Both are guarded by lock, as are stop,
    // state and results.
    int next = 0, due = 0;
    bool stop = false;

    auto work = [&] {
        for (;;)
        {
            int i = 0;
            {
                std::unique_lock<std::mutex> l (lock);
                // An index is taken only within ahead of due: with 8 threads ahead is 10, so 0 to
                // 9 may start at once and 10 waits until 0 has been put. This bounds the finished
                // results held in memory.
                changed.wait (l, [&] { return stop || next >= count || next < due + ahead; });
                if (stop || next >= count)
                    return;
                i = next++;
            }
            std::vector<uint8_t> result;
            bool ok = false;
            try
            {
                // Made without the lock, or the workers would run one after the other.
                ok = make (i, result);
            }
            catch (const std::bad_alloc&)
            {
                // An exception leaving a thread function would end the process, so running out of
                // memory becomes a failed item.
                ok = false;
            }
            const std::lock_guard<std::mutex> l (lock);
            results[(size_t) i] = std::move (result);
            state[(size_t) i] = ok ? made : failed;
            // Workers and the calling thread wait on the same condition variable for different
            // things, so waking just one could wake the wrong one.
            changed.notify_all();
        }
    };
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back (work);

    bool ok = true;
    for (int i = 0; i < count && ok; ++i)
    {
        std::vector<uint8_t> result;
        {
            std::unique_lock<std::mutex> l (lock);
            changed.wait (l, [&] { return state[(size_t) i] != pending; });
            ok = state[(size_t) i] == made;
            // Moved out, so that the memory of this piece is released at the end of the round.
            result = std::move (results[(size_t) i]);
        }
        // Written without the lock, so the workers go on compressing meanwhile.
        ok = ok && put (i, result);
        const std::lock_guard<std::mutex> l (lock);
        // Moving due opens the window by one index; stop lets waiting workers leave after a
        // failure.
        due = i + 1;
        stop = ! ok;
        changed.notify_all();
    }
    // Joined after a failure too, since the workers use this call's locals by reference. Items
    // already begun are finished first.
    for (auto& t : pool)
        t.join();
    return ok;
}

namespace
{
void putLe16 (std::vector<uint8_t>& b, uint16_t v)
{
    b.push_back ((uint8_t) v);
    b.push_back ((uint8_t) (v >> 8));
}

void putLe32 (std::vector<uint8_t>& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back ((uint8_t) (v >> (8 * i)));
}

uint16_t le16 (const uint8_t* p) { return (uint16_t) (p[0] | (p[1] << 8)); }
uint32_t le32 (const uint8_t* p) { return (uint32_t) p[0] | ((uint32_t) p[1] << 8) | ((uint32_t) p[2] << 16) | ((uint32_t) p[3] << 24); }

void putBe32 (uint8_t* p, uint32_t v)
{
    p[0] = (uint8_t) (v >> 24);
    p[1] = (uint8_t) (v >> 16);
    p[2] = (uint8_t) (v >> 8);
    p[3] = (uint8_t) v;
}

//==============================================================================
// TIFF. libtiff compresses each strip through a scratch handle per group of
// strips, whose writes are caught; the file itself is laid out here: the
// EXIF block (a TIFF of its own, so its offsets hold), the strips, then the
// first directory, whose offset goes into the header last.

struct IfdEntry
{
    uint16_t tag = 0, type = 0;
    uint32_t count = 0;
    uint8_t value[4] {};
    std::vector<uint8_t> outOfLine; // written after the directory, value then points at it
};

constexpr uint16_t tiffShort = 3, tiffLong = 4, tiffRational = 5;

// count is in units of type, not in bytes, and payload is already little-endian. Up to 4 bytes sit
// at the front of value with zeros behind: one short takes 2 and fits, three shorts take 6 and go
// out of line.
IfdEntry entryOf (uint16_t tag, uint16_t type, uint32_t count, const std::vector<uint8_t>& payload)
{
    IfdEntry e;
    e.tag = tag;
    e.type = type;
    e.count = count;
    if (payload.size() <= 4)
        std::memcpy (e.value, payload.data(), payload.size());
    else
        e.outOfLine = payload;
    return e;
}

IfdEntry shorts (uint16_t tag, std::initializer_list<uint16_t> values)
{
    std::vector<uint8_t> p;
    for (auto v : values)
        putLe16 (p, v);
    return entryOf (tag, tiffShort, (uint32_t) values.size(), p);
}

IfdEntry longs (uint16_t tag, const std::vector<uint32_t>& values)
{
    std::vector<uint8_t> p;
    for (auto v : values)
        putLe32 (p, v);
    return entryOf (tag, tiffLong, (uint32_t) values.size(), p);
}

// Numerator, then denominator: 8 bytes, so the value goes out of line.
IfdEntry rational (uint16_t tag, double dpi)
{
    const auto r = resolutionRational (dpi);
    std::vector<uint8_t> p;
    putLe32 (p, r.first);
    putLe32 (p, r.second);
    return entryOf (tag, tiffRational, 1, p);
}

/** The entries of the block's first directory, their values as stored
    (offsets into the block stay valid: the block opens the file). False
    when the block is not a little-endian TIFF. */
bool firstDirectoryOf (const std::vector<uint8_t>& block, std::vector<IfdEntry>& entries)
{
    if (block.size() < 8 || block[0] != 'I' || block[1] != 'I' || le16 (&block[2]) != 42)
        return false;
    // Every offset is checked before it is read: a directory at 8 with 10 entries needs 8 + 2 +
    // 120 = 130 bytes. The link to a following directory is not read.
    const size_t ifd = le32 (&block[4]);
    if (ifd + 2 > block.size())
        return false;
    const size_t n = le16 (&block[ifd]);
    if (ifd + 2 + n * 12 > block.size())
        return false;
    for (size_t i = 0; i < n; ++i)
    {
        const auto* p = &block[ifd + 2 + i * 12];
        IfdEntry e;
        e.tag = le16 (p);
        e.type = le16 (p + 2);
        e.count = le32 (p + 4);
        // outOfLine stays empty even where these 4 bytes are an offset, so writeTiff copies them
        // back unchanged.
        std::memcpy (e.value, p + 8, 4);
        entries.push_back (std::move (e));
    }
    return true;
}

/** A scratch libtiff handle whose writes, while capturing, land in one
    strip's buffer; everything else it writes (header, directory) is dropped. */
struct ScratchTiff
{
    std::vector<uint8_t>* capture = nullptr;
    // position and size imitate a file that is not kept; captureStart is where the strip being
    // captured has to begin in it.
    toff_t captureStart = 0, position = 0, size = 0;
    bool misplaced = false;
    juce::String firstError;
};

// Nothing written is kept, so there is nothing to read back.
tmsize_t scratchRead (thandle_t, void*, tmsize_t) { return 0; }

tmsize_t scratchWrite (thandle_t h, void* data, tmsize_t n)
{
    auto* s = static_cast<ScratchTiff*> (h);
    if (n < 0)
        return -1;
    if (s->capture != nullptr)
    {
        // A strip is only ever appended; anything else would be lost here.
        if (s->position != s->captureStart + s->capture->size())
            s->misplaced = true;
        const auto* p = static_cast<const uint8_t*> (data);
        s->capture->insert (s->capture->end(), p, p + n);
    }
    // Dropped bytes count as well, since libtiff takes its offsets from the position and size
    // reported here.
    s->position += (toff_t) n;
    s->size = std::max (s->size, s->position);
    return n;
}

toff_t scratchSeek (thandle_t h, toff_t offset, int whence)
{
    auto* s = static_cast<ScratchTiff*> (h);
    // offset is unsigned; a step backwards arrives as a huge value and comes out right by wrapping
    // around.
    s->position = (whence == SEEK_CUR ? s->position : whence == SEEK_END ? s->size : 0) + offset;
    return s->position;
}

int scratchClose (thandle_t) { return 0; }
toff_t scratchSize (thandle_t h) { return static_cast<ScratchTiff*> (h)->size; }
// Returning 0 says that the file cannot be mapped into memory.
int scratchMap (thandle_t, void**, toff_t*) { return 0; }
void scratchUnmap (thandle_t, void*, toff_t) {}

// Keeps the first message only, as later ones often just follow from it. Returning 1 marks the
// message as handled, so libtiff does not pass it on to its process-wide handler.
int scratchError (TIFF*, void* user, const char*, const char* format, va_list args)
{
    auto* s = static_cast<ScratchTiff*> (user);
    if (s->firstError.isEmpty())
    {
        char text[512];
        std::vsnprintf (text, sizeof (text), format, args);
        s->firstError = text;
    }
    return 1;
}

int scratchWarning (TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffLayout
{
    int w = 0, h = 0, channels = 3, rowsPerStrip = 1, strips = 0, stripsPerGroup = 1, groups = 0;
    bool alpha = false;
};

/** One group of strips compressed, each preceded by its byte count (4 bytes). */
bool compressStripGroup (const TiffLayout& t, const RowSource& rows, int group, std::vector<uint8_t>& out,
                         juce::String& error)
{
    // Each group has a handle and scratch state of its own, so several groups can be compressed at
    // once.
    ScratchTiff scratch;
    TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR (opts, scratchError, &scratch);
    TIFFOpenOptionsSetWarningHandlerExtR (opts, scratchWarning, &scratch);
    TIFF* tif = TIFFClientOpenExt ("strips", "w", (thandle_t) &scratch, scratchRead, scratchWrite, scratchSeek,
                                   scratchClose, scratchSize, scratchMap, scratchUnmap, opts);
    TIFFOpenOptionsFree (opts);
    if (tif == nullptr)
    {
        error = scratch.firstError;
        return false;
    }
    // libtiff's own directory is dropped, so these values have to match the entries writeTiff puts
    // into the real one; a different predictor or strip height there would make the strips decode
    // wrongly.
    TIFFSetField (tif, TIFFTAG_IMAGEWIDTH, (uint32_t) t.w);
    TIFFSetField (tif, TIFFTAG_IMAGELENGTH, (uint32_t) t.h);
    TIFFSetField (tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField (tif, TIFFTAG_SAMPLESPERPIXEL, t.channels);
    TIFFSetField (tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField (tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField (tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField (tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    TIFFSetField (tif, TIFFTAG_ROWSPERSTRIP, (uint32_t) t.rowsPerStrip);
    if (t.alpha)
    {
        const uint16_t extra[] = { EXTRASAMPLE_UNASSALPHA };
        TIFFSetField (tif, TIFFTAG_EXTRASAMPLES, 1, extra);
    }

    const size_t rowBytes = (size_t) t.w * (size_t) t.channels;
    std::vector<uint8_t> raw (rowBytes * (size_t) t.rowsPerStrip), strip;
    const int first = group * t.stripsPerGroup, last = std::min (t.strips, first + t.stripsPerGroup);
    bool ok = true;
    for (int s = first; s < last && ok; ++s)
    {
        // The last strip may be shorter: 100 rows at 30 a strip leave rows 90 to 99 for strip 3.
        const int y0 = s * t.rowsPerStrip, y1 = std::min (t.h, y0 + t.rowsPerStrip);
        for (int y = y0; y < y1; ++y)
            rows (y, raw.data() + (size_t) (y - y0) * rowBytes, t.channels);
        strip.clear();
        scratch.capture = &strip;
        // The strip is expected at the end of the imitated file; scratchWrite checks each write
        // against this start.
        scratch.captureStart = scratch.size;
        scratch.position = scratch.size;
        // misplaced is checked as well, because libtiff was told that such a write succeeded.
        ok = TIFFWriteEncodedStrip (tif, (uint32_t) s, raw.data(), (tmsize_t) ((size_t) (y1 - y0) * rowBytes)) >= 0
             && ! scratch.misplaced && scratch.firstError.isEmpty();
        // Off again before TIFFClose, whose directory must not end up in a strip.
        scratch.capture = nullptr;
        // The count lets the writer split the group into strips again and fill the offset and
        // count tables.
        putLe32 (out, (uint32_t) strip.size());
        out.insert (out.end(), strip.begin(), strip.end());
    }
    // Its directory is written into nothing.
    TIFFClose (tif);
    if (! ok)
        error = scratch.firstError.isNotEmpty() ? scratch.firstError : juce::String ("a strip went astray");
    return ok;
}

/** Counts bytes put through to out, and refuses anything past 4 GB. */
struct Counted
{
    juce::OutputStream& out;
    uint64_t position = 0;

    bool write (const void* data, size_t n)
    {
        // Counted even when the write is refused, so a position past 0xFFFFFFFF afterwards tells
        // writeTiff that the size was the reason.
        position += n;
        return position <= 0xFFFFFFFFull && out.write (data, n);
    }
    bool padToEven()
    {
        const uint8_t zero = 0;
        // TIFF wants directories and out-of-line values at even offsets.
        return (position & 1) == 0 || write (&zero, 1);
    }
};
} // namespace

bool writeTiff (int w, int h, const RowSource& rows, bool alpha, double dpiX, double dpiY,
                const std::vector<uint8_t>& exif, juce::OutputStream& out, juce::String& error)
{
    TiffLayout t;
    t.w = w;
    t.h = h;
    t.alpha = alpha;
    t.channels = alpha ? 4 : 3;
    // Strips of about 64 KB: small enough for readers, large enough for LZW.
    t.rowsPerStrip = std::clamp (65536 / std::max (1, w * t.channels), 1, h);
    // Rounded up, as is the group count. 4000 × 3000 RGB has 12000 bytes a row, so 65536 / 12000 =
    // 5 rows a strip, 600 strips and 38 groups, the last holding 8 strips.
    t.strips = (h + t.rowsPerStrip - 1) / t.rowsPerStrip;
    t.stripsPerGroup = 16;
    t.groups = (t.strips + t.stripsPerGroup - 1) / t.stripsPerGroup;

    std::vector<IfdEntry> theirs;
    // A block that is not a little-endian TIFF is left out, and the file gets the plain header and
    // resolution entries instead.
    const bool withExif = ! exif.empty() && firstDirectoryOf (exif, theirs);

    // Offsets in the file count from here, so the stream may already hold other data in front.
    const auto start = out.getPosition();
    Counted file { out };
    std::vector<uint8_t> header;
    if (withExif)
        header = exif;
    else
    {
        // The directory offset in bytes 4 to 7 is not known yet; it is filled in at the end, in an
        // EXIF block's header too.
        header = { 'I', 'I', 42, 0 };
        putLe32 (header, 0);
    }
    if (! file.write (header.data(), header.size()) || ! file.padToEven())
        return false;

    std::vector<uint32_t> offsets, counts;
    std::mutex errorLock;
    juce::String stripError;
    const bool stripsOk = inOrderOnAllCores (
        t.groups,
        [&] (int group, std::vector<uint8_t>& bytes) {
            juce::String e;
            const bool ok = compressStripGroup (t, rows, group, bytes, e);
            if (! ok)
            {
                // Several groups can fail at the same time on different threads.
                const std::lock_guard<std::mutex> l (errorLock);
                stripError = e; // the first failure stops the others
            }
            return ok;
        },
        [&] (int, std::vector<uint8_t>& bytes) {
            // Each round takes one count and its strip: a count of 500 at 0 means data at 4 and
            // the next count at 504.
            for (size_t at = 0; at + 4 <= bytes.size();)
            {
                const uint32_t n = le32 (&bytes[at]);
                // The position still fits into 32 bits here, because a write going past 4 GB fails
                // and ends the run.
                offsets.push_back ((uint32_t) file.position);
                counts.push_back (n);
                if (! file.write (bytes.data() + at + 4, n))
                    return false;
                at += 4 + n;
            }
            return true;
        });
    if (! stripsOk)
    {
        // A failure of another kind, such as the stream refusing bytes, leaves the message empty.
        error = stripError.isNotEmpty() ? stripError
                : file.position > 0xFFFFFFFFull ? juce::String ("the picture is too large for a TIFF file")
                                                : juce::String();
        return false;
    }

    // The map keeps the tags ascending, as TIFF requires. put replaces an entry of the EXIF
    // directory with the same tag, so the size and strip tables describe this picture.
    std::map<uint16_t, IfdEntry> entries;
    for (auto& e : theirs)
        entries[e.tag] = e;
    auto put = [&entries] (IfdEntry e) { entries[e.tag] = std::move (e); };
    put (longs (256, { (uint32_t) w }));
    put (longs (257, { (uint32_t) h }));
    if (alpha)
        put (shorts (258, { 8, 8, 8, 8 }));
    else
        put (shorts (258, { 8, 8, 8 }));
    put (shorts (259, { COMPRESSION_LZW }));
    put (shorts (262, { PHOTOMETRIC_RGB }));
    put (longs (273, offsets));
    put (shorts (277, { (uint16_t) t.channels }));
    put (longs (278, { (uint32_t) t.rowsPerStrip }));
    put (longs (279, counts));
    put (shorts (284, { PLANARCONFIG_CONTIG }));
    put (shorts (317, { PREDICTOR_HORIZONTAL }));
    if (alpha)
        put (shorts (338, { EXTRASAMPLE_UNASSALPHA }));
    // With an EXIF block, orientation and resolution stay as its directory has them, and dpiX and
    // dpiY are not used.
    if (! withExif)
    {
        put (shorts (274, { ORIENTATION_TOPLEFT }));
        put (rational (282, dpiX));
        put (rational (283, dpiY));
        put (shorts (296, { RESUNIT_INCH }));
    }

    // The directory, then the values that do not fit into it.
    if (! file.padToEven())
        return false;
    const uint64_t directory = file.position;
    // Two bytes for the entry count, 12 for each entry and 4 for the next directory come first: a
    // directory at 1000 with 13 entries puts its first value at 1000 + 2 + 156 + 4 = 1162.
    uint64_t valueAt = directory + 2 + 12 * entries.size() + 4;
    std::vector<uint8_t> ifd, values;
    putLe16 (ifd, (uint16_t) entries.size());
    for (auto& [tag, e] : entries)
    {
        putLe16 (ifd, e.tag);
        putLe16 (ifd, e.type);
        putLe32 (ifd, e.count);
        if (e.outOfLine.empty())
            ifd.insert (ifd.end(), e.value, e.value + 4);
        else
        {
            putLe32 (ifd, (uint32_t) valueAt);
            values.insert (values.end(), e.outOfLine.begin(), e.outOfLine.end());
            // The directory starts at an even offset and has an even length, so padding each value
            // keeps the next one even as well.
            if ((values.size() & 1) != 0)
                values.push_back (0);
            valueAt = directory + 2 + 12 * entries.size() + 4 + values.size();
        }
    }
    // No directory follows. One that the EXIF block linked to stays in the file's bytes but is no
    // longer reached.
    putLe32 (ifd, 0);
    uint8_t pointer[4];
    for (int i = 0; i < 4; ++i)
        pointer[i] = (uint8_t) (directory >> (8 * i));
    // The header is patched after everything else has been written, at start + 4 in the stream and
    // past the counter, as these bytes were counted already.
    if (! file.write (ifd.data(), ifd.size()) || ! file.write (values.data(), values.size())
        || ! out.setPosition (start + 4) || ! out.write (pointer, 4))
    {
        if (file.position > 0xFFFFFFFFull)
            error = "the picture is too large for a TIFF file";
        return false;
    }
    // Leaves the stream behind the file, not behind the patched header.
    return out.setPosition (start + (juce::int64) file.position);
}

//==============================================================================
// PNG. Bands of rows are filtered and deflated on all cores, each band
// primed with the 32 KB of filtered rows before it and ended on a byte
// boundary (a sync flush), so that the bands joined are one zlib stream.
namespace
{
// Adds up each byte's distance from 0 taken as a signed difference: 3 costs 3, and 253, which is
// -3, costs 3 too. Rows of small differences tend to deflate best.
int filterCost (const uint8_t* v, size_t n)
{
    int sum = 0;
    for (size_t i = 0; i < n; ++i)
        sum += std::min<int> (v[i], 256 - v[i]);
    return sum;
}

/** One filtered row (its type byte, then the bytes) of cur over prev. Each
    candidate has a loop of its own, so that the compiler can vectorise it. */
void filterRow (const uint8_t* cur, const uint8_t* prev, size_t n, int bpp, uint8_t* out,
                std::vector<uint8_t>& trial)
{
    // The four filtered candidates lie back to back in trial, whose memory is used again from row
    // to row. Candidate 0 is cur itself and is only read, despite the cast.
    trial.resize (n * 4);
    uint8_t* const candidates[5] = { const_cast<uint8_t*> (cur), trial.data(), trial.data() + n, trial.data() + 2 * n,
                                     trial.data() + 3 * n };
    uint8_t *sub = candidates[1], *up = candidates[2], *average = candidates[3], *paeth = candidates[4];
    // The first pixel has no left neighbour and PNG counts it as 0, so these bytes are handled
    // apart and the loops below can look back bpp bytes without a test.
    const size_t lead = std::min (n, (size_t) bpp);
    for (size_t i = 0; i < lead; ++i)
    {
        sub[i] = cur[i];
        average[i] = (uint8_t) (cur[i] - (prev[i] >> 1));
        paeth[i] = (uint8_t) (cur[i] - prev[i]); // b is the nearest when a = c = 0
    }
    for (size_t i = 0; i < n; ++i)
        up[i] = (uint8_t) (cur[i] - prev[i]);
    for (size_t i = lead; i < n; ++i)
        sub[i] = (uint8_t) (cur[i] - cur[i - (size_t) bpp]);
    for (size_t i = lead; i < n; ++i)
        average[i] = (uint8_t) (cur[i] - ((cur[i - (size_t) bpp] + prev[i]) >> 1));
    for (size_t i = lead; i < n; ++i)
    {
        const int a = cur[i - (size_t) bpp], b = prev[i], c = prev[i - (size_t) bpp];
        const int pa = std::abs (b - c), pb = std::abs (a - c), pc = std::abs (a + b - 2 * c);
        // a is left, b above, c above left. For a = 10, b = 20, c = 12 the distances are 8, 2 and
        // 6, so b is predicted. Ties go to a, then b; a decoder repeats this choice, so the order
        // must not change.
        const int predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
        paeth[i] = (uint8_t) (cur[i] - predicted);
    }
    int best = 0, bestCost = filterCost (cur, n);
    for (int type = 1; type <= 4; ++type)
    {
        const int cost = filterCost (candidates[type], n);
        // On equal cost the lower type stays, so the choice depends on the rows alone and comes
        // out the same when a row is filtered again for priming.
        if (cost < bestCost)
        {
            bestCost = cost;
            best = type;
        }
    }
    out[0] = (uint8_t) best;
    std::memcpy (out + 1, candidates[best], n);
}

struct PngLayout
{
    int w = 0, h = 0, channels = 3, rowsPerBand = 1, bands = 0;
};

/** A band's deflated bytes followed by the Adler-32 of its filtered bytes
    and their length (4 bytes each, big-endian). */
bool deflateBand (const PngLayout& p, const RowSource& rows, int band, std::vector<uint8_t>& out)
{
    const size_t rowBytes = (size_t) p.w * (size_t) p.channels, filtered = rowBytes + 1;
    const int y0 = band * p.rowsPerBand, y1 = std::min (p.h, y0 + p.rowsPerBand);
    // Rows enough to fill the 32 KB window, rounded up: at 3001 bytes a filtered row that is 35768
    // / 3001 = 11 rows, or 33011 bytes. Near the top there may be fewer.
    const int primeRows = band == 0 ? 0 : std::min (y0, (int) ((32768 + filtered - 1) / filtered));

    // Row by row into the compressor: only the compressed band is kept.
    std::vector<uint8_t> prev (rowBytes, 0), cur (rowBytes), trial, line (filtered), prime;
    // Leaves the row just filtered in prev for the next call, so rows have to be taken in order
    // and without gaps.
    auto nextLine = [&] (int y) {
        rows (y, cur.data(), p.channels);
        filterRow (cur.data(), prev.data(), rowBytes, p.channels, line.data(), trial);
        std::swap (prev, cur);
    };
    // The primed rows have to come out byte for byte as the band before filtered them, so the
    // first of them also needs the real row above it. At the top of the picture prev stays zero,
    // as PNG prescribes.
    if (y0 - primeRows > 0)
        rows (y0 - primeRows - 1, prev.data(), p.channels);
    for (int y = y0 - primeRows; y < y0; ++y)
    {
        nextLine (y);
        prime.insert (prime.end(), line.begin(), line.end());
    }

    z_stream z {};
    // Negative window bits give bare deflate data without zlib's header and checksum, which
    // writePng adds once around all bands.
    if (deflateInit2 (&z, 6, Z_DEFLATED, -15, 8, Z_FILTERED) != Z_OK)
        return false;
    if (! prime.empty())
    {
        // The window holds no more than the last 32768 bytes.
        const size_t dict = std::min<size_t> (prime.size(), 32768);
        deflateSetDictionary (&z, prime.data() + prime.size() - dict, (uInt) dict);
    }
    // A first guess at a quarter of the input; feed enlarges it when less than 64 KB is free.
    out.resize (filtered * (size_t) (y1 - y0) / 4 + 1024);
    size_t written = 0;
    uLong adler = adler32 (0, nullptr, 0);
    auto feed = [&] (const uint8_t* data, size_t n, int flush) {
        z.next_in = const_cast<uint8_t*> (data);
        z.avail_in = (uInt) n;
        for (;;)
        {
            if (out.size() - written < 64 * 1024)
                out.resize (out.size() + out.size() / 2 + 64 * 1024);
            z.next_out = out.data() + written;
            z.avail_out = (uInt) (out.size() - written);
            const int rc = deflate (&z, flush);
            written = out.size() - z.avail_out;
            // Z_FINISH is complete only at Z_STREAM_END. The test below therefore leaves it out,
            // and the loop goes on with more room.
            if (rc == Z_STREAM_END || rc == Z_STREAM_ERROR)
                return rc == Z_STREAM_END;
            // Done when the input is taken and, for a flush, the output had room to spare.
            if (z.avail_in == 0 && z.avail_out > 0 && (flush == Z_NO_FLUSH || flush == Z_SYNC_FLUSH))
                return true;
        }
    };
    bool ok = true;
    for (int y = y0; y < y1 && ok; ++y)
    {
        nextLine (y);
        // Covers this band's own rows only; the primed rows belong to the bands before.
        adler = adler32 (adler, line.data(), (uInt) filtered);
        ok = feed (line.data(), filtered, Z_NO_FLUSH);
    }
    const bool last = y1 == p.h;
    // Z_FINISH marks the final block, at which a decoder stops, so only the band with the last row
    // may use it.
    ok = ok && feed (nullptr, 0, last ? Z_FINISH : Z_SYNC_FLUSH);
    deflateEnd (&z);
    if (! ok)
        return false;
    out.resize (written);
    uint8_t tail[8];
    putBe32 (tail, (uint32_t) adler);
    putBe32 (tail + 4, (uint32_t) (filtered * (size_t) (y1 - y0)));
    out.insert (out.end(), tail, tail + 8);
    // Finished bands may wait in memory for their turn, so spare capacity is given back.
    out.shrink_to_fit();
    return true;
}

bool writeChunk (juce::OutputStream& out, const char* type, const uint8_t* data, size_t n)
{
    uint8_t head[8];
    putBe32 (head, (uint32_t) n);
    std::memcpy (head + 4, type, 4);
    // The checksum covers the type and the data but not the length. Empty data is skipped, since
    // crc32 given a null pointer returns its start value and would lose the type.
    uLong crc = crc32 (0, head + 4, 4);
    if (n > 0)
        crc = crc32 (crc, data, (uInt) n);
    uint8_t tail[4];
    putBe32 (tail, (uint32_t) crc);
    return out.write (head, 8) && (n == 0 || out.write (data, n)) && out.write (tail, 4);
}
} // namespace

bool writePng (int w, int h, const RowSource& rows, bool alpha, std::pair<unsigned, unsigned> pixelsPerMetre,
               const std::vector<uint8_t>& exif, juce::OutputStream& out, juce::String& error)
{
    PngLayout p;
    p.w = w;
    p.h = h;
    p.channels = alpha ? 4 : 3;
    // A band holds at least one whole row, and PNG limits a chunk's length to 31 bits.
    if ((uint64_t) w * (uint64_t) p.channels + 1 > 0x7FFFFFFF)
    {
        error = "the picture is too wide for a PNG file";
        return false;
    }
    // Bands of about 1 MB: many per core, and each one IDAT chunk.
    p.rowsPerBand = std::clamp ((1 << 20) / std::max (1, w * p.channels), 1, h);
    // 4000 × 3000 RGB gives 1048576 / 12000 = 87 rows a band and 35 bands, the last with 42 rows.
    p.bands = (h + p.rowsPerBand - 1) / p.rowsPerBand;

    static const uint8_t signature[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };
    uint8_t ihdr[13] {};
    putBe32 (ihdr, (uint32_t) w);
    putBe32 (ihdr + 4, (uint32_t) h);
    ihdr[8] = 8;
    // Colour type 6 is RGB with alpha, 2 is RGB. The three bytes left at zero choose deflate, the
    // standard filters and no interlacing.
    ihdr[9] = alpha ? 6 : 2;
    uint8_t phys[9] {};
    putBe32 (phys, pixelsPerMetre.first);
    putBe32 (phys + 4, pixelsPerMetre.second);
    phys[8] = 1;
    // IHDR has to come first, and pHYs before the first IDAT.
    bool ok = out.write (signature, sizeof (signature)) && writeChunk (out, "IHDR", ihdr, sizeof (ihdr))
              && writeChunk (out, "pHYs", phys, sizeof (phys))
              && (exif.empty() || writeChunk (out, "eXIf", exif.data(), exif.size()));

    // The Adler-32 of no bytes at all, from which the bands are added on.
    uLong adler = 1;
    // Set from worker threads; it tells a compressor failure from a stream that refuses bytes.
    std::atomic<bool> deflated { true };
    ok = ok
         && inOrderOnAllCores (
             p.bands, [&] (int band, std::vector<uint8_t>& bytes) {
                 if (deflateBand (p, rows, band, bytes))
                     return true;
                 deflated = false;
                 return false;
             },
             [&] (int band, std::vector<uint8_t>& bytes) {
                 const uint8_t* tail = bytes.data() + bytes.size() - 8;
                 const uLong bandAdler = ((uLong) tail[0] << 24) | ((uLong) tail[1] << 16) | ((uLong) tail[2] << 8) | tail[3];
                 const size_t length = ((size_t) tail[4] << 24) | ((size_t) tail[5] << 16) | ((size_t) tail[6] << 8) | tail[7];
                 // Gives the checksum of all rows so far without reading them again. The result
                 // depends on the order, which holds because bands are put one after the other.
                 adler = adler32_combine (adler, bandAdler, (z_off_t) length);
                 // The 8 bytes from deflateBand are for this step only and must not reach the
                 // file.
                 bytes.resize (bytes.size() - 8);
                 if (band == 0)
                     bytes.insert (bytes.begin(), { 0x78, 0x9C }); // zlib: deflate, 32 KB window, default level
                 // The checksum is complete only after the last band. A picture of a single band
                 // gets both the header and this trailer.
                 if (band == p.bands - 1)
                 {
                     uint8_t trailer[4];
                     putBe32 (trailer, (uint32_t) adler);
                     bytes.insert (bytes.end(), trailer, trailer + 4);
                 }
                 return writeChunk (out, "IDAT", bytes.data(), bytes.size());
             });
    ok = ok && writeChunk (out, "IEND", nullptr, 0);
    if (! deflated)
        error = "the compressor failed";
    return ok;
}
} // namespace sx::photostream
