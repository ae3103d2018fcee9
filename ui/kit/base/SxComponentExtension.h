#pragma once
// The kit's extension of every juce::Component: bounds expressions, the
// z-order add and the operations JUCE 7 does not let kit classes override.
// Stock components get the plain behaviour; SxComponent subclasses get their
// overrides through these helpers.
#include <juce_gui_basics/juce_gui_basics.h>

namespace sx
{
/** Stores expression on c (property "sxBounds") and applies it.

    The expression is four comma-separated coordinates (left, top, right,
    bottom), each a juce::Expression over "parent.width", sibling IDs
    ("topBar.bottom"), and the rectangle's own "left", "top", ... A
    coordinate that is missing, fails to parse, or names a symbol that cannot
    be resolved counts as 0. A constants-only expression sets the bounds once
    and removes any positioner; otherwise a positioner keeps the component
    placed as its parent and siblings move (an equal positioner is kept). */
void setBounds (juce::Component& c, const juce::String& expression);

/** The last expression given to setBounds, or empty. */
juce::String getBoundsExpression (const juce::Component& c);

/** The four top-level coordinate texts of an expression (always four; missing
    ones are empty). */
juce::StringArray splitBoundsExpression (const juce::String& expression);

/** Resolves expression in c's present scope (parent, siblings, own sides)
    without storing or installing anything. */
juce::Rectangle<int> resolveBoundsExpression (const juce::Component& c, const juce::String& expression);

/** Makes child visible and adds it at zOrder (-1 or out of range: on top,
    below always-on-top children). A null child is ignored. Goes through
    SxComponent::addAndMakeVisible when parent is a kit component. */
void addAndMakeVisible (juce::Component& parent, juce::Component* child, int zOrder = -1);

/** setSize and setPositioner through the kit's overridable entry points. */
void setSize (juce::Component& c, int width, int height);
void setPositioner (juce::Component& c, juce::Component::Positioner* newPositioner);

/** Deletes c from a posted message, so an object can free itself (or be
    freed by a client) inside a callback that still uses it. Nothing happens
    when c is deleted by someone else first. */
void deleteAsync (juce::Component* c);

/** Numbers go into expressions through juce::String (locale-independent). */
inline juce::String number (double v) { return juce::String (v); }
} // namespace sx
