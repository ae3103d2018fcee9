#pragma once
// Class keys: stored layer types and GPU program cache keys are plain class
// names. g++ names a class outside any namespace "<length><name>", so the key
// is the type name without its length digits.
#include <juce_core/juce_core.h>

#include <cstring>
#include <typeinfo>

namespace sx
{
/** The plain class name from a run-time type name ("16InsideEdgeEffect" gives
    "InsideEdgeEffect"). Drops one length digit for names of up to 10
    characters, two up to 101, three beyond, and never anything but digits, so
    a name that carries no length prefix comes back unchanged. */
inline juce::String classNameFromTypeName (const char* typeName)
{
    if (typeName == nullptr)
        return {};

    const auto length = std::strlen (typeName);
    const size_t digits = length <= 10 ? 1 : (length <= 101 ? 2 : 3);

    size_t skip = 0;
    while (skip < digits && skip < length && typeName[skip] >= '0' && typeName[skip] <= '9')
        ++skip;

    return juce::String (typeName + skip);
}

/** The class key of an object's dynamic type. */
template <typename T>
juce::String classNameOf (const T& object)
{
    return classNameFromTypeName (typeid (object).name());
}
} // namespace sx
