#pragma once
// A small filter host for the plug-in's tests: an image with its mode,
// planes, padded rows and an optional selection mask and profile; handle
// procedures that can be told to fail; a descriptor store; an advanceState
// that serves inRect and takes outData back (only inside the selection); it
// runs the selectors 0, 2, 3, 4 (while a rectangle is non-empty) and 5.
// It knows the plug-in only through the entry pointer it is given.
#include "plugin/HostInterface.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace sx::test
{
struct HostImage
{
    int width = 0, height = 0;
    int planes = 3;
    int bytesPerSample = 1;
    int16_t mode = plugin::host::plugInModeRGBColor;
    std::vector<uint8_t> pixels; // interleaved, rows of width x planes x bytesPerSample
    std::vector<uint8_t> mask;   // width x height, empty: no selection
    std::vector<uint8_t> profile;

    int rowBytes() const { return width * planes * bytesPerSample; }
    /** A picture whose every byte tells its place. */
    static HostImage pattern (int width, int height, int planes, int bytesPerSample);
};

class TestHost
{
public:
    explicit TestHost (plugin::host::PluginEntry entry);
    ~TestHost();

    HostImage image;
    uint32_t hostSig = 0x3842494d;
    int rowPadding = 4;            // extra bytes the host puts at the end of every served row
    int refuseFetches = 0;         // this many fetches with a non-empty inRect are refused
    int16_t refuseError = -30;     // what a refused fetch answers
    int failNewHandleAfter = -1;   // newProc fails from this allocation on (-1: never)
    bool failLock = false;         // lockProc answers null
    bool withDisplayPixels = true; // false: the record lacks displayPixels
    int16_t playInfo = plugin::host::plugInDialogDisplay;
    bool descriptorsOffered = true;
    std::vector<std::pair<uint32_t, std::string>> descriptor; // what the host hands in
    int maxContinueCalls = 1000;
    int continuePauseMs = 0; // between continue calls that leave the rectangles as they were
    /** Whether the last run ended with rectangles still asked for (the continue bound reached). */
    bool leftPending = false;

    /** Runs the filter once; the first non-zero result, else 0. */
    int16_t run();

    /** Sets the record up as a run does, for single calls. */
    void prepareRecord();
    /** One call with the prepared record; 0x7777 when the result was left alone. */
    int16_t callSelector (int16_t selector);

    /** The plug-in's data slot (its globals handle), kept between runs. */
    intptr_t data = 0;
    /** Every selector's result in order, "selector:result". */
    std::vector<std::string> calls;
    /** What the plug-in recorded (the descriptor after finish), and its recordInfo. */
    std::vector<std::pair<uint32_t, std::string>> recorded;
    int16_t recordInfo = -1;
    int continueCalls = 0;
    int fetches = 0;
    std::vector<int16_t> fetchedHiPlanes;
    /** The last output buffer as the plug-in handed it back (padding included), and its row bytes. */
    std::vector<uint8_t> lastOutput;
    int32_t lastOutputRowBytes = 0;
    plugin::host::FilterRecord record;

    /** The descriptor store's bytes, as saved to a file and read back. */
    static std::string serialise (const std::vector<std::pair<uint32_t, std::string>>& entries);
    static std::vector<std::pair<uint32_t, std::string>> parse (const std::string& bytes);

    /** Handles still allocated by the plug-in (the globals record aside). */
    int liveHandles() const;

private:
    plugin::host::OSErr advance();
    void commitOutput();
    static plugin::host::OSErr advanceThunk();

    plugin::host::PluginEntry entry;
    std::vector<uint8_t> inBuffer, outBuffer, maskBuffer;
    plugin::host::Rect servedOut;
    int servedOutRowBytes = 0, servedOutLo = 0, servedOutHi = 0;
    plugin::host::Handle profileHandle = nullptr;
    plugin::host::PIDescriptorParameters descriptorParameters;
};
} // namespace sx::test
