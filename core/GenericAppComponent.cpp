#include "core/GenericAppComponent.h"

#include "core/SxSettingsFile.h"

#include "platform/AppPaths.h"

namespace
{
GenericAppComponent* theInstance = nullptr;
}

GenericAppComponent::GenericAppComponent()
{
    jassert (theInstance == nullptr);
    theInstance = this;
}

GenericAppComponent::~GenericAppComponent()
{
    if (theInstance == this)
        theInstance = nullptr;
}

GenericAppComponent* GenericAppComponent::getInstance() { return theInstance; }

juce::File GenericAppComponent::getDataFolder() const { return sx::AppPaths::dataFolder(); }

void GenericAppComponent::showModalOverlay (juce::Component* c, bool alertSound)
{
    alertSoundFlag = alertSound;
    if (c != nullptr)
        c->enterModalState (false, nullptr, false);
    resized();
}

void GenericAppComponent::dismissModalOverlay (juce::Component* c)
{
    if (c != nullptr && c->isCurrentlyModal (false))
        c->exitModalState (1);

    if (juce::Component::getCurrentlyModalComponent() != nullptr)
    {
        alertSoundFlag = false;
    }
    else
    {
        alertSoundFlag = true;
        resized();
    }
}

juce::PropertiesFile* GenericAppComponent::getUserSettings()
{
    if (userSettings == nullptr)
    {
        userSettings = sx::openSettingsFile (sx::AppPaths::userSettingsFile());
    }
    return userSettings.get();
}
