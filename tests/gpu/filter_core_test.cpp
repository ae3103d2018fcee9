/*
 * Drives the GPU filter classes on a real offscreen context and checks their pixels, locking,
 * uniforms, program cache and target ownership, then the plain text helpers beside them. In the
 * pixel tests, bytes go from randomPixels through an uploaded texture into a filter's framebuffer
 * and are read back for comparison with the input or a table. The GpuContext tests take the shared
 * context themselves, so a test that ends holding it has to call resetSharedGLContextUseCount to
 * let other threads have it. Filters and inputs give up their GL objects through releaseResources
 * while the context is still held.
 */
#include "tests/gpu/GpuTestSupport.h"

#include "core/SxClassName.h"
#include "core/SxImageRgbaBytes.h"
#include "layers/gpu/GPUImageTwoInputFilter.h"
#include "layers/gpu/GPUShaderText.h"
#include "layers/gpu/ProgramCache.h"

#include <condition_variable>
#include <mutex>
#include <thread>

using gputest::GpuTest;
using gputest::randomPixels;
using gputest::runFilter;

// Outside any namespace, as every filter class is: its cache key is its name.
class GPUImageCountingFilter : public GPUImageFilter
{
public:
    // The count goes up before the base call, so it records requests for a framebuffer, whether or
    // not the base succeeds.
    void createFramebuffer (GPUFrameSize size) override
    {
        ++framebuffersMade;
        GPUImageFilter::createFramebuffer (size);
    }

    int framebuffersMade = 0;
};

namespace
{
// Turns each colour byte b into 255 - b, so 51 becomes 204, and keeps alpha. swizzleIn and
// swizzleOut have to stay paired: the tests compare raw bytes, where alpha comes first.
const std::string invertFragment = sx::gpu::swizzlePrelude() +
    "varying highp vec2 textureCoordinate;\n"
    "uniform sampler2D inputImageTexture;\n"
    "void main()\n"
    "{\n"
    "    highp vec4 c = swizzleIn(texture2D(inputImageTexture, textureCoordinate));\n"
    "    gl_FragColor = swizzleOut(vec4(1.0 - c.rgb, c.a));\n"
    "}\n";

// A target that reports its own deletion to a counter outside itself, because nothing inside the
// object can be read once it is gone.
struct CountedTarget : GPUImageInput
{
    explicit CountedTarget (int& deletions) : deleted (deletions) {}
    ~CountedTarget() override { ++deleted; }
    void attachInputTexture (unsigned int texture, int) override { lastTexture = texture; }
    void releaseResources() override { ++releases; }
    // A reference, so the counter has to outlive the target.
    int& deleted;
    // Starts away from 0, so that being handed texture 0 can still be told from never being
    // attached.
    unsigned int lastTexture = 12345;
    int releases = 0;
};

// ASSERT_TRUE needs a function returning void and leaves only this helper: on a failure the
// calling test is marked failed but carries on.
void identity (GPUImageFilter& filter)
{
    ASSERT_TRUE (filter.initWithFragmentShader (sx::gpu::passthroughFragmentShader()));
}
} // namespace

//==============================================================================
TEST (GpuContext, MaxTextureSizeIsNeverBelow2048)
{
    // 2048 is a floor and no ceiling: 0 and 1024 are raised to it, 16384 passes through.
    EXPECT_EQ (clampMaxTextureSize (1024), 2048);
    EXPECT_EQ (clampMaxTextureSize (0), 2048);
    EXPECT_EQ (clampMaxTextureSize (16384), 16384);

    EXPECT_GE (getMaxTextureSize(), 2048);
    EXPECT_GE (getReportedMaxTextureSize(), 2048) << "llvmpipe and every desktop GPU offer at least this";
    EXPECT_FALSE (sx::OffscreenGL::isCurrentHere()) << "the start-up query hands the context back";
}

TEST (GpuContext, MakeCurrentThenReleaseKeepsTheUseCount)
{
    ASSERT_TRUE (makeSharedGLContextCurrent());
    // The count is taken with the context already held, so the next pair of calls adds one and
    // takes one away again.
    const int before = getSharedGLContextUseCount();
    ASSERT_TRUE (makeSharedGLContextCurrent());
    releaseSharedGLContext();
    EXPECT_EQ (getSharedGLContextUseCount(), before);
    EXPECT_TRUE (sx::OffscreenGL::isCurrentHere()) << "a release keeps the context current";

    // Unlike a release, the reset drops every use at once and also lets go of the context on this
    // thread.
    resetSharedGLContextUseCount();
    EXPECT_EQ (getSharedGLContextUseCount(), 0);
    EXPECT_FALSE (sx::OffscreenGL::isCurrentHere());
}

TEST (GpuContext, FollowsTheRenderThread)
{
    // Two render threads in turn, as two effect renders under the render
    // lock: each must find the context free after the other's reset.
    const int w = 37, h = 23;
    const auto pixels = randomPixels (w, h, 7);

    for (int round = 0; round < 2; ++round)
    {
        std::vector<uint8_t> result;
        bool current = false;
        std::thread render ([&]
        {
            current = makeSharedGLContextCurrent();
            // The filter is built, used and released inside the thread, since its GL objects need
            // the context that is current there.
            GPUImageFilter filter;
            filter.initWithFragmentShader (sx::gpu::passthroughFragmentShader());
            result = runFilter (filter, pixels, w, h);
            filter.releaseResources();
            // Has to come last in the thread: without it the context would stay bound to a
            // finished thread and the second round could not take it.
            resetSharedGLContextUseCount();
        });
        // Joining first makes it sound to read current and result here without a lock.
        render.join();

        EXPECT_TRUE (current) << "round " << round << ": " << sx::OffscreenGL::lastError();
        EXPECT_EQ (result, pixels) << "round " << round;
    }
}

TEST (GpuContext, IsRefusedWhileAnotherThreadHoldsIt)
{
    std::mutex lock;
    std::condition_variable changed;
    // The handshake between the threads: 1 means the holder has the context, 2 asks it to let go,
    // 3 says it has done so. Each side waits for its own number, so neither relies on timing.
    int step = 0;

    std::thread holder ([&]
    {
        const bool made = makeSharedGLContextCurrent();
        EXPECT_TRUE (made);
        std::unique_lock<std::mutex> l (lock);
        step = 1;
        changed.notify_all();
        // The predicate covers both a spurious wake-up and a notification sent before the wait
        // began.
        changed.wait (l, [&] { return step == 2; });
        // The reset runs on the thread that holds the context, and before step 3 is announced, or
        // the main thread could try again too early.
        resetSharedGLContextUseCount();
        step = 3;
        changed.notify_all();
    });

    {
        std::unique_lock<std::mutex> l (lock);
        changed.wait (l, [&] { return step == 1; });
    }

    // Refused cleanly, and the operations built on it do nothing.
    EXPECT_FALSE (makeSharedGLContextCurrent());
    // 16 bytes are exactly 2 x 2 pixels of 4 bytes.
    std::vector<uint8_t> pixels (16, 1);
    GPUImageRawDataInput input;
    EXPECT_FALSE (input.uploadBytes (pixels.data(), { 2.0f, 2.0f }));

    {
        std::unique_lock<std::mutex> l (lock);
        step = 2;
        changed.notify_all();
        changed.wait (l, [&] { return step == 3; });
    }
    holder.join();

    EXPECT_TRUE (makeSharedGLContextCurrent()) << "free again once the holder handed it back";
    // The same input object is used again: a refused upload must not spoil it for a later one.
    EXPECT_TRUE (input.uploadBytes (pixels.data(), { 2.0f, 2.0f }));
    input.releaseResources();
    resetSharedGLContextUseCount();
}

//==============================================================================
TEST_F (GpuTest, RoundTripIsByteExactOnOddSizes)
{
    // One filter takes all five sizes in turn, so each size after the first also checks the change
    // to a new framebuffer.
    GPUImageFilter filter;
    identity (filter);

    // Distinct random rows show any flip; alpha 0 pixels keep their colour.
    for (auto [w, h] : { std::pair { 1, 1 }, { 3, 5 }, { 17, 9 }, { 257, 31 }, { 5, 1023 } })
    {
        // Gives each size a seed of its own, such as 132 for 1 x 1 and 398 for 3 x 5, so pixels
        // left over from the size before cannot pass as the right answer.
        const auto pixels = randomPixels (w, h, (uint32_t) (w * 131 + h));
        EXPECT_EQ (runFilter (filter, pixels, w, h), pixels) << w << " x " << h;
    }

    filter.releaseResources();
}

TEST_F (GpuTest, ReadsIntoABufferOfTheRenderedSizeOnly)
{
    const int w = 19, h = 11;
    SxImageRgbaBytes image (w, h);
    const auto pixels = randomPixels (w, h, 3);
    std::copy (pixels.begin(), pixels.end(), image.getPixels());

    GPUImageFilter filter;
    identity (filter);
    GPUImageRawDataInput input;
    ASSERT_TRUE (input.uploadImage (image));
    input.attachTarget (&filter);
    // Draws the uploaded picture into the filter. The frame stays there, and both reads below work
    // on this one draw.
    input.processData();

    SxImageRgbaBytes wrong (w + 1, h);
    // A known fill shows that the refused read wrote nothing at all, not even a first row.
    std::fill_n (wrong.getPixels(), wrong.getByteCount(), (uint8_t) 0x5a);
    EXPECT_FALSE (filter.readPixelsInto (wrong)) << "another size would overrun the rows";
    EXPECT_TRUE (std::all_of (wrong.getPixels(), wrong.getPixels() + wrong.getByteCount(),
                              [] (uint8_t b) { return b == 0x5a; }));

    SxImageRgbaBytes right (w, h);
    // The refusal must neither lock the filter nor lose its frame, since no new draw comes in
    // between.
    ASSERT_TRUE (filter.readPixelsInto (right));
    EXPECT_TRUE (std::equal (pixels.begin(), pixels.end(), right.getPixels()));

    input.releaseResources();
    filter.releaseResources();
}

TEST_F (GpuTest, RefusesEmptyAndOversizeInputs)
{
    std::vector<uint8_t> pixels (16, 0x7f);
    GPUImageRawDataInput input;

    EXPECT_FALSE (input.uploadBytes (pixels.data(), { 0.0f, 4.0f }));
    // Half a pixel is more than zero but holds no whole row, so it is refused like an empty size.
    EXPECT_FALSE (input.uploadBytes (pixels.data(), { 4.0f, 0.5f }));
    EXPECT_FALSE (input.uploadBytes (pixels.data(), { -3.0f, 2.0f }));
    EXPECT_FALSE (input.uploadBytes (nullptr, { 2.0f, 2.0f }));

    // One pixel over the driver's limit, for example 16385 where it reports 16384. The buffer
    // holds only 16 bytes, so the refusal has to come before any pixel is read.
    const float tooWide = (float) getReportedMaxTextureSize() + 1.0f;
    EXPECT_FALSE (input.uploadBytes (pixels.data(), { tooWide, 1.0f }));
    // None of the refused uploads may leave a size behind.
    EXPECT_EQ (input.getUploadedSize().glWidth(), 0);

    // A filter told an oversize frame makes no framebuffer and reads nothing.
    GPUImageFilter filter;
    identity (filter);
    filter.adoptInputSize ({ tooWide, 1.0f }, 0);
    EXPECT_EQ (filter.getFramebuffer(), 0u);
    // Starting from -1 shows that readPixels itself sets the stride to 0 when it has nothing to
    // give.
    int32_t stride = -1;
    EXPECT_EQ (filter.readPixels (stride), nullptr);
    EXPECT_EQ (stride, 0);

    input.releaseResources();
    filter.releaseResources();
}

TEST_F (GpuTest, EmptyFrameHasNoFramebufferAndReadsNoPixels)
{
    GPUImageCountingFilter filter;
    identity (filter);

    // Draws before any input size has been adopted. There is no frame to draw into, so the call
    // has to do nothing.
    filter.renderQuad (GPUImageFilter::quadVertices(), GPUImageFilter::textureCoordinatesFor (0), 0);
    EXPECT_EQ (filter.getFramebuffer(), 0u);
    int32_t stride = -1;
    EXPECT_EQ (filter.readPixels (stride), nullptr);
    // A read that returns null takes no lock, so no releasePixels is owed for it.
    EXPECT_FALSE (filter.isLocked());

    filter.adoptInputSize ({ 8.0f, 4.0f }, 0);
    // The count of 1 also shows that the draw and the read on the empty frame made no framebuffer.
    EXPECT_EQ (filter.framebuffersMade, 1);
    filter.adoptInputSize ({ 8.0f, 4.0f }, 0);
    EXPECT_EQ (filter.framebuffersMade, 1) << "the same size keeps the framebuffer";
    filter.adoptInputSize ({ 9.0f, 4.0f }, 0);
    EXPECT_EQ (filter.framebuffersMade, 2);

    filter.releaseResources();
}

TEST_F (GpuTest, HeldPixelsLockTheFilter)
{
    const int w = 6, h = 4;
    const auto first = randomPixels (w, h, 1);
    const auto second = randomPixels (w, h, 2);

    GPUImageFilter filter;
    identity (filter);
    // Leaves the first picture in the filter, so the second one, when held below, can only come
    // from the new draw.
    ASSERT_EQ (runFilter (filter, first, w, h), first);

    GPUImageRawDataInput input;
    ASSERT_TRUE (input.uploadBytes (second.data(), { (float) w, (float) h }));
    input.attachTarget (&filter);
    input.processData();

    int32_t stride = 0;
    // The pointer belongs to the filter and stays valid until releasePixels. While it is held the
    // filter counts as locked.
    const uint8_t* held = filter.readPixels (stride);
    ASSERT_NE (held, nullptr);
    ASSERT_TRUE (filter.isLocked());
    // The stride is in bytes: 6 pixels of 4 bytes give 24.
    EXPECT_EQ (stride, w * 4);

    int32_t otherStride = 0;
    EXPECT_EQ (filter.readPixels (otherStride), nullptr) << "only one read-back may be held";

    // Locked: neither a new frame nor a new size reaches the filter.
    ASSERT_TRUE (input.uploadBytes (first.data(), { (float) w, (float) h }));
    input.processData();
    filter.adoptInputSize ({ 3.0f, 3.0f }, 0);
    EXPECT_EQ (filter.getFrameSize().glWidth(), w);
    // The input now carries the first picture, yet the held bytes still show the second: the draw
    // was dropped, not put off.
    EXPECT_TRUE (std::equal (second.begin(), second.end(), held));
    // Ends the hold, and held must not be read after this.
    filter.releasePixels();

    input.processData();
    EXPECT_EQ (runFilter (filter, first, w, h), first) << "works again after releasePixels";

    input.releaseResources();
    filter.releaseResources();
}

//==============================================================================
TEST (GpuRotation, TableMapsOutputToInputPoints)
{
    struct Case { int mode; GPUPoint expected; bool swaps; };
    // With x = 0.25 and y = 0.125 the values x, 1 - x, y and 1 - y all differ, so a mixed-up axis
    // or a missing flip shows. Mode 1 gives (1 - y, x) = (0.875, 0.25) and mode 2 gives (y, 1 - x)
    // = (0.125, 0.75). Modes outside the table, here 6 and -1, leave the point alone.
    const GPUPoint p { 0.25f, 0.125f };
    const Case cases[] = {
        { 0, { 0.25f, 0.125f }, false },   { 1, { 0.875f, 0.25f }, true },
        { 2, { 0.125f, 0.75f }, true },    { 3, { 0.25f, 0.875f }, false },
        { 4, { 0.75f, 0.125f }, false },   { 5, { 0.125f, 0.25f }, true },
        { 6, { 0.25f, 0.125f }, false },   { -1, { 0.25f, 0.125f }, false },
    };

    for (const auto& c : cases)
    {
        const auto q = GPUImageFilter::rotatePoint (p, c.mode);
        EXPECT_FLOAT_EQ (q.x, c.expected.x) << "mode " << c.mode;
        EXPECT_FLOAT_EQ (q.y, c.expected.y) << "mode " << c.mode;
        // Modes 1, 2 and 5 exchange x and y, so the output takes the input's height as its width.
        EXPECT_EQ (GPUImageFilter::rotationSwapsSides (c.mode), c.swaps) << "mode " << c.mode;
    }

    const float* unrotated = GPUImageFilter::textureCoordinatesFor (0);
    const float expected[8] = { 0, 0, 1, 0, 0, 1, 1, 1 };
    EXPECT_TRUE (std::equal (expected, expected + 8, unrotated));
    // Compares pointers: an unknown mode gets the very table of mode 0, not a copy.
    EXPECT_EQ (GPUImageFilter::textureCoordinatesFor (9), unrotated);
}

TEST_F (GpuTest, RotatedRenderSamplesTheTable)
{
    const int n = 8; // square, so every mode maps texel centres onto texel centres
    const auto pixels = randomPixels (n, n, 99);

    for (int mode = 0; mode <= 5; ++mode)
    {
        GPUImageFilter filter;
        identity (filter);
        filter.setRotationMode (mode, 0);

        std::vector<uint8_t> expected (pixels.size());
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
            {
                // Goes from each output pixel's centre back to the input pixel it shows. In mode
                // 1, output (0, 0) has its centre at 0.0625, 0.0625, which maps to 0.9375, 0.0625;
                // times 8 that is 7.5, 0.5, so input pixel (7, 0) is expected.
                const auto q = GPUImageFilter::rotatePoint ({ (x + 0.5f) / n, (y + 0.5f) / n }, mode);
                const int sx = (int) (q.x * n), sy = (int) (q.y * n);
                std::copy_n (&pixels[((size_t) sy * n + sx) * 4], 4, &expected[((size_t) y * n + x) * 4]);
            }

        EXPECT_EQ (runFilter (filter, pixels, n, n), expected) << "mode " << mode;
        filter.releaseResources();
    }
}

//==============================================================================
TEST (GpuUniforms, QueueKeepsOneEntryPerNameAndTheLatestValue)
{
    // The filter has no program yet: values may be queued before it is initialised.
    GPUImageFilter filter;
    filter.queueFloatUniform ("strength", 0.25f);
    filter.queueFloatUniform ("amount", 2.0f);
    // Replaces 0.25 without adding a second entry. The list then reads amount, strength, and the
    // int queued next under the same name must not touch it.
    filter.queueFloatUniform ("strength", 0.75f);
    filter.queueIntUniform ("strength", 3);

    const auto& floats = filter.getQueuedFloatUniforms();
    ASSERT_EQ (floats.size(), 2u);
    EXPECT_EQ (floats[0].first, "amount");
    EXPECT_EQ (floats[1].first, "strength");
    EXPECT_FLOAT_EQ (floats[1].second, 0.75f);
    EXPECT_EQ (filter.getQueuedIntUniforms().size(), 1u) << "each kind has its own list";
}

TEST_F (GpuTest, QueuedUniformsReachEveryDrawOfASharedProgram)
{
    // Ignores the texture and writes level as red, so each output pixel shows which value the draw
    // used.
    const std::string tint = sx::gpu::swizzlePrelude() +
        "varying highp vec2 textureCoordinate;\n"
        "uniform sampler2D inputImageTexture;\n"
        "uniform highp float level;\n"
        "void main() { gl_FragColor = swizzleOut(vec4(level, 0.0, 0.0, 1.0)); }\n";

    GPUImageFilter a, b;
    a.setUseCache (true);
    b.setUseCache (true);
    // One name and one source give both filters the same program, and with it the same storage for
    // level.
    a.setName ("TestTintFilter");
    b.setName ("TestTintFilter");
    a.initWithFragmentShader (tint);
    b.initWithFragmentShader (tint);
    ASSERT_EQ (a.getProgram(), b.getProgram());
    a.queueFloatUniform ("level", 51.0f / 255.0f);
    b.queueFloatUniform ("level", 204.0f / 255.0f);

    const auto pixels = randomPixels (2, 2, 5);
    // The second round is the telling one: after b has drawn, the shared program holds 204 / 255,
    // and a gives 51 again only if each draw sends its own queued values.
    for (int round = 0; round < 2; ++round)
    {
        // Byte 0 of a pixel is alpha, so red is byte 1; 51 / 255 comes back as 51.
        EXPECT_EQ (runFilter (a, pixels, 2, 2)[1], 51);
        EXPECT_EQ (runFilter (b, pixels, 2, 2)[1], 204);
    }

    a.releaseResources();
    b.releaseResources();
}

//==============================================================================
TEST_F (GpuTest, ProgramCacheSharesByNameAndKeepsProgramsInUse)
{
    GPUImageTwoInputFilter first, second;
    first.setUseCache (true);
    second.setUseCache (true);
    first.initWithFragmentShader (invertFragment);
    second.initWithFragmentShader (invertFragment);
    EXPECT_EQ (first.getName(), "GPUImageTwoInputFilter") << "the key defaults to the plain class name";
    EXPECT_EQ (first.getProgram(), second.getProgram());
    EXPECT_TRUE (first.getProgram()->isLinked());

    // Checked sources: the same text shares, other text gets its own program
    // and the first one, still in use, keeps working.
    GPUImageCountingFilter a, b, c;
    // Both switches are set before initialising, in time for the program lookup.
    for (auto* f : { &a, &b, &c })
    {
        f->setUseCache (true);
        f->setCheckSource (true);
    }
    a.initWithFragmentShader (invertFragment);
    b.initWithFragmentShader (invertFragment);
    c.initWithFragmentShader (sx::gpu::passthroughFragmentShader());
    EXPECT_EQ (a.getName(), "GPUImageCountingFilter");
    EXPECT_EQ (a.getProgram(), b.getProgram());
    // The names are equal here, so only the compared source can keep the two programs apart.
    EXPECT_NE (a.getProgram(), c.getProgram());

    const auto pixels = randomPixels (5, 3, 11);
    auto inverted = pixels;
    // Every fourth byte, from 0 on, is alpha, which the shader keeps.
    for (size_t i = 0; i < inverted.size(); ++i)
        if (i % 4 != 0)
            inverted[i] = (uint8_t) (255 - inverted[i]);

    EXPECT_EQ (runFilter (a, pixels, 5, 3), inverted);
    EXPECT_EQ (runFilter (c, pixels, 5, 3), pixels);

    // The list type is spelled out because the filters are of two classes, from which a braced
    // list cannot deduce a common pointer type.
    for (auto* f : std::initializer_list<GPUImageFilter*> { &first, &second, &a, &b, &c })
        f->releaseResources();
}

TEST (GpuProgramCache, AddingUnderTheSameKeyAndSourceReplaces)
{
    ProgramCache cache;
    // Null programs will do, as only the bookkeeping by key and source is looked at, so no context
    // is needed.
    cache.addEntry (nullptr, "k", "one");
    cache.addEntry (nullptr, "k", "two");
    cache.addEntry (nullptr, "k", "one");
    EXPECT_EQ (cache.size(), 2u);
    // Takes away one of the two entries under k, not both. The unknown key after it changes
    // nothing, which leaves 1.
    cache.removeEntry ("k");
    cache.removeEntry ("missing");
    EXPECT_EQ (cache.size(), 1u);

    // The key is the same each time but the source differs, so each call brings a new entry, and
    // the size has to stop at the limit.
    for (size_t i = 0; i < ProgramCache::maxEntries + 10; ++i)
        cache.addEntry (nullptr, "gen", std::to_string (i));
    EXPECT_EQ (cache.size(), ProgramCache::maxEntries);
}

//==============================================================================
TEST_F (GpuTest, AttachAndDetachRules)
{
    int deletions = 0;
    GPUImageFilter source;
    identity (source);

    // Made with new because detachTarget deletes the target it removes.
    auto* target = new CountedTarget (deletions);
    source.attachTargetAt (target, 0);
    // The other index is ignored too: the target keeps index 0.
    source.attachTargetAt (target, 1);
    ASSERT_EQ (source.getTargets().size(), 1u) << "a second attach of the same target does nothing";
    EXPECT_EQ (source.getTargetIndices()[0], 0);
    // Attaching hands over the output texture at once, without waiting for a draw.
    EXPECT_EQ (target->lastTexture, source.getOutputTexture());

    // Lives on the stack and was never attached, so the source must leave it alone; deleting it
    // would be undefined behaviour.
    CountedTarget stranger (deletions);
    source.detachTarget (&stranger);
    EXPECT_EQ (source.getTargets().size(), 1u);

    source.setExcludedTarget (target);
    source.detachTarget (target);
    EXPECT_TRUE (source.getTargets().empty());
    // Detaching also clears the exclusion, which would otherwise point at a deleted object. From
    // here on target must not be used.
    EXPECT_EQ (source.getExcludedTarget(), nullptr);
    EXPECT_EQ (deletions, 1) << "a detached target belongs to its source and is deleted";

    source.releaseResources();
}

//==============================================================================
TEST (GpuShaderText, Base64DecodesUpToTheFirstStranger)
{
    // Padding is optional: TWE carries 18 bits, which make two whole bytes, and TQ carries 12,
    // which make one. Any character outside the alphabet, '=' included, ends the decoding, so what
    // follows it is dropped.
    struct Case { const char* text; std::string bytes; };
    const Case cases[] = {
        { "", "" },
        { "TWFu", "Man" },
        { "TWE=", "Ma" },
        { "TQ==", "M" },
        { "TWE", "Ma" },
        { "TQ", "M" },
        { "TWFuTWFu", "ManMan" },
        { "TWFu*TWFu", "Man" },
        { "TWFu=TWFu", "Man" },
        { "+/+/", std::string ("\xfb\xff\xbf", 3) },
    };

    for (const auto& c : cases)
    {
        const auto bytes = sx::gpu::decodeBase64 (c.text);
        EXPECT_EQ (std::string (bytes.begin(), bytes.end()), c.bytes) << c.text;
    }
}

TEST (GpuShaderText, DesktopRewriteDropsPrecisionWholeStatementsFirst)
{
    // Whole precision statements have to go first: with the qualifier alone removed, "precision
    // float;" would be left behind. The line break after the statement stays.
    EXPECT_EQ (sx::gpu::rewriteForDesktop ("precision highp float;\nvarying highp vec2 t; lowp float a; mediump int b;"),
               "\nvarying vec2 t; float a; int b;");
    EXPECT_EQ (sx::gpu::rewriteForDesktop ("precision mediump float;x"), "x");
}

TEST (GpuClassKeys, PlainNamesFromTypeNames)
{
    // The digits are the length that GCC and Clang put in front of a type's name, and they may run
    // to several places, as the 100 below shows.
    EXPECT_EQ (sx::classNameFromTypeName ("5Layer"), "Layer");
    EXPECT_EQ (sx::classNameFromTypeName ("16InsideEdgeEffect"), "InsideEdgeEffect");
    const std::string longName (100, 'L');
    EXPECT_EQ (sx::classNameFromTypeName (("100" + longName).c_str()), juce::String (longName));
    // The same name serves as the program cache key, so it must come out without the length in
    // front.
    EXPECT_EQ (sx::classNameOf (GPUImageCountingFilter()), "GPUImageCountingFilter");
}
