#pragma once
// Film grain and coloured noise for the grain layer, and the luminance tint.
// All of it is seeded: the same seed and settings give the same bytes on
// every run and every machine, whatever the thread timing.
#include "core/SxImageAlphaByte.h"
#include "core/SxImageRgbaBytes.h"
#include "core/SxKernelRect.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

/** Rows of a mask's memory that a grain pass fills; it does not own them. */
struct SxMaskView
{
    uint8_t* values = nullptr;
    int width = 0;
    int height = 0;
};

/** Fills every byte of mask with grain for the row numbers firstRow,
    firstRow + 1, ... and the columns 0, 1, ... A size that makes the grain
    lattice meaningless (zero, negative, non-finite) gives the neutral 127. */
void computeGrainRegion (SxImageAlphaByte& mask, int seed, int firstRow, float size, float scale);
void computeGrainRegion (const SxMaskView& view, int seed, int firstRow, float size, float scale);

/** Computes the top half of a grain mask while the caller computes the rest.
    Owned and joined by generateGrainMask. */
class GenerateGrainThread : public juce::Thread
{
public:
    GenerateGrainThread (const SxMaskView& view, float size, float scale, int seed, int firstRow = 0);
    ~GenerateGrainThread() override;

    void run() override;

private:
    SxMaskView view;
    float size, scale;
    int seed, firstRow;

    JUCE_DECLARE_NON_COPYABLE (GenerateGrainThread)
};

/** Fills the whole mask with grain in strips on the worker pool. Where the
    noise does not hold for the lower rows, the top half runs on a
    GenerateGrainThread and the bottom half on the calling thread. Returns
    only when all are done (the worker is joined without a time-out, since it
    writes into mask). */
void generateGrainMask (SxImageAlphaByte& mask, int seed, float size, float scale);

/** Adds (grain - 127) x amount to the colour bytes inside rect (clipped to the
    picture and to the mask; null = whole picture); alpha is kept. Without a
    mask one of the picture's size is generated from seed, size and scale. */
void applyGrain (SxImageRgbaBytes& picture, const SxImageAlphaByte* grainMask, int seed,
                 const SxKernelRect* rect, float size, float scale, float amount);

/** Adds coloured fractal noise to every colour byte of the picture, with an
    independent noise per channel (seeds seed, seed + 1, seed + 2). */
void generateFractalNoiseImage (SxImageRgbaBytes& picture, int seed, float size, float scale, float amount);

/** Grain that depends only on its seed, size and picture size, made once to
    lay over any picture of that size. */
struct SxGrainBytes
{
    int width = 0;
    int height = 0;
    /** 1: one grain for red, green and blue; 3: a noise per colour; 0: none. */
    int channels = 0;
    /** Per row, channels runs of width bytes. */
    std::vector<uint8_t> values;
};

/** The bytes generateGrainMask writes for a width x height mask. storage:
    the values of an earlier grain, whose memory is written over when large
    enough. */
SxGrainBytes makeTonalGrainBytes (int width, int height, int seed, float size, float scale,
                                  std::vector<uint8_t> storage = {});
/** The noise generateFractalNoiseImage adds to a width x height picture (no
    channels when that noise does not hold for the picture); storage as above. */
SxGrainBytes makeColourNoiseBytes (int width, int height, int seed, float size, float scale,
                                   std::vector<uint8_t> storage = {});
/** destination = source with (grain - 127) x amount added to each colour byte,
    clamped, alpha kept: the bytes applyGrain or generateFractalNoiseImage give.
    All three share one size; source may be destination. */
void addGrainBytes (SxImageRgbaBytes& destination, const SxImageRgbaBytes& source, const SxGrainBytes& grain,
                    float amount);
/** The same, and laid = source with destination over it at opacity (as
    compositeOverWithOpacity gives), each strip laid while its rows are still
    in the cache. All four share one size and the three pictures are distinct
    buffers, otherwise nothing is drawn. */
void addGrainBytes (SxImageRgbaBytes& destination, const SxImageRgbaBytes& source, const SxGrainBytes& grain,
                    float amount, SxImageRgbaBytes& laid, float opacity);

/** Maps each pixel's luminance through black -> colour -> white and mixes the
    result with the pixel by amount. colour is a pixel word (alpha unused);
    rect is clipped to the picture (null = whole picture). */
void tintByLuminance (SxImageRgbaBytes& picture, uint32_t colour, const SxKernelRect* rect, float amount);

struct FractalNoise;

namespace sx::reference
{
/** The grain row noise written straight from its definition (corners carried
    in the loop, every hash through noiseHash16): adds row Y's octaves into acc.
    The fast grain kernels are checked against it. */
void grainRowNoise (const FractalNoise& noise, int Y, float D, std::vector<int32_t>& acc);

/** Grain bytes for rows 0 .. rows - 1, from grainRowNoise. */
std::vector<uint8_t> grainRows (int width, int rows, int seed, float size, float scale);
} // namespace sx::reference
