#pragma once
// The generator's registry: each artwork source adds its pictures, main
// draws them all.
#include <juce_graphics/juce_graphics.h>
#include <functional>
#include <vector>

struct KitPicture
{
    juce::String name; // the PNG's file name without ".png"
    int width, height;
    std::function<void (juce::Graphics&, int, int)> draw; // into a cleared ARGB image
};

using KitPictures = std::vector<KitPicture>;

void addWidgetArtwork (KitPictures&);
void addPanelArtwork (KitPictures&);
void addDialogArtwork (KitPictures&);
void addFormArtwork (KitPictures&);
void addTabArtwork (KitPictures&);
void addImageListArtwork (KitPictures&);
void addDocumentArtwork (KitPictures&);
void addEffectPanelArtwork (KitPictures&);
void addShellArtwork (KitPictures&);
void addToolArtwork (KitPictures&);
void addLayerPanelArtwork (KitPictures&);
void addLightToolArtwork (KitPictures&);
void addFunStuffArtwork (KitPictures&);
void addPresetPanelArtwork (KitPictures&);
