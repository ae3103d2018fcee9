/*
 * Supplies the GLSL text that filters start from, decodes base64 and adapts shader source to
 * desktop GLSL. Each shader getter keeps its string in a function-local static, built on the first
 * call and returned by reference, so callers share one copy. The passthrough shader builds on the
 * swizzle prelude. The decoder and the rewriter hold no state.
 */
#include "layers/gpu/GPUShaderText.h"

namespace sx::gpu
{
const std::string& swizzlePrelude()
{
    // The two functions are inverses: swizzleIn moves r to the last place and swizzleOut brings it
    // back to the first. highp is spelled out because GLSL ES fragment shaders have no default
    // float precision.
    static const std::string text =
        "highp vec4 swizzleIn(highp vec4 c) { return vec4(c.g, c.b, c.a, c.r); }\n"
        "highp vec4 swizzleOut(highp vec4 c) { return vec4(c.a, c.r, c.g, c.b); }\n";
    return text;
}

const std::string& defaultVertexShader()
{
    static const std::string text =
        "attribute vec4 position;\n"
        "attribute vec4 inputTextureCoordinate;\n"
        "varying vec2 textureCoordinate;\n"
        "void main()\n"
        "{\n"
        "    gl_Position = position;\n"
        "    textureCoordinate = inputTextureCoordinate.xy;\n"
        "}\n";
    return text;
}

const std::string& twoInputVertexShader()
{
    static const std::string text =
        "attribute vec4 position;\n"
        "attribute vec4 inputTextureCoordinate;\n"
        "attribute vec4 inputTextureCoordinate2;\n"
        "varying vec2 textureCoordinate;\n"
        "varying vec2 textureCoordinate2;\n"
        "void main()\n"
        "{\n"
        "    gl_Position = position;\n"
        "    textureCoordinate = inputTextureCoordinate.xy;\n"
        "    textureCoordinate2 = inputTextureCoordinate2.xy;\n"
        "}\n";
    return text;
}

const std::string& passthroughFragmentShader()
{
    static const std::string text = swizzlePrelude() +
        "varying highp vec2 textureCoordinate;\n"
        "uniform sampler2D inputImageTexture;\n"
        "void main()\n"
        "{\n"
        "    gl_FragColor = swizzleOut(swizzleIn(texture2D(inputImageTexture, textureCoordinate)));\n"
        "}\n";
    return text;
}

std::vector<uint8_t> decodeBase64 (const std::string& text)
{
    auto valueOf = [] (char c) -> int
    {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };

    std::vector<uint8_t> bytes;
    // Three bytes for each full group plus at most two from the tail, so the pushes below never
    // reallocate.
    bytes.reserve (text.size() / 4 * 3 + 2);

    uint32_t group = 0;
    int count = 0;
    for (char c : text)
    {
        const int v = valueOf (c);
        if (v < 0)
            break;

        group = (group << 6) | (uint32_t) v;
        if (++count == 4)
        {
            bytes.push_back ((uint8_t) (group >> 16));
            bytes.push_back ((uint8_t) (group >> 8));
            bytes.push_back ((uint8_t) group);
            group = 0;
            count = 0;
        }
    }

    // A tail of two characters holds 12 bits, enough for one byte: "TQ" gives 19 and 16, so group
    // is 1232 and 1232 >> 4 is 77, 'M'. Three characters hold 18 bits and give two bytes. A single
    // left-over character has only 6 bits and is dropped.
    if (count == 2)
    {
        bytes.push_back ((uint8_t) (group >> 4));
    }
    else if (count == 3)
    {
        bytes.push_back ((uint8_t) (group >> 10));
        bytes.push_back ((uint8_t) (group >> 2));
    }

    return bytes;
}

std::string rewriteForDesktop (std::string source)
{
    // Whole statements come first: were "highp " cut before them, "precision highp float;" would
    // shrink to "precision float;" and no longer match.
    static const char* const removals[] = {
        "precision highp float;", "precision highp int;",
        // Not in the original list, which would leave "precision float;".
        "precision mediump float;", "precision lowp float;",
        "highp ", "mediump ", "lowp "
    };

    for (const char* removal : removals)
    {
        const std::string needle (removal);
        for (auto pos = source.find (needle); pos != std::string::npos; pos = source.find (needle, pos))
            source.erase (pos, needle.size());
    }

    return source;
}
} // namespace sx::gpu
