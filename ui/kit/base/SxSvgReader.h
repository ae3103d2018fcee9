#pragma once
// SVG pictures from outside (the icons of installed applications) into
// drawables. The text is parsed by the bounded XML reader, and what JUCE's
// SVG builder would follow unchecked is taken out of the tree first:
// embedded or linked raster images (they would reach the framework's image
// loaders and any file beside the picture), clip paths (a clip path whose
// content is clipped by itself recurses without end, and so does a <use>
// naming another <use>), and the names of <use> elements; path data gets a
// final character that is no number (the builder reads past its end after a
// bare "H" or "V").
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace sx
{
/** The largest SVG text read; icons are far smaller. */
constexpr size_t maxSvgBytes = 4 * 1024 * 1024;

/** The drawable of an <svg> document, or null when data is not one, is
    larger than maxSvgBytes, draws nothing, or gives a number or reaches
    beyond a million units from the origin. Message thread only (a
    drawable is a component). */
std::unique_ptr<juce::Drawable> drawableFromSvg (const void* data, size_t size);
} // namespace sx
