/*
 * Runs the program as an editor started by a host application, trading pictures through files in
 * one exchange folder or writing the opened photo back in place. The host kind is settled first,
 * then the exchange paths, then the request's header is checked, and only later are its pixels
 * read. Reading fills the request and the two masks, which the reply needs again when the photo is
 * saved. A request with action data is replayed and saved without an interface; one without it is
 * edited by the user. A broken hand-off ends the process with an error status, a delivered result
 * with 0.
 */
#include "app/HostSession.h"

#include "app/GenericAppComponentLayers.h"
#include "app/PhotoSaveFlow.h"
#include "document/GenericAppDocument.h"
#include "core/HostPixelConversion.h"
#include "core/SxImageAlphaByte.h"
#include "core/SxImageRgbaBytes.h"
#include "core/SxMaskResample.h"
#include "core/SxPropertySet.h"
#include "core/SxResample.h"
#include "core/SxXmlReader.h"
#include "layers/LayerManager.h"
#include "layers/StaticImageLayer.h"
#include "platform/AppPaths.h"
#include "platform/AtomicFile.h"
#include "platform/ImmediateExit.h"
#include "platform/PhotoWriter.h"
#include "platform/SystemLog.h"
#include "ui/kit/dialogs/SxPluginAlertComponent.h"

#include <cerrno>
#include <cstring>
#include <system_error>
#include <new>

namespace
{
// The order matches ExchangeIndex, which picks entries of owner.exchangeFiles. joinExchangePath
// trims the leading slash, leaving hidden file names. detect spells out the first two names
// itself, so a rename has to be made there too.
const char* const exchangeNames[] = { "/.KorvoImg.dat", "/.KorvoFlag.dat", "/.KorvoData.dat", "/.KorvoActionData.dat" };
enum ExchangeIndex
{
    imageIndex,
    flagIndex,
    markerIndex,
    actionIndex
};
// JUCE's writeInt and readInt are little-endian, so the settings file begins with the letters V,
// E, R, 2 in that order.
constexpr int photosDataTag = 0x32524556; // "VER2"
// Checked before the block is allocated: a larger action file is not read at all.
constexpr uint64_t maxActionBytes = 16 * 1024 * 1024;

// "r+b" needs a file that exists and may be both read and written, and neither creates nor empties
// it.
bool opensForUpdate (const juce::File& file)
{
    ExchangeFileStream stream;
    return stream.open (file.getFullPathName().toStdString(), "r+b");
}

// The caller's pointer is null before the reference is dropped, so releasing the same mask twice
// does nothing the second time.
void release (SxImageAlphaByte*& mask)
{
    if (mask != nullptr)
        std::exchange (mask, nullptr)->decRef();
}
} // namespace

// The process exit goes through a callable member. Callers here do nothing more after using it, so
// no later step runs should the callable come back.
HostSession::HostSession (GenericAppComponentLayers& o)
    : exitProcess ([] (int status) { sx::immediateExit (status); }), owner (o),
      processInfo (std::make_unique<sx::HostProcessInfo>())
{
}

// The owner is told to forget the working mask, so it must still be alive when the session goes.
HostSession::~HostSession()
{
    owner.setHostWorkingMask (nullptr);
    releaseMasks();
}

// The owner holds a plain pointer to the working mask: it is cleared before the reference behind
// it is dropped.
void HostSession::releaseMasks()
{
    owner.setHostWorkingMask (nullptr);
    release (hostMask);
    release (hostWorkingMask);
}

//==============================================================================
bool HostSession::isHostArgument (const juce::String& argument)
{
    // Anything else that starts with the word ("Photoshop edits.jpg" given
    // from its folder) is a file to open, not a session without its files.
    const auto folder = argument.fromFirstOccurrenceOf ("Photoshop", false, false);
    // "Photoshop/tmp/x/" leaves "/tmp/x/" and passes; "Photoshop/a.jpg" fails for want of a
    // closing slash. The word is matched with its case.
    return argument.startsWith ("Photoshop") && folder.startsWithChar ('/') && folder.endsWithChar ('/');
}

// The parent process gives a first guess, the arguments may overrule it, and the resulting text is
// turned into a number last. A Photoshop argument therefore wins over a Lightroom parent. With no
// match, kind keeps its initial value.
HostSession::Detection HostSession::detect (const juce::StringArray& arguments, sx::HostProcessInfo& info)
{
    Detection d;
    if (info.isParentKnown())
    {
        auto bothFilesIn = [] (const juce::File& folder) {
            return folder.getChildFile (".KorvoImg.dat").existsAsFile()
                   && folder.getChildFile (".KorvoFlag.dat").existsAsFile();
        };
        // Linux hosts run in no container: every host shares the one exchange folder.
        // Either Affinity counts only with both files there: without them the
        // process list (slow to walk on a busy system) is not read at all.
        const auto folder = sx::AppPaths::exchangeFolder();
        if (info.getParentIdentifier().containsIgnoreCase ("com.adobe.lightroom"))
            d.hostText = "lightroom";
        else if (! bothFilesIn (folder))
            d.hostText = "";
        else if (info.isApplicationRunning ("com.seriflabs.affinityphoto"))
            d.hostText = "Affinity";
        else if (info.isApplicationRunning ("com.seriflabs.affinityphoto2"))
            d.hostText = "Affinity2";
    }

    // A path that merely holds the word (a folder or photo named after the
    // host) is a photo like any other.
    d.commandLine = arguments.joinIntoString (" ");
    // The first host argument decides and replaces the joined text, so other arguments are dropped
    // from commandLine.
    for (auto& argument : arguments)
        if (isHostArgument (argument))
        {
            d.hostText = "Photoshop";
            // The word is 9 letters long: "Photoshop/tmp/x/" becomes "/tmp/x/".
            d.commandLine = argument.substring (9);
            break;
        }
    if (d.commandLine.startsWith ("PHOTOS"))
    {
        d.hostText = "PHOTOS";
        d.commandLine = d.commandLine.trimCharactersAtStart ("PHOTS");
    }

    // The Affinity texts are compared whole: a contains test for "Affinity" would also take
    // "Affinity2" and give 10 instead of 11.
    const auto& t = d.hostText;
    if (t.containsIgnoreCase ("lightroom"))
        d.kind = 4;
    else if (t.containsIgnoreCase ("photoshop"))
        d.kind = 2;
    else if (t.containsIgnoreCase ("paintShop"))
        d.kind = 9;
    else if (t.equalsIgnoreCase ("Affinity"))
        d.kind = 10;
    else if (t.equalsIgnoreCase ("Affinity2"))
        d.kind = 11;
    return d;
}

// Resolves leading "./" and "../" steps by text alone, without touching the disk. "..\data\a.dat"
// in "/x/y" first becomes "../data/a.dat"; the step up then shortens the folder to "/x", giving
// "/x/data/a.dat". More steps up than the folder has levels end at the root.
juce::String HostSession::joinExchangePath (juce::String name, juce::String folder)
{
    // Doubled backslashes go first, so an escaped separator becomes one slash and not two.
    name = name.replace ("\\\\", "/").replace ("\\", "/");
    for (;;)
    {
        if (name.startsWith ("../"))
        {
            name = name.substring (3);
            // The closing slash is trimmed before the cut, or "/x/y/" would lose only that slash
            // and stay at the same level.
            folder = folder.trimCharactersAtEnd ("/").upToLastOccurrenceOf ("/", false, false);
        }
        else if (name.startsWith ("./"))
            name = name.substring (2);
        else
            break;
    }
    // A bare "." names the folder itself; a leading dot of a hidden file stays.
    if (name == ".")
        name = {};
    // Trimming both sides leaves exactly one slash at the joint, whether or not either part
    // brought its own.
    return folder.trimCharactersAtEnd ("/") + "/" + name.trimCharactersAtStart ("/");
}

//==============================================================================
void HostSession::detectHost (const juce::StringArray& arguments)
{
    owner.setHostKind (detect (arguments, *processInfo).kind);
}

juce::File HostSession::exchangeFile (int index) const
{
    return juce::File (owner.exchangeFiles[index]);
}

// Has to run after the kind is detected and before checkHostHandOff opens the files. Kinds 10 and
// 11 are recognised by the files in the folder and not by an argument, so they go on with fewer
// than two arguments.
void HostSession::setupHostExchangePaths (int processArgumentCount)
{
    if (! owner.isHostKind (1))
        return;
    const int kind = owner.getHostKind();
    if (processArgumentCount < 2 && kind != 10 && kind != 11)
        return; // the editor containers some hosts use do not exist here
    const auto folder = sx::AppPaths::exchangeFolder();
    sx::AppPaths::createFolder (folder, true);
    // Without its files the hand-off finds no request and ends as a missing one.
    if (const auto problem = sx::AppPaths::exchangeFolderProblem (folder); problem.isNotEmpty())
    {
        sx::logLine (problem);
        // All four entries are emptied, so no path set earlier can be opened by mistake.
        for (int i = 0; i < 4; ++i)
            owner.exchangeFiles.set (i, {});
        return;
    }
    for (int i = 0; i < 4; ++i)
        owner.exchangeFiles.set (i, joinExchangePath (exchangeNames[i], folder.getFullPathName()));
}

// Only a nonzero status is logged. The call may return when exitProcess has been replaced, so
// callers must not count on it to stop them.
void HostSession::endSession (int status)
{
    if (status != 0)
        sx::logLine ("Host hand-off missing or unreadable: ending with status " + juce::String (status));
    exitProcess (status);
}

// An early test that leaves the pixels alone: the flag file must open for update and the image
// file must yield a header. reloadHostImage reads the rest.
void HostSession::checkHostHandOff()
{
    if (! owner.isHostKind (1))
        return;
    // Comes before the exchange test, which then judges the corrected kind.
    if (processInfo->getParentIdentifier().containsIgnoreCase ("com.adobe.lightroom"))
        owner.setHostKind (4);
    if (! owner.isExchangeHost())
        return;
    if (! opensForUpdate (exchangeFile (flagIndex)) || ! readHostImage (exchangeFile (imageIndex), true))
        endSession (missingHandOffStatus);
}

// The header is read again, and the owner's timer starts only if the request is still readable.
void HostSession::appHasStarted()
{
    if (! owner.isExchangeHost())
        return;
    if (! readHostImage (exchangeFile (imageIndex), true))
    {
        endSession (missingHandOffStatus);
        return;
    }
    owner.startTimer (8300, 325);
}

// Reads the whole request for an exchange host; other hosts only get the window fitted. With
// action data the fit is skipped, since readHostImage has then already gone through the replay.
void HostSession::reloadHostImage()
{
    if (! owner.isHostKind (1))
        return;
    if (owner.isExchangeHost() && ! readHostImage (exchangeFile (imageIndex), false))
    {
        endSession (missingHandOffStatus);
        return;
    }
    if (request.actionDataLength == 0 && owner.getDocument() != nullptr)
        owner.getDocument()->fitInWindow (false);
}

//==============================================================================
bool HostSession::readHostImage (const juce::File& path, bool headerOnly)
{
    // With headerOnly the header goes straight into the member request and nothing else changes. A
    // full read is built in locals first, so a failed read or allocation leaves the earlier
    // request, images and masks as they were.
    if (! owner.isHostKind (1))
        return false;

    ExchangeFileStream stream;
    if (! stream.open (path.getFullPathName().toStdString(), "r+b"))
        return false;
    if (headerOnly)
        return HostRequestReader::readHeader (stream, request);

    HostRequest next;
    if (! HostRequestReader::read (stream, owner.getMaxPhotoSize(), next))
        return false;
    // Closed here because the same file is deleted further down.
    stream.close();

    SxImageRgbaBytes* image = nullptr;
    SxImageAlphaByte* mask = nullptr;
    const auto& r = next.record;
    try
    {
        image = new SxImageRgbaBytes (r.width(), r.height());
        mask = new SxImageAlphaByte (r.width(), r.height());
    }
    catch (const std::bad_alloc&)
    {
        // The picture may exist when the mask's allocation fails; its reference is dropped so it
        // does not leak.
        if (image != nullptr)
            image->decRef();
        return false;
    }
    HostPixelConversion::requestToArgb (r, next.pixels.data(), *image, *mask);
    // A mask block is copied only when the record announces one and its bytes are there; otherwise
    // the mask stays as requestToArgb left it.
    if (r.hasMask && ! next.mask.empty())
        HostPixelConversion::copyMaskBlock (r, next.mask.data(), *mask);
    // The raw blocks are already converted. Emptying them before the move keeps a second copy of
    // the whole picture from living on in request.
    next.pixels = {};
    next.mask = {};
    request = std::move (next);

    // The document's images and masks give way to the request's.
    owner.waitForSwapCopy();
    owner.lastPreview = nullptr;
    releaseMasks();
    hostMask = mask;
    // Set ahead of the conversions between host colours and sRGB: the one on the next line and the
    // one back in prepareHostReplyPixels.
    owner.setHostProfile (juce::MemoryBlock (request.record.iccProfile.data(), request.record.iccProfile.size()));
    owner.convertHostToSrgb (image);
    if (owner.originalImage != nullptr)
        owner.originalImage->decRef();
    // The owner takes over the reference made by new, so image is not released here.
    owner.originalImage = image;
    owner.forgetStoredCrop();

    // The selection at working size, ready before the first preview completes.
    const auto size = GenericAppComponentLayers::getWorkingImageSize (request.record.width(), request.record.height(),
                                                                      owner.getPreviewSize());
    // A copy is scaled, because the reply needs hostMask at the request's full size.
    hostWorkingMask = new SxImageAlphaByte (*hostMask);
    resizeAlphaImage (*hostWorkingMask, size.x, size.y, sx::maskAreaOrBilinear);
    owner.setHostWorkingMask (hostWorkingMask);

    // Deleted before the effect is applied: a replay can go on to write its reply to this same
    // path, and a later delete would remove that reply.
    path.deleteFile();
    applyEffectByName();
    return true;
}

// The choice rests on actionDataLength alone: zero opens the interface with a reset project,
// anything else replays the recorded action.
void HostSession::applyEffectByName()
{
    if (request.actionDataLength == 0)
    {
        owner.resetProject (false);
        owner.showPhotoInterface();
        return;
    }
    replayRecordedAction();
}

// Rebuilds the stack around a working-size photo, restores the recorded layers onto it, maps them
// to full size and hands over to savePhoto. A missing manager, original or action ends the session
// instead.
void HostSession::replayRecordedAction()
{
    // Nothing is shown: the look is rebuilt and applied at full size at once.
    owner.setPreviewsSuppressed (true);
    auto* manager = owner.getLayerManager();
    auto* original = owner.getOriginalImage();
    if (manager == nullptr || original == nullptr)
        return endSession (missingHandOffStatus);

    owner.setActiveTool (nullptr);
    // Starts at 1, leaving out layer 0, the photo's place in the stack.
    for (int i = 1; i < manager->getNumLayers(); ++i)
        manager->getLayer (i)->deleteControls();
    manager->clearLayers (true, true);

    const auto size = GenericAppComponentLayers::getWorkingImageSize (original->getWidth(), original->getHeight(),
                                                                      owner.getPreviewSize());
    auto* working = new SxImageRgbaBytes (size.x, size.y);
    drawRgbaImageScaled (*working, *original, SxKernelRect::ofSize (original->getWidth(), original->getHeight()),
                         SxKernelRect::ofSize (size.x, size.y), sx::resampleBilinear);
    if (owner.workingImage != nullptr)
        owner.workingImage->decRef();
    owner.workingImage = working;

    auto* photo = new StaticImageLayer();
    manager->appendLayer (photo);
    photo->sourceImage = working;
    for (auto& group : owner.getPresetGroups())
        for (auto* prototype : group.prototypes)
            prototype->setLayerCallback (&owner);

    // A missing or unreadable action is a broken hand-off: no reply, so the
    // host cancels rather than taking the bare photo for the recorded look.
    juce::MemoryBlock action;
    ExchangeFileStream stream;
    if (stream.open (exchangeFile (actionIndex).getFullPathName().toStdString(), "rb")
        && stream.bytesLeft() <= maxActionBytes)
    {
        action.setSize ((size_t) stream.bytesLeft());
        // A short read empties the block, so half an action is never parsed.
        if (! stream.readBytes (action.getData(), action.getSize()))
            action.reset();
    }
    auto xml = sx::parseXmlBytes (action.getData(), action.getSize());
    if (xml == nullptr)
        return endSession (missingHandOffStatus);
    SxPropertySet set;
    set.restoreFromXml (*xml);
    const LayerSaveOptions options;
    manager->restoreState (set, &owner, &options, true);

    // The same switch to full size as in renderStackAtFullSize, but not undone: savePhoto renders
    // this stack as it stands.
    photo->sourceImage = original;
    manager->mapLayersToImageSize (original, working);
    manager->markAllDirty();
    manager->releaseIntermediates = true;
    savePhoto();
}

//==============================================================================
SxImageRgbaBytes* HostSession::renderStackAtFullSize()
{
    // The stack is rendered with the original in the photo layer, then put
    // back to the working image.
    auto* manager = owner.getLayerManager();
    auto* original = owner.getOriginalImage();
    auto* working = owner.workingImage;
    // Layer 0 has to exist and be the photo layer, since its source is swapped for the render.
    if (manager == nullptr || original == nullptr || working == nullptr || manager->getNumLayers() == 0)
        return nullptr;
    auto* photo = dynamic_cast<StaticImageLayer*> (manager->getLayer (0));
    if (photo == nullptr)
        return nullptr;
    photo->sourceImage = original;
    manager->mapLayersToImageSize (original, working);
    manager->markAllDirty();
    manager->releaseIntermediates = true;
    // The result may be null. The steps below run either way, so a failed render also leaves the
    // stack at working size.
    auto* result = manager->render (nullptr, false, true);
    manager->releaseIntermediates = false;
    // The swapped arguments reverse the mapping made before the render.
    manager->mapLayersToImageSize (working, original);
    photo->sourceImage = working;
    // Marked again because what was rendered at full size does not fit the next working-size
    // preview.
    manager->markAllDirty();
    return result;
}

// An exchange host gets a reply in the exchange files, kinds 3, 4 and 8 get their photo written
// back, and for other kinds nothing is saved. On failure a replay ends the session, while an
// interactive exchange session keeps its window and edits.
void HostSession::savePhoto()
{
    // Never beside a preview render of the same stack: taken up when it is done.
    if (owner.isRendering() || GenericAppComponentLayers::getRunningRenderThread() != nullptr)
    {
        // The callback touches this session only while the owner component exists. Each retry
        // starts from the top, so it waits another 100 ms as long as a render is running.
        juce::Component::SafePointer<juce::Component> alive (&owner);
        juce::Timer::callAfterDelay (100, [this, alive] {
            if (alive != nullptr)
                savePhoto();
        });
        return;
    }
    const int kind = owner.getHostKind();
    const bool replay = request.actionDataLength != 0;
    if (owner.isExchangeHost())
    {
        SxImageRgbaBytes* picture = nullptr;
        if (replay)
        {
            // The replay left the stack prepared at full size.
            if (auto* manager = owner.getLayerManager())
                picture = manager->render (nullptr, false, true);
        }
        else
        {
            // A renderFullSize callback takes precedence over the session's own render. Either way
            // the returned reference is dropped below.
            picture = renderFullSize ? renderFullSize() : renderStackAtFullSize();
        }
        if (picture == nullptr)
        {
            if (replay)
                endSession (missingHandOffStatus);
            return;
        }
        const bool prepared = prepareHostReplyPixels (picture);
        // Dropped on success and failure alike: the reply is by now a separate block in the
        // record.
        picture->decRef();
        if (! prepared)
        {
            if (replay)
                return endSession (missingHandOffStatus);
            juce::AlertWindow::showMessageBoxAsync (
                juce::MessageBoxIconType::WarningIcon, owner.getApplicationName(),
                "The host requires the original image dimensions. Undo the crop or resize before applying.");
            return;
        }
        const bool written = HostReplyWriter::write (exchangeFile (imageIndex), exchangeFile (markerIndex),
                                                     owner.getApplicationName().toStdString(),
                                                     buildActionData().toStdString(), request.record, replyFileWriter);
        // Freed before the result is looked at, so a failed reply does not keep a full-size block
        // while the user goes on editing.
        request.record.replyPixels = {};
        if (! written)
        {
            sx::logLine ("The reply to the host could not be written");
            if (replay)
                return endSession (missingHandOffStatus);
            juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, owner.getApplicationName(),
                                                    "The picture could not be handed back to the host.");
            return;
        }
        exitProcess (0);
        return;
    }

    if (kind == 4 || kind == 3 || kind == 8)
    {
        auto* picture = renderFullSize ? renderFullSize() : renderStackAtFullSize();
        if (picture == nullptr)
            return;
        const bool written = writeBack (picture);
        picture->decRef();
        // The edits exist only in this window until the host has them.
        if (written)
            exitProcess (0);
    }
}

bool HostSession::prepareHostReplyPixels (SxImageRgbaBytes*& picture)
{
    // The reply must have the request's exact size: a picture cropped from 4000 x 3000 to 3000 x
    // 3000 is refused here. The picture is changed in place.
    auto& r = request.record;
    auto* original = owner.getOriginalImage();
    if (picture == nullptr || original == nullptr || hostMask == nullptr || picture->getWidth() != r.width()
        || picture->getHeight() != r.height())
        return false;

    // Outside the host's selection the original stays.
    SxImageAlphaByte mask (*hostMask);
    if (mask.getWidth() != original->getWidth() || mask.getHeight() != original->getHeight())
        resizeAlphaImage (mask, original->getWidth(), original->getHeight(), sx::maskAreaOrBilinear);
    picture->compositeThroughMask (*original, mask);
    picture->multiplyAlphaByImageAlpha (*original);
    // The blend above changes a translucent pixel laid over itself: where
    // nothing is selected the host gets its own pixel back exactly.
    for (int y = 0; y < mask.getHeight() && y < picture->getHeight(); ++y)
    {
        // In this mask 255 means wholly outside the selection. Values from 0 to 254 keep the
        // blended pixel.
        const uint8_t* m = mask.getLinePointer (y);
        for (int x = 0; x < mask.getWidth() && x < picture->getWidth(); ++x)
            if (m[x] == 255)
                std::memcpy (picture->getLinePointer (y) + (size_t) x * 4, original->getLinePointer (y) + (size_t) x * 4, 4);
    }
    // Done after the copy above: the original was turned into sRGB when it was read, so its pixels
    // need the same way back as the edited ones.
    owner.convertSrgbToHost (picture);

    // The fifth plane goes back as the host gave it.
    PhotoSaveFlow::invertMaskRegion (mask, nullptr);
    try
    {
        r.replyPixels.assign ((size_t) r.pixelBlockLength(), 0);
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    HostPixelConversion::argbToReply (r, *picture, &mask, r.replyPixels.data());
    return true;
}

// The whole stack is saved when user preset folders are in use, otherwise only the canvas layer's
// parameters. Without a manager or canvas layer the set stays empty.
SxPropertySet HostSession::currentLook()
{
    SxPropertySet set;
    if (auto* manager = owner.getLayerManager())
    {
        const LayerSaveOptions options;
        if (owner.usesUserPresetFolders())
            manager->saveState (set, &options);
        else if (auto* canvas = manager->getCanvasLayer())
            canvas->saveParameters (set, &options, 0);
    }
    return set;
}

juce::String HostSession::buildActionData()
{
    auto set = currentLook();
    // Layer 1 is the first above the photo, so a stack holding only the photo gets no name.
    if (auto* manager = owner.getLayerManager(); manager != nullptr && manager->getNumLayers() > 1)
        set.setValue ("EffectName", manager->getLayer (1)->getDisplayName());
    // The property set's own XML form (root "plist"): what every reader of a set loads.
    auto xml = set.createXml();
    if (xml == nullptr)
        return {};
    juce::XmlElement::TextFormat format;
    format.customEncoding = "UTF-8";
    format.lineWrapLength = 60;
    return xml->toString (format);
}

//==============================================================================
void HostSession::showQuitAlert()
{
    // While one alert is open, asking again does nothing.
    if (owner.findChildWithID ("pluginQuitAlert") != nullptr)
        return;
    auto* alert = new SxPluginAlertComponent ("pluginQuitAlert", "Quit or Apply?",
                                              "Plugin is active, would you like to Quit or Apply?", &owner);
    // The check above looks for this ID; without it a second request would put another alert on
    // top.
    alert->setComponentID ("pluginQuitAlert");
}

//==============================================================================
bool HostSession::openPhotosFiles (const juce::StringArray& paths)
{
    // Kind 8 is enough by itself; otherwise one path holding both words, in any case, makes the
    // batch a Photos one. False leaves the paths untouched for the caller.
    bool photos = owner.isHostKind (8);
    for (auto& p : paths)
        photos = photos || (p.containsIgnoreCase ("Container") && p.containsIgnoreCase ("PhotosPlugin"));
    if (! photos)
        return false;
    owner.setupPhotosSession();
    for (auto& p : paths)
    {
        // Paths with a space may arrive in quotes, which are not part of the file's name.
        const juce::File f (p.unquoted());
        if (! f.existsAsFile())
            continue;
        if (f.getFileName().endsWith (".photosData"))
        {
            // The settings are only noted here and applied after a render. Finding them ends the
            // loop, so only photos listed before them are loaded.
            photosDataFile = f;
            photosDataPending = true;
            break;
        }
        owner.loadPhoto (f, true);
    }
    return true;
}

void HostSession::renderCompleted()
{
    // The pending flag keeps later renders from starting this timer once the settings have been
    // taken up.
    if (owner.isHostKind (8) && photosDataPending)
        owner.startTimer (304, 100);
}

void HostSession::applyPhotosData()
{
    if (! photosDataPending)
        return;
    // Cleared before anything can fail, so the file is tried once, and the render requested at the
    // end does not bring it round again.
    photosDataPending = false;
    juce::FileInputStream in (photosDataFile);
    if (! in.openedOk() || in.readInt() != photosDataTag)
        return;
    SxPropertySet set;
    auto* manager = owner.getLayerManager();
    // An unreadable or empty set stops here, before the current layers are touched.
    if (manager == nullptr || ! set.readBinaryStream (in) || set.getAllProperties().size() == 0)
        return;
    owner.setActiveTool (nullptr);
    manager->restoreState (set, &owner, nullptr, false);
    if (auto* controller = owner.getLayerController())
        controller->updateComponent();
    // Recorded after the restore, so the undo state holds the look from the file.
    owner.pushUndoState();
    owner.requestRenderNow();
}

bool HostSession::writeHandedOverPhoto (const juce::File& file, SxImageRgbaBytes& picture, float dpiX, float dpiY,
                                        const juce::MemoryBlock& exif, juce::String& error)
{
    sx::PhotoWriteSettings settings;
    settings.type = file.getFullPathName().endsWithIgnoreCase ("jpg") ? sx::PhotoFileType::jpeg : sx::PhotoFileType::tiff;
    settings.quality = 0.9f;
    settings.dpiX = dpiX;
    settings.dpiY = dpiY;
    settings.exif = exif;
    // JPEG has no alpha channel, so the picture is laid onto opaque white. This changes the
    // caller's picture, not a copy.
    if (settings.type == sx::PhotoFileType::jpeg)
        picture.flattenOntoColour (0xFFFFFFFFu);
    return sx::PhotoWriter::writeFile (file, picture.getPixels(), picture.getWidth(), picture.getHeight(), settings,
                                       error);
}

// The photo is written first and the settings file, for kind 8 only, second. If the second fails
// the photo on disk already holds the edits, yet false is returned and savePhoto keeps the window
// open.
bool HostSession::writeBack (SxImageRgbaBytes* picture)
{
    auto failed = [this] (const juce::File& file, const juce::String& reason) {
        sx::logLine ("Writing back " + file.getFullPathName() + " failed: " + reason);
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, owner.getApplicationName(),
                                                "The edits could not be written back to \"" + file.getFullPathName()
                                                    + "\".\n" + reason);
        return false;
    };
    const auto photo = owner.getPhotoFile();
    juce::String error;
    // Calling an empty function object would throw, so it is reported as a failure instead.
    if (! writePhoto)
        return failed (photo, "No writer for the photo.");
    if (! writePhoto (photo, *picture, error))
        return failed (photo, error);

    if (! owner.isHostKind (8))
        return true;
    const auto set = currentLook();
    auto target = photosDataFile;
    // Without a settings file from the host, one is named after the photo: "/a/b.jpg" gives
    // "/a/b.photosData".
    if (target == juce::File())
        target = photo.getSiblingFile (photo.getFileNameWithoutExtension() + ".photosData");
    sx::AppPaths::createFolder (target.getParentDirectory());
    // Cleared so that a code left by some earlier call is not reported as the reason.
    errno = 0;
    if (! sx::writeFileAtomically (target, [&set] (juce::OutputStream& out) {
            // The tag comes first because applyPhotosData checks it before it reads the set.
            return out.writeInt (photosDataTag) && set.writeUncompressedStream (out);
        }))
    {
        // Kept before the message is built, since the calls that follow may change errno.
        const int code = errno;
        return failed (target, "The settings file could not be written"
                                   + (code != 0 ? " (" + juce::String (std::generic_category().message (code)) + ")."
                                                : juce::String (".")));
    }
    return true;
}
