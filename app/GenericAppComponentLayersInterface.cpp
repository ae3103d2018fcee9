// The main interface of the layered frame: its build and layout, the
// handler of its controls, enabling, the layer settings column, the
// add-layer menu, the share menu, news, crop and the keys it routes.
#include "app/GenericAppComponentLayers.h"

#include "app/GenericAppComponentStretchableLayoutResizerBar.h"
#include "app/RenderThread.h"
#include "document/GenericAppDocument.h"
#include "core/SxImageRgbaBytes.h"
#include "core/SxResample.h"
#include "layers/LayerManager.h"
#include "layers/StaticImageLayer.h"
#include "panels/presets/PresetImageList.h"
#include "platform/SystemLog.h"
#include "services/SxAdvertisementClass.h"
#include "services/SxEmailSignupDialog.h"
#include "services/SxNewsController.h"
#include "services/SxProShareController.h"
#include "services/SxProShareSendToAppController.h"
#include "tools/CropController.h"
#include "tools/SxEmulsionFunStuffPlacementTool.h"
#include "ui/kit/animation/EaseComponentAnimator.h"
#include "ui/kit/base/SxColorComponent.h"
#include "ui/kit/base/SxComponentExtension.h"
#include "ui/kit/base/SxGlobalRandomizeHintGlow.h"
#include "ui/kit/base/SxKitArtwork.h"
#include "ui/kit/base/SxLabel.h"
#include "ui/kit/buttons/SxMainMenuButton.h"
#include "ui/kit/buttons/SxNotifyButton.h"
#include "ui/kit/buttons/SxRoundRectangleButton.h"
#include "ui/kit/controls/SxPopoverComboBox.h"
#include "ui/kit/controls/SxPreferenceComponent.h"
#include "ui/kit/dialogs/SxActivityContainer.h"
#include "ui/kit/dialogs/SxCallOutBox.h"
#include "ui/kit/tabs/SxMainTabComponent.h"
#include "ui/kit/tabs/SxMainTabController.h"
#include "ui/kit/tabs/SxTabSegmentController.h"
#include "ui/kit/tabs/SxToolTabController.h"

#include <cmath>

namespace
{
// Columns are 256 px wide and placed by expressions other components depend on: the tool bar and
// the document view both end at effectControlComponent.left. At a window width of 1024 the open
// column spans 768 to 1024 and the closed one 1024 to 1280, just outside, so the view gains the
// freed width.
const juce::String columnOpen = "parent.width - 256, topBar.height, left + 256, presetControlComponent.top";
const juce::String columnClosed = "parent.width, topBar.height, left + 256, presetControlComponent.top";
// At a width of 1024 the right arrow spans 735 to 776, reaching 8 px over the open column's left
// edge. The left arrow spans 989 to 1030, against the window's right edge, which is inside the
// column while that is open.
const juce::String rightArrowBounds = "parent.width - 256 - 33, 33, left + 41, top + 30";
const juce::String leftArrowBounds = "parent.width - 35, 33, left + 41, top + 30";

// The controls enabling switches, in the order they are listed.
const char* const mainControlIds[] = { "savePhotoButton", "zoomInButton",  "undoButton",
                                       "cropButton",      "zoomOutButton", "redoButton",
                                       "originalButton",  "randomizeButton", "randomizeSpecialButton",
                                       "newRecipeButton", "randomizeEffectButton" };

juce::Image art (const char* name)
{
    // Picture names are passed without an extension; adding ".png" at a call site would ask for a
    // name with it twice.
    return SxKitArtwork::get (juce::String (name) + ".png");
}

/** A hidden arrow lies over the column's title bar: it must not take its clicks. */
void setArrowShown (juce::Button* arrow, bool shown)
{
    // Only the reaction to the mouse changes here. Alpha and visibility stay as they are, so a
    // caller that wants the arrow seen or gone must set or animate the alpha as well.
    arrow->setEnabled (shown);
    arrow->setInterceptsMouseClicks (shown, false);
}

juce::ImageButton* makeArrow (const char* id, const char* picture, const juce::String& tooltip)
{
    // The arrow starts fully transparent and without a parent, listener or bounds, which the
    // caller adds. Refusing keyboard focus keeps the shortcuts with the document view when an
    // arrow is clicked.
    auto* b = new juce::ImageButton (id);
    b->setComponentID (id);
    const auto image = art (picture);
    b->setImages (true, true, true, image, 1.0f, {}, image, 1.0f, {}, image, 1.0f, {});
    b->setAlpha (0.0f);
    b->setMouseClickGrabsKeyboardFocus (false);
    b->setWantsKeyboardFocus (false);
    b->setTooltip (tooltip);
    return b;
}
} // namespace

//==============================================================================
juce::Component* GenericAppComponentLayers::findControl (const juce::String& id) const
{
    // The search covers direct children first and then the top bar's direct children, nothing
    // deeper. A control inside the effect column, such as randomizeEffectButton, is not found this
    // way and needs its own lookup. The result is null for a control this variant of the frame did
    // not build.
    if (auto* c = findChildWithID (id))
        return c;
    if (topBar != nullptr)
        if (auto* c = topBar->findChildWithID (id))
            return c;
    return nullptr;
}

juce::Component* GenericAppComponentLayers::getProductsButton()
{
    return findControl ("productsButton");
}

juce::Component* GenericAppComponentLayers::getNewsButton()
{
    return newsButton;
}

// Builds the frame once, in the order the bounds expressions refer to each other: top bar, preset
// panel, effect column, tool bars, then the document view, which depends on all of them. The
// component ids are part of the layout, since expressions name siblings by id; renaming one means
// changing the expressions too. Controls start disabled and setMainControlsEnabled turns them on.
void GenericAppComponentLayers::buildMainUI()
{
    setSize (1024, 768);
    auto* settings = getUserSettings();
    settings->setValue ("freshProject", true);
    settings->saveIfNeeded();

    if (settings->getBoolValue ("showToolTips", true))
        showTooltips();
    else
        hideTooltips();

    // Top bar and its shadow.
    topBar = new SxColorComponent();
    topBar->setComponentID ("topBar");
    topBar->setName ("topBar");
    topBar->setColour (0x414141ff);
    sx::addAndMakeVisible (*this, topBar);
    sx::setBounds (*topBar, "0, 0, left+parent.width, top+33");
    // The height is read after the bounds are set and then pasted into later expressions as plain
    // text, 33 here. Those expressions do not follow a later change of the bar's height, whereas
    // the ones that name topBar.height do.
    const int barHeight = topBar->getHeight();
    const auto barText = juce::String (barHeight);

    topBarShadow = new juce::ImageComponent ("topBarShadow");
    topBarShadow->setComponentID ("topBarShadow");
    topBarShadow->setImage (art ("topBarShadow"), juce::RectanglePlacement::stretchToFit);
    sx::addAndMakeVisible (*this, topBarShadow);
    sx::setBounds (*topBarShadow, "0, " + barText + ", topBar.width, top+8");
    topBarShadow->toBehind (topBar);
    topBarShadow->setEnabled (false);
    topBarShadow->setInterceptsMouseClicks (false, false);

    // Top-bar controls.
    const bool standalone = ! isHostSession();
    // In a host session the helper returns the button without parent or bounds, and it is then
    // added hidden, so findControl still reaches it.
    auto* getPhoto = addTopBarImageButton ("getPhotoButton", "topBarGetPhoto", "16, 1, left + 50, top + 30",
                                           "Load a photo from your hard drive. ", standalone);
    if (! standalone)
        topBar->addChildComponent (getPhoto); // kept for the commands, never shown
    addSavePhotoButton();

    // The standalone editing buttons share a 62 px pitch. At a width of 1024 the common term is
    // (1024 - 256 - 130) / 2 = 319, which puts crop at 296, undo at 358, zoom in at 420, pan at
    // 482, zoom out at 544, redo at 606 and original at 668. A new button needs a slot in that
    // row.
    if (standalone && showsCropButton())
        addTopBarImageButton ("cropButton", "topBarCrop",
                              "(parent.width - 256 - 130)/2 - 188 + 165, 1, left + 50, top + 30",
                              "Cut off unwanted areas around the image.", true)
            ->setEnabled (false);
    addTopBarImageButton ("undoButton", "topBarUndo",
                          "(parent.width - 256 - 130)/2 - 146 + 165 + 20, 1, left + 50, top + 30", "Undo the last edit",
                          true);
    auto* zoomIn = addTopBarImageButton ("zoomInButton", "topBarZoomIn",
                                         "(parent.width - 256 - 130)/2 - 104 + 165 + 40, 1, left + 50, top + 30",
                                         "Zoom in to examine small details.", true);
    auto* zoomOut = addTopBarImageButton ("zoomOutButton", "topBarZoomOut",
                                          "(parent.width - 256 - 130)/2 - 20 + 165 + 80, 1, left + 50, top + 30",
                                          "Zoom Out to view a larger proportion of your image.", true);
    // The view zooms; the main component only hears of it.
    for (auto* z : { zoomIn, zoomOut })
        if (document != nullptr)
        {
            // The helper has already registered this component, so it is taken off before the
            // document is added. Without a document the buttons keep reporting here, where
            // controlChanged has no case for them and ignores the click.
            z->removeListener (this);
            z->addListener (document.get());
        }
    addTopBarImageButton ("redoButton", "topBarRedo",
                          "(parent.width - 256 - 130)/2 + 22 + 165 + 100, 1, left + 50, top + 30",
                          "Redo the last edit that was undone.", true);
    if (showsOriginalButton())
    {
        auto* original = dynamic_cast<SxMainMenuButton*> (addTopBarImageButton (
            "originalButton", "topBarOriginal", "(parent.width - 256 - 130)/2 + 64 + 165 + 120, 1, left + 50, top + 30",
            "Hold down to view the original image for a quick comparison.", true));
        // Acts while held: press and release both reach controlChanged.
        original->removeListener (this);
        original->pressAndHold = true;
    }
    // With a randomize name the randomize control is a wide text button left of info; without one
    // it is a picture button at the far right, so info and products move left. At a width of 1024
    // the first case gives randomize 714, info 898, products 956, and the second gives info 844,
    // products 898, randomize 956.
    const bool image = getTopBarImageName().isNotEmpty();
    addTopBarImageButton (
        "infoButton", "topBarInfo",
        image ? "parent.width - 126, 1, left + 50, top + 30" : "parent.width - 180, 1, left + 50, top + 30",
        "Opens the Info Page for this product. Internet connection required to view Info Page using web "
        "browser.",
        true);
    addTopBarImageButton ("productsButton", "topBarProducts",
                          image ? "parent.width - 68, 1, left + 50, top + 30"
                                : "parent.width - 126, 1, left + 50, top + 30",
                          "Takes you to our website.", true);

    newsButton = new SxNotifyButton ("newsButton", art ("topBarNews"), "Shows the Latest News.");
    newsButton->setComponentID ("newsButton");
    newsButton->addListener (this);
    // Added but not shown: setNotifyButtonState makes it visible once there is a news count other
    // than zero.
    topBar->addChildComponent (newsButton);
    // Each case places the 50 px button just left of the leftmost button its variant adds. In the
    // compact bar it ends at width - 568, 6 px before the New button at width - 562; in the plain
    // bar it ends at width - 184, 4 px before info. Moving any of those buttons means moving this
    // one.
    sx::setBounds (*newsButton, usesCompactTopBar()                 ? "parent.width - 618, 1, left + 50, top + 30"
                                : getTopBarTitle().isNotEmpty()     ? "parent.width - 542, 1, left + 50, top + 30"
                                : image                             ? "parent.width - 366, 1, left + 50, top + 30"
                                                                    : "parent.width - 234, 1, left + 50, top + 30");
    const juce::String randomizeTip = "Randomizes the Styles. This feature creates thousands of variations by "
                                      "switching 'Styles' and adjusting their settings.";
    // Both kinds carry the same id, so controlChanged and the hint glows work without knowing
    // which was built.
    auto* randomize = image ? addTopBarTextButton ("randomizeButton", getTopBarImageName(), 8,
                                                   "parent.width - 310, 5, left + 170, top + 24", randomizeTip)
                            : addTopBarImageButton ("randomizeButton", "topBarRandomize",
                                                    "parent.width - 68, 1, left + 50, top + 30", randomizeTip, true);
    // Hidden rather than left out, so lookups by id still succeed. The hint glows test visibility
    // and stay away when this button is hidden.
    if (usesUserPresetFolders() && ! showsRandomizeControl())
        randomize->setVisible (false);
    if (usesCompactTopBar())
        addTopBarTextButton (
            "newRecipeButton", "New", 8, "parent.width - 562, 5, left + 70, top + 24",
            "Mixes a base and an overlay with fresh stroke seeds, keeping the overlay's assigned blend "
            "amount.");
    if (getTopBarTitle().isNotEmpty())
        addTopBarTextButton ("randomizeSpecialButton", getTopBarTitle(), 8,
                             "parent.width - 486, 5, left + 170, top + 24",
                             "Randomly combines bottom and top recipes using their saved stroke seeds.");

    // The editing buttons centred over the picture.
    if (usesLayerPanelSwitch())
    {
        // The extra offset shifts the whole row. At a width of 1024 the base is 512 - 25 = 487, so
        // with 140 the crop button lands at 307 and the others follow every 60 px up to original
        // at 607; with 200 all of them sit one slot further right.
        const juce::String n = hasManualRedraw() ? "200" : "140";
        const std::pair<const char*, const char*> centred[] = {
            { "cropButton", "(parent.width / 2 - 25) - 320 + " },  { "zoomInButton", "(parent.width / 2 - 25) - 260 + " },
            { "undoButton", "(parent.width / 2 - 25) - 200 + " },  { "redoButton", "(parent.width / 2 - 25) - 140 + " },
            { "zoomOutButton", "(parent.width / 2 - 25) - 80 + " }, { "originalButton", "(parent.width / 2 - 25) - 20 + " }
        };
        // These bounds replace the ones given when the buttons were made. Buttons that this
        // variant or session does not have are skipped.
        for (auto& [id, prefix] : centred)
            if (auto* c = topBar->findChildWithID (id))
                sx::setBounds (*c, juce::String (prefix) + n + ", 1, left + 50, top + 30");
    }

    // Preset panel.
    if (presetManager == nullptr)
        presetManager = std::make_unique<PresetManagerCategory>();
    presetManager->callback = this;
    presetManager->setName ("presetControlComponent");
    sx::addAndMakeVisible (*this, presetManager.get());
    if (getPresetDockOption())
        presetManager->createDock(); // the dock is laid out, the panel follows it
    // The id goes to the component that is really laid out, dock or panel, because the column and
    // the document view take their lower edge from presetControlComponent.top.
    auto* presetShown = presetManager->getDisplayComponent();
    presetShown->setComponentID ("presetControlComponent");
    presetShown->setName ("presetControlComponent");
    const bool tall = layerGroups.size() >= 2 && ! isExchangeHost();
    const juce::String right = usesAlternateLayout() ? "left + parent.width - 256" : "left + parent.width";
    // The top edge is the window's lower edge, so the panel starts out of sight and the column and
    // view initially reach the bottom. Its height is 185 px with two or more groups outside an
    // exchange host, otherwise 155 px. In the alternate layout it stops 256 px short of the right
    // edge to leave room for the column.
    sx::setBounds (*presetShown, "0, parent.height, " + right + (tall ? ", top + 185" : ", top + 155"));
    presetManager->buildContent();
    // The title and group are set only when there is a choice of groups. The range test protects
    // the index into layerGroups below, as selectedGroup may not match the groups present.
    if (layerGroups.size() >= 2 && juce::isPositiveAndBelow (selectedGroup, (int) layerGroups.size()))
    {
        presetManager->setPanelTitle (layerGroups[(size_t) selectedGroup].name);
        presetManager->showApplication (selectedGroup);
    }

    // Effect-controls column, outside the right edge until opened.
    effectControls = new SxColorComponent();
    effectControls->setColour (0x343434ff);
    effectControls->setComponentID ("effectControlComponent");
    effectControls->setName ("effectControlComponent");
    sx::addAndMakeVisible (*this, effectControls);
    sx::setBounds (*effectControls, usesAlternateLayout() ? "parent.width, topBar.height, left + 256, parent.height"
                                                          : columnClosed);
    auto* strip = new SxColorComponent();
    strip->setColour (0x4d4d4dff);
    effectControls->addAndMakeVisible (strip);
    strip->setBounds ("0,0,parent.width, 30");
    // Size changes of the column arrive in componentMovedOrResized, which lays out the splitter
    // again. destroyMainInterface removes this listener.
    effectControls->addComponentListener (this);

    tabSegmentController = new SxTabSegmentController();
    mainTabController = new SxMainTabController();
    // The tab bar and the page controller point at each other, so both must exist before either is
    // linked and neither can be replaced alone.
    mainTabController->tabBar = tabSegmentController;
    tabSegmentController->owner = mainTabController;

    if (usesUserPresetFolders())
    {
        if (layerController == nullptr)
            layerController = std::make_unique<LayerController>();
        layerController->delegate = this;
        layerController->layerManager = layerManager.get();
        layerController->setComponentID ("layerContainer");
        layerController->setName ("layerContainer");
        effectControls->addAndMakeVisible (layerController.get());
        // Starting halves only. In a column 600 px high the layer list takes 0 to 296, the
        // splitter 296 to 304 and the lower area 304 to 600. layOutSplitter later drops these
        // expressions and places the three by the stored proportions.
        sx::setBounds (*layerController, "0, 0, parent.width, parent.height/2 - 4");
        layerController->updateComponent();

        // This area shares the column's id one level further down. findControl looks only at
        // direct children of the frame, so there it still yields the column itself.
        lowerEffectArea = new SxComponent ("effectControlComponent");
        lowerEffectArea->setComponentID ("effectControlComponent");
        effectControls->addAndMakeVisible (lowerEffectArea);
        lowerEffectArea->setBounds ("0, parent.height/2 + 4, left + parent.width, parent.height");

        auto* titleBar = new SxColorComponent();
        titleBar->setComponentID ("effectTabSegmentTitleBar");
        titleBar->setColour (0x4d4d4dff);
        lowerEffectArea->addAndMakeVisible (titleBar);
        titleBar->setBounds ("0,0,parent.width,30");
        tabSegmentController->centred = false;
        lowerEffectArea->addAndMakeVisible (tabSegmentController);
        tabSegmentController->setBounds ("62, 0, left + parent.width - 62, 30");

        titleLabel = new SxLabel ({}, {});
        titleLabel->setFont (juce::Font (14.0f));
        titleLabel->setColour (juce::Label::textColourId, juce::Colours::white);
        titleLabel->setText ("ADJUST", juce::dontSendNotification);
        lowerEffectArea->addAndMakeVisible (titleLabel);
        sx::setBounds (*titleLabel, "2,3, 300, top + 23");

        randomizeEffectButton = new juce::ImageButton ("randomizeEffectButton");
        randomizeEffectButton->setComponentID ("randomizeEffectButton");
        const auto normal = art ("randomizeEffect"), down = art ("randomizeEffectDown");
        randomizeEffectButton->setImages (true, true, true, normal, 1.0f, {}, normal, 1.0f, {}, down, 1.0f, {});
        randomizeEffectButton->setTooltip (
            "Randomizes the settings. This feature keeps the chosen 'Style' and varies the adjust settings.");
        randomizeEffectButton->addListener (this);
        lowerEffectArea->addAndMakeVisible (randomizeEffectButton);
        sx::setBounds (*randomizeEffectButton, "parent.width - 50, -7, left + 44, top + 44");
        if (juce::isPositiveAndBelow (selectedGroup, (int) layerGroups.size())
            && layerGroups[(size_t) selectedGroup].prototypes.size() == 1)
            randomizeEffectButton->setVisible (false);

        lowerEffectArea->addAndMakeVisible (mainTabController);
        mainTabController->setBounds ("0, 35, left + parent.width, parent.height");

        splitterBar = new GenericAppComponentStretchableLayoutResizerBar (&splitterLayout, 1, this);
        splitterBar->setComponentID ("splitterBar");
        effectControls->addAndMakeVisible (splitterBar);
        sx::setBounds (*splitterBar, "0, parent.height / 2 -4, parent.width, top + 8");
        // Arguments are minimum, maximum and preferred size, where a negative number is a share of
        // the whole: each pane keeps between 25% and 80% of the column. The stored values are
        // negative shares too, as layOutSplitter writes them, so they can be passed back
        // unchanged. The item indices must match the order of the array in layOutSplitter.
        splitterLayout.setItemLayout (0, -0.25, -0.8, settings->getDoubleValue ("layerSplitterBarSize", -0.25));
        // Positive sizes are pixels, so the bar keeps 8 px whatever the height of the column.
        splitterLayout.setItemLayout (1, 8, 8, 8);
        splitterLayout.setItemLayout (2, -0.25, -0.8, settings->getDoubleValue ("controlSplitterBarSize", -0.75));
    }
    else
    {
        titleLabel = new SxLabel ({}, {});
        titleLabel->setFont (juce::Font (13.0f));
        titleLabel->setColour (juce::Label::textColourId, juce::Colours::white);
        strip->addAndMakeVisible (titleLabel);
        sx::setBounds (*titleLabel, "0,5, parent.width, top + 23");
        strip->addAndMakeVisible (tabSegmentController);
        tabSegmentController->setBounds ("40, 0, parent.width, parent.height");
        mainTabController->setComponentID ("effectControlComponent");
        effectControls->addAndMakeVisible (mainTabController);
        mainTabController->setBounds ("0, 30, left + parent.width, parent.height");
    }

    // The arrows that slide the column.
    arrowRightButton = makeArrow ("arrowRightButton", "columnArrowRight", "Click to hide the Adjust Tab.");
    arrowRightButton->addListener (this);
    sx::addAndMakeVisible (*this, arrowRightButton);
    sx::setBounds (*arrowRightButton, rightArrowBounds);
    leftArrowButton = makeArrow ("leftArrowButton", "columnArrowLeft", "Click to show the Adjust Tab.");
    leftArrowButton->addListener (this);
    leftArrowButton->setEnabled (true);
    sx::addAndMakeVisible (*this, leftArrowButton);
    sx::setBounds (*leftArrowButton, leftArrowBounds);
    // The column and arrows were added after the preset panel and would otherwise lie above it.
    // The false keeps it from taking the keyboard focus.
    presetManager->toFront (false);

    // Sub tool bar and the tool strip.
    subToolBar = new SxColorComponent();
    subToolBar->setComponentID ("subToolBarComp");
    subToolBar->setColour (0x4d4d4dff);
    sx::addAndMakeVisible (*this, subToolBar);
    subToolBar->toBehind (topBar);
    toolControlsHolder = new SxComponent ("subToolInsideControlComponent");
    toolControlsHolder->setComponentID ("subToolInsideControlComponent");
    sx::addAndMakeVisible (*this, toolControlsHolder);
    toolControlsHolder->toBehind (topBar);
    if (usesLayerPanelSwitch())
    {
        sx::setBounds (*subToolBar, "0, " + barText + ", effectControlComponent.left, top+30");
        sx::setBounds (*toolControlsHolder, "50, " + barText + ", left + effectControlComponent.left - left, top+30");
        toolTabController = new SxToolTabController (layerManager.get());
        toolControlsHolder->addAndMakeVisible (toolTabController);
        toolTabController->setBounds ("4, 0, left + parent.width, top + parent.height");
    }
    else
    {
        // Without the tool strip this bar lies at 0 to 30, behind the 33 px top bar, and serves
        // mainly as the reference for the view's top edge. The tool holder then floats over the
        // view at 34 to 63. In the other variant both start at the top bar's lower edge and the
        // view begins at 63.
        sx::setBounds (*subToolBar, "0, 0, effectControlComponent.left, top+30");
        sx::setBounds (*toolControlsHolder, "0, 1+" + barText + ", left + effectControlComponent.left - left, top+29");
    }

    // The document view between the bars and the column.
    if (document != nullptr)
    {
        // Index 0 puts the view at the back, so the bars, the tool holder and the column stay
        // above it.
        sx::addAndMakeVisible (*this, document.get(), 0);
        // The extra pixel on the right and at the bottom tucks the view under its neighbours so
        // that no gap shows. With an open column at 768 the view ends at 769, and it widens when
        // the column slides out.
        sx::setBounds (*document, "0, subToolBarComp.height + subToolBarComp.top, left + effectControlComponent.left - "
                                  "left + 1, top + presetControlComponent.top - top + 1");
    }
    // The view and bars have been stacked since the shadow was placed, so it is raised again to
    // fall over them. It ignores the mouse and does not block what lies below.
    topBarShadow->toFront (false);
    presetManager->hideExpandTab();

    // News and notices: invisible helpers.
    notificationController = new SxAdvertisementClass();
    notificationController->callback = this;
    sx::addAndMakeVisible (*this, notificationController);
    sx::setBounds (*notificationController, "0, 0, 0, 0");
    newsController = new SxNewsController();
    newsController->callback = this;
    sx::addAndMakeVisible (*this, newsController);
    sx::setBounds (*newsController, "0, 0, 0, 0");
    refreshNews();

    // The pan tool: in the tool list, in the top bar only without the tool strip.
    if (panTool != nullptr)
    {
        panTool->setComponentID ("panTool");
        panTool->setTooltip ("Use this to move the image within the app.");
        if (! usesLayerPanelSwitch())
        {
            // This fills the slot left free between zoom in at 420 and zoom out at 544, at a width
            // of 1024.
            sx::addAndMakeVisible (*topBar, panTool.get());
            sx::setBounds (*panTool, "(parent.width - 256 - 130)/2 - 62 + 165 + 60, 1, left + 50, top + 30");
        }
        toolList.addIfNotAlreadyThere (panTool.get());
    }

    // The column opens as the user left it.
    if (settings->getBoolValue ("effectControlComponentOpened", true))
    {
        // Replaces the closed position at once, without a slide. The setting is written by the
        // arrow handling in controlChanged and counts as open when it was never stored.
        sx::setBounds (*effectControls, columnOpen);
        setArrowShown (arrowRightButton, true);
        setArrowShown (leftArrowButton, false);
    }
    else
    {
        setArrowShown (arrowRightButton, false);
        setArrowShown (leftArrowButton, true);
        // makeArrow leaves the arrow transparent. No fade runs on this path, so the alpha must be
        // set here or the closed column would offer no visible way back.
        leftArrowButton->setAlpha (1.0f);
    }

    setActiveTool (panTool.get());
    disableMainControls();
    grabKeyboardFocus();
    if (document != nullptr && document->isShowing())
        document->grabKeyboardFocus();
    // The focus is asked for a second time after 600 ms, in handleInterfaceTimer, because the view
    // may not be showing yet while the interface is being built.
    startTimer (9000, 600);
    // Everything the splitter needs now exists, so this call places the three column parts from
    // their stored proportions for the first time.
    resized();
    onBuildComplete();
}

// Creates a picture button whose clicks reach controlChanged under the given id. When inTopBar is
// false the bounds are ignored and the caller must give the button a parent.
juce::Button* GenericAppComponentLayers::addTopBarImageButton (const char* id, const char* picture,
                                                               const juce::String& bounds, const juce::String& tooltip,
                                                               bool inTopBar)
{
    auto* b = new SxMainMenuButton (id, art (picture), tooltip);
    b->setComponentID (id);
    b->addListener (this);
    if (inTopBar)
    {
        sx::addAndMakeVisible (*topBar, b);
        sx::setBounds (*b, bounds);
    }
    return b;
}

// The text counterpart of addTopBarImageButton. It is always placed in the bar, and controlChanged
// sees no difference between the two kinds.
juce::Button* GenericAppComponentLayers::addTopBarTextButton (const char* id, const juce::String& label, int style,
                                                              const juce::String& bounds, const juce::String& tooltip)
{
    auto* b = new SxRoundRectangleButton (id, label, tooltip, style, 0xd4c34fff, 0x818181ff, 0x272727ff, 0x313131ff);
    b->setComponentID (id);
    b->addListener (this);
    sx::addAndMakeVisible (*topBar, b);
    sx::setBounds (*b, bounds);
    return b;
}

void GenericAppComponentLayers::addSavePhotoButton()
{
    // Every branch uses the id savePhotoButton, so the handler decides from the session, not from
    // the button, what a click does. The text button spans 15 to 145 and covers the places of both
    // standalone buttons, open at 16 and save at 82; that is why the open button must not be
    // visible in a session.
    const int kind = getHostKind();
    const juce::String applyBounds = "15, 5, left + 130, top + 24";
    // Tested before the numbered kinds, so an exchange host gets this wording whatever number
    // getHostKind returns.
    if (isExchangeHost())
        addTopBarTextButton ("savePhotoButton", "Apply to Photo", 0, applyBounds, "Apply your image back to Host.");
    else if (kind == 4)
        addTopBarTextButton ("savePhotoButton", "Apply to Photo", 1, applyBounds,
                             "Apply your image back to Lightroom.");
    else if (kind == 3)
        addTopBarTextButton ("savePhotoButton", "Apply to Photo", 1, applyBounds, "Apply your image back to Aperture.");
    else if (kind == 8)
        addTopBarTextButton ("savePhotoButton", "Apply to Photo", 1, applyBounds, "Apply your image back to Photos.");
    else
        addTopBarImageButton ("savePhotoButton", "topBarSavePhoto", "82, 1, left + 50, top + 30",
                              "Save your image to your hard drive.", true);
}

void GenericAppComponentLayers::setupPhotosSession()
{
    // Read before the kind is overwritten; afterwards it could no longer tell a first call from a
    // repeated one, and each repeat would rebuild the button.
    const bool wasPhotos = getHostKind() == 8;
    setHostKind (8);
    if (wasPhotos || topBar == nullptr)
        return; // the build makes the session's bar itself
    // The files arrive after the standalone bar was built. The apply writes
    // over the handed-over photo, so the bar says so, and like every host
    // session's it offers no other photo and no crop.
    if (auto* getPhoto = findControl ("getPhotoButton"))
        getPhoto->setVisible (false);
    // Deleting a component also takes it out of its parent, and deleting null does nothing, so a
    // bar without a crop button is fine. The old save button has to go before the new one is
    // added, otherwise two children would share the id and findControl would return the first.
    delete findControl ("cropButton");
    delete findControl ("savePhotoButton");
    addSavePhotoButton();
    // A new button starts enabled, so it must take over the current state or it could be clicked
    // while the other controls are off.
    if (auto* apply = findControl ("savePhotoButton"))
        apply->setEnabled (controlsEnabled);
    mainMenuItemsChanged();
}

void GenericAppComponentLayers::onBuildComplete()
{
    onBeforeTooltips();
    const std::pair<const char*, const char*> tips[] = {
        { "getPhotoButton", "Load a photo or project" },
        { "savePhotoButton", "Save your image or project" },
        { "cropButton", "Cut out an area of your image hiding the rest" },
        { "zoomInButton", "Zoom in to examine small details : keyboard (+)" },
        { "zoomOutButton", "Zoom Out to view a larger proportion of your image : keyboard (-)" },
        { "redoButton", "Redo the last edit that was undone" },
        { "originalButton", "Hold down to view the original image for a quick comparison" },
        { "infoButton", "Opens up the Product Tips dialog" },
        { "productsButton", "Takes you to our website" },
        { "leftArrowButton", "Click to hide/show layers and settings" },
    };
    // These texts replace the ones given during the build. A control that does not exist yields
    // null, the cast of null is null again, and the entry is skipped, so the list may name buttons
    // that a session lacks.
    for (auto& [id, text] : tips)
        if (auto* client = dynamic_cast<juce::SettableTooltipClient*> (findControl (id)))
            client->setTooltip (text);
    if (panTool != nullptr)
        panTool->setTooltip ("Move your image within the app (spacebar)");
}

// Takes the interface apart in dependency order: open boxes first, then the members that sit among
// the children, then listeners and tools. It relies on the exchange and reset calls leaving null
// behind, so closing paths that run later find nothing to release twice.
void GenericAppComponentLayers::destroyMainInterface()
{
    closeShareMenu();
    if (cropCallOut != nullptr)
    {
        // Cutting the client first stops the closing box from calling controlChanged, which would
        // queue the box and the panel for deletion while they are being deleted here.
        cropCallOut->client = nullptr;
        if (cropCallOut->isCurrentlyModal (false))
            cropCallOut->exitModalState (0);
        // The box was built around a reference to cropPanel, so it goes before the panel.
        cropCallOut.reset();
    }
    delete std::exchange (cropPanel, nullptr);
    if (auto* source = std::exchange (cropSource, nullptr))
        source->decRef();
    shareCallOut.reset();
    // Owned here: out of the children before the column deletes its own.
    for (juce::Component* owned : { static_cast<juce::Component*> (layerController.get()),
                                    static_cast<juce::Component*> (presetManager.get()),
                                    static_cast<juce::Component*> (panTool.get()),
                                    static_cast<juce::Component*> (placementTool.get()) })
        if (owned != nullptr)
            if (auto* parent = owned->getParentComponent())
                parent->removeChildComponent (owned);
    if (effectControls != nullptr)
        effectControls->removeComponentListener (this);
    if (activeTool != nullptr && activeTool == placementTool.get())
        clearActiveTool();
    toolList.clear();
    tooltipWindow.reset();
}

void GenericAppComponentLayers::showTooltips()
{
    // Both the user's setting and an existing window stop the call, so it can be repeated without
    // stacking tooltip windows. The 800 is the delay in milliseconds before a tip appears.
    if (! getUserSettings()->getBoolValue ("showToolTips", true) || tooltipWindow != nullptr)
        return;
    tooltipWindow = std::make_unique<juce::TooltipWindow> (nullptr, 800);
    tooltipWindow->setLookAndFeel (mainLookAndFeel.get());
}

void GenericAppComponentLayers::hideTooltips()
{
    tooltipWindow.reset();
}

//==============================================================================
void GenericAppComponentLayers::resized()
{
    if (document != nullptr && topBar == nullptr)
        document->setBounds (getLocalBounds()); // before the interface is built
    if (usesUserPresetFolders() && effectControls != nullptr && lowerEffectArea != nullptr && layerController != nullptr
        && splitterBar != nullptr)
        layOutSplitter (true);
    if (activityOverlay != nullptr && document != nullptr)
        activityOverlay->setCentrePosition (document->getLocalBounds().getCentre());
    // The first glow stands for all of them: when it is showing, placeHintGlow moves every glow
    // that exists to its button's new place.
    if (hintGlows[0] != nullptr && hintGlows[0]->isVisible() && ! hintGlows[0]->getBounds().isEmpty())
        placeHintGlow();
}

// Divides the column between the layer list, the bar and the lower area. With store set, as from
// resized, the resulting shares are written to the settings; componentMovedOrResized passes false
// and only places the parts. Variants without a splitter leave at the first check.
void GenericAppComponentLayers::layOutSplitter (bool store)
{
    if (effectControls == nullptr || layerController == nullptr || splitterBar == nullptr || lowerEffectArea == nullptr)
        return;
    juce::Component* items[] = { layerController.get(), splitterBar, lowerEffectArea };
    // The layout manager places them; expressions would fight it.
    for (auto* c : items)
        sx::setPositioner (*c, nullptr);
    // Vertically, each item as wide as the column.
    splitterLayout.layOutComponents (items, 3, 0, 0, effectControls->getWidth(), effectControls->getHeight(), true,
                                     true);
    if (! store)
        return;
    auto* settings = getUserSettings();
    // The share is negative, which is the form setItemLayout reads as a proportion. A layer list
    // of 150 px in a column 600 px high is stored as -0.25. Item 1, the bar, has a fixed size and
    // needs no setting.
    settings->setValue ("layerSplitterBarSize", (float) splitterLayout.getItemCurrentRelativeSize (0));
    settings->setValue ("controlSplitterBarSize", (float) splitterLayout.getItemCurrentRelativeSize (2));
}

void GenericAppComponentLayers::componentMovedOrResized (juce::Component& component, bool, bool wasResized)
{
    // A slide only moves the column and is ignored. A change of size must be handled, because the
    // parts lost their expressions in layOutSplitter and no longer follow the column by
    // themselves.
    if (component.getComponentID() == "effectControlComponent" && wasResized)
        layOutSplitter (false);
}

//==============================================================================
void GenericAppComponentLayers::setMainControlsEnabled (bool enabled)
{
    if (topBar == nullptr)
        return;
    // The open button is switched on here but never off, and it is not in mainControlIds. With
    // everything else disabled the user can still load a photo.
    if (enabled)
        if (auto* getPhoto = findControl ("getPhotoButton"))
            getPhoto->setEnabled (true);
    for (auto* id : mainControlIds)
    {
        // findControl does not look inside the column, so the randomize button of the lower area
        // is looked up separately. Ids without a control are passed over.
        auto* c = findControl (id);
        if (c == nullptr && lowerEffectArea != nullptr)
            c = lowerEffectArea->findChildWithID (id);
        if (c != nullptr)
            c->setEnabled (enabled);
    }
    if (presetManager != nullptr)
        presetManager->setEnabled (enabled);
    if (toolTabController != nullptr)
        toolTabController->setEnabled (enabled);
}

void GenericAppComponentLayers::showModalOverlay (juce::Component* c, bool alertSound)
{
    if (presetManager != nullptr)
        presetManager->slideOut (c);
    GenericAppComponent::showModalOverlay (c, alertSound);
}

void GenericAppComponentLayers::beginPanelMode (juce::Component* panel)
{
    if (presetManager != nullptr)
        presetManager->slideOut (panel);
    GenericAppComponent::beginPanelMode (panel);
    // The image list is switched off after the base class has entered the panel mode and comes
    // back in endPanelMode after the base class has left it. The two calls must be paired, or the
    // list stays disabled.
    if (presetManager != nullptr && presetManager->getImageList() != nullptr)
        presetManager->getImageList()->setEnabled (false);
}

void GenericAppComponentLayers::endPanelMode()
{
    GenericAppComponent::endPanelMode();
    if (presetManager != nullptr && presetManager->getImageList() != nullptr)
        presetManager->getImageList()->setEnabled (true);
}

//==============================================================================
void GenericAppComponentLayers::controlChanged (juce::Component* control)
{
    // This must come first. The lookups and box pointers below may be null, and a null control
    // would compare equal to them and run a branch meant for a real one.
    if (control == nullptr)
        return;

    // 1-3: compared by identity.
    if (control == findControl ("cropButton"))
    {
        openCrop();
        return;
    }
    if (cropPanel != nullptr && control == cropPanel->getApplyButton())
    {
        // The crop starts the look again: unsaved work is asked about first.
        askToSaveBefore ("cropping", [self = juce::Component::SafePointer<GenericAppComponentLayers> (this)] {
            // The answer to the question may come after this component has been deleted; the safe
            // pointer is then null and nothing happens.
            if (self != nullptr)
                self->applyCrop();
        });
        return;
    }
    if (control == cropCallOut.get())
    {
        // After an applied crop the source has already been released and is null, and after a
        // dismissal it is still held. Exchanging it for null covers both without releasing twice.
        if (auto* source = std::exchange (cropSource, nullptr))
            source->decRef();
        if (auto* panel = std::exchange (cropPanel, nullptr))
            sx::deleteAsync (panel);
        // The box is the caller at this point, so it may only be deleted once this call has
        // returned. Releasing the pointer now lets openCrop open a new box straight away.
        sx::deleteAsync (cropCallOut.release());
        return;
    }
    if (control == shareCallOut.get())
    {
        // Dismissed by a click outside: cleared like any other closing, so the
        // next opening lists the applications found by then.
        if (shareController != nullptr)
        {
            // The controller is kept for the next opening while the box is thrown away, so it has
            // to leave the box first.
            if (shareController->getParentComponent() == shareCallOut.get())
                shareCallOut->removeChildComponent (shareController.get());
            shareController->clearItems();
        }
        sx::deleteAsync (shareCallOut.release());
        return;
    }

    // Controls that were given only a name can be matched below as well.
    const auto id = control->getComponentID().isNotEmpty() ? control->getComponentID() : control->getName();

    // The layered frame's own cases first.
    if (id == "savePhotoButton" && ! isHostSession())
    {
        // In a host session the same id passes this test by and reaches the later branch, which
        // calls savePhoto directly without a menu.
        showPhotoMenu (control);
        return;
    }
    if (id == "infoButton" && usesInfoButton())
    {
        onInfoButton();
        return;
    }

    if (id == "randomizeEffectButton")
    {
        randomizeEffect();
    }
    else if (id == "getPhotoButton" && usesProjects() && ! isHostSession())
    {
        // The choice comes back through popoverItemSelected, which recognises the popover by this
        // name and the entry by its position: 0 opens an image, 1 a project. Reordering the
        // entries changes their meaning.
        auto* box = new SxPopoverComboBox ("openProjectImageComboBox", 100, 150, true);
        box->callback = this;
        box->addItem ("Open Image", 14, juce::Colour (250, 250, 250));
        box->addItem ("Open Project", 14, juce::Colour (250, 250, 250));
        box->showPopover (control);
    }
    else if (id == "getPhotoButton")
    {
        // Outside the click: the open panel runs its own loop.
        juce::Component::SafePointer<GenericAppComponentLayers> safe (this);
        juce::MessageManager::callAsync ([safe] {
            if (safe != nullptr)
                safe->getPhoto();
        });
    }
    else if (id == "arrowRightButton" || id == "leftArrowButton")
    {
        // The target is worked out from the current position, so a click during a slide is
        // dropped. Hiding moves the column from 768 to 1024; started again halfway, at 896, it
        // would aim at 1152.
        if (effectControls == nullptr || animator->isAnimating (effectControls))
            return;
        const bool hide = id == "arrowRightButton";
        const auto b = effectControls->getBounds();
        // The expression is removed so that it does not pull the column back during the slide.
        // Timers 100 and 101, set to the same 150 ms, put the matching expression back; without
        // them the column would stop following the window's size.
        sx::setPositioner (*effectControls, nullptr);
        animator->animateComponent (effectControls, b.withX (hide ? b.getX() + b.getWidth() : b.getX() - b.getWidth()),
                                    1.0f, 150, false, hide ? 0 : 1, 0.5, 0.5);
        auto* settings = getUserSettings();
        settings->setValue ("effectControlComponentOpened", ! hide);
        settings->saveIfNeeded();
        if (hide)
        {
            animator->fadeOut (arrowRightButton, 150);
            sx::setBounds (*arrowRightButton, rightArrowBounds);
            startTimer (100, 150);
            setArrowShown (arrowRightButton, false);
        }
        else
        {
            sx::setBounds (*arrowRightButton, rightArrowBounds);
            startTimer (101, 150);
            setArrowShown (arrowRightButton, true);
            // The left arrow disappears at once instead of fading, since the column slides over
            // its place and its title bar needs the clicks. On hiding, this arrow returns only
            // when timer 100 fires.
            leftArrowButton->setAlpha (0.0f);
            setArrowShown (leftArrowButton, false);
            sx::setBounds (*leftArrowButton, leftArrowBounds);
        }
    }
    else if ((id == "cancelPreferenceButton" || id == "savePreferenceDoneButton") && preferencePanel != nullptr)
    {
        if (animator->isAnimating (preferencePanel.get()))
            return;
        const auto b = preferencePanel->getBounds();
        sx::setPositioner (*preferencePanel, nullptr);
        // The panel moves up by its own height plus 47 px, so its lower edge ends 47 px above
        // where its top was. From y = 33 and a height of 400 it goes to -414, with the lower edge
        // at -14, out of sight.
        animator->animateComponent (preferencePanel.get(), b.withY (b.getY() - b.getHeight() - 47), 1.0f, 300, false, 9,
                                    0.5, 0.5);
        startTimer (601, 300);
    }
    else if (id == "savePhotoButton")
    {
        savePhoto();
    }
    else if (id == "renderingModeCheckbox")
    {
        auto* settings = getUserSettings();
        // The stored value is inverted rather than read from the checkbox. Leaving manual mode
        // makes the same call as the render button, so the picture does not wait for another
        // click.
        const bool manual = ! settings->getBoolValue ("manualRedraw", false);
        settings->setValue ("manualRedraw", manual);
        settings->saveIfNeeded();
        if (auto* render = findControl ("renderButton"))
            render->setVisible (manual);
        if (! manual)
            previewRenderFinished();
    }
    else if (id == "renderButton")
    {
        previewRenderFinished();
    }
    else if (id == "originalButton")
    {
        // Only the working image is shown: no need to wait for the original.
        const auto* photo = openingPreview != nullptr ? openingPreview : originalImage;
        // The preview of a photo still being opened counts as a photo here. With neither, or with
        // an empty one, there is nothing to compare and the press is ignored.
        if (photo == nullptr || photo->getWidth() == 0 || photo->getHeight() == 0)
            return;
        // Press and release both arrive here. The original is shown only while the button is held
        // and down; the release gives false and brings the edited picture back.
        auto* held = dynamic_cast<SxMainMenuButton*> (control);
        showOriginal (held != nullptr ? held->held && held->isDown() : false);
    }
    else if (id == "newRecipeButton")
    {
        // Using any of the three randomizing buttons ends the hints for all of them.
        stopHintGlows();
        newRecipe();
    }
    else if (id == "randomizeSpecialButton")
    {
        stopHintGlows();
        randomizeSpecial();
    }
    else if (id == "randomizeButton")
    {
        stopHintGlows();
        applyRandomEffect();
    }
    else if (id == "undoButton")
    {
        undo();
    }
    else if (id == "redoButton")
    {
        redo();
    }
    else if (id == "infoButton")
    {
        if (usesInfoButton())
            onInfoButton();
        else
            openInfoPage();
    }
    else if (id == "newsButton")
    {
        if (newsController != nullptr)
            newsController->controlChanged (control);
    }
    else if (id == "productsButton")
    {
        openStorePage();
    }
}

void GenericAppComponentLayers::popoverItemSelected (SxPopoverComboBox* popover, int index)
{
    if (popover == nullptr)
        return;
    if (popover->getName() == "openProjectImageComboBox")
    {
        if (index == 1)
            openProject();
        else
            getPhoto();
    }
    else if (popover->getName() == "saveProjectImageComboBox")
    {
        // The choice only starts a timer, with 1101 for the second entry and 1100 for any other,
        // so the popover's callback returns before saving begins.
        startTimer (index == 1 ? 1101 : 1100, 100);
    }
}

void GenericAppComponentLayers::showHintGlows()
{
    if (! allowsRandomizeSlider())
        return;
    // The position in this list is also the index into hintGlows, and placeHintGlow repeats the
    // list in the same order. Both must be changed together.
    const char* ids[] = { "randomizeButton", "randomizeSpecialButton", "newRecipeButton" };
    for (size_t i = 0; i < hintGlows.size(); ++i)
    {
        auto* button = findControl (ids[i]);
        if (button == nullptr || ! button->isVisible() || button->getAlpha() <= 0.0f)
        {
            if (i == 0)
                return; // the first button decides
            continue;
        }
        if (hintGlows[i] == nullptr)
        {
            // Each glow is made on first need and then reused; stopHintGlows only hides it.
            hintGlows[i] = new SxGlobalRandomizeHintGlow();
            sx::addAndMakeVisible (*this, hintGlows[i]);
        }
        // Placed before it is shown, so a new glow does not appear at an empty position first.
        placeHintGlow();
        hintGlows[i]->setVisible (true);
        hintGlows[i]->startGlow (button);
        hintGlows[i]->startTimer (50);
        hintGlows[i]->repaint();
    }
}

void GenericAppComponentLayers::placeHintGlow()
{
    auto* first = findControl ("randomizeButton");
    if (hintGlows[0] == nullptr || first == nullptr)
        return;
    // A first button that was hidden or faded out ends all the hints, the same rule that keeps
    // showHintGlows from starting them.
    if (! first->isVisible() || first->getAlpha() <= 0.0f)
    {
        stopHintGlows();
        return;
    }
    const char* ids[] = { "randomizeButton", "randomizeSpecialButton", "newRecipeButton" };
    for (size_t i = 0; i < hintGlows.size(); ++i)
        if (auto* button = findControl (ids[i]); button != nullptr && hintGlows[i] != nullptr)
        {
            // The button's area is converted to this component's coordinates, as most buttons live
            // in the top bar, and grown by 12 px on each side: a button of 50 by 30 gets a glow of
            // 74 by 54.
            hintGlows[i]->setBounds (getLocalArea (button, button->getLocalBounds()).expanded (12));
            // Directly behind its button, or behind the bar that holds it.
            auto* sibling = button->getParentComponent() == this ? button : button->getParentComponent();
            // Stacking works only between children of the same parent. For a button in the top bar
            // the bar itself is the sibling, and a button nested deeper leaves the glow's order
            // untouched.
            if (sibling != nullptr && sibling->getParentComponent() == this)
                hintGlows[i]->toBehind (sibling);
        }
}

void GenericAppComponentLayers::stopHintGlows()
{
    stopTimer (8400);
    for (auto* glow : hintGlows)
        if (glow != nullptr)
        {
            glow->stopTimer();
            glow->stopGlow();
            glow->setVisible (false);
        }
}

void GenericAppComponentLayers::showOriginal (bool show)
{
    // The flag is set before the early returns, so it is right even when no new picture is
    // requested here.
    showingOriginal = show;
    if (show)
    {
        setDocumentImage (workingImage);
        return;
    }
    // While a render is running no second one is requested on release.
    if (layerManager == nullptr || getRunningRenderThread() != nullptr)
        return;
    previewRenderFinished();
}

void GenericAppComponentLayers::handleInterfaceTimer (int timerID)
{
    switch (timerID)
    {
        case 100:
            // A slide still under way would leave the column without its expression.
            if (effectControls != nullptr)
            {
                // Ending the animation and moving to its target first matters, because a step
                // still pending would otherwise overwrite the bounds the expression sets.
                animator->cancelAnimation (effectControls, true);
                sx::setBounds (*effectControls, columnClosed);
            }
            if (leftArrowButton != nullptr)
            {
                // The arrow is made clickable and faded in only now, when the column has left the
                // place they share.
                leftArrowButton->setVisible (true);
                setArrowShown (leftArrowButton, true);
                sx::setBounds (*leftArrowButton, leftArrowBounds);
                animator->fadeIn (leftArrowButton, 300);
            }
            break;
        case 101:
            if (effectControls != nullptr)
            {
                animator->cancelAnimation (effectControls, true);
                sx::setBounds (*effectControls, columnOpen);
            }
            break;
        case 9000:
            if (document != nullptr && document->isShowing())
                document->grabKeyboardFocus();
            break;
        default:
            break;
    }
}

//==============================================================================
//==============================================================================
void GenericAppComponentLayers::selectAll()
{
    if (usesUserPresetFolders() && layerController != nullptr)
        layerController->selectAll();
    else
        documentKeys.selectAll();
}

// Shows the controls of one layer, or none for null. Old controls are deleted before the tabs are
// cleared and the new panel is built, and controlsShown comes last, when pages and tools are in
// place.
void GenericAppComponentLayers::showLayerPanel (Layer* layer)
{
    if (layerManager == nullptr)
        return;
    // The loop starts at 1, so the controls of layer 0 are not deleted here.
    for (int i = 1; i < layerManager->getNumLayers(); ++i)
        layerManager->getLayer (i)->deleteControls();
    if (mainTabController != nullptr)
        mainTabController->clearTabs();
    if (layer == nullptr)
    {
        if (toolTabController != nullptr)
            toolTabController->rebuildTools (true, true);
        return;
    }
    layer->aboutToShowControls();
    if (titleLabel != nullptr)
        titleLabel->setText (usesUserPresetFolders() ? "ADJUST : " + layer->getDisplayName() : layer->getDisplayName(),
                             juce::dontSendNotification);
    if (mainTabController != nullptr)
    {
        // createAdjustPanel must run before getPanelPages is read, since it prepares the pages
        // that become tabs. The selected page is restored after the tabs have been laid out.
        layer->createAdjustPanel();
        for (auto* page : layer->getPanelPages())
            mainTabController->addTab (page);
        mainTabController->layoutTabs();
        mainTabController->selectTab (layer->getSelectedPanelPage(), false);
        mainTabController->layer = layer;
    }
    if (usesLayerPanelSwitch())
    {
        layer->createToolPanel();
        if (toolTabController != nullptr)
            toolTabController->rebuildTools (true, true);
    }
    else if (toolControlsHolder != nullptr)
    {
        // The holder keeps one tool panel at a time. The old one is deleted before the layer
        // creates its next panel.
        toolControlsHolder->deleteAllChildren();
        if (auto* panel = layer->createToolPanel())
        {
            toolControlsHolder->addAndMakeVisible (panel);
            const int w = panel->getWidth();
            // Centres the panel at its own width and keeps it centred when the holder changes. For
            // a panel 300 px wide in a holder of 768 the expression gives 384 - 150 = 234 to 534.
            sx::setBounds (*panel, juce::String::formatted ("((parent.width / 2) - %d), 0, left + %d, top+parent.height",
                                                            w / 2, w));
        }
    }
    layer->controlsShown();
}

// The counterpart of showLayerPanel for a layer that was just added. It leaves the other layers'
// controls alone and also marks the layer's entry in the preset panel, shows the tool bars and
// rebuilds the layer rows.
void GenericAppComponentLayers::showAddedLayerControls (Layer* layer)
{
    if (layer == nullptr || mainTabController == nullptr)
        return;
    // A replayed host action changes the stack only.
    if (hasHostActionData())
        return;
    layer->aboutToShowControls();
    mainTabController->clearTabs();
    if (titleLabel != nullptr)
        titleLabel->setText (usesUserPresetFolders() ? "ADJUST : " + layer->getDisplayName() : layer->getDisplayName(),
                             juce::dontSendNotification);
    layer->createAdjustPanel();
    for (auto* page : layer->getPanelPages())
        mainTabController->addTab (page);
    mainTabController->layoutTabs();
    mainTabController->selectTab (layer->getSelectedPanelPage(), false);
    mainTabController->layer = layer;
    if (presetManager != nullptr)
        presetManager->selectEntryByName (layer->getDisplayName());
    if (usesLayerPanelSwitch())
    {
        layer->createToolPanel();
        if (subToolBar != nullptr && topBar != nullptr)
        {
            sx::setBounds (*subToolBar, "0, " + juce::String (topBar->getHeight()) + ", effectControlComponent.left, top+30");
            subToolBar->setVisible (true);
        }
        if (toolControlsHolder != nullptr)
            toolControlsHolder->setVisible (true);
        if (toolTabController != nullptr)
            toolTabController->rebuildTools (true, true);
    }
    // The rows are rebuilt from the stack, so the layer must already have been added when this
    // runs.
    if (layerController != nullptr)
        layerController->rebuildRows();
    layer->controlsShown();
}

void GenericAppComponentLayers::buildAddLayerMenuItem (SxPopoverComboBox* popover)
{
    if (popover == nullptr || layerGroups.empty())
        return;
    // Subgroups come before the effects and are marked with " >". showAddLayerMenu gets only the
    // entry's text back and tells the two kinds apart by that marker, so it must be the same in
    // both methods.
    auto addGroup = [popover] (const LayerGroupRecord& group) {
        for (auto& child : group.children)
            popover->addItem (child.name + " >", 14, juce::Colour (140, 210, 255));
        for (auto* prototype : group.prototypes)
            popover->addItem (prototype->getDisplayName(), 14, juce::Colour (250, 250, 250));
    };
    // A single group needs no heading; with more, each group starts with a disabled entry that
    // cannot be chosen.
    if (layerGroups.size() == 1)
    {
        addGroup (layerGroups.front());
        return;
    }
    for (auto& group : layerGroups)
    {
        popover->addDisabledItem (group.name, 18, juce::Colour (0, 237, 255));
        addGroup (group);
    }
}

void GenericAppComponentLayers::showAddLayerMenu (SxPopoverComboBox* popover, int index)
{
    if (popover == nullptr)
        return;
    const auto text = popover->getItemText (index);
    if (text.isEmpty())
        return;
    if (text.contains (" >"))
    {
        // Removes the marker to get the subgroup's name back: "Brushes >" becomes "Brushes". The
        // first subgroup with that name is used, in the order of the groups.
        const auto name = text.dropLastCharacters (2);
        for (auto& group : layerGroups)
            for (auto& child : group.children)
                if (child.name == name)
                {
                    // Choices in this second menu are reported to the layer controller, not to
                    // this component, and it opens at the controller's add button.
                    auto* box = new SxPopoverComboBox ("addLayerButtonComboBox", 125, 500, true);
                    box->callback = layerController.get();
                    for (auto* prototype : child.prototypes)
                        box->addItem (prototype->getDisplayName(), 14, juce::Colour (250, 250, 250));
                    box->showPopover (layerController != nullptr ? layerController->getAddLayerButton() : nullptr);
                    return;
                }
        return;
    }
    // The text does not say which group it came from, so all groups are searched and the first
    // match wins, a group's own prototypes before those of its subgroups. Two effects with the
    // same display name cannot be told apart here.
    Layer* chosen = nullptr;
    for (auto& group : layerGroups)
    {
        for (auto* prototype : group.prototypes)
            if (chosen == nullptr && prototype->getDisplayName() == text)
                chosen = prototype;
        for (auto& child : group.children)
            for (auto* prototype : child.prototypes)
                if (chosen == nullptr && prototype->getDisplayName() == text)
                    chosen = prototype;
    }
    if (chosen == nullptr)
        return;
    // The stack changes: never under a render that walks it.
    finishPreviewRender();
    auto* layer = createLayerFromPrototype (chosen);
    if (layer == nullptr)
        return;
    // The manager can be used without a test: createLayerFromPrototype returns null when there is
    // none, and that case has already left.
    if (layerController != nullptr)
        layerController->addLayer (layer, -1);
    else
        layerManager->addLayer (layer);
    // Reported only after the layer is in the stack, so whoever reacts to the change finds it
    // there.
    layer->notifyChanged (nullptr);
    grabKeyboardFocus();
}

// Makes an independent, randomized copy, so the prototype in layerGroups stays as it is. The layer
// is wired to the manager, this component and the working image but is not in the stack yet; the
// caller must add it. Null means no layer was made and nothing changed.
Layer* GenericAppComponentLayers::createLayerFromPrototype (Layer* prototype)
{
    if (prototype == nullptr || layerManager == nullptr)
        return nullptr;
    auto* layer = prototype->clone();
    if (layer == nullptr)
        return nullptr;
    layer->randomize();
    layer->setLayerManager (layerManager.get());
    layer->setLayerCallback (this);
    layer->setSourceImage (workingImage, false);
    layer->setDirty (true);
    return layer;
}

juce::StringArray GenericAppComponentLayers::getPresetGroupNames() const
{
    juce::StringArray names;
    for (auto& group : layerGroups)
        names.add (group.name);
    return names;
}

juce::Image GenericAppComponentLayers::applicationGroupImage()
{
    // Loaded and scaled once, on the first call. A missing icon is remembered as an empty image
    // too and is not looked for again.
    static const juce::Image image = [] {
        const auto icon = SxKitArtwork::getApplicationIcon();
        return icon.isValid() ? icon.rescaled (128, 128, juce::Graphics::mediumResamplingQuality) : juce::Image();
    }();
    return image;
}

juce::Array<juce::Image> GenericAppComponentLayers::getPresetGroupImages() const
{
    juce::Array<juce::Image> images;
    // Only the first group can fall back to the application's icon, and only when it has no
    // picture of its own and bears the application's name. The array has one entry per group,
    // possibly empty, so its indices match getPresetGroupNames.
    for (auto& group : layerGroups)
        images.add (&group == &layerGroups.front() && ! group.image.isValid() && group.name == getApplicationName()
                        ? applicationGroupImage()
                        : group.image);
    return images;
}

void GenericAppComponentLayers::selectPresetGroupByName (const juce::String& name, int effectIndex, bool notify)
{
    // An unknown name leaves the index at 0, so the first group is selected instead of nothing.
    // With equal names the first one wins.
    int index = 0;
    for (size_t i = 0; i < layerGroups.size(); ++i)
        if (layerGroups[i].name == name)
        {
            index = (int) i;
            break;
        }
    if (index == selectedGroup)
        return;
    selectPresetGroup (index, effectIndex, notify);
}

void GenericAppComponentLayers::selectPresetGroup (int index, int effectIndex, bool notify)
{
    if (index == selectedGroup || layerGroups.empty())
        return;
    // The index is limited to the existing groups: 9 with three groups becomes 2, and -1 becomes
    // 0. The empty list was ruled out above, as its upper limit would be -1.
    selectedGroup = juce::jlimit (0, (int) layerGroups.size() - 1, index);
    getUserSettings()->setValue ("LastCategory", selectedGroup);
    if (presetManager != nullptr)
        presetManager->setPanelTitle (layerGroups[(size_t) selectedGroup].name);
    selectEffect (effectIndex, notify);
}

//==============================================================================
void GenericAppComponentLayers::createShareController()
{
    if (shareController != nullptr)
        return;
    shareController = std::make_unique<SxProShareController> (this);
    shareController->setBounds (0, 0, 280, 1640);
}

// Opens the save and share menu at the button. The controller is reused between openings and
// filled only when it is not built, and an open box blocks a second one. The item numbers given
// here are the ones shareItemChosen switches on.
void GenericAppComponentLayers::showPhotoMenu (juce::Component* button)
{
    if (button == nullptr || shareCallOut != nullptr)
        return;
    createShareController();
    if (! shareController->built)
    {
        shareController->buildList();
        shareController->addSection ("Save");
        shareController->addItem ("Save", art ("shareSave"), 0);
        if (usesProjects())
            shareController->addItem ("Save Project", art ("shareSaveProject"), 1);
        shareController->addItem ("Save Preset", art ("shareSavePreset"), 2);
        addExtraShareItems();
        shareController->addSection ("Social");
        shareController->addItem ("Follow Us", art ("shareFollowUs"), 8);
        addSendToItems();
    }
    // The menu is as high as its content but at most 450 px: 300 stays 300, 620 becomes 450.
    shareController->setSize (280, juce::jmin (450, shareController->getContentHeight()));
    // The box refers to the controller and does not own it, so the controller must outlive the
    // box. Its client is set to this component, which brings a click outside back to
    // controlChanged.
    shareCallOut = std::make_unique<SxCallOutBox> (*shareController, getLocalArea (button, button->getLocalBounds()),
                                                   this, false);
    shareCallOut->client = this;
    showModalOverlay (shareCallOut.get(), false);
}

void GenericAppComponentLayers::addSendToItems()
{
    if (sendToController == nullptr)
        return;
    const auto apps = sendToController->getApplications();
    if (apps.isEmpty())
        return;
    shareController->addSection ("Send To...");
    // Applications get the numbers 100 and up in list order. shareItemChosen passes on 100 to 199,
    // so fixed items have to stay below 100.
    for (int i = 0; i < apps.size(); ++i)
        shareController->addItem (sendToController->getApplicationName (apps[i]),
                                  sendToController->getIconForApplication (apps[i]), 100 + i);
}

void GenericAppComponentLayers::closeShareMenu()
{
    if (shareController == nullptr)
        return;
    shareController->clearItems();
    if (shareCallOut != nullptr)
    {
        // Without a client the box cannot report its closing to controlChanged, which would
        // otherwise clean up the same box a second time.
        shareCallOut->client = nullptr;
        dismissModalOverlay (shareCallOut.get());
        shareCallOut->setVisible (false);
        if (shareController->getParentComponent() == shareCallOut.get())
            shareCallOut->removeChildComponent (shareController.get());
        // Deletion is deferred because this can run from a click on an item inside the box. The
        // released pointer is null at once, which lets showPhotoMenu open again.
        sx::deleteAsync (shareCallOut.release());
    }
    else if (auto* parent = shareController->getParentComponent())
    {
        parent->removeChildComponent (shareController.get());
    }
}

void GenericAppComponentLayers::shareItemChosen (int itemId)
{
    // The menu goes first, since several of the actions open a dialog or panel of their own.
    closeShareMenu();
    const auto host = "https://" + getMakerHost();
    switch (itemId)
    {
        case 0: savePhoto(); break;
        case 1: saveProject (false); break;
        case 2: showPresetSaveDialog(); break;
        case 3: onShareItem3(); break;
        case 4: openInfoPage(); break;
        case 5: openStorePage(); break;
        case 8: openAddress (getUserSettings()->getValue ("followUsAddress", host + "/follow")); break;
        case 9: openAddress (getUserSettings()->getValue ("newsletterAddress", host + "/newsletter")); break;
        case 11: new SxEmailSignupDialog(); break; // frees itself
        case 10:
        {
            const auto subject = "Request For Service : " + getApplicationName() + "  Platform : "
                                 + juce::SystemStats::getOperatingSystemName() + " " + getHardwareModelName();
            // The subject holds spaces and colons, which have to be escaped to be valid in a
            // mailto address.
            openAddress ("mailto:" + getUserSettings()->getValue ("supportAddress", "support@korvolab.example")
                         + "?subject=" + juce::URL::addEscapeChars (subject, false));
            break;
        }
        default:
            if (itemId >= 100 && itemId <= 199 && sendToController != nullptr)
                sendToController->applicationChosen (itemId);
            break;
    }
}

void GenericAppComponentLayers::refreshNews()
{
    if (newsController != nullptr)
        newsController->startNewsCheck();
}

void GenericAppComponentLayers::showSavedCountNotice()
{
    // Only for users who saved more than five times; the count is never written here.
    auto* settings = getUserSettings();
    if (notificationController != nullptr && settings != nullptr
        && settings->getIntValue ("currentSaveCount_v2", 0) > 5)
        notificationController->checkForNotification();
}

void GenericAppComponentLayers::setNotifyButtonState (bool show, int count)
{
    if (newsButton == nullptr)
        return;
    newsButton->setVisible (show);
    newsButton->setNumber (count);
}

void GenericAppComponentLayers::newsCountChanged (int count, int unseen)
{
    // Whether the button shows depends on the total, while the number on it is the unseen part:
    // with 4 items and none unseen it stays visible with 0, and without items it disappears.
    setNotifyButtonState (count != 0, unseen);
}

//==============================================================================
void GenericAppComponentLayers::openCrop()
{
    // Cropping always starts from the unedited photo, so an earlier crop can be widened again. A
    // second click while the box is open is ignored.
    if (cropCallOut != nullptr || originalImage == nullptr)
        return;
    if (auto* old = std::exchange (cropSource, nullptr))
        old->decRef();
    // The swap file may still be being written; reading it earlier could give an incomplete photo,
    // and only afterwards is it certain whether a copy was kept in memory.
    waitForSwapCopy();
    // cropSource holds one reference of its own in either case. The empty image is either filled
    // from the swap file or given up for the shared one in memory, which then needs its own incRef
    // to balance the later decRef. After a failed read it stays empty, and applyCrop tests for
    // that.
    cropSource = new SxImageRgbaBytes();
    if (uneditedInMemory != nullptr)
    {
        // Its swap copy failed: the unedited photo is the one kept in memory.
        cropSource->decRef();
        cropSource = uneditedInMemory;
        cropSource->incRef();
    }
    else if (! cropSource->swapInFromFile ("origBeforeEdit.tmp"))
        sx::logLine ("The unedited photo could not be read back; the crop uses the photo in memory");

    cropPanel = new CropController (cropSource, this);
    auto* window = getMainWindow() != nullptr ? getMainWindow() : static_cast<juce::Component*> (this);
    // The panel is a square of two thirds of the window's shorter side: 1024 by 768 gives 682 and
    // 512, so 512. The size is set before buildPanel lays out its contents.
    const int side = juce::jmin ((int) (window->getWidth() / 1.5), (int) (window->getHeight() / 1.5));
    cropPanel->setSize (side, side);
    cropPanel->buildPanel();
    // Two states mean that no crop was made yet: the inside-out rectangle of 50000 and -50000, and
    // all zeros. Restoring either would give the panel a meaningless frame.
    const bool unset = cropRect[0] == 50000.0f && cropRect[1] == 50000.0f && cropRect[2] == -50000.0f
                       && cropRect[3] == -50000.0f;
    const bool zero = cropRect[0] == 0.0f && cropRect[1] == 0.0f && cropRect[2] == 0.0f && cropRect[3] == 0.0f;
    if (! unset && ! zero)
        cropPanel->restoreCrop ({ cropRect[0], cropRect[1], cropRect[2], cropRect[3], cropMode });

    auto* button = findControl ("cropButton");
    const auto target = button != nullptr ? getLocalArea (button, button->getLocalBounds()) : juce::Rectangle<int>();
    cropCallOut = std::make_unique<SxCallOutBox> (*cropPanel, target, this, false);
    cropCallOut->client = this;
    showModalOverlay (cropCallOut.get(), false);
}

void GenericAppComponentLayers::applyCrop()
{
    if (cropPanel == nullptr || originalImage == nullptr)
        return;
    // The crop replaces the stack the render reads.
    finishPreviewRender();

    const auto crop = cropPanel->getCrop();
    // The edges are fractions of the photo from 0 to 1. They are kept in the member, so the next
    // openCrop can restore this frame.
    cropRect[0] = juce::jmax (0.0f, crop.left);
    cropRect[1] = juce::jmax (0.0f, crop.top);
    cropRect[2] = juce::jmin (1.0f, crop.right);
    cropRect[3] = juce::jmin (1.0f, crop.bottom);
    cropMode = crop.mode;

    // An unreadable swap file leaves the source empty: crop the photo in memory.
    const SxImageRgbaBytes* source = cropSource != nullptr && cropSource->getWidth() > 0 && cropSource->getHeight() > 0
                                         ? cropSource
                                         : originalImage;
    const int W = source->getWidth(), H = source->getHeight();
    // Converting a value that is not finite to an integer is undefined, so it becomes 0 here.
    // Reversed edges are swapped below, which keeps width and height from turning negative.
    auto edge = [] (float v) { return std::isfinite (v) ? juce::jlimit (0.0f, 1.0f, v) : 0.0f; };
    float l = edge (cropRect[0]), t = edge (cropRect[1]), r = edge (cropRect[2]), b = edge (cropRect[3]);
    if (r < l)
        std::swap (l, r);
    if (b < t)
        std::swap (t, b);
    // The start is held to the last pixel, which leaves at least one pixel for the size limits
    // below. With W = 4000 and edges 0.25 and 0.75, x is 1000 and w is 2000. With both edges at 1,
    // x is 3999 and w is 1, so the result is never empty.
    const int x = juce::jmin (W - 1, (int) (l * (float) W)), y = juce::jmin (H - 1, (int) (t * (float) H));
    const int w = juce::jlimit (1, W - x, (int) ((float) W * (r - l)));
    const int h = juce::jlimit (1, H - y, (int) ((float) H * (b - t)));
    auto* cropped = new SxImageRgbaBytes (w, h);
    // The source rectangle names its last pixel, not the one after it: x = 1000 and w = 2000 cover
    // 1000 to 2999.
    copyRgbaImageRegion (*cropped, *source, { (float) x, (float) y, (float) (x + w - 1), (float) (y + h - 1) },
                         { 0.0f, 0.0f });

    // Released only after the copy, because source may point at this very image. It must not be
    // used from here on.
    if (auto* s = std::exchange (cropSource, nullptr))
        s->decRef();
    // The box reports its closing through controlChanged, which frees it and the panel.
    if (cropCallOut != nullptr)
        cropCallOut->inputAttemptWhenModal();

    // Only now the photo is replaced.
    waitForSwapCopy();
    // The preview and the view let go of their pictures before the old photo is released, so
    // neither is left showing an image that may be gone.
    lastPreview = nullptr;
    if (document != nullptr)
        document->setImage (nullptr);
    if (originalImage != nullptr)
        originalImage->decRef();
    // The reference created with the cropped image passes to this member, so there is no incRef.
    // The project is reset last, when the new photo is already in place.
    originalImage = cropped;
    resetProject (true);
}
