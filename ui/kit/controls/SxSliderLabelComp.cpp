/*
 * Swallows wheel events, which juce::Component would otherwise pass to the parent.
 */
#include "ui/kit/controls/SxSliderLabelComp.h"

SxSliderLabelComp::SxSliderLabelComp() : juce::Label ({}, {}) {}

SxSliderLabelComp::~SxSliderLabelComp() = default;

void SxSliderLabelComp::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) {}
