/*
 * Sharpens by pushing each colour channel away from a blurred copy of the same image. configure
 * builds a graph of two filters: both take the group's input, the blur also feeds the combining
 * filter, and the combining filter ends the chain. The fragment source does the arithmetic for
 * each pixel, with one amount per channel.
 */
#include "layers/gpu/GPUImageUnsharpMaskChannelFilter.h"

#include "layers/gpu/GPUImageGaussianBlur.h"
#include "layers/gpu/GPUImageTwoInputFilter.h"
#include "layers/gpu/GPUShaderText.h"

const std::string& GPUImageUnsharpMaskChannelFilter::combiningSource()
{
    // With sharp.r at 0.6, blurred.r at 0.5 and intensityRed at 2, the red result is 0.6 + 0.1 × 2
    // = 0.8. An amount of 0 leaves its channel unchanged.
    static const std::string text = sx::gpu::swizzlePrelude() +
        "varying highp vec2 textureCoordinate;\n"
        "varying highp vec2 textureCoordinate2;\n"
        "uniform sampler2D inputImageTexture;\n"
        "uniform sampler2D inputImageTexture2;\n"
        "uniform highp float intensityRed;\n"
        "uniform highp float intensityGreen;\n"
        "uniform highp float intensityBlue;\n"
        "void main()\n"
        "{\n"
        "    highp vec4 sharp = swizzleIn(texture2D(inputImageTexture, textureCoordinate));\n"
        "    highp vec4 blurred = swizzleIn(texture2D(inputImageTexture2, textureCoordinate2));\n"
        "    highp vec4 diff = sharp - blurred;\n"
        "    gl_FragColor = swizzleOut(clamp(vec4(sharp.r + diff.r * intensityRed,\n"
        "                                         sharp.g + diff.g * intensityGreen,\n"
        "                                         sharp.b + diff.b * intensityBlue,\n"
        "                                         sharp.a), 0.0, 1.0));\n"
        "}\n";
    return text;
}

void GPUImageUnsharpMaskChannelFilter::configure (float newRadius, float redAmount, float greenAmount, float blueAmount)
{
    radius = newRadius;
    // Clears the filters of an earlier call, so configuring again replaces the graph instead of
    // adding to it.
    removeAllFilters();

    blurMember = new GPUImageGaussianBlur();
    if (! name.empty())
        blurMember->setName (name + "GPUImageGaussianBlur");
    blurMember->configure (2, false, radius);
    addFilter (blurMember);

    combiningMember = new GPUImageTwoInputFilter();
    combiningMember->setUseCache (true);
    combiningMember->setName ("UnsharpMaskChannelFilter");
    combiningMember->initWithFragmentShader (combiningSource());
    addFilter (combiningMember);
    combiningMember->queueFloatUniform ("intensityRed", redAmount);
    combiningMember->queueFloatUniform ("intensityGreen", greenAmount);
    combiningMember->queueFloatUniform ("intensityBlue", blueAmount);

    // Index 1 makes the blur the second texture and leaves index 0 to the group's input. Swapped,
    // the difference would change sign.
    blurMember->attachTargetAt (combiningMember, 1);

    excludedMember = combiningMember;
    initialFilters = { blurMember, combiningMember };
    terminalFilter = combiningMember;
}
