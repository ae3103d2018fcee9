// links: prismal_app prismal_content_bake
// Save Photo as the user meets it: a 24 MP photo with the default stack (the
// photo and the canvas a new photo gets) rendered at full size as the save
// does, then written by the photo writer as TIFF, PNG and JPEG with a
// camera's EXIF block and 300 dpi. Timed together, with the peak resident
// memory above what the process held just before (the peak is reset
// through /proc/self/clear_refs and read with getrusage). Beside it, in the
// same run, libvips saves the same rendered picture to a file with the same
// settings. The saved lossless files are read back and compared.
#include "app/GenericAppComponentLayers.h"
#include "bench/BenchRatios.h"
#include "bench/BenchStack.h"
#include "content/bake/PresetBaker.h"
#include "core/SxRandom.h"
#include "core/SxResample.h"
#include "core/SxResourcePack.h"
#include "platform/PhotoReader.h"
#include "platform/PhotoWriter.h"

#include <benchmark/benchmark.h>
#include <exiv2/exiv2.hpp>
#include <juce_gui_basics/juce_gui_basics.h>
#include <vips/vips.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sys/resource.h>
#include <unistd.h>

namespace
{
constexpr int photoW = 6000, photoH = 4000;
constexpr double renderAndEncodeGoal = 2.0; // seconds
constexpr double peakGoal = 3.0;            // times the picture's bytes

enum Format { tiff, png, jpeg, formatCount };
const char* const formatNames[formatCount] = { "TIFF", "PNG", "JPEG" };
const char* const extensions[formatCount] = { "tif", "png", "jpg" };

double secondsSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

/** Starts a new peak: false where the kernel does not allow it. */
bool resetPeakResident()
{
    std::ofstream clear ("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return clear.good();
}

double residentBytes()
{
    std::ifstream statm ("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return (double) resident * (double) sysconf (_SC_PAGESIZE);
}

double peakResidentBytes()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return (double) usage.ru_maxrss * 1024.0;
}

/** Peak memory of one measured step above the process before it. */
struct PeakScope
{
    PeakScope() : resetOk (resetPeakResident()), idle (residentBytes()) {}
    double above() const { return std::max (0.0, peakResidentBytes() - idle); }
    const bool resetOk;
    const double idle;
};

juce::MemoryBlock cameraExif()
{
    Exiv2::ExifData exif;
    exif["Exif.Image.Make"] = "Korvolab";
    exif["Exif.Image.Model"] = "Bench Camera";
    exif["Exif.Image.Orientation"] = uint16_t (1);
    exif["Exif.Image.XResolution"] = Exiv2::URational (300, 1);
    exif["Exif.Image.YResolution"] = Exiv2::URational (300, 1);
    exif["Exif.Image.ResolutionUnit"] = uint16_t (2);
    exif["Exif.Photo.DateTimeOriginal"] = "2024:05:06 07:08:09";
    exif["Exif.Photo.ExposureTime"] = Exiv2::URational (1, 250);
    Exiv2::Blob blob;
    Exiv2::ExifParser::encode (blob, Exiv2::littleEndian, exif);
    return { blob.data(), blob.size() };
}

struct Bench
{
    sx::bench::BenchHost host;
    SxRef<SxImageRgbaBytes> original, working;
    LayerManager stack;
    StaticImageLayer* photoLayer = nullptr;
    juce::File folder;
    juce::MemoryBlock exif;
    /** The picture of the last full-size render, for libvips to save. */
    SxRef<SxImageRgbaBytes> rendered;
    bool peakResets = true;
};
Bench* bench = nullptr;

/** A new photo's stack, its preview rendered: the photo, then the canvas on
    its defaults. Each save starts from one, as the first save of a photo
    (a stack that has rendered at full size keeps what it built for it). */
void newPhotoStack (Bench& b)
{
    b.stack.clearLayers (true, true);
    b.photoLayer = new StaticImageLayer();
    b.photoLayer->sourceImage = b.working.get();
    b.stack.appendLayer (b.photoLayer);
    seedRandomUnitFloat (4901);
    if (auto* canvas = createLayerFromClassName ("TavrinCanvasEffect"))
    {
        canvas->randomize();
        canvas->setLayerManager (&b.stack);
        canvas->setLayerCallback (&b.host);
        b.stack.appendLayer (canvas);
        canvas->setSourceImage (b.working.get(), false);
    }
    b.stack.render (nullptr, false, false);
}

/** The save's full-size pass: the photo layer on the original, the layers
    mapped to its size, every layer dirty, the picture detached, the layers
    mapped back; the preview stack as before. */
SxRef<SxImageRgbaBytes> renderFullSize (Bench& b)
{
    b.stack.releaseIntermediates = true;
    b.photoLayer->sourceImage = b.original.get();
    b.stack.mapLayersToImageSize (b.original.get(), b.working.get());
    b.stack.markAllDirty();
    auto picture = SxRef<SxImageRgbaBytes>::adopt (b.stack.render (nullptr, false, true));
    b.stack.mapLayersFromImageSize (b.original.get(), b.working.get());
    b.stack.releaseIntermediates = false;
    b.photoLayer->sourceImage = b.working.get();
    b.stack.markAllDirty();
    return picture;
}

sx::PhotoWriteSettings settingsFor (Format f)
{
    sx::PhotoWriteSettings s;
    sx::PhotoWriter::typeForExtension (extensions[f], s.type);
    s.quality = 0.8f;
    s.dpiX = s.dpiY = 300.0;
    s.exif = bench->exif;
    return s;
}

juce::File targetFor (const char* side, Format f)
{
    return bench->folder.getChildFile (juce::String (side) + "." + extensions[f]);
}

/** The saved lossless file against the picture it was made from. */
void checkSaved (Format f, const juce::File& file, const SxImageRgbaBytes& picture, benchmark::State& state)
{
    sx::DecodedPhoto back;
    juce::String error;
    if (! sx::PhotoReader::readFile (file, back, error) || back.width != picture.getWidth()
        || back.height != picture.getHeight())
        state.SkipWithError (("the saved file does not read back: " + error).toRawUTF8());
    else if (f != jpeg && std::memcmp (back.pixels, picture.getPixels(), picture.getByteCount()) != 0)
        state.SkipWithError ("the saved lossless file differs from the picture");
}

void BM_SavePhoto (benchmark::State& state)
{
    auto& b = *bench;
    const auto f = (Format) state.range (0);
    const auto target = targetFor ("ours", f);
    double render = 0, encode = 0, peak = 0, renderPeak = 0;
    for (auto _ : state)
    {
        b.rendered = {};
        newPhotoStack (b);
        PeakScope memory;
        b.peakResets = b.peakResets && memory.resetOk;
        const auto started = std::chrono::steady_clock::now();
        auto picture = renderFullSize (b);
        render = secondsSince (started);
        renderPeak = memory.above();
        if (! picture)
        {
            state.SkipWithError ("no picture");
            return;
        }
        const auto encodeStarted = std::chrono::steady_clock::now();
        if (f == jpeg)
            picture->flattenOntoColour (0xFFFFFFFF);
        juce::String error;
        if (! sx::PhotoWriter::writeFile (target, picture->getPixels(), picture->getWidth(), picture->getHeight(),
                                          settingsFor (f), error))
        {
            state.SkipWithError (error.toRawUTF8());
            return;
        }
        encode = secondsSince (encodeStarted);
        peak = memory.above();
        state.SetIterationTime (render + encode);

        state.PauseTiming();
        checkSaved (f, target, *picture, state);
        b.stack.render (nullptr, false, false);
        b.rendered = picture;
        state.ResumeTiming();
    }
    const double pictureBytes = (double) photoW * photoH * 4;
    state.counters["render_s"] = render;
    state.counters["encode_s"] = encode;
    state.counters["peak_MB"] = peak / 1e6;
    state.counters["peak_x_picture"] = peak / pictureBytes;
    state.counters["render_peak_MB"] = renderPeak / 1e6;
    state.counters["file_MB"] = (double) target.getSize() / 1e6;
    state.SetLabel (formatNames[f]);
}

/** libvips saving the picture of our last render to a file: its A, R, G, B
    bytes taken as four bands, the colour three written. */
void BM_VipsSave (benchmark::State& state)
{
    auto& b = *bench;
    const auto f = (Format) state.range (0);
    if (! b.rendered)
        b.rendered = renderFullSize (b);
    const auto path = targetFor ("vips", f).getFullPathName();
    double peak = 0;
    for (auto _ : state)
    {
        PeakScope memory;
        VipsImage* argb = vips_image_new_from_memory (b.rendered->getPixels(), b.rendered->getByteCount(), photoW,
                                                      photoH, 4, VIPS_FORMAT_UCHAR);
        VipsImage* rgb = nullptr;
        int failed = argb == nullptr || vips_extract_band (argb, &rgb, 1, "n", 3, nullptr) != 0;
        if (! failed)
        {
            vips_image_set_double (rgb, "xres", 300.0 / 25.4);
            vips_image_set_double (rgb, "yres", 300.0 / 25.4);
            const auto* p = path.toRawUTF8();
            failed = f == tiff  ? vips_tiffsave (rgb, p, "compression", VIPS_FOREIGN_TIFF_COMPRESSION_LZW, "predictor",
                                                 VIPS_FOREIGN_TIFF_PREDICTOR_HORIZONTAL, nullptr)
                     : f == png ? vips_pngsave (rgb, p, "compression", 6, "filter", VIPS_FOREIGN_PNG_FILTER_ALL, nullptr)
                                : vips_jpegsave (rgb, p, "Q", 80, nullptr);
        }
        if (rgb != nullptr)
            g_object_unref (rgb);
        if (argb != nullptr)
            g_object_unref (argb);
        peak = memory.above();
        if (failed != 0)
        {
            state.SkipWithError ("libvips could not save");
            return;
        }
    }
    state.counters["peak_MB"] = peak / 1e6;
    state.counters["file_MB"] = (double) juce::File (path).getSize() / 1e6;
    state.SetLabel (formatNames[f]);
}

void printResults (const sx::bench::RatioReporter& reporter)
{
    const double pictureMB = (double) photoW * photoH * 4 / 1e6;
    std::printf ("\nSave Photo at %d x %d, default stack, full-size render + encode + write "
                 "(goal: <= %.0f s, peak <= %.0f x the picture = %.0f MB above the idle process):\n",
                 photoW, photoH, renderAndEncodeGoal, peakGoal, peakGoal * pictureMB);
    if (! bench->peakResets)
        std::printf ("  (the peak could not be reset: memory figures include the set-up)\n");
    std::printf ("  %-6s %9s %9s %9s %10s %8s %11s | %9s %10s | %8s %8s\n", "format", "render", "encode", "total",
                 "peak", "x pic", "render peak", "vips save", "vips peak", "total/vi", "peak/vi");
    for (int f = 0; f < formatCount; ++f)
    {
        const auto ours = "BM_SavePhoto/" + std::to_string (f), vips = "BM_VipsSave/" + std::to_string (f);
        const double total = reporter.seconds (ours), vipsTime = reporter.seconds (vips);
        const double peak = reporter.counter (ours, "peak_MB"), vipsPeak = reporter.counter (vips, "peak_MB");
        const bool met = total > 0 && total <= renderAndEncodeGoal && peak <= peakGoal * pictureMB;
        std::printf ("  %-6s %7.2f s %7.2f s %7.2f s %7.0f MB %8.2f %8.0f MB | %7.2f s %7.0f MB | %8.2f %8.2f%s\n",
                     formatNames[f], reporter.counter (ours, "render_s"), reporter.counter (ours, "encode_s"), total,
                     peak, peak / pictureMB, reporter.counter (ours, "render_peak_MB"), vipsTime, vipsPeak, vipsTime > 0 ? total / vipsTime : 0.0,
                     vipsPeak > 0 ? peak / vipsPeak : 0.0, met ? "" : "  (goal missed)");
    }
    std::printf ("  encode + write / libvips save:");
    for (int f = 0; f < formatCount; ++f)
    {
        const double vipsTime = reporter.seconds ("BM_VipsSave/" + std::to_string (f));
        std::printf ("  %s %.2f", formatNames[f],
                     vipsTime > 0 ? reporter.counter ("BM_SavePhoto/" + std::to_string (f), "encode_s") / vipsTime : 0.0);
    }
    std::printf ("\n");
}
} // namespace

int main (int argc, char** argv)
{
    if (VIPS_INIT (argv[0]) != 0)
        return 1;
    benchmark::Initialize (&argc, argv);
    juce::ScopedJuceInitialiser_GUI gui;
    {
        Bench b;
        bench = &b;
        b.folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("savephoto_bench", {});
        b.folder.createDirectory();
        b.exif = cameraExif();
        b.host.pack = sx::bench::findContentPack();
        resetResourcePackDirectory();
        if (! b.host.pack.existsAsFile())
            std::printf ("no content pack at %s: textures are missing\n", b.host.pack.getFullPathName().toRawUTF8());
        sx::content::PresetBaker::registerLayerTypes();

        b.original = sx::bench::makePhoto (photoW, photoH, 49);
        b.working = sx::bench::workingImageOf (*b.original);
        b.host.working = b.working.get();
        b.host.stack = &b.stack;

        b.stack.setCallback (&b.host);
        newPhotoStack (b);

        for (int f = 0; f < formatCount; ++f)
        {
            benchmark::RegisterBenchmark ("BM_SavePhoto", BM_SavePhoto)
                ->Arg (f)->Iterations (1)->UseManualTime()->Unit (benchmark::kMillisecond);
            benchmark::RegisterBenchmark ("BM_VipsSave", BM_VipsSave)
                ->Arg (f)->Iterations (1)->UseRealTime()->Unit (benchmark::kMillisecond);
        }
        sx::bench::RatioReporter reporter;
        reporter.preferMedian = false;
        benchmark::RunSpecifiedBenchmarks (&reporter);
        printResults (reporter);

        b.rendered = {};
        b.stack.clearLayers (true, true);
        b.folder.deleteRecursively();
        bench = nullptr;
    }
    vips_shutdown();
    return 0;
}
