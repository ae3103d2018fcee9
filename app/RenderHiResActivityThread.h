#pragma once
// The full-size render behind the modal progress overlay: the job renders
// the whole stack over the full-size photo, maps the layers back to the
// working size and, when asked, renders the preview again.
#include "ui/kit/dialogs/ThreadedActivityWindow.h"

class GenericAppComponent;
class LayerManager;
class SxImageRgbaBytes;
class StaticImageLayer;

class RenderHiResActivityThread : public ThreadedActivityWindow
{
public:
    /** workingImage is what the photo layer gets back for the preview. */
    RenderHiResActivityThread (LayerManager& layerStack, GenericAppComponent& owner, bool reRender,
                               SxImageRgbaBytes* workingImage);
    ~RenderHiResActivityThread() override;

    void run() override;

    /** The full-size picture (one reference, the caller's), or null. */
    SxImageRgbaBytes* takeRenderedPicture() noexcept;
    /** The preview rendered afterwards (borrowed from the stack), or null. */
    SxImageRgbaBytes* getPreview() const noexcept { return preview; }

private:
    StaticImageLayer* getPhotoLayer() const;

    LayerManager& layerStack;
    GenericAppComponent& owner;
    const bool reRender;
    SxImageRgbaBytes* const workingImage;
    SxImageRgbaBytes* renderedPicture = nullptr;
    SxImageRgbaBytes* preview = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RenderHiResActivityThread)
};
