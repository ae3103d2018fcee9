/*
 * Builds the GLSL text of one-axis box blur passes and the kernels that fill it. A kernel function
 * returns a centre weight, the taps of one side and a normaliser; blurFragmentSource then unrolls
 * each tap into two texture reads, one per sign. The vertex text computes texelOffset, which the
 * fragment text multiplies by the tap offsets, so a spread moves the taps apart and leaves their
 * weights alone.
 */
#include "layers/gpu/GPUBlurShaders.h"

#include "layers/gpu/GPUShaderText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace sx::gpu
{
// GLSL ES does not convert int to float implicitly and accepts only a point as decimal mark. "%f"
// prints 1 as 1.000000, and a comma from the locale is replaced. Six decimals remain, so a weight
// below 0.0000005 is written as zero.
std::string formatNumber (double value)
{
    char text[64];
    std::snprintf (text, sizeof (text), "%f", value);
    std::string s (text);
    std::replace (s.begin(), s.end(), ',', '.');
    return s;
}

const std::string& alphaHelpers()
{
    static const std::string text =
        "highp vec4 deMultiplyAlpha(highp vec4 c) { return vec4(c.rgb / max(c.a, 1.0 / 255.0), c.a); }\n"
        "highp vec4 preMultiplyAlpha(highp vec4 c) { return vec4(c.rgb * c.a, c.a); }\n";
    return text;
}

namespace
{
// scale is pasted in as an expression: a literal, or the name that scaleDeclaration declares. A
// mismatch shows up only when the shader is compiled.
std::string vertexWithScale (const std::string& scaleDeclaration, const std::string& scale)
{
    return "attribute vec4 position;\n"
           "attribute vec2 inputTextureCoordinate;\n"
           "uniform float texelWidthOffset;\n"
           "uniform float texelHeightOffset;\n" + scaleDeclaration +
           "varying vec2 centerTextureCoordinate;\n"
           "varying vec2 texelOffset;\n"
           "void main()\n"
           "{\n"
           "    gl_Position = position;\n"
           "    texelOffset = vec2(texelWidthOffset * " + scale + ", texelHeightOffset * " + scale + ");\n"
           "    centerTextureCoordinate = inputTextureCoordinate;\n"
           "}\n";
}
} // namespace

std::string blurVertexSource (const std::string& scaleUniform)
{
    if (scaleUniform.empty())
        return vertexWithScale ("uniform float blurSpread;\n", "1.0");
    return vertexWithScale ("uniform float " + scaleUniform + ";\n", scaleUniform);
}

std::string blurVertexSourceWithSpread (double spread)
{
    return vertexWithScale ({}, formatNumber (spread));
}

std::string blurFragmentSource (const BlurKernel& kernel, bool alphaMode, bool withPrecisionStatement)
{
    std::string s = swizzlePrelude();
    if (alphaMode)
        s += alphaHelpers();
    if (withPrecisionStatement)
        s += "precision highp float;\n";

    s += "uniform sampler2D inputImageTexture;\n"
         "varying highp vec2 centerTextureCoordinate;\n"
         "varying highp vec2 texelOffset;\n"
         "void main()\n"
         "{\n";

    auto at = [] (double offset, const char* sign)
    {
        return std::string ("texture2D(inputImageTexture, centerTextureCoordinate ") + sign + " "
             + formatNumber (offset) + " * texelOffset)";
    };

    if (! alphaMode)
    {
        s += "    highp vec4 fragmentColor = texture2D(inputImageTexture, centerTextureCoordinate) * "
           + formatNumber (kernel.centreWeight) + ";\n";
        for (const auto& tap : kernel.taps)
            for (const char* sign : { "+", "-" })
            {
                if (tap.weight == 1.0)
                    s += "    fragmentColor += " + at (tap.offset, sign) + ";\n";
                else
                    s += "    fragmentColor += " + at (tap.offset, sign) + " * " + formatNumber (tap.weight) + ";\n";
            }
        s += "    gl_FragColor = fragmentColor / " + formatNumber (kernel.normaliser) + ";\n}\n";
        return s;
    }

    // Each sample counts by kernel weight times its own alpha, and tot takes the place of
    // kernel.normaliser, so transparent texels do not darken the colour. Keeping the centre's
    // alpha blurs the colour but not the shape's edge.
    s += "    highp vec4 centre = deMultiplyAlpha(swizzleIn(texture2D(inputImageTexture, centerTextureCoordinate)));\n"
         "    highp float w = centre.a * " + formatNumber (kernel.centreWeight) + ";\n"
         "    highp vec4 sum = centre * w;\n"
         "    highp float tot = w;\n"
         "    highp vec4 s;\n";
    for (const auto& tap : kernel.taps)
        for (const char* sign : { "+", "-" })
            s += "    s = deMultiplyAlpha(swizzleIn(" + at (tap.offset, sign) + "));\n"
                 "    w = s.a * " + formatNumber (tap.weight) + ";\n"
                 "    sum += s * w;\n"
                 "    tot += w;\n";

    // All sampled alphas 0: the centre sample stands in, so nothing divides by 0.
    s += "    highp vec4 fragmentColor = tot > 0.0 ? sum / tot : centre;\n"
         "    fragmentColor.a = centre.a;\n"
         "    gl_FragColor = swizzleOut(preMultiplyAlpha(fragmentColor));\n"
         "}\n";
    return s;
}

BlurKernel fractionalBoxKernel()
{
    // The weights already sum to the normaliser: 0.2 + 2 × 0.4 = 1.
    return { 0.2, { { 1.0, 0.4 } }, 1.0 };
}

BlurKernel box8Kernel()
{
    // A tap midway between two texels at weight 1 gives each of them 0.5, the same as the centre.
    // That makes 17 texels at 0.5, hence 8.5.
    return { 0.5, { { 1.5, 1.0 }, { 3.5, 1.0 }, { 5.5, 1.0 }, { 7.5, 1.0 } }, 8.5 };
}

BlurKernel box12Kernel()
{
    BlurKernel k { 0.5, {}, 12.5 };
    for (int i = 0; i < 6; ++i)
        k.taps.push_back ({ 2.0 * i + 1.5, 1.0 });
    return k;
}

BlurKernel generatedBoxKernel (double blurSize)
{
    // Size 5 gives e = 2.5, n = 3 and f = 0.5: the taps weigh 1, 1 and 0.5, and the normaliser is
    // 0.5 + 4 + 1 = 5.5. From size 12 up the result equals box12Kernel.
    const double e = std::min (blurSize, 12.0) * 0.5;
    // One pair is kept even at size 0, where f = 0 makes it weightless and 0.5 / 0.5 returns the
    // centre.
    const int n = std::max (1, (int) std::ceil (e));
    const double f = 1.0 - ((double) n - e);

    BlurKernel k;
    k.centreWeight = 0.5;
    for (int i = 0; i < n; ++i)
        k.taps.push_back ({ 2.0 * i + 1.5, i < n - 1 ? 1.0 : f });
    k.normaliser = 0.5 + 2.0 * (n - 1) + 2.0 * f;
    return k;
}
} // namespace sx::gpu
