/*
 * Checks the rule that decides from a renderer's name and a setting whether image steps run on the
 * GPU and whether the interface paints through GL. Tables go through the pure functions first,
 * which need neither a GPU nor the environment. The functions that read PRISMAL_GPU and the
 * machine's own renderer are then held against those pure ones, so the tests pass on hardware and
 * software renderers alike. Tests that change the variable put it back through a guard object.
 */
#include "layers/gpu/GPURunners.h"
#include "platform/OffscreenGL.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{
// Listed by hand: a new step is covered by the loops below only once it is added here.
const std::vector<GPUStep> allSteps { GPUStep::lookupGrading, GPUStep::gaussianBlur, GPUStep::labUnsharpMask,
                                      GPUStep::saturateContrastGamma, GPUStep::maskBlend, GPUStep::bumpMapRelief,
                                      GPUStep::filterChain };

// Restores PRISMAL_GPU after a test that sets it.
struct SettingGuard
{
    std::string saved;
    // Kept apart from the text, because a variable set to nothing and one not set at all have to
    // be restored differently.
    bool had;
    SettingGuard() : had (std::getenv ("PRISMAL_GPU") != nullptr)
    {
        // Copied into a string, since the pointer from getenv may not survive the next setenv.
        if (had)
            saved = std::getenv ("PRISMAL_GPU");
    }
    // Runs on every way out of the test, an early return by a failed assertion included.
    ~SettingGuard()
    {
        if (had)
            setenv ("PRISMAL_GPU", saved.c_str(), 1);
        else
            unsetenv ("PRISMAL_GPU");
    }
};
} // namespace

TEST (GpuPolicy, RendererAndSettingDecideEachStep)
{
    struct Case
    {
        const char* renderer;
        GPUSetting setting;
        // lookup is the answer expected for the lookup grading, others the one for the six
        // remaining steps. In the rows below the two agree.
        bool lookup, others;
    };
    // Names are matched without regard to case and inside longer text, as LLVMPIPE and Mesa swrast
    // show.
    const Case cases[] = {
        // Hardware, even when its driver names LLVM: everything on the GPU.
        { "AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0)", GPUSetting::automatic, true, true },
        { "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", GPUSetting::automatic, true, true },
        // Software rasterisers: nothing, the lookup grading included.
        { "llvmpipe (LLVM 15.0.6, 256 bits)", GPUSetting::automatic, false, false },
        { "LLVMPIPE", GPUSetting::automatic, false, false },
        { "softpipe", GPUSetting::automatic, false, false },
        { "Software Rasterizer", GPUSetting::automatic, false, false },
        { "Mesa swrast", GPUSetting::automatic, false, false },
        // No context: nothing.
        { "", GPUSetting::automatic, false, false },
        // The setting wins over the renderer.
        { "llvmpipe (LLVM 15.0.6, 256 bits)", GPUSetting::on, true, true },
        { "", GPUSetting::on, true, true },
        { "AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0)", GPUSetting::off, false, false },
        { "llvmpipe (LLVM 15.0.6, 256 bits)", GPUSetting::off, false, false },
    };
    // Each row is tried with all seven steps, and the message names the row and the step that
    // failed.
    for (const auto& c : cases)
        for (auto step : allSteps)
            EXPECT_EQ (gpuRunsStep (step, c.renderer, c.setting), step == GPUStep::lookupGrading ? c.lookup : c.others)
                << "renderer '" << c.renderer << "' setting " << (int) c.setting << " step " << (int) step;
}

TEST (GpuPolicy, InterfacePaintsThroughGLOnlyOffSoftwareRasterisers)
{
    const struct
    {
        const char* renderer;
        GPUSetting setting;
        bool gl;
    } cases[] = {
        { "AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0)", GPUSetting::automatic, true },
        { "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", GPUSetting::automatic, true },
        { "llvmpipe (LLVM 15.0.6, 256 bits)", GPUSetting::automatic, false },
        { "softpipe", GPUSetting::automatic, false },
        { "Software Rasterizer", GPUSetting::automatic, false },
        // No offscreen context says nothing about the window's: as before.
        { "", GPUSetting::automatic, true },
        { "llvmpipe (LLVM 15.0.6, 256 bits)", GPUSetting::on, true },
        { "AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0)", GPUSetting::off, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (interfacePaintsThroughGL (c.renderer, c.setting), c.gl)
            << "renderer '" << c.renderer << "' setting " << (int) c.setting;

    // Made before the first setenv, so that it saves the value from outside the test.
    const SettingGuard guard;
    setenv ("PRISMAL_GPU", "off", 1);
    EXPECT_FALSE (shouldPaintInterfaceThroughGL());
    setenv ("PRISMAL_GPU", "on", 1);
    EXPECT_TRUE (shouldPaintInterfaceThroughGL());
    unsetenv ("PRISMAL_GPU");
    // What this machine should answer is not known here, so the expected value comes from the pure
    // function, given the same renderer name.
    EXPECT_EQ (shouldPaintInterfaceThroughGL(),
               interfacePaintsThroughGL (sx::OffscreenGL::rendererName(), GPUSetting::automatic));
}

TEST (GpuPolicy, EnvironmentSettingIsReadEachTime)
{
    const SettingGuard guard;
    // Case does not matter, and an empty or unknown word such as yes counts as automatic.
    const struct { const char* value; GPUSetting expected; } cases[] = {
        { "on", GPUSetting::on }, { "ON", GPUSetting::on }, { "off", GPUSetting::off }, { "Off", GPUSetting::off },
        { "auto", GPUSetting::automatic }, { "", GPUSetting::automatic }, { "yes", GPUSetting::automatic },
    };
    for (const auto& c : cases)
    {
        // The value changes within one process, so an answer kept from the first read would fail
        // at the first off.
        setenv ("PRISMAL_GPU", c.value, 1);
        EXPECT_EQ (gpuSettingFromEnvironment(), c.expected) << c.value;
    }
    unsetenv ("PRISMAL_GPU");
    EXPECT_EQ (gpuSettingFromEnvironment(), GPUSetting::automatic);

    // The overrides hold whatever this machine's renderer is.
    setenv ("PRISMAL_GPU", "off", 1);
    for (auto step : allSteps)
        EXPECT_FALSE (shouldRunOnGPU (step));
    setenv ("PRISMAL_GPU", "on", 1);
    for (auto step : allSteps)
        EXPECT_TRUE (shouldRunOnGPU (step));

    // Left to the policy, this machine's answer follows its renderer.
    unsetenv ("PRISMAL_GPU");
    const auto renderer = sx::OffscreenGL::rendererName();
    for (auto step : allSteps)
        EXPECT_EQ (shouldRunOnGPU (step), gpuRunsStep (step, renderer, GPUSetting::automatic)) << renderer;
}

TEST (GpuPolicy, RendererNameIsReadOnceAndLeavesNoContextCurrent)
{
    // A machine without offscreen GL has no name to check, so the test is skipped there, not
    // failed.
    if (! sx::OffscreenGL::isAvailable())
        GTEST_SKIP() << "no offscreen GL here";
    const auto name = sx::OffscreenGL::rendererName();
    // With a context there has to be a name, because the policy takes an empty one to mean that
    // there is none.
    EXPECT_FALSE (name.empty());
    EXPECT_FALSE (sx::OffscreenGL::isCurrentHere());
    // Asking again gives the same name, so a caller may ask for it more than once.
    EXPECT_EQ (sx::OffscreenGL::rendererName(), name);
}
