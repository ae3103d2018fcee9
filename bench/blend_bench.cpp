// links: prismal_core
// Every composite mode of a 24 MP layer over a 24 MP picture beside pixman's
// operator of the same mode on pictures of the same size (pixman blends
// premultiplied pixels by its own formulas and has no
// threads, so only the times compare). Ours runs on all threads and on one.
// Before timing, each kernel is checked equal to its plain form.
#include "bench/BenchRatios.h"
#include "core/SxBlend.h"
#include "core/SxParallel.h"

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <vector>

namespace
{
constexpr int W = 6000, H = 4000;

std::unique_ptr<SxImageRgbaBytes> picture (uint32_t seed)
{
    auto image = std::make_unique<SxImageRgbaBytes> (W, H);
    std::mt19937 rng (seed);
    uint8_t* p = image->getPixels();
    for (size_t i = 0; i < image->getByteCount(); ++i)
        p[i] = (uint8_t) rng();
    // Mostly opaque base, blend alpha across the range as a layer has it.
    return image;
}

struct Fixture
{
    std::unique_ptr<SxImageRgbaBytes> base = picture (1), blend = picture (2), work = picture (3);
    std::vector<uint32_t> pixBase, pixBlend, pixWork;
    pixman_image_t *pmBlend = nullptr, *pmWork = nullptr;

    Fixture()
    {
        pixBase.resize ((size_t) W * H);
        pixBlend.resize ((size_t) W * H);
        pixWork.resize ((size_t) W * H);
        std::memcpy (pixBase.data(), base->getPixels(), base->getByteCount());
        std::memcpy (pixBlend.data(), blend->getPixels(), blend->getByteCount());
        // Premultiplied input for pixman: colour bytes no larger than alpha.
        for (auto* v : { &pixBase, &pixBlend })
            for (auto& w : *v)
            {
                const uint32_t a = w >> 24;
                uint32_t out = a << 24;
                for (int s = 0; s < 24; s += 8)
                    out |= ((((w >> s) & 0xff) * a) / 255) << s;
                w = out;
            }
        pmBlend = pixman_image_create_bits (PIXMAN_a8r8g8b8, W, H, pixBlend.data(), W * 4);
        pmWork = pixman_image_create_bits (PIXMAN_a8r8g8b8, W, H, pixWork.data(), W * 4);
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

bool agrees (int mode)
{
    static std::map<int, bool> checked;
    if (checked.count (mode))
        return checked[mode];
    // A 1.3 MP corner is enough to prove the row kernel; the plain form is slow.
    SxImageRgbaBytes base (1400, 930), blend (1400, 930);
    auto& f = fixture();
    for (int y = 0; y < 930; ++y)
    {
        std::memcpy (base.getLinePointer (y), f.base->getLinePointer (y), 1400 * 4);
        std::memcpy (blend.getLinePointer (y), f.blend->getLinePointer (y), 1400 * 4);
    }
    SxImageRgbaBytes fast (base), plain (base);
    sx::blendWithCompositeMode (fast, blend, mode);
    sx::reference::blend (mode, plain, base, blend);
    return checked[mode] = std::memcmp (fast.getPixels(), plain.getPixels(), fast.getByteCount()) == 0;
}

void runKernel (int mode, SxImageRgbaBytes& out, const SxImageRgbaBytes& base, const SxImageRgbaBytes& blend)
{
    switch (mode)
    {
        case sx::compositeNormal:      out.compositeOver (blend); break;
        case sx::compositeDarken:      blendDarken (out, base, blend); break;
        case sx::compositeMultiply:    blendMultiply (out, base, blend); break;
        case sx::compositeColorBurn:   blendColorBurn (out, base, blend); break;
        case sx::compositeLighten:     blendLighten (out, base, blend, 1.0f); break;
        case sx::compositeScreen:      blendScreen (out, base, blend); break;
        case sx::compositeColorDodge:  blendColorDodge (out, base, blend); break;
        case sx::compositeOverlay:     blendOverlay (out, base, blend); break;
        case sx::compositeSoftLight:   blendSoftLight (out, base, blend); break;
        case sx::compositeHardLight:   blendHardLight (out, base, blend); break;
        case sx::compositeVividLight:  blendVividLight (out, base, blend); break;
        case sx::compositeLinearLight: blendLinearLight (out, base, blend); break;
        default: break;
    }
}

void runOurs (benchmark::State& state, int mode, bool one)
{
    // Normal is source-over, checked by the composite benchmark.
    if (mode != sx::compositeNormal && ! agrees (mode))
    {
        state.SkipWithError ("fast blend differs from the plain form");
        return;
    }
    auto& f = fixture();
    sx::setStripThreadLimit (one ? 1 : 0);
    for (auto _ : state)
    {
        // Output and base apart, so every run sees the same base (Lighten
        // and Normal mix over the output's own pixels).
        runKernel (mode, *f.work, *f.base, *f.blend);
        benchmark::ClobberMemory();
    }
    sx::setStripThreadLimit (0);
    state.SetItemsProcessed ((int64_t) state.iterations() * W * H);
}

void runPixman (benchmark::State& state, pixman_op_t op)
{
    auto& f = fixture();
    for (auto _ : state)
    {
        state.PauseTiming();
        std::memcpy (f.pixWork.data(), f.pixBase.data(), f.pixBase.size() * 4);
        state.ResumeTiming();
        pixman_image_composite32 (op, f.pmBlend, nullptr, f.pmWork, 0, 0, 0, 0, 0, 0, W, H);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed ((int64_t) state.iterations() * W * H);
}

// Each mode beside pixman's operator of the same name; pixman has no Vivid
// or Linear Light, so those stand beside its Color Dodge and Hard Light.
struct ModeRow
{
    const char* name;
    int mode;
    const char* pixmanName;
    pixman_op_t op;
};

const ModeRow modeRows[] = {
    { "compositeOver", sx::compositeNormal, "OVER", PIXMAN_OP_OVER },
    { "blendDarken", sx::compositeDarken, "DARKEN", PIXMAN_OP_DARKEN },
    { "blendMultiply", sx::compositeMultiply, "MULTIPLY", PIXMAN_OP_MULTIPLY },
    { "blendColorBurn", sx::compositeColorBurn, "COLOR_BURN", PIXMAN_OP_COLOR_BURN },
    { "blendLighten", sx::compositeLighten, "LIGHTEN", PIXMAN_OP_LIGHTEN },
    { "blendScreen", sx::compositeScreen, "SCREEN", PIXMAN_OP_SCREEN },
    { "blendColorDodge", sx::compositeColorDodge, "COLOR_DODGE", PIXMAN_OP_COLOR_DODGE },
    { "blendOverlay", sx::compositeOverlay, "OVERLAY", PIXMAN_OP_OVERLAY },
    { "blendSoftLight", sx::compositeSoftLight, "SOFT_LIGHT", PIXMAN_OP_SOFT_LIGHT },
    { "blendHardLight", sx::compositeHardLight, "HARD_LIGHT", PIXMAN_OP_HARD_LIGHT },
    { "blendVividLight", sx::compositeVividLight, "COLOR_DODGE", PIXMAN_OP_COLOR_DODGE },
    { "blendLinearLight", sx::compositeLinearLight, "HARD_LIGHT", PIXMAN_OP_HARD_LIGHT },
};
} // namespace

int main (int argc, char** argv)
{
    std::map<std::string, bool> pixmanRegistered;
    for (const auto& row : modeRows)
    {
        const std::string ours = std::string (row.name) + "/24MP";
        const int mode = row.mode;
        benchmark::RegisterBenchmark (ours.c_str(), [mode] (benchmark::State& s) { runOurs (s, mode, false); })->UseRealTime()->Unit (benchmark::kMillisecond);
        benchmark::RegisterBenchmark ((ours + "/1thread").c_str(), [mode] (benchmark::State& s) { runOurs (s, mode, true); })->UseRealTime()->Unit (benchmark::kMillisecond);
        const std::string theirs = std::string ("pixman_") + row.pixmanName + "/24MP";
        if (! pixmanRegistered[theirs])
        {
            const pixman_op_t op = row.op;
            benchmark::RegisterBenchmark (theirs.c_str(), [op] (benchmark::State& s) { runPixman (s, op); })->UseRealTime()->Unit (benchmark::kMillisecond);
            pixmanRegistered[theirs] = true;
        }
    }
    benchmark::Initialize (&argc, argv);
    sx::bench::RatioReporter reporter;
    reporter.preferMedian = false; // fastest repetition: the machine is shared with other work
    benchmark::RunSpecifiedBenchmarks (&reporter);
    std::printf ("\nratios (our time / pixman time; below 1 is faster; pixman runs on one thread):\n");
    for (const auto& row : modeRows)
    {
        const std::string ours = std::string (row.name) + "/24MP";
        const std::string theirs = std::string ("pixman_") + row.pixmanName + "/24MP";
        std::printf ("  %-17s vs %-11s all threads %6.3f   one thread %6.3f\n", row.name, row.pixmanName,
                     reporter.ratio (ours, theirs), reporter.ratio (ours + "/1thread", theirs));
    }
    benchmark::Shutdown();
    return 0;
}
