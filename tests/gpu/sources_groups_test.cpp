/*
 * Runs random pixels through GPU filters and compares the bytes read back with the same work done
 * on the CPU, which must agree exactly. The tests go from a filter with two sources, through a
 * group that acts as one filter, to filters that draw in two passes or sample a neighbouring
 * texel. The fragment shaders share one wrapper, and the inverting and red-green swapping ones
 * have CPU twins that build the expected image. Pixels are four bytes each, alpha first, then red,
 * green and blue.
 */
#include "tests/gpu/GpuTestSupport.h"

#include "layers/gpu/GLHeaders.h"
#include "layers/gpu/GPUImageFilterGroup.h"
#include "layers/gpu/GPUImageTextureSamplingFilter.h"
#include "layers/gpu/GPUImageTwoInputFilter.h"
#include "layers/gpu/GPUImageTwoPassTextureSamplingFilter.h"
#include "layers/gpu/GPUShaderText.h"

using gputest::GpuTest;
using gputest::randomPixels;
using gputest::runChain;
using gputest::runFilter;

namespace
{
// The prelude comes first because bodies call swizzleIn and swizzleOut, and GLSL needs functions
// and uniforms declared before use. Extra uniforms go in declarations, which lands ahead of main()
// for the same reason.
std::string fragment (const std::string& body, const std::string& declarations = {})
{
    return sx::gpu::swizzlePrelude() +
        "varying highp vec2 textureCoordinate;\n"
        "uniform sampler2D inputImageTexture;\n" + declarations +
        "void main()\n{\n" + body + "}\n";
}

// Alpha passes through untouched, so invertArgb must leave it alone too. A red byte of 200 becomes
// 1 - 200/255 = 55/255 and reads back as 55, the same as 255 - 200. The string is built before
// main() starts, so swizzlePrelude() has to be callable that early.
const std::string invert = fragment (
    "    highp vec4 c = swizzleIn(texture2D(inputImageTexture, textureCoordinate));\n"
    "    gl_FragColor = swizzleOut(vec4(1.0 - c.rgb, c.a));\n");

// Red and green swap places.
const std::string swapRedGreen = fragment (
    "    highp vec4 c = swizzleIn(texture2D(inputImageTexture, textureCoordinate));\n"
    "    gl_FragColor = swizzleOut(vec4(c.g, c.r, c.b, c.a));\n");

using Pixels = std::vector<uint8_t>;

// Takes its own copy, so the caller's pixels can still be uploaded afterwards and calls can be
// nested. The size must be a multiple of 4, as f is handed whole pixels.
Pixels mapPixels (Pixels p, void (*f) (uint8_t* argb))
{
    for (size_t i = 0; i < p.size(); i += 4)
        f (&p[i]);
    return p;
}

// Starts at 1 to skip the alpha byte.
void invertArgb (uint8_t* p)  { for (int c = 1; c < 4; ++c) p[c] = (uint8_t) (255 - p[c]); }
void swapArgb (uint8_t* p)    { std::swap (p[1], p[2]); }
} // namespace

//==============================================================================
TEST_F (GpuTest, TwoInputFilterNumbersItsSources)
{
    GPUImageTwoInputFilter filter;
    GPUImageRawDataInput a, b, c;

    // Asking for the next index does not use it up: the attach below still gets 0.
    EXPECT_EQ (filter.nextInputIndex(), 0);
    a.attachTarget (&filter);
    EXPECT_EQ (a.getTargetIndices().front(), 0);
    // True before any pixels are uploaded: attaching alone takes input 0.
    EXPECT_TRUE (filter.hasFirstInputTexture());
    b.attachTarget (&filter);
    EXPECT_EQ (b.getTargetIndices().front(), 1);

    // Input 1 reports its size first, while the frame is still 0 x 0, so a size wrongly taken from
    // it would show as 5.
    filter.adoptInputSize ({ 5.0f, 5.0f }, 1);
    EXPECT_EQ (filter.getFrameSize().glWidth(), 0) << "input 1 never sizes the filter";
    filter.adoptInputSize ({ 5.0f, 5.0f }, 0);
    EXPECT_EQ (filter.getFrameSize().glWidth(), 5);

    // An empty size on input 0 frees that input although a was never detached, so c gets 0 and not
    // 2.
    filter.adoptInputSize ({}, 0);
    EXPECT_FALSE (filter.hasFirstInputTexture());
    c.attachTarget (&filter);
    EXPECT_EQ (c.getTargetIndices().front(), 0) << "after a 0 x 0 size the next source is input 0 again";

    // The arguments are the mode, then the input index: input 1 gets mode 3 while input 0 keeps 0.
    filter.setRotationMode (3, 1);
    EXPECT_EQ (filter.getRotationMode(), 0);
    EXPECT_EQ (filter.getSecondRotationMode(), 3);
}

TEST_F (GpuTest, TwoInputFilterSamplesBothTextures)
{
    // Unequal sides make a mix-up of rows and columns visible.
    const int w = 13, h = 7;
    const auto base = randomPixels (w, h, 21);
    // The two images must differ, or a filter that read one texture twice would pass.
    const auto other = randomPixels (w, h, 22);

    // Colour from the first input, alpha from the second.
    GPUImageTwoInputFilter filter;
    ASSERT_TRUE (filter.initWithFragmentShader (sx::gpu::swizzlePrelude() +
        "varying highp vec2 textureCoordinate;\n"
        "varying highp vec2 textureCoordinate2;\n"
        "uniform sampler2D inputImageTexture;\n"
        "uniform sampler2D inputImageTexture2;\n"
        "void main()\n{\n"
        "    highp vec4 c = swizzleIn(texture2D(inputImageTexture, textureCoordinate));\n"
        "    highp vec4 d = swizzleIn(texture2D(inputImageTexture2, textureCoordinate2));\n"
        "    gl_FragColor = swizzleOut(vec4(c.rgb, d.a));\n}\n"));

    GPUImageRawDataInput second;
    ASSERT_TRUE (second.uploadBytes (other.data(), { (float) w, (float) h }));
    GPUImageRawDataInput first;
    ASSERT_TRUE (first.uploadBytes (base.data(), { (float) w, (float) h }));
    // The order of these attaches decides the roles: first becomes input 0 and supplies the
    // colour, second becomes input 1 and supplies the alpha. Swapping them would swap the result.
    first.attachTarget (&filter);
    second.attachTarget (&filter);
    // Only the first source is driven. The second one's pixels are already uploaded, so this one
    // call is enough to draw with both.
    first.processData();

    Pixels result (base.size());
    ASSERT_TRUE (filter.readPixelsIntoRows (result.data(), w, h));

    auto expected = base;
    for (size_t i = 0; i < expected.size(); i += 4)
        expected[i] = other[i];
    EXPECT_EQ (result, expected);

    first.releaseResources();
    second.releaseResources();
    filter.releaseResources();
}

//==============================================================================
TEST_F (GpuTest, EmptyGroupDoesNothing)
{
    GPUImageFilterGroup group;
    EXPECT_EQ (group.nextInputIndex(), 0);
    group.processFrame();

    GPUImageFilter target;
    group.attachTarget (&target);
    // A group passes targets on to its terminal filter, and there is none yet, so nothing is
    // recorded.
    EXPECT_TRUE (group.getTargets().empty());
    int32_t stride = -1;
    EXPECT_EQ (group.readPixels (stride), nullptr);
    // The null buffer is allowed here only because an empty group must return false before it
    // writes anything.
    EXPECT_FALSE (group.readPixelsIntoRows (nullptr, 1, 1));
    group.releaseResources();
}

TEST_F (GpuTest, GroupChainsItsFiltersAsOne)
{
    const int w = 11, h = 9;
    const auto pixels = randomPixels (w, h, 31);

    // Handed to the group by addFilter below. The test neither deletes the two filters nor touches
    // them after releaseResources() has emptied the group's list.
    auto* first = new GPUImageFilter();
    auto* last = new GPUImageFilter();
    first->initWithFragmentShader (invert);
    last->initWithFragmentShader (swapRedGreen);
    first->attachTarget (last);

    GPUImageFilterGroup group;
    group.addFilter (first);
    group.addFilter (last);
    // initialFilters says where the input enters and terminalFilter where the result is read; the
    // link between the two is the attachTarget call above.
    group.initialFilters.push_back (first);
    group.terminalFilter = last;

    // For example, the pixel (10, 200, 50, 0) inverts to (10, 55, 205, 255) and swaps to (10, 205,
    // 55, 255).
    const auto expected = mapPixels (mapPixels (pixels, invertArgb), swapArgb);
    EXPECT_EQ (runFilter (group, pixels, w, h), expected);

    // A target of the group is a target of its terminal filter.
    GPUImageFilter after;
    after.initWithFragmentShader (sx::gpu::passthroughFragmentShader());
    group.attachTarget (&after);
    EXPECT_EQ (last->getTargets().size(), 1u);
    EXPECT_EQ (runChain (group, after, pixels, w, h), expected);

    // Excluding the terminal target stops it being driven.
    group.excludeTerminalTarget (&after);
    EXPECT_EQ (last->getExcludedTarget(), &after);

    // Unlinks after first: it is declared later than the group and so is destroyed before it.
    group.detachAllTargets();
    after.releaseResources();
    group.releaseResources();
    EXPECT_TRUE (group.getFilters().empty());
    EXPECT_EQ (group.getTerminalFilter(), nullptr);
}

//==============================================================================
TEST_F (GpuTest, TwoPassFilterHandsOnAndReadsTheSecondPass)
{
    const int w = 10, h = 6;
    const auto pixels = randomPixels (w, h, 41);

    GPUImageTwoPassFilter filter;
    ASSERT_TRUE (filter.initWithShaders (invert, swapRedGreen));

    GPUImageFilter target;
    target.initWithFragmentShader (sx::gpu::passthroughFragmentShader());
    filter.attachTarget (&target);
    // The target holds the second pass's texture from the moment it is attached, before any frame
    // has run.
    EXPECT_EQ (target.getInputTexture(), filter.getSecondOutputTexture());
    // The passes need separate textures, since OpenGL leaves sampling the texture being drawn to
    // undefined.
    EXPECT_NE (filter.getSecondOutputTexture(), filter.getOutputTexture());

    const auto expected = mapPixels (mapPixels (pixels, invertArgb), swapArgb);
    EXPECT_EQ (runFilter (filter, pixels, w, h), expected);
    EXPECT_EQ (runChain (filter, target, pixels, w, h), expected);

    filter.releaseResources();
    target.releaseResources();
}

TEST_F (GpuTest, TwoPassSamplingStepsColumnsThenRows)
{
    // Each pass takes the neighbour one texel step ahead; unrotated that is
    // the pixel below, then the pixel to the right (edges clamp).
    const std::string vertex =
        "attribute vec4 position;\n"
        "attribute vec4 inputTextureCoordinate;\n"
        "uniform float texelWidthOffset;\n"
        "uniform float texelHeightOffset;\n"
        "varying vec2 textureCoordinate;\n"
        "void main()\n{\n"
        "    gl_Position = position;\n"
        "    textureCoordinate = inputTextureCoordinate.xy + vec2(texelWidthOffset, texelHeightOffset);\n}\n";
    // A plain copy needs no swizzling: channels are written back in the order they were read.
    const std::string copy = fragment ("    gl_FragColor = texture2D(inputImageTexture, textureCoordinate);\n");

    const int w = 200, h = 100;
    GPUImageTwoPassTextureSamplingFilter filter;
    ASSERT_TRUE (filter.initWithTwoPrograms (vertex, copy, vertex, copy));
    filter.setupForSize ({ (float) w, (float) h });
    // The first pass steps one row, 1 / 100 = 0.01, and the second one column, 1 / 200 = 0.005.
    // The unequal sides keep the two apart.
    EXPECT_FLOAT_EQ (filter.getFirstTexelOffsets().x, 0.0f);
    EXPECT_FLOAT_EQ (filter.getFirstTexelOffsets().y, 0.01f);
    EXPECT_FLOAT_EQ (filter.getSecondTexelOffsets().x, 0.005f);
    EXPECT_FLOAT_EQ (filter.getSecondTexelOffsets().y, 0.0f);

    const auto pixels = randomPixels (w, h, 51);
    Pixels expected (pixels.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            // The two steps add up to the diagonal neighbour: (0, 0) takes (1, 1), and the corner
            // (199, 99) takes itself.
            const int sx = std::min (x + 1, w - 1), sy = std::min (y + 1, h - 1);
            std::copy_n (&pixels[((size_t) sy * w + sx) * 4], 4, &expected[((size_t) y * w + x) * 4]);
        }
    EXPECT_EQ (runFilter (filter, pixels, w, h), expected);

    GPUImageTwoPassTextureSamplingFilter turned;
    // Set before the size, mode 1 turns the first step from y to x. Its length is still 1 / 100,
    // taken from the height.
    turned.setRotationMode (1, 0);
    turned.setupForSize ({ (float) w, (float) h });
    EXPECT_FLOAT_EQ (turned.getFirstTexelOffsets().x, 0.01f);
    EXPECT_FLOAT_EQ (turned.getFirstTexelOffsets().y, 0.0f);

    filter.releaseResources();
}

TEST_F (GpuTest, TextureSamplingFilterFollowsItsFrameSize)
{
    // Output = the right-hand neighbour, through "texelWidth".
    GPUImageTextureSamplingFilter filter;
    ASSERT_TRUE (filter.initWithFragmentShader (fragment (
        "    gl_FragColor = texture2D(inputImageTexture, textureCoordinate + vec2(texelWidth, 0.0));\n",
        "uniform highp float texelWidth;\nuniform highp float texelHeight;\n")));

    // One filter runs at both sizes without a new init, so the texel size must follow the frame. A
    // stale 1/8 at width 31 would step nearly four pixels instead of one.
    for (auto [w, h] : { std::pair { 8, 3 }, { 31, 2 } })
    {
        const auto pixels = randomPixels (w, h, (uint32_t) w);
        Pixels expected (pixels.size());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                std::copy_n (&pixels[((size_t) y * w + std::min (x + 1, w - 1)) * 4], 4,
                             &expected[((size_t) y * w + x) * 4]);

        EXPECT_EQ (runFilter (filter, pixels, w, h), expected) << w << " x " << h;
        EXPECT_FLOAT_EQ (filter.getTexelWidth(), 1.0f / (float) w);
        EXPECT_FLOAT_EQ (filter.getTexelHeight(), 1.0f / (float) h);
    }

    filter.releaseResources();
}
