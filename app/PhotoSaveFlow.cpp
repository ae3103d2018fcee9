/*
 * Renders the layer stack at the original's size, asks for a file and has a worker write it, with
 * the outcome reported on the message thread. savePhoto parks the picture from renderAndSave in
 * renderedPicture, then passes that one reference on to writePicture; writeFinished later finds
 * the matching PendingWrite by its target. The flags saving and fullSizeRendering turn away
 * re-entry, since waiting and dialogs run nested message loops. During a render the layers carry
 * full-size geometry, which renderAndSave maps back before it returns.
 */
#include "app/PhotoSaveFlow.h"

#include "app/GenericAppComponentLayers.h"
#include "app/ImageSaveDialog.h"
#include "app/ImageSavePanel.h"
#include "app/RenderHiResActivityThread.h"
#include "document/GenericAppDocument.h"
#include "core/SxImageAlphaByte.h"
#include "core/SxImageRgbaBytes.h"
#include "layers/LayerManager.h"
#include "layers/StaticImageLayer.h"
#include "platform/PhotoWriter.h"
#include "platform/SystemLog.h"

PhotoSaveFlow::PhotoSaveFlow (GenericAppComponentLayers& mainComponent)
    : owner (mainComponent), self (std::make_shared<PhotoSaveFlow*> (this))
{
}

// Writes still on their way need nothing from the flow: the worker holds the pixels, and a report
// that arrives later finds a null or expired pointer and does nothing.
PhotoSaveFlow::~PhotoSaveFlow()
{
    *self = nullptr;
    keepRenderedPicture (nullptr);
}

// Takes over the caller's reference and drops the one held before; null just drops it. The member
// is replaced first, so it never points at a released picture.
void PhotoSaveFlow::keepRenderedPicture (SxImageRgbaBytes* picture)
{
    if (auto* old = std::exchange (renderedPicture, picture))
        old->decRef();
}

//==============================================================================
SxImageRgbaBytes* PhotoSaveFlow::renderAndSave (bool cancellable)
{
    auto& c = owner;
    renderCancelled = false;
    // The full-size pass reads the original, which may still be decoding.
    if (! fullSizeRendering)
        c.waitForSwapCopy();
    if (fullSizeRendering || c.layerManager == nullptr || c.workingImage == nullptr || c.originalImage == nullptr
        || c.layerManager->getNumLayers() == 0)
        return nullptr;
    // One pass over the stack at a time: a running preview ends first, its
    // completion delivered as usual (it may bring a photo that waited for it).
    while (GenericAppComponentLayers::getRunningRenderThread() != nullptr)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    // Asked again because the loop above delivered messages, which may have changed the photo or
    // the layers.
    if (c.workingImage == nullptr || c.originalImage == nullptr || c.layerManager->getNumLayers() == 0)
        return nullptr;
    // The bottom layer has to be the photo itself, as its source image is exchanged for the
    // full-size one below.
    auto* photoLayer = dynamic_cast<StaticImageLayer*> (c.layerManager->getLayer (0));
    if (photoLayer == nullptr)
        return nullptr;

    // Goes back to false on return. A call that arrives from a nested loop meanwhile gets null
    // from the test at the top.
    const juce::ScopedValueSetter<bool> busy (fullSizeRendering, true);
    c.rendering = true;
    // The view shows a copy of its picture: the full-size pass frees the
    // stack's own images.
    SxImageRgbaBytes* shownCopy = nullptr;
    if (c.document != nullptr)
        if (auto* shown = c.document->getImage())
            if ((shownCopy = SxImageRgbaBytes::duplicate (shown)) != nullptr)
                c.document->setImage (shownCopy);
    c.lastPreview = nullptr;

    auto& stack = *c.layerManager;
    // On for the full-size pass only; it is turned off again before a preview is rendered.
    stack.releaseIntermediates = true;
    // The full-size source is the original itself (no layer type makes its own).
    auto* fullSize = c.originalImage;
    photoLayer->sourceImage = fullSize;
    // The layers' geometry is stated for the working image, so it is scaled to the original first;
    // the results at the old size are then marked as outdated.
    stack.mapLayersToImageSize (fullSize, c.workingImage);
    stack.markAllDirty();

    SxImageRgbaBytes* picture = nullptr;
    SxImageRgbaBytes* preview = nullptr;
    {
        RenderHiResActivityThread job (stack, true);
        job.setStatusText ("Saving...");
        if (cancellable)
            job.offerCancel();
        job.runThread (5);
        // The picture's reference and the cancel flag are taken out while the job lives; the job
        // ends with this block, before the layers are mapped back.
        picture = job.takeRenderedPicture();
        renderCancelled = job.wasCancelled();
    }

    // Whatever the job did, the stack goes back to the working size, here:
    // the view and the panels read the layers' geometry while they paint.
    stack.mapLayersFromImageSize (fullSize, c.workingImage);
    stack.releaseIntermediates = false;
    const bool renderPreviewAgain = c.rendersFullStackOnSave() || c.usesUserPresetFolders();
    // Nothing to put back when the source already is the working image, as when original and
    // working image are one object, unless a new preview is wanted anyway.
    if (renderPreviewAgain || photoLayer->sourceImage != c.workingImage)
    {
        photoLayer->sourceImage = c.workingImage;
        stack.markAllDirty();
    }
    if (renderPreviewAgain)
    {
        RenderHiResActivityThread job (stack, false);
        job.setStatusText ("Saving...");
        job.runThread (5);
        preview = job.getPreview();
    }

    // Null when no second pass ran; the document then still has the copy set above at this point.
    c.lastPreview = preview;
    if (preview != nullptr)
        c.setDocumentImage (preview);
    // The local reference to the copy is dropped only after the new preview has had its chance to
    // replace it in the document.
    if (shownCopy != nullptr)
        shownCopy->decRef();
    // Cleared first, so that onRenderComplete already finds the render over.
    c.rendering = false;
    c.onRenderComplete();
    return picture;
}

//==============================================================================
void PhotoSaveFlow::savePhoto (std::function<void()> afterWritten)
{
    auto& c = owner;
    // Nested modal loops run timers: a second save waits for the first.
    if (c.isHostSession() || saving)
        return;
    const juce::ScopedValueSetter<bool> busy (saving, true);
    // Taken before the render: a change made while the panel is open or the file is being written
    // has a later generation, and is not marked as saved by this write.
    const auto generation = c.getLookGeneration();

    keepRenderedPicture (renderAndSave (true));
    // Null has three causes: no photo, a cancel, or a failed render. Only the last one is worth a
    // warning.
    if (renderedPicture == nullptr)
    {
        // A cancel is the user's own answer; nothing more to say.
        if (c.getOriginalImage() != nullptr && ! renderCancelled)
            juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Save Photo",
                                                    "The picture could not be rendered at full size, "
                                                    "so nothing was saved.");
        return;
    }

    c.hideTooltips();
    ImageSavePanel panel;
    auto* settings = c.getUserSettings();
    juce::File folder;
    // The folder used last is the default; the photo's own folder replaces it when that option is
    // on and the photo has a file. With neither, the panel keeps its own starting folder.
    const auto last = settings->getValue ("LastDirectoryForSave");
    if (last.isNotEmpty() && juce::File::isAbsolutePath (last))
        folder = juce::File (last);
    const auto photo = c.getPhotoFile();
    if (c.getUseImageLocation() && photo != juce::File())
        folder = photo.getParentDirectory();
    if (folder != juce::File())
        panel.setDirectory (folder);
    panel.setNameFieldStringValue (photo.getFileName());

    const bool chosen = runPanel ? runPanel (panel) : ImageSaveDialog::runModal (panel, c.getMainWindow());
    // The bytes follow the name: "x.png" is never written as JPEG.
    panel.followTypedExtension();
    if (chosen && panel.getChosenFile() != juce::File())
    {
        settings->setValue ("LastDirectoryForSave", panel.getChosenFile().getParentDirectory().getFullPathName());
        // writePicture takes the reference whether it succeeds or not, so the member is emptied in
        // the same step and the release below cannot drop it twice. Adding the entry after the
        // write has started is early enough: the report is posted to the message thread, which is
        // still busy here.
        if (writePicture (std::exchange (renderedPicture, nullptr), panel))
            pendingWrites.push_back ({ panel.getChosenFile(), generation, std::move (afterWritten) });
    }
    keepRenderedPicture (nullptr);
    c.showTooltips();
}

// Uses up the caller's reference on each path. True means that the write was started, not that the
// file exists.
bool PhotoSaveFlow::writePicture (SxImageRgbaBytes* picture, const ImageSavePanel& panel)
{
    const auto target = panel.getChosenFile();
    if (picture == nullptr || target == juce::File())
    {
        if (picture != nullptr)
            picture->decRef();
        return false;
    }
    const auto extension = target.getFileExtension();
    // JPEG has no alpha channel, so transparent pixels need a background. This changes the picture
    // itself, not a copy.
    if (extension.equalsIgnoreCase (".jpg") || extension.equalsIgnoreCase (".jpeg"))
        picture->flattenOntoColour (0xFFFFFFFF);

    auto settings = panel.getWriteSettings();
    settings.dpiX = owner.getDpiX();
    settings.dpiY = owner.getDpiY();
    // Copied by construction: JUCE's copy assignment hands memcpy an empty block's null pointer.
    settings.exif = juce::MemoryBlock (owner.getExifData());

    // The worker owns the picture from here.
    std::shared_ptr<const void> pixels (picture, [] (const void* p) {
        // Runs when the last holder of the shared pointer lets go, which keeps the raw pixel
        // pointer passed below valid for the whole write.
        const_cast<SxImageRgbaBytes*> (static_cast<const SxImageRgbaBytes*> (p))->decRef();
    });
    sx::PhotoWriter::writeFileInBackground (
        target, pixels, picture->getPixels(), picture->getWidth(), picture->getHeight(), settings,
        [weak = std::weak_ptr<PhotoSaveFlow*> (self), target] (bool ok, const juce::String& error) {
            // The flow is looked up inside the posted call, not on the worker, so the test and the
            // use of it both happen on the message thread.
            juce::MessageManager::callAsync ([weak, target, ok, error] {
                if (auto flow = weak.lock())
                    if (*flow != nullptr)
                        (*flow)->writeFinished (target, ok, error);
            });
        });
    return true;
}

void PhotoSaveFlow::writeFinished (const juce::File& target, bool ok, const juce::String& error)
{
    if (ok)
        sx::logLine ("Photo saved: " + target.getFullPathName());
    else
    {
        sx::logLine ("Photo not saved: " + target.getFullPathName() + ": " + error);
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Save Photo",
                                                "The photo could not be saved as \"" + target.getFullPathName()
                                                    + "\".\n" + error);
    }
    std::function<void()> next;
    // The oldest entry for the target is taken. A write started through writePicture directly has
    // no entry, so it is only logged and reported.
    for (auto it = pendingWrites.begin(); it != pendingWrites.end(); ++it)
        if (it->target == target)
        {
            if (ok)
            {
                // A failed write skips this: the look stays unsaved and the follow-up is dropped
                // with its entry.
                owner.markSaved (it->generation);
                next = std::move (it->next);
            }
            pendingWrites.erase (it);
            break;
        }
    if (onWriteReported)
        onWriteReported (target, ok, error);
    // Runs last, from a local, with its entry already erased: the follow-up may start another save
    // that adds to pendingWrites.
    if (next)
        next();
}

//==============================================================================
void PhotoSaveFlow::invertMaskRegion (SxImageAlphaByte& mask, const SxKernelRect* rect)
{
    const int w = mask.getWidth(), h = mask.getHeight();
    if (w < 1 || h < 1 || mask.getValues() == nullptr)
        return;
    auto area = rect != nullptr ? *rect : SxKernelRect::ofSize (w, h);
    // The span is clipped to the mask and includes both ends, hence <= in the loops. A byte of 200
    // becomes 55, and inverting the same area twice restores it.
    const auto span = kernelSpan (area, w, h);
    for (int y = span.y0; y <= span.y1; ++y)
    {
        auto* row = mask.getLinePointer (y);
        for (int x = span.x0; x <= span.x1; ++x)
            row[x] = (uint8_t) (255 - row[x]);
    }
}
