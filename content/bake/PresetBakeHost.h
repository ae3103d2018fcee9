#pragma once
// The bake's stand-in for the application: the one main component (the
// pictures pack, the layer limit, our sample photo) and the callbacks of the
// bake's private stack, which render from the photo at its own scale.
#include "core/GenericAppComponent.h"
#include "layers/LayerCallback.h"

namespace sx::content
{
class PresetBakeHost : public GenericAppComponent,
                       public LayerCallback,
                       public LayerManagerCallback
{
public:
    PresetBakeHost (const juce::File& picturesPack, SxImageRgbaBytes* photo);
    ~PresetBakeHost() override;

    juce::InputStream* getResourcePackOverride() override;
    int getMaxLayerCount() const override { return 20; }
    SxImageRgbaBytes* getSourceImage() override { return photo; }
    SxImageRgbaBytes* getBaseImage() override { return photo; }
    /** The long side over 1024, as the document renders its photo. */
    float getRenderScale() override;

private:
    juce::File pack;
    SxImageRgbaBytes* photo;
};
} // namespace sx::content
