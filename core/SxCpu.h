#pragma once
// What the processor offers beyond the x86-64 baseline, asked once per run.
// Kernels with an AVX2 body keep it in a unit of its own (named *Avx2.cpp,
// compiled with -mavx2) and call it only when this says so.

namespace sx
{
/** True when the processor runs AVX2 (false off x86). */
bool cpuHasAvx2() noexcept;
/** True when the processor runs AVX-512 with byte and word permutes (F, BW
    and VBMI); such bodies live in *Avx512.cpp units. */
bool cpuHasAvx512Vbmi() noexcept;
} // namespace sx
