#pragma once
// The lookup toning through a laid-out table (LookupGradingTable) at
// strength 1, sixteen pixels at a time, for processors with AVX-512 VBMI
// (see core/SxCpu.h): the AVX2 table form's integer steps in registers twice
// as wide.
#include <cstdint>

namespace sx::detail
{
/** Tones the first multiple of sixteen of count pixels at strength 1
    through a colour lookup's table and returns how many it did. */
int lookupGradeTableWholeRowAvx512 (const uint8_t* source, uint8_t* destination, int count,
                                    const uint8_t* table) noexcept;
/** The same through a grey lookup's table. */
int lookupGradeGreyTableWholeRowAvx512 (const uint8_t* source, uint8_t* destination, int count,
                                        const uint8_t* table) noexcept;
} // namespace sx::detail
