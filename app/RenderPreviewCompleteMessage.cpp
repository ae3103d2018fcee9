#include "app/RenderPreviewCompleteMessage.h"

#include "app/GenericAppComponentLayers.h"
#include "app/RenderThread.h"

void RenderPreviewCompleteMessage::messageCallback()
{
    // A render completed early (the stack had to change) is gone already.
    if (thread != nullptr && serial == GenericAppComponentLayers::getRunningRenderSerial())
        thread->getOwner().renderThreadFinished (thread);
}
