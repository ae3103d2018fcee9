#pragma once
// The lookup toning eight pixels at a time, for processors with AVX2 (see
// core/SxCpu.h). Its unit includes no framework or library header, so no
// inline function compiled for AVX2 can be picked by the linker for others.
//
// The texel addresses and the bilinear steps are the plain form's integer
// steps. The double mix is formed in single precision instead: its seven
// steps each round by at most half a unit at 256 (2^-17), so the result + 0.5
// lies within 7 x 2^-17 of the exact value of the plain form's formula, and
// the double steps within far less. Whenever the single-precision value is
// further than margin (above both) from a whole number, both truncate alike;
// the few channels closer than that take the double steps from the samples.
//
// The table form reads a pixel's samples' red steps from one entry of the
// lookup's table; its blue tile and green steps come from the bytes in
// 16-bit lanes, by the plain form's integer steps. At strength 1 its mix is
// exact in 16-bit integers; below it, single precision as above.
#include <cstdint>

namespace sx::detail
{
/** The plain form's steps per channel byte, laid out for the wide form: the
    first texel column (row x 512) a red (green) byte samples in its tile,
    the same in every tile, the texel offsets of the two tiles a blue byte
    mixes, and per byte four copies of the weight as 16-bit 128 w (32767
    for 256) and of the blue byte's mix; for those double steps the plain
    form's byte / 255 and mix per blue byte. */
struct LookupGradeTables
{
    const uint32_t* columns;
    const uint32_t* rows;
    const uint32_t* lowTiles;
    const uint32_t* highTiles;
    const uint64_t* weights;
    const float* mixes;
    const double* unit;
    const double* unitMixes;
};

/** Tones the first multiple of eight of count pixels as lookupGradeRow does
    and returns how many it did. */
int lookupGradeRowAvx2 (const LookupGradeTables& tables, const uint8_t* source, uint8_t* destination, int count,
                        const uint32_t* lookup, float strength) noexcept;
/** Tones the first multiple of eight of count pixels as lookupGradeRow does
    through the lookup's table (LookupGradingTable), with the plain form's
    mix per blue byte for the few redone in double, and returns how many. */
int lookupGradeTableRowAvx2 (const double* unitMixes, const uint8_t* source, uint8_t* destination, int count,
                             const uint8_t* table, float strength) noexcept;

/** The same through a grey lookup's table (every texel's channels alike),
    whose entries hold one channel. */
int lookupGradeGreyTableRowAvx2 (const double* unitMixes, const uint8_t* source, uint8_t* destination, int count,
                                 const uint8_t* table, float strength) noexcept;

/** Lays out tiles firstTile .. endTile - 1 of the table from the lookup. */
void layOutLookupTableAvx2 (const uint32_t* lookup, uint8_t* table, int firstTile, int endTile) noexcept;
/** The same for a grey lookup's table. */
void layOutGreyLookupTableAvx2 (const uint32_t* lookup, uint8_t* table, int firstTile, int endTile) noexcept;
} // namespace sx::detail
