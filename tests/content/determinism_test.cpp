// The built-in content is the same, byte for byte, however many threads draw it.
#include <gtest/gtest.h>

#include "content/ContentPack.h"
#include "content/ContentSha256.h"
#include "core/SxParallel.h"

namespace
{
juce::String digestOf (const sx::content::ContentPack& pack)
{
    juce::MemoryOutputStream all;
    for (const auto& group : pack.groups)
    {
        all << group.name << "\n";
        for (const auto& entry : group.entries)
            all << entry.name << "\n" << entry.bytes;
    }
    for (const auto& key : pack.optionTexts.getAllKeys())
        all << key << "\n" << pack.optionTexts[key];
    return sx::content::sha256Hex (all.getData(), all.getDataSize());
}
} // namespace

TEST (ContentDigest, KnownVectors)
{
    using sx::content::sha256Hex;
    EXPECT_EQ (sha256Hex ("", 0), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ (sha256Hex ("abc", 3), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    const char* twoBlocks = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"; // padding spills into a second block
    EXPECT_EQ (sha256Hex (twoBlocks, 56), "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

TEST (ContentDigest, OneAndManyThreadsDrawTheSameBytes)
{
    // Every kind of item, smaller than shipped: the seeds do not depend on size.
    sx::content::ContentOptions options;
    options.itemsPerKind = 2;
    options.largeSide = 640;
    options.mediumSide = 448;
    sx::setStripThreadLimit (1);
    const auto one = sx::content::buildContent (options);
    sx::setStripThreadLimit (0);
    const auto many = sx::content::buildContent (options);
    ASSERT_FALSE (one.groups.empty());
    for (const auto& group : one.groups)
        EXPECT_FALSE (group.entries.empty()) << group.name;
    EXPECT_EQ (digestOf (one), digestOf (many));
}
