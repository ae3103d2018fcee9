#pragma once
// Told by the source wizard about the picture the user chose for a layer.

class SxImageRgbaBytes;

class SelectSourceDelegate
{
public:
    /** Unused by the wizard; kept so the row's two entries read alike. */
    virtual void sourceImageCleared() {}
    /** A new source picture was chosen (null: the picture was removed). */
    virtual void sourceImageChanged (SxImageRgbaBytes* image) {}

    virtual ~SelectSourceDelegate() = default;
};
