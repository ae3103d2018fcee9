/*
 * Defines the shared lock once; the same thread may re-enter it.
 */
#include "layers/GlobalRenderLock.h"

juce::CriticalSection globalRenderLock;
