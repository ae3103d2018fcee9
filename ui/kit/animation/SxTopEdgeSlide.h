#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

class EaseComponentAnimator;

/** The motion of the kit's dialog-like overlays: they wait just above the
    main component's top edge, drop in with backOut so that only the bottom
    two pixels of their 27-pixel title bar stay hidden, and leave upwards with
    backIn far enough that their shadow is gone too. */
class SxTopEdgeSlide
{
public:
    /** Moves c down by its height - 24 (its top comes to rest at -25 when it
        started at -(height + 1)). */
    static void slideIn (juce::Component& c, EaseComponentAnimator& animator, int milliseconds,
                         double startSpeed, double endSpeed);

    /** Removes c's positioner and moves it up by its height + 47. */
    static void slideOut (juce::Component& c, EaseComponentAnimator& animator, int milliseconds,
                          double startSpeed, double endSpeed);

    static constexpr int restingOverlap = 24;
    static constexpr int exitMargin = 47;
};
