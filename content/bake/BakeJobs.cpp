/*
 * Works out how many bake processes to run from the build's job count, the available memory and
 * the number of recipes. The first two come from the environment and /proc/meminfo, and each has a
 * value for unknown that the calculation accepts.
 */
#include "content/bake/BakeJobs.h"

#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

namespace sx::content
{
int bakeProcessCount (int buildJobs, juce::int64 availableBytes, int recipes)
{
    int count = buildJobs > 0 ? buildJobs : (int) juce::jmax (1u, std::thread::hardware_concurrency());
    // With 8 jobs and 10 GB available, 10 / 2.5 allows 4. With 2 GB the division gives 0, which
    // the limit below lifts to 1.
    if (availableBytes >= 0)
        count = (int) juce::jmin ((juce::int64) count, availableBytes / bytesPerBakeProcess);
    return juce::jlimit (1, juce::jmax (1, recipes), count);
}

int buildJobCount()
{
    if (const char* jobs = std::getenv ("PRISMAL_BUILD_JOBS"); jobs != nullptr && juce::String (jobs).getIntValue() > 0)
        return juce::String (jobs).getIntValue();
    // make hands its -j on to what it runs; ninja tells nothing.
    if (const char* flags = std::getenv ("MAKEFLAGS"); flags != nullptr)
        for (const auto& word : juce::StringArray::fromTokens (flags, " ", ""))
            if (word.startsWith ("-j") && word.substring (2).getIntValue() > 0)
                return word.substring (2).getIntValue();
    return (int) juce::jmax (1u, std::thread::hardware_concurrency());
}

juce::int64 availableMemory()
{
    std::ifstream in ("/proc/meminfo");
    std::string key;
    long long kilobytes = 0;
    std::string unit;
    // Reads triples of name, number and unit, and stops at the first that does not parse.
    while (in >> key >> kilobytes >> unit)
        if (key == "MemAvailable:")
            return (juce::int64) kilobytes * 1024;
    return -1;
}
} // namespace sx::content
