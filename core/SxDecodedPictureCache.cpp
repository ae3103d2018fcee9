/*
 * Keeps decoded masks and colour pictures by key, dropping the least recently used when the bytes
 * held pass the limit. getMask and getColour both go through getOrDecode, which claims the key
 * under the lock, decodes with the lock released, then stores the result. Methods ending in Locked
 * expect the caller to hold the lock. Eviction gives up only the cache's share, so a picture still
 * in use elsewhere lives on.
 */
#include "core/SxDecodedPictureCache.h"

namespace
{
template <class Image>
size_t bytesOf (const Image& image, size_t perPixel) noexcept
{
    // A negative side counts as 0. A 100 x 50 colour picture at 4 bytes per pixel counts 20000
    // plus the object itself.
    return (size_t) std::max (image.getWidth(), 0) * (size_t) std::max (image.getHeight(), 0) * perPixel + sizeof (Image);
}

/** Shared as a constant: the buffer's own count stays 1 and is never touched
    by more than the last holder. */
template <class Image>
std::shared_ptr<const Image> share (Image* image)
{
    if (image == nullptr)
        return {};
    return std::shared_ptr<const Image> (image, [] (const Image* p) {
        const_cast<Image*> (p)->decRef();
    });
}
} // namespace

SxDecodedPictureCache& SxDecodedPictureCache::getInstance()
{
    static SxDecodedPictureCache cache;
    return cache;
}

SxDecodedPictureCache::SxDecodedPictureCache (size_t byteLimit) : limit (byteLimit)
{
}

SxDecodedPictureCache::Entry* SxDecodedPictureCache::findLocked (const juce::String& key)
{
    auto found = entries.find (key);
    if (found == entries.end())
        return nullptr;
    // splice moves the list node without invalidating its iterator, so the entry's use stays
    // correct.
    order.splice (order.begin(), order, found->second.use);
    return &found->second;
}

SxDecodedPictureCache::Entry* SxDecodedPictureCache::storeLocked (const juce::String& key, Entry entry)
{
    if (auto* kept = findLocked (key))
        return kept;
    // Refusing an oversized entry here is what lets trimLocked stop at one entry and still be
    // within the limit.
    if (entry.bytes > limit)
        return nullptr;
    order.push_front (key);
    entry.use = order.begin();
    held += entry.bytes;
    auto* stored = &entries.emplace (key, std::move (entry)).first->second;
    // With limit 100 and entries of 50 (oldest) and 40, adding 30 makes 120; the 50 goes and 70
    // stays held.
    trimLocked();
    return stored;
}

void SxDecodedPictureCache::trimLocked()
{
    // The newest entry is at the front and fits the limit, so it stays.
    while (held > limit && order.size() > 1)
    {
        auto last = entries.find (order.back());
        held -= last->second.bytes;
        entries.erase (last);
        order.pop_back();
    }
}

void SxDecodedPictureCache::releaseClaim (const juce::String& key)
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        decoding.erase (key);
    }
    // Waiters for different keys share this one condition, so all are woken and each checks its
    // own key.
    decodeEnded.notify_all();
}

template <class Shared, class Image>
Shared SxDecodedPictureCache::getOrDecode (const juce::String& key, Shared Entry::*member,
                                           const std::function<Image*()>& decode, size_t bytesPerPixel)
{
    {
        std::unique_lock<std::mutex> guard (lock);
        // A picture another thread is decoding is waited for, not decoded twice.
        decodeEnded.wait (guard, [&] { return decoding.count (key) == 0; });
        if (auto* kept = findLocked (key); kept != nullptr && kept->*member)
            return kept->*member;
        // decode must not ask for this same key, as it would wait for its own claim.
        decoding.insert (key);
    }
    // Released however the decode ends, so no waiter is left behind.
    struct Claim
    {
        SxDecodedPictureCache& cache;
        const juce::String& key;
        ~Claim() { cache.releaseClaim (key); }
    } claim { *this, key };
    Entry entry;
    entry.*member = share (decode());
    // A failed decode is not remembered: the next caller, or a waiter, tries again.
    if (! (entry.*member))
        return {};
    entry.bytes = bytesOf (*(entry.*member), bytesPerPixel);
    const auto made = entry.*member;
    // Declared after claim, so it unlocks first; releaseClaim then takes the same non-recursive
    // mutex. Waiters wake once the entry is stored.
    const std::lock_guard<std::mutex> guard (lock);
    auto* kept = storeLocked (key, std::move (entry));
    // kept is null for an oversized picture, and may hold only the other kind under this key; the
    // caller then gets its own decode, uncached.
    return kept != nullptr && kept->*member ? kept->*member : made;
}

SxDecodedPictureCache::Mask SxDecodedPictureCache::getMask (const juce::String& key,
                                                            const std::function<SxImageAlphaByte*()>& decode)
{
    return getOrDecode (key, &Entry::mask, decode, 1);
}

SxDecodedPictureCache::Colour SxDecodedPictureCache::getColour (const juce::String& key,
                                                                const std::function<SxImageRgbaBytes*()>& decode)
{
    return getOrDecode (key, &Entry::colour, decode, 4);
}

void SxDecodedPictureCache::clear()
{
    const std::lock_guard<std::mutex> guard (lock);
    entries.clear();
    order.clear();
    held = 0;
}

void SxDecodedPictureCache::setByteLimit (size_t bytes)
{
    const std::lock_guard<std::mutex> guard (lock);
    limit = bytes;
    // Unlike trimLocked this may empty the cache, since even the newest entry can exceed a lowered
    // limit.
    while (held > limit && ! order.empty())
    {
        auto last = entries.find (order.back());
        held -= last->second.bytes;
        entries.erase (last);
        order.pop_back();
    }
}

size_t SxDecodedPictureCache::getByteLimit() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return limit;
}

size_t SxDecodedPictureCache::getBytesHeld() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return held;
}
