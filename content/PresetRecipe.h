#pragma once
// A built-in preset's recipe: one text per preset naming its category, its
// name and its layers in stack order, each with the settings that differ from
// the layer's seeded defaults.
//
//   # comment
//   category Calotype
//   name Salted Morning
//   layer BlackWhiteEffect
//       imageFileName = LUT_3
//       opacity = 0.8
#include <juce_core/juce_core.h>

#include <vector>

namespace sx::content
{
struct PresetRecipeSetting
{
    juce::String key, value;
    int line = 0;
};

struct PresetRecipeLayer
{
    juce::String className;
    int line = 0;
    std::vector<PresetRecipeSetting> settings;
};

struct PresetRecipe
{
    /** The recipe's file name, for messages. */
    juce::String source;
    juce::String category, name;
    std::vector<PresetRecipeLayer> layers;

    /** "source:line: what", the form every recipe problem takes. */
    juce::String problemAt (int line, const juce::String& what) const;
    /** The item name in the category's pack group. */
    juce::String getItemName() const { return name + ".pre"; }
};

/** The stack of a built-in preset holds at most this many layers, the canvas included. */
constexpr int maxRecipeLayers = 20;

/** The thirteen preset categories, in the order of the category list. */
juce::StringArray getPresetCategories();

/** Parses text into recipe. False with the problem (naming source and line)
    for an unknown category or keyword, a missing or unusable name, a setting
    outside a layer, a repeated setting or more than maxRecipeLayers layers. */
bool parsePresetRecipe (const juce::String& text, const juce::String& source, PresetRecipe& recipe, juce::String& problem);
} // namespace sx::content
