#pragma once
// Callbacks of the document view, declared low so that the kit (colour
// picker) and the tools can implement them without seeing the view itself.
#include <juce_gui_basics/juce_gui_basics.h>

class GenericAppDocument;

/** While set on the document view, receives every mouse event in place of the
    current tool. */
class GenericAppDocumentMouseInterceptCallback
{
public:
    virtual ~GenericAppDocumentMouseInterceptCallback() = default;
    virtual void mouseUp (const juce::MouseEvent&) {}
    virtual void mouseMove (const juce::MouseEvent&) {}
    virtual void mouseDown (const juce::MouseEvent&) {}
    virtual void mouseDrag (const juce::MouseEvent&) {}
    virtual void mouseEnter (const juce::MouseEvent&) {}
    virtual void mouseExit (const juce::MouseEvent&) {}
};

/** While set on the document view, paints last, over the picture and tools. */
class GenericAppDocumentPaintCallback
{
public:
    virtual ~GenericAppDocumentPaintCallback() = default;
    virtual void paintOverDocument (GenericAppDocument* view, juce::Graphics& g) {}
};
