#pragma once
// "Print": the full-size picture on one page. The printer, paper and copies
// chosen last stay for the next print of the process; the rendered picture
// and the temporary file are gone when the command returns.
#include "platform/PrintJob.h"

#include <functional>
#include <memory>
#include <vector>

class GenericAppComponentLayers;
class PhotoSaveFlow;

class PrintFlow
{
public:
    PrintFlow (GenericAppComponentLayers& owner, PhotoSaveFlow& saveFlow);
    ~PrintFlow();

    /** Renders at full size, asks for the printer and sends the job. */
    void printImage();

    /** The choices kept for the next print. */
    static sx::PrintSettings& sharedSettings();

    /** The printing system (CUPS unless replaced). */
    void setBackend (std::unique_ptr<sx::PrintBackend> newBackend);
    sx::PrintBackend& getBackend() noexcept { return *backend; }

    /** Shows the dialog; false when cancelled. Tests replace it. */
    std::function<bool (sx::PrintBackend&, const std::vector<sx::PrintDestination>&, sx::PrintSettings&)> runDialog;
    /** Shows an alert (title, text); asynchronous by default. Tests replace it. */
    std::function<void (const juce::String&, const juce::String&)> showAlert;

    static const char* noPrinterText;

private:
    GenericAppComponentLayers& owner;
    PhotoSaveFlow& saveFlow;
    std::unique_ptr<sx::PrintBackend> backend;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PrintFlow)
};
