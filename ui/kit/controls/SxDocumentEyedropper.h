#pragma once
#include "core/GenericAppDocumentCallbacks.h"

/** What the colour picker's eyedropper needs of the document view: its mouse
    intercept and the colour under a view position. The document view
    implements it; the picker finds it through the main component's document
    component. */
class SxDocumentEyedropper
{
public:
    virtual ~SxDocumentEyedropper() = default;

    virtual void setMouseIntercept (GenericAppDocumentMouseInterceptCallback* intercept) = 0;
    virtual GenericAppDocumentMouseInterceptCallback* getMouseIntercept() const = 0;
    /** A view position in picture coordinates. */
    virtual juce::Point<float> viewToImagePosition (juce::Point<float> viewPosition) const = 0;
    /** The pixel word under a view position; 0 without a picture or outside it. */
    virtual juce::uint32 getColourAtViewPoint (juce::Point<float> viewPosition) const = 0;
};
