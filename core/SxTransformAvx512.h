#pragma once
// The placement's row mapping sixteen pixels at a time, for processors with
// AVX-512 (see core/SxCpu.h): each lane's steps are those of
// placementRowToLocalAvx2 (a quotient by exactly 1 kept in single precision,
// which gives the same float), and a product with the row's reciprocal stands
// for a quotient in exactly the groups of four where that form takes it.
class SxTransform;

namespace sx::detail
{
/** placementRowToLocal of a transform that is not degenerate, all count
    pixels (the last group with lane masks); returns count. */
int placementRowToLocalAvx512 (const SxTransform& t, int x0, int y, int count, float* u, float* v) noexcept;
} // namespace sx::detail
