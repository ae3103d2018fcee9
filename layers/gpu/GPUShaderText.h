#pragma once
// The shader conventions every GPU filter shares: pixel-order swizzles, the
// default vertex shaders, and the base64 decoder for stored shader text.
#include <cstdint>
#include <string>
#include <vector>

namespace sx::gpu
{
/** swizzleIn(c) turns a texel holding the buffer's A, R, G, B bytes into
    (R, G, B, A); swizzleOut(c) turns it back. Prepended to fragment sources. */
const std::string& swizzlePrelude();

/** Attributes "position" and "inputTextureCoordinate", varying
    textureCoordinate. Used by filters made from a fragment source alone. */
const std::string& defaultVertexShader();

/** The default vertex shader plus "inputTextureCoordinate2" and the varying
    textureCoordinate2, for two-input filters. */
const std::string& twoInputVertexShader();

/** The fragment source of the identity filter: swizzleOut(swizzleIn(texel)). */
const std::string& passthroughFragmentShader();

/** Standard base64 (A-Z, a-z, 0-9, +, /); stops at the first "=" or at the
    first character outside the alphabet; a trailing group of two or three
    characters gives one or two bytes. */
std::vector<uint8_t> decodeBase64 (const std::string& text);

/** Removes the GLSL ES precision statements and qualifiers that desktop GLSL
    without #version does not take, in the order that keeps statements whole. */
std::string rewriteForDesktop (std::string source);
} // namespace sx::gpu
