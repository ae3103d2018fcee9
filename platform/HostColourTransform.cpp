/*
 * Converts a picture between a host's ICC profile and sRGB with Little CMS, building a transform
 * for each call and releasing it before returning. Rows are packed at four bytes a pixel without
 * padding, so each buffer must hold width x height x 4 bytes.
 */
#include "platform/HostColourTransform.h"

#include <lcms2.h>

namespace sx
{
bool transformHostColours (const void* profileBytes, size_t profileSize, HostColourDirection direction,
                           const uint8_t* source, uint8_t* destination, int width, int height)
{
    if (profileBytes == nullptr || profileSize == 0 || width <= 0 || height <= 0 || profileSize > 0x7fffffff)
        return false;
    auto* host = cmsOpenProfileFromMem (profileBytes, (cmsUInt32Number) profileSize);
    auto* srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM transform = nullptr;
    if (host != nullptr && srgb != nullptr)
    {
        const bool toSrgb = direction == HostColourDirection::hostToSrgb;
        transform = cmsCreateTransform (toSrgb ? host : srgb, TYPE_ARGB_8, toSrgb ? srgb : host, TYPE_ARGB_8,
                                        INTENT_PERCEPTUAL, 0);
    }
    // A created transform no longer needs its profiles, so both are closed here, which also covers
    // the case where only one of them opened.
    if (host != nullptr)
        cmsCloseProfile (host);
    if (srgb != nullptr)
        cmsCloseProfile (srgb);
    if (transform == nullptr)
        return false;
    // Row by row: the pixel count of a whole picture may pass 32 bits.
    const size_t rowBytes = (size_t) width * 4;
    for (int y = 0; y < height; ++y)
        cmsDoTransform (transform, source + rowBytes * (size_t) y, destination + rowBytes * (size_t) y,
                        (cmsUInt32Number) width);
    cmsDeleteTransform (transform);
    return true;
}
} // namespace sx
