#include "tools/CropController.h"

#include "core/SxImageRgbaBytes.h"
#include "ui/kit/base/SxColorComponent.h"
#include "ui/kit/base/SxKitArtwork.h"
#include "ui/kit/base/SxLabel.h"

CropController::CropController (SxImageRgbaBytes* source, SxControlChangedCallback* ownerToTell)
    : SxComponent (juce::String()), owner (ownerToTell), sourceImage (source)
{
}

CropController::~CropController()
{
    deleteAllChildren();
}

void CropController::buildPanel()
{
    auto* background = new SxColorComponent();
    background->setColour (0x202020ff);
    addAndMakeVisible (background);
    background->setBounds ("0, 0, left + parent.width, top+parent.height");

    auto* titleBar = new SxColorComponent();
    titleBar->setColour (0x484848ff);
    addAndMakeVisible (titleBar);
    titleBar->setBounds ("0, 0, left + parent.width, top + 26");

    auto* title = new SxLabel ("presetEffectTitleLabel", "Crop");
    title->setColour (juce::Label::textColourId, juce::Colour (250, 250, 250));
    title->setFont (juce::Font (14.0f));
    title->setJustificationType (juce::Justification::centred);
    addAndMakeVisible (title);
    sx::setBounds (*title, "(parent.width / 2) - (width / 2), 3, left + 190, top + 23");

    applyButton = new juce::ImageButton ("applyButton");
    const auto normal = SxKitArtwork::get ("cropApply.png"), down = SxKitArtwork::get ("cropApplyDown.png");
    applyButton->setImages (true, true, true, normal, 1.0f, {}, normal, 1.0f, {}, down, 1.0f, {});
    applyButton->addListener (this);
    addAndMakeVisible (applyButton);
    sx::setBounds (*applyButton, "(parent.width / 2) - (width / 2), parent.height - 31 - 10 + 1, left + 92, top + 31");
    auto* caption = new SxLabel ("cancelImageListLabel", "Apply");
    caption->setColour (juce::Label::textColourId, juce::Colour (250, 250, 250));
    caption->setFont (juce::Font (12.0f));
    caption->setJustificationType (juce::Justification::centred);
    caption->setInterceptsMouseClicks (false, false);
    applyButton->addAndMakeVisible (caption);
    caption->setBounds (0, 4, 92, 23);

    if (sourceImage != nullptr && sourceImage->getWidth() > 0 && sourceImage->getHeight() > 0)
    {
        juce::Image full;
        sourceImage->createJuceImage (full);
        const auto area = getImageArea();
        preview = full.rescaled (juce::jmax (1, (int) area.getWidth()), juce::jmax (1, (int) area.getHeight()),
                                 juce::Graphics::mediumResamplingQuality);
    }

    setWantsKeyboardFocus (true);
    if (isShowing())
        grabKeyboardFocus();
}

void CropController::restoreCrop (const Crop& newCrop)
{
    crop = newCrop;
    repaint();
}

void CropController::buttonClicked (juce::Button* button)
{
    if (button == applyButton && owner != nullptr)
        owner->controlChanged (button);
}

bool CropController::keyPressed (const juce::KeyPress& key)
{
    // Escape is not consumed: the call-out box dismisses without cropping.
    return false;
}

juce::Rectangle<float> CropController::getImageArea() const
{
    const auto box = getLocalBounds().reduced (4).withTrimmedTop (23).withTrimmedBottom (79).toFloat();
    if (sourceImage == nullptr || sourceImage->getWidth() < 1 || sourceImage->getHeight() < 1)
        return box;
    return juce::RectanglePlacement (juce::RectanglePlacement::centred)
        .appliedTo (juce::Rectangle<float> ((float) sourceImage->getWidth(), (float) sourceImage->getHeight()),
                    box.reduced (10.0f));
}

void CropController::paintOverChildren (juce::Graphics& g)
{
    // The photo, dimmed outside the crop rectangle, with its frame.
    const auto area = getImageArea();
    const juce::Rectangle<float> r (area.getX() + crop.left * area.getWidth(), area.getY() + crop.top * area.getHeight(),
                                    (crop.right - crop.left) * area.getWidth(),
                                    (crop.bottom - crop.top) * area.getHeight());
    if (preview.isValid())
    {
        g.setOpacity (1.0f);
        g.drawImage (preview, area);
        g.setColour (juce::Colour ((juce::uint8) 15, 15, 15, (juce::uint8) 160).withMultipliedAlpha (0.6f));
        g.fillRect (area);
        g.saveState();
        g.reduceClipRegion (r.toNearestInt());
        g.setOpacity (1.0f); // images take the fill's opacity
        g.drawImage (preview, area);
        g.restoreState();
    }
    g.setColour (juce::Colours::white);
    g.drawRect (r, 3.0f);
}
