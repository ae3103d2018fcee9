/*
 * Prints the current picture in one pass: find the destinations, render at full size, let the user
 * choose, send the job and drop the picture. The render is parked in the save flow, and this code
 * only borrows a pointer to it until the end. Print choices live in one process-wide object that
 * changes only when the dialog is accepted.
 */
#include "app/PrintFlow.h"

#include "app/GenericAppComponentLayers.h"
#include "app/PhotoSaveFlow.h"
#include "app/PrintDialog.h"
#include "core/SxImageRgbaBytes.h"
#include "platform/AppPaths.h"
#include "platform/CupsPrintBackend.h"

const char* PrintFlow::noPrinterText =
    "No printer is available. Add a printer in the system's printer settings, then try again.";

PrintFlow::PrintFlow (GenericAppComponentLayers& mainComponent, PhotoSaveFlow& photoSaveFlow)
    : owner (mainComponent), saveFlow (photoSaveFlow), backend (std::make_unique<sx::CupsPrintBackend>())
{
}

PrintFlow::~PrintFlow() = default;

sx::PrintSettings& PrintFlow::sharedSettings()
{
    // Built on the first call and shared by all PrintFlow objects, so choices outlive the main
    // component.
    static sx::PrintSettings settings;
    return settings;
}

void PrintFlow::setBackend (std::unique_ptr<sx::PrintBackend> newBackend)
{
    // A null is ignored, which keeps getBackend's dereference valid.
    if (newBackend != nullptr)
        backend = std::move (newBackend);
}

void PrintFlow::printImage()
{
    if (owner.isRendering() || ! owner.documentHasImage())
        return;
    auto alert = [this] (const juce::String& title, const juce::String& text) {
        if (showAlert)
            showAlert (title, text);
        else
            juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, text);
    };

    // Asked first, so a missing printer costs no full-size render.
    const auto destinations = backend->getDestinations();
    if (destinations.empty())
    {
        alert ("Print", noPrinterText);
        return;
    }

    saveFlow.keepRenderedPicture (saveFlow.renderAndSave());
    auto* picture = saveFlow.getRenderedPicture();
    if (picture == nullptr)
        return;

    // A working copy, so cancelling leaves the shared choices as they were.
    auto settings = sharedSettings();
    owner.hideTooltips();
    const bool chosen = runDialog ? runDialog (*backend, destinations, settings)
                                  : PrintDialog::run (*backend, destinations, settings, owner.getMainWindow());
    owner.showTooltips();
    if (chosen)
    {
        // Stored before the job is sent, so a failed print still remembers the choices.
        sharedSettings() = settings;
        juce::String error;
        if (! sx::PrintJob::print (*backend, settings, picture->getPixels(), picture->getWidth(), picture->getHeight(),
                                   owner.getPhotoFile().getFileName().isNotEmpty() ? owner.getPhotoFile().getFileName()
                                                                                   : owner.getApplicationName(),
                                   sx::AppPaths::runtimeFolder(), error))
            alert ("Print", error);
    }
    // Must follow the job, which reads the borrowed pixels.
    saveFlow.keepRenderedPicture (nullptr);
}
