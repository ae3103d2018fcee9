/*
 * Holds the fragment text of the colour filters, the mask blend and the relief shading. A typical
 * body samples its inputs through swizzleIn, works on ordinary r, g, b, a values and writes
 * through swizzleOut. The lookup and mask blend fragments already contain the swizzle prelude,
 * while the Lab, saturation and relief bodies rely on the caller to put it in front. Each text is
 * a function-local static, built on the first call and returned by reference afterwards, so
 * callers share one string.
 */
#include "layers/gpu/GPUColourShaders.h"

#include "layers/gpu/GPUShaderText.h"

namespace sx::gpu
{
namespace
{
// The varying's name must match the one the vertex shader writes, or the program does not link.
// Bodies that start with this text must not declare either name again.
const char* const samplerDeclarations =
    "varying highp vec2 textureCoordinate;\n"
    "uniform sampler2D inputImageTexture;\n";
} // namespace

// Linearises sRGB, converts to XYZ relative to the white point and then to Lab. The signed a and b
// are shifted by 0.5 to fit an unsigned texture: a = 51 is stored as 0.7 and a = -51 as 0.3.
const std::string& rgbToLabBody()
{
    // The final clamp keeps the encoded values in 0 to 1 whatever the render target's format. The
    // numbers are the same as in referenceRgbToLab.
    static const std::string text = std::string (samplerDeclarations) +
        "highp float labF(highp float t) { return t > 0.008856 ? pow(t, 1.0 / 3.0) : 7.787 * t + 16.0 / 116.0; }\n"
        "highp float toLinear(highp float c) { return c <= 0.04045 ? c / 12.92 : pow((c + 0.055) / 1.055, 2.4); }\n"
        "void main()\n"
        "{\n"
        "    highp vec4 c = swizzleIn(texture2D(inputImageTexture, textureCoordinate));\n"
        "    highp vec3 l = vec3(toLinear(c.r), toLinear(c.g), toLinear(c.b));\n"
        "    highp float x = (0.4124564 * l.r + 0.3575761 * l.g + 0.1804375 * l.b) / 0.95047;\n"
        "    highp float y =  0.2126729 * l.r + 0.7151522 * l.g + 0.0721750 * l.b;\n"
        "    highp float z = (0.0193339 * l.r + 0.1191920 * l.g + 0.9503041 * l.b) / 1.08883;\n"
        "    highp float fx = labF(x), fy = labF(y), fz = labF(z);\n"
        "    highp vec3 lab = vec3((116.0 * fy - 16.0) / 100.0, 500.0 * (fx - fy) / 255.0 + 0.5, 200.0 * (fy - fz) / 255.0 + 0.5);\n"
        "    gl_FragColor = swizzleOut(vec4(clamp(lab, 0.0, 1.0), c.a));\n"
        "}\n";
    return text;
}

// Undoes the shift and scale of rgbToLabBody first, then its steps in reverse order. fy comes from
// L alone, and fx and fz are offsets from it, so a stored 0.5 in both g and b decodes to a grey.
const std::string& labToRgbBody()
{
    // toSrgb clamps before pow because GLSL leaves pow undefined for a negative base, which
    // colours outside sRGB would produce.
    static const std::string text = std::string (samplerDeclarations) +
        "highp float labFInverse(highp float t) { return t > 0.206893 ? t * t * t : (t - 16.0 / 116.0) / 7.787; }\n"
        "highp float toSrgb(highp float c) { c = clamp(c, 0.0, 1.0); return c <= 0.0031308 ? 12.92 * c : 1.055 * pow(c, 1.0 / 2.4) - 0.055; }\n"
        "void main()\n"
        "{\n"
        "    highp vec4 c = swizzleIn(texture2D(inputImageTexture, textureCoordinate));\n"
        "    highp float fy = (c.r * 100.0 + 16.0) / 116.0;\n"
        "    highp float fx = fy + (c.g - 0.5) * 255.0 / 500.0;\n"
        "    highp float fz = fy - (c.b - 0.5) * 255.0 / 200.0;\n"
        "    highp float x = labFInverse(fx) * 0.95047, y = labFInverse(fy), z = labFInverse(fz) * 1.08883;\n"
        "    highp float r =  3.2404542 * x - 1.5371385 * y - 0.4985314 * z;\n"
        "    highp float g = -0.9692660 * x + 1.8760108 * y + 0.0415560 * z;\n"
        "    highp float b =  0.0556434 * x - 0.2040259 * y + 1.0572252 * z;\n"
        "    gl_FragColor = swizzleOut(vec4(toSrgb(r), toSrgb(g), toSrgb(b), c.a));\n"
        "}\n";
    return text;
}

// Declares functions and a constant but no main, so it has to stand before the body that calls
// them. Hue, saturation, value and lightness are all in 0 to 1, with hue 1 being a full turn.
const std::string& colourHelperPrelude()
{
    // The two mix and step pairs sort the channels without branches, leaving the largest in q.x.
    // For (1, 0.5, 0), q is (1, 0, 0, 0.5) and d = 1, so the hue is 0.5 / 6 = 0.083, or 30
    // degrees. The tiny e keeps greys (d = 0) and black (q.x = 0) from dividing by 0; they come
    // out with saturation 0.
    static const std::string text =
        "highp vec3 rgb2hsv(highp vec3 c)\n"
        "{\n"
        "    highp vec4 K = vec4(0.0, -1.0 / 3.0, 2.0 / 3.0, -1.0);\n"
        "    highp vec4 p = mix(vec4(c.bg, K.wz), vec4(c.gb, K.xy), step(c.b, c.g));\n"
        "    highp vec4 q = mix(vec4(p.xyw, c.r), vec4(c.r, p.yzx), step(p.x, c.r));\n"
        "    highp float d = q.x - min(q.w, q.y);\n"
        "    highp float e = 1.0e-10;\n"
        "    return vec3(abs(q.z + (q.w - q.y) / (6.0 * d + e)), d / (q.x + e), q.x);\n"
        "}\n"
        "highp vec3 hsv2rgb(highp vec3 c)\n"
        "{\n"
        "    highp vec4 K = vec4(1.0, 2.0 / 3.0, 1.0 / 3.0, 3.0);\n"
        "    highp vec3 p = abs(fract(c.xxx + K.xyz) * 6.0 - K.www);\n"
        "    return c.z * mix(K.xxx, clamp(p - K.xxx, 0.0, 1.0), c.y);\n"
        "}\n"
        "highp vec3 rgb2hsl(highp vec3 c)\n"
        "{\n"
        "    highp vec4 K = vec4(0.0, -1.0 / 3.0, 2.0 / 3.0, -1.0);\n"
        "    highp vec4 p = mix(vec4(c.bg, K.wz), vec4(c.gb, K.xy), step(c.b, c.g));\n"
        "    highp vec4 q = mix(vec4(p.xyw, c.r), vec4(c.r, p.yzx), step(p.x, c.r));\n"
        "    highp float m = min(q.w, q.y);\n"
        "    highp float d = q.x - m;\n"
        "    highp float e = 1.0e-10;\n"
        "    return vec3(abs(q.z + (q.w - q.y) / (6.0 * d + e)), d / ((1.0 - abs(q.x + m - 1.0)) + e), (q.x + m) / 2.0);\n"
        "}\n"
        "highp vec3 hsl2rgb(highp vec3 hsl)\n"
        "{\n"
        "    highp vec4 K = vec4(1.0, 2.0 / 3.0, 1.0 / 3.0, 3.0);\n"
        "    highp vec3 p = abs(fract(hsl.xxx + K.xyz) * 6.0 - K.www);\n"
        "    highp float c = (1.0 - abs(2.0 * hsl.z - 1.0)) * hsl.y;\n"
        "    return clamp(p - K.xxx, 0.0, 1.0) * c + hsl.z - c / 2.0;\n"
        "}\n"
        "const highp mat4 rgbToYuv = mat4(0.701, -0.587, -0.114, 0.0,\n"
        "                                 -0.299, 0.413, -0.144, 0.0,\n"
        "                                 -0.299, -0.587, 0.886, 0.0,\n"
        "                                 0.0, 0.0, 0.0, 1.0);\n";
    return text;
}

// The order matters: saturation works on the input, contrast on its result, and gamma on the
// clamped contrast.
const std::string& saturateContrastGammaBody()
{
    // CONVERSION_MATRIX is a vec3 of luminance weights. If they sum to 1, a grey equals its own
    // luminance and saturation leaves it alone. A saturateAmount of 0 gives grey, and one above 1
    // pushes colours away from it. The clamp before pow keeps the base from going negative, and
    // max keeps the exponent finite.
    static const std::string text = std::string (samplerDeclarations) +
        "uniform highp float texelWidth;\n"
        "uniform highp float texelHeight;\n"
        "uniform highp float saturateAmount;\n"
        "uniform highp float contrastAmount;\n"
        "uniform highp float gammaAmount;\n"
        "uniform highp vec3 CONVERSION_MATRIX;\n"
        "void main()\n"
        "{\n"
        "    highp vec4 c = swizzleIn(texture2D(inputImageTexture, textureCoordinate));\n"
        "    highp float luminance = dot(c.rgb, CONVERSION_MATRIX);\n"
        "    highp vec3 rgb = mix(vec3(luminance), c.rgb, saturateAmount);\n"
        "    rgb = clamp((rgb - 0.5) * contrastAmount + 0.5, 0.0, 1.0);\n"
        "    rgb = pow(rgb, vec3(1.0 / max(gammaAmount, 0.01)));\n"
        "    gl_FragColor = swizzleOut(vec4(clamp(rgb, 0.0, 1.0), c.a));\n"
        "}\n";
    return text;
}

// Red and green are interpolated by the texture unit inside a tile. Neighbouring blue levels lie
// in separate tiles, so the shader reads two tiles and mixes them itself.
const std::string& lookupTableFragmentShader()
{
    // inTile stays between the centres of a tile's first and last texels, (0.5 to 63.5) / 512, so
    // linear filtering cannot reach the next tile. Using ceil instead of floor + 1 keeps blue = 1
    // on tile 63 rather than a tile past the end. The graded colour takes the source alpha, so
    // strength changes colour only.
    static const std::string text = swizzlePrelude() + samplerDeclarations +
        "uniform sampler2D inputImageTexture2;\n"
        "uniform highp float strength;\n"
        "uniform highp float texelWidth;\n"
        "uniform highp float texelHeight;\n"
        "void main()\n"
        "{\n"
        "    highp vec4 c = swizzleIn(texture2D(inputImageTexture, textureCoordinate));\n"
        "    highp float blue = c.b * 63.0;\n"
        "    highp vec2 tile1, tile2;\n"
        "    tile1.y = floor(floor(blue) / 8.0);\n"
        "    tile1.x = floor(blue) - tile1.y * 8.0;\n"
        "    tile2.y = floor(ceil(blue) / 8.0);\n"
        "    tile2.x = ceil(blue) - tile2.y * 8.0;\n"
        "    highp vec2 inTile = vec2(0.5 / 512.0) + (0.125 - 1.0 / 512.0) * c.rg;\n"
        "    highp vec4 n1 = swizzleIn(texture2D(inputImageTexture2, tile1 * 0.125 + inTile));\n"
        "    highp vec4 n2 = swizzleIn(texture2D(inputImageTexture2, tile2 * 0.125 + inTile));\n"
        "    highp vec4 graded = mix(n1, n2, fract(blue));\n"
        "    gl_FragColor = swizzleOut(mix(c, vec4(graded.rgb, c.a), strength));\n"
        "}\n";
    return text;
}

// Passes position and coordinate through unchanged. One coordinate serves all three textures of
// the fragment shader, so image, source and mask are each stretched over the same quad.
const std::string& maskBlendVertexShader()
{
    static const std::string text =
        "attribute vec4 position;\n"
        "attribute vec2 inputTextureCoordinate;\n"
        "varying vec2 textureCoordinate;\n"
        "void main()\n"
        "{\n"
        "    gl_Position = position;\n"
        "    textureCoordinate = inputTextureCoordinate;\n"
        "}\n";
    return text;
}

// The mask protects the base: red 1 at strength 1 keeps the base pixel, and red 0 shows the
// source. A red of 0.5 at strength 0.8 gives 1 - 0.4 = 0.6 of the source. Strength 0 therefore
// shows the source everywhere, and alpha is mixed along with the colour.
const std::string& maskBlendFragmentShader()
{
    static const std::string text = swizzlePrelude() + samplerDeclarations +
        "uniform sampler2D srcImageTexture;\n"
        "uniform sampler2D maskImageTexture;\n"
        "uniform highp float strength;\n"
        "uniform highp float texelWidth;\n"
        "uniform highp float texelHeight;\n"
        "uniform highp float srcWidth;\n"
        "uniform highp float srcHeight;\n"
        "void main()\n"
        "{\n"
        "    highp vec4 base = swizzleIn(texture2D(inputImageTexture, textureCoordinate));\n"
        "    highp vec4 blend = swizzleIn(texture2D(srcImageTexture, textureCoordinate));\n"
        "    highp float m = swizzleIn(texture2D(maskImageTexture, textureCoordinate)).r;\n"
        "    gl_FragColor = swizzleOut(mix(base, blend, 1.0 - m * strength));\n"
        "}\n";
    return text;
}

namespace
{
// Treats the mask's red channel as a height field and lights it. maskCoordinate is a GLSL
// expression pasted in as the mask position, the one thing in which the two relief bodies differ.
std::string reliefSource (const char* maskCoordinate)
{
    // The slope is the height difference between the neighbours on either side, one mask texel
    // away. Heights 0.6 left and 0.4 right at scale 1 give slope.x = 0.2. With normalizedHeight 1
    // and light (0.6, 0, 0.8), the dot product is 0.90 and d is 0.10, so lightAdjuster 2 moves the
    // colour about a fifth of the way to lightColor. Negative d darkens towards black instead. A
    // larger normalizedHeight makes the same slope count for less.
    return std::string (samplerDeclarations) +
        "uniform sampler2D bumpMapTexture;\n"
        "uniform highp vec2 bumpMapTextureResolution;\n"
        "uniform highp float bumpMapTextureScale;\n"
        "uniform highp float normalizedHeight;\n"
        "uniform highp vec3 lightNormal;\n"
        "uniform highp vec4 lightColor;\n"
        "uniform highp vec2 bumpMapOffset;\n"
        "uniform highp float lightAdjuster;\n"
        "uniform highp float shadowAdjuster;\n"
        "highp float heightAt(highp vec2 p) { return swizzleIn(texture2D(bumpMapTexture, p)).r; }\n"
        "void main()\n"
        "{\n"
        "    highp vec4 c = swizzleIn(texture2D(inputImageTexture, textureCoordinate));\n"
        "    highp vec2 m = " + maskCoordinate + ";\n"
        "    highp vec2 step = 1.0 / bumpMapTextureResolution;\n"
        "    highp vec2 slope = vec2(heightAt(m - vec2(step.x, 0.0)) - heightAt(m + vec2(step.x, 0.0)),\n"
        "                            heightAt(m - vec2(0.0, step.y)) - heightAt(m + vec2(0.0, step.y))) * bumpMapTextureScale;\n"
        "    highp vec3 normal = normalize(vec3(slope, normalizedHeight));\n"
        // Measured against a flat surface, so flat areas stay exactly as they are.
        "    highp float d = (slope.x == 0.0 && slope.y == 0.0) ? 0.0 : dot(normal, lightNormal) - lightNormal.z;\n"
        "    highp vec3 rgb = c.rgb;\n"
        "    if (d > 0.0)\n"
        "        rgb = rgb + (lightColor.rgb - rgb) * clamp(d * lightAdjuster, 0.0, 1.0);\n"
        "    else if (d < 0.0)\n"
        "        rgb = rgb * clamp(1.0 + d * shadowAdjuster, 0.0, 1.0);\n"
        "    gl_FragColor = swizzleOut(vec4(rgb, c.a));\n"
        "}\n";
}
} // namespace

const std::string& reliefBody()
{
    // Uses the image's own coordinate, so mask and image have to cover the same area.
    static const std::string text = reliefSource ("textureCoordinate");
    return text;
}

const std::string& reliefWholeMaskBody()
{
    // gl_FragCoord counts pixels from 0.5, so adding the tile's offset and dividing by the mask
    // size hits a texel centre. With bumpMapOffset.x = 256, the first pixel reads at 256.5 /
    // width. The offset has to be set for each tile, or tiles repeat the same part of the mask.
    static const std::string text = reliefSource ("(gl_FragCoord.xy + bumpMapOffset) / bumpMapTextureResolution");
    return text;
}
} // namespace sx::gpu
