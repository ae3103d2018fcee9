#pragma once

/** The eighteen easing curves; any other value makes easeValue return 0. */
enum EasingType : int
{
    sineIn = 0,
    sineOut,
    sineInOut,
    quadIn,
    quadOut,
    quadInOut,
    circIn,
    circOut,
    circInOut,
    backIn,
    backOut,
    backInOut,
    elasticIn,
    elasticOut,
    elasticInOut,
    bounceIn,
    bounceOut,
    bounceInOut
};

/** The value at elapsed time t of a change from b by c over duration d along
    the curve easingType (t and d in the same unit). */
float easeValue (int easingType, float t, float b, float c, float d);
