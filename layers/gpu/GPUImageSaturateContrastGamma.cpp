/*
 * Adjusts saturation, contrast and gamma in one shader pass. The three amounts are queued as named
 * uniforms, while the luminance weights are kept in a member and written just before each draw.
 * The base class then does the drawing.
 */
#include "layers/gpu/GPUImageSaturateContrastGamma.h"

#include "layers/gpu/GLHeaders.h"
#include "layers/gpu/GPUColourShaders.h"
#include "layers/gpu/GPUImageOpenGLESContext.h"
#include "layers/gpu/GPUShaderText.h"

void GPUImageSaturateContrastGamma::prepare()
{
    initWithShaders (sx::gpu::defaultVertexShader(),
                     sx::gpu::swizzlePrelude() + sx::gpu::colourHelperPrelude() + sx::gpu::saturateContrastGammaBody());

    // Preparing restores the default weights, so custom ones must be set afterwards.
    weights[0] = 0.2125f;
    weights[1] = 0.7154f;
    weights[2] = 0.0721f;

    if (firstPass.program != nullptr)
    {
        saturateLocation = firstPass.program->uniformIndex ("saturateAmount");
        contrastLocation = firstPass.program->uniformIndex ("contrastAmount");
        weightsLocation = firstPass.program->uniformIndex ("CONVERSION_MATRIX");
        gammaLocation = firstPass.program->uniformIndex ("gammaAmount");
    }
}

void GPUImageSaturateContrastGamma::renderQuad (const float* vertices, const float* textureCoordinates, unsigned int texture)
{
    // Uniform values stay with the program, so the weights written here still hold when the base
    // class draws.
    if (firstPass.program != nullptr && ! locked && makeSharedGLContextCurrent())
    {
        firstPass.program->use();
        glUniform3f (weightsLocation, weights[0], weights[1], weights[2]);
    }

    GPUImageTextureSamplingFilter::renderQuad (vertices, textureCoordinates, texture);
}

// Only stores the weights; they reach the shader at the next renderQuad.
void GPUImageSaturateContrastGamma::setLuminanceWeights (float, float red, float green, float blue)
{
    weights[0] = red;
    weights[1] = green;
    weights[2] = blue;
}

void GPUImageSaturateContrastGamma::setSaturation (float value) { queueFloatUniform ("saturateAmount", value); }
// The shader gets a factor around 1: 0 queues 1.0 and 0.2 queues 1.2. Gamma is shifted the same
// way.
void GPUImageSaturateContrastGamma::setContrast (float value)   { queueFloatUniform ("contrastAmount", value + 1.0f); }
void GPUImageSaturateContrastGamma::setGamma (float value)      { queueFloatUniform ("gammaAmount", value + 1.0f); }
