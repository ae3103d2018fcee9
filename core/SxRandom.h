#pragma once
// The two random sources of the effect layers: the process-wide, randomly
// seeded unit generator for user-facing randomising actions, and the seeded
// generator whose sequence a render replays from its "seed" setting (one per
// thread, so renders on two threads never take each other's numbers).
#include <juce_core/juce_core.h>

/** Next value of the unit generator, 0 <= value < 1. Not reproducible: only
    for actions such as picking a new seed or a random style. */
float randomUnitFloat();

/** A new "seed" setting: a unit value that its stored form (six significant
    digits) gives back exactly, so a layer renders the same after a save and
    load even before its records were drawn (the render takes the seed times
    100000, truncated). */
float randomSeedFloat();

/** Seeds the unit generator, so the defaults a new layer draws repeat.
    Only for the build-time bake of the built-in presets. */
void seedRandomUnitFloat (juce::int64 seed);

/** Seeds the calling thread's seeded generator and marks it seeded. Renders
    call this with their seed setting before drawing, so the same settings
    draw the same numbers on any thread. */
void setSharedRandomSeed (int seed);

/** Next value of the calling thread's seeded generator, 0 <= value < 1;
    seeds it randomly the first time when the thread has not seeded it yet. */
float nextSharedRandomFloat();
