#include "core/SxImageAlphaByte.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

uint8_t* SxImageAlphaByte::allocateValues (int w, int h)
{
    if (w < 0 || h < 0 || (int64_t) w * (int64_t) h > std::numeric_limits<int>::max())
        throw std::bad_alloc();
    const size_t n = (size_t) w * (size_t) h;
    auto* block = static_cast<uint8_t*> (std::calloc (n == 0 ? 1 : n, 1));
    if (block == nullptr)
        throw std::bad_alloc();
    return block;
}

void SxImageAlphaByte::freeValues (uint8_t* block) noexcept { std::free (block); }

SxImageAlphaByte::SxImageAlphaByte (int w, int h) : values (allocateValues (w, h)), width (w), height (h) {}

SxImageAlphaByte::SxImageAlphaByte (const SxImageAlphaByte& other)
    : SxSmartPtr(), values (allocateValues (other.width, other.height)), width (other.width), height (other.height)
{
    if (other.values != nullptr)
        std::memcpy (values, other.values, (size_t) width * (size_t) height);
}

SxImageAlphaByte::~SxImageAlphaByte() { freeValues (values); }

void SxImageAlphaByte::adoptValues (uint8_t* block, int newWidth, int newHeight) noexcept
{
    if (block != values)
        freeValues (values);
    values = block;
    width = newWidth;
    height = newHeight;
}

void SxImageAlphaByte::fillRect (const SxKernelRect&, uint8_t) noexcept {}

SxKernelRect SxImageAlphaByte::getBoundsAboveThreshold (uint8_t) const noexcept
{
    return { (float) width, (float) height, 0.0f, 0.0f };
}

void SxImageAlphaByte::rotateClockwise() {}
void SxImageAlphaByte::rotateCounterClockwise() {}

bool SxImageAlphaByte::saveToPropertySet (juce::PropertySet&, const juce::String&) const { return false; }
SxImageAlphaByte* SxImageAlphaByte::loadFromPropertySet (const juce::PropertySet&, const juce::String&) { return nullptr; }
