#pragma once
// The photo named at launch, decoded on a worker while the window is built.
// Its opening takes the result only when it is of the same file, unchanged,
// and exactly what the opening's own decode would make; anything else (an
// error, a picture over the limits, another reduction) decodes as always.
#include "core/SxImageLoader.h"

class SxEarlyPhotoDecode
{
public:
    /** Starts decoding file on a worker, reduced as decodeImageFileReduced
        with expectedSize would. One file at a time: does nothing while an
        earlier one is neither taken nor dropped. */
    static void start (const juce::File& file, const ReducedSize& expectedSize, const sx::PhotoLimits& limits);

    /** The early decode (count 1, handed over once) when it is of file with
        the path, size and modification time it had when the worker started,
        and equal to decodeImageFileReduced (file, *neededSize, &metadata,
        nullptr, limits), or to decodeImageFile (file, &metadata, nullptr,
        limits) when neededSize is null; metadata then holds what that call's
        would. Null otherwise (the result is dropped). Waits for the worker
        when it is decoding this file. */
    static SxImageRgbaBytes* take (const juce::File& file, const ReducedSize* neededSize, const sx::PhotoLimits& limits,
                                   sx::DecodedPhoto& metadata);

    /** Drops a result nobody took, after the worker has finished. */
    static void discard();
};
