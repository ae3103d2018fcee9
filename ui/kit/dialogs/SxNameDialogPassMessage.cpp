#include "ui/kit/dialogs/SxNameDialogPassMessage.h"

#include "core/GenericAppComponent.h"
#include "ui/kit/dialogs/SxNamingDialog.h"

SxNameDialogPassMessage::SxNameDialogPassMessage (SxNamingDialog* d, const juce::String& n)
    : dialog (d), name (n)
{
}

void SxNameDialogPassMessage::messageCallback()
{
    // Gone already (the main component went first): nobody is left to tell.
    if (dialog == nullptr)
        return;

    if (auto* app = GenericAppComponent::getInstance())
        if (auto* document = app->getDocumentComponent())
            if (document->isShowing())
                document->grabKeyboardFocus();

    if (auto* cb = dialog->getCallback())
        cb->namingDialogFinished (name, dialog.getComponent());

    // The callback may have freed the dialog itself.
    delete dialog.getComponent();
}
