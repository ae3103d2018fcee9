#pragma once
// Pixel-wise merges of one mask into another of the same size.
#include "core/SxImageAlphaByte.h"

/** a = a + floor (b x (255 - a) / 255): never above 255. */
void screenMergeMask (SxImageAlphaByte& a, const SxImageAlphaByte& b);
/** a = floor (a x (b / 255)). */
void multiplyMergeMask (SxImageAlphaByte& a, const SxImageAlphaByte& b);
