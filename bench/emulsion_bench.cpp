// The emulsion lift's full render through the stack (preview and full-size
// paths) at 1.3 MP and 24 MP, one thread and all, beside an OpenCV pipeline
// of the same shape on the same threads: noise planes from ten resized
// cv::randu octaves, the field from cv::phase, cv::magnitude, sines
// (cv::polarToCart) and arithmetic over CV_32F planes, cv::remap through
// that CV_32FC2 map, cv::Sobel of the map for stretch and shading, the
// shading mask through the 3000-pixel side and back (full size), and pixman
// OVER at the layer opacity. Also our split between field, resampling and
// smoothing, the resampling through a kept field beside cv::remap through a
// kept map (a change below the layer), and the render's peak memory.
// links: prismal_effects_edges
#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <pixman.h>

#include "bench/BenchRatios.h"
#include "core/SxKernelRect.h"
#include "core/SxParallel.h"
#include "effects/edges/EmulsionLiftKernels.h"
#include "effects/edges/EmulsionLiftOffEffect.h"
#include "layers/LayerManager.h"
#include "layers/StaticImageLayer.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace
{
struct Size
{
    int w, h;
};
// Indexed by the first range argument of most benches here, so 0 is 1400 x 930 and 1 is 6000 x
// 4000. sizeLabels must keep the same order, since main reads both tables with one index.
const Size sizes[] = { { 1400, 930 }, { 6000, 4000 } };
const char* sizeLabels[] = { "1.3 MP", "24 MP" };

// The longer side over 1024 gives the render scale: 1400 / 1024 is about 1.37 and 6000 / 1024
// about 5.86, so features keep their proportion to the picture.
float scaleFor (Size s)
{
    return (float) std::max (s.w, s.h) / 1024.0f;
}

// Fills an opaque picture with alpha in byte 0, a horizontal ramp, a vertical ramp and noise in
// the last byte. The ramps stop just below 255 (1399 * 255 / 1400 = 254). The generator is seeded
// with a constant, so two calls with one size give identical pixels, and separate benches work on
// the same input.
SxRef<SxImageRgbaBytes> makePhoto (Size s)
{
    auto image = SxRef<SxImageRgbaBytes>::adopt (new SxImageRgbaBytes (s.w, s.h));
    std::mt19937 rng (5);
    for (int y = 0; y < s.h; ++y)
    {
        uint8_t* p = image->getLinePointer (y);
        for (int x = 0; x < s.w; ++x, p += 4)
        {
            p[0] = 255;
            p[1] = (uint8_t) (x * 255 / s.w);
            p[2] = (uint8_t) (y * 255 / s.h);
            p[3] = (uint8_t) (rng() & 0xff);
        }
    }
    return image;
}

// One fixed look shared by the layer stack, the separate steps and the OpenCV pipeline. Timings
// are only comparable while all of them take their settings from here; scale alone follows the
// size.
sx::edges::EmulsionLiftSettings benchSettings (Size s, bool fullSize)
{
    sx::edges::EmulsionLiftSettings settings;
    settings.influence = 0.4f;
    settings.smoothness = 0.4f;
    settings.crumpleSize = 0.45f;
    settings.edgePush = 0.6f;
    settings.seed = 0.37f;
    settings.imageInset = 0.5f;
    settings.scale = scaleFor (s);
    settings.fullSize = fullSize;
    return settings;
}

// Both limits are process-wide, so a bench that sets them calls this again with false before it
// returns, or the next one would inherit its limit. A negative count puts OpenCV back to its
// default number of threads; 0 would instead turn its threading off.
void setThreads (bool one)
{
    sx::setStripThreadLimit (one ? 1 : 0);
    cv::setNumThreads (one ? 1 : -1);
}

class ScaleCallback : public LayerManagerCallback
{
public:
    float getRenderScale() override { return scale; }
    float scale = 1.0f;
};

/** The photo and the layer in a stack, as the application renders them. */
struct StackRun
{
    // The photo layer goes in first so the lift has a picture below it. The callback supplies the
    // render scale, and releaseIntermediates is set only for the full-size path.
    StackRun (Size s, bool fullSize) : photo (makePhoto (s))
    {
        auto* photoLayer = new StaticImageLayer();
        photoLayer->sourceImage = photo.get();
        stack.appendLayer (photoLayer);
        lift = new EmulsionLiftOffEffect();
        const auto settings = benchSettings (s, fullSize);
        lift->influence = settings.influence;
        lift->smoothness = settings.smoothness;
        lift->crumpleSize = settings.crumpleSize;
        lift->edgePush = settings.edgePush;
        lift->seed = settings.seed;
        lift->imageInset = settings.imageInset;
        stack.appendLayer (lift);
        callback.scale = settings.scale;
        stack.setCallback (&callback);
        stack.releaseIntermediates = fullSize;
    }
    // Clears the layers while the photo and the callback still exist. Members are destroyed in
    // reverse order, so stack also goes before callback and photo; keep it declared after them.
    ~StackRun() { stack.clearLayers (true, true); }

    SxRef<SxImageRgbaBytes> photo;
    ScaleCallback callback;
    LayerManager stack;
    // Points at the layer handed to the stack; kept so the bench can mark it dirty between
    // renders.
    EmulsionLiftOffEffect* lift = nullptr;
};

// Arguments are size index, full size (1) or preview (0), and one thread (1) or all (0). The stack
// is built outside the timed loop. The benchmark library calls this function anew for each
// repetition, so with one iteration per repetition each time belongs to the first render of a new
// stack.
void BM_EmulsionRender (benchmark::State& state)
{
    const auto size = sizes[state.range (0)];
    setThreads (state.range (2) != 0);
    StackRun run (size, state.range (1) != 0);
    for (auto _ : state)
    {
        // Marks the lift as changed so that the timed render has work to do on later iterations
        // too.
        run.lift->setDirty (true);
        benchmark::DoNotOptimize (run.stack.render (nullptr, false, false));
    }
    setThreads (false);
}

//==============================================================================
// Our steps apart, over a whole-image field (all threads or one).
struct Steps
{
    // Allocates everything up front so the timed steps don't pay for it. The field holds two
    // floats per pixel, about 192 MB at 6000 x 4000; the casts to size_t keep the product out of
    // int arithmetic. The initialisers rely on size and settings being declared before the members
    // that follow.
    explicit Steps (Size s, bool fullSize)
        : size (s), settings (benchSettings (s, fullSize)), photo (makePhoto (s)),
          emulsion (new SxImageRgbaBytes (s.w, s.h)), mask (new SxImageAlphaByte (s.w, s.h)),
          field ((size_t) s.w * (size_t) s.h * 2)
    {}
    // emulsion and mask are plain pointers from new, so the reference each was created with has to
    // be given back here; photo does this through its SxRef.
    ~Steps()
    {
        emulsion->decRef();
        mask->decRef();
    }
    // Fills the whole field in bands of emulsionBandRows. Each band writes from its own offset, y0
    // * width * 2 floats in, so bands running at once never touch the same element. The noises and
    // constants are made on each call and so count towards the field's time.
    void buildField()
    {
        const auto noises = sx::edges::makeEmulsionNoises (settings);
        const auto c = sx::edges::makeFieldConstants (size.w, size.h, settings);
        sx::parallelRows (0, size.h, sx::edges::emulsionBandRows, [&] (int y0, int y1) {
            sx::edges::buildDisplacementRows (field.data() + (size_t) y0 * (size_t) size.w * 2, y0, y1, noises, c);
        });
    }
    // Reads the field, so buildField must have run first. Bands all get the start of the field
    // together with row 0, the row that buildField stored there. The mask is passed only for full
    // size; a preview gets a null pointer in its place.
    void resample()
    {
        const auto c = sx::edges::makeResampleConstants (size.w, size.h, settings);
        sx::parallelRows (0, size.h, sx::edges::emulsionBandRows, [&] (int y0, int y1) {
            sx::edges::resampleEmulsionRows (*emulsion, settings.fullSize ? mask : nullptr, *photo, field.data(), 0, y0,
                                             y1, c);
        });
    }
    // The mask is smoothed as a whole before any row of it is applied, because parallel strips
    // must not read a mask that is still changing. Applying it then splits by rows, each strip
    // changing only its own rows of the emulsion.
    void smooth()
    {
        sx::edges::smoothShadingMask (*mask);
        sx::parallelRows (0, size.h, sx::rowsForPixels (size.w), [&] (int y0, int y1) {
            sx::edges::applyShadingMaskRows (*emulsion, *mask, y0, y1);
        });
    }

    Size size;
    sx::edges::EmulsionLiftSettings settings;
    SxRef<SxImageRgbaBytes> photo;
    SxImageRgbaBytes* emulsion;
    SxImageAlphaByte* mask;
    std::vector<float> field;
};

void BM_OurField (benchmark::State& state)
{
    setThreads (state.range (1) != 0);
    Steps steps (sizes[state.range (0)], false);
    for (auto _ : state)
        steps.buildField();
    setThreads (false);
}

// Builds the field once before the loop, so only the resampling is timed. The settings are full
// size, which makes the resampling write the shading mask as well.
void BM_OurResample (benchmark::State& state)
{
    setThreads (state.range (1) != 0);
    Steps steps (sizes[state.range (0)], true);
    steps.buildField();
    for (auto _ : state)
        steps.resample();
    setThreads (false);
}

// Times the two smoothing passes alone. No field or resampling runs before them, so they work on
// the mask and emulsion as Steps constructs them.
void BM_OurSmoothing (benchmark::State& state)
{
    setThreads (state.range (1) != 0);
    Steps steps (sizes[state.range (0)], true);
    for (auto _ : state)
        steps.smooth();
    setThreads (false);
}

/** The picture of size resampled through a kept field, each iteration. */
void renderThroughKeptField (benchmark::State& state, Size size)
{
    const auto settings = benchSettings (size, false);
    const auto photo = makePhoto (size);
    SxImageRgbaBytes emulsion (size.w, size.h);
    sx::edges::EmulsionFieldCache field;
    // This first call fills the field cache outside the timed loop. The timed calls pass the same
    // size and settings, so what it keeps still matches and the resampling is what remains to be
    // measured.
    sx::edges::renderEmulsionLift (emulsion, *photo, settings, field);
    for (auto _ : state)
    {
        sx::edges::renderEmulsionLift (emulsion, *photo, settings, field);
        benchmark::DoNotOptimize (emulsion.getPixels());
    }
}

/** A change below the layer: the picture resampled through a kept field. */
void BM_OurKeptFieldResample (benchmark::State& state)
{
    setThreads (state.range (1) != 0);
    renderThroughKeptField (state, sizes[state.range (0)]);
    setThreads (false);
}

/** A new picture below at the working size of the slider rows (1301 x 867),
    on range 0 threads. */
void BM_OurKeptFieldNewPictureAtPreview (benchmark::State& state)
{
    // Here the range argument is a thread count (1 or 4), not the one-thread flag of the other
    // benches. Only the strip limit is set, since no OpenCV call is timed; 0 lifts the limit
    // again.
    sx::setStripThreadLimit ((int) state.range (0));
    renderThroughKeptField (state, { 1301, 867 });
    sx::setStripThreadLimit (0);
}

/** A change below as the layer ends it: the kept-field resampling and the
    output laid over transparency at an opacity, either row by row in the
    same walk (range 2 = 1) or as a clear and an over pass after it. */
void BM_OurKeptFieldResampleAndLay (benchmark::State& state)
{
    setThreads (state.range (1) != 0);
    const bool inWalk = state.range (2) != 0;
    const auto size = sizes[state.range (0)];
    const auto settings = benchSettings (size, false);
    const auto photo = makePhoto (size);
    // The output lives outside the loop and is reused, so both variants have to clear old pixels
    // themselves and neither is charged for allocation.
    SxImageRgbaBytes emulsion (size.w, size.h), output (size.w, size.h);
    sx::edges::EmulsionFieldCache field;
    sx::edges::renderEmulsionLift (emulsion, *photo, settings, field);
    constexpr float opacity = 0.75f;
    for (auto _ : state)
    {
        if (inWalk)
        {
            sx::edges::renderEmulsionLift (emulsion, *photo, settings, field, { &output, opacity });
        }
        else
        {
            sx::edges::renderEmulsionLift (emulsion, *photo, settings, field);
            sx::parallelRows (0, size.h, sx::rowsForPixels (size.w), [&] (int y0, int y1) {
                // The rectangle's right and bottom edges are the last column and row inside it,
                // hence the - 1: rows 0 up to but not including 16 become 0 to 15. Without it
                // neighbouring strips would share a row, which would be laid twice or cleared by
                // another thread.
                const auto strip = SxKernelRect { 0.0f, (float) y0, (float) (size.w - 1), (float) (y1 - 1) };
                // Clearing must come before the over, otherwise the new picture would blend with
                // the one from the previous iteration.
                output.fillRect (strip, 0);
                output.compositeOverWithOpacity (emulsion, &strip, opacity);
            });
        }
        benchmark::DoNotOptimize (output.getPixels());
    }
    setThreads (false);
}

/** A new seed (the variation slider): the kept field's noise part rebuilt
    over the kept geometry, then the picture resampled through it. */
void BM_OurKeptFieldNewSeed (benchmark::State& state)
{
    setThreads (state.range (1) != 0);
    const auto size = sizes[state.range (0)];
    auto settings = benchSettings (size, false);
    const auto photo = makePhoto (size);
    SxImageRgbaBytes emulsion (size.w, size.h);
    sx::edges::EmulsionFieldCache field;
    sx::edges::renderEmulsionLift (emulsion, *photo, settings, field);
    int step = 0;
    for (auto _ : state)
    {
        // Steps through 0.01, 0.02 and so on to 0.99, then 0, and repeats. Two iterations in a row
        // never use the same seed, so the noise kept from the previous one cannot be reused, while
        // the other settings stay as they were.
        settings.seed = (float) (++step % 100) * 0.01f;
        sx::edges::renderEmulsionLift (emulsion, *photo, settings, field);
        benchmark::DoNotOptimize (emulsion.getPixels());
    }
    setThreads (false);
}

/** The same step in OpenCV: cv::remap through a kept CV_32FC2 map, the kept
    stretch applied to alpha and the kept shading multiplied in. */
void BM_OpenCvKeptMapRemap (benchmark::State& state)
{
    setThreads (state.range (1) != 0);
    const auto size = sizes[state.range (0)];
    const auto photo = makePhoto (size);
    // Wraps the photo's pixels without copying them, so photo must outlive picture, and the rows
    // are taken to be packed at width * 4 bytes.
    const cv::Mat picture (size.h, size.w, CV_8UC4, photo->getPixels());
    cv::Mat map (size.h, size.w, CV_32FC2), stretch (size.h, size.w, CV_32F), shade4;
    for (int y = 0; y < size.h; ++y)
        for (int x = 0; x < size.w; ++x)
        {
            // The map holds absolute source positions, x first, at most 3 pixels from the pixel
            // itself on each axis. It is smooth but not constant, so the remap has real
            // interpolation to do.
            map.at<cv::Vec2f> (y, x) = { (float) x + 3.0f * std::sin ((float) y * 0.05f),
                                         (float) y + 3.0f * std::cos ((float) x * 0.05f) };
            // Stays between 0.7 and 1.1, so alpha is both lowered and raised.
            stretch.at<float> (y, x) = 0.9f + 0.2f * std::sin ((float) (x + y) * 0.01f);
        }
    cv::Mat shade8 (size.h, size.w, CV_8U, cv::Scalar (200));
    cv::cvtColor (shade8, shade4, cv::COLOR_GRAY2BGRA);
    cv::Mat out, alpha, alphaF;
    for (auto _ : state)
    {
        cv::remap (picture, out, map, cv::noArray(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar());
        // Channel 0 is alpha, as makePhoto lays out the bytes. It goes through floats for the
        // multiplication, and converting back to 8 bits rounds and clamps at 255 instead of
        // wrapping.
        cv::extractChannel (out, alpha, 0);
        alpha.convertTo (alphaF, CV_32F);
        alphaF = alphaF.mul (stretch);
        alphaF.convertTo (alpha, CV_8U);
        cv::insertChannel (alpha, out, 0);
        // The factor 1 / 255 makes a shade of 255 neutral; a shade of 200 scales a channel to
        // about 78 percent.
        cv::multiply (out, shade4, out, 1.0 / 255.0);
        benchmark::DoNotOptimize (out.data);
    }
    setThreads (false);
}

//==============================================================================
// The OpenCV pipeline of the same shape.
/** Sum of octaves: each a cv::randu grid of growing size resized to the image. */
cv::Mat noisePlane (Size s, int octaves, int firstCells, cv::RNG& rng)
{
    cv::Mat sum = cv::Mat::zeros (s.h, s.w, CV_32F), grid, up;
    float weight = 0.5f;
    int cells = firstCells;
    // Doubling less one doubles the number of intervals between grid points: 10, 19, 37 and 73
    // cells have 9, 18, 36 and 72 intervals.
    for (int i = 0; i < octaves; ++i, weight *= 0.5f, cells = cells * 2 - 1)
    {
        // The row count follows the picture's proportions, so cells stay roughly square: 10 cells
        // across 1400 x 930 give 10 * 930 / 1400 = 6 rows. At least 2 rows are kept so that a very
        // flat picture still varies from top to bottom.
        grid.create (std::max (2, cells * s.h / std::max (s.w, s.h)), cells, CV_32F);
        rng.fill (grid, cv::RNG::UNIFORM, 0.0f, 1.0f);
        cv::resize (grid, up, cv::Size (s.w, s.h), 0, 0, cv::INTER_LINEAR);
        cv::scaleAdd (up, weight, sum, sum);
    }
    return sum;
}

// Takes the same three arguments as BM_EmulsionRender, so main can pair the two by argument
// string. Coordinates and constants are prepared once outside the loop; the noise, field, map,
// shading and final composite are redone on each iteration, with most temporaries allocated inside
// the timed part.
void BM_OpenCvPipeline (benchmark::State& state)
{
    const auto size = sizes[state.range (0)];
    const bool fullSize = state.range (1) != 0;
    setThreads (state.range (2) != 0);
    const auto photo = makePhoto (size);
    const auto settings = benchSettings (size, fullSize);
    const cv::Mat picture (size.h, size.w, CV_8UC4, photo->getPixels());
    const float cx = (float) size.w * 0.5f, cy = (float) size.h * 0.5f;
    const float diagonal = (float) std::sqrt ((double) size.w * size.w + (double) size.h * size.h);
    const float f = sx::edges::emulsionFeatureSize (settings.crumpleSize);
    // With the bench's settings the first factor is 0.4 * 0.45 + 0.15 = 0.33, and push below
    // becomes (0.6 * 1.65 + 0.15) * 0.25 = 0.285.
    const float m = (settings.influence * 0.45f + 0.15f) * 15.0f * f * settings.scale;
    const float push = (settings.edgePush * 1.65f + 0.15f) * 0.25f;
    // Scaling source positions away from the centre shrinks the picture. An inset of 0.5 gives 1 /
    // 0.95, about 1.053, so at width 1400 an otherwise undisplaced column 0 reads from x = -36.8,
    // outside the picture, and comes out transparent.
    const float s = (float) (1.0 / (1.0 - 0.1 * settings.imageInset));

    cv::Mat X (size.h, size.w, CV_32F), Y (size.h, size.w, CV_32F);
    for (int y = 0; y < size.h; ++y)
        for (int x = 0; x < size.w; ++x)
            X.at<float> (y, x) = (float) x, Y.at<float> (y, x) = (float) y;
    cv::Mat out (size.h, size.w, CV_8UC4);
    cv::RNG rng (7);

    for (auto _ : state)
    {
        // Field.
        cv::Mat g = noisePlane (size, 4, 10, rng), polar = noisePlane (size, 6, 12, rng);
        // Distances are relative to the half sides: dx is -1 at the left edge and just under 1 at
        // the right, so r is 0 in the centre and about 1.41 in the corners.
        cv::Mat dx = (X - cx) / cx, dy = (Y - cy) / cy, r, phi, theta;
        cv::magnitude (dx, dy, r);
        // cv::phase takes x before y, so this is atan2 (X / diagonal + 0.5, Y / diagonal - 0.5).
        // The first term is positive at each pixel, which keeps the angle between 0 and pi, and
        // BM_PolarNoiseRows gets the same values from std::atan2.
        cv::phase (Y / diagonal - 0.5f, X / diagonal + 0.5f, phi); // the angle the polar noise is read at
        cv::phase (dy, dx, theta);
        cv::Mat g2 = g.mul (g);
        // g stays below 0.9375, so the factor on r lies between 0.5 and about 1.38 and rho stays
        // below 2. The column rho * width / 2 read below therefore falls inside the noise plane.
        cv::Mat rho = (g2 + 0.5f).mul (r);
        // The polar noise read at (rho, phi), wrapping round the angle.
        cv::Mat polarX = rho * (float) size.w * 0.5f, polarY = (phi + 3.1415927f) * ((float) size.h / 6.2831855f),
                sigma;
        cv::remap (polar, sigma, polarX, polarY, cv::INTER_LINEAR, cv::BORDER_WRAP);
        cv::Mat v = sigma - 0.5f, wave, unused, ones = cv::Mat::ones (size.h, size.w, CV_32F);
        // polarToCart needs both outputs; with a magnitude of one the second is the sine, and the
        // cosine is thrown away.
        cv::polarToCart (ones, v * 21.991148f, unused, wave); // sin (7 pi v)
        cv::Mat d = (wave * (1.0f / 3.1415927f) + v) * m;
        // Inside rho = 1 the displacement is multiplied by rho, so it fades to nothing at the
        // centre. At rho = 1 the factor is 1, so there is no step where the masked copy stops.
        cv::Mat inner = rho < 1.0f;
        cv::Mat damped = d.mul (rho);
        damped.copyTo (d, inner);
        cv::Mat qx, qy;
        cv::polarToCart (r.mul (1.15f - g2), theta, qy, qx); // cos to y, sin to x
        // The push term is the pixel's distance from a point on the same ray, scaled by 1.15 - g2.
        // At g2 = 0.15 that point is the pixel itself and the push is zero. At g2 = 0.65 the
        // factor is 0.5, so a pixel 400 right of the centre moves its source by 200 * 0.285 = 57
        // pixels.
        cv::Mat ux = d * 32.0f + (X - (cx + qx * cx)) * push, uy = d * 28.0f + (Y - (cy + qy * cy)) * push;

        // Resampling through the map.
        cv::Mat planes[2] = { (X + ux - cx) * s + cx, (Y + uy - cy) * s + cy }, map;
        cv::merge (planes, 2, map);
        cv::remap (picture, out, map, cv::noArray(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar());

        // Stretch and shading from the map's slopes.
        cv::Mat sxx, syy, stretch, shade;
        // An aperture of 1 gives the plain difference between the two neighbours, with no
        // smoothing, so an undisturbed map with slope 1 yields 2. The magnitude is then about 2.83
        // and 1 / (2.83 * 0.71) about 0.5, the middle grey that the contrast step on shade leaves
        // in place.
        cv::Sobel (planes[0], sxx, CV_32F, 1, 0, 1);
        cv::Sobel (planes[1], syy, CV_32F, 0, 1, 1);
        cv::magnitude (sxx, syy, stretch);
        cv::divide (1.0f, stretch * 0.71f, shade);
        // Lower smoothness means steeper contrast around 0.5: at 0.4 the gain is 0.6 * 3.5 + 1.5 =
        // 3.6. Values pushed outside 0 to 1 are clamped by the 8-bit conversion.
        shade = (shade - 0.5f) * ((1.0f - settings.smoothness) * 3.5f + 1.5f) + 0.5f;
        cv::Mat shade8, alpha;
        shade.convertTo (shade8, CV_8U, 255.0);
        cv::extractChannel (out, alpha, 0);
        cv::Mat alphaF;
        alpha.convertTo (alphaF, CV_32F);
        // Caps the gain on alpha at 2; a result above 255 is clamped when converted back.
        alphaF = alphaF.mul (cv::min (stretch * 0.5f, 2.0f));
        alphaF.convertTo (alpha, CV_8U);
        cv::insertChannel (alpha, out, 0);

        if (fullSize)
        {
            // The 24 MP mask is halved to 3000 x 2000 and brought back, which softens it. At 1.3
            // MP the factor is above 1, about 2.14, so the mask is enlarged and then reduced. The
            // lower bound of 1 keeps a very narrow picture from giving an empty size.
            const double z = 3000.0 / std::max (size.w, size.h);
            cv::Mat small;
            cv::resize (shade8, small, cv::Size (std::max (1, (int) (size.w * z)), std::max (1, (int) (size.h * z))), 0,
                        0, cv::INTER_AREA);
            cv::resize (small, shade8, cv::Size (size.w, size.h), 0, 0, cv::INTER_LINEAR);
        }
        cv::Mat shade4;
        cv::cvtColor (shade8, shade4, cv::COLOR_GRAY2BGRA);
        cv::multiply (out, shade4, out, 1.0 / 255.0);

        // Over transparency at the layer opacity.
        cv::Mat composed = cv::Mat::zeros (size.h, size.w, CV_8UC4);
        // pixman only wraps the matrices' memory, with the row step in bytes, so composed and out
        // must stay alive until the images are released below.
        auto* dst =
            pixman_image_create_bits (PIXMAN_a8r8g8b8, size.w, size.h, (uint32_t*) composed.data, (int) composed.step);
        auto* src = pixman_image_create_bits (PIXMAN_a8r8g8b8, size.w, size.h, (uint32_t*) out.data, (int) out.step);
        // pixman colours have 16 bits per channel, so 0.75 becomes 49151. As a solid mask only its
        // alpha matters, and it scales the source before the over.
        pixman_color_t opacity = { 0, 0, 0, (uint16_t) (0.75 * 65535) };
        auto* mask = pixman_image_create_solid_fill (&opacity);
        pixman_image_composite32 (PIXMAN_OP_OVER, src, mask, dst, 0, 0, 0, 0, 0, 0, size.w, size.h);
        pixman_image_unref (mask);
        pixman_image_unref (src);
        pixman_image_unref (dst);
        benchmark::DoNotOptimize (composed.data);
    }
    setThreads (false);
}

/** The polar noise alone (6 octaves, the bench's feature size) at the
    points the field reads it, a row at a time on one thread, beside
    cv::remap of a noise plane wrapping round the angle, the OpenCV
    pipeline's stand-in for it (state.range (0): 0 ours, 1 OpenCV). */
void BM_PolarNoiseRows (benchmark::State& state)
{
    const auto size = sizes[0];
    setThreads (true);
    const float cx = (float) size.w * 0.5f, cy = (float) size.h * 0.5f;
    const float diagonal = (float) std::sqrt ((double) size.w * size.w + (double) size.h * size.h);
    cv::Mat rho (size.h, size.w, CV_32F), phi (size.h, size.w, CV_32F), sigma (size.h, size.w, CV_32F);
    for (int y = 0; y < size.h; ++y)
        for (int x = 0; x < size.w; ++x)
        {
            const float dx = ((float) x - cx) / cx, dy = ((float) y - cy) / cy;
            // The plane noise's part of the radius as a smooth stand-in.
            const float g = 0.5f + 0.3f * std::sin ((float) x * 0.004f) * std::cos ((float) y * 0.005f);
            rho.at<float> (y, x) = (g * g + 0.5f) * std::sqrt (dx * dx + dy * dy);
            phi.at<float> (y, x) = std::atan2 ((float) x / diagonal + 0.5f, (float) y / diagonal - 0.5f);
        }
    const auto settings = benchSettings (size, false);
    const auto noises = sx::edges::makeEmulsionNoises (settings);
    cv::RNG rng (7);
    const cv::Mat polar = noisePlane (size, 6, 12, rng);
    // The angle is shifted by pi and spread over the plane's height, so pi / 2 lands at three
    // quarters of it. Both position planes are made before the loop; only the remap itself is
    // timed.
    cv::Mat polarX = rho * (float) size.w * 0.5f, polarY = (phi + 3.1415927f) * ((float) size.h / 6.2831855f);
    for (auto _ : state)
    {
        if (state.range (0) == 0)
            for (int y = 0; y < size.h; ++y)
                noises.polar.samplePeriodicRow (rho.ptr<float> (y), phi.ptr<float> (y), size.w, sigma.ptr<float> (y));
        else
            cv::remap (polar, sigma, polarX, polarY, cv::INTER_LINEAR, cv::BORDER_WRAP);
        benchmark::DoNotOptimize (sigma.data);
    }
    setThreads (false);
}

// Registers the eight combinations in the order size, full size, one thread. BM_EmulsionRender and
// BM_OpenCvPipeline read their ranges in this order and main builds its lookup strings from it, so
// a change here has to be made in all three.
void renderArgs (benchmark::internal::Benchmark* b)
{
    for (int size : { 0, 1 })
        for (int fullSize : { 0, 1 })
            for (int one : { 1, 0 })
                b->Args ({ size, fullSize, one });
}

// The same for benches with only a size and a thread flag, four combinations each; main's split
// table builds its names in this order.
void stepArgs (benchmark::internal::Benchmark* b)
{
    for (int size : { 0, 1 })
        for (int one : { 1, 0 })
            b->Args ({ size, one });
}

// Wall-clock time is used because the main thread's CPU time would leave out work done on the
// pool's threads. A single iteration suits renders this long, and three repetitions give the
// reporter a best to choose.
BENCHMARK (BM_EmulsionRender)
    ->Apply (renderArgs)
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations (1)
    ->Repetitions (3);
BENCHMARK (BM_OpenCvPipeline)
    ->Apply (renderArgs)
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations (1)
    ->Repetitions (3);
BENCHMARK (BM_OurField)
    ->Apply (stepArgs)
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations (1)
    ->Repetitions (3);
BENCHMARK (BM_OurResample)
    ->Apply (stepArgs)
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations (1)
    ->Repetitions (3);
BENCHMARK (BM_PolarNoiseRows)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_OurKeptFieldResample)->Apply (stepArgs)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_OurKeptFieldNewPictureAtPreview)->Arg (1)->Arg (4)->Unit (benchmark::kMillisecond)->UseRealTime();
// The order is size, one thread, then in-walk, so the two ways of laying the output are reported
// next to each other.
BENCHMARK (BM_OurKeptFieldResampleAndLay)
    ->ArgsProduct ({ { 0, 1 }, { 1, 0 }, { 0, 1 } })
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK (BM_OurKeptFieldNewSeed)->Apply (stepArgs)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_OpenCvKeptMapRemap)->Apply (stepArgs)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_OurSmoothing)
    ->Apply (stepArgs)
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations (1)
    ->Repetitions (3);

//==============================================================================
long statusKb (const char* key)
{
    std::ifstream status ("/proc/self/status");
    std::string line;
    const size_t n = std::strlen (key);
    while (std::getline (status, line))
        if (line.compare (0, n, key) == 0)
            return std::atol (line.c_str() + n + 1);
    return -1;
}

/** The resident high-water mark of a first render above what the photo and
    the stack hold before it (the layer's output image included), in MB, from
    a child process so no earlier run's freed memory hides it; -1 when the
    kernel cannot reset the mark. */
double renderPeakMb (Size s, bool fullSize)
{
    int fds[2];
    if (pipe (fds) != 0)
        return -1.0;
    const pid_t child = fork();
    if (child == 0)
    {
        // The child only writes and the parent only reads. The parent closes its own write end
        // too, otherwise its read would wait for ever if the child died without sending anything.
        close (fds[0]);
        double mb = -1.0;
        {
            StackRun run (s, fullSize);
            // Writing 5 to clear_refs makes Linux reset the resident high-water mark to the
            // current size. The file is closed before the baseline is read so the write has
            // reached the kernel, and the stream's state afterwards tells whether it was accepted.
            std::ofstream clear ("/proc/self/clear_refs");
            clear << "5";
            clear.close();
            // Read after the reset and before the render, so the photo and stack built above are
            // not counted.
            const long before = statusKb ("VmRSS:");
            run.stack.render (nullptr, false, false);
            const long peak = statusKb ("VmHWM:");
            if (clear && before >= 0 && peak >= 0)
                mb = (double) (peak - before) / 1024.0;
        }
        [[maybe_unused]] auto written = write (fds[1], &mb, sizeof (mb));
        // Leaves without running exit handlers or flushing output buffers copied from the parent,
        // which would otherwise act twice.
        _exit (0);
    }
    close (fds[1]);
    double mb = -1.0;
    // If fork failed the read is skipped. A short read means the child ended early; both cases
    // report -1.
    if (child < 0 || read (fds[0], &mb, sizeof (mb)) != (ssize_t) sizeof (mb))
        mb = -1.0;
    close (fds[0]);
    // Reaps the child after its result is in. With a failed fork child is -1, which waitpid would
    // take to mean any child.
    if (child > 0)
        waitpid (child, nullptr, 0);
    return mb;
}

/** A picture with lines and discs, so the crumple and the inset show. */
SxRef<SxImageRgbaBytes> sheetPhoto (Size s)
{
    auto image = SxRef<SxImageRgbaBytes>::adopt (new SxImageRgbaBytes (s.w, s.h));
    for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x)
        {
            // Lines are 8 pixels wide and repeat every 32 in both directions. Discs have a radius
            // of 30 (900 is its square) and sit at the centre of 96-pixel tiles.
            const bool line = (x / 8) % 4 == 0 || (y / 8) % 4 == 0;
            const float dx = (float) (x % 96) - 48.0f, dy = (float) (y % 96) - 48.0f;
            const bool disc = dx * dx + dy * dy < 900.0f;
            uint8_t* p = image->getLinePointer (y) + (size_t) x * 4;
            p[0] = 255;
            p[1] = (uint8_t) (disc ? 230 : 40 + x * 150 / s.w);
            p[2] = (uint8_t) (line ? 30 : 120 + y * 100 / s.h);
            p[3] = (uint8_t) (disc ? 60 : 200);
        }
    return image;
}

/** Writes a sheet of renders (over white paper, as the canvas shows them):
    rows of settings, previews left and full-size renders right. */
bool writeSheet (const juce::File& file)
{
    const Size cell { 480, 320 };
    const auto photo = sheetPhoto (cell);
    struct Look
    {
        float influence, smoothness, crumpleSize, edgePush, seed, inset;
    };
    const Look looks[] = { { 0.1f, 0.25f, 0.25f, 0.25f, 0.1f, 0.2f },
                           { 0.4f, 0.4f, 0.45f, 0.6f, 0.37f, 0.5f },
                           { 0.63f, 0.6f, 0.6f, 1.0f, 0.8f, 1.0f } };
    juce::Image sheet (juce::Image::RGB, cell.w * 2, cell.h * 3, true);
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 2; ++column)
        {
            sx::edges::EmulsionLiftSettings s;
            s.influence = looks[row].influence;
            s.smoothness = looks[row].smoothness;
            s.crumpleSize = looks[row].crumpleSize;
            s.edgePush = looks[row].edgePush;
            s.seed = looks[row].seed;
            s.imageInset = looks[row].inset;
            // The scale comes from the cell, 480 / 1024 or about 0.47, so the small renders show
            // the features in the proportions they have in a large one.
            s.scale = scaleFor (cell);
            s.fullSize = column == 1;
            SxImageRgbaBytes emulsion (cell.w, cell.h);
            sx::edges::renderEmulsionLift (emulsion, *photo, s);
            for (int y = 0; y < cell.h; ++y)
                for (int x = 0; x < cell.w; ++x)
                {
                    const uint8_t* p = emulsion.getLinePointer (y) + (size_t) x * 4;
                    const int a = p[0] * 3 / 4; // the default layer opacity
                    // Blends one channel over white with integers. Opaque input gives a = 191, so
                    // a channel of 230 becomes (230 * 191 + 255 * 64) / 255 = 236, and a = 0 gives
                    // pure white.
                    auto over = [a] (int c) {
                        return (uint8_t) ((c * a + 255 * (255 - a)) / 255);
                    };
                    sheet.setPixelAt (column * cell.w + x, row * cell.h + y,
                                      juce::Colour (over (p[1]), over (p[2]), over (p[3])));
                }
        }
    // A JUCE file stream starts at the end of an existing file, so an old sheet has to go first or
    // the new PNG would be appended to it.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    return out.openedOk() && png.writeImageToStream (sheet, out);
}

// Renders the 1.3 MP photo with the fast code and with the reference, as preview and as full size,
// and demands identical bytes. One differing byte stops main before it prints any timing, so a
// change to the fast kernels must keep their rounding exactly.
bool fastEqualsPlain()
{
    const Size s = sizes[0];
    const auto photo = makePhoto (s);
    for (bool fullSize : { false, true })
    {
        SxImageRgbaBytes fast (s.w, s.h), plain (s.w, s.h);
        sx::edges::renderEmulsionLift (fast, *photo, benchSettings (s, fullSize));
        sx::reference::renderEmulsionLift (plain, *photo, benchSettings (s, fullSize));
        if (std::memcmp (fast.getPixels(), plain.getPixels(), fast.getByteCount()) != 0)
            return false;
    }
    return true;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI gui;
    // --sheet=<file.png> writes the sheet of renders and stops.
    for (int i = 1; i < argc; ++i)
        if (juce::String (argv[i]).startsWith ("--sheet="))
            return writeSheet (juce::File (juce::String (argv[i]).fromFirstOccurrenceOf ("=", false, false))) ? 0 : 1;
    // Measured first, in children forked before the strip pool has threads.
    double peaks[2][2];
    for (int size : { 0, 1 })
        for (int fullSize : { 0, 1 })
            peaks[size][fullSize] = renderPeakMb (sizes[size], fullSize != 0);
    // Runs after the memory children because its renders may start the strip pool, and fork copies
    // only the calling thread.
    if (! fastEqualsPlain())
    {
        std::printf ("the banded threaded render differs from the plain one\n");
        return 1;
    }
    benchmark::Initialize (&argc, argv);
    sx::bench::RatioReporter reporter;
    reporter.preferMedian = false; // best of the repetitions on a shared machine
    benchmark::RunSpecifiedBenchmarks (&reporter);

    std::printf ("\nratios (time / reference time, lower is faster):\n");
    const char* paths[] = { "preview", "full size" };
    for (int size : { 0, 1 })
        for (int fullSize : { 0, 1 })
            for (int one : { 1, 0 })
            {
                // Rebuilds the argument part of the benchmark name, so "/1/0/1" is 24 MP, preview,
                // one thread. The order must match renderArgs.
                const auto args =
                    "/" + std::to_string (size) + "/" + std::to_string (fullSize) + "/" + std::to_string (one);
                const auto label =
                    std::string (sizeLabels[size]) + " " + paths[fullSize] + (one ? ", one thread" : ", all threads");
                reporter.printRatio (label + ": ours / OpenCV + pixman", "BM_EmulsionRender" + args,
                                     "BM_OpenCvPipeline" + args);
            }
    std::printf ("\nour full-size render split (field / resampling / smoothing, share of their sum):\n");
    for (int size : { 0, 1 })
        for (int one : { 1, 0 })
        {
            const auto args = "/" + std::to_string (size) + "/" + std::to_string (one);
            const double field = reporter.seconds ("BM_OurField" + args);
            const double resample = reporter.seconds ("BM_OurResample" + args);
            const double smooth = reporter.seconds ("BM_OurSmoothing" + args);
            const double sum = field + resample + smooth;
            // Skips the line when no step has a time, which would otherwise divide zero by zero.
            if (sum > 0)
                std::printf ("  %-10s %-12s %5.2f / %5.2f / %5.2f\n", sizeLabels[size],
                             one ? "one thread" : "all threads", field / sum, resample / sum, smooth / sum);
        }
    std::printf ("\nfirst render's peak memory above the photo, output image included (all threads, MB):\n");
    // Printed last, though measured first; the row and column indices are those used to fill
    // peaks.
    for (int size : { 0, 1 })
        for (int fullSize : { 0, 1 })
            std::printf ("  %-8s %-10s %8.1f\n", sizeLabels[size], paths[fullSize], peaks[size][fullSize]);
    return 0;
}
