#pragma once
// The placement's row mapping eight pixels at a time, for processors with
// AVX2 (see core/SxCpu.h): the same single-precision steps and double
// quotients lane by lane as one pixel at a time (or, unturned, a product with
// the row's reciprocal wherever it rounds to the same float), so the bytes agree.
class SxTransform;

namespace sx::detail
{
/** placementRowToLocal of a transform that is not degenerate for the
    leading whole groups of eight of count; returns how many it wrote. */
int placementRowToLocalAvx2 (const SxTransform& t, int x0, int y, int count, float* u, float* v) noexcept;
} // namespace sx::detail
