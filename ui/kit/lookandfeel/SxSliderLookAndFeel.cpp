/*
 * Draws linear sliders and builds their value boxes. drawLinearSlider paints the background and
 * then splits by style: bar styles are one filled rectangle and end there, while the others go on
 * to the track and then the thumb, in that order so that the thumb covers the place where the two
 * track colours meet. The thumb picture is rendered once and shared. Colours and the enabled state
 * are read from the slider at each paint, so nothing about a single slider is kept here.
 */
#include "ui/kit/lookandfeel/SxSliderLookAndFeel.h"

#include "ui/kit/controls/SxSliderLabelComp.h"

namespace
{
juce::Image drawThumbImage()
{
    // The image starts transparent, so only the disc and its shadow show. The largest shadow ring
    // runs from 1 to 37 on both axes, which just fits the 38 pixels; a wider shadow needs a larger
    // image.
    juce::Image image (juce::Image::ARGB, 38, 38, true);
    juce::Graphics g (image);
    const juce::Rectangle<float> disc (5.0f, 4.0f, 28.0f, 28.0f);

    // soft dark shadow round the disc
    for (int i = 4; i >= 1; --i)
    {
        // Alpha goes from 0.10 for the outermost ring to 0.28 for the innermost, and as the rings
        // overlap the shadow darkens towards the disc.
        g.setColour (juce::Colour (25, 28, 31).withAlpha (0.10f + 0.06f * (float) (4 - i)));
        g.fillEllipse (disc.expanded ((float) i).translated (0.0f, 1.0f));
    }
    g.setColour (juce::Colour (142, 144, 143));
    g.fillEllipse (disc);
    // The white fades to nothing at the height of the disc's centre, so the rim is lit in its
    // upper half only.
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.55f), disc.getCentreX(), disc.getY(),
                                             juce::Colours::white.withAlpha (0.0f), disc.getCentreX(),
                                             disc.getCentreY(), false));
    g.drawEllipse (disc.reduced (1.0f), 2.0f);
    return image;
}
} // namespace

SxSliderLookAndFeel::SxSliderLookAndFeel()
{
    setColour (juce::ColourSelector::labelTextColourId, juce::Colours::white);
}

SxSliderLookAndFeel::~SxSliderLookAndFeel() = default;

SxSliderLookAndFeel& SxSliderLookAndFeel::getSharedSliderLookAndFeel()
{
    // Never destroyed: sliders may outlive any static-destruction order.
    static auto* shared = new SxSliderLookAndFeel();
    return *shared;
}

juce::Image SxSliderLookAndFeel::getThumbImage()
{
    static const juce::Image thumb = drawThumbImage();
    // Copies of a juce::Image share their pixels, so painting into the returned image would change
    // the thumb everywhere.
    return thumb;
}

void SxSliderLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                            float minSliderPos, float maxSliderPos,
                                            juce::Slider::SliderStyle style, juce::Slider& slider)
{
    g.fillAll (slider.findColour (juce::Slider::backgroundColourId));

    if (style == juce::Slider::LinearBar || style == juce::Slider::LinearBarVertical)
    {
        const bool enabled = slider.isEnabled();
        // The two saturation factors multiply: 0.9 when enabled, 0.45 when disabled.
        auto base = slider.findColour (juce::Slider::thumbColourId)
                        .withMultipliedSaturation (enabled ? 1.0f : 0.5f)
                        .withMultipliedSaturation (0.9f);
        if (((slider.isMouseOverOrDragging() && enabled)) || slider.isMouseButtonDown())
            base = base.contrasting (0.2f);
        g.setColour (base);
        g.fillRect ((float) x, (float) y, sliderPos - (float) x, (float) height);
        return;
    }

    drawLinearSliderBackground (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
    drawLinearSliderThumb (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
}

void SxSliderLookAndFeel::drawLinearSliderBackground (juce::Graphics& g, int x, int y, int width, int height,
                                                      float sliderPos, float, float,
                                                      juce::Slider::SliderStyle style, juce::Slider& slider)
{
    // Other styles, LinearVertical among them, get no track.
    if (style != juce::Slider::LinearHorizontal && style != juce::Slider::TwoValueHorizontal
        && style != juce::Slider::ThreeValueHorizontal)
        return;

    const int r = juce::jmin (7, slider.getHeight() / 2, slider.getWidth() / 2);
    const float halfR = (float) r / 2.0f;
    const float iy = (float) y + (float) height * 0.5f - 2.0f;
    const bool enabled = slider.isEnabled();

    g.setColour (enabled ? juce::Colour (79, 195, 212) : juce::Colour (28, 112, 131));
    // The full length is laid down in the filled colour first; the second strip then covers the
    // part to the right of the thumb.
    g.fillRoundedRectangle ((float) x - halfR, iy, (float) (width + r), 2.0f, 1.0f);

    g.setColour (enabled ? juce::Colour (168, 173, 176) : juce::Colour (115, 120, 122));
    g.fillRoundedRectangle (sliderPos + halfR, iy, (float) (width + x) - sliderPos + halfR, 2.0f, 1.0f);
}

void SxSliderLookAndFeel::drawLinearSliderThumb (juce::Graphics& g, int x, int y, int width, int height,
                                                 float sliderPos, float, float, juce::Slider::SliderStyle style,
                                                 juce::Slider& slider)
{
    float kx, ky;
    if (style == juce::Slider::LinearHorizontal)
    {
        kx = sliderPos;
        ky = (float) y + (float) height * 0.5f;
    }
    else if (style == juce::Slider::LinearVertical)
    {
        kx = (float) x + (float) width * 0.5f;
        ky = sliderPos;
    }
    else
    {
        // Styles with two or three values end here without a thumb.
        return;
    }

    const auto thumb = getThumbImage();
    // The 38 pixel picture comes out 19 by 19. Half of that is taken off to centre it, then cut to
    // a whole number: kx 50 gives 40.5 and a left edge at 40.
    const int w = thumb.getWidth() / 2, h = thumb.getHeight() / 2;
    const float h4 = (float) h * 0.5f;
    g.setOpacity (slider.isEnabled() ? 1.0f : 0.5f);
    g.drawImage (thumb, (int) (kx - h4), (int) (ky - h4), w, h, 0, 0, thumb.getWidth(), thumb.getHeight());
}

juce::Label* SxSliderLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    // The slider that asks for the box takes ownership of it.
    auto* l = new SxSliderLabelComp();
    l->setFont (juce::Font (11.0f));
    l->setJustificationType (juce::Justification::centred);
    const bool bar = slider.getSliderStyle() == juce::Slider::LinearBar
                     || slider.getSliderStyle() == juce::Slider::LinearBarVertical;

    l->setColour (juce::Label::textColourId, slider.findColour (juce::Slider::textBoxTextColourId));
    // On bar styles the box lies over the bar, so an opaque background would hide the fill.
    l->setColour (juce::Label::backgroundColourId,
                  bar ? juce::Colours::transparentBlack : slider.findColour (juce::Slider::textBoxBackgroundColourId));
    l->setColour (juce::Label::outlineColourId, slider.findColour (juce::Slider::textBoxOutlineColourId));
    // TextEditor colours set on a label are passed on to the editor it opens for typing.
    l->setColour (juce::TextEditor::textColourId, slider.findColour (juce::Slider::textBoxTextColourId));
    l->setColour (juce::TextEditor::backgroundColourId,
                  slider.findColour (juce::Slider::textBoxBackgroundColourId)
                      .withAlpha (slider.getSliderStyle() == juce::Slider::LinearBarVertical ? 0.7f : 1.0f));
    l->setColour (juce::TextEditor::outlineColourId, slider.findColour (juce::Slider::textBoxOutlineColourId));
    l->setColour (juce::TextEditor::highlightColourId, slider.findColour (juce::Slider::textBoxHighlightColourId));
    return l;
}

int SxSliderLookAndFeel::getSliderPopupPlacement (juce::Slider&)
{
    return juce::BubbleComponent::above | juce::BubbleComponent::below | juce::BubbleComponent::left
           | juce::BubbleComponent::right;
}
