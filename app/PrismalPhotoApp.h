/*
 * Supplies the product's name and main component; the remaining behaviour is inherited from
 * GenericApplication.
 */
#pragma once
// The product's application object.
#include "app/GenericApplication.h"

class PrismalPhotoApp : public GenericApplication
{
public:
    PrismalPhotoApp() = default;

    const juce::String getApplicationName() override { return "Prismal Rimfold"; }
    GenericAppComponentLayers* createMainComponent() override;
};
