/*
 * Creates the product's main component for the generic application code.
 */
#include "app/PrismalPhotoApp.h"

#include "app/PrismalPhotoAppComponent.h"

GenericAppComponentLayers* PrismalPhotoApp::createMainComponent()
{
    return new PrismalPhotoAppComponent();
}
