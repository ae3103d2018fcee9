/*
 * The weak pointer is looked up again only when the queued message arrives.
 */
#include "tools/RepaintDocumentCallback.h"

#include "document/GenericAppDocument.h"

RepaintDocumentCallback::RepaintDocumentCallback (GenericAppDocument* v) : view (v) {}

void RepaintDocumentCallback::messageCallback()
{
    if (auto* v = view.getComponent())
        v->repaint();
}
