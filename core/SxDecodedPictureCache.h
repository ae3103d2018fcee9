#pragma once
// Pack pictures decoded once and shared by every render and thread: the
// previews, the full-size render and the thumbnail job ask for the same few
// edge, scratch and paper pictures again and again.
#include "core/SxImageAlphaByte.h"
#include "core/SxImageRgbaBytes.h"

#include <juce_core/juce_core.h>

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

/** A least-recently-used store of decoded pictures under a byte limit. The
    pictures are handed out as shared constant buffers: nobody changes one in
    place, so one render cannot alter what another reads (a caller that must
    change it works on a copy). Safe from any thread. */
class SxDecodedPictureCache
{
public:
    using Mask = std::shared_ptr<const SxImageAlphaByte>;
    using Colour = std::shared_ptr<const SxImageRgbaBytes>;

    /** The one store the pack reader fills. */
    static SxDecodedPictureCache& getInstance();

    explicit SxDecodedPictureCache (size_t byteLimit = defaultByteLimit);

    /** The kept picture of key, made by decode on a miss (outside the lock, so
        other threads are not held up); null when decode gives nothing, which
        is not kept. A picture above the limit is handed out but not kept. A
        key another thread is decoding is waited for, not decoded again. */
    Mask getMask (const juce::String& key, const std::function<SxImageAlphaByte*()>& decode);
    Colour getColour (const juce::String& key, const std::function<SxImageRgbaBytes*()>& decode);

    /** The kept mask of key, marked used, or null when none is kept (one
        being decoded counts as none): never decodes. */
    Mask findMask (const juce::String& key);

    /** Drops every picture; holders keep theirs until they let go. */
    void clear();

    /** Lowers or raises the limit, dropping the least recently used at once. */
    void setByteLimit (size_t bytes);
    size_t getByteLimit() const;
    size_t getBytesHeld() const;

    static constexpr size_t defaultByteLimit = (size_t) 256 << 20;

private:
    struct Entry
    {
        Mask mask;
        Colour colour;
        size_t bytes = 0;
        std::list<juce::String>::iterator use;
    };

    /** Finds key and marks it used; null when absent. Called under the lock. */
    Entry* findLocked (const juce::String& key);
    /** Keeps the entry unless it is above the limit; an entry another thread
        stored first wins. Returns the kept entry. Called under the lock. */
    Entry* storeLocked (const juce::String& key, Entry entry);
    void trimLocked();
    /** Ends this thread's decode of key and wakes the threads waiting for it. */
    void releaseClaim (const juce::String& key);
    template <class Shared, class Image>
    Shared getOrDecode (const juce::String& key, Shared Entry::*member, const std::function<Image*()>& decode,
                        size_t bytesPerPixel);

    mutable std::mutex lock;
    std::unordered_map<juce::String, Entry> entries;
    std::list<juce::String> order; // most recently used first
    std::unordered_set<juce::String> decoding;
    std::condition_variable decodeEnded;
    size_t limit, held = 0;

    JUCE_DECLARE_NON_COPYABLE (SxDecodedPictureCache)
};
