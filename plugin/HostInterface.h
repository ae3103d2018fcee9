#pragma once
// The host side of a filter plug-in, as this plug-in uses it: the filter
// record, the handle and descriptor procedures, the selectors and the result
// codes. These are our own declarations, written for our hosts (the test
// host and whatever loads the module); no layout of any other host is
// claimed. Rectangles are four int16 in the order top, left, bottom, right;
// rates are 16.16 fixed point.
#include <cstdint>

namespace sx::plugin::host
{
using OSErr = int16_t;
using Fixed = int32_t;
using Handle = char**;

struct Rect
{
    int16_t top = 0, left = 0, bottom = 0, right = 0;
};

struct Point16
{
    int16_t v = 0, h = 0; // v = height, h = width
};

/** The host's basic suite: kept and handed back, never called. */
struct SPBasicSuite;

// Selectors.
inline constexpr int16_t filterSelectorAbout = 0;
inline constexpr int16_t filterSelectorParameters = 1;
inline constexpr int16_t filterSelectorPrepare = 2;
inline constexpr int16_t filterSelectorStart = 3;
inline constexpr int16_t filterSelectorContinue = 4;
inline constexpr int16_t filterSelectorFinish = 5;

// Results.
inline constexpr OSErr noErr = 0;
inline constexpr OSErr userCanceledErr = -128;
inline constexpr OSErr memFullErr = -108;
inline constexpr OSErr ioErr = -36;
inline constexpr OSErr writErr = -20;
inline constexpr OSErr openErr = -23;

// Image modes.
inline constexpr int16_t plugInModeGrayScale = 1;
inline constexpr int16_t plugInModeRGBColor = 3;
inline constexpr int16_t plugInModeRGB48 = 9;
inline constexpr int16_t plugInModeGray16 = 10;

// Descriptor keys and play modes.
inline constexpr uint32_t keyActionString = 0x61655341; // 'aeSA'
inline constexpr int16_t plugInDialogDisplay = 1;
inline constexpr int16_t plugInDialogOptional = 0;

/** Host-allocated relocatable memory. */
struct HandleProcs
{
    Handle (*newProc) (int32_t size);
    void (*disposeProc) (Handle h);
    int32_t (*getSizeProc) (Handle h);
    char* (*lockProc) (Handle h, bool moveHigh);
    void (*unlockProc) (Handle h);
};

using PIReadDescriptor = void*;
using PIWriteDescriptor = void*;

struct ReadDescriptorProcs
{
    /** A reader over the descriptor; keys ends with 0 (an empty list is one 0). */
    PIReadDescriptor (*openReadDescriptorProc) (Handle descriptor, const uint32_t* keys);
    OSErr (*closeReadDescriptorProc) (PIReadDescriptor reader);
    /** The next key and its type; false after the last. */
    bool (*getKeyProc) (PIReadDescriptor reader, uint32_t* key, uint32_t* type, int32_t* flags);
    /** The current key's text as a new handle, which the caller disposes of. */
    OSErr (*getTextProc) (PIReadDescriptor reader, Handle* text);
};

struct WriteDescriptorProcs
{
    PIWriteDescriptor (*openWriteDescriptorProc)();
    /** Ends the writer and gives the finished descriptor. */
    OSErr (*closeWriteDescriptorProc) (PIWriteDescriptor writer, Handle* descriptor);
    /** Takes a copy of the text handle's bytes under key. */
    OSErr (*putTextProc) (PIWriteDescriptor writer, uint32_t key, Handle text);
};

/** Action recording and replay. */
struct PIDescriptorParameters
{
    int16_t descriptorParametersVersion = 0;
    int16_t playInfo = plugInDialogDisplay; // 1: the dialog is shown (not a silent replay)
    int16_t recordInfo = 0;
    Handle descriptor = nullptr; // owned by the host; replaced by the plug-in when it records
    WriteDescriptorProcs* writeDescriptorProcs = nullptr;
    ReadDescriptorProcs* readDescriptorProcs = nullptr;
};

struct FilterRecord;
using TestAbortProc = bool (*)();
using ProgressProc = void (*) (int32_t done, int32_t total);
using AdvanceStateProc = OSErr (*)();
using DisplayPixelsProc = OSErr (*) (const void* source, const Rect* srcRect, int32_t dstRow, int32_t dstCol,
                                     void* platformContext);

/** What the host tells the plug-in and the plug-in asks of the host. */
struct FilterRecord
{
    TestAbortProc abortProc = nullptr;
    ProgressProc progressProc = nullptr;
    AdvanceStateProc advanceState = nullptr;
    DisplayPixelsProc displayPixels = nullptr;
    HandleProcs* handleProcs = nullptr;
    SPBasicSuite* sSPBasic = nullptr;
    uint32_t hostSig = 0;
    void* documentInfo = nullptr;

    Point16 imageSize;
    int16_t planes = 0;
    Rect filterRect;
    int16_t imageMode = 0;

    Rect inRect;
    int16_t inLoPlane = 0, inHiPlane = 0;
    void* inData = nullptr;
    int32_t inRowBytes = 0;

    Rect outRect;
    int16_t outLoPlane = 0, outHiPlane = 0;
    void* outData = nullptr;
    int32_t outRowBytes = 0;

    bool haveMask = false;
    Rect maskRect;
    void* maskData = nullptr;
    int32_t maskRowBytes = 0;

    Fixed inputRate = 0, maskRate = 0;
    int16_t inputPadding = 0, outputPadding = 0, maskPadding = 0;

    Handle iCCprofileData = nullptr;
    int32_t iCCprofileSize = 0;

    PIDescriptorParameters* descriptorParameters = nullptr;
};

/** The record the host hands with the about selector. */
struct AboutRecord
{
    void* platformData = nullptr;
    SPBasicSuite* sSPBasic = nullptr;
    void* plugInRef = nullptr;
};

/** The module's one entry. For the about selector, record points at an AboutRecord. */
using PluginEntry = void (*) (int16_t selector, FilterRecord* record, intptr_t* data, int16_t* result);
} // namespace sx::plugin::host
