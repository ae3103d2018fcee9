/*
 * Tells the application, if there is one, that start-up is complete, on the message thread.
 */
#include "app/InitializeCompleteMessage.h"

#include "app/GenericApplication.h"

void InitializeCompleteMessage::messageCallback()
{
    if (auto* app = GenericApplication::getApp())
        app->startupComplete();
}
