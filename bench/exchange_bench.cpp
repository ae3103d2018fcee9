// links: prismal_plugin
// The hand-off's file traffic for a 50 MP, three-plane, 16-bit picture
// (about 300 MB): the request written from the host's padded input buffer and
// the reply read into its output buffer, beside a plain write + fsync and a
// plain read of the same bytes. The request write is atomic (temporary file,
// fsync, rename, fsync of the folder); the reply read checks every length
// before it copies straight into the buffer.
#include "bench/BenchRatios.h"
#include "plugin/ExchangeReply.h"
#include "plugin/ExchangeRequest.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
constexpr int width = 8660, height = 5774, planes = 3, bytesPerSample = 2;
constexpr int rowPadding = 4; // as the test host pads its rows
// A row is 8660 * 3 * 2 + 4 = 51964 bytes, and 5774 rows make 300040136. The product is formed in
// 64 bits but still fits an int32_t, which replyFile needs for its length argument.
constexpr int32_t rowBytes = width * planes * bytesPerSample + rowPadding;
constexpr int64_t pixelBytes = int64_t (rowBytes) * height;

// Makes the folder on the first call and returns the same path afterwards; main deletes it at the
// end. mkdtemp replaces the six X characters in place, so it needs a writable, zero-terminated
// copy of the pattern.
std::string folder()
{
    static std::string path = [] {
        std::string pattern = std::string (std::getenv ("TMPDIR") != nullptr ? std::getenv ("TMPDIR") : "/tmp")
                              + "/exchange-bench.XXXXXX";
        std::vector<char> name (pattern.begin(), pattern.end());
        name.push_back (0);
        return std::string (::mkdtemp (name.data()));
    }();
    return path;
}

// Built once and shared by the request, the plain write and the reply file, so all of them move
// the same bytes. The first byte of each 4096-byte block holds the low eight bits of the block
// number, and the rest stay zero.
std::vector<char>& hostBuffer()
{
    static std::vector<char> buffer = [] {
        std::vector<char> b (static_cast<size_t> (pixelBytes));
        for (size_t i = 0; i < b.size(); i += 4096)
            b[i] = char (i >> 12);
        return b;
    }();
    return buffer;
}

// Describes hostBuffer without copying it: inData points into the shared buffer. The plane index
// is the last one, 2 for three planes, and the rectangle gives height before width; both sides fit
// int16_t.
sx::plugin::ExchangeRequest request()
{
    sx::plugin::ExchangeRequest r;
    r.inHiPlane = planes - 1;
    r.inRect = { 0, 0, int16_t (height), int16_t (width) };
    r.imageMode = 9;
    r.inRowBytes = rowBytes;
    r.inData = hostBuffer().data();
    return r;
}

// write may take fewer bytes than asked, so the loop moves on by what was accepted. An error or a
// zero return ends it with false, and the caller keeps ownership of fd.
bool writeAllTo (int fd, const char* p, size_t n)
{
    while (n > 0)
    {
        const auto w = ::write (fd, p, n);
        if (w <= 0)
            return false;
        p += w;
        n -= size_t (w);
    }
    return true;
}

void BM_RequestWrite (benchmark::State& state)
{
    const auto path = folder() + "/.KorvoImg.dat";
    const auto r = request();
    for (auto _ : state)
        if (sx::plugin::writeExchangeRequest (path, r) != sx::plugin::RequestWriteResult::written)
            state.SkipWithError ("request not written");
    state.SetBytesProcessed (int64_t (state.iterations()) * pixelBytes);
}

// The baseline for BM_RequestWrite. It includes fsync, since without it the time would mostly be a
// copy into the page cache.
void BM_PlainWriteFsync (benchmark::State& state)
{
    const auto path = folder() + "/plain.dat";
    for (auto _ : state)
    {
        const int fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0 || ! writeAllTo (fd, hostBuffer().data(), size_t (pixelBytes)) || ::fsync (fd) != 0)
            state.SkipWithError ("plain write failed");
        ::close (fd);
    }
    state.SetBytesProcessed (int64_t (state.iterations()) * pixelBytes);
}

// Writes the reply once, as three records: name, action, pixels. sizeof counts the closing zero,
// so the texts take 16 and 9 bytes. BM_PlainRead depends on these lengths for its seek.
std::string replyFile()
{
    static std::string path = [] {
        const auto p = folder() + "/reply.dat";
        const int fd = ::open (p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const char name[] = "Prismal Rimfold";
        const char action[] = "<plist/>";
        sx::plugin::WriteData (fd, name, sizeof (name));
        sx::plugin::WriteData (fd, action, sizeof (action));
        sx::plugin::WriteData (fd, hostBuffer().data(), int32_t (pixelBytes));
        ::close (fd);
        return p;
    }();
    return path;
}

void BM_ReplyRead (benchmark::State& state)
{
    const auto path = replyFile();
    // Allocated and zeroed outside the loop, in both read benches, so neither is timed on memory
    // the system has yet to supply.
    std::vector<char> out (static_cast<size_t> (pixelBytes));
    for (auto _ : state)
    {
        const auto reply = sx::plugin::readExchangeReply (path, { out.data(), pixelBytes, pixelBytes });
        if (! reply.taken)
            state.SkipWithError (reply.reason.c_str());
    }
    state.SetBytesProcessed (int64_t (state.iterations()) * pixelBytes);
}

void BM_PlainRead (benchmark::State& state)
{
    const auto path = replyFile();
    std::vector<char> out (static_cast<size_t> (pixelBytes));
    for (auto _ : state)
    {
        const int fd = ::open (path.c_str(), O_RDONLY | O_CLOEXEC);
        ::lseek (fd, 16 + 4 + 4 + 9 + 4, SEEK_SET);
        char* p = out.data();
        size_t n = out.size();
        // read may return less than asked, so it repeats until the buffer is full. An early end or
        // an error leaves n above zero, which is reported below.
        while (n > 0)
        {
            const auto got = ::read (fd, p, n);
            if (got <= 0)
                break;
            p += got;
            n -= size_t (got);
        }
        if (n != 0)
            state.SkipWithError ("plain read short");
        ::close (fd);
    }
    state.SetBytesProcessed (int64_t (state.iterations()) * pixelBytes);
}

// Wall-clock time matters here because waiting for the disk uses no CPU time. Each bench and its
// baseline have equal iteration counts.
BENCHMARK (BM_PlainWriteFsync)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (3)->Repetitions (3);
BENCHMARK (BM_RequestWrite)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (3)->Repetitions (3);
BENCHMARK (BM_ReplyRead)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (5)->Repetitions (3);
BENCHMARK (BM_PlainRead)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (5)->Repetitions (3);
} // namespace

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    sx::bench::RatioReporter reporter;
    // The disk is shared with other builds: the fastest repeat stands for each.
    reporter.preferMedian = false;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    std::printf ("\nratios (ours / plain system calls; 1.10 is the aim):\n");
    reporter.printRatio ("request write / write + fsync", "BM_RequestWrite", "BM_PlainWriteFsync");
    reporter.printRatio ("reply read / read", "BM_ReplyRead", "BM_PlainRead");
    // The files go first because rmdir only removes an empty folder. Results are ignored, since a
    // filtered run may not have created all three.
    for (auto name : { "/.KorvoImg.dat", "/plain.dat", "/reply.dat" })
        ::unlink ((folder() + name).c_str());
    ::rmdir (folder().c_str());
    benchmark::Shutdown();
    return 0;
}
