/*
 * Both slides derive the target from the component's present bounds, so each call adds a full step
 * to wherever the component is then.
 */
#include "ui/kit/animation/SxTopEdgeSlide.h"

#include "ui/kit/animation/EaseComponentAnimator.h"
#include "ui/kit/base/SxComponentExtension.h"

void SxTopEdgeSlide::slideIn (juce::Component& c, EaseComponentAnimator& animator, int milliseconds,
                              double startSpeed, double endSpeed)
{
    sx::setPositioner (c, nullptr);
    const auto target = c.getBounds().translated (0, c.getHeight() - restingOverlap);
    animator.animateComponent (&c, target, 1.0f, milliseconds, false, EasingType::backOut, startSpeed, endSpeed);
}

void SxTopEdgeSlide::slideOut (juce::Component& c, EaseComponentAnimator& animator, int milliseconds,
                               double startSpeed, double endSpeed)
{
    sx::setPositioner (c, nullptr);
    // With height 100 and top at -25 the target top is -172, which leaves the bottom edge 72
    // pixels above the parent's top.
    const auto target = c.getBounds().translated (0, -(c.getHeight() + exitMargin));
    animator.animateComponent (&c, target, 1.0f, milliseconds, false, EasingType::backIn, startSpeed, endSpeed);
}
