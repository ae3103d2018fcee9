/*
 * Tells whether the processor runs AVX2, or AVX-512 F, BW and VBMI together. Each answer sits in a
 * function-local static, so it is set once, even with several threads calling.
 */
#include "core/SxCpu.h"

namespace sx
{
bool cpuHasAvx2() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    static const bool has = __builtin_cpu_supports ("avx2");
    return has;
#else
    return false;
#endif
}

bool cpuHasAvx512Vbmi() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    static const bool has = __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512bw")
                            && __builtin_cpu_supports ("avx512vbmi");
    return has;
#else
    return false;
#endif
}
} // namespace sx
