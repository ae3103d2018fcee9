// A machine without a usable EGL display: every GPU operation must fail
// cleanly so that callers can fall back. Runs in its own process: the GL
// dispatch library reads its vendor list once, at the first EGL call.
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/SxImageAlphaByte.h"
#include "core/SxImageRgbaBytes.h"
#include "layers/gpu/GPUImageFilter.h"
#include "layers/gpu/GPUImageOpenGLESContext.h"
#include "layers/gpu/GPUImageRawDataInput.h"
#include "layers/gpu/GPUImageTwoPassFilter.h"
#include "layers/gpu/GPURunners.h"
#include "layers/gpu/GPUShaderText.h"
#include "platform/OffscreenGL.h"

TEST (GpuWithoutDisplay, EveryOperationFailsCleanly)
{
    // No vendor library to dispatch to: EGL offers no platform, as on a
    // machine without a GL driver.
    ASSERT_EQ (setenv ("__EGL_VENDOR_LIBRARY_FILENAMES", "/nonexistent/egl-vendor.json", 1), 0);
    unsetenv ("__EGL_VENDOR_LIBRARY_DIRS");

    EXPECT_FALSE (makeSharedGLContextCurrent());
    EXPECT_FALSE (sx::OffscreenGL::isAvailable());
    EXPECT_EQ (getReportedMaxTextureSize(), 0);
    EXPECT_EQ (getMaxTextureSize(), 2048);

    GPUImageFilter filter;
    EXPECT_FALSE (filter.initWithFragmentShader (sx::gpu::passthroughFragmentShader()));
    GPUImageTwoPassFilter twoPass;
    EXPECT_FALSE (twoPass.initWithShaders (sx::gpu::passthroughFragmentShader(), sx::gpu::passthroughFragmentShader()));

    SxImageRgbaBytes image (4, 4);
    GPUImageRawDataInput input;
    EXPECT_FALSE (input.uploadImage (image));
    input.attachTarget (&filter);
    input.attachTarget (&twoPass);
    input.processData();

    int32_t stride = -1;
    EXPECT_EQ (filter.readPixels (stride), nullptr);
    EXPECT_FALSE (filter.readPixelsInto (image));
    filter.adoptInputSize ({ 4.0f, 4.0f }, 0);
    EXPECT_EQ (filter.readPixels (stride), nullptr);
    EXPECT_EQ (twoPass.readPixels (stride), nullptr);

    // Runners report the missing GPU and leave the image for the fallback.
    for (int i = 0; i < 16 * 4; ++i)
        image.getPixels()[i] = (uint8_t) i;
    SxImageRgbaBytes lookup (512, 512), source (4, 4);
    SxImageAlphaByte mask (4, 4);
    const float weights[4] = { 0.0f, 0.2125f, 0.7154f, 0.0721f };
    EXPECT_FALSE (runGaussianBlurFilter (image, false, 5.0f));
    EXPECT_FALSE (runLabUnsharpMaskFilter (image, 3.0f, 1.0f, 0.0f, 0.0f));
    EXPECT_FALSE (runLookupTableFilter (image, lookup, 1.0f));
    EXPECT_FALSE (runSaturateContrastGammaFilter (image, 1.0f, 0.0f, 0.0f, weights));
    EXPECT_FALSE (runMaskBlendFilter (image, &source, &mask, 1.0f));
    EXPECT_FALSE (renderBumpMapReliefDefaultLight (image, &mask, 2.0f, 10.0f, 1.0f, 1.0f));
    EXPECT_FALSE (runFilterChainTiled (image, filter, filter, 2000, 0));
    for (int i = 0; i < 16 * 4; ++i)
        ASSERT_EQ (image.getPixels()[i], (uint8_t) i);

    input.releaseResources();
    filter.releaseResources();
    twoPass.releaseResources();
    resetSharedGLContextUseCount();
    EXPECT_EQ (getSharedGLContextUseCount(), 0);
}
