#pragma once
// Conversion of decoded pixels from a file's embedded colour profile to sRGB
// (perceptual intent) with Little CMS. Nothing on Linux draws colour-managed,
// so pictures are brought to sRGB once, at load.
#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>

namespace sx
{
class PhotoReaderColour
{
public:
    enum class Source
    {
        rgb,
        grey,
        cmyk,        // 0 = no ink
        cmykInverted // 255 = no ink (Adobe's JPEG files)
    };

    /** Inactive when the profile is empty or already describes sRGB. A
        profile that cannot be used (damaged, wrong colour space) leaves it
        inactive too; the reason goes to the log and to problem(). */
    PhotoReaderColour (const void* profile, size_t size, Source source, const juce::String& fileName,
                       bool floatSamples = false);
    ~PhotoReaderColour();

    bool isActive() const { return transform != nullptr; }
    const juce::String& problem() const { return reason; }

    /** In place over rows of A, R, G, B (straight alpha, left as it is); for a
        grey source the grey is taken from R. */
    void convertArgb (uint8_t* argb, size_t pixels) const;

    /** The whole picture in place, in row bands on up to maxThreads threads
        (0: every core). */
    void convertPicture (uint8_t* argb, int width, int height, int maxThreads = 0) const;

    /** Four samples per pixel in, R, G, B written into A, R, G, B (A untouched). */
    void convertCmyk (const uint8_t* cmyk, uint8_t* argb, size_t pixels) const;

    /** Made with floatSamples (RGB or grey only): three floats per pixel in
        (one for grey), three out, unclamped; values outside 0..1 keep their
        meaning until the caller clamps. */
    void convertFloat (const float* in, float* rgb, size_t pixels) const;

private:
    void* transform = nullptr;
    Source source;
    juce::String reason;
};
} // namespace sx
