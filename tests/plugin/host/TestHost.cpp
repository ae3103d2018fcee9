/*
 * Plays an image-editing host for a filter plug-in: it fills in a record, takes the entry point
 * through the about, prepare, start, continue and finish selectors, and logs the answers. Pixels
 * move through advance, which first blends the last output buffer into the image and then serves
 * new buffers for the rectangles in the record. The C callbacks share one table of handles and
 * find their host through one pointer, which must be set while the plug-in runs, so only one host
 * can be driven at a time. Settings on the host make allocations, locks and fetches fail on
 * demand.
 */
#include "tests/plugin/host/TestHost.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <thread>

namespace sx::test
{
using namespace plugin::host;

namespace
{
// The procedures are plain C pointers, so they reach their host through here.
TestHost* current = nullptr;
// Counts allocations only while a failure limit is set, and prepareRecord starts it again at zero.
int handleAllocations = 0;

// A handle is the address of the data member, so a block may not move while its handle is in use.
// Holding it by unique_ptr keeps that address when ownership passes into the table.
struct Block
{
    char* data = nullptr;
    std::vector<char> bytes;
    bool locked = false;
};
std::map<Handle, std::unique_ptr<Block>> blocks;

Handle newHandle (int32_t size)
{
    if (size < 0 || current == nullptr)
        return nullptr;
    // A limit of 2 lets two allocations through and fails the third and all later ones; 0 fails
    // the first, and a negative limit turns this off.
    if (current->failNewHandleAfter >= 0 && handleAllocations++ >= current->failNewHandleAfter)
        return nullptr;
    auto b = std::make_unique<Block>();
    // One zeroed byte more than asked for, so a handle of size 0 still points at real memory. The
    // size functions subtract it again.
    b->bytes.resize (size_t (size) + 1);
    b->data = b->bytes.data();
    Handle h = &b->data;
    blocks[h] = std::move (b);
    return h;
}

// The host's own way to make a handle. It skips the failure limit, so blocks made by the host
// neither fail nor use up the plug-in's count.
Handle handleWith (const std::string& bytes)
{
    auto b = std::make_unique<Block>();
    b->bytes.assign (bytes.begin(), bytes.end());
    b->bytes.push_back (0);
    b->data = b->bytes.data();
    Handle h = &b->data;
    blocks[h] = std::move (b);
    return h;
}

// Erasing the entry frees the block. A null or already disposed handle is not in the table and
// changes nothing.
void disposeHandle (Handle h)
{
    blocks.erase (h);
}

int32_t handleSize (Handle h)
{
    auto it = blocks.find (h);
    return it == blocks.end() ? 0 : int32_t (it->second->bytes.size() - 1);
}

// An unknown handle gives null, as does any handle while the host is told to fail locks. The
// second argument is ignored.
char* lockHandle (Handle h, bool)
{
    auto it = blocks.find (h);
    if (it == blocks.end() || (current != nullptr && current->failLock))
        return nullptr;
    it->second->locked = true;
    return it->second->data;
}

void unlockHandle (Handle h)
{
    if (auto it = blocks.find (h); it != blocks.end())
        it->second->locked = false;
}

// Built from pointer and length because serialised descriptors contain zero bytes, at which a
// plain C string would stop.
std::string handleText (Handle h)
{
    auto it = blocks.find (h);
    return it == blocks.end() ? std::string() : std::string (it->second->bytes.data(), it->second->bytes.size() - 1);
}

HandleProcs handleProcs { newHandle, disposeHandle, handleSize, lockHandle, unlockHandle };

// Descriptors: a reader walks the parsed entries, a writer gathers new ones.
using Entries = std::vector<std::pair<uint32_t, std::string>>;
struct Reader
{
    Entries entries;
    // Index of the entry getKey hands out next. The current one, which getText reads, is the one
    // before it.
    size_t next = 0;
};

// Parses a copy of the text, so the reader does not depend on the handle afterwards. The reader
// belongs to the caller until closeRead deletes it.
PIReadDescriptor openRead (Handle descriptor, const uint32_t*)
{
    if (descriptor == nullptr)
        return nullptr;
    return new Reader { TestHost::parse (handleText (descriptor)), 0 };
}
OSErr closeRead (PIReadDescriptor r)
{
    delete static_cast<Reader*> (r);
    return noErr;
}
bool getKey (PIReadDescriptor r, uint32_t* key, uint32_t* type, int32_t* flags)
{
    auto* reader = static_cast<Reader*> (r);
    if (reader->next >= reader->entries.size())
        return false;
    *key = reader->entries[reader->next++].first;
    *type = 0x54455854; // 'TEXT'
    *flags = 0;
    return true;
}
// Fails before the first getKey, when there is no current entry. Each call makes a new handle that
// the caller must dispose of; otherwise liveHandles goes on counting it.
OSErr getText (PIReadDescriptor r, Handle* text)
{
    auto* reader = static_cast<Reader*> (r);
    if (reader->next == 0)
        return -1;
    *text = handleWith (reader->entries[reader->next - 1].second);
    return noErr;
}
ReadDescriptorProcs readProcs { openRead, closeRead, getKey, getText };

PIWriteDescriptor openWrite()
{
    return new Entries();
}
// Hands the caller a new handle and deletes the writer, which must not be used again.
OSErr closeWrite (PIWriteDescriptor w, Handle* descriptor)
{
    auto* entries = static_cast<Entries*> (w);
    *descriptor = handleWith (TestHost::serialise (*entries));
    delete entries;
    return noErr;
}
// Copies the text, so the plug-in may dispose of its handle straight away. A repeated key is added
// again, not replaced.
OSErr putText (PIWriteDescriptor w, uint32_t key, Handle text)
{
    static_cast<Entries*> (w)->push_back ({ key, handleText (text) });
    return noErr;
}
WriteDescriptorProcs writeProcs { openWrite, closeWrite, putText };

bool testAbort()
{
    return false;
}
void progress (int32_t, int32_t) {}
OSErr displayPixels (const void*, const Rect*, int32_t, int32_t, void*)
{
    return noErr;
}

// The bottom and right edges lie outside the rectangle, so equal edges already mean empty, and so
// do reversed ones.
bool empty (const Rect& r)
{
    return r.bottom <= r.top || r.right <= r.left;
}

void putInt (std::string& s, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s += char ((v >> (8 * i)) & 0xff);
}
// The caller must ensure four bytes from this offset on. The cast to uint8_t stops a byte such as
// 0x80 from being sign-extended over the higher bits.
uint32_t getInt (const std::string& s, size_t at)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= uint32_t (uint8_t (s[at + size_t (i)])) << (8 * i);
    return v;
}
} // namespace

HostImage HostImage::pattern (int width, int height, int planes, int bytesPerSample)
{
    HostImage image;
    image.width = width;
    image.height = height;
    image.planes = planes;
    image.bytesPerSample = bytesPerSample;
    image.mode = planes >= 3 ? (bytesPerSample == 2 ? plugInModeRGB48 : plugInModeRGBColor)
                             : (bytesPerSample == 2 ? plugInModeGray16 : plugInModeGrayScale);
    image.pixels.resize (size_t (image.rowBytes()) * size_t (height));
    // i * 7 alone would repeat every 256 bytes. Adding i / 13 breaks that: byte 0 is 0 but byte
    // 256 is 19, so pixels taken from the wrong place are likely to differ.
    for (size_t i = 0; i < image.pixels.size(); ++i)
        image.pixels[i] = uint8_t ((i * 7 + i / 13) & 0xff);
    return image;
}

// Each entry is the key, the text length and the text without a terminator, so "ab" takes 4 + 4 +
// 2 = 10 bytes. parse reads the same layout.
std::string TestHost::serialise (const Entries& entries)
{
    std::string s;
    for (auto& [key, text] : entries)
    {
        putInt (s, key);
        putInt (s, uint32_t (text.size()));
        s += text;
    }
    return s;
}

Entries TestHost::parse (const std::string& bytes)
{
    Entries entries;
    size_t at = 0;
    while (at + 8 <= bytes.size())
    {
        const auto key = getInt (bytes, at);
        const auto length = getInt (bytes, at + 4);
        at += 8;
        // Compared with what is left instead of adding the length to the offset. An entry cut
        // short ends the parse, and the entries before it are kept.
        if (length > bytes.size() - at)
            break;
        entries.push_back ({ key, bytes.substr (at, length) });
        at += length;
    }
    return entries;
}

TestHost::TestHost (PluginEntry e) : entry (e) {}

TestHost::~TestHost()
{
    if (data != 0)
        disposeHandle (reinterpret_cast<Handle> (data));
    if (profileHandle != nullptr)
        disposeHandle (profileHandle);
    if (descriptorParameters.descriptor != nullptr)
        disposeHandle (descriptorParameters.descriptor);
}

// Leaves out the handles the host itself holds, so what remains was not disposed of by the
// plug-in. The table lookup keeps a handle that is already gone from being subtracted.
int TestHost::liveHandles() const
{
    int n = int (blocks.size());
    for (auto h : { reinterpret_cast<Handle> (data), profileHandle, descriptorParameters.descriptor })
        if (h != nullptr && blocks.count (h) != 0)
            --n;
    return n;
}

OSErr TestHost::advanceThunk()
{
    return current->advance();
}

void TestHost::commitOutput()
{
    if (outBuffer.empty())
        return;
    lastOutput = outBuffer;
    lastOutputRowBytes = servedOutRowBytes;
    const int bps = image.bytesPerSample;
    const bool masked = ! image.mask.empty();
    // Uses the clipped rectangle and planes noted when the buffer was served, because the plug-in
    // may have changed the record since then.
    for (int y = servedOut.top; y < servedOut.bottom; ++y)
        for (int x = servedOut.left; x < servedOut.right; ++x)
        {
            const int m = masked ? image.mask[size_t (y) * size_t (image.width) + size_t (x)] : 255;
            if (m == 0)
                continue;
            const int planes = servedOutHi - servedOutLo + 1;
            for (int c = 0; c < planes * bps; ++c)
            {
                const auto src = outBuffer[size_t (y - servedOut.top) * size_t (servedOutRowBytes)
                                           + size_t (x - servedOut.left) * size_t (planes * bps) + size_t (c)];
                // The buffer holds only the served planes but the image holds all of them. With
                // three planes, one byte per sample and a low plane of 1, column 2 starts at byte
                // 2 * 3 + 1 = 7 of its row.
                auto& dst = image.pixels[size_t (y) * size_t (image.rowBytes())
                                         + size_t ((x * image.planes + servedOutLo) * bps + c)];
                // Weights by the mask and rounds to nearest. New 200 over old 100 at mask 128
                // gives (25600 + 12700 + 127) / 255 = 150, while 255 gives the new byte exactly.
                dst = uint8_t ((src * m + dst * (255 - m) + 127) / 255);
            }
        }
    // Marks the output as taken, so the next advance does not blend it a second time.
    outBuffer.clear();
}

OSErr TestHost::advance()
{
    auto& r = record;
    // The previous output buffer is the plug-in's answer: take it back.
    commitOutput();
    // Cleared first, so a rectangle that is not served this time leaves a null pointer and not one
    // to an old buffer.
    r.inData = r.outData = r.maskData = nullptr;

    const int bps = image.bytesPerSample;
    auto clip = [&] (Rect q) {
        q.top = std::max<int16_t> (q.top, 0);
        q.left = std::max<int16_t> (q.left, 0);
        q.bottom = std::min<int16_t> (q.bottom, int16_t (image.height));
        q.right = std::min<int16_t> (q.right, int16_t (image.width));
        return q;
    };
    auto serve = [&] (Rect q, int lo, int hi, std::vector<uint8_t>& buffer, int32_t& rowBytes) {
        q = clip (q);
        const int planes = hi - lo + 1;
        // The padding makes rows longer than their pixels: three columns of three one-byte planes
        // with a padding of 5 give 14. A plug-in that works out the stride itself goes wrong here.
        // The padding bytes keep the value 0xEE.
        rowBytes = (q.right - q.left) * planes * bps + rowPadding;
        buffer.assign (size_t (rowBytes) * size_t (q.bottom - q.top), 0xEE);
        for (int y = q.top; y < q.bottom; ++y)
            for (int x = q.left; x < q.right; ++x)
                for (int p = lo; p <= hi; ++p)
                    std::memcpy (&buffer[size_t (y - q.top) * size_t (rowBytes) + size_t ((x - q.left) * planes + p - lo) * size_t (bps)],
                                 &image.pixels[size_t (y) * size_t (image.rowBytes()) + size_t (x * image.planes + p) * size_t (bps)],
                                 size_t (bps));
    };

    if (! empty (r.inRect))
    {
        // Counted before the refusal below, so failed attempts are included in both records.
        ++fetches;
        fetchedHiPlanes.push_back (r.inHiPlane);
        if (refuseFetches > 0)
        {
            --refuseFetches;
            return refuseError;
        }
        // Returns before the output and mask are served, so their pointers stay null too.
        if (r.inLoPlane < 0 || r.inHiPlane >= image.planes || r.inHiPlane < r.inLoPlane)
            return refuseError;
        serve (r.inRect, r.inLoPlane, r.inHiPlane, inBuffer, r.inRowBytes);
        r.inData = inBuffer.data();
    }
    if (! empty (r.outRect) && r.outLoPlane >= 0 && r.outHiPlane < image.planes && r.outLoPlane <= r.outHiPlane)
    {
        // Filled with the current image, so pixels the plug-in leaves alone are written back
        // unchanged. An output plane range outside the image skips this without an error.
        serve (r.outRect, r.outLoPlane, r.outHiPlane, outBuffer, r.outRowBytes);
        servedOut = clip (r.outRect);
        servedOutRowBytes = r.outRowBytes;
        servedOutLo = r.outLoPlane;
        servedOutHi = r.outHiPlane;
        r.outData = outBuffer.data();
    }
    if (r.haveMask && ! empty (r.maskRect) && ! image.mask.empty())
    {
        const auto q = clip (r.maskRect);
        r.maskRowBytes = q.right - q.left;
        maskBuffer.resize (size_t (r.maskRowBytes) * size_t (q.bottom - q.top));
        for (int y = q.top; y < q.bottom; ++y)
            std::memcpy (&maskBuffer[size_t (y - q.top) * size_t (r.maskRowBytes)],
                         &image.mask[size_t (y) * size_t (image.width) + size_t (q.left)], size_t (r.maskRowBytes));
        r.maskData = maskBuffer.data();
    }
    return noErr;
}

// Sends one selector by itself; the record must have been set up by prepareRecord. The plug-in's
// data value is kept between calls.
int16_t TestHost::callSelector (int16_t selector)
{
    current = this;
    int16_t result = 0x7777; // left alone unless the plug-in answers
    entry (selector, &record, &data, &result);
    current = nullptr;
    return result;
}

// Leaves current set so that callbacks work from here on; run and callSelector clear it when they
// end. The image and the plug-in's data value are not reset.
void TestHost::prepareRecord()
{
    current = this;
    handleAllocations = 0;
    calls.clear();
    continueCalls = 0;
    fetches = 0;
    fetchedHiPlanes.clear();
    lastOutput.clear();
    lastOutputRowBytes = 0;

    record = FilterRecord();
    record.abortProc = testAbort;
    record.progressProc = progress;
    record.advanceState = advanceThunk;
    record.displayPixels = withDisplayPixels ? displayPixels : nullptr;
    record.handleProcs = &handleProcs;
    record.hostSig = hostSig;
    record.imageSize = { int16_t (image.height), int16_t (image.width) };
    record.planes = int16_t (image.planes);
    record.imageMode = image.mode;
    record.filterRect = { 0, 0, int16_t (image.height), int16_t (image.width) };
    if (! image.mask.empty())
    {
        // The selection's bounds.
        Rect bounds { int16_t (image.height), int16_t (image.width), 0, 0 };
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
                if (image.mask[size_t (y) * size_t (image.width) + size_t (x)] != 0)
                {
                    // The bounds start inside out, so the first selected pixel sets all four
                    // edges. A single pixel in column 4, row 2 gives top 2, left 4, bottom 3,
                    // right 5. A mask of zeros leaves them reversed, which counts as empty.
                    bounds.top = std::min (bounds.top, int16_t (y));
                    bounds.left = std::min (bounds.left, int16_t (x));
                    bounds.bottom = std::max (bounds.bottom, int16_t (y + 1));
                    bounds.right = std::max (bounds.right, int16_t (x + 1));
                }
        record.filterRect = bounds;
        record.haveMask = true;
    }
    if (! image.profile.empty())
    {
        // Frees the profile of the previous run, which would otherwise stay in the table.
        if (profileHandle != nullptr)
            disposeHandle (profileHandle);
        profileHandle = handleWith (std::string (image.profile.begin(), image.profile.end()));
        record.iCCprofileData = profileHandle;
        record.iCCprofileSize = int32_t (image.profile.size());
    }
    if (descriptorsOffered)
    {
        descriptorParameters = PIDescriptorParameters();
        descriptorParameters.playInfo = playInfo;
        descriptorParameters.recordInfo = 1;
        descriptorParameters.descriptor = descriptor.empty() ? nullptr : handleWith (serialise (descriptor));
        descriptorParameters.readDescriptorProcs = &readProcs;
        descriptorParameters.writeDescriptorProcs = &writeProcs;
        record.descriptorParameters = &descriptorParameters;
    }
}

int16_t TestHost::run()
{
    prepareRecord();
    leftPending = false;
    int16_t first = 0;
    // Logs each call as selector:result and keeps the first answer that is neither zero nor left
    // unset. Answers of 0, -5, 0 make run return -5.
    auto call = [&] (int16_t selector) {
        int16_t result = 0x7777; // left alone unless the plug-in answers
        entry (selector, &record, &data, &result);
        calls.push_back (std::to_string (selector) + ":" + std::to_string (result));
        if (first == 0 && result != 0x7777)
            first = result;
        return result;
    };

    AboutRecord about;
    int16_t aboutResult = 0x7777;
    // For this selector the pointer leads to an AboutRecord, not a filter record. Its answer is
    // logged but does not count towards the value run returns.
    entry (filterSelectorAbout, reinterpret_cast<FilterRecord*> (&about), &data, &aboutResult);
    calls.push_back ("0:" + std::to_string (aboutResult));

    if (call (filterSelectorPrepare) == noErr && call (filterSelectorStart) == noErr)
    {
        auto pending = [&] {
            return ! empty (record.inRect) || ! empty (record.outRect) || ! empty (record.maskRect);
        };
        // The plug-in ends the loop by emptying all three rectangles; the limit stops one that
        // does not.
        while (pending() && continueCalls < maxContinueCalls)
        {
            ++continueCalls;
            if (call (filterSelectorContinue) != noErr)
                break;
            if (pending() && continuePauseMs > 0)
                std::this_thread::sleep_for (std::chrono::milliseconds (continuePauseMs));
        }
        leftPending = pending();
    }
    // Sent even when prepare or start failed, so the plug-in can release what it holds.
    call (filterSelectorFinish);

    recorded.clear();
    recordInfo = descriptorParameters.recordInfo;
    if (descriptorsOffered && descriptorParameters.descriptor != nullptr)
        recorded = parse (handleText (descriptorParameters.descriptor));
    inBuffer.clear();
    // Output not yet collected is dropped here: only a further advance call by the plug-in blends
    // it into the image.
    outBuffer.clear();
    maskBuffer.clear();
    current = nullptr;
    return first;
}
} // namespace sx::test
