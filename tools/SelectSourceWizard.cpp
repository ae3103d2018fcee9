/*
 * Lets the user pick a picture, lay it over the open document and adjust it there.
 * buildForDocument registers with the view for painting, builds the panel and its placement tool,
 * then opens the slide-in. A picture from the slot or the caller goes through imageChosen, which
 * copies it, fits it to the source image and tells the delegate. The tool is given sourcePlacement
 * through getPlacements and paintOverDocument reads the same object, so both work on one shared
 * state. finish withdraws the registrations at the normal end; the destructor does so for other
 * ways out.
 */
#include "tools/SelectSourceWizard.h"

#include "document/GenericAppDocument.h"
#include "core/GenericAppComponent.h"
#include "core/SxImageRgbaBytes.h"
#include "tools/RepaintDocumentCallback.h"
#include "tools/SxPlacementTool.h"
#include "ui/kit/base/SxCustomImageComponent.h"
#include "ui/kit/base/SxKitArtwork.h"
#include "ui/kit/base/SxLabel.h"
#include "ui/kit/buttons/SxImageButton.h"
#include "ui/kit/layout/SxLayoutComponent.h"
#include "ui/kit/layout/SxSlideInComponentDocumentActive.h"

#include <algorithm>
#include <utility>

SelectSourceWizard::SelectSourceWizard (SelectSourceDelegate* d) : SxComponent (juce::String()), delegate (d)
{
    // getPlacements hands this out even before a picture is chosen, so it starts as a 1 x 1 box.
    sourcePlacement.size = { 1.0f, 1.0f };
    sourcePlacement.updateCorners();
}

SelectSourceWizard::~SelectSourceWizard()
{
    // Closed some other way than through the slide-in: nothing may keep
    // pointing here.
    if (auto* main = GenericAppComponent::getInstance())
        if (placementTool != nullptr && main->getActiveTool() == placementTool.get())
            main->setActiveTool (nullptr);
    if (auto* view = dynamic_cast<GenericAppDocument*> (paintedView.getComponent()))
        if (view->getPaintCallback() == this)
            view->setPaintCallback (nullptr);
    // Has to come before deleteAllChildren, which may take the slot with it. The cast names the
    // callback base, whose address can differ from the wizard's own in a class with several bases.
    if (pictureSlot != nullptr)
        pictureSlot->listeners.erase (std::remove (pictureSlot->listeners.begin(), pictureSlot->listeners.end(),
                                                   static_cast<SxCustomImageComponentCallback*> (this)),
                                      pictureSlot->listeners.end());
    animator.cancelAllAnimations (false);
    deleteAllChildren();
    placementTool.reset();
    if (auto* p = std::exchange (customPicture, nullptr))
        p->decRef();
}

SxSlideInComponent* SelectSourceWizard::getSlideIn() const noexcept
{
    return slideIn.getComponent();
}

GenericAppDocument* SelectSourceWizard::documentView()
{
    auto* main = GenericAppComponent::getInstance();
    return main != nullptr ? main->getDocument() : nullptr;
}

void SelectSourceWizard::buildForDocument (juce::Component* panelContainer, const SxImageRgbaBytes* picture)
{
    auto* main = GenericAppComponent::getInstance();
    auto* view = documentView();
    if (view != nullptr)
    {
        // The view is also remembered weakly, so finish and the destructor reach the one
        // registered with even if the hub shows another document by then, and find null if it is
        // gone.
        view->setPaintCallback (this);
        paintedView = view;
    }

    if (panelContainer == nullptr && main != nullptr)
        panelContainer = main->getEffectControlComponent();
    const int width = panelContainer != nullptr ? panelContainer->getWidth() : 250;
    setBounds ("0, 0, " + juce::String (width) + ", parent.height");

    auto* layout = new SxLayoutComponent (1, 0);
    addAndMakeVisible (layout);
    layout->setBounds ("0, 0, left + parent.width, top + parent.height");

    auto* header = new SxComponent ("header");
    header->setBounds ("0, 0, left + " + juce::String (width) + ", top + 60");

    pictureSlot = new SxCustomImageComponent ("customImageComponent", "Source Image");
    pictureSlot->setName ("customImageComponent");
    pictureSlot->listeners.push_back (this);
    if (auto* inner = pictureSlot->getImageButton())
    {
        inner->setVisible (true);
        sx::setBounds (*inner, "0, 0, left + parent.width, top + parent.height");
    }
    header->addAndMakeVisible (pictureSlot);
    pictureSlot->setBounds ("parent.width - 60, 0, left + 50, top + 49");

    auto* label = new SxLabel ("imageLabel", "Load Custom Image");
    label->setFont (juce::Font (12.0f));
    label->setColour (juce::Label::textColourId, juce::Colour (250, 250, 250));
    label->setJustificationType (juce::Justification::right);
    header->addAndMakeVisible (label);
    sx::setBounds (*label, "0, 15, left + 190, top + 20");

    // Over the layout rather than in its scrolled rows, whose holder has no
    // width of its own inside a slide-in and would clip the header away.
    addAndMakeVisible (header);
    layout->refresh();

    // The assignment below destroys an earlier placement tool, so the hub must let go of it first.
    if (main != nullptr)
        main->setActiveTool (nullptr);
    const auto icon = SxKitArtwork::get ("placementTool.png");
    placementTool = std::make_unique<SxPlacementTool> ("placementTool", icon, icon,
                                                       SxKitArtwork::get ("placementToolActive.png"));
    sx::setBounds (*placementTool, "0, 0, left + 50, top + 27");
    placementTool->callback = this;
    placementTool->setTooltip ("Use this to move around your source image.");
    placementTool->deselectOnEmptyClick = true;
    placementTool->setDocument (view);
    if (main != nullptr)
        main->setActiveTool (placementTool.get());

    // Takes the same path as a picture from the slot, so the delegate hears of this one too,
    // before the slide-in opens.
    if (picture != nullptr)
        imageChosen (picture);

    auto* panel = new SxSlideInComponentDocumentActive ("maskSlideinComponent", this);
    slideIn = panel;
    panel->slideIn ("Source Wizard", this, "Apply", false);
    // Escape reaches keyPressed only while this component or a child of it has the keyboard focus.
    setWantsKeyboardFocus (true);
    if (isShowing())
        grabKeyboardFocus();
}

// Fits the width first and falls back to the height when the result would be too tall. A 200 x 100
// picture on 400 x 400 has a = 199, b = 99, A = B = 399: l = 99 * 399 / 199 = 198, which fits, so
// oy = (399 - 198) / 2 = 100, the size is 400 x 199 and the centre (200, 199.5).
SxPlacement SelectSourceWizard::fitPlacement (int w, int h, int W, int H)
{
    // The products are formed in 64 bits, since two sides of 50000 would already overflow an int.
    const juce::int64 a = w - 1, b = h - 1, A = W - 1, B = H - 1;
    juce::int64 fw = a, fh = b, ox = 0, oy = 0;
    // A picture one pixel wide or high would divide by zero below; it keeps its own size in the
    // top left corner.
    if (a != 0 && b != 0)
    {
        const juce::int64 l = b * A / a;
        if (B < l)
        {
            fw = a * B / b;
            fh = B;
        }
        else
        {
            fw = A;
            fh = l;
        }
        ox = (A - fw) / 2;
        oy = (B - fh) / 2;
    }
    SxPlacement p;
    p.size = { (float) (fw + 1), (float) (fh + 1) };
    p.center = { (float) ox + p.size.width / 2.0f, (float) oy + p.size.height / 2.0f };
    p.orientation = 0.0;
    p.updateCorners();
    return p;
}

void SelectSourceWizard::imageChosen (const SxImageRgbaBytes* picture)
{
    auto* main = GenericAppComponent::getInstance();
    auto* source = main != nullptr ? main->getSourceImage() : nullptr;
    if (picture == nullptr || picture->getWidth() <= 0 || picture->getHeight() <= 0 || source == nullptr
        || source->getWidth() <= 0 || source->getHeight() <= 0)
        return;

    auto* copy = new SxImageRgbaBytes (*picture);
    if (auto* previous = std::exchange (customPicture, copy))
        previous->decRef();

    // Each new picture is fitted afresh, so moves and turns made with the previous one are
    // dropped.
    sourcePlacement = fitPlacement (picture->getWidth(), picture->getHeight(), source->getWidth(), source->getHeight());
    placed = true;
    customPicture->createJuceImage (displayPicture);

    // The delegate gets the wizard's own copy, whose reference is dropped at the next choice, on
    // clearing or in the destructor; to keep it longer it needs a reference of its own.
    if (delegate != nullptr)
        delegate->sourceImageChanged (customPicture);
    if (auto* view = documentView())
        view->repaint();
}

void SelectSourceWizard::imageCleared()
{
    if (auto* p = std::exchange (customPicture, nullptr))
        p->decRef();
    displayPicture = {};
    if (auto* view = documentView())
        view->repaint();
}

void SelectSourceWizard::customImageChanged (SxImageRgbaBytes* image, const juce::String&)
{
    if (image != nullptr)
        imageChosen (image);
    else
        imageCleared();
}

void SelectSourceWizard::paintOverDocument (GenericAppDocument* view, juce::Graphics& g)
{
    if (view == nullptr || customPicture == nullptr || ! displayPicture.isValid())
        return;
    const SxPlacement placement = sourcePlacement;
    // Restores the view's graphics state, including the opacity, for whatever is painted next.
    juce::Graphics::ScopedSaveState state (g);
    g.setOpacity (0.75f);
    g.drawImageTransformed (displayPicture, view->getPlacementTransform (placement, *customPicture));
}

// May run more than once for one wizard: paintedView is null after the first time, so later calls
// post no further repaint.
void SelectSourceWizard::finish()
{
    auto* main = GenericAppComponent::getInstance();
    if (main != nullptr)
        main->setActiveTool (nullptr);
    if (auto* view = dynamic_cast<GenericAppDocument*> (paintedView.getComponent()))
    {
        // Another object may have registered with the view since, and its callback must stay.
        if (view->getPaintCallback() == this)
            view->setPaintCallback (nullptr);
        (new RepaintDocumentCallback (view))->post();
    }
    paintedView = nullptr;
}

void SelectSourceWizard::slideInComponentClosed (SxSlideInComponent*)
{
    finish();
}

void SelectSourceWizard::slideInComponentDismissed (SxSlideInComponent*)
{
    finish();
}

bool SelectSourceWizard::keyPressed (const juce::KeyPress& key)
{
    // Other keys are reported as unused so that parent components can still handle them.
    if (key != juce::KeyPress::escapeKey)
        return false;
    // The same end as "Apply".
    if (auto* panel = slideIn.getComponent())
        panel->close();
    else
        finish();
    return true;
}
