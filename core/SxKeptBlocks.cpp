#include "core/SxKeptBlocks.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

namespace sx
{
namespace
{
// Freed blocks of a megabyte or more wait here for the next buffer of their
// size: a block the allocator maps afresh costs a page fault per page at its
// first touch (every layer's picture, every pass), a kept one only its
// clearing. A few of them, and a bounded total; masks share them with
// pictures.
constexpr size_t keptBlockMinimum = (size_t) 1 << 20;
constexpr size_t keptBytesLimit = (size_t) 224 << 20;
constexpr size_t keptBlocksLimit = 12;

struct KeptBlocks
{
    KeptBlocks() { blocks.reserve (keptBlocksLimit + 1); }
    std::mutex lock;
    std::vector<std::pair<size_t, uint8_t*>> blocks; // the newest last
    size_t bytes = 0;
};

// Never destroyed: buffers freed while statics go away still find it.
KeptBlocks& keptBlocks()
{
    static auto* kept = new KeptBlocks();
    return *kept;
}

} // namespace

uint8_t* takeKeptBlock (size_t n) noexcept
{
    if (n < keptBlockMinimum)
        return nullptr;
    auto& kept = keptBlocks();
    const std::lock_guard<std::mutex> guard (kept.lock);
    for (size_t i = kept.blocks.size(); i-- > 0;)
        if (kept.blocks[i].first == n)
        {
            auto* block = kept.blocks[i].second;
            kept.blocks.erase (kept.blocks.begin() + (std::ptrdiff_t) i);
            kept.bytes -= n;
            return block;
        }
    return nullptr;
}

bool keepBlock (uint8_t* block, size_t n) noexcept
{
    if (block == nullptr || n < keptBlockMinimum || n > keptBytesLimit)
        return false;
    uint8_t* freed[keptBlocksLimit + 1] {};
    size_t freedCount = 0;
    {
        auto& kept = keptBlocks();
        const std::lock_guard<std::mutex> guard (kept.lock);
        size_t drop = 0;
        while (drop < kept.blocks.size()
               && (kept.bytes + n > keptBytesLimit || kept.blocks.size() - drop + 1 > keptBlocksLimit))
        {
            kept.bytes -= kept.blocks[drop].first;
            freed[freedCount++] = kept.blocks[drop].second;
            ++drop;
        }
        kept.blocks.erase (kept.blocks.begin(), kept.blocks.begin() + (std::ptrdiff_t) drop);
        kept.blocks.push_back ({ n, block }); // within the reserved room: cannot throw
        kept.bytes += n;
    }
    for (size_t i = 0; i < freedCount; ++i)
        std::free (freed[i]);
    return true;
}

uint8_t* takeKeptBlockCleared (size_t n) noexcept
{
    auto* block = takeKeptBlock (n);
    if (block != nullptr)
        std::memset (block, 0, n);
    return block;
}

void keepOrFree (uint8_t* block, size_t n) noexcept
{
    if (! keepBlock (block, n))
        std::free (block);
}
} // namespace sx
