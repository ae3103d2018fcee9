#pragma once
// Converting a host's picture between its colour profile and sRGB.
#include <cstddef>
#include <cstdint>

namespace sx
{
enum class HostColourDirection
{
    hostToSrgb,
    srgbToHost
};

/** Transforms width x height pixels of four bytes A, R, G, B from source into
    destination through the host's ICC profile (perceptual intent); the alpha
    bytes of destination are left as they are. False, with destination
    untouched, when the profile cannot be read or no transform can be made. */
bool transformHostColours (const void* profileBytes, size_t profileSize, HostColourDirection direction,
                           const uint8_t* source, uint8_t* destination, int width, int height);
} // namespace sx
