#pragma once
// The transfer masks' bilinear resize with AVX2 (see core/SxCpu.h): the same
// integer weights and rounding as one value at a time, so the bytes agree.
#include <cstdint>

namespace sx::edges::detail
{
/** Sixteen output columns, each eight of whose values lie within sixteen
    bytes of a row from its start on: their offsets from their eight's start
    and their weights. */
struct NearColumns
{
    int32_t start[2] {};
    bool near = false;
    uint8_t at0[16] {}, at1[16] {};
    int16_t weight[16] {};
};

/** The form of interpolateAlongAvx2 for whole groups of sixteen: a near
    group is read with one load, any other through the offsets as before.
    Returns how many values it wrote (sixteen a group). */
int interpolateNearAvx2 (const uint8_t* picture, int pictureBytes, int base, const NearColumns* groups, int groupCount,
                         const int32_t* at0, const int32_t* at1, const int32_t* weight, uint8_t* out) noexcept;

/** out[i] = (p[base + at0[i]] (256 - weight[i]) + p[base + at1[i]] weight[i] + 127) >> 8 for the
    leading whole groups of eight of count, where p is a picture of pictureBytes
    (at least four) and every base + at lies inside it; returns how many it wrote. */
int interpolateAlongAvx2 (const uint8_t* picture, int pictureBytes, int base, const int32_t* at0, const int32_t* at1,
                          const int32_t* weight, int count, uint8_t* out) noexcept;

/** out[i] = the merge of a[i] and b[i] by rule (a MergeRule as a number)
    for the leading whole groups of thirty-two of count; returns how many it
    wrote. out may be a. */
int mergeRowAvx2 (int rule, uint8_t* out, const uint8_t* a, const uint8_t* b, int count) noexcept;

/** out[i] = (top[i] (256 - weight) + bottom[i] weight + 127) >> 8 for the
    leading whole groups of thirty-two of count; returns how many it wrote. */
int blendRowsAvx2 (const uint8_t* top, const uint8_t* bottom, int weight, int count, uint8_t* out) noexcept;

/** Sixteen columns of h values (column k at columns + k h) written into
    rows of stride w from out on, row y taking value y of each column, for
    the leading whole groups of thirty-two rows; returns how many rows it
    wrote. */
int columnsIntoRowsAvx2 (const uint8_t* columns, int h, uint8_t* out, int w) noexcept;
} // namespace sx::edges::detail
