// links: prismal_core prismal_platform
// A host's 50 MP, four-plane picture turned into the working ARGB picture
// and back, at 8 and 16 bits, beside OpenCV doing the same layouts
// (cv::mixChannels for the plane order, cv::Mat::convertTo for the scale)
// and a plain memcpy of the bytes; the lcms2 transform of the same picture
// through a profile shows what a host's profile adds.
#include "bench/BenchRatios.h"
#include "core/HostPixelConversion.h"
#include "core/SxParallel.h"
#include "core/SxImageAlphaByte.h"
#include "core/SxImageRgbaBytes.h"
#include "platform/HostColourTransform.h"

#include <lcms2.h>
#include <opencv2/core.hpp>

#include <cstring>
#include <memory>
#include <vector>

namespace
{
// Measures how fast a host's pixel block becomes the working ARGB picture and how fast it is
// turned back, with OpenCV, memcpy and an lcms2 transform as yardsticks. The benchmarks share a
// few large static buffers that are allocated on first use, so what a picture holds depends on
// which benchmarks ran before. Mode 3 selects 8-bit samples and mode 11 selects 16-bit ones
// throughout. main registers the variants by name, runs them and looks up the same names to print
// the ratios. The size is 8660 x 5774 = 50,002,840 pixels.
constexpr int width = 8660, height = 5774;

HostRequestRecord record (int mode)
{
    HostRequestRecord r;
    r.imageMode = mode;
    // The index of the last plane, so 3 means the four planes 0 to 3.
    r.inHiPlane = 3;
    r.inRight = (int16_t) width;
    r.inBottom = (int16_t) height;
    // Worked out after imageMode is set, because the sample size depends on the mode: 8660 x 4 =
    // 34,640 bytes a row at 8 bits, twice that at 16.
    r.inRowBytes = width * 4 * r.bytesPerSample();
    return r;
}

std::vector<uint8_t>& request (int mode)
{
    static std::vector<uint8_t> r8, r16;
    auto& r = mode == 3 ? r8 : r16;
    if (r.empty())
    {
        r.resize ((size_t) record (mode).pixelBlockLength());
        // In 16-bit mode the odd bytes, the high halves on a little-endian machine, lose their top
        // bit. Samples then stay at or below 32767, inside the 0 to 32768 scale used for the
        // conversion. For i = 21 the pattern gives 148, which the mask turns into 20.
        for (size_t i = 0; i < r.size(); ++i)
            r[i] = (uint8_t) ((i * 7 + i / 13) & (mode == 3 ? 255 : (i & 1) ? 127 : 255));
    }
    return r;
}

SxImageRgbaBytes& picture()
{
    // About 200 MB, shared by the benchmarks so that it is allocated only once.
    static SxImageRgbaBytes image (width, height);
    return image;
}

SxImageAlphaByte& mask()
{
    static SxImageAlphaByte m (width, height);
    return m;
}

std::vector<uint8_t>& reply()
{
    // Sized for the 16-bit mode, the larger of the two, so an 8-bit reply fits in the first half.
    static std::vector<uint8_t> r ((size_t) record (11).pixelBlockLength());
    return r;
}

void setBytes (benchmark::State& state, int64_t bytes)
{
    state.SetBytesProcessed (state.iterations() * bytes);
}

void requestToArgb (benchmark::State& state, int mode)
{
    // The benchmark argument is the thread limit, and the setting stays in force after this
    // function returns.
    sx::setStripThreadLimit ((int) state.range (0));
    const auto r = record (mode);
    auto& in = request (mode);
    for (auto _ : state)
    {
        HostPixelConversion::requestToArgb (r, in.data(), picture(), mask());
        benchmark::ClobberMemory();
    }
    setBytes (state, r.pixelBlockLength());
}

void argbToReply (benchmark::State& state, int mode)
{
    sx::setStripThreadLimit ((int) state.range (0));
    const auto r = record (mode);
    auto& out = reply();
    for (auto _ : state)
    {
        HostPixelConversion::argbToReply (r, picture(), nullptr, out.data());
        benchmark::ClobberMemory();
    }
    setBytes (state, r.pixelBlockLength());
}

// R, G, B, A planes to A, R, G, B and back.
const int toArgb[] = { 3, 0, 0, 1, 1, 2, 2, 3 };
// Pairs of source and destination channel: 1 to 0 puts red first, and 0 to 3 puts alpha last.
const int fromArgb[] = { 1, 0, 2, 1, 3, 2, 0, 3 };

void cvRequestToArgb (benchmark::State& state, int mode)
{
    const auto r = record (mode);
    cv::Mat in (height, width, mode == 3 ? CV_8UC4 : CV_16UC4, request (mode).data(), (size_t) r.inRowBytes);
    // Wraps the shared picture. Size and type already match what the conversion writes, so OpenCV
    // fills this memory instead of allocating its own.
    cv::Mat out (height, width, CV_8UC4, picture().getPixels());
    cv::Mat scaled;
    for (auto _ : state)
    {
        if (mode == 3)
            cv::mixChannels (&in, 1, &out, 1, toArgb, 4);
        else
        {
            // Full scale is 32768 here, so 32768 becomes 255 and 16384 becomes 127.5, rounded to
            // 128. scaled is allocated in the first iteration and then reused.
            in.convertTo (scaled, CV_8UC4, 255.0 / 32768.0);
            cv::mixChannels (&scaled, 1, &out, 1, toArgb, 4);
        }
        benchmark::ClobberMemory();
    }
    setBytes (state, r.pixelBlockLength());
}

void cvArgbToReply (benchmark::State& state, int mode)
{
    const auto r = record (mode);
    cv::Mat in (height, width, CV_8UC4, picture().getPixels());
    cv::Mat out (height, width, mode == 3 ? CV_8UC4 : CV_16UC4, reply().data(), (size_t) r.inRowBytes);
    cv::Mat ordered (height, width, CV_8UC4);
    for (auto _ : state)
    {
        if (mode == 3)
            cv::mixChannels (&in, 1, &out, 1, fromArgb, 4);
        else
        {
            // Reordering happens while the samples are still 8 bits wide, which halves the bytes
            // moved; the widening then maps 255 to 32768.
            cv::mixChannels (&in, 1, &ordered, 1, fromArgb, 4);
            ordered.convertTo (out, CV_16UC4, 32768.0 / 255.0);
        }
        benchmark::ClobberMemory();
    }
    setBytes (state, r.pixelBlockLength());
}

void copyBytes (benchmark::State& state, int mode)
{
    const auto r = record (mode);
    auto& in = request (mode);
    auto& out = reply();
    for (auto _ : state)
    {
        std::memcpy (out.data(), in.data(), in.size());
        benchmark::ClobberMemory();
    }
    setBytes (state, r.pixelBlockLength());
}

void profileTransform (benchmark::State& state)
{
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsUInt32Number size = 0;
    // With a null buffer lcms2 only reports the size needed. The second call writes the profile
    // into a buffer of that size.
    cmsSaveProfileToMem (srgb, nullptr, &size);
    std::vector<uint8_t> bytes (size);
    cmsSaveProfileToMem (srgb, bytes.data(), &size);
    // From here on only the serialised bytes are used, in the form a host would hand over a
    // profile.
    cmsCloseProfile (srgb);
    static SxImageRgbaBytes converted (width, height);
    for (auto _ : state)
    {
        sx::transformHostColours (bytes.data(), bytes.size(), sx::HostColourDirection::hostToSrgb, picture().getPixels(),
                                  converted.getPixels(), width, height);
        benchmark::ClobberMemory();
    }
    setBytes (state, (int64_t) width * height * 4);
}
} // namespace

int main (int argc, char** argv)
{
    for (int mode : { 3, 11 })
    {
        const std::string bits = mode == 3 ? "8bit" : "16bit";
        auto add = [&] (const std::string& name, void (*f) (benchmark::State&, int)) {
            // The inner lambda copies f and mode, since it runs after this loop iteration has
            // ended.
            benchmark::RegisterBenchmark ((name + "/" + bits).c_str(), [=] (benchmark::State& s) { f (s, mode); })
                ->UseRealTime()
                ->Unit (benchmark::kMillisecond)
                ->MinTime (1.0);
        };
        // Ours on every processor, and on one (the OpenCV calls run on one).
        for (int threads : { 0, 1 })
        {
            // The single-thread variant gets its own name, such as "requestToArgb/8bit/1thread",
            // so the table can look it up separately.
            const std::string suffix = threads == 1 ? "/1thread" : "";
            for (auto [name, f] : { std::pair { "requestToArgb", requestToArgb }, std::pair { "argbToReply", argbToReply } })
                benchmark::RegisterBenchmark ((std::string (name) + "/" + bits + suffix).c_str(),
                                              [=] (benchmark::State& s) { f (s, mode); })
                    ->Arg (threads)
                    ->UseRealTime()
                    ->Unit (benchmark::kMillisecond)
                    ->MinTime (1.0);
        }
        add ("cv_requestToArgb", cvRequestToArgb);
        add ("cv_argbToReply", cvArgbToReply);
        add ("memcpy", copyBytes);
    }
    benchmark::RegisterBenchmark ("lcms2_profileTransform", [] (benchmark::State& s) {
        // The conversion benchmarks leave their last thread limit set, so it is put back to 0
        // before the transform is timed.
        sx::setStripThreadLimit (0);
        profileTransform (s);
    })->UseRealTime()->Unit (benchmark::kMillisecond);
    benchmark::Initialize (&argc, argv);
    sx::bench::RatioReporter reporter;
    reporter.preferMedian = false; // fastest repetition: the machine is shared with other work
    benchmark::RunSpecifiedBenchmarks (&reporter);

    std::printf ("\nratios (our time / reference time; below 1 is faster), 50 MP, 4 planes:\n");
    for (const char* bits : { "8bit", "16bit" })
    {
        const std::string b (bits);
        // These strings must equal the registered names, built above from the same parts.
        reporter.printRatio ("request -> ARGB " + b + " vs OpenCV", "requestToArgb/" + b, "cv_requestToArgb/" + b);
        reporter.printRatio ("request -> ARGB " + b + " vs memcpy", "requestToArgb/" + b, "memcpy/" + b);
        reporter.printRatio ("request -> ARGB " + b + " one thread vs OpenCV", "requestToArgb/" + b + "/1thread",
                             "cv_requestToArgb/" + b);
        reporter.printRatio ("ARGB -> reply " + b + " vs OpenCV", "argbToReply/" + b, "cv_argbToReply/" + b);
        reporter.printRatio ("ARGB -> reply " + b + " one thread vs OpenCV", "argbToReply/" + b + "/1thread",
                             "cv_argbToReply/" + b);
        reporter.printRatio ("ARGB -> reply " + b + " vs memcpy", "argbToReply/" + b, "memcpy/" + b);
        // The transform is the numerator here, so 2.0 would mean that applying a profile takes
        // twice as long as the conversion itself. Its time does not depend on the bit depth, so
        // both rows use the same measurement.
        reporter.printRatio ("lcms2 profile transform vs request -> ARGB " + b, "lcms2_profileTransform",
                             "requestToArgb/" + b);
    }
    return 0;
}
