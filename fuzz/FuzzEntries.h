#pragma once
// One entry per reader of outside bytes. The libFuzzer targets call them, and
// the test suite replays every kept reproducer through the same entries.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace sx::fuzz
{
using EntryFunction = int (*) (const uint8_t* data, size_t size);

struct Entry
{
    const char* name;
    EntryFunction run;
};

/** Every entry, by the name its target and its reproducer folder carry. */
const std::vector<Entry>& entries();

/** The entry of that name, or null. */
EntryFunction findEntry (const char* name);

/** Once per process before any entry: the framework, a private home folder
    (PRISMAL_RIMFOLD_HOME, unless already set), a main component that hands
    out the pack under test, and the layer classes of the stored states. */
void initialise();
} // namespace sx::fuzz
