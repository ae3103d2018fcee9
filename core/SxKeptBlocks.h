#pragma once
// Freed picture and mask blocks of a megabyte or more, kept for the next
// buffer of their size.
#include <cstddef>
#include <cstdint>

namespace sx
{
/** A kept block of exactly n bytes, not cleared, or null. */
uint8_t* takeKeptBlock (size_t n) noexcept;

/** Keeps block (at least n bytes, from malloc), making room by freeing the
    oldest; false when it is not kept and is still the caller's to free. */
bool keepBlock (uint8_t* block, size_t n) noexcept;

/** A kept block of exactly n bytes, zero-filled, or null. */
uint8_t* takeKeptBlockCleared (size_t n) noexcept;

/** Keeps block (n bytes, from malloc) for the next buffer of its size, or frees it. */
void keepOrFree (uint8_t* block, size_t n) noexcept;
} // namespace sx
