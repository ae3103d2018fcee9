/*
 * Brings decoded pixels to sRGB from the colour profile embedded in a picture, through one Little
 * CMS transform built in the constructor. The constructor leaves that transform null when there is
 * no profile, when it already matches sRGB or when it cannot be used, and the convert methods then
 * return without touching a pixel. The source and sample type given at construction fix the
 * transform's row layout, and so which convert method fits the object. convertPicture cuts a
 * picture into bands of rows and runs convertArgb on them in parallel, all through the same
 * transform.
 */
#include "platform/PhotoReaderColour.h"

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

namespace sx
{
namespace
{
using Profile = std::unique_ptr<void, cmsBool (*) (cmsHPROFILE)>;

// Encoded value to linear light, both 0..1: 0.5 gives about 0.214.
double srgbCurve (double v) { return v <= 0.04045 ? v / 12.92 : std::pow ((v + 0.055) / 1.055, 2.4); }

// A missing tag arrives as null and counts as no match, so a profile without colorants is not
// taken for sRGB.
bool closeXyz (const cmsCIEXYZ* a, const cmsCIEXYZ* b)
{
    return a != nullptr && b != nullptr && std::abs (a->X - b->X) < 0.002 && std::abs (a->Y - b->Y) < 0.002
           && std::abs (a->Z - b->Z) < 0.002;
}

bool srgbTone (cmsHPROFILE p, cmsTagSignature tag)
{
    auto* curve = (const cmsToneCurve*) cmsReadTag (p, tag);
    if (curve == nullptr)
        return false;
    // Seventeen even steps, both ends included, compare the curves by value, so a table and a
    // formula for the same curve both pass.
    for (int i = 0; i <= 16; ++i)
    {
        const double v = i / 16.0;
        if (std::abs (cmsEvalToneCurveFloat (curve, (cmsFloat32Number) v) - srgbCurve (v)) > 0.003)
            return false;
    }
    return true;
}

/** Matrix-and-curve profiles with sRGB's colorants and curves (what cameras
    and most software embed) need no conversion; that keeps their pixels as
    decoded and costs nothing. */
bool describesSrgb (cmsHPROFILE p, PhotoReaderColour::Source source)
{
    // Grey has no colorants; the tone curve alone decides.
    if (source == PhotoReaderColour::Source::grey)
        return srgbTone (p, cmsSigGrayTRCTag);
    if (source != PhotoReaderColour::Source::rgb)
        return false;
    static const Profile reference (cmsCreate_sRGBProfile(), cmsCloseProfile);
    auto xyz = [] (cmsHPROFILE h, cmsTagSignature t) { return (const cmsCIEXYZ*) cmsReadTag (h, t); };
    const cmsTagSignature colorants[3] = { cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag };
    const cmsTagSignature curves[3] = { cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag };
    // A lookup table takes the place of the matrix and curves for the perceptual intent, so
    // matching colorants would prove nothing.
    if (cmsIsTag (p, cmsSigAToB0Tag))
        return false;
    for (int c = 0; c < 3; ++c)
        if (! closeXyz (xyz (p, colorants[c]), xyz (reference.get(), colorants[c])) || ! srgbTone (p, curves[c]))
            return false;
    return true;
}
} // namespace

PhotoReaderColour::PhotoReaderColour (const void* data, size_t size, Source s, const juce::String& fileName,
                                      bool floatSamples)
    : source (s)
{
    if (data == nullptr || size == 0)
        return;
    auto fail = [&] (const juce::String& why) {
        reason = why;
        juce::Logger::writeToLog (fileName + ": the embedded colour profile is not used (" + why + "); the colours are taken as sRGB.");
    };
    // An ICC header alone takes 128 bytes; the upper bound keeps the cast of size to 32 bits
    // exact.
    if (size < 128 || size > ((size_t) 1 << 30))
    {
        fail ("it is damaged");
        return;
    }
    // Closed on leaving the constructor; a transform no longer needs its profiles once it is
    // created.
    Profile profile (cmsOpenProfileFromMem (data, (cmsUInt32Number) size), cmsCloseProfile);
    if (profile == nullptr)
    {
        fail ("it is damaged");
        return;
    }
    // The input layout below follows the source, not the profile, so the two have to agree before
    // a transform is built.
    const auto space = cmsGetColorSpace (profile.get());
    const auto wanted = s == Source::rgb ? cmsSigRgbData : s == Source::grey ? cmsSigGrayData : cmsSigCmykData;
    if (space != wanted)
    {
        fail ("it describes another colour space than the picture's");
        return;
    }
    if (describesSrgb (profile.get(), s))
        return;

    static const Profile srgb (cmsCreate_sRGBProfile(), cmsCloseProfile);
    cmsUInt32Number in = s == Source::rgb ? TYPE_ARGB_8 : s == Source::grey ? TYPE_GRAY_8
                         : s == Source::cmyk ? TYPE_CMYK_8 : TYPE_CMYK_8_REV;
    cmsUInt32Number out = s == Source::rgb ? TYPE_ARGB_8 : s == Source::grey ? TYPE_RGB_8 : TYPE_ARGB_8;
    // Float rows carry no alpha slot: one or three floats in, three out. For CMYK the flag has no
    // effect.
    if (floatSamples && (s == Source::rgb || s == Source::grey))
    {
        in = s == Source::rgb ? TYPE_RGB_FLT : TYPE_GRAY_FLT;
        out = TYPE_RGB_FLT;
    }
    // No cache: one transform serves several threads at once. The alpha
    // byte of A, R, G, B rows is left untouched.
    transform = cmsCreateTransform (profile.get(), in, srgb.get(), out, INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE);
    if (transform == nullptr)
        fail ("no conversion to sRGB can be built from it");
}

PhotoReaderColour::~PhotoReaderColour()
{
    if (transform != nullptr)
        cmsDeleteTransform (transform);
}

void PhotoReaderColour::convertArgb (uint8_t* argb, size_t pixels) const
{
    if (transform == nullptr || pixels == 0)
        return;
    if (source == Source::rgb)
    {
        cmsDoTransform (transform, argb, argb, (cmsUInt32Number) pixels);
        return;
    }
    // Grey: R gathered, converted, spread back.
    constexpr size_t chunk = 1024;
    // Grey grows from one byte to three, so it cannot be converted in place; 1024 pixels at a time
    // keep both buffers on the stack, 4 KB together.
    uint8_t grey[chunk], rgb[chunk * 3];
    for (size_t start = 0; start < pixels; start += chunk)
    {
        const size_t n = std::min (chunk, pixels - start);
        uint8_t* p = argb + start * 4;
        for (size_t i = 0; i < n; ++i)
            grey[i] = p[i * 4 + 1];
        cmsDoTransform (transform, grey, rgb, (cmsUInt32Number) n);
        for (size_t i = 0; i < n; ++i)
        {
            p[i * 4 + 1] = rgb[i * 3];
            p[i * 4 + 2] = rgb[i * 3 + 1];
            p[i * 4 + 3] = rgb[i * 3 + 2];
        }
    }
}

void PhotoReaderColour::convertPicture (uint8_t* argb, int width, int height, int maxThreads) const
{
    if (transform == nullptr || width <= 0 || height <= 0)
        return;
    const size_t rowPixels = (size_t) width;
    const int cores = (int) std::max (1u, std::thread::hardware_concurrency());
    const int allowed = maxThreads > 0 ? std::min (maxThreads, cores) : cores;
    // A quarter megapixel at least per thread, or starting them costs more than they save.
    const int threads = (int) std::clamp<juce::int64> ((juce::int64) rowPixels * height / 262144, 1, allowed);
    auto band = [&] (int index) {
        // Each band ends where the next one starts: 10 rows on 3 threads give 0..3, 3..6 and
        // 6..10. The product is taken in 64 bits, as height × index may pass an int.
        const int y0 = (int) ((juce::int64) height * index / threads), y1 = (int) ((juce::int64) height * (index + 1) / threads);
        convertArgb (argb + (size_t) y0 * rowPixels * 4, (size_t) (y1 - y0) * rowPixels);
    };
    std::vector<std::thread> workers;
    // Band 0 runs on the calling thread. The workers use this call's locals by reference, so they
    // are joined before it returns.
    for (int i = 1; i < threads; ++i)
        workers.emplace_back (band, i);
    band (0);
    for (auto& w : workers)
        w.join();
}

void PhotoReaderColour::convertCmyk (const uint8_t* cmyk, uint8_t* argb, size_t pixels) const
{
    // Without a transform argb is not written at all, so a caller has to check isActive() before
    // relying on it.
    if (transform != nullptr && pixels > 0)
        cmsDoTransform (transform, cmyk, argb, (cmsUInt32Number) pixels);
}

void PhotoReaderColour::convertFloat (const float* in, float* rgb, size_t pixels) const
{
    if (transform != nullptr && pixels > 0)
        cmsDoTransform (transform, in, rgb, (cmsUInt32Number) pixels);
}
} // namespace sx
