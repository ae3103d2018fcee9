/*
 * Makes fractal noise bytes from a seed and adds them to the colours of pictures; it also tints
 * pictures by their channel sum. Noise is summed row by row into 32-bit accumulators, divided by
 * 257 into bytes, and then added as (grain - 127) x amount, so byte 127 changes nothing. The grain
 * can be laid straight onto a picture, or made first as SxGrainBytes and added later through
 * addGrainBytes. Rows are handled in strips on the shared pool, with scratch buffers owned by the
 * strip. Table, vector and scalar routes must give the same bytes, which is why the order of float
 * operations matters throughout.
 */
#include "core/SxGrain.h"

#include "core/SxComposite.h"
#include "core/SxCpu.h"
#include "core/SxFractalNoise.h"
#include "core/SxGrainAvx2.h"
#include "core/SxGrainAvx512.h"
#include "core/SxParallel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace
{
inline uint8_t clampByte (int v) noexcept { return (uint8_t) std::clamp (v, 0, 255); }

// The settings of the tonal grain. generateGrainView tests usability with them and
// computeGrainRegion samples with them, so both must build the noise here; the reference form does
// too.
FractalNoise grainNoise (int seed)
{
    FractalNoise n;
    n.init (seed);
    n.setFeatureSize (5.0f);
    n.setTileSize (20.0f);
    n.setOctaveCount (7);
    n.setPersistence (0.75f);
    return n;
}

// Lattice coordinates are pixel x frequency / this value, so a larger result gives coarser grain:
// size 30 at scale 1 gives 2.
float latticeDivisor (float size, float scale) noexcept { return size / 15.0f * scale; }

// Walks the rows of a kernel rectangle that has been clipped to a w x h
// buffer, in strips on the shared pool (fn must only touch its own row).
template <typename RowFn>
void forEachRectRow (const SxKernelRect& r, int w, int h, RowFn&& fn)
{
    if (w <= 0 || h <= 0)
        return;
    const int x0 = std::max (0, (int) r.left);
    int x1 = x0;
    // The right edge is inclusive: right = 9 takes in column 9 and leaves x1 at 10. Counting
    // upwards stops at w however large right is, and a NaN right gives an empty run.
    while (x1 < w && (float) x1 <= r.right)
        ++x1;
    if (x1 <= x0)
        return;
    const int y0 = std::max (0, (int) r.top);
    int y1 = y0;
    while (y1 < h && (float) y1 <= r.bottom)
        ++y1;
    sx::parallelRows (y0, y1, sx::rowsForPixels (x1 - x0), [&] (int first, int end)
    {
        for (int y = first; y < end; ++y)
            fn (y, x0, x1);
    });
}

// result = (int) (value + (grain - 127) x amount), clamped: a table over
// (grain, value) gives the same bytes as the per-pixel float sum.
std::vector<uint8_t> grainTable (float amount)
{
    std::vector<uint8_t> table (256 * 256);
    for (int m = 0; m < 256; ++m)
    {
        // Row 127 adds zero and so keeps every value. With amount 0.5, grain 227 adds 50 and turns
        // 100 into 150.
        const float g = (float) (m - 127) * amount;
        for (int v = 0; v < 256; ++v)
        {
            const float sum = (float) v + g;
            // The range tests come before the cast, because casting a float outside the byte's
            // range is undefined. Sums are cut, not rounded: 150.9 gives 150.
            table[(size_t) (m * 256 + v)] = sum <= 0.0f ? 0 : sum >= 255.0f ? 255 : (uint8_t) (int) sum;
        }
    }
    return table;
}

FractalNoise colourNoise (int seed)
{
    FractalNoise noise;
    noise.init (seed);
    noise.setFeatureSize (5.0f);
    noise.setTileSize (20.0f);
    noise.setOctaveCount (4);
    noise.setPersistence (0.75f);
    return noise;
}

/** The noise seeds of the red, green and blue noise; wrapping keeps seed + 2
    defined at the int limit. */
void colourChannelSeeds (FractalNoise noise, int seed, float channelSeed[3])
{
    // The noise comes in by value, so reseeding it leaves the caller's copy, from which the row
    // sampler was built, as it was. The octaves are updated before the seed is read back. Seed
    // 2147483647 runs on to -2147483648 and -2147483647.
    for (int c = 0; c < 3; ++c)
    {
        noise.setSeed ((int) (int32_t) ((uint32_t) seed + (uint32_t) c));
        noise.updateOctaves();
        channelSeed[c] = noise.seed;
    }
}

/** The bytes of n noise sums: (int) (sum / 257.0) clamped. */
void noiseBytes (const int32_t* acc, uint8_t* out, size_t n) noexcept
{
    // (int) (acc / 257.0) in double equals the integer quotient for every
    // int32 (no quotient lies within rounding of a whole number).
    size_t i = sx::cpuHasAvx2() ? (size_t) sx::detail::noiseBytesAvx2 (acc, out, (int) n) : 0;
    // Finishes what the vector form left, or does the whole run without AVX2. A sum of 32767 gives
    // 127, 65535 gives 255, and -300 gives -1, which clamps to 0.
    for (; i < n; ++i)
        out[i] = clampByte (acc[i] / 257);
}

/** Row y's red, green and blue noise bytes, each a run of the row's width; acc holds 3 x width. */
void colourNoiseRow (const FractalRowNoise& rows, const float channelSeed[3], int y, std::vector<int32_t>& acc,
                     uint8_t* out)
{
    const size_t w = (size_t) rows.getWidth();
    // Sums are added onto what acc holds, and a strip reuses acc for its next row, so the old sums
    // must go first.
    std::fill (acc.begin(), acc.end(), 0);
    for (int c = 0; c < 3; ++c)
        rows.accumulateRow (y, channelSeed[c], acc.data() + w * (size_t) c);
    noiseBytes (acc.data(), out, 3 * w);
}

SxKernelRect clippedRect (const SxKernelRect* rect, int w, int h) noexcept
{
    // No rectangle means the whole picture.
    SxKernelRect r = rect != nullptr ? *rect : SxKernelRect::ofSize (w, h);
    clipRectToBounds (r, SxKernelRect::ofSize (w, h));
    return r;
}
} // namespace

//==============================================================================
void computeGrainRegion (const SxMaskView& view, int seed, int firstRow, float size, float scale)
{
    if (view.values == nullptr || view.width <= 0 || view.height <= 0)
        return;

    const auto noise = grainNoise (seed);
    const FractalRowNoise rows (noise, latticeDivisor (size, scale), view.width);
    const size_t w = (size_t) view.width;

    // The test covers noise rows up to the end of this region, counted from the top of the whole
    // mask and not of the view.
    if (! rows.isUsable (firstRow + view.height))
    {
        // 127 is the neutral grain, so a mask filled this way leaves a picture unchanged when it
        // is applied.
        std::fill (view.values, view.values + w * (size_t) view.height, (uint8_t) 127);
        return;
    }

    // Rows are independent, so strips on the shared pool give the same bytes
    // as one pass.
    sx::parallelRows (0, view.height, sx::rowsForPixels (view.width), [&] (int first, int end)
    {
        // One accumulator per strip: sharing it between strips would mix the sums of different
        // rows.
        std::vector<int32_t> acc (w);
        for (int y = first; y < end; ++y)
        {
            std::fill (acc.begin(), acc.end(), 0);
            // The noise row is firstRow + y while the bytes go to view row y, so a mask made in
            // parts joins up without a seam: row 0 of a part with firstRow 50 is noise row 50.
            rows.accumulateRow (firstRow + y, noise.seed, acc.data());
            noiseBytes (acc.data(), view.values + (size_t) y * w, w);
        }
    });
}

void computeGrainRegion (SxImageAlphaByte& mask, int seed, int firstRow, float size, float scale)
{
    computeGrainRegion (SxMaskView { mask.values, mask.width, mask.height }, seed, firstRow, size, scale);
}

//==============================================================================
GenerateGrainThread::GenerateGrainThread (const SxMaskView& v, float sz, float sc, int sd, int first)
    : juce::Thread ("GenerateGrainThread"), view (v), size (sz), scale (sc), seed (sd), firstRow (first)
{
}

GenerateGrainThread::~GenerateGrainThread()
{
    // Never abandon a worker that may still write into the mask.
    waitForThreadToExit (-1);
}

// Writes straight into the caller's mask without a lock. The memory must stay alive until the
// thread has been joined, and nobody else may write those rows meanwhile.
void GenerateGrainThread::run()
{
    computeGrainRegion (view, seed, firstRow, size, scale);
}

namespace
{
void generateGrainView (const SxMaskView& view, int seed, float size, float scale)
{
    // Rows are independent: when the noise holds for every row, one strip run
    // over the whole mask gives the bytes of the two halves on all threads.
    if (FractalRowNoise (grainNoise (seed), latticeDivisor (size, scale), view.width).isUsable (view.height))
    {
        computeGrainRegion (view, seed, 0, size, scale);
        return;
    }

    // Reached when the noise does not hold for the full height. The bottom part ends at that same
    // height, so computeGrainRegion fills it with 127, while the top is tested for half the rows
    // and may still get real grain. Height 7 splits into 3 and 4; height 1 has no top part and
    // starts no worker.
    const int half = view.height / 2;
    const SxMaskView top { view.values, view.width, half };
    const SxMaskView bottom { view.values + (size_t) half * (size_t) view.width, view.width, view.height - half };

    std::unique_ptr<GenerateGrainThread> worker;
    if (half > 0)
    {
        worker = std::make_unique<GenerateGrainThread> (top, size, scale, seed, 0);
        // If no thread can be started, the top half is made here instead, so it is filled either
        // way.
        if (! worker->startThread())
        {
            worker.reset();
            computeGrainRegion (top, seed, 0, size, scale);
        }
    }

    // Runs on the calling thread while the worker does the top; the two views share no bytes.
    computeGrainRegion (bottom, seed, half, size, scale);

    // The views point into memory the caller owns, so the worker has to be done before returning.
    if (worker != nullptr)
        worker->waitForThreadToExit (-1);
}
} // namespace

void generateGrainMask (SxImageAlphaByte& mask, int seed, float size, float scale)
{
    if (mask.values == nullptr || mask.width <= 0 || mask.height <= 0)
        return;
    generateGrainView (SxMaskView { mask.values, mask.width, mask.height }, seed, size, scale);
}

//==============================================================================
void applyGrain (SxImageRgbaBytes& picture, const SxImageAlphaByte* grainMask, int seed,
                 const SxKernelRect* rect, float size, float scale, float amount)
{
    // An infinite amount would make 0 x infinity = NaN in row 127 of the grain table, which passes
    // both range tests and reaches the cast.
    if (picture.getPixels() == nullptr || picture.getWidth() <= 0 || picture.getHeight() <= 0 || ! std::isfinite (amount))
        return;

    SxRef<SxImageAlphaByte> ownMask;
    if (grainMask == nullptr)
    {
        // ownMask has to live until the rows are done, because grainMask is a plain pointer to the
        // same object.
        ownMask = SxRef<SxImageAlphaByte>::adopt (new SxImageAlphaByte (picture.getWidth(), picture.getHeight()));
        generateGrainMask (*ownMask, seed, size, scale);
        grainMask = ownMask.get();
    }
    if (grainMask->values == nullptr)
        return;

    // Only the part both cover: a smaller mask must not be read past its end.
    const int w = std::min (picture.getWidth(), grainMask->width);
    const int h = std::min (picture.getHeight(), grainMask->height);
    // The rectangle is clipped to the picture here; forEachRectRow then limits it to the part the
    // mask covers as well.
    SxKernelRect r = clippedRect (rect, picture.getWidth(), picture.getHeight());

    const auto table = grainTable (amount);

    forEachRectRow (r, w, h, [&] (int y, int x0, int x1)
    {
        uint8_t* p = picture.getLinePointer (y) + (size_t) x0 * 4;
        const uint8_t* m = grainMask->getLinePointer (y) + x0;
        for (int x = x0; x < x1; ++x, p += 4, ++m)
        {
            // Picks the 256 results for this grain byte, which the three colours then index with
            // their old values. Byte 0 of the pixel is left alone.
            const uint8_t* t = table.data() + (size_t) *m * 256;
            p[1] = t[p[1]];
            p[2] = t[p[2]];
            p[3] = t[p[3]];
        }
    });
}

void generateFractalNoiseImage (SxImageRgbaBytes& picture, int seed, float size, float scale, float amount)
{
    if (picture.getPixels() == nullptr || picture.getWidth() <= 0 || picture.getHeight() <= 0 || ! std::isfinite (amount))
        return;

    const auto noise = colourNoise (seed);
    const FractalRowNoise rows (noise, latticeDivisor (size, scale), picture.getWidth());
    // Noise that does not hold for the height leaves the picture untouched, the same result as
    // neutral grain.
    if (! rows.isUsable (picture.getHeight()))
        return;
    float channelSeed[3];
    colourChannelSeeds (noise, seed, channelSeed);
    const auto table = grainTable (amount);

    const size_t w = (size_t) picture.getWidth();
    sx::parallelRows (0, picture.getHeight(), sx::rowsForPixels (picture.getWidth()), [&] (int first, int end)
    {
        std::vector<int32_t> acc (w * 3);
        std::vector<uint8_t> n (w * 3);
        for (int y = first; y < end; ++y)
        {
            colourNoiseRow (rows, channelSeed, y, acc, n.data());
            uint8_t* p = picture.getLinePointer (y);
            // The noise lies in three runs of w bytes while the pixels are interleaved: at width
            // 100, the third colour of pixel 5 reads n[205]. The picture's own colours are shifted
            // by the noise, not replaced.
            for (size_t x = 0; x < w; ++x, p += 4)
                for (size_t c = 0; c < 3; ++c)
                    p[1 + c] = table[(size_t) n[w * c + x] * 256 + p[1 + c]];
        }
    });
}

//==============================================================================
SxGrainBytes makeTonalGrainBytes (int width, int height, int seed, float size, float scale,
                                  std::vector<uint8_t> storage)
{
    SxGrainBytes grain;
    if (width <= 0 || height <= 0)
        return grain;
    // Every byte is written: the storage's old bytes need no clearing.
    storage.resize ((size_t) width * (size_t) height);
    // Must finish before storage is moved into the result, as the view points at its bytes. The
    // call joins its worker, so nothing writes after it returns.
    generateGrainView (SxMaskView { storage.data(), width, height }, seed, size, scale);
    grain = { width, height, 1, std::move (storage) };
    return grain;
}

SxGrainBytes makeColourNoiseBytes (int width, int height, int seed, float size, float scale,
                                   std::vector<uint8_t> storage)
{
    // Zero channels marks grain without noise. When the noise cannot be used, this is returned
    // with its size set, so addGrainBytes still accepts it and copies the source.
    SxGrainBytes grain { width, height, 0, {} };
    if (width <= 0 || height <= 0)
        return grain;
    const auto noise = colourNoise (seed);
    const FractalRowNoise rows (noise, latticeDivisor (size, scale), width);
    if (! rows.isUsable (height))
        return grain;
    float channelSeed[3];
    colourChannelSeeds (noise, seed, channelSeed);
    const size_t rowBytes = (size_t) width * 3;
    grain.channels = 3;
    grain.values = std::move (storage);
    grain.values.resize (rowBytes * (size_t) height);
    sx::parallelRows (0, height, sx::rowsForPixels (width), [&] (int first, int end)
    {
        std::vector<int32_t> acc (rowBytes);
        // The bytes go straight to their place in the result: row y starts at y x 3 x width, with
        // its red, green and blue runs one after another.
        for (int y = first; y < end; ++y)
            colourNoiseRow (rows, channelSeed, y, acc, grain.values.data() + rowBytes * (size_t) y);
    });
    return grain;
}

namespace
{
// The float sum the grain table holds.
inline uint8_t grainedByte (int m, int v, float amount) noexcept
{
    // Keep this expression in step with grainTable: the product is formed first and then added to
    // the value, all in float. buildGrainByteSteps takes its results as the truth.
    const float sum = (float) v + (float) (m - 127) * amount;
    return sum <= 0.0f ? (uint8_t) 0 : sum >= 255.0f ? (uint8_t) 255 : (uint8_t) (int) sum;
}

// One row of addGrainBytes: AVX2 where the processor has it, the float sum
// the table holds for the rest.
void addGrainRow (const uint8_t* s, const uint8_t* g, size_t step, float amount, uint8_t* d, int w) noexcept
{
    const int done = sx::cpuHasAvx2() ? sx::detail::addGrainRowAvx2 (s, g, step, amount, d, w) : 0;
    for (int x = done; x < w; ++x)
    {
        const uint8_t* p = s + (size_t) x * 4;
        uint8_t* q = d + (size_t) x * 4;
        const uint8_t* m = g + x;
        // A step of 0 makes all three colours read the same grain byte; a step of w reads one byte
        // from each of the three runs.
        const uint8_t r = grainedByte (m[0], p[1], amount), gr = grainedByte (m[step], p[2], amount),
                      b = grainedByte (m[2 * step], p[3], amount);
        q[0] = p[0];
        q[1] = r;
        q[2] = gr;
        q[3] = b;
    }
}

// Looks for whole-number steps that repeat the float sum for all 256 values of each grain byte:
// add step, plus one more for values above edge, then clamp. One grain byte without such a form
// makes exact false, and the steps as a whole are not to be used.
sx::detail::GrainByteSteps buildGrainByteSteps (float amount) noexcept
{
    sx::detail::GrainByteSteps steps;
    steps.exact = true;
    auto form = [] (int v, int step, int edge) { return (uint8_t) std::clamp (v + step + (v > edge ? 1 : 0), 0, 255); };
    for (int m = 0; m < 256 && steps.exact; ++m)
    {
        // Past +-255 every sum clamps alike.
        const int below = (int) std::clamp (std::floor ((double) ((float) (m - 127) * amount)), -255.0, 255.0);
        bool fits = false;
        // The float sum may round up to the next whole number, so both the floor and the one above
        // it are tried. With amount 1e-9, grain 126 adds -1e-9: the step is -1, but 1 - 1e-9
        // rounds to 1, so the edge becomes 0 and values above it get the one back.
        for (int step = below; step <= std::min (below + 1, 255) && ! fits; ++step)
        {
            // 255 means no value needs the extra one. The first value that differs sets the edge
            // just below itself.
            int edge = 255;
            for (int v = 0; v < 256 && edge == 255; ++v)
                if (grainedByte (m, v, amount) != form (v, step, 255))
                    edge = v - 1;
            // Value 0 already differs, so this step cannot fit.
            if (edge < 0)
                continue;
            fits = true;
            // Values above the edge are checked again with the extra one, since a single edge must
            // explain all of them.
            for (int v = edge + 1; v < 256 && fits; ++v)
                fits = grainedByte (m, v, amount) == form (v, step, edge);
            if (fits)
            {
                // The signed step is split into two unsigned bytes, of which at least one is zero:
                // -3 is stored as up 0 and down 3. The clamp to +-255 keeps both within a byte.
                steps.up[m] = (uint8_t) std::max (step, 0);
                steps.down[m] = (uint8_t) std::max (-step, 0);
                steps.edge[m] = (uint8_t) edge;
            }
        }
        steps.exact = fits;
    }
    return steps;
}

// The byte steps of the last amount asked for (the layer lays one amount).
sx::detail::GrainByteSteps grainByteSteps (float amount)
{
    static std::mutex lock;
    static bool built = false;
    static float lastAmount = 0.0f;
    static sx::detail::GrainByteSteps last;
    // Guards the four statics together. The return value is copied before the lock is released, so
    // a caller keeps its own steps even if another thread then asks for a different amount.
    const std::lock_guard<std::mutex> hold (lock);
    // Compares the bits of the amounts, so 0.0 and -0.0 count as different and merely cause a
    // rebuild.
    if (! built || std::memcmp (&lastAmount, &amount, sizeof (float)) != 0)
    {
        last = buildGrainByteSteps (amount);
        lastAmount = amount;
        built = true;
    }
    return last;
}

bool grainSizesMatch (const SxImageRgbaBytes& destination, const SxImageRgbaBytes& source, const SxGrainBytes& grain)
{
    const int w = destination.getWidth(), h = destination.getHeight();
    return destination.getPixels() != nullptr && source.getPixels() != nullptr && w > 0 && h > 0
           && source.getWidth() == w && source.getHeight() == h && grain.width == w && grain.height == h;
}

void addGrainRows (SxImageRgbaBytes& destination, const SxImageRgbaBytes& source, const SxGrainBytes& grain,
                   float amount, SxImageRgbaBytes* laid, float opacity)
{
    const int w = destination.getWidth(), h = destination.getHeight();
    // Without noise or with a non-finite amount, the source is copied as it is, and still laid if
    // a picture for that was given.
    const bool none = grain.channels == 0 || ! std::isfinite (amount);
    const size_t rowBytes = (size_t) w * (size_t) grain.channels;
    // The tonal grain reads one run for all three colours.
    const size_t step = grain.channels == 3 ? (size_t) w : 0;
    sx::detail::GrainByteSteps steps;
    // Fetched once before the strips start, so the rows read a local copy and never wait for the
    // lock.
    if (! none && sx::cpuHasAvx512Vbmi())
        steps = grainByteSteps (amount);
    const int o = sx::opacityByte (opacity);
    sx::parallelRows (0, h, sx::rowsForPixels (w), [&] (int first, int end)
    {
        for (int y = first; y < end; ++y)
        {
            const uint8_t* s = source.getLinePointer (y);
            uint8_t* d = destination.getLinePointer (y);
            uint8_t* l = laid != nullptr ? laid->getLinePointer (y) : nullptr;
            if (steps.exact)
            {
                // The grained row and its lay in one walk.
                sx::detail::addGrainRowAvx512 (s, grain.values.data() + rowBytes * (size_t) y, step, steps, d, l, o, w);
                continue;
            }
            if (none)
            {
                // When adding in place the row is already there, and memcpy must not be given
                // overlapping memory.
                if (d != s)
                    std::memcpy (d, s, (size_t) w * 4);
            }
            else
            {
                addGrainRow (s, grain.values.data() + rowBytes * (size_t) y, step, amount, d, w);
            }
            // Comes after the grained row is complete, because the lay takes d as well as the
            // unchanged source s.
            if (l != nullptr)
                sx::compositeRowOverOnto (l, s, d, w, opacity);
        }
    });
}
} // namespace

void addGrainBytes (SxImageRgbaBytes& destination, const SxImageRgbaBytes& source, const SxGrainBytes& grain,
                    float amount)
{
    // Pictures or grain of differing sizes leave the destination as it was.
    if (grainSizesMatch (destination, source, grain))
        addGrainRows (destination, source, grain, amount, nullptr, 0.0f);
}

void addGrainBytes (SxImageRgbaBytes& destination, const SxImageRgbaBytes& source, const SxGrainBytes& grain,
                    float amount, SxImageRgbaBytes& laid, float opacity)
{
    // Unlike the form above, this one refuses to work in place: the lay needs the source as it was
    // before the grain, and writing d or l over it would destroy that.
    if (grainSizesMatch (destination, source, grain) && &source != &destination && &laid != &source
        && &laid != &destination && laid.getWidth() == source.getWidth() && laid.getHeight() == source.getHeight()
        && laid.getPixels() != nullptr)
        addGrainRows (destination, source, grain, amount, &laid, opacity);
}

//==============================================================================
void tintByLuminance (SxImageRgbaBytes& picture, uint32_t colour, const SxKernelRect* rect, float amount)
{
    if (picture.getPixels() == nullptr || picture.getWidth() <= 0 || picture.getHeight() <= 0 || ! std::isfinite (amount))
        return;

    // The lowest byte of the colour is ignored. The next three match pixel bytes 1, 2 and 3 in
    // that order: 0x11223300 gives 0x33, 0x22, 0x11.
    const int tint[3] = { (int) ((colour >> 8) & 0xff), (int) ((colour >> 16) & 0xff), (int) ((colour >> 24) & 0xff) };
    // Amount 0 keeps the picture and 1 gives the full tint. Values outside that range push past
    // either end and are clamped per pixel.
    const float d = amount, e = 1.0f - amount;
    const SxKernelRect r = clippedRect (rect, picture.getWidth(), picture.getHeight());

    // The tinted colour depends on the sum of the channels alone: formed once per sum.
    std::array<std::array<float, 3>, 766> tintedBySum;
    for (int sum = 0; sum <= 765; ++sum)
    {
        const float t = (float) sum / 765.0f;
        for (int c = 0; c < 3; ++c)
        {
            int tinted;
            // The lower half runs from black to the tint and the upper half from the tint to
            // white. For a tint of 200, sum 153 gives t = 0.2 and 80, while sum 765 gives 255. The
            // lower half works in float and the upper in double; changing either can shift a
            // truncated byte.
            if (t <= 0.5f)
            {
                const float k = 2.0f * t;
                tinted = (int) (k * (float) tint[c]);
            }
            else
            {
                const double k = 1.0 - (double) (t - 0.5f) * 2.0;
                tinted = (int) ((1.0 - k) * 255.0 + k * (double) tint[c]);
            }
            tintedBySum[(size_t) sum][(size_t) c] = (float) std::clamp (tinted, 0, 255);
        }
    }

    forEachRectRow (r, picture.getWidth(), picture.getHeight(), [&] (int y, int x0, int x1)
    {
        uint8_t* p = picture.getLinePointer (y) + (size_t) x0 * 4;
        for (int x = x0; x < x1; ++x, p += 4)
        {
            // The sum is taken before the loop below overwrites the channels. Three bytes add up
            // to 765 at most, the last entry of the table.
            const auto& tinted = tintedBySum[(size_t) (p[1] + p[2] + p[3])];
            for (int c = 0; c < 3; ++c)
            {
                const float mixed = tinted[(size_t) c] * d + (float) p[1 + c] * e;
                p[1 + c] = mixed <= 0.0f ? 0 : mixed >= 255.0f ? 255 : (uint8_t) (int) mixed;
            }
        }
    });
}

//==============================================================================
// The plain forms the fast grain is checked against; only the noise settings
// are shared with it.
namespace sx::reference
{
namespace
{
int hash (int32_t x) { return noiseHash16 (x, 0); }
// Eases between lattice points with flat ends: 0, 0.5 and 1 stay put, and 0.25 becomes 0.15625.
float smooth (float t) { return t * t * (3.0f - 2.0f * t); }
} // namespace

void grainRowNoise (const FractalNoise& n, int Y, float D, std::vector<int32_t>& acc)
{
    const float S = n.seed;
    const int s = (int) S;
    // The running sum is cut to a whole number after each octave, so the octaves must be added in
    // this order to give the same result.
    for (int i = 0; i < n.octaveCount; ++i)
    {
        const float f = n.frequencies[i], w = n.weights[i];
        const float fy = (float) Y * f / D;
        const int iy = (int) fy;
        const float sy = smooth (fy - (float) iy);
        const int r0 = (int) ((float) hash (iy ^ s) + S), r1 = (int) ((float) hash ((iy + 1) ^ s) + S);
        // The left lattice values start at column 0, where the column XOR the row hash is the row
        // hash itself.
        int L0 = hash (r0), L1 = hash (r1);
        for (int x = 0; x < (int) acc.size(); ++x)
        {
            const float fx = (float) x * f / D;
            const int ix = (int) fx;
            const float sx = smooth (fx - (float) ix);
            const int R0 = hash ((ix + 1) ^ r0), R1 = hash ((ix + 1) ^ r1);
            // Each blend is cut to int before the next one uses it; keeping the fractions would
            // change the sums.
            const int q0 = (int) ((float) (R0 - L0) * sx + (float) L0);
            const int q1 = (int) ((float) (R1 - L1) * sx + (float) L1);
            acc[(size_t) x] = (int) (((float) (q1 - q0) * sy + (float) q0) * w + (float) acc[(size_t) x]);
            // Looks ahead to the next pixel: once it falls in a later cell, the right values
            // become its left ones. With f / D = 0.25 this happens at x = 3, as 4 x 0.25 reaches
            // 1.
            if ((int) ((float) (x + 1) * f / D) > ix)
            {
                L0 = R0;
                L1 = R1;
            }
        }
    }
}

// Makes the mask from row 0 in a single thread, with the same settings and divisor as the fast
// form but dividing by 257.0 in double.
std::vector<uint8_t> grainRows (int width, int rows, int seed, float size, float scale)
{
    const FractalNoise n = grainNoise (seed);
    std::vector<uint8_t> out ((size_t) width * (size_t) rows);
    std::vector<int32_t> acc ((size_t) width);
    for (int y = 0; y < rows; ++y)
    {
        std::fill (acc.begin(), acc.end(), 0);
        grainRowNoise (n, y, latticeDivisor (size, scale), acc);
        for (int x = 0; x < width; ++x)
            out[(size_t) y * (size_t) width + (size_t) x] = (uint8_t) std::clamp ((int) (acc[(size_t) x] / 257.0), 0, 255);
    }
    return out;
}
} // namespace sx::reference
