/*
 * Runs the filter for the host. Each working selector enters through PluginMain, which points the
 * shared pointers at the host's record, locks the globals record and unlocks it after the
 * selector's work. Start fetches the image, writes the request, an optional action string and a
 * flag file, then blocks while the application works. Continue reads the reply once the
 * application has ended; finish deletes exchange files, records the returned string and clears
 * what the run held. These steps share gFilterRecord, globals, gPaths and gMemoryStream, so they
 * depend on PluginMain having set them up.
 */
#include "plugin/PluginsMain.h"

#include "plugin/ExchangePaths.h"
#include "plugin/ExchangeReply.h"
#include "plugin/PluginUI.h"

#include <cerrno>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <syslog.h>
#include <limits>
#include <unistd.h>

namespace sx::plugin
{
using namespace host;

namespace
{
int16_t* gResult = nullptr;
SPBasicSuite* sSPBasic = nullptr;
FilterRecord* gFilterRecord = nullptr;
PluginGlobals* globals = nullptr;
ExchangePaths gPaths;
std::vector<char> gMemoryStream; // the returned action string, with its NUL

void setResult (int16_t code)
{
    if (gResult != nullptr)
        *gResult = code;
}

// Tests a real open rather than mere presence: the file must be readable and writable, and
// O_NOFOLLOW refuses a symbolic link as the last path component. O_CLOEXEC keeps the descriptor
// out of a program started meanwhile.
bool fileOpens (const std::string& path)
{
    const int fd = ::open (path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close (fd);
    return true;
}

bool descriptorsAvailable (bool forWriting)
{
    auto* d = gFilterRecord->descriptorParameters;
    if (d == nullptr || gFilterRecord->handleProcs == nullptr)
        return false;
    if (forWriting)
        return d->writeDescriptorProcs != nullptr && d->writeDescriptorProcs->openWriteDescriptorProc != nullptr
               && d->writeDescriptorProcs->closeWriteDescriptorProc != nullptr
               && d->writeDescriptorProcs->putTextProc != nullptr;
    return d->readDescriptorProcs != nullptr && d->readDescriptorProcs->openReadDescriptorProc != nullptr
           && d->readDescriptorProcs->closeReadDescriptorProc != nullptr && d->readDescriptorProcs->getKeyProc != nullptr
           && d->readDescriptorProcs->getTextProc != nullptr;
}

void clearActionString()
{
    std::free (globals->actionString);
    globals->actionString = nullptr;
    globals->actionLength = 0;
}

// Clamps before the cast, because converting a double outside the int16 range is undefined.
// 40000.0 gives 32767, and -2.7 gives -2.
int16_t saturate (double v)
{
    v = std::trunc (v);
    if (v < std::numeric_limits<int16_t>::min())
        return std::numeric_limits<int16_t>::min();
    if (v > std::numeric_limits<int16_t>::max())
        return std::numeric_limits<int16_t>::max();
    return int16_t (v);
}

// Allocates the globals record on the first call, locks it on later ones.
bool lockGlobals (intptr_t* data, int16_t* result)
{
    auto* procs = gFilterRecord->handleProcs;
    if (procs == nullptr || procs->newProc == nullptr || procs->lockProc == nullptr || data == nullptr)
        return false;
    auto handle = reinterpret_cast<Handle> (*data);
    const bool fresh = handle == nullptr;
    if (fresh)
    {
        handle = procs->newProc (int32_t (sizeof (PluginGlobals)));
        if (handle == nullptr)
            return false;
    }
    auto* g = reinterpret_cast<PluginGlobals*> (procs->lockProc (handle, true));
    if (g == nullptr)
    {
        // Only a handle made in this call is given back; an older one still belongs to *data and
        // may hold an action string.
        if (fresh && procs->disposeProc != nullptr)
            procs->disposeProc (handle);
        return false;
    }
    *data = reinterpret_cast<intptr_t> (handle);
    if (fresh)
    {
        // Only a fresh record is initialised, as actionString and replyTaken must survive from one
        // selector call to the next.
        g->documentInfo = gFilterRecord->documentInfo;
        g->actionString = nullptr;
        g->actionLength = 0;
        g->replyTaken = false;
    }
    g->result = result;
    g->filterRecord = gFilterRecord;
    *result = noErr;
    globals = g;
    return true;
}

// Must follow the selector's work, as the address in globals is only good while the handle is
// locked.
void unlockGlobals (intptr_t* data)
{
    auto* procs = gFilterRecord->handleProcs;
    if (globals != nullptr && procs != nullptr && procs->unlockProc != nullptr)
        procs->unlockProc (reinterpret_cast<Handle> (*data));
    globals = nullptr;
}

ExchangeRect exchangeRect (const Rect& r)
{
    return { r.top, r.left, r.bottom, r.right };
}
} // namespace

void PluginsMainHooks::reset()
{
    writeRequest = [] (const std::string& path, const ExchangeRequest& request) {
        return writeExchangeRequest (path, request);
    };
    runUI = [] {
        DoUI();
    };
    finishPause = 0.5;
}

PluginsMainHooks& PluginsMainHooks::get()
{
    static PluginsMainHooks hooks = [] {
        PluginsMainHooks h;
        h.reset();
        return h;
    }();
    return hooks;
}

const std::vector<char>& returnedActionString()
{
    return gMemoryStream;
}

// Edges are scaled one by one, so rounding can show in the size: left 1 and right 4 at 0.5 give 0
// and 2, a width of 2 although 3 * 0.5 truncates to 1.
Rect ScaleShortRect (Rect r, double scale)
{
    return { saturate (r.top * scale), saturate (r.left * scale), saturate (r.bottom * scale),
             saturate (r.right * scale) };
}

// Empty rectangles tell the host that no more data is wanted, so this also ends a successful run,
// with noErr, not just a cancelled or failed one.
void SetParamBlockCancelled (int16_t code)
{
    gFilterRecord->inRect = {};
    gFilterRecord->outRect = {};
    gFilterRecord->maskRect = {};
    setResult (code);
}

void PluginMain (int16_t selector, FilterRecord* record, intptr_t* data, int16_t* result)
{
    // For about, the host passes an AboutRecord in place of the filter record, so this must come
    // before anything reads filter fields or locks the globals.
    if (selector == filterSelectorAbout)
    {
        if (record != nullptr)
            sSPBasic = reinterpret_cast<AboutRecord*> (record)->sSPBasic;
        DoAbout();
        return;
    }
    if (record == nullptr || result == nullptr)
        return;

    gResult = result;
    sSPBasic = record->sSPBasic;
    gFilterRecord = record;
    if (! lockGlobals (data, result))
    {
        *result = memFullErr;
        return;
    }

    gPaths = ExchangePaths::compute();
    auto& state = PluginRunState::get();
    state.hostSig = record->hostSig;
    state.exchangeFolder = gPaths.documentsPath;

    switch (selector)
    {
        case filterSelectorPrepare:
            DoPrepare();
            break;
        case filterSelectorStart:
            DoStart();
            break;
        case filterSelectorContinue:
            DoContinue();
            break;
        case filterSelectorFinish:
            DoFinish();
            break;
        default:
            break;
    }
    unlockGlobals (data);
}

void DoAbout() {}

void DoPrepare()
{
    setResult (noErr);
}

// Asks the host for all planes of the rectangle through advanceState, which works from the fields
// set here. Planes count from zero, so planes = 3 requests 0 to 2, and the rates are 16.16 fixed
// point, where 1 is 65536. Without advanceState the answer is userCanceledErr.
int16_t KVXFetchPSImageData (Rect rect, double scale)
{
    auto* r = gFilterRecord;
    r->inRect = ScaleShortRect (rect, scale);
    r->outRect = ScaleShortRect (rect, scale);
    if (r->haveMask)
    {
        r->maskRect = ScaleShortRect (r->filterRect, scale);
        r->maskRate = ConvertLongToFixed (1);
        r->maskPadding = -1;
    }
    r->inLoPlane = r->outLoPlane = 0;
    r->inHiPlane = r->outHiPlane = int16_t (r->planes - 1);
    r->inputRate = ConvertLongToFixed (1);
    r->inputPadding = r->outputPadding = -1;
    return r->advanceState != nullptr ? r->advanceState() : OSErr (userCanceledErr);
}

void DoStart()
{
    auto* r = gFilterRecord;
    // A string left from an earlier run must not be replayed when ReadActionData finds none.
    clearActionString();
    if (r->advanceState != nullptr)
        r->advanceState();
    globals->replyTaken = false;

    if (r->abortProc == nullptr || r->progressProc == nullptr || r->advanceState == nullptr
        || r->displayPixels == nullptr)
    {
        SetParamBlockCancelled (userCanceledErr);
        return;
    }

    const Rect whole { 0, 0, r->imageSize.v, r->imageSize.h };
    r->outRect = r->inRect = whole;
    r->inData = r->outData = nullptr;
    if (auto error = KVXFetchPSImageData (whole, 1.0); error != noErr)
    {
        // One more try with three planes, which makes inHiPlane 2; the new count stays in the
        // record. A second failure goes back as the fetch's own code, with the rectangles left
        // set.
        r->planes = 3;
        if (error = KVXFetchPSImageData (whole, 1.0); error != noErr)
        {
            setResult (error);
            return;
        }
    }

    const bool replay = ReadActionData();
    ExchangeRequest request;
    request.effectName = gEffectName;
    request.actionString = replay ? globals->actionString : nullptr;
    request.inHiPlane = r->inHiPlane;
    request.inLoPlane = r->inLoPlane;
    request.inRect = exchangeRect (r->inRect);
    request.imageMode = r->imageMode;
    request.inRowBytes = r->inRowBytes;
    request.haveMask = r->haveMask;
    request.maskRect = exchangeRect (r->maskRect);
    request.maskRowBytes = r->maskRowBytes;
    request.inData = r->inData;
    request.maskData = r->maskData;

    // Another user's folder, or a link to one, could read or swap the photo.
    if (const auto problem = exchangeFolderProblem (gPaths.documentsPath); ! problem.empty())
    {
        ::syslog (LOG_USER | LOG_WARNING, "Prismal Rimfold plug-in: %s", problem.c_str());
        std::fprintf (stderr, "Prismal Rimfold plug-in: %s\n", problem.c_str());
        SetParamBlockCancelled (openErr);
        return;
    }

    // The profile stays locked over both write attempts, because the request holds its bare
    // address and the host may move an unlocked block.
    auto* procs = r->handleProcs;
    char* profile = nullptr;
    if (r->iCCprofileSize != 0 && r->iCCprofileData != nullptr)
    {
        profile = procs->lockProc != nullptr ? procs->lockProc (r->iCCprofileData, false) : *r->iCCprofileData;
        request.iccProfileData = profile;
        request.iccProfileSize = r->iCCprofileSize;
    }

    auto& hooks = PluginsMainHooks::get();
    auto written = hooks.writeRequest (gPaths.fxImgPath, request);
    // Only a file that could not be created gets a second try, after the folder has been made;
    // other failures go straight to the error exits below.
    if (written == RequestWriteResult::cannotCreate)
    {
        createExchangeFolder (gPaths.documentsPath);
        written = hooks.writeRequest (gPaths.fxImgPath, request);
    }
    if (profile != nullptr && procs->unlockProc != nullptr)
        procs->unlockProc (r->iCCprofileData);

    if (written == RequestWriteResult::cannotCreate)
    {
        SetParamBlockCancelled (openErr);
        return;
    }
    // The action file goes with the request it belongs to, never with a refused one.
    if (written == RequestWriteResult::written && request.actionString != nullptr
        && ! writeActionDataFile (gPaths.fxActionDataPath, request.actionString))
        written = RequestWriteResult::writeFailed;
    // The flag goes last, so it is written only after the request, and the action string if there
    // is one, have been written.
    if (written != RequestWriteResult::written || ! writeFlagFile (gPaths.fullPathFlag))
    {
        SetParamBlockCancelled (writErr);
        return;
    }

    hooks.runUI();
    WaitForApplicationAfterUI (gPaths.fullPathFlagInf);
}

void DoContinue()
{
    auto* r = gFilterRecord;
    // After a taken reply nothing is left to do. While the application still runs, the rectangles
    // stay as they are, and the host, seeing them non-empty, calls continue again.
    if (globals->replyTaken || ApplicationIsRunning())
        return;

    if (fileOpens (gPaths.fullPathFlagInf))
    {
        globals->replyTaken = true;
        CloseUI();
        const int16_t height = int16_t (r->inRect.bottom - r->inRect.top);
        const int16_t width = int16_t (r->inRect.right - r->inRect.left);

        // The pixels go straight into the host's output buffer, so its capacity is passed along.
        // The expected size comes from the input rectangle and its row bytes, which may differ
        // from the output's.
        ReplyTarget target;
        target.outData = r->outData;
        target.outCapacity = blockLength (r->outRect.top, r->outRect.bottom, r->outRowBytes);
        target.expectedPixelBytes = blockLength (r->inRect.top, r->inRect.bottom, r->inRowBytes);
        auto reply = readExchangeReply (gPaths.fxImgPath, target);
        if (reply.taken)
        {
            gMemoryStream = std::move (reply.actionData);
            // advanceState has to see the full output rectangle to pass the pixels on, so the
            // rectangles are emptied only afterwards. An inRect of 200 rows by 300 columns gives {
            // 0, 0, 200, 300 }.
            r->outRect = { 0, 0, height, width };
            r->inData = r->outData = nullptr;
            r->advanceState();
            SetParamBlockCancelled (noErr);
            return;
        }
        // A reply that does not check out is no reply: the image stays as it was.
    }
    CloseUI();
    globals->replyTaken = false;
    SetParamBlockCancelled (userCanceledErr);
}

void DoFinish()
{
    ::unlink (gPaths.fxImgPath.c_str());
    ::unlink (gPaths.fullPathFlag.c_str());
    ::unlink (gPaths.fullPathFlagInf.c_str());

    if (ApplicationIsRunning())
        KillApplication();
    // Reaped here, so the host keeps no zombie while it runs on.
    if (auto& app = PluginRunState::get().application)
        app->waitUntilEnded();

    WriteForAction();
    // The replayed string belongs to this run; the host may drop the globals
    // record without another start to free it.
    clearActionString();
    gMemoryStream.clear();
    gFilterRecord->haveMask = false;

    const auto pause = PluginsMainHooks::get().finishPause;
    // 0.5 splits into 0 s and 500000000 ns. nanosleep writes the time left back into t, so an
    // interrupted pause goes on with the rest instead of starting again.
    timespec t { time_t (pause), long ((pause - std::floor (pause)) * 1e9) };
    while (::nanosleep (&t, &t) != 0 && errno == EINTR)
    {}
    gResult = nullptr;
}

// Walks the keys of the host's descriptor and copies the text under keyActionString into globals.
// The return value does not depend on finding one: it only says whether playInfo is something
// other than plugInDialogDisplay, so true can come with a null string.
bool ReadActionData()
{
    if (! descriptorsAvailable (false))
        return false;
    auto* d = gFilterRecord->descriptorParameters;
    auto* procs = d->readDescriptorProcs;
    auto* handles = gFilterRecord->handleProcs;
    const uint32_t noKeys[] = { 0 };
    if (auto reader = procs->openReadDescriptorProc (d->descriptor, noKeys); reader != nullptr)
    {
        uint32_t key = 0, type = 0;
        int32_t flags = 0;
        while (procs->getKeyProc (reader, &key, &type, &flags))
        {
            if (key != keyActionString)
                continue;
            Handle text = nullptr;
            if (procs->getTextProc (reader, &text) != noErr || text == nullptr)
                continue;
            const int32_t size = handles->getSizeProc != nullptr ? handles->getSizeProc (text) : 0;
            const char* bytes = handles->lockProc != nullptr ? handles->lockProc (text, false) : *text;
            if (size >= 0 && bytes != nullptr)
            {
                // The last 'aeSA' wins.
                clearActionString();
                // One byte more than the text, for the NUL: 5 bytes take 6, with the zero at index
                // 5.
                globals->actionString = static_cast<char*> (std::malloc (size_t (size) + 1));
                if (globals->actionString != nullptr)
                {
                    std::memcpy (globals->actionString, bytes, size_t (size));
                    globals->actionString[size] = 0;
                    globals->actionLength = size;
                }
            }
            if (handles->unlockProc != nullptr)
                handles->unlockProc (text);
            if (handles->disposeProc != nullptr)
                handles->disposeProc (text);
        }
        procs->closeReadDescriptorProc (reader);
        // The descriptor is used up here; nulling it keeps WriteForAction from disposing of it a
        // second time.
        if (d->descriptor != nullptr && handles->disposeProc != nullptr)
            handles->disposeProc (d->descriptor);
        d->descriptor = nullptr;
    }
    return d->playInfo != plugInDialogDisplay;
}

// Has work only after a taken reply that returned a string, since nothing else fills
// gMemoryStream; finish must therefore call it before clearing that buffer.
void WriteForAction()
{
    if (gMemoryStream.empty() || ! descriptorsAvailable (true))
        return;
    auto* d = gFilterRecord->descriptorParameters;
    auto* procs = d->writeDescriptorProcs;
    auto* handles = gFilterRecord->handleProcs;
    // Counts up to the NUL but never past the buffer: the six bytes of "abcde" with its NUL give
    // 5.
    const auto length = ::strnlen (gMemoryStream.data(), gMemoryStream.size());

    auto writer = procs->openWriteDescriptorProc();
    if (writer == nullptr)
        return;
    if (Handle text = handles->newProc (int32_t (length)); text != nullptr)
    {
        if (char* p = handles->lockProc (text, false); p != nullptr)
        {
            std::memcpy (p, gMemoryStream.data(), length);
            if (handles->unlockProc != nullptr)
                handles->unlockProc (text);
            procs->putTextProc (writer, keyActionString, text);
        }
        if (handles->disposeProc != nullptr)
            handles->disposeProc (text);
    }
    Handle written = nullptr;
    // The old descriptor is disposed of only once its replacement exists, so a failed close leaves
    // the record unchanged.
    if (procs->closeWriteDescriptorProc (writer, &written) == noErr && written != nullptr)
    {
        if (d->descriptor != nullptr && handles->disposeProc != nullptr)
            handles->disposeProc (d->descriptor);
        d->descriptor = written;
        d->recordInfo = plugInDialogOptional;
    }
}
} // namespace sx::plugin
