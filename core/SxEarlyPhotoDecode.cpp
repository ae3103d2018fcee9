#include "core/SxEarlyPhotoDecode.h"

#include <array>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
struct EarlyDecode
{
    std::mutex lock;
    std::thread worker;
    juce::File file;
    juce::int64 size = -1;
    juce::Time modified;
    sx::PhotoLimits limits;
    // The reduced sizes the codec offered, in its order, and the one taken
    // (-1: none, the whole picture).
    std::vector<std::array<int, 5>> offered;
    int taken = -1;
    SxImageRgbaBytes* result = nullptr;
    sx::DecodedPhoto metadata;
};

EarlyDecode& early()
{
    // Never destroyed: the worker may outlive static destruction at exit.
    static auto* e = new EarlyDecode();
    return *e;
}

void dropLocked (EarlyDecode& e)
{
    if (e.worker.joinable())
        e.worker.join();
    if (e.result != nullptr)
        e.result->decRef();
    e.result = nullptr;
    e.metadata = {};
    e.offered.clear();
    e.taken = -1;
    e.file = juce::File();
}

/** True when a decode under these limits refuses nothing the early one (under
    its own) decoded: looser limits, or a format whose only size checks are the
    whole picture's sides, which fit. */
bool sameUnderLimits (const EarlyDecode& e, const sx::PhotoLimits& limits)
{
    if (limits.maxThreads != e.limits.maxThreads)
        return false;
    if (limits.maxSide >= e.limits.maxSide && limits.maxPixels >= e.limits.maxPixels)
        return true;
    const auto& m = e.metadata;
    const bool sidesOnly = m.format == sx::PhotoFormat::jpeg || m.format == sx::PhotoFormat::png;
    return sidesOnly && m.fullWidth <= limits.maxSide && m.fullHeight <= limits.maxSide
           && (juce::int64) m.fullWidth * m.fullHeight <= limits.maxPixels;
}

/** True when a decode asking neededSize (null: no reduction) would take the
    same of the codec's sizes: it refuses every one before the early choice
    and accepts that one (or refuses all, as the early decode did). */
bool sameReduction (const EarlyDecode& e, const ReducedSize* neededSize)
{
    if (neededSize == nullptr)
        return e.taken < 0;
    for (int i = 0; i < (int) e.offered.size(); ++i)
    {
        const auto& o = e.offered[(size_t) i];
        if (reducedDecodeSuffices (*neededSize, o[0], o[1], o[2], o[3], o[4]) != (i == e.taken))
            return false;
        if (i == e.taken)
            return true;
    }
    return e.taken < 0;
}
} // namespace

void SxEarlyPhotoDecode::start (const juce::File& file, const ReducedSize& expectedSize, const sx::PhotoLimits& limits)
{
    auto& e = early();
    const std::lock_guard<std::mutex> guard (e.lock);
    if (e.worker.joinable() || e.file != juce::File())
        return;
    e.file = file;
    // Taken before the read, so a change during it shows as a different file.
    e.size = file.getSize();
    e.modified = file.getLastModificationTime();
    e.limits = limits;
    e.worker = std::thread ([&e, file, expectedSize] {
        sx::PhotoLimits asked = e.limits;
        asked.acceptReduced = [&e, &expectedSize] (int rw, int rh, int fw, int fh, int orientation) {
            e.offered.push_back ({ rw, rh, fw, fh, orientation });
            const bool accepted = reducedDecodeSuffices (expectedSize, rw, rh, fw, fh, orientation);
            if (accepted)
                e.taken = (int) e.offered.size() - 1;
            return accepted;
        };
        e.result = decodeImageFile (file, &e.metadata, nullptr, asked);
    });
}

SxImageRgbaBytes* SxEarlyPhotoDecode::take (const juce::File& file, const ReducedSize* neededSize,
                                            const sx::PhotoLimits& limits, sx::DecodedPhoto& metadata)
{
    auto& e = early();
    const std::lock_guard<std::mutex> guard (e.lock);
    if (e.file == juce::File() || e.file != file)
        return nullptr;
    if (e.worker.joinable())
        e.worker.join();
    const bool same = e.result != nullptr && file.getSize() == e.size && file.getLastModificationTime() == e.modified
                      && sameUnderLimits (e, limits) && sameReduction (e, neededSize);
    SxImageRgbaBytes* result = nullptr;
    if (same)
    {
        result = std::exchange (e.result, nullptr);
        metadata = std::move (e.metadata);
    }
    dropLocked (e);
    return result;
}

void SxEarlyPhotoDecode::discard()
{
    auto& e = early();
    const std::lock_guard<std::mutex> guard (e.lock);
    dropLocked (e);
}
