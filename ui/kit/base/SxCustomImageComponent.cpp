/*
 * Turns a picked or dropped image file into a thumbnail on the slot's button and hands the picture
 * and its path to the listeners. Both ways in meet in loadImageFile, which decodes once, shrinks
 * the picture in two steps and then notifies. Listener loops run over a copy of the list and check
 * a SafePointer as they go, because a callback may change the list or delete the slot. A file that
 * fails goes to showLoadFailure before any state changes.
 */
#include "ui/kit/base/SxCustomImageComponent.h"

#include "core/ImageRGBAPixelData.h"
#include "core/SxImageLoader.h"
#include "core/SxResample.h"
#include "ui/kit/dialogs/SxAlertComponent.h"
#include "ui/kit/base/SxBorderComponent.h"
#include "ui/kit/buttons/SxImageButton.h"
#include "ui/kit/base/SxKitArtwork.h"

namespace
{
// Drops the reference a loader call handed over.
struct BufferRelease
{
    void operator() (SxImageRgbaBytes* b) const noexcept
    {
        if (b != nullptr)
            b->decRef();
    }
};
using OwnedBuffer = std::unique_ptr<SxImageRgbaBytes, BufferRelease>;

void setThreeStateImages (juce::ImageButton& button, const juce::Image& image, float normalOpacity)
{
    const auto none = juce::Colours::transparentBlack;
    // The image is scaled to the button with its proportions kept, and the button's own size is
    // left to its bounds expression. Over and down draw at full opacity, so a lower normalOpacity
    // makes the picture brighten under the mouse.
    button.setImages (false, true, true, image, normalOpacity, none, image, 1.0f, none, image, 1.0f, none, 0.0f);
}
} // namespace

SxCustomImageComponent::SxCustomImageComponent (const juce::String&, const juce::String& title)
{
    // Until the slot has a parent, parent.width cannot be resolved and the right side counts as 0,
    // so the row is 0 wide and 60 high; the positioner resolves it again once a parent is there.
    setBounds ("0, 0, left + parent.width, top + 60");

    titleLabel = new juce::Label ("SxLabelColorPickerLabel", title);
    titleLabel->setFont (juce::Font (12.0f));
    titleLabel->setColour (juce::Label::textColourId, juce::Colour (250, 250, 250));
    addAndMakeVisible (titleLabel, -1);
    titleLabel->setInterceptsMouseClicks (false, false);
    titleLabel->setJustificationType (juce::Justification::right);
    // In a 400 x 60 row the title spans x 180 to 330 and y 25 to 48, which leaves 15 pixels before
    // the image button at x 345 to 395.
    sx::setBounds (*titleLabel, "parent.width - 50 - 20 - 150, (parent.height / 2) - 5, left + 150, top + 23");

    imageButton = new SxImageButton ("SxCustomImageComponentButton");
    addAndMakeVisible (imageButton, -1);
    setButtonImage (SxKitArtwork::get ("customImageAdd.png"));
    sx::setBounds (*imageButton, "parent.width - 50 - 5, 10, left + 50, top + 50");
    imageButton->addListener (this);

    closeButton = std::make_unique<SxImageButton> ("SxCustomImageComponentCloseButton");
    const auto close = SxKitArtwork::get ("customImageClose.png");
    const auto none = juce::Colours::transparentBlack;
    closeButton->setImages (false, true, true, close, 1.0f, none, close, 1.0f, none, close, 1.0f, none, 0.0f);
    sx::setBounds (*closeButton, "0, 0, left + 23, top + 23");
    closeButton->addListener (this);
    closeButton->setVisible (hasImage);

    auto* frame = new SxBorderComponent (juce::Colour (150, 150, 150));
    addAndMakeVisible (frame, -1);
    // The frame covers the whole row and is added last, on top of the image button, so it must let
    // clicks and drags through.
    frame->setInterceptsMouseClicks (false, false);
    frame->setBounds ("0, 0, left + parent.width, top + parent.height");
}

SxCustomImageComponent::~SxCustomImageComponent()
{
    // The close button is not a child, so this does not touch it; its unique_ptr frees it
    // afterwards.
    deleteAllChildren();
}

void SxCustomImageComponent::setButtonImage (const juce::Image& image)
{
    setThreeStateImages (*imageButton, image, 0.9f);
}

void SxCustomImageComponent::buttonClicked (juce::Button* button)
{
    if (button != nullptr && button->getName() == "SxCustomImageComponentCloseButton")
    {
        // Listeners hear customImageRemoved first and then, through clearImage, customImageChanged
        // with a null picture. If one of them deleted the slot, no member may be touched any more.
        if (tellListeners ([] (SxCustomImageComponentCallback& l) { l.customImageRemoved(); }))
            clearImage();
        return;
    }

    chooseImage();
}

void SxCustomImageComponent::chooseImage()
{
    juce::Component::SafePointer<SxCustomImageComponent> self (this);
    const auto chosen = chooseImageFile();
    // The panel runs a modal loop, in which the slot may have been deleted.
    if (self == nullptr)
        return;

    if (chosen != juce::File())
    {
        loadImageFile (chosen.getFullPathName(), true);
        return;
    }

    const auto toTell = listeners;
    for (auto* l : toTell)
    {
        if (self == nullptr)
            return;
        if (l != nullptr)
            l->customImageChoiceCancelled();
    }
}

bool SxCustomImageComponent::isInterestedInFileDrag (const juce::StringArray& files)
{
    static const char* const endings[] = { "JPG", "PNG", "JPEG", "TIF", "TIFF", "NEF", "CR2", "PSD", "BMP" };
    // One matching name in the drag is enough. Only the ending is compared, ignoring case; whether
    // the file can be decoded shows after the drop.
    for (const auto& f : files)
        for (auto* e : endings)
            if (f.endsWithIgnoreCase (e))
                return true;
    return false;
}

void SxCustomImageComponent::filesDropped (const juce::StringArray& files, int, int)
{
    if (files.isEmpty())
        return;
    // Only the first file is used. A relative path is passed on as it stands, since juce::File
    // expects absolute ones, and loadImageFile reports it.
    loadImageFile (juce::File::isAbsolutePath (files[0]) ? juce::File (files[0]).getFullPathName() : files[0], true);
}

juce::Rectangle<int> SxCustomImageComponent::intermediateSize (int w, int h)
{
    if (w <= 0 || h <= 0)
        return {};

    int nw = 300;
    // Fits the width to 300 first and turns to the height only if that comes out too tall: 4000 x
    // 3000 gives 301 x 226, 3000 x 4000 gives 226 x 301. The product is 64-bit so that a large
    // side times 300 cannot overflow.
    int nh = (int) ((juce::int64) h * 300 / w);
    if (nh >= 301)
    {
        nh = 300;
        nw = (int) ((juce::int64) w * 300 / h);
    }
    // One pixel more each way than the fitted size, as the thumbnails always were.
    return { nw + 1, nh + 1 };
}

juce::Rectangle<double> SxCustomImageComponent::thumbnailCoverRect (int w, int h)
{
    if (w <= 0 || h <= 0)
        return {};

    const double size = thumbnailSize;
    const double ratio = (double) w / (double) h;
    // The shorter side fills the square and the longer one hangs over equally at both ends: 400 x
    // 200 is drawn at x -100, y 0, sized 400 x 200.
    const double dw = ratio > 1.0 ? size * ratio : size;
    const double dh = ratio > 1.0 ? size : size * (double) h / (double) w;
    return { (size - dw) / 2.0, (size - dh) / 2.0, dw, dh };
}

void SxCustomImageComponent::loadImageFile (const juce::String& path, bool notify)
{
    juce::Component::SafePointer<SxCustomImageComponent> self (this);
    const auto toTell = listeners;

    // Without listeners, or without notify, the picture is decoded for the thumbnail alone. When
    // every listener wants just the path, decoding is skipped and the thumbnail stays as it was.
    bool anyWantsPixels = toTell.empty() || ! notify;
    std::vector<bool> wants;
    for (auto* l : toTell)
    {
        const bool w = l == nullptr || l->wantsCustomImagePixels();
        // Entries line up with toTell by index, so null listeners get one too.
        wants.push_back (w);
        anyWantsPixels = anyWantsPixels || w;
        if (self == nullptr)
            return;
    }

    // A path that is not absolute becomes an empty File, which both branches below turn into a
    // failure reason.
    const juce::File file (juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File());

    // Decoded once for the thumbnail and every listener that wants pixels. A
    // file that cannot be used changes nothing and is reported to the user.
    OwnedBuffer picture;
    juce::String reason;
    if (anyWantsPixels)
    {
        if (file != juce::File())
            picture.reset (decodeImageFile (file, nullptr, &reason));
        else
            reason = "The path is not a full file path.";

        if (picture != nullptr && (picture->getWidth() <= 0 || picture->getHeight() <= 0))
        {
            picture.reset();
            reason = "The picture has no pixels.";
        }
    }
    else if (! file.existsAsFile() || file.getSize() == 0)
    {
        // Only the path is wanted, but a missing or empty file would only fail later.
        reason = file.existsAsFile() ? "The file is empty." : "The file does not exist.";
    }

    if (reason.isNotEmpty() || (anyWantsPixels && picture == nullptr))
    {
        showLoadFailure (path, reason.isNotEmpty() ? reason : juce::String ("The file could not be read."));
        return;
    }

    // Set here as well as in showThumbnail, which is not called when only the path is wanted.
    hasImage = true;
    closeButton->setVisible (true);

    if (picture != nullptr)
    {
        const auto fit = intermediateSize (picture->getWidth(), picture->getHeight());
        // The bilinear step brings the picture down to at most 301 pixels a side; showThumbnail
        // then box-filters that to the 200-pixel square.
        OwnedBuffer small (new SxImageRgbaBytes (fit.getWidth(), fit.getHeight()));
        drawRgbaImageScaled (*small, *picture, SxKernelRect::ofSize (picture->getWidth(), picture->getHeight()),
                             SxKernelRect::ofSize (fit.getWidth(), fit.getHeight()), sx::resampleBilinear);
        showThumbnail (small.get());
    }

    if (! notify)
        return;

    // The decoded picture is released when this method returns, so it outlasts the last call but
    // no longer.
    for (size_t i = 0; i < toTell.size(); ++i)
    {
        if (self == nullptr)
            return;
        if (auto* l = toTell[i])
            l->customImageChanged (wants[i] ? picture.get() : nullptr, path);
    }
}

void SxCustomImageComponent::showThumbnail (SxImageRgbaBytes* picture)
{
    if (picture == nullptr || picture->getWidth() <= 0 || picture->getHeight() <= 0)
    {
        hasImage = false;
        setButtonImage (SxKitArtwork::get ("customImageAdd.png"));
        closeButton->setVisible (false);
        return;
    }

    hasImage = true;
    OwnedBuffer thumbnail (new SxImageRgbaBytes (thumbnailSize, thumbnailSize));
    const auto r = thumbnailCoverRect (picture->getWidth(), picture->getHeight());
    // The far sides are passed one less than the rectangle's, so a square picture gets 0, 0, 199,
    // 199.
    const SxKernelRect target { (float) r.getX(), (float) r.getY(), (float) (r.getRight() - 1.0),
                                (float) (r.getBottom() - 1.0) };
    drawRgbaImageScaled (*thumbnail, *picture, SxKernelRect::ofSize (picture->getWidth(), picture->getHeight()),
                         target, sx::resampleBox);

    juce::Image image;
    thumbnail->createJuceImage (image);
    setButtonImage (image);
    closeButton->setVisible (hasImage);
}

void SxCustomImageComponent::clearImage()
{
    hasImage = false;
    closeButton->setVisible (false);
    showThumbnail (nullptr);
    // Comes last because a listener may delete the slot; nothing here uses a member afterwards.
    tellListeners ([] (SxCustomImageComponentCallback& l) { l.customImageChanged (nullptr, {}); });
}

void SxCustomImageComponent::showLoadFailure (const juce::String& path, const juce::String& reason)
{
    // A full path is cut to its file name; other text is shown whole.
    const auto name = juce::File::isAbsolutePath (path) ? juce::File (path).getFileName() : path;
    new SxAlertComponent ("customImageLoadFailed", "Cannot Open Picture",
                          "\"" + name + "\" could not be opened. " + reason, nullptr);
}
