#pragma once
// How long a test waits for the program before it calls the run broken.
// Every wait polls for its condition, so a working run never waits this long.
// Under ThreadSanitizer each step runs many times slower (the real program's
// first render takes minutes on a busy machine), so the limit is larger.
#include "tests/support/Sanitizers.h"

namespace sx::test
{
#ifdef PRISMAL_TEST_UNDER_TSAN
constexpr int patienceMs = 300000;
#else
constexpr int patienceMs = 60000;
#endif
} // namespace sx::test
