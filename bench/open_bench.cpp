// links: prismal_document prismal_core prismal_platform
// Opening a 24 MP JPEG up to its preview as the application does it (a
// reduced decode for the working image, the whole decode and its swap file on
// a worker), and the whole decode step by step (decode, working image, swap
// file, the view's copy), against libvips making a 1301 px thumbnail in
// the same run: the vipsthumbnail command, vips_thumbnail in this process,
// and vips_thumbnail_image after a full vips_jpegload (the work we do: the
// whole original is kept). Also the document view's setImage of a working
// image and its refreshImageRect of a 300 x 300 area against memcpy. And the
// real program from its start, with the photo as its argument, to the
// rendered preview on screen (it needs a display: run under xvfb-run).
#include <benchmark/benchmark.h>

#include "document/GenericAppDocument.h"
#include "bench/BenchRatios.h"
#include "core/SxImageLoader.h"
#include "core/SxResample.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <vips/vips.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

#ifndef PRISMAL_PROGRAM_FILE
#define PRISMAL_PROGRAM_FILE ""
#endif

namespace
{
constexpr int photoW = 6000, photoH = 4000;

juce::File benchFolder()
{
    static const auto f = [] {
        auto dir = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("prismal_open_bench");
        dir.createDirectory();
        return dir;
    }();
    return f;
}

juce::File photoFile()
{
    return benchFolder().getChildFile ("photo24.jpg");
}

/** A 24 MP JPEG of smooth gradients and fine detail, written once by libvips. */
void writePhoto()
{
    if (photoFile().existsAsFile())
        return;
    std::vector<uint8_t> rgb ((size_t) photoW * photoH * 3);
    for (int y = 0; y < photoH; ++y)
        for (int x = 0; x < photoW; ++x)
        {
            auto* p = &rgb[((size_t) y * photoW + x) * 3];
            p[0] = (uint8_t) (x * 255 / photoW);
            p[1] = (uint8_t) (y * 255 / photoH);
            p[2] = (uint8_t) (((x / 7) ^ (y / 5)) & 0xff);
        }
    auto* image = vips_image_new_from_memory (rgb.data(), rgb.size(), photoW, photoH, 3, VIPS_FORMAT_UCHAR);
    vips_jpegsave (image, photoFile().getFullPathName().toRawUTF8(), "Q", 90, nullptr);
    g_object_unref (image);
}

juce::Point<int> workingSize (int w, int h)
{
    return { 1301, (int) ((juce::int64) (h - 1) * 1300 / (w - 1)) + 1 };
}

/** As the application opens a JPEG: the codec's decode reduced to about the
    working size makes the preview; the whole decode and its swap copy run on
    a worker, joined outside the time to the preview. */
void BM_OpenToPreviewOurs (benchmark::State& state)
{
    writePhoto();
    for (auto _ : state)
    {
        sx::DecodedPhoto metadata;
        auto* reduced = decodeImageFileReduced (photoFile(), workingSize, &metadata);
        std::thread worker ([] {
            auto* original = decodeImageFile (photoFile());
            original->swapOutToFile ("origBeforeEdit.tmp");
            original->decRef();
        });
        const auto size = workingSize (metadata.fullWidth, metadata.fullHeight);
        auto* working = new SxImageRgbaBytes (size.x, size.y);
        drawRgbaImageScaled (*working, *reduced, SxKernelRect::ofSize (reduced->getWidth(), reduced->getHeight()),
                             SxKernelRect::ofSize (size.x, size.y), sx::resampleBox);
        juce::Image copy;
        working->createJuceImage (copy);
        benchmark::DoNotOptimize (copy.getWidth());
        state.PauseTiming();
        worker.join();
        working->decRef();
        reduced->decRef();
        state.ResumeTiming();
    }
}

/** The whole decode first, everything on the calling thread. */
void BM_OpenToPreviewWholeDecode (benchmark::State& state)
{
    writePhoto();
    double decodeS = 0, workingS = 0, swapS = 0, copyS = 0;
    for (auto _ : state)
    {
        auto t0 = juce::Time::getHighResolutionTicks();
        auto* original = decodeImageFile (photoFile());
        auto t1 = juce::Time::getHighResolutionTicks();
        const int ww = 1301, wh = (int) ((juce::int64) (photoH - 1) * 1300 / (photoW - 1)) + 1;
        auto* working = new SxImageRgbaBytes (ww, wh);
        drawRgbaImageScaled (*working, *original, SxKernelRect::ofSize (photoW, photoH), SxKernelRect::ofSize (ww, wh),
                             sx::resampleBox);
        auto t2 = juce::Time::getHighResolutionTicks();
        if (! original->swapOutToFile ("origBeforeEdit.tmp"))
        {
            state.SkipWithError ("the swap file could not be written");
            return;
        }
        auto t3 = juce::Time::getHighResolutionTicks();
        juce::Image copy;
        working->createJuceImage (copy);
        auto t4 = juce::Time::getHighResolutionTicks();
        benchmark::DoNotOptimize (copy.getWidth());
        decodeS += juce::Time::highResolutionTicksToSeconds (t1 - t0);
        workingS += juce::Time::highResolutionTicksToSeconds (t2 - t1);
        swapS += juce::Time::highResolutionTicksToSeconds (t3 - t2);
        copyS += juce::Time::highResolutionTicksToSeconds (t4 - t3);
        working->decRef();
        original->decRef();
    }
    const double total = decodeS + workingS + swapS + copyS;
    state.counters["decode%"] = 100.0 * decodeS / total;
    state.counters["working%"] = 100.0 * workingS / total;
    state.counters["swap%"] = 100.0 * swapS / total;
    state.counters["viewcopy%"] = 100.0 * copyS / total;
}

/** The whole decode first, the swap copy written on a worker beside the
    working image and the view copy, joined outside the time to the preview. */
void BM_OpenToPreviewSwapOnWorker (benchmark::State& state)
{
    writePhoto();
    for (auto _ : state)
    {
        auto* original = decodeImageFile (photoFile());
        std::thread writer ([original] { original->swapOutToFile ("origBeforeEdit.tmp"); });
        const int ww = 1301, wh = (int) ((juce::int64) (photoH - 1) * 1300 / (photoW - 1)) + 1;
        auto* working = new SxImageRgbaBytes (ww, wh);
        drawRgbaImageScaled (*working, *original, SxKernelRect::ofSize (photoW, photoH), SxKernelRect::ofSize (ww, wh),
                             sx::resampleBox);
        juce::Image copy;
        working->createJuceImage (copy);
        benchmark::DoNotOptimize (copy.getWidth());
        state.PauseTiming();
        writer.join();
        working->decRef();
        original->decRef();
        state.ResumeTiming();
    }
}

void BM_VipsThumbnailCommand (benchmark::State& state)
{
    writePhoto();
    const auto out = benchFolder().getChildFile ("thumb.v").getFullPathName();
    const auto in = photoFile().getFullPathName();
    for (auto _ : state)
    {
        std::vector<char*> argv { (char*) "vipsthumbnail", (char*) in.toRawUTF8(), (char*) "-s", (char*) "1301",
                                  (char*) "-o", (char*) out.toRawUTF8(), nullptr };
        pid_t pid = -1;
        if (posix_spawnp (&pid, "vipsthumbnail", nullptr, nullptr, argv.data(), environ) != 0)
        {
            state.SkipWithError ("vipsthumbnail is not installed (libvips-tools)");
            return;
        }
        int status = 0;
        waitpid (pid, &status, 0);
        if (! WIFEXITED (status) || WEXITSTATUS (status) != 0)
        {
            state.SkipWithError ("vipsthumbnail failed");
            return;
        }
    }
}

void materialise (VipsImage* image)
{
    size_t size = 0;
    void* mem = vips_image_write_to_memory (image, &size);
    benchmark::DoNotOptimize (mem);
    g_free (mem);
}

void BM_VipsThumbnailInProcess (benchmark::State& state)
{
    writePhoto();
    for (auto _ : state)
    {
        VipsImage* thumb = nullptr;
        vips_thumbnail (photoFile().getFullPathName().toRawUTF8(), &thumb, 1301, nullptr);
        materialise (thumb);
        g_object_unref (thumb);
    }
}

void BM_VipsThumbnailImageAfterFullLoad (benchmark::State& state)
{
    writePhoto();
    for (auto _ : state)
    {
        VipsImage* full = nullptr;
        vips_jpegload (photoFile().getFullPathName().toRawUTF8(), &full, nullptr);
        auto* decoded = vips_image_copy_memory (full); // the whole original, as we keep it
        VipsImage* thumb = nullptr;
        vips_thumbnail_image (decoded, &thumb, 1301, nullptr);
        materialise (thumb);
        g_object_unref (thumb);
        g_object_unref (decoded);
        g_object_unref (full);
    }
}

struct ViewFixture
{
    ViewFixture() : picture (new SxImageRgbaBytes (1301, 975))
    {
        for (int y = 0; y < 975; ++y)
            for (int x = 0; x < 1301; ++x)
                picture->setPixel ((uint32_t) (0xff | (x << 8) | (y << 16)), x, y);
        view.setSize (1400, 1000);
        view.setImage (picture);
    }
    ~ViewFixture()
    {
        view.setImage (nullptr);
        picture->decRef();
    }
    SxImageRgbaBytes* picture;
    GenericAppDocument view { false };
};

void BM_DocumentSetImage (benchmark::State& state)
{
    ViewFixture f;
    for (auto _ : state)
        f.view.setImage (f.picture);
}

void BM_DocumentRefreshImageRect (benchmark::State& state)
{
    ViewFixture f;
    const SxKernelRect area { 400.0f, 300.0f, 699.0f, 599.0f };
    for (auto _ : state)
        f.view.refreshImageRect (area);
}

void BM_Memcpy300 (benchmark::State& state)
{
    std::vector<uint8_t> a ((size_t) 1301 * 975 * 4), b (a.size());
    for (auto _ : state)
    {
        for (int y = 300; y < 600; ++y)
            std::memcpy (&b[((size_t) y * 1301 + 400) * 4], &a[((size_t) y * 1301 + 400) * 4], 300 * 4);
        benchmark::ClobberMemory();
    }
}

void BM_Memcpy13MP (benchmark::State& state)
{
    std::vector<uint8_t> a ((size_t) 1301 * 975 * 4), b (a.size());
    for (auto _ : state)
    {
        std::memcpy (b.data(), a.data(), a.size());
        benchmark::ClobberMemory();
    }
}
} // namespace

/** Seconds from spawning the real program with the photo as its argument,
    on this display and a home of its own, to its log line at the first paint
    of the rendered preview; a negative value when it never came. */
double startToFirstPreview (const juce::File& home)
{
    const juce::File program (PRISMAL_PROGRAM_FILE);
    int fds[2];
    if (! program.existsAsFile() || ::pipe (fds) != 0)
        return -1.0;
    const auto in = photoFile().getFullPathName();
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp (*e, "PRISMAL_RIMFOLD_HOME=", 21) != 0)
            env.emplace_back (*e);
    env.push_back ("PRISMAL_RIMFOLD_HOME=" + home.getFullPathName().toStdString());
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back (e.data());
    envp.push_back (nullptr);
    const auto path = program.getFullPathName();
    std::vector<char*> argv { (char*) path.toRawUTF8(), (char*) in.toRawUTF8(), nullptr };
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, fds[1], 2);
    posix_spawn_file_actions_addclose (&actions, fds[0]);
    const auto start = juce::Time::getHighResolutionTicks();
    pid_t pid = -1;
    const bool spawned = posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0;
    posix_spawn_file_actions_destroy (&actions);
    ::close (fds[1]);
    double seconds = -1.0;
    std::string text;
    char buffer[4096];
    while (spawned && seconds < 0.0 && juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - start) < 60.0)
    {
        pollfd p { fds[0], POLLIN, 0 };
        if (::poll (&p, 1, 1000) <= 0)
            continue;
        const auto n = ::read (fds[0], buffer, sizeof (buffer));
        if (n <= 0)
            break;
        text.append (buffer, (size_t) n);
        if (text.find ("First Preview On Screen") != std::string::npos)
            seconds = juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - start);
    }
    ::close (fds[0]);
    if (spawned)
    {
        ::kill (pid, SIGTERM);
        int status = 0;
        ::waitpid (pid, &status, 0);
    }
    return seconds;
}

/** The real program, started with the photo as its argument, to the rendered
    preview on screen: arg 1 a first start (a new home each time, so the
    built-in presets are written), arg 0 a later start (one home kept). */
void BM_StartToFirstPreview (benchmark::State& state)
{
    writePhoto();
    if (std::getenv ("DISPLAY") == nullptr)
    {
        state.SkipWithError ("no display: run under xvfb-run");
        return;
    }
    const auto kept = benchFolder().getChildFile ("program-home");
    for (auto _ : state)
    {
        const auto home = state.range (0) != 0 ? benchFolder().getNonexistentChildFile ("program-home", "") : kept;
        home.createDirectory();
        const double s = startToFirstPreview (home);
        if (state.range (0) != 0)
            home.deleteRecursively();
        if (s < 0.0)
        {
            state.SkipWithError ("the program did not show its first preview (is " PRISMAL_PROGRAM_FILE " built?)");
            return;
        }
        state.SetIterationTime (s);
    }
    kept.deleteRecursively();
}

BENCHMARK (BM_OpenToPreviewOurs)->Unit (benchmark::kMillisecond)->UseRealTime()->MinTime (2.0);
BENCHMARK (BM_OpenToPreviewWholeDecode)->Unit (benchmark::kMillisecond)->UseRealTime()->MinTime (2.0);
BENCHMARK (BM_OpenToPreviewSwapOnWorker)->Unit (benchmark::kMillisecond)->UseRealTime()->MinTime (2.0);
BENCHMARK (BM_VipsThumbnailCommand)->Unit (benchmark::kMillisecond)->UseRealTime()->MinTime (2.0);
BENCHMARK (BM_VipsThumbnailInProcess)->Unit (benchmark::kMillisecond)->UseRealTime()->MinTime (2.0);
BENCHMARK (BM_VipsThumbnailImageAfterFullLoad)->Unit (benchmark::kMillisecond)->UseRealTime()->MinTime (2.0);
BENCHMARK (BM_DocumentSetImage)->Unit (benchmark::kMicrosecond)->UseRealTime();
BENCHMARK (BM_Memcpy13MP)->Unit (benchmark::kMicrosecond)->UseRealTime();
BENCHMARK (BM_DocumentRefreshImageRect)->Unit (benchmark::kMicrosecond)->UseRealTime();
BENCHMARK (BM_Memcpy300)->Unit (benchmark::kMicrosecond)->UseRealTime();
BENCHMARK (BM_StartToFirstPreview)->Arg (1)->Arg (0)->Unit (benchmark::kMillisecond)->UseManualTime()->Iterations (5);

int main (int argc, char** argv)
{
    // The swap file goes into a data folder of the bench's own.
    setenv ("PRISMAL_RIMFOLD_HOME", benchFolder().getChildFile ("home").getFullPathName().toRawUTF8(), 1);
    benchFolder().getChildFile ("home/support/Prismal Rimfold").createDirectory();
    if (VIPS_INIT (argv[0]) != 0)
        return 1;
    juce::ScopedJuceInitialiser_GUI gui;
    benchmark::Initialize (&argc, argv);
    sx::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    const std::string t = "/min_time:2.000/real_time";
    std::printf ("\nratios (time / reference time, lower is faster):\n");
    reporter.printRatio ("open to preview / vipsthumbnail command (goal <= 1.0)", "BM_OpenToPreviewOurs" + t,
                         "BM_VipsThumbnailCommand" + t);
    reporter.printRatio ("open to preview, whole decode / vipsthumbnail command", "BM_OpenToPreviewWholeDecode" + t,
                         "BM_VipsThumbnailCommand" + t);
    reporter.printRatio ("open to preview, whole decode, swap on a worker / vipsthumbnail command",
                         "BM_OpenToPreviewSwapOnWorker" + t, "BM_VipsThumbnailCommand" + t);
    reporter.printRatio ("open to preview / vips_thumbnail in process", "BM_OpenToPreviewOurs" + t,
                         "BM_VipsThumbnailInProcess" + t);
    reporter.printRatio ("open to preview / vips_jpegload + vips_thumbnail_image", "BM_OpenToPreviewOurs" + t,
                         "BM_VipsThumbnailImageAfterFullLoad" + t);
    reporter.printRatio ("program start to first preview, first start / vipsthumbnail command (goal <= 1.0)",
                         "BM_StartToFirstPreview/1/iterations:5/manual_time", "BM_VipsThumbnailCommand" + t);
    reporter.printRatio ("program start to first preview, later start / vipsthumbnail command (goal <= 1.0)",
                         "BM_StartToFirstPreview/0/iterations:5/manual_time", "BM_VipsThumbnailCommand" + t);
    reporter.printRatio ("setImage 1.3 MP / memcpy 1.3 MP", "BM_DocumentSetImage/real_time", "BM_Memcpy13MP/real_time");
    reporter.printRatio ("refreshImageRect 300 x 300 / memcpy of those rows", "BM_DocumentRefreshImageRect/real_time",
                         "BM_Memcpy300/real_time");
    benchFolder().deleteRecursively();
    vips_shutdown();
    return 0;
}
