#pragma once
// Several filters wrapped as one output.
#include "layers/gpu/GPUImageOutput.h"

#include <string>
#include <vector>

/** Owns its member filters from addFilter until removeAllFilters. The
    group's input reaches the initial filters; its output is the terminal
    filter's. Subclasses fill the lists directly. */
class GPUImageFilterGroup : public GPUImageOutput
{
public:
    GPUImageFilterGroup() = default;
    ~GPUImageFilterGroup() override;

    void processFrame() override;
    void attachInputTexture (unsigned int texture, int index) override;
    int nextInputIndex() override;
    void adoptInputSize (GPUFrameSize size, int index) override;
    void setRotationMode (int mode, int index) override;
    GPUFrameSize largestOutputSize() override;
    void finishProcessing() override;

    void releaseResources() override;
    void attachTarget (GPUImageInput* target) override;
    void attachTargetAt (GPUImageInput* target, int index) override;
    void detachTarget (GPUImageInput* target) override;
    void detachAllTargets() override;
    void forceProcessingSize (GPUFrameSize size) override;
    const uint8_t* readPixels (int32_t& stride) override;
    void releasePixels() override;
    bool readPixelsIntoRows (uint8_t* pixels, int32_t width, int32_t height) override;

    /** Releases and deletes every member; the lists are emptied and the
        terminal and excluded pointers become null. */
    virtual void removeAllFilters();
    /** The terminal filter passes over this target when it notifies. */
    virtual void excludeTerminalTarget (GPUImageInput* target);

    /** Takes ownership. */
    void addFilter (GPUImageOutput* filter);

    const std::vector<GPUImageOutput*>& getFilters() const { return filters; }
    const std::vector<GPUImageOutput*>& getInitialFilters() const { return initialFilters; }
    GPUImageOutput* getTerminalFilter() const { return terminalFilter; }
    GPUImageOutput* getExcludedMember() const { return excludedMember; }
    void setName (const std::string& newName) { name = newName; }
    const std::string& getName() const { return name; }

    std::vector<GPUImageOutput*> initialFilters;
    GPUImageOutput* terminalFilter = nullptr;
    GPUImageOutput* excludedMember = nullptr;

protected:
    std::vector<GPUImageOutput*> filters;
    std::string name;
};
