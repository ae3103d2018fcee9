#pragma once
// The host plug-in's side of a session, played for tests: the request, flag
// and action files as the plug-in writes them (built here byte by byte from
// the layout, not through the application's code), and the reply read back.
#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace sx::test
{
struct FakeRequest
{
    int mode = 3, planes = 3, width = 4, height = 3;
    int rowBytes = 0; // 0: width x planes x sample size
    std::vector<uint8_t> pixels; // rows at rowBytes; empty: a pattern
    bool hasMask = false;
    std::vector<uint8_t> mask;   // width x height values, rows at width
    std::vector<uint8_t> profile;
    juce::String action;         // a recorded action to replay; empty: none

    int sampleSize() const { return mode == 10 || mode == 11 ? 2 : 1; }
    int effectiveRowBytes() const { return rowBytes != 0 ? rowBytes : width * planes * sampleSize(); }
    /** The request file's bytes, with the pattern filled in when pixels is empty. */
    std::vector<uint8_t> bytes();
};

struct FakeReply
{
    bool present = false; // the reply-ready marker exists and holds 32
    bool readable = false;
    juce::String applicationName, actionData;
    std::vector<uint8_t> pixels;
};

class FakePlugin
{
public:
    /** The exchange folder of the application in home's support root. */
    explicit FakePlugin (juce::File exchangeFolder);

    /** Writes the request, then (with the flag) the flag file; an action is
        written to the action file before both. */
    void writeRequest (FakeRequest& request, bool withFlag = true);
    /** Reads the reply file and the marker. */
    FakeReply readReply() const;
    /** The one argument the plug-in starts the application with. */
    juce::String launchArgument() const { return "Photoshop" + folder.getFullPathName() + "/"; }

    juce::File imageFile() const { return folder.getChildFile (".KorvoImg.dat"); }
    juce::File flagFile() const { return folder.getChildFile (".KorvoFlag.dat"); }
    juce::File markerFile() const { return folder.getChildFile (".KorvoData.dat"); }
    juce::File actionFile() const { return folder.getChildFile (".KorvoActionData.dat"); }

private:
    juce::File folder;
};
} // namespace sx::test
