/*
 * Keeps a slider and a float of its owner in step: valueChanged writes the float and
 * updateFromModel reads it back. The text conversions share one test of the range, so what the
 * bubble shows and what is typed use the same scale.
 */
#include "ui/kit/controls/SxSliderBase.h"

#include "ui/kit/lookandfeel/SxSliderLookAndFeel.h"

#include <cmath>

namespace
{
// Ranges this small are fractions shown as whole percentages.
bool isPercentRange (const juce::Slider& s)
{
    // 0 to 1 counts as a percent range and 0.25 shows as 25; 0 to 3 does not, because the span
    // must be under 3.
    return s.getMaximum() - s.getMinimum() < 3.0;
}

// Halves go to even, as the value bubble has always shown them.
long roundHalfEven (double v)
{
    // Under the default rounding mode 2.5 gives 2 and 3.5 gives 4.
    return (long) std::nearbyint (v);
}
} // namespace

SxSliderBase::SxSliderBase (const juce::String& name) : juce::Slider (name)
{
    setSliderStyle (juce::Slider::LinearHorizontal);
    setLookAndFeel (&SxSliderLookAndFeel::getSharedSliderLookAndFeel());
    setScrollWheelEnabled (false);
}

SxSliderBase::~SxSliderBase()
{
    setLookAndFeel (nullptr);
}

void SxSliderBase::updateFromModel()
{
    if (valuePointer != nullptr)
        setValue (*valuePointer, juce::dontSendNotification);
}

void SxSliderBase::valueChanged()
{
    if (valuePointer != nullptr)
        *valuePointer = (float) getValue();
    // The float is written first, so it already holds the new value when listeners run.
    juce::Slider::valueChanged();
}

juce::String SxSliderBase::getTextFromValue (double value)
{
    const auto shown = isPercentRange (*this) ? roundHalfEven (value * 100.0) : roundHalfEven (value);
    return juce::String ((juce::int64) shown) + getTextValueSuffix();
}

double SxSliderBase::getValueFromText (const juce::String& text)
{
    auto t = text.trimStart();
    const auto suffix = getTextValueSuffix();
    if (suffix.isNotEmpty() && t.endsWith (suffix))
        t = t.dropLastCharacters (suffix.length());
    while (t.startsWithChar ('+'))
        t = t.substring (1).trimStart();

    // On a 0 to 1 range with the suffix "%", "+ 25%" is cut to "25" and returns 0.25. Text without
    // a number gives 0.
    const auto number = t.initialSectionContainingOnly ("0123456789.,-").getDoubleValue();
    return isPercentRange (*this) ? number / 100.0 : number;
}

void SxSliderBase::setControlEnabled (bool enabled)
{
    setLookAndFeel (&SxSliderLookAndFeel::getSharedSliderLookAndFeel());
    setEnabled (enabled);
}
