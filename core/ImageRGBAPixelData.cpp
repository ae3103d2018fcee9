/*
 * Moves pixels between the working A, R, G, B bytes, with colours not multiplied by alpha, and the
 * framework's premultiplied B, G, R, A images. One pixel data class holds its own converted block;
 * the other keeps a reference to the source buffer and lends out its memory. The conversions of
 * SxImageRgbaBytes build on these: createJuceImage copies, convertToJuceImageInPlace rewrites the
 * buffer itself, and copyToJuceImage refreshes a rectangle of an existing image.
 */
#include "core/ImageRGBAPixelData.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#if defined (__SSE2__)
 #include <emmintrin.h>
#endif

//==============================================================================
void ImageRGBAPixelData::premultiplyRowReference (const uint8_t* s, uint8_t* d, int count) noexcept
{
    // The plain floating-point form of premultiplyRow, one pixel at a time. For 200 at alpha 128
    // the product is about 100.4, cut to 100.
    for (int i = 0; i < count; ++i, s += 4, d += 4)
    {
        // Read first: the in-place conversion writes over the source.
        const uint8_t a = s[0], r = s[1], g = s[2], b = s[3];
        const float f = (float) a / 255.0f;
        d[0] = (uint8_t) (int) ((float) b * f);
        d[1] = (uint8_t) (int) ((float) g * f);
        d[2] = (uint8_t) (int) ((float) r * f);
        d[3] = a;
    }
}

void ImageRGBAPixelData::premultiplyRow (const uint8_t* s, uint8_t* d, int count) noexcept
{
    // trunc(c x (a / 255)) in single precision equals the integer quotient
    // c x a / 255 for every pair of bytes (the tests check all 65536), and
    // that quotient is ((c x a + 1) x 257) >> 16. Alpha goes through the same
    // step with the factor 255, which returns it unchanged.
    int i = 0;
#if defined (__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i one = _mm_set1_epi16 (1);
    const __m128i m257 = _mm_set1_epi16 ((short) 257);
    // The arguments run from the highest lane down, so the set lanes are 0 and 4, where the alphas
    // of the two pixels sit.
    const __m128i alphaLanes = _mm_set_epi16 (0, 0, 0, -1, 0, 0, 0, -1);
    const __m128i alpha255 = _mm_and_si128 (alphaLanes, _mm_set1_epi16 (255));
    auto twoPixels = [&] (__m128i argb16) {
        // Spreads each pixel's alpha over its four lanes, then puts 255 into the alpha lane
        // itself, so that one multiplication serves all lanes.
        __m128i aa = _mm_shufflelo_epi16 (argb16, _MM_SHUFFLE (0, 0, 0, 0));
        aa = _mm_shufflehi_epi16 (aa, _MM_SHUFFLE (0, 0, 0, 0));
        aa = _mm_or_si128 (_mm_andnot_si128 (alphaLanes, aa), alpha255);
        // The largest product, 255 x 255 + 1 = 65026, still fits an unsigned 16-bit lane, and
        // taking the high half is the shift by 16. For 200 at alpha 128: 25601 x 257 = 6579457,
        // whose high half is 100.
        __m128i v = _mm_mulhi_epu16 (_mm_add_epi16 (_mm_mullo_epi16 (argb16, aa), one), m257);
        // A, R, G, B lanes to the framework's B, G, R, A.
        v = _mm_shufflelo_epi16 (v, _MM_SHUFFLE (0, 1, 2, 3));
        return _mm_shufflehi_epi16 (v, _MM_SHUFFLE (0, 1, 2, 3));
    };
    // All four pixels are loaded before any is stored, which lets d equal s. The one to three
    // pixels left over go to the scalar loop.
    for (; i + 4 <= count; i += 4)
    {
        const __m128i x = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (s + (size_t) i * 4));
        const __m128i lo = twoPixels (_mm_unpacklo_epi8 (x, zero));
        const __m128i hi = twoPixels (_mm_unpackhi_epi8 (x, zero));
        // Lanes hold at most 255 here, so the saturating pack changes nothing.
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (d + (size_t) i * 4), _mm_packus_epi16 (lo, hi));
    }
#endif
    // The same arithmetic as the vector step, so a pixel's result does not depend on which loop
    // reaches it.
    auto mul = [] (uint32_t c, uint32_t a) noexcept { return ((c * a + 1u) * 257u) >> 16; };
    for (; i < count; ++i)
    {
        // All four bytes are read before the first write, as the in-place conversion needs.
        const uint8_t* p = s + (size_t) i * 4;
        const uint32_t a = p[0], r = p[1], g = p[2], b = p[3];
        uint8_t* q = d + (size_t) i * 4;
        q[0] = (uint8_t) mul (b, a);
        q[1] = (uint8_t) mul (g, a);
        q[2] = (uint8_t) mul (r, a);
        q[3] = (uint8_t) a;
    }
}

ImageRGBAPixelData::ImageRGBAPixelData (const SxImageRgbaBytes& source)
    : juce::ImagePixelData (juce::Image::ARGB, source.getWidth(), source.getHeight()),
      lineStride (source.getWidth() * 4)
{
    const size_t bytes = (size_t) lineStride * (size_t) std::max (height, 1);
    // At least one byte is asked for, because malloc may return null for zero bytes and that would
    // be taken as a failure.
    block = static_cast<uint8_t*> (std::malloc (std::max<size_t> (bytes, 1)));
    if (block == nullptr)
        throw std::bad_alloc();
    if (source.getPixels() != nullptr)
        for (int y = 0; y < height; ++y)
            premultiplyRow (source.getLinePointer (y), block + (size_t) y * (size_t) lineStride, width);
}

// The bytes are already premultiplied and in the framework's order, so they are copied as they
// are; converting again would apply alpha twice.
ImageRGBAPixelData::ImageRGBAPixelData (const ImageRGBAPixelData& other)
    : juce::ImagePixelData (juce::Image::ARGB, other.width, other.height),
      lineStride (other.lineStride)
{
    const size_t bytes = (size_t) lineStride * (size_t) std::max (height, 1);
    block = static_cast<uint8_t*> (std::malloc (std::max<size_t> (bytes, 1)));
    if (block == nullptr)
        throw std::bad_alloc();
    std::memcpy (block, other.block, bytes);
}

ImageRGBAPixelData::~ImageRGBAPixelData() { std::free (block); }

std::unique_ptr<juce::LowLevelGraphicsContext> ImageRGBAPixelData::createLowLevelContext()
{
    // Listeners are told before the drawing starts, since the context writes straight into the
    // block. The Image made here holds a reference, so the pixels outlive the renderer's use of
    // them.
    sendDataChangeMessage();
    return std::make_unique<juce::LowLevelGraphicsSoftwareRenderer> (juce::Image (*this));
}

juce::ImagePixelData::Ptr ImageRGBAPixelData::clone()
{
    // From this block, which drawing may have changed since it was made; the
    // buffer it came from may be gone by now.
    return *new ImageRGBAPixelData (*this);
}

std::unique_ptr<juce::ImageType> ImageRGBAPixelData::createType() const
{
    return std::make_unique<juce::SoftwareImageType>();
}

void ImageRGBAPixelData::initialiseBitmapData (juce::Image::BitmapData& data, int x, int y,
                                               juce::Image::BitmapData::ReadWriteMode)
{
    // The size counts from the requested pixel to the end of the block. For a 10 x 5 image at x =
    // 2, y = 1, with 4 bytes a pixel, the offset is 48 and the size 152.
    const size_t offset = (size_t) x * (size_t) pixelStride + (size_t) y * (size_t) lineStride;
    data.data = block + offset;
    data.size = (size_t) height * (size_t) lineStride - offset;
    data.pixelFormat = pixelFormat;
    data.lineStride = lineStride;
    data.pixelStride = pixelStride;
}

//==============================================================================
ImageRGBAPixelDataNoCopy::ImageRGBAPixelDataNoCopy (SxImageRgbaBytes& buffer)
    : juce::ImagePixelData (juce::Image::ARGB, buffer.getWidth(), buffer.getHeight()),
      lineStride (buffer.getWidth() * 4),
      source (SxRef<SxImageRgbaBytes>::retain (&buffer))
{
}

ImageRGBAPixelDataNoCopy::~ImageRGBAPixelDataNoCopy() = default;

std::unique_ptr<juce::LowLevelGraphicsContext> ImageRGBAPixelDataNoCopy::createLowLevelContext()
{
    sendDataChangeMessage();
    return std::make_unique<juce::LowLevelGraphicsSoftwareRenderer> (juce::Image (*this));
}

juce::ImagePixelData::Ptr ImageRGBAPixelDataNoCopy::clone()
{
    return *new ImageRGBAPixelDataNoCopy (*source);
}

std::unique_ptr<juce::ImageType> ImageRGBAPixelDataNoCopy::createType() const
{
    return std::make_unique<juce::SoftwareImageType>();
}

void ImageRGBAPixelDataNoCopy::initialiseBitmapData (juce::Image::BitmapData& data, int x, int y,
                                                     juce::Image::BitmapData::ReadWriteMode)
{
    const size_t offset = (size_t) x * (size_t) pixelStride + (size_t) y * (size_t) lineStride;
    // The address points into the shared buffer, so writing through the bitmap data changes the
    // source's bytes as well.
    data.data = source->getPixels() + offset;
    data.size = (size_t) height * (size_t) lineStride - offset;
    data.pixelFormat = pixelFormat;
    data.lineStride = lineStride;
    data.pixelStride = pixelStride;
}

//==============================================================================
SxImageRgbaBytes::SxImageRgbaBytes (const juce::Image& image)
    : SxImageRgbaBytes (image.getWidth(), image.getHeight())
{
    // An invalid image has zero sides, so the result is simply empty.
    if (! image.isValid() || width == 0 || height == 0)
        return;
    const juce::Image::BitmapData src (image, juce::Image::BitmapData::readOnly);
    const auto format = src.pixelFormat;
    for (int y = 0; y < height; ++y)
    {
        const uint8_t* s = src.getLinePointer (y);
        uint8_t* d = getLinePointer (y);
        if (format == juce::Image::RGB)
        {
            for (int x = 0; x < width; ++x, s += src.pixelStride, d += 4)
            {
                // The framework's bytes run blue, green, red, hence the reversed indices.
                d[0] = 255; d[1] = s[2]; d[2] = s[1]; d[3] = s[0];
            }
        }
        else if (format == juce::Image::ARGB)
        {
            for (int x = 0; x < width; ++x, s += src.pixelStride, d += 4)
            {
                // Undoes the premultiplication by dividing by alpha. Truncation can lose a step:
                // 200 at alpha 128 was stored as 100 and returns as 25500 / 128 = 199. The opaque
                // case needs no division, and alpha 0 must not reach it.
                const int a = s[3];
                if (a == 255)
                {
                    d[0] = 255; d[1] = s[2]; d[2] = s[1]; d[3] = s[0];
                }
                else if (a != 0)
                {
                    d[0] = (uint8_t) a;
                    // The limit matters when a stored colour exceeds its alpha: 130 at alpha 128
                    // would give 258.
                    d[1] = (uint8_t) std::min (255, s[2] * 255 / a);
                    d[2] = (uint8_t) std::min (255, s[1] * 255 / a);
                    d[3] = (uint8_t) std::min (255, s[0] * 255 / a);
                }
                // alpha 0: the block stays zero
            }
        }
        else if (format == juce::Image::SingleChannel)
        {
            for (int x = 0; x < width; ++x, s += src.pixelStride, d += 4)
            {
                // A single channel is taken as opaque grey, not as alpha.
                d[0] = 255; d[1] = d[2] = d[3] = s[0];
            }
        }
        else
            return;
    }
}

void SxImageRgbaBytes::createJuceImage (juce::Image& out) const
{
    // The framework has no zero-sized images: a null image stands for one.
    if (width <= 0 || height <= 0)
    {
        out = juce::Image();
        return;
    }
    // The pixel data is reference counted, so the Image takes charge of the new object and frees
    // it with the last reference.
    out = juce::Image (*new ImageRGBAPixelData (*this));
}

void SxImageRgbaBytes::convertToJuceImageInPlace (juce::Image& out)
{
    if (width <= 0 || height <= 0 || pixels == nullptr)
    {
        out = juce::Image();
        return;
    }
    // From here on this buffer holds premultiplied B, G, R, A. Code expecting A, R, G, B must not
    // read it any more, and a second call would multiply by alpha again. The image refers to this
    // same memory and keeps the buffer alive.
    for (int y = 0; y < height; ++y)
        ImageRGBAPixelData::premultiplyRow (getLinePointer (y), getLinePointer (y), width);
    out = juce::Image (*new ImageRGBAPixelDataNoCopy (*this));
}

void SxImageRgbaBytes::copyToJuceImage (juce::Image& image, SxKernelRect& rect) const
{
    // Clips the caller's own rect, which therefore comes back changed even when nothing is copied.
    clipRectToBounds (rect, SxKernelRect::ofSize (width, height));
    if (! image.isValid() || image.getFormat() != juce::Image::ARGB || pixels == nullptr || width <= 0 || height <= 0)
        return;

    const int left = (int) rect.left, top = (int) rect.top;
    // Only the part the framework image holds is written.
    const float right = std::min (rect.right, (float) (image.getWidth() - 1));
    // Right and bottom are inclusive, so an image 100 high ends at row 99; the loops below run up
    // to and including these edges.
    const float bottom = std::min (rect.bottom, (float) (image.getHeight() - 1));
    if ((float) left > right || (float) top > bottom)
        return;

    // readWrite so that renderers caching the image (the OpenGL one) see the change.
    juce::Image::BitmapData dst (image, juce::Image::BitmapData::readWrite);
    for (int y = top; (float) y <= bottom; ++y)
    {
        const uint8_t* s = getLinePointer (y) + (size_t) left * 4;
        uint8_t* d = dst.getPixelPointer (left, y);
        for (int x = left; (float) x <= right; ++x, s += 4, d += dst.pixelStride)
        {
            const int a = s[0];
            if (a != 0)
            {
                // Shifts by 8 in place of dividing by 255, so a result can be one below
                // premultiplyRow's: 255 at alpha 255 gives 65152 >> 8 = 254. Alpha itself is
                // stored unchanged.
                d[0] = (uint8_t) ((s[3] * a + 127) >> 8);
                d[1] = (uint8_t) ((s[2] * a + 127) >> 8);
                d[2] = (uint8_t) ((s[1] * a + 127) >> 8);
                d[3] = (uint8_t) a;
            }
            else
                d[0] = d[1] = d[2] = d[3] = 0;
        }
    }
}

void SxImageAlphaByte::createGreyJuceImage (juce::Image& out) const
{
    if (width <= 0 || height <= 0 || values == nullptr)
    {
        out = juce::Image();
        return;
    }
    // Created without clearing, since the loops below set every pixel. The software type keeps the
    // pixels in ordinary memory.
    out = juce::Image (juce::Image::ARGB, width, height, false, juce::SoftwareImageType());
    juce::Image::BitmapData dst (out, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < height; ++y)
    {
        const uint8_t* s = getLinePointer (y);
        // Each value becomes an opaque grey, so 0 shows as black and not as transparent.
        for (int x = 0; x < width; ++x)
            dst.setPixelColour (x, y, juce::Colour (s[x], s[x], s[x]));
    }
}
