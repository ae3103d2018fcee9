#pragma once
// Hand-made mouse events with chosen positions and time stamps, so drag and
// glide behaviour is tested without a real pointer or clock.
#include <juce_gui_basics/juce_gui_basics.h>

namespace kittest
{
inline juce::MouseEvent mouseAt (juce::Component& target, juce::Point<float> position, juce::int64 timeMs,
                                 juce::Point<float> downPosition, juce::Component* originator = nullptr)
{
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, juce::ModifierKeys(),
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &target,
                             originator != nullptr ? originator : &target, juce::Time (timeMs), downPosition,
                             juce::Time (0), 1, false);
}

inline juce::MouseWheelDetails wheel (float dx, float dy)
{
    juce::MouseWheelDetails w;
    w.deltaX = dx;
    w.deltaY = dy;
    w.isReversed = false;
    w.isSmooth = false;
    w.isInertial = false;
    return w;
}
} // namespace kittest
