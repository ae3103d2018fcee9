/*
 * Gives the bake's layers their photo, render scale and pictures pack. The pack directory is reset
 * on construction and destruction, so no entries read from one pack serve another.
 */
#include "content/bake/PresetBakeHost.h"

#include "core/SxImageRgbaBytes.h"
#include "core/SxResourcePack.h"

namespace sx::content
{
PresetBakeHost::PresetBakeHost (const juce::File& picturesPack, SxImageRgbaBytes* photoToUse)
    : pack (picturesPack), photo (photoToUse)
{
    resetResourcePackDirectory();
}

PresetBakeHost::~PresetBakeHost()
{
    pack = juce::File();
    resetResourcePackDirectory();
}

juce::InputStream* PresetBakeHost::getResourcePackOverride()
{
    auto stream = std::make_unique<juce::FileInputStream> (pack);
    return stream->openedOk() ? stream.release() : nullptr;
}

float PresetBakeHost::getRenderScale()
{
    if (photo == nullptr)
        return 1.0f;
    // The factor is 1/1024: a 2048 x 1024 photo gives 2.0.
    return (float) juce::jmax (photo->getWidth(), photo->getHeight()) * 0.0009765625f;
}
} // namespace sx::content
