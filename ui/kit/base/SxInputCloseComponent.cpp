#include "ui/kit/base/SxInputCloseComponent.h"
#include "core/GenericAppComponent.h"

SxInputCloseComponent::SxInputCloseComponent (const juce::String& name) : SxComponent (name)
{
    if (auto* app = GenericAppComponent::getInstance())
        app->showModalOverlay (this, false);
}

SxInputCloseComponent::~SxInputCloseComponent()
{
    // Deleted by its owner before it was closed: leave no modal state behind.
    if (! closing && isCurrentlyModal (false))
        if (auto* app = GenericAppComponent::getInstance())
            app->dismissModalOverlay (this);
}

void SxInputCloseComponent::inputAttemptWhenModal()
{
    if (closing)
        return;

    closing = true;

    if (auto* app = GenericAppComponent::getInstance())
        app->dismissModalOverlay (this);

    if (modelInputCallback != nullptr)
        modelInputCallback->modalInputAttempted (this);

    // The framework is still inside its input dispatch for us: hide now and
    // delete from a posted message.
    setVisible (false);
    sx::deleteAsync (this);
}
