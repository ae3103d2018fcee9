#include "ui/kit/base/SxComponentExtension.h"
#include "ui/kit/base/SxComponent.h"

#include <charconv>
#include <string>

namespace
{
const juce::Identifier boundsProperty ("sxBounds");

// Resolves symbols like JUCE's component scope, but a sibling reference takes
// the last child with that ID, as the layout code expects.
class KitScope : public juce::RelativeCoordinatePositionerBase::ComponentScope
{
public:
    explicit KitScope (juce::Component& c) : ComponentScope (c) {}

    void visitRelativeScope (const juce::String& scopeName, Visitor& visitor) const override
    {
        juce::Component* target = nullptr;

        if (scopeName == juce::RelativeCoordinate::Strings::parent)
            target = component.getParentComponent();
        else if (auto* parent = component.getParentComponent())
            for (int i = parent->getNumChildComponents(); --i >= 0;)
                if (auto* child = parent->getChildComponent (i); child->getComponentID() == scopeName)
                {
                    target = child;
                    break;
                }

        if (target != nullptr)
            visitor.visit (KitScope (*target));
        else
            juce::Expression::Scope::visitRelativeScope (scopeName, visitor); // throws: unknown symbol
    }
};

struct ParsedBounds
{
    juce::Expression coords[4]; // left, top, right, bottom
    bool dynamic = false;

    bool operator== (const ParsedBounds& o) const
    {
        for (int i = 0; i < 4; ++i)
            if (coords[i].toString() != o.coords[i].toString())
                return false;
        return true;
    }
};

bool mentionsSymbol (const juce::String& text)
{
    for (auto ch : text)
        if (juce::CharacterFunctions::isLetter (ch) || ch == '_')
            return true;
    return false;
}

bool isNameChar (char c) { return juce::CharacterFunctions::isLetterOrDigit ((juce::juce_wchar) c) || c == '_' || c == '.'; }

// JUCE's number reader overflows a signed int on a long exponent, so every
// literal is read here first and handed on in a short form of our own; false
// when a literal is out of the double range.
bool rewriteNumbers (const juce::String& text, juce::String& rewritten)
{
    const std::string in (text.toRawUTF8());
    std::string out;
    out.reserve (in.size());
    for (size_t i = 0; i < in.size();)
    {
        const char c = in[i];
        if (juce::CharacterFunctions::isLetter ((juce::juce_wchar) c) || c == '_')
        {
            // A symbol, digits and all ("topBar2.bottom"); as in JUCE's reader,
            // a point before a digit starts a number instead (".5").
            auto startsSymbol = [] (char ch) { return juce::CharacterFunctions::isLetter ((juce::juce_wchar) ch) || ch == '_'; };
            size_t end = i + 1;
            while (end < in.size()
                   && (juce::CharacterFunctions::isLetterOrDigit ((juce::juce_wchar) in[end]) || in[end] == '_'
                       || (in[end] == '.' && end + 1 < in.size() && startsSymbol (in[end + 1]))))
                ++end;
            out.append (in, i, end - i);
            i = end;
            continue;
        }
        const bool digit = c >= '0' && c <= '9';
        const bool startsNumber = digit || (c == '.' && i + 1 < in.size() && in[i + 1] >= '0' && in[i + 1] <= '9');
        if (! startsNumber)
        {
            out += c;
            ++i;
            continue;
        }
        // The longest run JUCE would take: digits, one point, an exponent.
        size_t end = i;
        while (end < in.size() && in[end] >= '0' && in[end] <= '9')
            ++end;
        if (end < in.size() && in[end] == '.')
            for (++end; end < in.size() && in[end] >= '0' && in[end] <= '9';)
                ++end;
        if (end < in.size() && (in[end] == 'e' || in[end] == 'E'))
        {
            size_t e = end + 1;
            if (e < in.size() && (in[e] == '+' || in[e] == '-'))
                ++e;
            if (e < in.size() && in[e] >= '0' && in[e] <= '9')
            {
                while (e < in.size() && in[e] >= '0' && in[e] <= '9')
                    ++e;
                end = e;
            }
        }
        double value = 0.0;
        const auto parsed = std::from_chars (in.data() + i, in.data() + end, value);
        if (parsed.ec != std::errc() || parsed.ptr != in.data() + end)
            return false;
        char buffer[32];
        const auto written = std::to_chars (buffer, buffer + sizeof (buffer), value);
        out.append (buffer, (size_t) (written.ptr - buffer));
        i = end;
        // Keep the literal apart from what follows, as it was in the text.
        if (i < in.size() && isNameChar (in[i]))
            out += ' ';
    }
    rewritten = juce::String::fromUTF8 (out.data(), (int) out.size());
    return true;
}

ParsedBounds parseBounds (const juce::String& expression)
{
    ParsedBounds result;
    auto parts = sx::splitBoundsExpression (expression);

    for (int i = 0; i < 4; ++i)
    {
        // JUCE 7 keeps a null term for text it cannot parse and crashes on
        // it later, so a bad coordinate is replaced by the constant 0.
        juce::String error, text;
        juce::Expression e;
        if (rewriteNumbers (parts[i], text))
            e = juce::Expression (text, error);
        else
            error = "number out of range";

        if (error.isNotEmpty())
            e = juce::Expression (0.0);
        else if (mentionsSymbol (parts[i]))
            result.dynamic = true;

        result.coords[i] = e;
    }

    return result;
}

double evaluateOrZero (const juce::Expression& e, const juce::Expression::Scope& scope)
{
    juce::String error;
    auto v = e.evaluate (scope, error);
    return (error.isEmpty() && std::isfinite (v)) ? v : 0.0;
}

juce::Rectangle<int> smallestContainer (double l, double t, double r, double b)
{
    // Limits keep a wild value from overflowing the int conversion.
    auto clampCoord = [] (double v) { return juce::jlimit (-1.0e8, 1.0e8, v); };
    l = clampCoord (l); t = clampCoord (t); r = clampCoord (r); b = clampCoord (b);
    auto x = (int) std::floor (l);
    auto y = (int) std::floor (t);
    return { x, y, juce::jmax (0, (int) std::ceil (r) - x), juce::jmax (0, (int) std::ceil (b) - y) };
}

juce::Rectangle<int> resolveIn (juce::Component& c, const ParsedBounds& pb)
{
    KitScope scope (c);
    return smallestContainer (evaluateOrZero (pb.coords[0], scope), evaluateOrZero (pb.coords[1], scope),
                              evaluateOrZero (pb.coords[2], scope), evaluateOrZero (pb.coords[3], scope));
}

class BoundsPositioner : public juce::RelativeCoordinatePositionerBase
{
public:
    BoundsPositioner (juce::Component& c, const ParsedBounds& pb) : RelativeCoordinatePositionerBase (c), bounds (pb) {}

    bool isUsing (const ParsedBounds& other) const { return bounds == other; }

    bool registerCoordinates() override
    {
        bool ok = true;
        for (auto& e : bounds.coords)
            ok = addCoordinate (juce::RelativeCoordinate (e)) && ok;
        return ok;
    }

    void applyToComponentBounds() override
    {
        // Each setBounds below comes back here through componentMovedOrResized
        // (the positioner listens to its own component and to the siblings it
        // names); without this guard an expression that never settles
        // recurses until the stack is gone instead of reaching the round limit.
        if (applying)
            return;
        const juce::ScopedValueSetter<bool> guard (applying, true);

        // The rectangle's own sides read the component's present bounds, so
        // settle by repeating (as JUCE does); a cycle stops after a few rounds.
        for (int i = 32; --i >= 0;)
        {
            auto newBounds = resolveIn (getComponent(), bounds);

            if (newBounds == getComponent().getBounds())
                return;

            getComponent().setBounds (newBounds);
        }
    }

    void applyNewBounds (const juce::Rectangle<int>&) override {}

private:
    ParsedBounds bounds;
    bool applying = false;
};
} // namespace

namespace sx
{
juce::StringArray splitBoundsExpression (const juce::String& expression)
{
    juce::StringArray parts;
    juce::String current;
    int depth = 0;

    for (auto ch : expression)
    {
        if (ch == '(')
            ++depth;
        else if (ch == ')')
            depth = juce::jmax (0, depth - 1);

        if (ch == ',' && depth == 0)
        {
            parts.add (current.trim());
            current.clear();
        }
        else
        {
            current << juce::String::charToString (ch);
        }
    }

    parts.add (current.trim());

    while (parts.size() < 4)
        parts.add ({});

    return parts;
}

void setBounds (juce::Component& c, const juce::String& expression)
{
    c.getProperties().set (boundsProperty, expression);
    auto pb = parseBounds (expression);

    if (pb.dynamic)
    {
        if (auto* current = dynamic_cast<BoundsPositioner*> (c.getPositioner()))
            if (current->isUsing (pb))
                return;

        auto* p = new BoundsPositioner (c, pb);
        setPositioner (c, p); // the component owns it from here

        if (c.getPositioner() == p)
            p->apply();
    }
    else
    {
        setPositioner (c, nullptr);
        c.setBounds (resolveIn (c, pb));
    }
}

juce::String getBoundsExpression (const juce::Component& c)
{
    return c.getProperties()[boundsProperty].toString();
}

juce::Rectangle<int> resolveBoundsExpression (const juce::Component& c, const juce::String& expression)
{
    return resolveIn (const_cast<juce::Component&> (c), parseBounds (expression));
}

void addAndMakeVisible (juce::Component& parent, juce::Component* child, int zOrder)
{
    if (child == nullptr)
        return;

    if (auto* kit = dynamic_cast<SxComponent*> (&parent))
        kit->addAndMakeVisible (child, zOrder);
    else
        parent.addAndMakeVisible (child, zOrder);
}

void setSize (juce::Component& c, int width, int height)
{
    if (auto* kit = dynamic_cast<SxComponent*> (&c))
        kit->setSize (width, height);
    else
        c.setSize (width, height);
}

void setPositioner (juce::Component& c, juce::Component::Positioner* newPositioner)
{
    if (auto* kit = dynamic_cast<SxComponent*> (&c))
        kit->setPositioner (newPositioner);
    else
        c.setPositioner (newPositioner);
}

void deleteAsync (juce::Component* c)
{
    if (c == nullptr)
        return;

    juce::Component::SafePointer<juce::Component> safe (c);
    juce::MessageManager::callAsync ([safe]() mutable { delete safe.getComponent(); });
}
} // namespace sx
