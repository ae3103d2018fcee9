// links: prismal_core
// Source-over of straight-alpha buffers (ours, on the strip pool and on one
// thread) beside pixman's premultiplied PIXMAN_OP_OVER and a memcpy of the
// same bytes, at 1.3 MP and 24 MP; and a layer's lay, the image below with
// the layer's result over it into a third picture, in one walk beside a copy
// and then the over step (ours and pixman's). Results are checked before timing.
// At the working size on one thread: the colour under the picture below laid
// onto it, and the AVX2 and AVX-512 bodies of the over step and the texture
// styles side by side (the tests hold their bytes equal).
#include <benchmark/benchmark.h>
#include <pixman.h>

#include "bench/BenchRatios.h"
#include "core/SxComposite.h"
#include "core/SxCompositeAvx2.h"
#include "core/SxCompositeAvx512.h"
#include "core/SxCpu.h"
#include "core/SxImageAlphaByte.h"
#include "core/SxImageRgbaBytes.h"
#include "core/SxParallel.h"
#include "core/SxTextureStylesAvx2.h"
#include "core/SxTextureStylesAvx512.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
struct Size
{
    int w, h;
    const char* name;
};
const Size sizes[] = { { 1400, 930, "1.3MP" }, { 6000, 4000, "24MP" } };

// Layers as they come: a quarter clear, a quarter opaque, the rest in between.
void fillLayer (SxImageRgbaBytes& image, unsigned seed)
{
    std::mt19937 rng (seed);
    auto* p = reinterpret_cast<uint32_t*> (image.getPixels());
    for (size_t i = 0, n = (size_t) image.getWidth() * (size_t) image.getHeight(); i < n; ++i)
    {
        const uint32_t r = rng();
        const uint32_t kind = r & 3;
        const uint32_t a = kind == 0 ? 0 : kind == 1 ? 255 : (r >> 2) & 0xFF;
        p[i] = (rng() & 0xFFFFFF00u) | a;
    }
}

// The over step written from its definition, one pixel at a time.
uint32_t referenceOver (uint32_t d, uint32_t s, int o)
{
    auto div255 = [] (int x) { return (x + ((x + 128) >> 8) + 128) >> 8; };
    const int e = div255 ((int) (s & 0xFF) * o);
    if (e == 0)
        return d;
    if (e == 255)
        return s;
    const int m = div255 ((int) (d & 0xFF) * (255 - e));
    const int a = e + m;
    const float r = (float) (1.0 / (double) a);
    uint32_t out = (uint32_t) a;
    for (int sh = 8; sh < 32; sh += 8)
        out |= (uint32_t) (int) ((float) ((int) ((d >> sh) & 0xFF) * m + (int) ((s >> sh) & 0xFF) * e) * r) << sh;
    return out;
}

// Our word (A low, then R, G, B) as pixman's premultiplied a8r8g8b8.
uint32_t toPixman (uint32_t w)
{
    const uint32_t a = w & 0xFF;
    auto pm = [a] (uint32_t c) { return (c * a + 127) / 255; };
    return (a << 24) | (pm ((w >> 8) & 0xFF) << 16) | (pm ((w >> 16) & 0xFF) << 8) | pm (w >> 24);
}

struct Fixture
{
    explicit Fixture (const Size& s) : src (s.w, s.h), dst (s.w, s.h), work (s.w, s.h)
    {
        fillLayer (src, 1);
        fillLayer (dst, 2);
        const size_t n = (size_t) s.w * (size_t) s.h;
        pmSrc.resize (n);
        pmDst.resize (n);
        pmWork.resize (n);
        auto* sp = reinterpret_cast<const uint32_t*> (src.getPixels());
        auto* dp = reinterpret_cast<const uint32_t*> (dst.getPixels());
        for (size_t i = 0; i < n; ++i)
        {
            pmSrc[i] = toPixman (sp[i]);
            pmDst[i] = toPixman (dp[i]);
        }
        pixSrc = pixman_image_create_bits (PIXMAN_a8r8g8b8, s.w, s.h, pmSrc.data(), s.w * 4);
        pixWork = pixman_image_create_bits (PIXMAN_a8r8g8b8, s.w, s.h, pmWork.data(), s.w * 4);
    }
    ~Fixture()
    {
        pixman_image_unref (pixSrc);
        pixman_image_unref (pixWork);
    }

    SxImageRgbaBytes src, dst, work;
    std::vector<uint32_t> pmSrc, pmDst, pmWork;
    pixman_image_t* pixSrc = nullptr;
    pixman_image_t* pixWork = nullptr;
};

Fixture& fixture (int index)
{
    static std::unique_ptr<Fixture> made[2];
    if (made[index] == nullptr)
        made[index] = std::make_unique<Fixture> (sizes[index]);
    return *made[index];
}

bool checkAgainstReference (int index, float opacity, bool oneThread)
{
    auto& f = fixture (index);
    sx::setStripThreadLimit (oneThread ? 1 : 0);
    f.work.copyPixelsFrom (f.dst);
    if (opacity < 0)
        f.work.compositeOver (f.src);
    else
        f.work.compositeOverWithOpacity (f.src, nullptr, opacity);
    sx::setStripThreadLimit (0);
    const int o = opacity < 0 ? 255 : (int) (opacity * 255.0f) & 0xFF;
    auto* s = reinterpret_cast<const uint32_t*> (f.src.getPixels());
    auto* d = reinterpret_cast<const uint32_t*> (f.dst.getPixels());
    auto* w = reinterpret_cast<const uint32_t*> (f.work.getPixels());
    for (size_t i = 0, n = (size_t) f.src.getWidth() * (size_t) f.src.getHeight(); i < n; ++i)
        if (w[i] != referenceOver (d[i], s[i], o))
        {
            std::fprintf (stderr, "mismatch at %zu\n", i);
            return false;
        }
    return true;
}

// Where both forms mean the same (opaque destination, source alpha 0 or 255)
// pixman and our kernel must give the same colours.
bool checkAgainstPixman()
{
    const int w = 257, h = 33;
    SxImageRgbaBytes src (w, h), dst (w, h);
    fillLayer (dst, 3);
    fillLayer (src, 4);
    std::vector<uint32_t> ps ((size_t) w * h), pd ((size_t) w * h);
    auto* sp = reinterpret_cast<uint32_t*> (src.getPixels());
    auto* dp = reinterpret_cast<uint32_t*> (dst.getPixels());
    for (size_t i = 0; i < ps.size(); ++i)
    {
        sp[i] = (sp[i] & 1) ? (sp[i] | 0xFF) : 0;
        dp[i] |= 0xFF;
        ps[i] = toPixman (sp[i]);
        pd[i] = toPixman (dp[i]);
    }
    auto* a = pixman_image_create_bits (PIXMAN_a8r8g8b8, w, h, ps.data(), w * 4);
    auto* b = pixman_image_create_bits (PIXMAN_a8r8g8b8, w, h, pd.data(), w * 4);
    pixman_image_composite32 (PIXMAN_OP_OVER, a, nullptr, b, 0, 0, 0, 0, 0, 0, w, h);
    pixman_image_unref (a);
    pixman_image_unref (b);
    dst.compositeOver (src);
    for (size_t i = 0; i < pd.size(); ++i)
        if (toPixman (dp[i]) != pd[i])
            return false;
    return true;
}

void runOurs (benchmark::State& state, int index, float opacity, bool oneThread)
{
    auto& f = fixture (index);
    if (! checkAgainstReference (index, opacity, oneThread))
    {
        state.SkipWithError ("result differs from the reference");
        return;
    }
    sx::setStripThreadLimit (oneThread ? 1 : 0);
    for (auto _ : state)
    {
        state.PauseTiming();
        f.work.copyPixelsFrom (f.dst);
        state.ResumeTiming();
        if (opacity < 0)
            f.work.compositeOver (f.src);
        else
            f.work.compositeOverWithOpacity (f.src, nullptr, opacity);
        benchmark::ClobberMemory();
    }
    sx::setStripThreadLimit (0);
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) f.src.getByteCount());
}

void runPixman (benchmark::State& state, int index)
{
    auto& f = fixture (index);
    if (! checkAgainstPixman())
    {
        state.SkipWithError ("pixman and ours disagree where they should agree");
        return;
    }
    const int w = f.src.getWidth(), h = f.src.getHeight();
    for (auto _ : state)
    {
        state.PauseTiming();
        std::memcpy (f.pmWork.data(), f.pmDst.data(), f.pmDst.size() * 4);
        state.ResumeTiming();
        pixman_image_composite32 (PIXMAN_OP_OVER, f.pixSrc, nullptr, f.pixWork, 0, 0, 0, 0, 0, 0, w, h);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) f.src.getByteCount());
}

void runMemcpy (benchmark::State& state, int index)
{
    auto& f = fixture (index);
    for (auto _ : state)
    {
        std::memcpy (f.work.getPixels(), f.src.getPixels(), f.src.getByteCount());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) f.src.getByteCount());
}

/** work = dst with src laid over it: in one walk (onto), or a copy of dst
    and then the over step, both by strips on the pool. */
void layRows (Fixture& f, bool onto)
{
    const int w = f.src.getWidth();
    sx::parallelRows (0, f.src.getHeight(), sx::rowsForPixels (w), [&] (int y0, int y1) {
        if (! onto)
            std::memcpy (f.work.getLinePointer (y0), f.dst.getLinePointer (y0), (size_t) (y1 - y0) * (size_t) w * 4);
        for (int y = y0; y < y1; ++y)
            sx::compositeRowOverOnto (f.work.getLinePointer (y),
                                      onto ? f.dst.getLinePointer (y) : f.work.getLinePointer (y),
                                      f.src.getLinePointer (y), w, 1.0f);
    });
}

void runLay (benchmark::State& state, int index, bool onto)
{
    auto& f = fixture (index);
    SxImageRgbaBytes want (f.dst);
    want.compositeOver (f.src);
    layRows (f, onto);
    if (std::memcmp (want.getPixels(), f.work.getPixels(), want.getByteCount()) != 0)
    {
        state.SkipWithError ("the lay differs from the copy and the over");
        return;
    }
    for (auto _ : state)
    {
        layRows (f, onto);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) f.src.getByteCount());
}

void runPixmanLay (benchmark::State& state, int index)
{
    auto& f = fixture (index);
    const int w = f.src.getWidth(), h = f.src.getHeight();
    for (auto _ : state)
    {
        std::memcpy (f.pmWork.data(), f.pmDst.data(), f.pmDst.size() * 4);
        pixman_image_composite32 (PIXMAN_OP_OVER, f.pixSrc, nullptr, f.pixWork, 0, 0, 0, 0, 0, 0, w, h);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) f.src.getByteCount());
}
// The working size, on one thread: the forms of a kernel are compared here.
constexpr int formW = 1301, formH = 867;

/** The colour under the picture below, laid onto it, through a mask as the
    colour edge gives: a third of it clear, a third full, the rest between.
    The picture below is opaque but for a band at the left and a patch on
    every eighth row, as a photo with a layer cut out of it. */
void runColourUnderOnto (benchmark::State& state, float opacity)
{
    SxImageRgbaBytes below (formW, formH), out (formW, formH);
    fillLayer (below, 3);
    for (int y = 0; y < formH; ++y)
        for (int x = 0; x < formW; ++x)
            if (x >= 64 && (y % 8 != 0 || x < 600 || x >= 700))
                below.getLinePointer (y)[x * 4] = 255;
    SxImageAlphaByte mask (formW, formH);
    std::mt19937 rng (4);
    for (int i = 0; i < formW * formH; ++i)
    {
        const uint32_t r = rng();
        mask.values[i] = (uint8_t) (r % 3 == 0 ? 0 : r % 3 == 1 ? 255 : (r >> 8) & 0xFF);
    }
    const auto area = SxKernelRect::ofSize (formW, formH);
    sx::setStripThreadLimit (1);
    for (auto _ : state)
    {
        sx::fillColourUnderOnto (out, 0x4080C0E0u, mask, below, area, opacity);
        benchmark::ClobberMemory();
    }
    sx::setStripThreadLimit (0);
    state.SetItemsProcessed ((int64_t) state.iterations() * formW * formH);
}

using OverForm = int (*) (uint8_t*, const uint8_t*, const uint8_t*, int, int, bool) noexcept;

/** One form of the over step's vector body over whole rows of a layer onto a
    third picture, at full opacity or scaled; the pixels after its last whole
    step are left as they are. */
void runOverForm (benchmark::State& state, OverForm form, bool scaled)
{
    if (! sx::cpuHasAvx512Vbmi())
    {
        state.SkipWithError ("no AVX-512");
        return;
    }
    SxImageRgbaBytes src (formW, formH), under (formW, formH), out (formW, formH);
    fillLayer (src, 5);
    fillLayer (under, 6);
    for (auto _ : state)
    {
        for (int y = 0; y < formH; ++y)
            form (out.getLinePointer (y), under.getLinePointer (y), src.getLinePointer (y), formW, scaled ? 153 : 255,
                  scaled);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed ((int64_t) state.iterations() * formW * formH);
}

using TintForm = int (*) (uint8_t*, const uint8_t*, const uint8_t*, int, float, const float*) noexcept;
using CoverForm = int (*) (uint8_t*, const uint8_t*, const uint8_t*, int, int, float, const int*) noexcept;

/** One form of a texture style's vector body (Color as style 1, a coverage
    style otherwise) over whole rows, from a layer into a third picture. */
void runTextureForm (benchmark::State& state, TintForm tint, CoverForm cover, int style)
{
    if (! sx::cpuHasAvx512Vbmi())
    {
        state.SkipWithError ("no AVX-512");
        return;
    }
    SxImageRgbaBytes src (formW, formH), out (formW, formH);
    fillLayer (src, 7);
    std::vector<uint8_t> mask ((size_t) formW * formH);
    std::mt19937 rng (8);
    for (auto& m : mask)
        m = (uint8_t) rng();
    const float target[4] = { 200.0f, 30.0f, 60.0f, 90.0f };
    const int colour[3] = { 30, 60, 90 };
    for (auto _ : state)
    {
        for (int y = 0; y < formH; ++y)
        {
            const uint8_t* m = mask.data() + (size_t) y * formW;
            if (style == 1)
                tint (out.getLinePointer (y), src.getLinePointer (y), m, formW, 0.7f, target);
            else
                cover (out.getLinePointer (y), src.getLinePointer (y), m, formW, style, 0.7f, colour);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed ((int64_t) state.iterations() * formW * formH);
}
} // namespace

int main (int argc, char** argv)
{
    for (bool scaled : { false, true })
    {
        const std::string kind = scaled ? "scaled" : "full";
        benchmark::RegisterBenchmark (("overRowAvx2/" + kind).c_str(), [scaled] (benchmark::State& s) {
            runOverForm (s, sx::detail::overRowAvx2, scaled);
        })->UseRealTime();
        benchmark::RegisterBenchmark (("overRowAvx512/" + kind).c_str(), [scaled] (benchmark::State& s) {
            runOverForm (s, sx::detail::overRowAvx512, scaled);
        })->UseRealTime();
    }
    for (int style : { 1, 2, 3, 5 })
    {
        const std::string kind = "/style" + std::to_string (style);
        benchmark::RegisterBenchmark (("textureRowAvx2" + kind).c_str(), [style] (benchmark::State& s) {
            runTextureForm (s, sx::detail::tintRowAvx2, sx::detail::coverRowAvx2, style);
        })->UseRealTime();
        benchmark::RegisterBenchmark (("textureRowAvx512" + kind).c_str(), [style] (benchmark::State& s) {
            runTextureForm (s, sx::detail::tintRowAvx512, sx::detail::coverRowAvx512, style);
        })->UseRealTime();
    }
    benchmark::RegisterBenchmark ("colourUnderOnto_1thread/1301x867", [] (benchmark::State& s) {
        runColourUnderOnto (s, 1.0f);
    })->UseRealTime();
    benchmark::RegisterBenchmark ("colourUnderOnto_opacity_1thread/1301x867", [] (benchmark::State& s) {
        runColourUnderOnto (s, 0.6f);
    })->UseRealTime();
    for (int i = 0; i < 2; ++i)
    {
        const std::string n = sizes[i].name;
        benchmark::RegisterBenchmark (("compositeOver/" + n).c_str(), [i] (benchmark::State& s) { runOurs (s, i, -1.0f, false); })->UseRealTime();
        benchmark::RegisterBenchmark (("compositeOver_1thread/" + n).c_str(), [i] (benchmark::State& s) { runOurs (s, i, -1.0f, true); })->UseRealTime();
        benchmark::RegisterBenchmark (("compositeOverWithOpacity/" + n).c_str(), [i] (benchmark::State& s) { runOurs (s, i, 0.6f, false); })->UseRealTime();
        benchmark::RegisterBenchmark (("compositeOverWithOpacity_1thread/" + n).c_str(), [i] (benchmark::State& s) { runOurs (s, i, 0.6f, true); })->UseRealTime();
        benchmark::RegisterBenchmark (("pixman_OVER/" + n).c_str(), [i] (benchmark::State& s) { runPixman (s, i); })->UseRealTime();
        benchmark::RegisterBenchmark (("memcpy/" + n).c_str(), [i] (benchmark::State& s) { runMemcpy (s, i); })->UseRealTime();
        benchmark::RegisterBenchmark (("layOnto/" + n).c_str(), [i] (benchmark::State& s) {
            runLay (s, i, true);
        })->UseRealTime();
        benchmark::RegisterBenchmark (("layCopyThenOver/" + n).c_str(), [i] (benchmark::State& s) {
            runLay (s, i, false);
        })->UseRealTime();
        benchmark::RegisterBenchmark (("pixman_copyThenOVER/" + n).c_str(), [i] (benchmark::State& s) {
            runPixmanLay (s, i);
        })->UseRealTime();
    }
    benchmark::Initialize (&argc, argv);
    sx::bench::RatioReporter reporter;
    reporter.preferMedian = false; // fastest repetition: the machine is shared with other work
    benchmark::RunSpecifiedBenchmarks (&reporter);

    std::printf ("\nratios (time / reference time; below 1 is faster):\n");
    for (const auto& s : sizes)
    {
        const std::string n = std::string ("/") + s.name;
        for (const char* k : { "compositeOver", "compositeOver_1thread", "compositeOverWithOpacity", "compositeOverWithOpacity_1thread" })
            std::printf ("  %-34s %-6s vs pixman OVER %5.2f   vs memcpy %5.2f\n", k, s.name, reporter.ratio (k + n, "pixman_OVER" + n),
                         reporter.ratio (k + n, "memcpy" + n));
        std::printf ("  %-34s %-6s vs copy then over %5.2f   vs pixman copy then OVER %5.2f\n", "layOnto", s.name,
                     reporter.ratio ("layOnto" + n, "layCopyThenOver" + n),
                     reporter.ratio ("layOnto" + n, "pixman_copyThenOVER" + n));
    }
    benchmark::Shutdown();
    return 0;
}
