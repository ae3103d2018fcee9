#include "tools/SxEllipseTool.h"

#include <algorithm>

SxEllipseTool::SxEllipseTool (const juce::String& name, const juce::Image& normal, const juce::Image& over, const juce::Image& active)
    : SxTool (name, normal, over, active)
{
}

void SxEllipseTool::addEllipse (const SxDetailEllipse& item)
{
    if (ellipseCallback == nullptr)
        return;
    auto& list = ellipseCallback->getEllipses();
    if ((int) list.size() >= maximumCount)
        return;

    for (auto& e : list)
        e.selected = false;
    list.push_back (item);
    list.back().selected = true;
    updateEllipseRotation (list.back());
    ellipseCallback->ellipsesChanged();
}

void SxEllipseTool::removeSelectedEllipses (bool force)
{
    if (ellipseCallback == nullptr)
        return;
    auto& list = ellipseCallback->getEllipses();
    if (list.empty() || (! force && list.size() < 2))
        return;

    list.erase (std::remove_if (list.begin(), list.end(), [] (const SxDetailEllipse& e) { return e.selected; }),
                list.end());
    if (! list.empty())
        list.front().selected = true;
    ellipseCallback->ellipsesChanged();
}

void SxEllipseTool::setToolActive (bool shouldBeActive)
{
    if (shouldBeActive != isToolActive())
        handlesHidden = false;
    SxTool::setToolActive (shouldBeActive);
}
