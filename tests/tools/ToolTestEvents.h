#pragma once
// Mouse events of the main mouse source for driving a document view by hand.
#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace sx::test
{
/** An event at pos on c whose press was at down (pos when not given). */
inline juce::MouseEvent pointerEvent (juce::Component& c, juce::Point<float> pos,
                                      std::optional<juce::Point<float>> down = {}, int clicks = 1,
                                      juce::ModifierKeys mods = {})
{
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos, mods,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, juce::Time (0),
                             down.value_or (pos), juce::Time (0), clicks, false);
}
} // namespace sx::test
