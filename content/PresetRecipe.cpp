/*
 * Turns a recipe text into a recipe, one line at a time. Keyword lines set the category and name
 * or open a layer, and a line with an equals sign adds a setting to the layer opened last, so the
 * order of lines matters. The first problem ends the parse with a message giving source and line;
 * that a category, a name and a layer are present is checked after the last line.
 */
#include "content/PresetRecipe.h"

namespace sx::content
{
juce::String PresetRecipe::problemAt (int line, const juce::String& what) const
{
    return source + ":" + juce::String (line) + ": " + what;
}

juce::StringArray getPresetCategories()
{
    // The parser compares with exact case, so "category vintage" is refused while "category
    // Vintage" passes.
    return { "Calotype",       "Color Edges",    "Cyanotype",     "Daguerreotype", "Edges",
             "Gelatin Silver", "Gum Bichromate", "Emulsion Lift", "Modern BW",     "Negative",
             "Silver Plate",   "Tintype",        "Vintage" };
}

bool parsePresetRecipe (const juce::String& text, const juce::String& source, PresetRecipe& recipe, juce::String& problem)
{
    // The recipe is emptied and then filled as lines are read, so after a false return it still
    // holds what came before the bad line. The source must be set before fail() is used, since
    // problemAt() reads it.
    recipe = PresetRecipe();
    recipe.source = source;
    auto fail = [&] (int line, const juce::String& what) {
        problem = recipe.problemAt (line, what);
        return false;
    };
    juce::StringArray lines;
    lines.addLines (text);
    const auto categories = getPresetCategories();
    for (int i = 0; i < lines.size(); ++i)
    {
        const int line = i + 1;
        const auto trimmed = lines[i].trim();
        if (trimmed.isEmpty() || trimmed.startsWithChar ('#'))
            continue;
        const auto word = trimmed.upToFirstOccurrenceOf (" ", false, false);
        const auto rest = trimmed.fromFirstOccurrenceOf (" ", false, false).trim();
        // Tested before the keywords, so any line with an equals sign counts as a setting and a
        // preset name cannot contain one. The split is at the first sign: "a = b=c" gives key "a"
        // and value "b=c". An empty value is accepted.
        if (trimmed.containsChar ('='))
        {
            if (recipe.layers.empty())
                return fail (line, "setting outside a layer");
            const auto key = trimmed.upToFirstOccurrenceOf ("=", false, false).trim();
            const auto value = trimmed.fromFirstOccurrenceOf ("=", false, false).trim();
            if (key.isEmpty() || key.containsChar (' '))
                return fail (line, "bad setting name \"" + key + "\"");
            auto& settings = recipe.layers.back().settings;
            for (const auto& s : settings)
                if (s.key == key)
                    return fail (line, "setting \"" + key + "\" given twice");
            settings.push_back ({ key, value, line });
        }
        else if (word == "category")
        {
            if (! categories.contains (rest))
                return fail (line, "unknown category \"" + rest + "\"");
            recipe.category = rest;
        }
        else if (word == "name")
        {
            // The name becomes a file name in the category's folder.
            if (rest.isEmpty() || rest == "." || rest == ".." || rest.containsAnyOf ("/\\:") || rest.startsWithChar ('.'))
                return fail (line, "unusable preset name \"" + rest + "\"");
            recipe.name = rest;
        }
        else if (word == "layer")
        {
            if (rest.isEmpty() || rest.containsChar (' '))
                return fail (line, "bad layer \"" + rest + "\"");
            // Checked before the layer is added, so the 20th is accepted and the 21st refused.
            if ((int) recipe.layers.size() >= maxRecipeLayers)
                return fail (line, "more than " + juce::String (maxRecipeLayers) + " layers");
            recipe.layers.push_back ({ rest, line, {} });
        }
        else
        {
            return fail (line, "unknown keyword \"" + word + "\"");
        }
    }
    int last = lines.size();
    while (last > 1 && lines[last - 1].trim().isEmpty())
        --last;
    if (recipe.category.isEmpty())
        return fail (last, "no category");
    if (recipe.name.isEmpty())
        return fail (last, "no name");
    if (recipe.layers.empty())
        return fail (last, "no layers");
    return true;
}
} // namespace sx::content
