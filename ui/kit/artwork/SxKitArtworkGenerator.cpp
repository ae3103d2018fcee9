// Draws the widget kit's pictures and writes them as PNG files into the
// folder given on the command line. Run at build time; the PNGs are then
// embedded in the kit. Every picture is drawn at twice the size it is shown.
#include "KitArtwork.h"
#include <iostream>
#include <set>

namespace
{
// The names in the list file: one a line; blank lines and "#" comments skipped.
juce::StringArray readNames (const juce::File& list)
{
    juce::StringArray names;
    for (auto line : juce::StringArray::fromLines (list.loadFileAsString()))
    {
        line = line.trim();
        if (line.isNotEmpty() && ! line.startsWithChar ('#'))
            names.add (line);
    }
    return names;
}

// CMake embeds exactly the listed files, so what is drawn must match the list.
bool matchesList (const KitPictures& pictures, const juce::StringArray& names)
{
    bool ok = true;
    std::set<juce::String> drawn;
    for (auto& p : pictures)
        if (! drawn.insert (p.name).second)
        {
            std::cerr << "drawn twice: " << p.name << "\n";
            ok = false;
        }
        else if (! names.contains (p.name))
        {
            std::cerr << "drawn but not in the name list: " << p.name << "\n";
            ok = false;
        }

    std::set<juce::String> listed;
    for (auto& n : names)
        if (! listed.insert (n).second)
        {
            std::cerr << "listed twice: " << n << "\n";
            ok = false;
        }
        else if (drawn.count (n) == 0)
        {
            std::cerr << "listed but never drawn: " << n << "\n";
            ok = false;
        }
    return ok;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::cerr << "usage: sx_kit_artwork <name list> <output folder>\n";
        return 2;
    }

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto list = cwd.getChildFile (argv[1]);
    const auto folder = cwd.getChildFile (argv[2]);

    if (! list.existsAsFile())
    {
        std::cerr << "cannot read " << list.getFullPathName() << "\n";
        return 1;
    }

    KitPictures pictures;
    addWidgetArtwork (pictures);
    addPanelArtwork (pictures);
    addDialogArtwork (pictures);
    addFormArtwork (pictures);
    addTabArtwork (pictures);
    addImageListArtwork (pictures);
    addDocumentArtwork (pictures);
    addEffectPanelArtwork (pictures);
    addShellArtwork (pictures);
    addToolArtwork (pictures);
    addLayerPanelArtwork (pictures);
    addLightToolArtwork (pictures);
    addFunStuffArtwork (pictures);
    addPresetPanelArtwork (pictures);

    if (! matchesList (pictures, readNames (list)))
        return 1;

    if (! folder.createDirectory())
    {
        std::cerr << "cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }

    for (auto& p : pictures)
    {
        juce::Image image (juce::Image::ARGB, p.width, p.height, true);
        {
            juce::Graphics g (image);
            p.draw (g, p.width, p.height);
        }

        juce::MemoryOutputStream png;
        juce::PNGImageFormat format;

        if (! format.writeImageToStream (image, png))
        {
            std::cerr << "cannot encode " << p.name << "\n";
            return 1;
        }

        auto target = folder.getChildFile (p.name + ".png");

        if (! target.replaceWithData (png.getData(), png.getDataSize()))
        {
            std::cerr << "cannot write " << target.getFullPathName() << "\n";
            return 1;
        }
    }

    return 0;
}
