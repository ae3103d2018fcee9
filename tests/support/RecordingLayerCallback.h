#pragma once
// A layer callback for tests: answers with the images the test sets and
// counts what the layers report.
#include "layers/LayerCallback.h"

namespace sx::test
{
class RecordingLayerCallback : public LayerCallback
{
public:
    SxImageRgbaBytes* getSourceImage() override { return sourceImage; }
    SxImageRgbaBytes* getBaseImage() override { return baseImage; }
    void repaintView() override { ++repaints; }
    void parametersChanged() override { ++parameterChanges; }
    void setActiveTool (SxTool* tool) override
    {
        activeTool = tool;
        ++toolChanges;
    }

    // What the test arranges (not owned).
    SxImageRgbaBytes* sourceImage = nullptr;
    SxImageRgbaBytes* baseImage = nullptr;

    // What was called.
    int repaints = 0, parameterChanges = 0, toolChanges = 0;
    SxTool* activeTool = nullptr;
};
} // namespace sx::test
