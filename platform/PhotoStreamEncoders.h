#pragma once
// The saved photo's lossless formats written straight to their stream as
// the rows are compressed, on all cores and in order: nothing holds a whole
// second copy of the picture or of the file. Used by the photo writer only.
#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace sx::photostream
{
/** Fills one row of straight-alpha samples: R, G, B (channels 3) or R, G, B, A
    (4). Called from several threads at once, each with its own row. */
using RowSource = std::function<void (int y, uint8_t* row, int channels)>;

/** dpi as a TIFF rational, to a thousandth. */
std::pair<uint32_t, uint32_t> resolutionRational (double dpi);

/** Runs make (i) for every i in 0 .. count - 1 on all cores, a few ahead of
    the next one due, and hands each result to put (i, result) in order on
    the calling thread. False at the first make or put that fails. */
bool inOrderOnAllCores (int count, const std::function<bool (int, std::vector<uint8_t>&)>& make,
                        const std::function<bool (int, std::vector<uint8_t>&)>& put);

/** TIFF with LZW and the horizontal predictor in strips of about 64 KB,
    unassociated alpha when alpha. exif is a little-endian TIFF-layout block
    (exiv2's): it opens the file, its first directory's tags join the
    picture's and its sub-directories stay where they are; when empty the
    resolution (inches) and orientation 1 are the file's own tags. out must
    be able to seek back to where it was (the header's directory offset is
    written last). A failed write of out leaves error empty. */
bool writeTiff (int w, int h, const RowSource& rows, bool alpha, double dpiX, double dpiY,
                const std::vector<uint8_t>& exif, juce::OutputStream& out, juce::String& error);

/** PNG, 8 bits RGB or RGBA, each row filtered as libpng chooses by default
    (the smallest sum of absolute differences), zlib level 6, the pHYs
    density, and exif (a TIFF-layout block) as its eXIf chunk when given.
    A failed write of out leaves error empty. */
bool writePng (int w, int h, const RowSource& rows, bool alpha, std::pair<unsigned, unsigned> pixelsPerMetre,
               const std::vector<uint8_t>& exif, juce::OutputStream& out, juce::String& error);
} // namespace sx::photostream
