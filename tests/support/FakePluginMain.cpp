// The host plug-in's side of a session as a program: writes the request,
// flag and (for a replay) action files for the given layout into the
// exchange folder, starts the application with the one argument "Photoshop"
// and the folder, waits for it (bounded), then reads the reply and the
// marker. Exit status 0: a reply of the request's layout (with --mask, every
// unselected 8-bit pixel the original's); 1: no reply (a cancel) or a wrong
// one; 2: bad arguments.
//   prismal-fake-plugin --app PROGRAM [--home DIR] [--mode 3] [--planes 3]
//       [--size WxH] [--row-bytes N] [--mask] [--profile FILE]
//       [--action-text XML] [--wait-ms 60000]
#include "platform/AppPaths.h"
#include "tests/support/FakePlugin.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{
int usage()
{
    std::fputs ("usage: prismal-fake-plugin --app PROGRAM [--home DIR] [--mode M] [--planes P] [--size WxH]\n"
                "       [--row-bytes N] [--mask] [--profile FILE] [--action-text XML] [--wait-ms MS]\n",
                stderr);
    return 2;
}
} // namespace

int main (int argc, char** argv)
{
    juce::String app, home, profile, action;
    sx::test::FakeRequest request;
    int waitMs = 60000;
    bool ownHome = false;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String a (argv[i]);
        const juce::String next = i + 1 < argc ? juce::String (argv[i + 1]) : juce::String();
        auto take = [&] { ++i; return next; };
        if (a == "--mask")
            request.hasMask = true;
        else if (i + 1 >= argc)
            return usage();
        else if (a == "--app")
            app = take();
        else if (a == "--home")
            home = take();
        else if (a == "--mode")
            request.mode = take().getIntValue();
        else if (a == "--planes")
            request.planes = take().getIntValue();
        else if (a == "--size")
        {
            const auto s = take();
            request.width = s.upToFirstOccurrenceOf ("x", false, false).getIntValue();
            request.height = s.fromFirstOccurrenceOf ("x", false, false).getIntValue();
        }
        else if (a == "--row-bytes")
            request.rowBytes = take().getIntValue();
        else if (a == "--profile")
            profile = take();
        else if (a == "--action-text")
            request.action = take();
        else if (a == "--wait-ms")
            waitMs = take().getIntValue();
        else
            return usage();
    }
    if (app.isEmpty() || request.width < 1 || request.height < 1)
        return usage();

    // The application finds the exchange folder from the same home.
    if (home.isEmpty())
    {
        char pattern[] = "/tmp/fake-plugin-XXXXXX";
        if (::mkdtemp (pattern) == nullptr)
            return 2;
        home = pattern;
        ownHome = true;
    }
    // A home made here goes with the run, whatever its outcome.
    struct RemoveHome
    {
        bool own;
        std::string dir;
        ~RemoveHome()
        {
            std::error_code ignored;
            if (own)
                std::filesystem::remove_all (dir, ignored);
        }
    } removeHome { ownHome, home.toStdString() };
    ::setenv ("PRISMAL_RIMFOLD_HOME", home.toRawUTF8(), 1);
    const auto folder = sx::AppPaths::exchangeFolder();
    sx::AppPaths::createFolder (folder, true);
    if (profile.isNotEmpty())
    {
        juce::MemoryBlock b;
        juce::File (profile).loadFileAsData (b);
        request.profile.assign ((const uint8_t*) b.getData(), (const uint8_t*) b.getData() + b.getSize());
    }
    if (request.hasMask)
    {
        request.mask.assign ((size_t) request.width * (size_t) request.height, 0);
        for (int y = 0; y < request.height; ++y)
            for (int x = 0; x < request.width / 2; ++x)
                request.mask[(size_t) y * (size_t) request.width + (size_t) x] = 255;
    }
    sx::test::FakePlugin plugin (folder);
    plugin.writeRequest (request);

    const auto argument = plugin.launchArgument();
    std::vector<char*> args { const_cast<char*> (app.toRawUTF8()), const_cast<char*> (argument.toRawUTF8()), nullptr };
    pid_t pid = -1;
    if (::posix_spawn (&pid, args[0], nullptr, nullptr, args.data(), environ) != 0)
    {
        std::fprintf (stderr, "cannot start %s\n", args[0]);
        return 1;
    }
    int status = 0;
    bool ended = false;
    for (int waited = 0; waited < waitMs && ! ended; waited += 20)
    {
        ended = ::waitpid (pid, &status, WNOHANG) == pid;
        if (! ended)
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }
    if (! ended)
    {
        ::kill (pid, SIGKILL);
        ::waitpid (pid, &status, 0);
        std::puts ("application killed after the wait");
    }
    std::printf ("status %d\n", WIFEXITED (status) ? WEXITSTATUS (status) : -1);

    const auto reply = plugin.readReply();
    std::printf ("marker %s\n", reply.present ? "yes" : "no");
    if (! reply.present)
        return 1;
    const bool sized = reply.readable && reply.pixels.size() == request.pixels.size();
    std::printf ("reply %s, %zu pixel bytes, action %d bytes\n", sized ? "of the request's layout" : "malformed",
                 reply.pixels.size(), (int) reply.actionData.getNumBytesAsUTF8());
    if (! sized)
        return 1;
    if (request.hasMask && request.sampleSize() == 1)
    {
        const int pixelBytes = request.planes;
        size_t differ = 0;
        for (int y = 0; y < request.height; ++y)
            for (int x = request.width / 2; x < request.width; ++x)
                for (int p = 0; p < pixelBytes && p < 4; ++p)
                {
                    const size_t at = (size_t) y * (size_t) request.effectiveRowBytes() + (size_t) (x * pixelBytes + p);
                    differ += reply.pixels[at] != request.pixels[at] ? 1 : 0;
                }
        std::printf ("unselected bytes changed: %zu\n", differ);
        if (differ != 0)
            return 1;
    }
    return 0;
}
