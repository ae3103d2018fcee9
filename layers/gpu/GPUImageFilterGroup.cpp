/*
 * Presents several filters as one by forwarding calls to its members. Frames, input textures,
 * sizes and rotation go to the initial filters, while targets and read-back go to the terminal
 * filter. processFrame starts only the initial filters, so other members depend on the targets
 * attached between them. Without a terminal filter, target calls do nothing and read-back fails,
 * so it has to be set before targets are attached.
 */
#include "layers/gpu/GPUImageFilterGroup.h"

#include <algorithm>

GPUImageFilterGroup::~GPUImageFilterGroup()
{
    // Members not released through releaseResources still go as objects;
    // their GL objects are the context's to keep.
    for (auto* filter : filters)
        delete filter;
}

void GPUImageFilterGroup::processFrame()
{
    // Copied, so a change to the list while a member runs cannot invalidate the loop.
    const auto initial = initialFilters;
    for (auto* filter : initial)
        if (filter != excludedMember)
            filter->processFrame();
}

void GPUImageFilterGroup::attachInputTexture (unsigned int texture, int index)
{
    for (auto* filter : initialFilters)
        filter->attachInputTexture (texture, index);
}

int GPUImageFilterGroup::nextInputIndex()
{
    // The first initial filter answers for all of them, although attachInputTexture then passes
    // that index to each.
    return initialFilters.empty() ? 0 : initialFilters.front()->nextInputIndex();
}

void GPUImageFilterGroup::adoptInputSize (GPUFrameSize size, int index)
{
    for (auto* filter : initialFilters)
        filter->adoptInputSize (size, index);
}

void GPUImageFilterGroup::setRotationMode (int mode, int index)
{
    for (auto* filter : initialFilters)
        filter->setRotationMode (mode, index);
}

GPUFrameSize GPUImageFilterGroup::largestOutputSize()
{
    return {};
}

void GPUImageFilterGroup::finishProcessing()
{
    for (auto* filter : initialFilters)
        filter->finishProcessing();
}

void GPUImageFilterGroup::releaseResources()
{
    removeAllFilters();
    terminalFilter = nullptr;
    excludedMember = nullptr;
    initialFilters.clear();
    filters.clear();
    GPUImageOutput::detachAllTargets();
    deleteOutputTexture();
}

void GPUImageFilterGroup::attachTarget (GPUImageInput* target)
{
    if (terminalFilter != nullptr)
        terminalFilter->attachTarget (target);
}

void GPUImageFilterGroup::attachTargetAt (GPUImageInput* target, int index)
{
    if (terminalFilter != nullptr)
        terminalFilter->attachTargetAt (target, index);
}

void GPUImageFilterGroup::detachTarget (GPUImageInput* target)
{
    if (terminalFilter != nullptr)
        terminalFilter->detachTarget (target);
}

void GPUImageFilterGroup::detachAllTargets()
{
    if (terminalFilter != nullptr)
        terminalFilter->detachAllTargets();
}

void GPUImageFilterGroup::forceProcessingSize (GPUFrameSize size)
{
    // Reaches all members, not just the initial ones, so the filters in between work at the forced
    // size too.
    for (auto* filter : filters)
        filter->forceProcessingSize (size);
}

const uint8_t* GPUImageFilterGroup::readPixels (int32_t& stride)
{
    stride = 0;
    return terminalFilter != nullptr ? terminalFilter->readPixels (stride) : nullptr;
}

void GPUImageFilterGroup::releasePixels()
{
    if (terminalFilter != nullptr)
        terminalFilter->releasePixels();
}

bool GPUImageFilterGroup::readPixelsIntoRows (uint8_t* pixels, int32_t width, int32_t height)
{
    return terminalFilter != nullptr && terminalFilter->readPixelsIntoRows (pixels, width, height);
}

void GPUImageFilterGroup::removeAllFilters()
{
    // Members can be targets of one another, so all are detached before the second loop deletes
    // any; otherwise a member could still point at a freed one.
    for (auto* filter : filters)
    {
        filter->detachAllTargets();
        filter->deleteOutputTexture();
    }

    // The qualified name reaches the group's own target list; the override would forward to the
    // terminal filter instead.
    GPUImageOutput::detachAllTargets();
    deleteOutputTexture();

    for (auto* filter : filters)
    {
        filter->releaseResources();
        delete filter;
    }

    filters.clear();
    initialFilters.clear();

    // Nulled here too, so no caller is left holding a deleted member.
    terminalFilter = nullptr;
    excludedMember = nullptr;
}

void GPUImageFilterGroup::excludeTerminalTarget (GPUImageInput* target)
{
    if (terminalFilter != nullptr)
        terminalFilter->setExcludedTarget (target);
}

void GPUImageFilterGroup::addFilter (GPUImageOutput* filter)
{
    // A filter listed twice would be deleted twice, so duplicates are ignored, as is null.
    if (filter != nullptr && std::find (filters.begin(), filters.end(), filter) == filters.end())
        filters.push_back (filter);
}
