#pragma once
// The transfer masks' bilinear resize, merge and turn sixty-four values at a
// time for processors with AVX-512 byte permutes (see core/SxCpu.h): the
// integer steps and single-precision quotients of the AVX2 forms lane for
// lane, so the bytes agree.
#include "effects/edges/EdgeResizeAvx2.h"

#include <cstddef>
#include <cstdint>

namespace sx::edges::detail
{
/** Sixty-four output columns whose values lie within 128 bytes of a row
    from start on: their offsets from start, and their weights in the order
    of the unpacks (of each sixteen the first eight in weight[0], the last
    eight in weight[1]). */
struct NearBlock
{
    int32_t start = 0;
    bool near = false;
    uint8_t at0[64] {}, at1[64] {};
    int16_t weight[2][32] {};
};

/** blocks[b] for the blockCount blocks of sixty-four of the taps. */
void findNearBlocks (const int32_t* at0, const int32_t* at1, const int32_t* weight, int blockCount,
                     NearBlock* blocks) noexcept;

/** interpolateNearAvx512 with a near block of four groups read by one
    permute of two loads; the groups past the blocks and those of blocks
    not near go through interpolateNearAvx512. Returns how many values it
    wrote (sixteen a group). */
int interpolateBlocksAvx512 (const uint8_t* picture, int pictureBytes, int base, const NearBlock* blocks,
                             int blockCount, const NearColumns* groups, int groupCount, const int32_t* at0,
                             const int32_t* at1, const int32_t* weight, uint8_t* out) noexcept;

/** interpolateNearAvx2 four near groups at a time, any other group through
    it; the same arguments and bytes. Returns how many values it wrote
    (sixteen a group). */
int interpolateNearAvx512 (const uint8_t* picture, int pictureBytes, int base, const NearColumns* groups,
                           int groupCount, const int32_t* at0, const int32_t* at1, const int32_t* weight,
                           uint8_t* out) noexcept;

/** mergeRowAvx2 over all count values (the last part through masks); out
    may be a. Returns how many it wrote: count, or 0 for an unknown rule. */
int mergeRowAvx512 (int rule, uint8_t* out, const uint8_t* a, const uint8_t* b, int count) noexcept;

/** blendRowsAvx2 over all count values (the last part through masks);
    returns count. */
int blendRowsAvx512 (const uint8_t* top, const uint8_t* bottom, int weight, int count, uint8_t* out) noexcept;

/** rows[k][c] = first[c step + k] for the sixteen rows k and the leading
    whole groups of sixty-four of count columns c: sixteen columns of a
    picture turned into rows. Returns how many columns it wrote. */
int turnIntoRowsAvx512 (const uint8_t* first, ptrdiff_t step, int count, uint8_t* const* rows) noexcept;
} // namespace sx::edges::detail
