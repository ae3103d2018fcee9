#pragma once
// The lookup toning through a laid-out table (LookupGradingTable) sixteen
// pixels at a time, for processors with AVX-512 VBMI (see core/SxCpu.h): the
// AVX2 table form's integer steps and single-precision mix in registers twice
// as wide.
#include <cstdint>

namespace sx::detail
{
/** Tones the first multiple of sixteen of count pixels through a colour
    lookup's table as the AVX2 table form does, with the plain form's mix
    per blue byte for the few redone in double, and returns how many. */
int lookupGradeTableRowAvx512 (const double* unitMixes, const uint8_t* source, uint8_t* destination, int count,
                               const uint8_t* table, float strength) noexcept;
/** The same through a grey lookup's table. */
int lookupGradeGreyTableRowAvx512 (const double* unitMixes, const uint8_t* source, uint8_t* destination, int count,
                                   const uint8_t* table, float strength) noexcept;
} // namespace sx::detail
