#pragma once

class SxPopoverComboBox;

/** Told what became of a pop-over list: the index of the chosen row, or that
    it was closed without a choice. The pop-over frees itself afterwards. */
class SxPopoverComboBoxCallback
{
public:
    virtual void popoverItemSelected (SxPopoverComboBox* popover, int index) = 0;
    virtual void popoverDismissed (SxPopoverComboBox* popover) {}

protected:
    ~SxPopoverComboBoxCallback() = default;
};
