#pragma once
#include <juce_core/juce_core.h>

/** The one process-wide lock around every effect's render step (and the
    canvas's finishing pass), so no two effect renders, and with them no two
    users of the shared GPU context, overlap. Walking the stack and blending
    the results run outside it. */
extern juce::CriticalSection globalRenderLock;
