/*
 * Finds named items in a resource pack, reads their bytes and turns them into pictures, masks or
 * option strings. Lookups take one lock, load the pack's directory on first need and search it in
 * memory; an item's place is copied out, so reading and decoding run without the lock on a stream
 * of their own. Decoded pictures are kept in a shared cache under a key built from that place and
 * a reset counter, so a reset makes older keys useless. Resources built into the program are found
 * separately, by name, and need neither pack nor lock.
 */
#include "core/SxResourcePack.h"

#include "core/GenericAppComponent.h"
#include "core/SxDecodedPictureCache.h"
#include "core/SxImageLoader.h"
#include "core/SxPropertySet.h"
#include "core/SxScrambling.h"
#include "core/SxXmlReader.h"
#include "platform/BundleResources.h"
#include "platform/PhotoReader.h"

#include "SxCoreResources.h"

#include <cstring>
#include <mutex>

namespace
{
// The names, offsets and lengths run in parallel: index j means the same item in all three.
// optionText is filled only when the group's value is not XML.
struct GroupRecord
{
    juce::String name;
    juce::StringArray itemNames;
    std::vector<juce::int64> offsets;
    std::vector<juce::int64> lengths;
    juce::String optionText;
};

// Filled once (under the lock) and then only read; the lock also covers the
// lookups so that a reset cannot pull the list away under a reader.
std::mutex directoryLock;
// Empty also means "not loaded", so after a failed load the next lookup tries again.
std::vector<GroupRecord> groups;
// Above zero, the entries' bytes are scrambled and loadResourceEntryBytes undoes it.
int packVersion = 0;
// Negative means the length is unknown, and the check of an entry against the pack's end is then
// skipped.
juce::int64 packLength = -1;
// Counts resets, so a picture kept from an earlier pack never answers for this one.
int packGeneration = 0;

/** The framework's file-name rule: after the last "/", up to the last "." that follows it. */
juce::String withoutExtension (const juce::String& name)
{
    // "icons/knob.png" gives "knob". In "a.b/c" the dot lies before the slash, so the result is
    // "c"; a name such as "icons/.x" keeps its leading dot.
    const int lastSlash = name.lastIndexOfChar ('/') + 1;
    const int lastDot = name.lastIndexOfChar ('.');
    return lastDot > lastSlash ? name.substring (lastSlash, lastDot) : name.substring (lastSlash);
}

// The caller must hold directoryLock. The records are built in a local list and moved into groups
// only at the end, so an early return leaves no half-read directory behind.
void loadDirectoryLocked()
{
    if (! groups.empty())
        return;
    auto stream = openResourcePack();
    if (stream == nullptr)
        return;

    const juce::int64 total = stream->getTotalLength();
    // The pack's first eight bytes give the directory's offset, and the directory starts with its
    // own eight-byte length. In a pack of 1000 bytes the offset may be at most 992; at offset 900
    // the directory may take 1000 - 900 - 8 = 92 bytes.
    const juce::int64 dirOffset = stream->readInt64();
    if (dirOffset < 8 || (total >= 0 && dirOffset > total - 8) || ! stream->setPosition (dirOffset))
        return;
    const juce::int64 dirLength = stream->readInt64();
    const juce::int64 limit = total >= 0 ? total - dirOffset - 8 : (juce::int64) 1 << 28;
    if (dirLength <= 0 || dirLength > limit || dirLength > std::numeric_limits<int>::max())
        return;
    juce::MemoryBlock bytes;
    if (stream->readIntoMemoryBlock (bytes, (ssize_t) dirLength) != (size_t) dirLength)
        return;

    SxPropertySet directory;
    // Reads from bytes without copying it, so bytes has to outlive this stream.
    juce::MemoryInputStream dirStream (bytes, false);
    directory.readBinaryStream (dirStream);

    const auto& pairs = directory.getAllProperties();
    std::vector<GroupRecord> records;
    records.reserve ((size_t) pairs.size());
    for (int i = 0; i < pairs.size(); ++i)
    {
        GroupRecord g;
        g.name = pairs.getAllKeys()[i];
        const auto& value = pairs.getAllValues()[i];
        // A value that parses as XML is an item list; other text that is not empty is kept whole
        // for getResourceOptionData.
        if (auto xml = sx::parseXmlText (value))
        {
            SxPropertySet nested;
            nested.restoreFromXml (*xml);
            // A count beyond the keys present names nothing but empty items.
            const int count = juce::jlimit (0, nested.getAllProperties().size(), nested.getIntValue ("Count", 0));
            for (int j = 0; j < count; ++j)
            {
                // Item 0 is described by the keys Name0, Location0 and Size0. All three lists grow
                // together even when a key is absent, which keeps their indices in step.
                const auto index = juce::String (j);
                g.itemNames.add (nested.getValue ("Name" + index, {}));
                g.offsets.push_back (nested.getIntValue ("Location" + index, 0));
                g.lengths.push_back (nested.getIntValue ("Size" + index, 0));
            }
        }
        else if (value.isNotEmpty())
            g.optionText = value;
        records.push_back (std::move (g));
    }
    groups = std::move (records);
    packVersion = directory.getIntValue ("binaryFileVersion", 0);
    packLength = total;
}

// The pointer leads into groups, so it may be used only while the lock is held.
const GroupRecord* findGroupLocked (const juce::String& group)
{
    for (const auto& g : groups)
        if (g.name == group)
            return &g;
    return nullptr;
}

// A copy of what a read needs, still usable after the lock is released and the directory reset.
// The generation goes into the picture key.
struct EntryRange
{
    juce::int64 offset = 0, length = 0;
    int version = 0;
    juce::int64 packLength = -1;
    int generation = 0;
};

// The first match in pack order wins, and range is left alone when there is none. With "knob.png"
// ahead of "knob.jpg", "knob" finds the former. An item stored as "a/knob.png" answers to its full
// name or to "knob", but not to "a/knob".
bool findEntry (const juce::String& group, const juce::String& item, EntryRange& range)
{
    std::lock_guard<std::mutex> lock (directoryLock);
    loadDirectoryLocked();
    for (const auto& g : groups)
    {
        if (g.name != group)
            continue;
        for (int j = 0; j < g.itemNames.size(); ++j)
        {
            const auto& name = g.itemNames[j];
            if (item == name || item == withoutExtension (name))
            {
                range = { g.offsets[(size_t) j], g.lengths[(size_t) j], packVersion, packLength, packGeneration };
                return true;
            }
        }
    }
    return false;
}
} // namespace

//==============================================================================
std::unique_ptr<juce::InputStream> openResourcePack()
{
    juce::String prefix = "Prismal_Rimfold";
    if (auto* app = GenericAppComponent::getInstance())
    {
        // The returned pointer takes ownership, so the override has to supply a separate stream at
        // each call.
        if (auto* stream = app->getResourcePackOverride())
            return std::unique_ptr<juce::InputStream> (stream);
        prefix = app->getResourcePrefix();
    }
    const auto file = sx::BundleResources::find (prefix + ".bin");
    if (file == juce::File())
        return nullptr;
    auto stream = std::make_unique<juce::FileInputStream> (file);
    return stream->openedOk() ? std::move (stream) : nullptr;
}

void loadResourcePackDirectory()
{
    std::lock_guard<std::mutex> lock (directoryLock);
    loadDirectoryLocked();
}

// The counter goes up under the same lock that findEntry takes, so a lookup sees either the old
// directory with the old count or the new state. A decode still running may store its picture
// after the clear, but under an old key that later lookups do not build.
void resetResourcePackDirectory()
{
    std::lock_guard<std::mutex> lock (directoryLock);
    groups.clear();
    packVersion = 0;
    packLength = -1;
    ++packGeneration;
    // Runs with directoryLock held, so nothing reached from here may look up an entry: the mutex
    // is not recursive.
    SxDecodedPictureCache::getInstance().clear();
}

int getResourcePackVersion()
{
    std::lock_guard<std::mutex> lock (directoryLock);
    loadDirectoryLocked();
    return packVersion;
}

int getResourceGroupCount (const juce::String& group)
{
    std::lock_guard<std::mutex> lock (directoryLock);
    loadDirectoryLocked();
    auto* g = findGroupLocked (group);
    return g != nullptr ? g->itemNames.size() : 0;
}

// Names come in pack order. Items that differ only in extension give the same short name, and
// findEntry resolves that to the first of them.
std::vector<juce::String> getResourceGroupNames (const juce::String& group, bool withExtensions)
{
    std::lock_guard<std::mutex> lock (directoryLock);
    loadDirectoryLocked();
    std::vector<juce::String> names;
    if (auto* g = findGroupLocked (group))
        for (const auto& n : g->itemNames)
            names.push_back (withExtensions ? n : withoutExtension (n));
    return names;
}

// block and length change only on success. An entry of zero length succeeds with length 0, and the
// one-byte minimum still gives it an allocation. The range check subtracts the length from the
// pack's length because adding it to a huge offset could overflow.
bool loadResourceEntryBytes (const juce::String& group, const juce::String& item,
                             juce::HeapBlock<uint8_t>& block, int& length)
{
    EntryRange range;
    if (! findEntry (group, item, range))
        return false;
    // Ranges are checked against the pack before anything is read.
    if (range.offset < 0 || range.length < 0 || range.length > std::numeric_limits<int>::max()
        || (range.packLength >= 0 && range.offset > range.packLength - range.length))
        return false;

    auto stream = openResourcePack();
    if (stream == nullptr || ! stream->setPosition (range.offset))
        return false;
    // Not zero-filled: a short read returns nothing, so no byte of it is seen.
    // Read and descrambled a piece at a time, while the piece is in cache.
    juce::HeapBlock<uint8_t> bytes ((size_t) std::max<juce::int64> (range.length, 1));
    // An entry of 150000 bytes is read as 65536, 65536 and 18928. scrambleBytes gets a piece and
    // its size but not its position in the entry, so the result must not depend on where a piece
    // begins.
    constexpr int piece = 1 << 16;
    for (int done = 0; done < (int) range.length;)
    {
        const int want = std::min (piece, (int) range.length - done);
        if (stream->read (bytes + done, want) != want)
            return false;
        if (range.version > 0)
            scrambleBytes (bytes + done, (size_t) want);
        done += want;
    }
    // The caller's former memory moves into bytes and is freed on return.
    block.swapWith (bytes);
    length = (int) range.length;
    return true;
}

bool loadResourceData (const juce::String& group, const juce::String& item, juce::MemoryBlock& out)
{
    juce::HeapBlock<uint8_t> bytes;
    int length = 0;
    if (! loadResourceEntryBytes (group, item, bytes, length))
        return false;
    juce::MemoryBlock block (bytes.get(), (size_t) length);
    out.swapWith (block);
    return true;
}

// Decodes afresh at each call, without the picture cache. An entry of four bytes or fewer counts
// as no picture and gives a null image.
juce::Image loadResourceImage (const juce::String& group, const juce::String& item)
{
    juce::HeapBlock<uint8_t> bytes;
    int length = 0;
    if (! loadResourceEntryBytes (group, item, bytes, length) || length <= 4)
        return {};
    return decodeImageBytes (bytes.get(), (size_t) length);
}

namespace
{
/** The kept pictures' key: the entry's place in the loaded pack and the form it is decoded to. */
bool pictureKey (const juce::String& group, const juce::String& item, const juce::String& form, juce::String& key)
{
    EntryRange range;
    if (! findEntry (group, item, range))
        return false;
    // Made from the place and not the name, so "knob" and "knob.png" share one kept picture when
    // they find the same entry. Generation 0, version 2, offset 4096 and length 1500 give
    // "0/2/4096/1500/rgba".
    key = juce::String (range.generation) + "/" + juce::String (range.version) + "/" + juce::String (range.offset)
          + "/" + juce::String (range.length) + "/" + form;
    return true;
}

/** The entry decoded by the photo reader, each pixel handed to visit
    (index, a, r, g, b) as loadResourceImage's picture read back into a
    buffer gives it: premultiplied by the framework, then divided again.
    Made straight from the decoded bytes, without the two full-size copies
    between. False when the entry is missing or undecodable. */
template <class Make, class Visit>
bool visitDecodedBytes (const void* bytes, size_t length, Make make, Visit visit)
{
    sx::DecodedPhoto photo;
    juce::String message;
    if (! sx::PhotoReader::readMemory (bytes, length, {}, photo, message))
        return false;
    if (photo.pixels == nullptr || photo.width <= 0 || photo.height <= 0)
        return false;
    // Called once, after the size checks and before the first visit, so visit can rely on the
    // buffer that make sets up.
    make (photo.width, photo.height);
    const uint8_t* s = photo.pixels;
    for (size_t i = 0, n = (size_t) photo.width * (size_t) photo.height; i < n; ++i, s += 4)
    {
        // Premultiplying and dividing by 255 leaves an opaque pixel unchanged, so the round trip
        // is skipped.
        if (s[0] == 255)
        {
            visit (i, 255, s[1], s[2], s[3]);
            continue;
        }
        juce::PixelARGB p;
        p.setARGB (s[0], s[1], s[2], s[3]);
        p.premultiply();
        // The divisions truncate, so colours can lose a little: a premultiplied 50 at alpha 128
        // comes back as 50 x 255 / 128 = 99. Alpha 0 is handled apart, since it cannot be divided
        // by, and drops the colour.
        const int a = p.getAlpha();
        if (a == 0)
            visit (i, 0, 0, 0, 0);
        else
            visit (i, a, std::min (255, p.getRed() * 255 / a), std::min (255, p.getGreen() * 255 / a),
                   std::min (255, p.getBlue() * 255 / a));
    }
    return true;
}

template <class Make, class Visit>
bool visitDecodedPixels (const juce::String& group, const juce::String& item, Make make, Visit visit)
{
    juce::HeapBlock<uint8_t> bytes;
    int length = 0;
    return loadResourceEntryBytes (group, item, bytes, length) && length > 4
           && visitDecodedBytes (bytes.get(), (size_t) length, make, visit);
}

SxImageRgbaBytes* decodeRgbaBytes (const juce::String& group, const juce::String& item)
{
    SxRef<SxImageRgbaBytes> colour;
    uint8_t* d = nullptr;
    const bool ok = visitDecodedPixels (
        group, item,
        [&] (int w, int h) {
            colour = SxRef<SxImageRgbaBytes>::adopt (new SxImageRgbaBytes());
            colour->adoptPixels (SxImageRgbaBytes::allocatePixels (w, h), w, h);
            d = colour->getPixels();
        },
        [&] (size_t i, int a, int r, int g, int b) {
            uint8_t* p = d + i * 4;
            p[0] = (uint8_t) a;
            p[1] = (uint8_t) r;
            p[2] = (uint8_t) g;
            p[3] = (uint8_t) b;
        });
    return ok ? colour.release() : nullptr;
}

/** The mask of a grey picture straight from the reader, one byte per pixel
    and no colour picture between; null for any other picture. */
SxImageAlphaByte* greyMaskOf (const void* bytes, size_t length)
{
    sx::DecodedPhoto grey;
    juce::String error;
    SxRef<SxImageAlphaByte> mask;
    // The reader writes straight into the mask's own values. The lambda holds mask by reference,
    // and mask is released to the caller only if the whole read succeeds.
    auto allocate = [&mask] (int w, int h) {
        mask = SxRef<SxImageAlphaByte>::adopt (new SxImageAlphaByte (w, h));
        return mask->getValues();
    };
    // (R + G + B) / 3 of a grey picture's equal channels is the grey itself.
    return sx::PhotoReader::readGreyMemory (bytes, length, grey, error, allocate) ? mask.release() : nullptr;
}

// The grey path is tried first; if it gives nothing, the same loaded bytes are decoded as colour,
// so the pack is not read twice.
SxImageAlphaByte* decodeAlphaByte (const juce::String& group, const juce::String& item)
{
    juce::HeapBlock<uint8_t> bytes;
    int length = 0;
    if (! loadResourceEntryBytes (group, item, bytes, length) || length <= 4)
        return nullptr;
    if (auto* grey = greyMaskOf (bytes.get(), (size_t) length))
        return grey;
    SxRef<SxImageAlphaByte> mask;
    uint8_t* d = nullptr;
    const bool ok = visitDecodedBytes (
        bytes.get(), (size_t) length,
        [&] (int w, int h) {
            mask = SxRef<SxImageAlphaByte>::adopt (new SxImageAlphaByte());
            mask->adoptValues (SxImageAlphaByte::allocateValues (w, h), w, h);
            d = mask->getValues();
        },
        [&] (size_t i, int, int r, int g, int b) {
            // Alpha plays no part of its own: (200, 100, 51) gives 351 / 3 = 117 at whatever
            // alpha. A fully transparent pixel arrives with its colours at zero and so gives 0.
            d[i] = (uint8_t) ((r + g + b) / 3);
        });
    return ok ? mask.release() : nullptr;
}
} // namespace

std::shared_ptr<const SxImageRgbaBytes> loadSharedResourceRgbaBytes (const juce::String& group, const juce::String& item)
{
    juce::String key;
    if (! pictureKey (group, item, "rgba", key))
        return {};
    // The lambda refers to group and item by reference, so it may run only before this function
    // returns.
    return SxDecodedPictureCache::getInstance().getColour (key, [&] {
        return decodeRgbaBytes (group, item);
    });
}

std::shared_ptr<const SxImageAlphaByte> loadSharedResourceAlphaByte (const juce::String& group, const juce::String& item)
{
    juce::String key;
    if (! pictureKey (group, item, "mask", key))
        return {};
    return SxDecodedPictureCache::getInstance().getMask (key, [&] {
        return decodeAlphaByte (group, item);
    });
}

// Empty when the entry is not found. The loaders above use the forms "rgba" and "mask"; the same
// form yields the same key as theirs.
juce::String getSharedResourceKey (const juce::String& group, const juce::String& item, const juce::String& form)
{
    juce::String key;
    return pictureKey (group, item, form, key) ? key : juce::String();
}

// The caller owns the new object, which is made from the shared one.
SxImageRgbaBytes* loadResourceRgbaBytes (const juce::String& group, const juce::String& item)
{
    const auto shared = loadSharedResourceRgbaBytes (group, item);
    return shared != nullptr ? new SxImageRgbaBytes (*shared) : nullptr;
}

SxImageAlphaByte* loadResourceAlphaByte (const juce::String& group, const juce::String& item)
{
    const auto shared = loadSharedResourceAlphaByte (group, item);
    return shared != nullptr ? new SxImageAlphaByte (*shared) : nullptr;
}

juce::String getResourceOptionData (const juce::String& group, const juce::String& key)
{
    std::lock_guard<std::mutex> lock (directoryLock);
    loadDirectoryLocked();
    const auto optionGroup = group + "_optionData";
    for (const auto& g : groups)
    {
        if (g.name != optionGroup)
            continue;
        juce::StringArray tokens;
        // With the text "size 12 mode fast", the key "mode" matches token 2 and returns "fast". A
        // key that stands last has no value and gives an empty string, just as a missing key or
        // group does.
        tokens.addTokens (g.optionText, " \n\r\t", "\"");
        for (int i = 0; i < tokens.size(); ++i)
            if (tokens[i] == key)
                return i + 1 < tokens.size() ? tokens[i + 1] : juce::String();
    }
    return {};
}

//==============================================================================
juce::uint32 hashEmbeddedResourceName (const char* name) noexcept
{
    // Wraps modulo 2^32. "ab" gives 97 x 31 + 98 = 3105. The cast to signed char makes bytes above
    // 127 count as negative whether or not plain char is signed, so the hash is the same on every
    // platform.
    juce::uint32 h = 0;
    if (name != nullptr)
        for (; *name != 0; ++name)
            h = h * 31u + (juce::uint32) (juce::int32) (signed char) *name;
    return h;
}

const void* getEmbeddedResource (const char* name, int& length)
{
    length = 0;
    if (name == nullptr || *name == 0)
        return nullptr;
    const auto h = hashEmbeddedResourceName (name);
    for (int i = 0; i < SxCoreResources::namedResourceListSize; ++i)
    {
        const char* candidate = SxCoreResources::namedResourceList[i];
        // The hash only rules names out quickly; strcmp decides, because different names can share
        // one: "Aa" and "BB" both give 2112.
        if (hashEmbeddedResourceName (candidate) == h && std::strcmp (candidate, name) == 0)
        {
            int size = 0;
            const char* data = SxCoreResources::getNamedResource (candidate, size);
            if (data == nullptr || size <= 0)
                return nullptr;
            length = size;
            return data;
        }
    }
    return nullptr;
}
