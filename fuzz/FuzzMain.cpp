// One libFuzzer target: the entry named by PRISMAL_FUZZ_ENTRY.
#include "fuzz/FuzzEntries.h"

#include <cstdio>
#include <cstdlib>

namespace
{
// LLVMFuzzerInitialize fills this once and aborts when the name is unknown, so
// LLVMFuzzerTestOneInput can call it for each input without a null check.
sx::fuzz::EntryFunction entry = nullptr;
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    sx::fuzz::initialise();
    entry = sx::fuzz::findEntry (PRISMAL_FUZZ_ENTRY);
    if (entry == nullptr)
    {
        std::fprintf (stderr, "no fuzz entry named %s\n", PRISMAL_FUZZ_ENTRY);
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    return entry (data, size);
}
