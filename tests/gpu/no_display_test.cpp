// A machine without a usable EGL display: every GPU operation must fail
// cleanly so that callers can fall back. Runs in its own process, since the
// switch holds for the whole process.
#include <gtest/gtest.h>

#include "core/SxImageRgbaBytes.h"
#include "layers/gpu/GPUImageFilter.h"
#include "layers/gpu/GPUImageOpenGLESContext.h"
#include "layers/gpu/GPUImageRawDataInput.h"
#include "layers/gpu/GPUImageTwoPassFilter.h"
#include "layers/gpu/GPUShaderText.h"
#include "platform/OffscreenGL.h"

TEST (GpuWithoutDisplay, EveryOperationFailsCleanly)
{
    sx::OffscreenGL::simulateUnavailableForTesting (true);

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

    input.releaseResources();
    filter.releaseResources();
    twoPass.releaseResources();
    resetSharedGLContextUseCount();
    EXPECT_EQ (getSharedGLContextUseCount(), 0);
}
