#pragma once
// Saving the result: the full-size render behind its progress overlay, the
// save panel, and the write of the chosen file on a worker of its own,
// whose outcome is reported on the message thread. Owned by the main
// component, which forwards savePhoto and renderAndSave here.
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class GenericAppComponentLayers;
class ImageSavePanel;
class SxImageAlphaByte;
class SxImageRgbaBytes;
struct SxKernelRect;

class PhotoSaveFlow
{
public:
    explicit PhotoSaveFlow (GenericAppComponentLayers& owner);
    ~PhotoSaveFlow();

    /** Standalone: renders at full size, asks where and how, and starts the
        write; afterWritten runs once that file is written (not when the
        render, the panel or the write fails or is cancelled). Nothing in a
        host session, which hands its picture back. */
    void savePhoto (std::function<void()> afterWritten = {});

    /** Renders the stack at full size; the picture (one reference, the
        caller's) or null. The view shows the fresh preview afterwards and the
        layers are back at the working size. When cancellable, the progress
        window has a bar and a "Cancel", which stops the render (null). */
    SxImageRgbaBytes* renderAndSave (bool cancellable = false);
    /** True when the last full-size render was cancelled by the user. */
    bool wasRenderCancelled() const noexcept { return renderCancelled; }

    /** Keeps picture (taking its reference) as the rendered picture, dropping
        any kept before. */
    void keepRenderedPicture (SxImageRgbaBytes* picture);
    /** The full-size picture kept since the last render, or null. */
    SxImageRgbaBytes* getRenderedPicture() const noexcept { return renderedPicture; }

    /** Writes picture (taking its reference) to the panel's chosen file on a
        worker: flattened onto white for ".jpg" and ".jpeg", with the photo's
        resolution and EXIF. False when the panel names no file. */
    bool writePicture (SxImageRgbaBytes* picture, const ImageSavePanel& panel);

    /** Each byte b inside rect (clipped to the mask; all of it when null)
        becomes 255 - b. */
    static void invertMaskRegion (SxImageAlphaByte& mask, const SxKernelRect* rect);

    /** Shows the panel; false when cancelled. Tests replace it. */
    std::function<bool (ImageSavePanel&)> runPanel;
    /** After each write's report on the message thread (tests listen here). */
    std::function<void (const juce::File&, bool ok, const juce::String& error)> onWriteReported;

private:
    void writeFinished (const juce::File& target, bool ok, const juce::String& error);

    GenericAppComponentLayers& owner;
    // Writes on their way: what was saved (the look's generation) and what follows.
    struct PendingWrite
    {
        juce::File target;
        juce::uint64 generation;
        std::function<void()> next;
    };
    std::vector<PendingWrite> pendingWrites;
    SxImageRgbaBytes* renderedPicture = nullptr;
    bool saving = false, fullSizeRendering = false, renderCancelled = false;
    // Reports posted by workers find the flow through this, or nothing once it is gone.
    std::shared_ptr<PhotoSaveFlow*> self;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PhotoSaveFlow)
};
