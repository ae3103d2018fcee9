/*
 * Lets modal input through when its target is the app's document component or one of its
 * descendants; other targets, null included, are refused.
 */
#include "ui/kit/layout/SxSlideInComponentDocumentActive.h"

#include "core/GenericAppComponent.h"

bool SxSlideInComponentDocumentActive::canModalEventBeSentToComponent (const juce::Component* target)
{
    auto* app = GenericAppComponent::getInstance();
    auto* document = app != nullptr ? app->getDocumentComponent() : nullptr;
    return target != nullptr && document != nullptr && (target == document || document->isParentOf (target));
}
