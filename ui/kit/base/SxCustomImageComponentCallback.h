#pragma once

namespace juce { class String; }
class SxImageRgbaBytes;

/** Listener of a custom image slot. Never deleted through this interface. */
class SxCustomImageComponentCallback
{
public:
    /** False: the listener is given only the path, never a decoded picture. */
    virtual bool wantsCustomImagePixels() { return true; }

    /** A picture was chosen (image set), or removed (image null, path empty);
        image is null with the path for a listener that wants no pixels. The
        picture belongs to the slot and lives only during the call: copy it
        to keep it. */
    virtual void customImageChanged (SxImageRgbaBytes* image, const juce::String& path) {}

    /** The open panel was closed without a choice. */
    virtual void customImageChoiceCancelled() {}

    /** The user removed the picture. */
    virtual void customImageRemoved() {}

protected:
    ~SxCustomImageComponentCallback() = default;
};
