#pragma once
// A pass over the whole stack behind the modal progress overlay: the
// full-size render for a save, or the preview rendered again afterwards. The
// job only renders; the caller maps the layers between sizes on the message
// thread, which paints them meanwhile.
#include "ui/kit/dialogs/ThreadedActivityWindow.h"

class LayerManager;
class SxImageRgbaBytes;

class RenderHiResActivityThread : public ThreadedActivityWindow
{
public:
    /** fullSize: the pass hands over its picture (and a cancel drops it);
        otherwise the preview pass, whose picture stays the stack's. */
    RenderHiResActivityThread (LayerManager& layerStack, bool fullSize);
    ~RenderHiResActivityThread() override;

    void run() override;

    /** The full-size picture (one reference, the caller's), or null. */
    SxImageRgbaBytes* takeRenderedPicture() noexcept;
    /** The preview pass's picture (borrowed from the stack), or null. */
    SxImageRgbaBytes* getPreview() const noexcept { return preview; }

private:
    LayerManager& layerStack;
    const bool fullSize;
    SxImageRgbaBytes* renderedPicture = nullptr;
    SxImageRgbaBytes* preview = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RenderHiResActivityThread)
};
