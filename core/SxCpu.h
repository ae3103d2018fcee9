#pragma once
// What the processor offers beyond the x86-64 baseline, asked once per run.
// Kernels with an AVX2 body keep it in a unit of its own (named *Avx2.cpp,
// compiled with -mavx2) and call it only when this says so.

namespace sx
{
/** True when the processor runs AVX2 (false off x86). */
bool cpuHasAvx2() noexcept;
} // namespace sx
