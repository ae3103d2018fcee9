#include "app/RenderPreviewCompleteMessage.h"

#include "app/GenericAppComponentLayers.h"
#include "app/RenderThread.h"

void RenderPreviewCompleteMessage::messageCallback()
{
    if (thread != nullptr)
        thread->getOwner().renderThreadFinished (thread);
}
