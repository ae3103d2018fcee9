#pragma once
// The news download: the list, then every item not yet cached, then the
// cached items that stay (with any picture the cache lacks), on a thread of
// its own; the controller takes the results after joining it.
#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>
#include <vector>

class SxNewsController;
class SxNewsObject;

class SxSetupNewsObjects : public juce::Thread
{
public:
    SxSetupNewsObjects (const juce::String& url, std::vector<std::unique_ptr<SxNewsObject>>* items,
                        std::vector<std::unique_ptr<SxNewsObject>>* cached, std::vector<int>* identifiers,
                        SxNewsController* owner,
                        const std::atomic<bool>* cancel);

    void run() override;

private:
    juce::String listURL;
    std::vector<std::unique_ptr<SxNewsObject>>* newItems;
    std::vector<std::unique_ptr<SxNewsObject>>* cachedItems;
    std::vector<int>* currentIdentifiers;
    SxNewsController* controller;
    const std::atomic<bool>* cancel;
};
