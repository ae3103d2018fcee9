#pragma once
// The two process-wide random sources of the effect layers: the randomly
// seeded unit generator for user-facing randomising actions, and one shared
// seeded generator whose sequence a render replays from its "seed" setting.
#include <juce_core/juce_core.h>

/** Next value of the unit generator, 0 <= value < 1. Not reproducible: only
    for actions such as picking a new seed or a random style. */
float randomUnitFloat();

/** Seeds the unit generator, so the defaults a new layer draws repeat.
    Only for the build-time bake of the built-in presets. */
void seedRandomUnitFloat (juce::int64 seed);

/** Seeds the shared generator and marks it seeded. Renders call this with
    their seed setting before drawing, so the same settings draw the same
    numbers. */
void setSharedRandomSeed (int seed);

/** Next value of the shared generator, 0 <= value < 1; seeds it randomly the
    first time when nobody has seeded it yet. */
float nextSharedRandomFloat();
