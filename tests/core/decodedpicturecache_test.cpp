// The shared store of decoded pack pictures: what it keeps under its byte
// limit, what it hands out, and how often it decodes.
#include <gtest/gtest.h>

#include "core/SxDecodedPictureCache.h"

#include <atomic>
#include <future>
#include <thread>

namespace
{
/** A w x h mask filled with value; counts its decodes. */
struct Decoder
{
    int calls = 0;
    std::function<SxImageAlphaByte*()> of (int w, int h, uint8_t value)
    {
        return [this, w, h, value] {
            ++calls;
            auto* m = new SxImageAlphaByte (w, h);
            std::fill (m->values, m->values + w * h, value);
            return m;
        };
    }
};

constexpr size_t overhead = sizeof (SxImageAlphaByte);
} // namespace

TEST (DecodedPictureCache, KeepsTheMostRecentlyUsedWithinItsByteLimit)
{
    SxDecodedPictureCache cache (3 * (100 + overhead));
    Decoder d;
    const auto a = cache.getMask ("a", d.of (10, 10, 1));
    cache.getMask ("b", d.of (10, 10, 2));
    cache.getMask ("c", d.of (10, 10, 3));
    EXPECT_EQ (d.calls, 3);
    EXPECT_EQ (cache.getMask ("a", d.of (10, 10, 9)), a) << "kept: the same buffer, not decoded again";
    EXPECT_EQ (cache.getBytesHeld(), 3 * (100 + overhead));

    cache.getMask ("d", d.of (10, 10, 4)); // drops b, the least recently used
    EXPECT_EQ (d.calls, 4);
    cache.getMask ("a", d.of (10, 10, 9));
    cache.getMask ("c", d.of (10, 10, 9));
    EXPECT_EQ (d.calls, 4);
    EXPECT_EQ (cache.getMask ("b", d.of (10, 10, 5))->values[0], 5);
    EXPECT_EQ (d.calls, 5);

    // Lowering the limit drops the oldest at once.
    cache.setByteLimit (100 + overhead);
    EXPECT_EQ (cache.getBytesHeld(), 100 + overhead);
    cache.getMask ("b", d.of (10, 10, 9));
    EXPECT_EQ (d.calls, 5) << "the newest stays";
}

TEST (DecodedPictureCache, HolderKeepsItsPictureAndNothingIsKeptAboveTheLimitOrOnFailure)
{
    SxDecodedPictureCache cache (50 + overhead);
    Decoder d;
    const auto big = cache.getMask ("big", d.of (10, 10, 8));
    ASSERT_NE (big, nullptr);
    EXPECT_EQ (big->values[99], 8) << "handed out although too big to keep";
    EXPECT_EQ (cache.getBytesHeld(), 0u);
    cache.getMask ("big", d.of (10, 10, 8));
    EXPECT_EQ (d.calls, 2);

    int failed = 0;
    EXPECT_EQ (cache.getMask ("none", [&]() -> SxImageAlphaByte* { ++failed; return nullptr; }), nullptr);
    EXPECT_EQ (cache.getMask ("none", [&]() -> SxImageAlphaByte* { ++failed; return nullptr; }), nullptr);
    EXPECT_EQ (failed, 2) << "a failure is asked again";

    const auto small = cache.getMask ("small", d.of (5, 5, 3));
    cache.clear();
    EXPECT_EQ (cache.getBytesHeld(), 0u);
    EXPECT_EQ (small->values[24], 3) << "cleared, yet still held";

    // Masks and colour pictures are kept under their own keys.
    const auto colour = cache.getColour ("c", [] { return new SxImageRgbaBytes (2, 3); });
    ASSERT_NE (colour, nullptr);
    EXPECT_EQ (colour->getWidth(), 2);
    EXPECT_EQ (cache.getBytesHeld(), 2 * 3 * 4 + sizeof (SxImageRgbaBytes));
}

TEST (DecodedPictureCache, APictureBeingDecodedIsWaitedForNotDecodedAgain)
{
    // The first decode lets a second thread ask for the same picture and
    // gives it time to decode too; it is meant to wait instead and get the
    // first one's picture. A failed decode leaves the next asker to try.
    SxDecodedPictureCache cache;
    std::atomic<int> calls { 0 };
    std::promise<void> secondDecoded;
    auto secondDecodedSeen = secondDecoded.get_future();
    std::future<SxDecodedPictureCache::Mask> second;
    auto first = cache.getMask ("paper", [&] {
        ++calls;
        second = std::async (std::launch::async, [&] {
            return cache.getMask ("paper", [&] {
                ++calls;
                secondDecoded.set_value();
                return new SxImageAlphaByte (2, 2);
            });
        });
        secondDecodedSeen.wait_for (std::chrono::milliseconds (500));
        return new SxImageAlphaByte (4, 4);
    });
    const auto got = second.get();
    EXPECT_EQ (calls.load(), 1) << "the second reader waits for the first decode";
    EXPECT_EQ (got, first);

    auto failed = cache.getMask ("torn", [] { return (SxImageAlphaByte*) nullptr; });
    EXPECT_EQ (failed, nullptr);
    Decoder d;
    EXPECT_NE (cache.getMask ("torn", d.of (3, 3, 7)), nullptr);
    EXPECT_EQ (d.calls, 1);
}
