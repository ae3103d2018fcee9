// The Adjustment Layer: which steps run, in what order and with what
// numbers (through a recorder of the pixel steps), the colour fringe's
// geometry, and the CPU forms against the GPU runners.
#include "core/SxPropertySet.h"
#include "effects/support/AdjustImageEffect.h"
#include "core/SxBlur.h"
#include "core/SxComposite.h"
#include "core/SxParallel.h"
#include "core/SxToneCurve.h"
#include "layers/gpu/GPUColourReference.h"
#include "layers/gpu/GPURunners.h"
#include "tests/effects/SupportTestKit.h"
#include "tests/support/TestAppComponent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>

using namespace sx::test;

namespace
{
// Checks an image-adjusting layer at two levels. At the layer level, settings are put on a layer,
// it is rendered over a test photo, and a recorder in place of its kernels tells which steps ran
// and with what numbers, while the bytes are held against a fresh layer's. At the kernel level,
// the in-strip, one-walk and changed-blocks forms are run directly on pictures and compared byte
// for byte with plain references or with the same steps run one after another; the GPU runners and
// the fringe formula get a tolerance. Much of it presses on state that outlives one call: the
// steps a layer keeps, the kept Lab picture, and the strip thread limit, which is set back to 0
// after use.
struct Settings
{
    // Filled by position in the tables below, so the order of these fields is part of each row's
    // meaning: { 0, 0, 0, 0, 0.4f } is a sharpness of 0.4, and the fourth number is prismal.
    // Numbers left out of a row stay 0.
    float brightness = 0, contrast = 0, saturation = 0, prismal = 0, sharpness = 0;
    // Stands last, so a row that stops at the fifth number leaves the inversion off.
    bool inverse = false;
};

// Sets only these six fields. The layer's opacity and its kernels pointer stay as they were, so a
// test can set those before or after this call.
void apply (AdjustImageEffect& layer, const Settings& s)
{
    layer.brightness = s.brightness;
    layer.contrast = s.contrast;
    layer.saturation = s.saturation;
    layer.prismal = s.prismal;
    layer.sharpness = s.sharpness;
    layer.inverse = s.inverse;
}
} // namespace

// Renders one new layer per row and reads the recorder afterwards: first the names of the steps in
// the order they ran, then the numbers handed to each step that is present.
TEST (AdjustmentLayer, EachStepRunsByItsRuleInItsOrder)
{
    TestAppComponent app;
    auto below = makeTestPhoto (24, 16);
    struct Case
    {
        const char* what;
        Settings settings;
        // The expected step names in running order, parted by single spaces, as the recorder's
        // names() joins them.
        const char* steps;
    };
    // Tone and saturate are expected even with every setting at 0, while the others need a reason
    // to run. Sharpen runs for either sign (0.4 and -0.2), blur only for a contrast above 0, and
    // the fringe only strictly above 0.01: 0.01 leaves it out and 0.0101 brings it in.
    const Case cases[] = {
        { "all zero", {}, "tone saturate" },
        { "sharpen", { 0, 0, 0, 0, 0.4f }, "sharpen tone saturate" },
        { "negative contrast flattens", { 0.2f, -0.5f, 0, 0, 0 }, "tone saturate" },
        { "positive contrast blurs", { 0, 0.5f, 0, 0, 0 }, "tone blur saturate" },
        { "prismal at the threshold", { 0, 0, 0, 0.01f, 0 }, "tone saturate" },
        { "prismal above it", { 0, 0, 0, 0.0101f, 0 }, "tone saturate fringe" },
        { "everything", { 0.1f, 0.3f, 0.5f, 0.5f, -0.2f, true }, "sharpen tone blur saturate invert fringe" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new layer for each row, because a layer keeps its steps between renders; a reused one
        // could skip a step and its name would be missing from the record.
        AdjustImageEffect layer;
        RecordingKernels recorder;
        // The layer calls its pixel steps through this pointer, so it has to be set before the
        // render for the steps to be recorded.
        layer.kernels = &recorder;
        apply (layer, c.settings);
        renderOver (layer, below, 2.0f);
        EXPECT_EQ (recorder.names(), c.steps);

        const auto* tone = recorder.find ("tone");
        // Stops the test here if no tone step was recorded, since the next lines read through the
        // pointer.
        ASSERT_NE (tone, nullptr);
        // Half the brightness goes to the tone step: a setting of 0.2 arrives as 0.1.
        EXPECT_FLOAT_EQ (tone->a, c.settings.brightness * 0.5f);
        // One contrast setting drives two steps by its sign. A negative one flattens inside the
        // tone step at three quarters of its size, so -0.5 arrives as -0.375; a positive one
        // leaves the tone's number at 0 and goes to the blur step unscaled.
        EXPECT_FLOAT_EQ (tone->b, c.settings.contrast < 0 ? c.settings.contrast * 0.75f : 0.0f);
        if (const auto* blur = recorder.find ("blur"))
        {
            // The same first number is expected for each positive contrast at this render scale of
            // 2; the contrast itself changes only the second number.
            EXPECT_FLOAT_EQ (blur->a, 240.0f);
            EXPECT_FLOAT_EQ (blur->b, c.settings.contrast);
        }
        // Looked up without demanding it, as rows with a sharpness of 0 record no such step;
        // whether it should be there was already settled by the list of names.
        if (const auto* sharpen = recorder.find ("sharpen"))
        {
            EXPECT_FLOAT_EQ (sharpen->a, 5.0f);
            EXPECT_FLOAT_EQ (sharpen->b, c.settings.sharpness);
        }
        EXPECT_FLOAT_EQ (recorder.find ("saturate")->a, c.settings.saturation);
    }
}

// Walks one layer through a chain of changes and checks two things after each render: how many new
// sharpen, tone and saturate steps were recorded, and that the bytes equal those of a layer that
// has kept nothing. The counts alone would miss a stale picture, and the bytes alone would miss
// needless work.
TEST (AdjustmentLayer, EachStepIsKeptUntilTheImageBelowOrTheSettingsItReadsChange)
{
    TestAppComponent app;
    auto below = makeTestPhoto (37, 23, 5);
    AdjustImageEffect layer;
    RecordingKernels recorder;
    // The recorder has to do the steps' real work as well as note them: its layer's bytes are
    // compared with those of fresh layers that run on their own default kernels.
    layer.kernels = &recorder;
    apply (layer, { 0.1f, 0.2f, 0.3f, 0, 0.4f });
    // Part opacity: a render that contrasts lays its result over the image
    // below as it goes, one that keeps it blends it afterwards, and both must
    // give the same bytes.
    layer.layerOpacity = 0.55f;
    // Counts over the recorder's whole life, as it is not cleared between renders. The loop below
    // therefore takes the count before and after a render and looks at the difference.
    auto count = [&] (const char* name) {
        return std::count_if (recorder.steps.begin(), recorder.steps.end(),
                              [name] (const auto& step) { return step.name == name; });
    };
    // Each render against a fresh layer with the same settings: a kept step
    // must never show.
    auto freshRender = [&] (float scale) {
        // Reads the settings and the image below at the moment of the call, through the captured
        // references, so it follows each change made by the table. A setting added to the layer
        // and changed in the table has to be copied here too, or the two renders would differ for
        // that reason alone.
        AdjustImageEffect fresh;
        fresh.brightness = layer.brightness;
        fresh.contrast = layer.contrast;
        fresh.saturation = layer.saturation;
        fresh.sharpness = layer.sharpness;
        fresh.inverse = layer.inverse;
        fresh.prismal = layer.prismal;
        fresh.layerOpacity = layer.layerOpacity;
        return renderOver (fresh, below, scale);
    };
    struct Change
    {
        const char* what;
        // Run once, just before the row's render. It works on the shared layer and image, so its
        // effect stays for the rows after it.
        std::function<void()> change;
        float scale;
        // Sharpen, tone and saturate stand for the three stages that are kept one after another.
        // When an earlier stage runs again, the later ones are expected to follow. The blur, the
        // inversion and the fringe are not counted by themselves; their changes show through the
        // tone or saturate count.
        bool sharpensAgain, tonesAgain, finishesAgain;
    };
    // The rows build on each other and cannot be reordered freely. Going from a contrast of 0.2 to
    // 0.35 leaves the tone's own contrast number at 0, yet the tone is expected again. Changing
    // the inversion or the fringe starts again at saturate, and an unchanged render after the
    // inversion shows that a kept result is not inverted a second time. The byte changes use XOR
    // with a nonzero value, so they always alter the byte; the last one flips a single low bit at
    // the very end. With no sharpening, a change below restarts at the tone.
    const Change changes[] = {
        { "the first render", [] {}, 1.0f, true, true, true },
        { "nothing", [] {}, 1.0f, false, false, false },
        { "the opacity", [&] { layer.layerOpacity = 0.8f; }, 1.0f, false, false, false },
        { "the brightness", [&] { layer.brightness = -0.3f; }, 1.0f, false, true, true },
        { "the saturation", [&] { layer.saturation = 0.8f; }, 1.0f, false, false, true },
        { "the inversion", [&] { layer.inverse = true; }, 1.0f, false, false, true },
        { "nothing after the inversion", [] {}, 1.0f, false, false, false },
        { "the fringe", [&] { layer.prismal = 0.6f; }, 1.0f, false, false, true },
        { "the contrast", [&] { layer.contrast = 0.35f; }, 1.0f, false, true, true },
        { "the contrast to a flattening", [&] { layer.contrast = -0.2f; }, 1.0f, false, true, true },
        { "one byte below", [&] { below.getPixels()[4 * 40 + 2] ^= 0x55; }, 1.0f, true, true, true },
        { "the last byte below", [&] { below.getPixels()[below.getByteCount() - 1] ^= 1; }, 1.0f, true, true, true },
        { "the sharpness", [&] { layer.sharpness = 0.25f; }, 1.0f, true, true, true },
        { "the scale", [] {}, 0.5f, true, true, true },
        { "no sharpening", [&] { layer.sharpness = 0.0f; }, 0.5f, false, true, true },
        { "nothing without sharpening", [] {}, 0.5f, false, false, false },
        { "one byte below without sharpening", [&] { below.getPixels()[7] ^= 0x10; }, 0.5f, false, true, true },
        { "the sharpening again", [&] { layer.sharpness = 0.25f; }, 0.5f, true, true, true },
    };
    for (const auto& c : changes)
    {
        SCOPED_TRACE (c.what);
        c.change();
        // Taken after the change and before the render, so that only this render's steps fall into
        // the differences.
        const auto sharpenings = count ("sharpen"), tones = count ("tone"), saturations = count ("saturate");
        const auto bytes = renderOver (layer, below, c.scale);
        EXPECT_EQ (count ("sharpen") - sharpenings, c.sharpensAgain ? 1 : 0);
        EXPECT_EQ (count ("tone") - tones, c.tonesAgain ? 1 : 0);
        EXPECT_EQ (count ("saturate") - saturations, c.finishesAgain ? 1 : 0);
        // Calls freshRender after the layer's render with the same scale; its steps go to another
        // layer's kernels and leave the recorder's counts alone.
        EXPECT_EQ (bytes, freshRender (c.scale));
    }

    // A full-size pass sharpens every time.
    LayerRenderContext context;
    // The same picture serves as both the current image and the base, so the layer works straight
    // on the unadjusted photo.
    context.current = context.base = &below;
    context.rectangle = SxKernelRect::ofSize (below.getWidth(), below.getHeight());
    // Asks the pass not to hold on to its in-between pictures. With nothing kept, the second pass
    // has to sharpen and tone anew although neither the settings nor the image changed.
    context.releaseIntermediates = true;
    for (int pass = 0; pass < 2; ++pass)
    {
        const auto sharpenings = count ("sharpen"), tones = count ("tone");
        // Marks the layer as changed, so the second call has to render instead of answering from
        // the first.
        layer.setDirty (true);
        layer.getRenderedImage (context);
        EXPECT_EQ (count ("sharpen") - sharpenings, 1);
        EXPECT_EQ (count ("tone") - tones, 1);
    }
    // A preview after it shows the settings of now.
    layer.brightness = 0.45f;
    // The brightness was changed after the full-size passes, so a preview that took up anything
    // kept from an earlier preview would differ from the fresh layer here.
    EXPECT_EQ (renderOver (layer, below, 0.5f), freshRender (0.5f));
}

// The recorder's changedOnly count goes up when the layer uses the form that sharpens only where
// the image changed. Each step changes the picture or the settings, renders, and checks both that
// count and the bytes against a layer with no history.
TEST (AdjustmentLayer, AChangeBelowAlongItsBordersIsSharpenedAgainOnlyWhereItReaches)
{
    // With and without a local contrast (whose tone goes to another picture),
    // a new band along the borders below, as a new edge makes, then changes
    // the kept sharpening cannot serve: a new tone with it, and the sharpness.
    TestAppComponent app;
    for (const float contrast : { 0.4f, -0.3f })
    {
        SCOPED_TRACE (contrast);
        auto below = makeTestPhoto (600, 400, 6);
        AdjustImageEffect layer;
        RecordingKernels recorder;
        layer.kernels = &recorder;
        apply (layer, { 0.1f, contrast, 0.3f, 0, 0.4f });
        // Uses the layer's settings of the moment, with the fringe at 0 as in the layer itself,
        // and renders over the same image below.
        auto fresh = [&] {
            AdjustImageEffect other;
            apply (other, { layer.brightness, layer.contrast, layer.saturation, 0, layer.sharpness });
            return renderOver (other, below, 1.0f);
        };
        // Alters one colour byte per pixel in a frame 24 pixels wide: on a picture of 600 x 400
        // that is x below 24 or from 576, and y below 24 or from 376. The salt changes the
        // pattern, so each call leaves the band different from the one before.
        auto newBand = [&] (int salt) {
            for (int y = 0; y < 400; ++y)
                for (int x = 0; x < 600; ++x)
                    if (x < 24 || y < 24 || x >= 576 || y >= 376)
                        below.getLinePointer (y)[(size_t) x * 4 + 1] ^= (uint8_t) (salt * 37 + x + y);
        };
        // Fills what the layer keeps. Without this render the first band would find no earlier
        // sharpening to build on and the first row could not take the changed-only form.
        renderOver (layer, below, 1.0f);
        struct Step
        {
            const char* what;
            std::function<void()> change;
            // False where a setting changes along with the band: the kept toned picture was made
            // with the old brightness, or the kept sharpening with the old sharpness, so unchanged
            // areas cannot be taken over either.
            bool onlyWhereChanged;
        };
        // A row that refuses the changed-only form is followed by one that uses it again, which
        // shows that the whole walk leaves something to build on. The whole-picture row still
        // counts as changed-only, because the layer calls that form and the form decides how much
        // to walk.
        const Step steps[] = {
            { "a new band", [&] { newBand (1); }, true },
            { "another band", [&] { newBand (2); }, true },
            { "a band and a new brightness", [&] { newBand (3); layer.brightness = -0.2f; }, false },
            { "a band after the new brightness", [&] { newBand (4); }, true },
            { "a band and a new sharpness", [&] { newBand (5); layer.sharpness = 0.7f; }, false },
            // The step itself then walks the whole picture.
            { "the whole picture", [&] { below.copyPixelsFrom (makeTestPhoto (600, 400, 7)); }, true },
            { "a band after the whole picture", [&] { newBand (6); }, true },
        };
        for (const auto& step : steps)
        {
            SCOPED_TRACE (step.what);
            step.change();
            // The counter runs on over the rows, so the step is judged by its growth during this
            // one render.
            const int before = recorder.changedOnly;
            const auto bytes = renderOver (layer, below, 1.0f);
            EXPECT_EQ (recorder.changedOnly - before, step.onlyWhereChanged ? 1 : 0);
            EXPECT_EQ (bytes, fresh());
        }
    }
}

// First checks that the layer scales the fringe's width with the render, then checks the CPU
// fringe itself pixel by pixel against the sampling formula.
TEST (AdjustmentLayer, TheFringeFollowsTheRenderScale)
{
    TestAppComponent app;
    auto below = makeTestPhoto (40, 30);
    for (float scale : { 1.0f, 0.5f })
    {
        AdjustImageEffect layer;
        RecordingKernels recorder;
        layer.kernels = &recorder;
        layer.prismal = 0.8f;
        renderOver (layer, below, scale);
        ASSERT_NE (recorder.find ("fringe"), nullptr);
        // The setting of 0.8 is passed as it is at full scale and as 0.4 at half scale, so a
        // preview shows the same fringe relative to its smaller picture.
        EXPECT_FLOAT_EQ (recorder.find ("fringe")->a, 0.8f * scale);
    }

    // Red is sampled at ((x + 2d) w / (w + 2d), ...), green at (x w / (w + 2d), ...);
    // blue and alpha stay.
    for (double d : { 4.0, 2.0, 0.3 })
    {
        SCOPED_TRACE (d);
        auto image = SxImageRgbaBytes (below);
        // Works in place on a copy, which keeps the untouched picture at hand as the source for
        // the expected samples.
        sx::support::cpuColourFringe (image, d);
        const int w = below.getWidth(), h = below.getHeight();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                const auto got = image.getPixel (x, y), src = below.getPixel (x, y);
                // Both channels are read from a picture stretched by 2d, red from a point shifted
                // by 2d. With w = 40 and d = 4 the factor is 40/48: at x = 0 red comes from 8 *
                // 40/48 = 6.67 and green from 0, while at x = 39 green comes from 32.5.
                const auto red = below.sampleInterpolated (1, (float) ((x + 2 * d) * w / (w + 2 * d)),
                                                           (float) ((y + 2 * d) * h / (h + 2 * d)));
                const auto green = below.sampleInterpolated (1, (float) (x * w / (w + 2 * d)), (float) (y * h / (h + 2 * d)));
                // Red and green are interpolated, so a rounding difference of one level is let
                // through; blue and alpha are not resampled and have to match exactly.
                ASSERT_NEAR (sx::wordRed (got), sx::wordRed (red), 1) << x << "," << y;
                ASSERT_NEAR (sx::wordGreen (got), sx::wordGreen (green), 1) << x << "," << y;
                ASSERT_EQ (sx::wordBlue (got), sx::wordBlue (src));
                ASSERT_EQ (sx::wordAlpha (got), sx::wordAlpha (src));
            }
    }
}

// Takes one set of settings through a repeated render, a save and load into a second layer, and
// then a load of numbers no user setting could produce.
TEST (AdjustmentLayer, SameSettingsSameBytesAndBadStoredNumbers)
{
    TestAppComponent app;
    auto below = makeTestPhoto (31, 17);
    AdjustImageEffect a;
    apply (a, { 0.2f, 0.4f, -0.3f, 0.6f, 0.3f, true });
    const auto first = renderOver (a, below, 0.7f);
    // The second render may answer from the kept steps, so this checks that answering from them
    // gives the bytes of the first run.
    EXPECT_EQ (renderOver (a, below, 0.7f), first);

    SxPropertySet set;
    a.saveParameters (set, nullptr, 0);
    AdjustImageEffect b;
    b.loadParameters (set, nullptr, 0);
    EXPECT_EQ (renderOver (b, below, 0.7f), first);

    // Replaces three stored values in the set that was just saved; the others keep their good
    // numbers.
    set.setValue ("brightness", "nan");
    set.setValue ("contrast", "inf");
    set.setValue ("prismal", "7");
    b.loadParameters (set, nullptr, 0);
    // The layer held 0.2 and 0.4 from the good load, so 0 here means a value that is not finite is
    // replaced, not merely ignored. The finite 7 is instead limited to the upper end, 1.
    EXPECT_EQ (b.brightness, 0.0f);
    EXPECT_EQ (b.contrast, 0.0f);
    EXPECT_EQ (b.prismal, 1.0f);

    // One-pixel-wide and one-pixel-high pictures go through the layer with sharpening, inversion
    // and the full fringe of 1 still set. Only the size of the result is checked: four bytes for
    // each pixel.
    for (auto [w, h] : { std::pair { 1, 1 }, std::pair { 1, 9 }, std::pair { 6, 1 } })
    {
        auto thin = makeTestPhoto (w, h);
        EXPECT_EQ (renderOver (b, thin, 1.0f).size(), (size_t) w * (size_t) h * 4);
    }
}

// Runs the same step on a copy for the CPU and a copy for the GPU. A runner that returns false
// gave no picture to compare, so its comparison is left out and the test still passes.
TEST (AdjustmentLayer, CpuFormsStayCloseToTheRunners)
{
    for (auto [w, h] : { std::pair { 64, 48 }, std::pair { 33, 20 } })
    {
        SCOPED_TRACE (w);
        const auto photo = makeTestPhoto (w, h, 3);
        {
            SxImageRgbaBytes cpu (photo), gpu (photo);
            sx::support::cpuSaturate (cpu, 0.6f);
            // The setting of 0.6 becomes a factor of 1 + 0.99 * 0.6 = 1.594 for the runner;
            // cpuSaturate takes the setting itself and has to apply the same rule.
            if (runSaturateContrastGammaFilter (gpu, 1.0f + 0.99f * 0.6f, 0.0f, 0.0f, sx::support::saturationWeights))
            {
                EXPECT_LE (maxByteDifference (bytesOf (cpu), bytesOf (gpu)), 1);
            }
        }
        {
            SxImageRgbaBytes cpu (photo), gpu (photo);
            sx::support::cpuSharpenLightness (cpu, 2.5f, 0.5f);
            // Makes sure the CPU step did something at all, also when no GPU result is there to
            // compare. The limit of 20 levels below is loose enough that a picture left untouched
            // might otherwise go unnoticed.
            EXPECT_NE (bytesOf (cpu), bytesOf (photo));
            // The GPU's 8-bit Lab round trip alone loses up to 18 levels.
            if (runLabUnsharpMaskFilter (gpu, 2.5f, 0.5f, 0.0f, 0.0f))
            {
                // Inside: the two blurs treat the picture's border differently.
                int worst = 0;
                // Leaves out a margin of 5 pixels, twice the radius of 2.5, on each side. The
                // smaller picture of 33 x 20 still has 23 x 10 pixels to compare.
                for (int y = 5; y < h - 5; ++y)
                    for (int x = 5; x < w - 5; ++x)
                        for (int shift : { 8, 16, 24 })
                            worst = std::max (worst, std::abs ((int) ((cpu.getPixel (x, y) >> shift) & 255)
                                                               - (int) ((gpu.getPixel (x, y) >> shift) & 255)));
                EXPECT_LE (worst, 20);
            }
        }
    }
}

// Compares the forms that work in strips with references that take the whole picture, byte for
// byte. No tolerance is given, so a seam between two strips shows as a failure.
TEST (SupportKernels, StripFormsEqualTheWholePictureReferences)
{
    // Large enough for several strips, odd on both sides.
    const auto photo = makeTestPhoto (703, 211, 11);
    const auto lookup = makeTestPhoto (512, 512, 5);
    const auto src = bytesOf (photo);

    SxImageRgbaBytes a (photo);
    sx::support::cpuLookup (a, lookup, 0.55f);
    EXPECT_EQ (bytesOf (a), sx::gpu::referenceLookup (src, bytesOf (lookup), 0.55f));

    // Saturation over random bytes, alpha included.
    SxImageRgbaBytes noise (97, 53);
    // A fixed seed, so a failure comes back with the same bytes on the next run.
    juce::Random random (99);
    for (size_t i = 0; i < noise.getByteCount(); ++i)
        noise.getPixels()[i] = (uint8_t) random.nextInt (256);
    // And a lattice of every fifth value of each channel, 255 included.
    SxImageRgbaBytes colours (52 * 52, 52);
    // 52 levels in steps of 5 run from 0 to 51 * 5 = 255. Red picks the row and green and blue
    // together the column, g * 52 + b, so each combination has its own pixel. The alpha byte
    // follows g, which would show a step that lost or overwrote it.
    for (int r = 0; r < 52; ++r)
        for (int g = 0; g < 52; ++g)
            for (int b = 0; b < 52; ++b)
                colours.setPixel (sx::makePixelWord ((uint8_t) g, (uint8_t) (r * 5), (uint8_t) (g * 5), (uint8_t) (b * 5)),
                                  g * 52 + b, r);
    // The photo is const and the other two are not; the casts give the list one pointer type,
    // which the loop needs to deduce it.
    for (const SxImageRgbaBytes* picture : { &photo, (const SxImageRgbaBytes*) &noise, (const SxImageRgbaBytes*) &colours })
        for (float saturation : { -1.0f, -0.4f, 0.0f, 0.37f, 1.0f })
        {
            SxImageRgbaBytes b (*picture);
            sx::support::cpuSaturate (b, saturation);
            // The setting turns into the reference's factor as 1 + 0.99 * saturation: -1 gives
            // 0.01, just short of grey, 0 gives 1 and leaves the colours, and 1 gives 1.99.
            EXPECT_EQ (bytesOf (b), sx::gpu::referenceSaturateContrastGamma (bytesOf (*picture), 1.0f + 0.99f * saturation,
                                                                              1.0f, 1.0f, 0.2125f, 0.7154f, 0.0721f))
                << saturation;
        }

    // Sharpening: the Lab round trip, the core blur of the lightness, and back.
    SxImageRgbaBytes c (photo);
    sx::support::cpuSharpenLightness (c, 3.0f, 0.4f);
    const auto lab = sx::gpu::referenceRgbToLab (src);
    SxImageRgbaBytes labImage (703, 211), blurred (703, 211);
    std::memcpy (labImage.getPixels(), lab.data(), lab.size());
    // The amount is written as a float and then widened, to give the core blur the very number
    // cpuSharpenLightness gets. A plain 0.4 is a slightly different double and could round a byte
    // the other way.
    gaussianBlur (blurred, labImage, 3.0, (double) 0.4f);
    auto mixed = lab;
    // Takes only the second byte of each pixel, the lightness, from the blurred picture. Alpha in
    // byte 0 and the two colour bytes after the lightness stay as the conversion gave them,
    // although the core blur ran over the whole picture.
    for (size_t i = 1; i < mixed.size(); i += 4)
        mixed[i] = blurred.getPixels()[i];
    EXPECT_EQ (bytesOf (c), sx::gpu::referenceLabToRgb (mixed));

    // The conversions over a lattice of every channel value (stride 3 and the ends).
    std::vector<int> levels;
    for (int v = 0; v < 256; v += 3)
        levels.push_back (v);
    levels.push_back (255);
    const int n = (int) levels.size();
    // One row for each level of the first colour byte, and n * n columns for the pairs of the
    // other two. The same bytes are then read once as Lab and once as RGB, so one lattice serves
    // both conversions.
    SxImageRgbaBytes lattice (n * n, n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            for (int k = 0; k < n; ++k)
                lattice.setPixel (sx::makePixelWord ((uint8_t) (j * 7), (uint8_t) levels[(size_t) i],
                                                     (uint8_t) levels[(size_t) j], (uint8_t) levels[(size_t) k]),
                                  j * n + k, i);
    SxImageRgbaBytes converted (n * n, n);
    sx::support::labToRgb (lattice, converted);
    EXPECT_EQ (bytesOf (converted), sx::gpu::referenceLabToRgb (bytesOf (lattice)));
    sx::support::rgbToLab (lattice, converted);
    EXPECT_EQ (bytesOf (converted), sx::gpu::referenceRgbToLab (bytesOf (lattice)));

    // The fringe in strips against one thread.
    SxImageRgbaBytes d (photo), e (photo);
    sx::support::cpuColourFringe (d, 3.7);
    // Limits the second run to one thread. The limit stays in force for whatever runs next, which
    // is why it is set back to 0 right after the call.
    sx::setStripThreadLimit (1);
    sx::support::cpuColourFringe (e, 3.7);
    sx::setStripThreadLimit (0);
    EXPECT_EQ (bytesOf (d), bytesOf (e));
}

// Gives each blue its own row and each pair of red and green its own column, then compares the CPU
// lookup with the reference at several strengths.
TEST (SupportKernels, TheLookupEqualsTheReferenceOverEveryBlue)
{
    // Every blue with red and green in steps of 5 and next to the ends, through
    // a lookup of random bytes: every tile, the clamped texel edges and the weights.
    std::vector<int> levels { 1, 254, 255 };
    for (int v = 0; v < 256; v += 5)
        levels.push_back (v);
    const int n = (int) levels.size();
    // With 55 entries in levels the picture is 55 * 55 = 3025 pixels wide and 256 high.
    SxImageRgbaBytes picture (n * n, 256), lookup (512, 512);
    for (int b = 0; b < 256; ++b)
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                picture.setPixel (sx::makePixelWord ((uint8_t) (i * 11 + j), (uint8_t) levels[(size_t) i],
                                                     (uint8_t) levels[(size_t) j], (uint8_t) b),
                                  i * n + j, b);
    juce::Random random (7);
    for (size_t i = 0; i < lookup.getByteCount(); ++i)
        lookup.getPixels()[i] = (uint8_t) random.nextInt (256);
    const auto src = bytesOf (picture);
    // 1.7 lies past the range on purpose. The reference is given the clamped strength and the CPU
    // form the raw one, so cpuLookup has to limit it itself and produce what a strength of 1 does.
    for (float strength : { 0.0f, 0.3f, 1.0f, 1.7f })
    {
        SxImageRgbaBytes toned (picture);
        sx::support::cpuLookup (toned, lookup, strength);
        EXPECT_EQ (bytesOf (toned), sx::gpu::referenceLookup (src, bytesOf (lookup), std::clamp (strength, 0.0f, 1.0f)))
            << strength;
    }
}

// Builds the expected picture the long way: convert to Lab, blur the whole Lab picture, take over
// the blurred lightness alone, and convert back. The kernel's own result has to equal that
// exactly.
TEST (SupportKernels, TheLightnessSharpeningEqualsTheCoreBlurOfTheLabPicture)
{
    // Pictures narrower and shorter than the taps, radii on both sides of the
    // box form's 10, amounts that blur, sharpen and saturate the bytes.
    struct Case
    {
        int w, h;
        float radius, amount;
    } const cases[] = { { 1, 1, 3.0f, 0.4f },   { 5, 40, 3.2f, 0.2f },  { 40, 5, 3.2f, -0.6f }, { 61, 47, 0.4f, 1.0f },
                        { 61, 47, 9.9f, 0.3f }, { 61, 47, 12.0f, 0.3f }, { 97, 33, -4.0f, 2.5f }, { 64, 48, 3.1f, -1.0f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.w) + "x" + std::to_string (c.h) + " r " + std::to_string (c.radius));
        const auto photo = makeTestPhoto (c.w, c.h, c.w + c.h);
        SxImageRgbaBytes got (photo);
        sx::support::cpuSharpenLightness (got, c.radius, c.amount);
        const auto lab = sx::gpu::referenceRgbToLab (bytesOf (photo));
        SxImageRgbaBytes labImage (c.w, c.h), blurred (c.w, c.h);
        std::memcpy (labImage.getPixels(), lab.data(), lab.size());
        gaussianBlur (blurred, labImage, c.radius, (double) c.amount);
        auto mixed = lab;
        // Starts at byte 1 and steps by 4, so only the lightness is replaced; the blurred colour
        // and alpha bytes are thrown away.
        for (size_t i = 1; i < mixed.size(); i += 4)
            mixed[i] = blurred.getPixels()[i];
        EXPECT_EQ (bytesOf (got), sx::gpu::referenceLabToRgb (mixed));
    }
}

// The expected pictures come from separate passes: sharpen, then the reference contrast curve,
// then the saturation. The one-walk forms have to give the same bytes for each of the pictures
// they fill.
TEST (SupportKernels, SharpeningAndToningInOneWalkEqualsTheTwoSteps)
{
    // Odd and vector-unfriendly widths, brightness both ways and none, a
    // flattening curve, a radius past the box form's 10 and an amount of 0
    // (both taken by the plain steps), and the tone written over the sharpening;
    // the saturation (by the brightness's number) after them.
    struct Case
    {
        int w, h;
        float radius, amount, brightness, flatten;
        // Passes one picture as both outputs, so the toned rows replace the sharpened ones while
        // the walk goes on. A row written before a later row has finished reading it would show in
        // the result.
        bool inPlace;
    } const cases[] = { { 1, 1, 3.0f, 0.4f, 0.1f, 0.0f, false },       { 7, 40, 3.2f, 0.2f, -0.3f, -0.5f, false },
                        { 61, 47, 3.18f, 0.13f, 0.044f, 0.0f, false }, { 61, 47, 3.18f, -0.6f, 0.0f, -0.74f, true },
                        { 97, 33, 12.0f, 0.3f, 0.2f, 0.0f, false },    { 33, 9, 2.0f, 0.0f, 0.4f, -0.1f, false },
                        { 130, 21, 1.0f, 1.0f, -1.0f, 0.0f, true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.w) + "x" + std::to_string (c.h) + " r " + std::to_string (c.radius) + " b "
                      + std::to_string (c.brightness));
        const auto photo = makeTestPhoto (c.w, c.h, 3 * c.w + c.h);
        SxImageRgbaBytes sharpened (c.w, c.h), expected (c.w, c.h);
        sx::support::cpuSharpenLightness (photo, sharpened, c.radius, c.amount);
        sx::reference::applyContrastCurve (expected, sharpened, nullptr, c.brightness, c.flatten);

        SxImageRgbaBytes gotSharpened (c.w, c.h), gotToned (c.w, c.h);
        sx::support::cpuSharpenAndTone (photo, gotSharpened, c.inPlace ? gotSharpened : gotToned, c.radius, c.amount,
                                        c.brightness, c.flatten);
        // With a shared output the sharpened picture no longer exists after the call, so it can be
        // compared only when the outputs are apart.
        if (! c.inPlace)
        {
            EXPECT_EQ (bytesOf (gotSharpened), bytesOf (sharpened));
        }
        EXPECT_EQ (bytesOf (c.inPlace ? gotSharpened : gotToned), bytesOf (expected));

        // And saturated from each toned row in the same walk.
        SxImageRgbaBytes saturated (c.w, c.h), gotSaturated (c.w, c.h);
        // Uses the brightness as the saturation too, which spares the table another column and
        // still covers values from -1 to 0.4.
        sx::support::cpuSaturate (expected, saturated, c.brightness);
        // Always gets separate outputs, also in the rows that shared them above. The toned picture
        // is checked again because this is another walk than cpuSharpenAndTone.
        sx::support::cpuSharpenToneAndSaturate (photo, gotSharpened, gotToned, gotSaturated, c.radius, c.amount,
                                                c.brightness, c.flatten, c.brightness);
        EXPECT_EQ (bytesOf (gotToned), bytesOf (expected));
        EXPECT_EQ (bytesOf (gotSaturated), bytesOf (saturated));
    }
}

// Each case runs three updates on the same kept pictures: a whole walk that fills them, one for
// the case's changes, and one for a further pixel. After each, the sharpened and toned pictures
// must equal those of cpuSharpenAndTone run over the whole image.
TEST (SupportKernels, SharpeningOnlyWhereTheImageChangedEqualsTheWholeWalk)
{
    // 250 x 170: the last column and row of blocks are cut short. Changes at
    // the corners, beside a block's edge, in the middle and in bands along the
    // borders (a new edge below), at radii whose reach is one and two blocks;
    // then one more pixel elsewhere, formed from the Lab the first kept.
    using Change = std::function<bool (int x, int y)>;
    struct Case
    {
        const char* what;
        Change changed;
        float radius, amount;
        // The strip thread limits to run the case under. The bands and the frame touch many
        // blocks, so they are repeated with several limits to show that the result does not hang
        // on how the work is divided.
        std::vector<int> limits;
    };
    const Case cases[] = {
        { "a middle pixel", [] (int x, int y) { return x == 125 && y == 85; }, 3.18f, 0.13f, { 0 } },
        { "the first pixel", [] (int x, int y) { return x == 0 && y == 0; }, 3.18f, -0.6f, { 0 } },
        { "the last pixel", [] (int x, int y) { return x == 249 && y == 169; }, 9.5f, 0.4f, { 0 } },
        { "beside a block's edge", [] (int x, int y) { return x == 15 && y == 16; }, 1.0f, 1.0f, { 0 } },
        { "a band on the left", [] (int x, int) { return x < 20; }, 3.18f, 0.13f, { 1, 2, 3, 4, 0 } },
        { "bands at the top and bottom", [] (int, int y) { return y < 12 || y >= 160; }, 9.5f, -0.3f, { 1, 3, 0 } },
        { "a frame", [] (int x, int y) { return x < 9 || y < 9 || x >= 241 || y >= 161; }, 3.18f, 0.2f, { 1, 4, 0 } },
    };
    const float brightness = 0.12f, flatten = -0.2f;
    const auto before = makeTestPhoto (250, 170, 8);
    // The reference here is the one-walk form, which the test before this one compares with the
    // separate steps. It forms its pictures from nothing each time, so an old pixel left in the
    // kept ones cannot hide.
    auto expectWholeWalk = [&] (const SxImageRgbaBytes& source, const SxImageRgbaBytes& sharpened,
                                const SxImageRgbaBytes& toned, float radius, float amount) {
        SxImageRgbaBytes expectedSharpened (250, 170), expectedToned (250, 170);
        sx::support::cpuSharpenAndTone (source, expectedSharpened, expectedToned, radius, amount, brightness, flatten);
        EXPECT_EQ (bytesOf (sharpened), bytesOf (expectedSharpened));
        EXPECT_EQ (bytesOf (toned), bytesOf (expectedToned));
    };
    for (const auto& c : cases)
        for (int limit : c.limits)
        {
            SCOPED_TRACE (std::string (c.what) + ", thread limit " + std::to_string (limit));
            sx::setStripThreadLimit (limit);
            auto after = before;
            // Blocks are 16 x 16, so 250 x 170 needs 16 columns and 11 rows, the last of each only
            // 10 pixels across. The flag index is row * 16 + column: pixel (125, 85) lies in
            // column 7 of row 5, flag 87, and the last pixel (249, 169) in flag 175.
            std::vector<uint8_t> expectedFlags (16 * 11, 0);
            for (int y = 0; y < 170; ++y)
                for (int x = 0; x < 250; ++x)
                    if (c.changed (x, y))
                    {
                        // XOR with a nonzero value always alters the byte, so each pixel picked by
                        // the case truly differs and its block has to be flagged.
                        after.getLinePointer (y)[(size_t) x * 4 + 2] ^= 0x5a;
                        expectedFlags[(size_t) (y / 16) * 16 + (size_t) (x / 16)] = 1;
                    }

            // Without a kept Lab the whole walk runs, and keeps it.
            auto kept = before;
            sx::support::ChangedBlocks changed;
            // The kept picture equals the new one, so there is nothing to take and the call
            // returns false.
            EXPECT_FALSE (sx::support::takeChangedBlocks (kept, before, changed));
            // These two pictures and the Lab are carried from call to call. The changed-only form
            // rewrites just the parts the changes reach, so the rest of them must still hold the
            // result for the previous image.
            SxImageRgbaBytes sharpened (250, 170), toned (250, 170);
            sx::support::SharpenedLab lab;
            ASSERT_TRUE (sx::support::cpuSharpenAndToneWhereChanged (before, changed, sharpened, toned, c.radius,
                                                                     c.amount, brightness, flatten, lab));
            EXPECT_TRUE (lab.valid);
            expectWholeWalk (before, sharpened, toned, c.radius, c.amount);

            ASSERT_TRUE (sx::support::takeChangedBlocks (kept, after, changed));
            // Taking the changes also brings the kept picture up to the new image. The next call
            // then reports only what changed since this one; otherwise old changes would be
            // flagged again.
            EXPECT_EQ (bytesOf (kept), bytesOf (after));
            EXPECT_EQ (changed.columns, 16);
            EXPECT_EQ (changed.rows, 11);
            EXPECT_EQ (changed.flags, expectedFlags);
            ASSERT_TRUE (sx::support::cpuSharpenAndToneWhereChanged (after, changed, sharpened, toned, c.radius,
                                                                     c.amount, brightness, flatten, lab));
            expectWholeWalk (after, sharpened, toned, c.radius, c.amount);

            auto again = after;
            // Pixel (201, 60) lies in column 12 of row 3, outside the areas changed above. Only
            // its block is new to the kept picture now, so its surroundings have to come from the
            // Lab the earlier calls left behind.
            again.getLinePointer (60)[201 * 4 + 3] ^= 0x77;
            ASSERT_TRUE (sx::support::takeChangedBlocks (kept, again, changed));
            ASSERT_TRUE (sx::support::cpuSharpenAndToneWhereChanged (again, changed, sharpened, toned, c.radius,
                                                                     c.amount, brightness, flatten, lab));
            expectWholeWalk (again, sharpened, toned, c.radius, c.amount);
        }
    // Puts back the limit the loop changed, before the remaining checks and any later test run.
    sx::setStripThreadLimit (0);

    // Most of the picture changed: the whole walk.
    auto kept = before;
    sx::support::ChangedBlocks changed;
    const auto other = makeTestPhoto (250, 170, 9);
    SxImageRgbaBytes sharpened (250, 170), toned (250, 170);
    sx::support::SharpenedLab lab;
    // Starts a new chain with its own kept picture, Lab and outputs; the call is expected to find
    // no change, and the walk after it fills the outputs.
    EXPECT_FALSE (sx::support::takeChangedBlocks (kept, before, changed));
    ASSERT_TRUE (sx::support::cpuSharpenAndToneWhereChanged (before, changed, sharpened, toned, 3.18f, 0.13f,
                                                             brightness, flatten, lab));
    ASSERT_TRUE (sx::support::takeChangedBlocks (kept, other, changed));
    // Still returns true, as the pictures were brought up to date; how much of the image it walked
    // makes no difference to the caller.
    ASSERT_TRUE (sx::support::cpuSharpenAndToneWhereChanged (other, changed, sharpened, toned, 3.18f, 0.13f,
                                                             brightness, flatten, lab));
    expectWholeWalk (other, sharpened, toned, 3.18f, 0.13f);

    // Where the whole walk would not be sharpenAndTone's form it refuses,
    // writes nothing and keeps no Lab: a radius past the box form's, the tone
    // written over the sharpening.
    const auto sharpenedBytes = bytesOf (sharpened), tonedBytes = bytesOf (toned);
    auto one = other;
    one.getLinePointer (85)[125 * 4 + 1] ^= 1;
    ASSERT_TRUE (sx::support::takeChangedBlocks (kept, one, changed));
    // False tells the caller to do the step another way. The Lab is marked invalid along with it,
    // because it still belongs to the image before this change and a later changed-only call must
    // not build on it.
    EXPECT_FALSE (sx::support::cpuSharpenAndToneWhereChanged (one, changed, sharpened, toned, 12.0f, 0.13f,
                                                              brightness, flatten, lab));
    EXPECT_FALSE (lab.valid);
    // The same picture is given for both outputs, at a radius that was accepted above, so the
    // shared output alone is the reason to refuse.
    EXPECT_FALSE (sx::support::cpuSharpenAndToneWhereChanged (one, changed, sharpened, sharpened, 3.18f, 0.13f,
                                                              brightness, flatten, lab));
    EXPECT_EQ (bytesOf (sharpened), sharpenedBytes);
    EXPECT_EQ (bytesOf (toned), tonedBytes);
}

// Runs the local contrast twice for each case, once in place with a scratch picture and once from
// one picture into another, and compares both with the core fast blur.
TEST (SupportKernels, TheLocalContrastEqualsTheCoreFastBlurWithAnyScratch)
{
    // Radii small and beyond the picture, amounts that sharpen, blur and
    // overshoot, a scratch picture of the wrong size, and windows too large
    // for the whole-number sums (odd and even widths).
    struct Case
    {
        int w, h;
        float radius, amount;
        bool fittingScratch;
    } const cases[] = { { 61, 47, 2.0f, 0.3f, true },      { 61, 47, 152.0f, 0.05f, true },
                        { 97, 13, 7.5f, 2.7f, true },      { 1, 1, 40.0f, 0.5f, true },
                        { 33, 20, 5.0f, -0.8f, true },     { 33, 20, 5.0f, 0.4f, false },
                        { 33, 20, 0.2f, 0.4f, true },      { 33, 20, 5.0f, 0.0f, true },
                        { 301, 289, 140.0f, 0.05f, true }, { 300, 290, 140.0f, 0.9f, true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.w) + "x" + std::to_string (c.h) + " r " + std::to_string (c.radius));
        const auto photo = makeTestPhoto (c.w, c.h, c.w * 3 + c.h);
        // A scratch picture only 3 pixels wide does not fit the photo. The result has to be the
        // same as with a fitting one, so a caller may hand over whatever scratch it still has.
        SxImageRgbaBytes got (photo), expected (photo), scratch (c.fittingScratch ? c.w : 3, c.h);
        sx::support::SupportKernels().localContrast (got, scratch, c.radius, c.amount);
        // Source and destination are the same picture here, matching the in-place call it is
        // compared with.
        fastBlur (expected, expected, c.radius, c.amount);
        EXPECT_EQ (bytesOf (got), bytesOf (expected));
        // Into another picture, each run of rows combined as soon as it is blurred.
        SxImageRgbaBytes apart (c.w, c.h);
        sx::support::SupportKernels().localContrastFrom (photo, apart, c.radius, c.amount);
        EXPECT_EQ (bytesOf (apart), bytesOf (expected));
    }
}

// Compares the joined walk with fastBlur followed by cpuSaturate, then repeats it with the extra
// work of laying the result over an image below. The return value tells whether that laying was
// done, not whether the contrast and saturation worked.
TEST (SupportKernels, ContrastingAndSaturatingInOneWalkEqualsTheTwoSteps)
{
    // Windows within and past the whole-number sums, a radius whose blur only
    // copies and an amount of 0 (both saturated in a pass of their own), and
    // saturations that grey, keep and push the colours.
    struct Case
    {
        int w, h;
        float radius, amount, saturation;
    } const cases[] = { { 61, 47, 2.0f, 0.3f, 0.5f },  { 301, 289, 140.0f, 0.05f, 0.0017f },
                        { 97, 13, 7.5f, 0.9f, -1.0f }, { 33, 20, 0.2f, 0.4f, 0.3f },
                        { 33, 20, 5.0f, 0.0f, 1.0f },  { 1, 1, 40.0f, 0.5f, 0.8f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.w) + "x" + std::to_string (c.h) + " r " + std::to_string (c.radius));
        const auto photo = makeTestPhoto (c.w, c.h, c.w + 5 * c.h);
        SxImageRgbaBytes contrasted (c.w, c.h), expected (c.w, c.h);
        fastBlur (contrasted, photo, c.radius, c.amount);
        sx::support::cpuSaturate (contrasted, expected, c.saturation);

        SxImageRgbaBytes gotContrasted (c.w, c.h), gotSaturated (c.w, c.h);
        // No laying is asked for, so the call returns false although both pictures are complete,
        // as the next two checks show.
        EXPECT_FALSE (sx::support::cpuLocalContrastAndSaturate (photo, gotContrasted, gotSaturated, c.radius, c.amount,
                                                                c.saturation));
        EXPECT_EQ (bytesOf (gotContrasted), bytesOf (contrasted));
        EXPECT_EQ (bytesOf (gotSaturated), bytesOf (expected));

        // Laid over an image below in the same walk, as the layer's blend lays it.
        const auto below = makeTestPhoto (c.w, c.h, 7 * c.w + c.h);
        for (float opacity : { 1.0f, 0.45f })
        {
            SxImageRgbaBytes laid (c.w, c.h), expectedLaid (c.w, c.h);
            // The expected laying is composited row by row from the finished saturated picture, so
            // the rows laid during the walk must already hold their final values.
            for (int y = 0; y < c.h; ++y)
                sx::compositeRowOverOnto (expectedLaid.getLinePointer (y), below.getLinePointer (y),
                                          expected.getLinePointer (y), c.w, opacity);
            // Holds pointers to the image below and the destination, so both have to stay alive
            // until the call returns.
            const sx::support::ResultLaying laying { &below, &laid, opacity };
            EXPECT_TRUE (sx::support::cpuLocalContrastAndSaturate (photo, gotContrasted, gotSaturated, c.radius,
                                                                   c.amount, c.saturation, &laying));
            // The saturated picture is still filled without the image below mixed in. That lets it
            // be laid again at another opacity without repeating the contrast or the saturation.
            EXPECT_EQ (bytesOf (gotSaturated), bytesOf (expected));
            EXPECT_EQ (bytesOf (laid), bytesOf (expectedLaid)) << "opacity " << opacity;
        }
        // A picture of another size is not laid into.
        SxImageRgbaBytes wider (c.w + 1, c.h);
        const sx::support::ResultLaying wrong { &below, &wider, 1.0f };
        // One column too many is enough for the laying to be turned down. On false the caller
        // still has to lay the result itself.
        EXPECT_FALSE (sx::support::cpuLocalContrastAndSaturate (photo, gotContrasted, gotSaturated, c.radius, c.amount,
                                                                c.saturation, &wrong));
    }
}

// Each width leaves a different number of pixels over after the vector steps: 17 is one past a
// step of 16, 15 is one short of it, and 1 and 3 never fill a step of 4.
TEST (SupportKernels, LabToRgbEqualsTheReferenceOverRowsOfAnyLength)
{
    // Row lengths on both sides of the vector steps (4 and 16 pixels), over
    // the Lab bytes' ends and random ones.
    std::mt19937 random (59);
    for (int w : { 1, 3, 4, 5, 15, 16, 17, 31, 33, 1301 })
    {
        SxImageRgbaBytes lab (w, 3), rgb (w, 3);
        auto* p = lab.getPixels();
        for (int i = 0; i < w * 3; ++i, p += 4)
            for (int c = 0; c < 4; ++c)
                p[c] = i % 7 == 0 ? 0 : i % 7 == 1 ? 255 : (uint8_t) (random() % 256);
        sx::support::labToRgb (lab, rgb);
        EXPECT_EQ (bytesOf (rgb), sx::gpu::referenceLabToRgb (bytesOf (lab))) << w;
    }
}

// Sixteen pictures of 1024 x 1024 cover the 2^24 colours. For each picture both directions are
// converted and compared with the reference, and the mismatches are counted over all the pictures.
TEST (SupportKernels, LabConversionsEqualTheReferenceForEveryColour)
{
    // Every 8-bit colour, 2^20 at a time, through both conversions: the three
    // bytes are read as R, G, B one way and as L, a, b the other.
    constexpr int side = 1024;
    SxImageRgbaBytes picture (side, side), converted (side, side);
    std::vector<uint8_t> expected (picture.getByteCount());
    size_t labDiffer = 0, rgbDiffer = 0;
    for (uint32_t chunk = 0; chunk < 16; ++chunk)
    {
        auto* p = picture.getPixels();
        for (uint32_t i = 0; i < side * side; ++i, p += 4)
        {
            // The chunk gives the top four bits and the pixel's index the lower twenty, so no
            // colour comes twice. For chunk 3 and i = 5 the colour is 0x300005: bytes 1 to 3 are
            // 0x30, 0 and 5, and byte 0, which takes the low byte of seven times the colour, is
            // 35.
            const uint32_t colour = (chunk << 20) | i;
            p[0] = (uint8_t) (colour * 7u);
            p[1] = (uint8_t) (colour >> 16);
            p[2] = (uint8_t) (colour >> 8);
            p[3] = (uint8_t) colour;
        }
        const auto input = bytesOf (picture);
        for (bool toLab : { true, false })
        {
            // The plain per-pixel reference, in row slices on the pool so the walk stays short.
            sx::parallelRows (0, side, 16, [&] (int first, int end)
            {
                // Byte positions of the rows from first up to but not including end. Each run
                // copies its result into its own stretch of expected, so the runs need no lock
                // between them.
                const size_t from = (size_t) first * side * 4, to = (size_t) end * side * 4;
                const std::vector<uint8_t> slice (input.begin() + (long) from, input.begin() + (long) to);
                const auto out = toLab ? sx::gpu::referenceRgbToLab (slice) : sx::gpu::referenceLabToRgb (slice);
                std::copy (out.begin(), out.end(), expected.begin() + (long) from);
            });
            if (toLab)
                sx::support::rgbToLab (picture, converted);
            else
                sx::support::labToRgb (picture, converted);
            const auto* c = converted.getPixels();
            for (size_t j = 0; j < expected.size(); j += 4)
                if (std::memcmp (c + j, expected.data() + j, 4) != 0)
                {
                    auto& differ = toLab ? labDiffer : rgbDiffer;
                    // Reports only the first mismatch of each direction with its three input
                    // bytes. A broken conversion could differ in millions of pixels, and a message
                    // for each would bury the one that helps; the totals are checked at the end.
                    if (differ++ == 0)
                        ADD_FAILURE() << (toLab ? "RGB to Lab" : "Lab to RGB") << " differs at "
                                      << (int) input[j + 1] << ' ' << (int) input[j + 2] << ' ' << (int) input[j + 3];
                }
        }
    }
    EXPECT_EQ (labDiffer, 0u);
    EXPECT_EQ (rgbDiffer, 0u);
}
