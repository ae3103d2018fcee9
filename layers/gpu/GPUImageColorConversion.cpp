/*
 * Joins the swizzle prelude and a Lab conversion body, in that order because the body calls the
 * prelude's functions, and builds the program.
 */
#include "layers/gpu/GPUImageColorConversion.h"

#include "layers/gpu/GPUColourShaders.h"
#include "layers/gpu/GPUShaderText.h"

bool GPUImageColorConversion::prepareWithBody (const std::string& body)
{
    return initWithFragmentShader (sx::gpu::swizzlePrelude() + body);
}

void GPUImageRGBToLabColorConversion::prepare()
{
    prepareWithBody (sx::gpu::rgbToLabBody());
}

void GPUImageLabToRGBColorConversion::prepare()
{
    prepareWithBody (sx::gpu::labToRgbBody());
}
