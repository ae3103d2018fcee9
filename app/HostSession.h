#pragma once
// The application as a host's editor: which host started it, the exchange
// files of the session, the request read into the document, the recorded
// action replayed unseen, and the reply (or the write-back of a handed-over
// photo) that ends the session.
#include "core/HostReplyWriter.h"
#include "core/HostRequestReader.h"
#include "platform/HostProcessInfo.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class GenericAppComponentLayers;
class SxImageAlphaByte;
class SxImageRgbaBytes;
class SxPropertySet;

class HostSession
{
public:
    /** Exit status of a session without its hand-off. */
    static constexpr int missingHandOffStatus = 174;

    explicit HostSession (GenericAppComponentLayers& owner);
    ~HostSession();

    //==============================================================================
    struct Detection
    {
        juce::String hostText;
        int kind = 0;
        /** The command line after the host's prefix (the plug-in's folder). */
        juce::String commandLine;
    };
    /** The argument the plug-in starts the application with: "Photoshop"
        glued to the absolute exchange folder, which ends in "/". */
    static bool isHostArgument (const juce::String& argument);
    /** Parent process first, then the arguments: the host argument
        (isHostArgument) loses its "Photoshop"; a command line starting with
        "PHOTOS" loses that. */
    static Detection detect (const juce::StringArray& arguments, sx::HostProcessInfo& info);
    /** name's backslashes as "/", "../" and "./" prefixes applied to folder,
        then exactly one "/" between them. */
    static juce::String joinExchangePath (juce::String name, juce::String folder);

    //==============================================================================
    // Start-up, in order
    void detectHost (const juce::StringArray& arguments);
    /** The four exchange paths in the exchange folder (made 0700 with its parents). */
    void setupHostExchangePaths (int processArgumentCount);
    /** The flag and image files must open and the header must read, else the
        process ends with status 174. */
    void checkHostHandOff();
    /** After the window is shown: the header again, then the pixels 325 ms later. */
    void appHasStarted();
    /** Timer 8300: the whole request, then the interface or the replay. */
    void reloadHostImage();

    //==============================================================================
    /** Reads the request at path into the document; false for a missing or
        malformed one. headerOnly reads the effect name and action length. */
    bool readHostImage (const juce::File& path, bool headerOnly);
    /** Without action data the interface opens; with it the recorded look is
        rebuilt at full size and applied at once. */
    void applyEffectByName();

    /** The host flow of "Apply to Photo...": full-size render, reply, quit. */
    void savePhoto();
    /** Blends through the host mask, converts to the host's profile and fills
        the record's reply buffer; false when the picture is not the request's size. */
    bool prepareHostReplyPixels (SxImageRgbaBytes*& picture);
    /** The action data of a reply: the look as an XML property list. */
    juce::String buildActionData();

    /** Writes picture over a handed-over photo: JPEG onto white when the path
        ends in "jpg" (any case), otherwise TIFF, with the photo's resolution
        and EXIF. False with the reason in error; the old file then stays. */
    static bool writeHandedOverPhoto (const juce::File& file, SxImageRgbaBytes& picture, float dpiX, float dpiY,
                                      const juce::MemoryBlock& exif, juce::String& error);

    /** "Quit or Apply?" in a host session. */
    void showQuitAlert();

    /** A handed-over file list of the Photos extension; true when it was one. */
    bool openPhotosFiles (const juce::StringArray& paths);
    /** Timer 304: the Photos data file applied after the first render. */
    void applyPhotosData();
    /** Called on every completed preview render. */
    void renderCompleted();

    //==============================================================================
    // Seams for tests
    void setProcessInfo (std::unique_ptr<sx::HostProcessInfo> info) { processInfo = std::move (info); }
    /** Ends the process; immediateExit in the product. */
    std::function<void (int)> exitProcess;
    /** Renders the stack at the original's size; null on failure. The
        owner's full-size render when it has one. */
    std::function<SxImageRgbaBytes*()> renderFullSize;
    /** Writes the picture over a handed-over photo (Lightroom, Photos);
        false with the reason in the string. */
    std::function<bool (const juce::File&, SxImageRgbaBytes&, juce::String&)> writePhoto;
    HostReplyWriter::FileWriter replyFileWriter = HostReplyWriter::defaultWriter();

    const HostRequest& getRequest() const noexcept { return request; }
    SxImageAlphaByte* getHostMask() const noexcept { return hostMask; }
    const juce::File& getPhotosDataFile() const noexcept { return photosDataFile; }
    juce::File exchangeFile (int index) const;

private:
    void endSession (int status);
    SxImageRgbaBytes* renderStackAtFullSize();
    void replayRecordedAction();
    /** The photo, and in a Photos session its settings file; false after an
        alert naming the file that could not be written and why. */
    bool writeBack (SxImageRgbaBytes* picture);
    SxPropertySet currentLook();
    void releaseMasks();

    GenericAppComponentLayers& owner;
    std::unique_ptr<sx::HostProcessInfo> processInfo;
    HostRequest request;
    SxImageAlphaByte* hostMask = nullptr;        // the request's size, one reference
    SxImageAlphaByte* hostWorkingMask = nullptr; // at working size
    juce::File photosDataFile;
    bool photosDataPending = false;
};
