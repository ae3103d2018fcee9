/*
 * Builds and runs a preset panel: a scrolling strip of category tabs above a thumbnail list, with
 * a second strip of application tabs when there is a choice of applications. The widgets are made
 * by the first buildPanel call and are null before it, so methods that can run earlier test for
 * them. A tab click first scrolls the tab to the middle and then, at once or after a timer,
 * reports the choice through the callback; showCategory is the way back in, giving the list its
 * folder and reloading it. Thumbnail clicks go to the callback as well, once a photo is loaded.
 * The same set of timers also finishes the slides that show and hide the panel.
 */
#include "panels/presets/PresetManager.h"

#include "core/GenericAppComponent.h"
#include "core/SxImageRgbaBytes.h"
#include "panels/presets/PresetImageList.h"
#include "panels/presets/PresetManagerCallback.h"
#include "panels/presets/PresetSegmentController.h"
#include "ui/kit/animation/Easing.h"
#include "ui/kit/base/SxColorComponent.h"
#include "ui/kit/base/SxComponentExtension.h"
#include "ui/kit/base/SxImageComponent.h"
#include "ui/kit/base/SxKitArtwork.h"
#include "ui/kit/layout/SxScroller.h"
#include "ui/kit/lookandfeel/SxMainWindowLookAndFeel.h"

namespace
{
// The tab height as text, ready to be joined into the bounds expressions.
const juce::String t (PresetManager::tabHeight);

juce::Image art (const char* name) { return SxKitArtwork::get (juce::String (name) + ".png"); }

/** The button's picture with the symbol kept to the tab row: the buttons right
    of the tabs reach 8 pixels above the row and 8 below it (their click area),
    while the pictures fill their squares. */
juce::Image tabRowPicture (const juce::Image& symbol, int side)
{
    // The button starts 8 pixels above the row, so the symbol is drawn 8 + 2 = 10 pixels down the
    // picture, level with the tabs, and centred across it.
    constexpr int above = 8, inset = 2; // the tabs' own inset
    const int s = PresetManager::tabHeight - 2 * inset;
    juce::Image image (juce::Image::ARGB, side, side, true);
    juce::Graphics g (image);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImage (symbol, juce::Rectangle<int> ((side - s) / 2, above + inset, s, s).toFloat(),
                 juce::RectanglePlacement::stretchToFit);
    return image;
}

juce::Image tabImage (bool pressed)
{
    // The tab pictures are drawn here: a light tab under the black caption,
    // turquoise under the white one when pressed.
    juce::Image image (juce::Image::ARGB, 200, 56, true);
    juce::Graphics g (image);
    // The area runs from y = 3 to 53, the same span as the gradient, so both end colours fall on
    // the tab's edges.
    const juce::Rectangle<float> area (2.0f, 3.0f, 196.0f, 50.0f);
    if (pressed)
        g.setColour (juce::Colour (0xff00baca));
    else
        g.setGradientFill (juce::ColourGradient (juce::Colour (228, 228, 228), 0.0f, 3.0f, juce::Colour (198, 198, 198),
                                                 0.0f, 53.0f, false));
    g.fillRoundedRectangle (area, 8.0f);
    g.setColour (juce::Colour (0x40000000));
    // The line is 2 pixels thick and centred on its path; moving the path in by 1 keeps the
    // outline within the filled shape.
    g.drawRoundedRectangle (area.reduced (1.0f), 8.0f, 2.0f);
    return image;
}
} // namespace

PresetManager::PresetManager() {}

PresetManager::~PresetManager()
{
    // Timers go first, since their callback uses the display component and the callback pointer,
    // which must not be reached once the teardown has begun.
    for (int id : { closedTimerId, openedTimerId, categoryTimerId, applicationTimerId })
        stopTimer (id);
    destroyDock();
    animator.cancelAllAnimations (false);
    // An open menu would keep drawing with the look-and-feel that goes with the panel.
    if (applicationMenuOpen)
        juce::PopupMenu::dismissAllActiveMenus();
    // The scrollers report while they go; nothing may reach a half-destroyed panel.
    for (auto* s : { categoryScroller.get(), applicationScroller.get() })
        if (s != nullptr)
            s->callback = nullptr;
    // The arrows belong to the buttons array; with these pointers null, updateArrowButtons returns
    // at its first test if a resize still arrives.
    leftArrow = rightArrow = nullptr;
    // The opener is a child of the main component and is not in the buttons array, so it has to be
    // deleted by hand unless it has gone already.
    if (auto* b = opener.getComponent())
        delete b;
    // Innermost first: the bars sit in their scrollers' contents.
    categoryBar.reset();
    applicationBar.reset();
    imageList.reset();
    categoryScroller.reset();
    applicationScroller.reset();
}

std::unique_ptr<PresetImageList> PresetManager::createImageList()
{
    return std::make_unique<PresetImageList> ("presetImageList");
}

// The bar needs at least two applications to choose from and is left out for three host kinds.
// With no main component no host kind applies, so the names alone decide.
bool PresetManager::showsApplicationBar()
{
    auto* main = GenericAppComponent::getInstance();
    const bool host = main != nullptr && (main->isHostKind (2) || main->isHostKind (9) || main->isHostKind (10));
    return callback != nullptr && callback->getApplicationNames().size() > 1 && ! host;
}

// Searches the buttons array only; the opener is kept apart from it, so "upArrowButton" gives null
// here.
juce::Button* PresetManager::findButton (const juce::String& name) const
{
    for (auto* b : buttons)
        if (b->getName() == name)
            return b;
    return nullptr;
}

void PresetManager::buildPanel()
{
    // rebuildCategoryBar calls back into this method during the first build, so isBuilt() has to
    // be true by then; otherwise the panel would start building itself again inside its own build.
    if (isBuilt())
    {
        // A refresh: the selected tab's folder, reloaded.
        if (categoryBar != nullptr)
        {
            // With no tab selected, or a tab without a folder entry, the list keeps the folder it
            // has and is still reloaded.
            const int index = categoryBar->getSelectedIndex();
            if (juce::isPositiveAndBelow (index, categoryFolders.size()))
                imageList->folderName = categoryFolders[index];
        }
        imageList->reload();
        return;
    }
    // Decided once: later calls return above, so a built panel keeps this layout even if the
    // number of applications changes.
    const bool bar = showsApplicationBar();

    auto* f = new SxColorComponent();
    f->setColour (0x4d4d4dff);
    frame.reset (f);
    sx::addAndMakeVisible (*this, frame.get(), -1);
    // The last two terms of a bounds expression are the right and bottom edges, not a width and
    // height, which is why they begin with "left +" and "top +".
    sx::setBounds (*frame, "0, 0, left + parent.width, top + parent.height");
    if (bar)
    {
        auto* band = new SxColorComponent();
        band->setColour (0x414141ff);
        frame->addAndMakeVisible (band);
        sx::setBounds (*band, "0, 0, left + parent.width, top + 30");
    }

    mainInside = std::make_unique<juce::Component> ("mainInsideComponent");
    sx::addAndMakeVisible (*this, mainInside.get(), -1);
    sx::setBounds (*mainInside, bar ? "0, 30, left + parent.width, top + parent.height"
                                    : "0, 0, left + parent.width, top + parent.height");

    scrollerParent = std::make_unique<juce::Component>();
    // The arrows' bounds refer to this component as "scrollerParent", so the ID and those
    // expressions must change together.
    scrollerParent->setComponentID ("scrollerParent");
    sx::addAndMakeVisible (*mainInside, scrollerParent.get(), -1);
    // Without the application bar the strip shares its row with the close button and the save and
    // delete buttons. In an 800-pixel panel it runs from 60 to 690, and the save button starts at
    // 697.
    sx::setBounds (*scrollerParent, bar ? "0, 0, left + parent.width, top + " + t
                                        : "60, 0, left + parent.width-60-110, top + " + t);

    categoryScroller = std::make_unique<SxScroller> ("PresetScroller");
    categoryScroller->setComponentID ("PresetScrollerComponent");
    categoryScroller->callback = this;
    categoryScroller->setScrollBarsShown (false, true);
    sx::addAndMakeVisible (*scrollerParent, categoryScroller.get(), -1);
    sx::setBounds (*categoryScroller, "0, 0, left + parent.width, top + " + t);
    categoryBarContent = std::make_unique<juce::Component>();
    // A provisional width; rebuildCategoryBar sets the real one once the tabs are known.
    categoryBarContent->setSize (32, tabHeight);

    // Behind the strip and the arrows.
    auto* background = new SxImageComponent ("presetTabBarBackground");
    tabBarBackground.reset (background);
    background->setImage (art (bar ? "presetTabBarBackgroundDark" : "presetTabBarBackground"),
                          juce::RectanglePlacement::stretchToFit);
    // The background is only a picture, so mouse clicks pass through it.
    background->setInterceptsMouseClicks (false, false);
    mainInside->addAndMakeVisible (background, 0);
    sx::setBounds (*background, "0, 0, left + parent.width, top + " + t);

    // The buttons array owns each arrow; the returned pointer is only for showing and hiding it
    // later.
    auto addArrow = [this] (const char* name, const juce::String& picture, const juce::String& bounds) {
        auto* b = buttons.add (new juce::ImageButton (name));
        const auto image = art (picture.toRawUTF8()), down = art ((picture + "Down").toRawUTF8());
        b->setImages (false, true, true, image, 1.0f, {}, image, 1.0f, {}, down, 1.0f, {});
        b->addListener (this);
        sx::addAndMakeVisible (*mainInside, b, -1);
        sx::setBounds (*b, bounds);
        return b;
    };
    leftArrow = addArrow ("leftArrowButton", "presetArrowLeft", "scrollerParent.left - 30, 0, left + 30, top + " + t);
    rightArrow = addArrow ("rightArrowButton", "presetArrowRight", "scrollerParent.right, 0, left + 30, top + " + t);
    leftArrow->setVisible (false);

    imageList = createImageList();
    imageList->callback = this;
    imageList->setOpaque (false);
    sx::addAndMakeVisible (*mainInside, imageList.get(), -1);
    sx::setBounds (*imageList, "0, " + t + ", left + parent.width, top + 128");

    categoryScroller->setViewedComponent (categoryBarContent.get(), false);
    categoryScroller->setScrollBarThickness (0);
    // The image list already exists here, so this call ends by re-entering buildPanel, where the
    // refresh branch hands the selected tab's folder to the list. Created later, the list would
    // miss that folder and the reload at the end would use its initial name.
    rebuildCategoryBar();

    // With buildsApplicationBar off, the dark band and the 30-pixel shift of the content remain,
    // but there are no application tabs and applicationBar stays null.
    if (bar && callback != nullptr && buildsApplicationBar)
    {
        applicationParent = std::make_unique<juce::Component>();
        applicationParent->setComponentID ("appSelectionScrollerParent");
        sx::addAndMakeVisible (*frame, applicationParent.get(), -1);
        sx::setBounds (*applicationParent, "60, 0, left + parent.width-60-110, top + 30");
        applicationScroller = std::make_unique<SxScroller> ("appSelectionScroller");
        applicationScroller->setComponentID ("appSelectionScroller");
        applicationScroller->callback = this;
        sx::addAndMakeVisible (*applicationParent, applicationScroller.get(), -1);
        sx::setBounds (*applicationScroller, "0, 0, left + parent.width, top + 30");
        applicationBar = std::make_unique<PresetSegmentController> (1);
        applicationBar->setName ("appSelectionSegmentController");
        applicationBar->selectedCaptionColour = juce::Colours::black;
        applicationBar->unselectedCaptionColour = juce::Colours::white;
        const auto names = callback->getApplicationNames();
        // Each application gets 100 pixels: three names make a bar 300 wide, which resized()
        // centres in a wider parent and leaves scrollable in a narrower one.
        applicationBar->setSize (100 * names.size(), 30);
        for (auto& n : names)
            applicationBar->addSegment (tabImage (false), tabImage (false), tabImage (true), n);
        applicationBar->callback = this;
        applicationBar->layoutSegments();
        applicationScroller->setViewedComponent (applicationBar.get(), false);
        applicationScroller->setScrollBarThickness (0);
    }

    auto* main = GenericAppComponent::getInstance();
    if (showsPresetsLabel && main != nullptr && main->usesUserPresetFolders())
    {
        // Hiding the strip's parent also keeps both scroll arrows away, because updateArrowButtons
        // checks its visibility.
        scrollerParent->setVisible (false);
        presetsLabel = std::make_unique<juce::Label> (juce::String(), "PRESETS");
        presetsLabel->setFont (juce::Font (15.0f, juce::Font::plain));
        presetsLabel->setJustificationType (juce::Justification::centred);
        presetsLabel->setColour (juce::Label::textColourId, juce::Colour (67, 67, 67));
        sx::addAndMakeVisible (*mainInside, presetsLabel.get(), -1);
        sx::setBounds (*presetsLabel, "parent.width / 2 - 40, 0, left + 80, 30");
    }

    // The close button and the opener exist for the main component; nothing here shows them.
    {
        auto* close = buttons.add (new juce::ImageButton ("presetArrowDownButton"));
        const auto image = art ("presetPanelClose");
        close->setImages (true, true, true, image, 1.0f, {}, image, 1.0f, {}, image, 1.0f, {});
        close->setTooltip ("Click to hide the Style Browser.");
        close->addListener (this);
        addChildComponent (close);
        sx::setBounds (*close, bar ? "0, 0, left + 41, top + 30" : "0, -1, left + 41, top + 30");
    }
    if (main != nullptr)
    {
        auto* open = new juce::ImageButton ("upArrowButton");
        const auto image = art ("presetPanelOpen");
        open->setImages (true, true, true, image, 1.0f, {}, image, 1.0f, {}, image, 1.0f, {});
        open->setAlpha (1.0f);
        open->setTooltip ("Click to show the Style Browser.");
        open->addListener (this);
        main->addChildComponent (open);
        sx::setBounds (*open, "0, parent.height - 33, left + 41, top + 30");
        opener = open;
    }

    auto addButton = [this] (const char* name, const char* picture, const juce::String& bounds, const char* tip) {
        auto* b = buttons.add (new juce::ImageButton (name));
        // The 44 has to match the 44 by 44 bounds passed in below. The button rescales its picture
        // to fit, so another size would move the symbol off the tab row.
        const auto image = tabRowPicture (art (picture), 44);
        b->setImages (false, true, false, image, 1.0f, {}, image, 1.0f, {}, image, 1.0f, {});
        b->setTooltip (tip);
        b->addListener (this);
        sx::addAndMakeVisible (*this, b, -1);
        sx::setBounds (*b, bounds);
        return b;
    };
    addButton ("addPresetButton", "presetStarOn", "parent.width - 103, -8, left + 44, top + 44",
               "Save Preset. This saves the current settings to a file located in the 'Style Browser' and allows you to "
               "apply the settings to future projects.");
    addButton ("removePresetButton", "presetDelete", "parent.width - 55, -8, left + 44, top + 44",
               "Blue delete icons will appear on the preset thumbnails in the 'Style Browser'- use them to delete. If you "
               "delete a default preset (one that came with the app), go to the File menu in Preferences and choose "
               "'Rebuild Default Presets'.");
    addButton ("randomizeEffectButton", "randomizeEffect", "parent.width - 150, -8, left + 44, top + 44",
               "Randomizes the settings. This feature keeps the chosen 'Style' and varies the adjust settings.")
        ->setVisible (false);

    imageList->reload();
    updateArrowButtons();
}

void PresetManager::rebuildCategoryBar()
{
    // buildPanel creates the content after scrollerParent and categoryScroller, so this one test
    // also covers those two, which are dereferenced further down.
    if (categoryBarContent == nullptr)
        return;
    categoryBar.reset();
    categoryBar = std::make_unique<PresetSegmentController> (1);
    categoryBar->setName ("presetSegmentController");
    categoryBar->callback = this;
    sx::addAndMakeVisible (*categoryBarContent, categoryBar.get(), -1);
    categoryBarContent->setSize (juce::jmax (32, categoryBarContent->getWidth()), tabHeight);
    sx::setBounds (*categoryBar, "0, 0, left + parent.width, top + parent.height");
    const auto names = getCategoryNames();
    for (auto& n : names)
        categoryBar->addSegment (tabImage (false), tabImage (false), tabImage (true), n);
    // Captions set the tab widths only when there are any. Otherwise the strip is the default tab
    // width times the count: five tabs of 80 pixels would give 400, and no names give 0.
    categoryBar->fitToText = fitsTabsToCaptions && ! names.isEmpty();
    categoryBar->layoutSegments();
    // The enabled state went with the old bar, so the new one takes it from the panel.
    categoryBar->setEnabled (enabled);
    const int width = categoryBar->fitToText ? categoryBar->getTotalWidth()
                                             : categoryBar->getDefaultSegmentWidth() * names.size();
    categoryBarContent->setBounds (0, 0, width, tabHeight);
    categoryBar->setBounds (categoryBarContent->getLocalBounds());
    centreScroller (*categoryScroller, *categoryBarContent, *scrollerParent);
    // New tabs can mean another folder, so the list is refreshed too. This relies on the panel
    // counting as built, which makes the call a reload.
    if (imageList != nullptr)
        buildPanel();
    updateArrowButtons();
}

// Content narrower than its parent shrinks the scroller to its own width and centres it: 300 in
// 800 starts at 250. Wider content gets the full width and scrolls. The content's width enters the
// expression as a plain number, so this must run again whenever the tabs change.
void PresetManager::centreScroller (SxScroller& scroller, juce::Component& content, juce::Component& parent)
{
    // A scroller that has not been laid out yet has no height, so the tab height stands in.
    const auto h = juce::String (scroller.getHeight() > 0 ? scroller.getHeight() : tabHeight);
    if (content.getWidth() < parent.getWidth())
    {
        const auto w = juce::String (content.getWidth());
        sx::setBounds (scroller, "(parent.width - " + w + ") / 2, 0, left + " + w + ", top + " + h);
    }
    else
    {
        sx::setBounds (scroller, "0, 0, left + parent.width, top + " + h);
    }
}

void PresetManager::resized()
{
    // A resize can arrive before buildPanel has made the strips, hence the null tests.
    if (categoryScroller != nullptr && categoryBarContent != nullptr && scrollerParent != nullptr)
        centreScroller (*categoryScroller, *categoryBarContent, *scrollerParent);
    if (applicationScroller != nullptr && applicationBar != nullptr && applicationParent != nullptr)
        centreScroller (*applicationScroller, *applicationBar, *applicationParent);
    updateArrowButtons();
}

// One click moves four fifths of the view, but at least 60 pixels, and stops at the ends. With a
// view of 500, content of 1200 and a position of 400, a step right aims for 800 and is held at
// 1200 - 500 = 700; a step left gives 0.
int PresetManager::arrowScrollTarget (int viewX, int viewWidth, int contentWidth, bool toTheRight)
{
    // In a view 50 pixels wide four fifths would be only 40, so the step becomes 60.
    const int step = juce::jmax (60, 4 * viewWidth / 5);
    const int x = toTheRight ? viewX + step : viewX - step;
    return juce::jlimit (0, juce::jmax (0, contentWidth - viewWidth), x);
}

void PresetManager::updateArrowButtons()
{
    if (leftArrow == nullptr || rightArrow == nullptr || categoryScroller == nullptr || categoryBarContent == nullptr)
        return;
    // An arrow shows only while there is something to scroll to on its side. With content of 1200
    // and a view of 500, position 0 shows the right arrow alone, 700 the left alone, and anything
    // between shows both.
    const int c = categoryBarContent->getWidth(), v = categoryScroller->getViewWidth();
    const int x = categoryScroller->getViewPositionX();
    const bool scrollable = scrollerParent->isVisible() && c - v > 0;
    leftArrow->setVisible (scrollable && x > 0);
    rightArrow->setVisible (scrollable && x < c - v);
}

void PresetManager::scrollerVisibleAreaChanged (SxScroller* scroller, const juce::Rectangle<int>&)
{
    // Both scrollers report here, but only the category strip has arrows.
    if (scroller == categoryScroller.get())
        updateArrowButtons();
}

bool PresetManager::centreTab (SxScroller& scroller, PresetSegmentController& bar, int index)
{
    // Puts the tab's middle at the view's middle: a tab 100 wide at offset 300 in a view of 400
    // gives 50 + 300 - 200 = 150. Tabs near the left end give a negative position.
    const int x = (int) (bar.getSegmentWidth (index) * 0.5 + bar.getSegmentOffset (index) - scroller.getViewWidth() * 0.5);
    return scroller.animateScrollTo ({ x, 0 }, false, false);
}

void PresetManager::segmentClicked (int index, PresetSegmentController* sender, juce::Button*)
{
    if (! enabled || sender == nullptr)
        return;
    if (sender == categoryBar.get() && categoryScroller != nullptr)
    {
        // A new click replaces a switch that is still waiting, so quick clicks on several
        // categories lead to the last one.
        stopTimer (categoryTimerId);
        // False is taken to mean that no scroll was started, so the switch is reported
        // immediately. Otherwise it waits switchDelayMs, leaving time for the scroll to play
        // first.
        if (! centreTab (*categoryScroller, *categoryBar, index))
        {
            if (callback != nullptr)
                callback->selectCategory (index);
        }
        else
        {
            pendingCategory = index;
            startTimer (categoryTimerId, switchDelayMs);
        }
    }
    else if (sender == applicationBar.get() && applicationScroller != nullptr)
    {
        stopTimer (categoryTimerId); // a pending category switch is dropped
        if (! centreTab (*applicationScroller, *applicationBar, index))
        {
            if (callback != nullptr)
                callback->selectApplication (index, 0, true);
        }
        else
        {
            pendingApplication = index;
            startTimer (applicationTimerId, switchDelayMs);
        }
    }
}

void PresetManager::buttonClicked (juce::Button* b)
{
    if (b == nullptr)
        return;
    // The expand tab is recognised by pointer, before the names are looked at.
    if (b == getExpandTab())
    {
        if (pendingPresetPath.isEmpty()) // a preset waits for the collapse
            setExpanded (! expanded, true);
        return;
    }
    // The component names given in buildPanel are the keys from here on, so renaming a button
    // there cuts it off from its action.
    const auto name = b->getName();
    auto* main = GenericAppComponent::getInstance();
    if (name == "changeAppButton")
        showApplicationMenu (b);
    else if (name == "presetArrowDownButton")
        hidePanel();
    else if (name == "upArrowButton")
        slideIn();
    else if (name == "addPresetButton")
    {
        if (main != nullptr)
            main->showPresetSaveDialog();
    }
    else if (name == "removePresetButton")
    {
        if (imageList != nullptr)
        {
            imageList->deleteOnly = true;
            imageList->toggleEditMode();
        }
    }
    else if (name == "randomizeEffectButton")
    {
        if (callback != nullptr)
            callback->randomizeEffect();
    }
    else if ((name == "leftArrowButton" || name == "rightArrowButton") && categoryScroller != nullptr
             && categoryBarContent != nullptr)
    {
        const int x = arrowScrollTarget (categoryScroller->getViewPositionX(), categoryScroller->getViewWidth(),
                                         categoryBarContent->getWidth(), name == "rightArrowButton");
        // The arrows need no update here: the scroller reports its movement to
        // scrollerVisibleAreaChanged, which refreshes them.
        categoryScroller->animateScrollTo ({ x, 0 }, false, false);
    }
}

void PresetManager::timerCallback (int timerId)
{
    // The dock shares this callback and gets the first look; a timer it claims is not handled
    // further.
    if (dockTimerCallback (timerId))
        return;
    // These timers would repeat, so each is stopped on its first tick to act once.
    stopTimer (timerId);
    auto& shown = *getDisplayComponent();
    const auto h = juce::String (shown.getHeight());
    if (timerId == closedTimerId)
    {
        // Brings back the relative bounds that the slide removed, so the panel follows its parent
        // again. A panel 160 high in a parent of 900 rests at 900 when closed and 740 when open;
        // the slides travel 161 pixels, and this also takes back the extra one.
        sx::setBounds (shown, "0, parent.height, left + parent.width, top + " + h);
        writeOpened (false);
    }
    else if (timerId == openedTimerId)
    {
        sx::setBounds (shown, "0, parent.height - " + h + ", left + parent.width, top + " + h);
        writeOpened (true);
    }
    else if (timerId == categoryTimerId)
    {
        // The callback is tested again because it may have been cleared since the click.
        if (callback != nullptr && pendingCategory >= 0)
            callback->selectCategory (pendingCategory);
    }
    else if (timerId == applicationTimerId)
    {
        if (callback != nullptr && pendingApplication >= 0)
            callback->selectApplication (pendingApplication, 0, true);
    }
}

void PresetManager::writeOpened (bool opened)
{
    // Without a main component or settings the state is simply not remembered; saveIfNeeded writes
    // it out now instead of leaving it for a later save.
    if (auto* main = GenericAppComponent::getInstance())
        if (auto* settings = main->getUserSettings())
        {
            settings->setValue ("PresetManagerOpened", opened);
            settings->saveIfNeeded();
        }
}

void PresetManager::slideIn()
{
    auto* shown = getDisplayComponent();
    // A second start during a slide would measure its distance from a halfway position, so it is
    // ignored.
    if (animator.isAnimating (shown))
        return;
    // The relative bounds must go, or a parent resize could pull the panel back in mid-slide. The
    // timer started below runs as long as the animation and sets them again.
    sx::setPositioner (*shown, nullptr);
    animator.animateComponent (shown, shown->getBounds().translated (0, -shown->getHeight() - 1), 1.0f, slideMs, false,
                               sineOut, 0.5, 0.5);
    startTimer (openedTimerId, slideMs);
    // The opener is made transparent rather than hidden, so its visibility flag stays as it was.
    if (auto* b = opener.getComponent())
        b->setAlpha (0.0f);
}

void PresetManager::hidePanel()
{
    setExpanded (false, false); // the dock closes with its panel
    auto* shown = getDisplayComponent();
    if (animator.isAnimating (shown))
        return;
    sx::setPositioner (*shown, nullptr);
    animator.animateComponent (shown, shown->getBounds().translated (0, shown->getHeight() + 1), 1.0f, slideMs, false,
                               sineIn, 0.5, 0.5);
    startTimer (closedTimerId, slideMs);
}

// While the panel is modal, a click outside it closes it.
void PresetManager::inputAttemptWhenModal() { hidePanel(); }

void PresetManager::enablementChanged()
{
    // The state is cached for segmentClicked, which ignores clicks while disabled, and for
    // category bars built later. Buttons that were never created are passed over.
    enabled = isEnabled();
    if (categoryBar != nullptr)
        categoryBar->setEnabled (enabled);
    if (applicationBar != nullptr)
        applicationBar->setEnabled (enabled);
    for (auto* name : { "addPresetButton", "removePresetButton", "randomizeEffectButton", "changeAppButton" })
        if (auto* b = findButton (name))
            b->setEnabled (enabled);
}

void PresetManager::showApplication (int index)
{
    // With no application bar the method ends here, so the category tabs are not rebuilt either.
    if (applicationBar == nullptr)
        return;
    applicationBar->selectSegment (index);
    rebuildCategoryBar();
    if (applicationScroller != nullptr)
        centreTab (*applicationScroller, *applicationBar, index);
}

void PresetManager::selectCategoryByName (const juce::String& name)
{
    if (! isBuilt() || categoryBar == nullptr)
        buildPanel();
    const auto names = getCategoryNames();
    // Case is ignored and the loop runs on after a match, so of two equal names the later one ends
    // up selected. An unknown name leaves the selection alone.
    for (int i = 0; i < names.size(); ++i)
        if (names[i].equalsIgnoreCase (name))
            showCategory (i);
}

void PresetManager::showCategory (int index)
{
    if (! isBuilt() || categoryBar == nullptr)
        buildPanel();
    // The bar is tested again because buildPanel only refreshes a panel that is already built and
    // would not create a missing bar there.
    if (categoryBar == nullptr || ! juce::isPositiveAndBelow (index, categoryBar->getNumSegments()))
        return;
    categoryBar->selectSegment (index);
    // A tab without a folder entry is still selected, but the list reloads the folder it had.
    if (juce::isPositiveAndBelow (index, categoryFolders.size()))
        imageList->folderName = categoryFolders[index];
    imageList->reload();
}

void PresetManager::clearImageList()
{
    if (imageList != nullptr)
        imageList->clearRenderedThumbnails();
}

void PresetManager::setPresetThumbnail (const juce::String& path, const SxImageRgbaBytes& pixels)
{
    // A preview that arrives before the list exists is dropped.
    if (imageList != nullptr)
        imageList->setRenderedThumbnail (path, pixels);
}

// The path ends in "/", so callers can append a folder or file name directly.
juce::String PresetManager::getPresetRootFolder()
{
    auto* main = GenericAppComponent::getInstance();
    const auto data = main != nullptr ? main->getDataFolder() : juce::File();
    return data.getChildFile ("EffectPresets").getFullPathName() + "/";
}

juce::String PresetManager::getLayerPresetFolder()
{
    auto* main = GenericAppComponent::getInstance();
    const auto data = main != nullptr ? main->getDataFolder() : juce::File();
    return data.getChildFile ("Layer_Presets").getFullPathName() + "/";
}

juce::String PresetManager::getCurrentPresetFolder()
{
    auto* main = GenericAppComponent::getInstance();
    // With user preset folders the root is used whatever tab is selected. Otherwise a folderName
    // of "Black" gives the root followed by "Black/".
    if ((main != nullptr && main->usesUserPresetFolders()) || imageList == nullptr || imageList->folderName.isEmpty())
        return getPresetRootFolder(); // also when no category is known yet
    return getPresetRootFolder() + imageList->folderName + "/";
}

void PresetManager::presetClicked (const juce::String& path)
{
    // True means the path is being held until the expanded view has collapsed, so loading it here
    // too would be a second load.
    if (! deferPresetWhileExpanded (path))
        loadPresetFile (path);
}

void PresetManager::presetListChanged (const juce::String& path)
{
    if (callback != nullptr)
        callback->presetListChanged (path);
}

void PresetManager::loadPresetFile (const juce::String& path)
{
    auto* main = GenericAppComponent::getInstance();
    // A preset needs a photo to work on, so without a source image the click has no effect.
    if (main != nullptr && main->getSourceImage() != nullptr && callback != nullptr)
        callback->loadPreset (path);
}

void PresetManager::showApplicationMenu (juce::Component* button)
{
    if (callback == nullptr || button == nullptr)
        return;
    juce::PopupMenu menu;
    const auto names = callback->getApplicationNames();
    // Item IDs start at 1 because a popup menu returns 0 when it is dismissed without a choice.
    for (int i = 0; i < names.size(); ++i)
        menu.addItem (i + 1, names[i], true, false);
    // The main window's look when it has one; it outlives any menu.
    auto* main = GenericAppComponent::getInstance();
    auto* window = main != nullptr ? main->getMainWindow() : nullptr;
    if (auto* look = window != nullptr ? dynamic_cast<SxMainWindowLookAndFeel*> (&window->getLookAndFeel()) : nullptr)
        menu.setLookAndFeel (look);
    else
    {
        // The menu is still open after this method returns, so its look-and-feel is kept in a
        // member, which later menus reuse.
        if (menuLook == nullptr)
            menuLook = std::make_unique<SxMainWindowLookAndFeel>();
        menu.setLookAndFeel (menuLook.get());
    }
    // Tells the destructor that a menu is open and has to be dismissed.
    applicationMenuOpen = true;
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (button),
                        juce::ModalCallbackFunction::forComponent (
                            +[] (int result, PresetManager* panel) {
                                // The panel pointer is null if the panel was deleted while the
                                // menu was open.
                                if (panel != nullptr)
                                    panel->applicationMenuFinished (result);
                            },
                            this));
}

void PresetManager::applicationMenuFinished (int result)
{
    // Cleared before the tests, so a dismissed menu also counts as closed.
    applicationMenuOpen = false;
    // The names are counted again because the list may have changed while the menu was open.
    // Result 3 selects index 2.
    if (callback == nullptr || result <= 0 || result > callback->getApplicationNames().size())
        return;
    callback->selectApplication (result - 1, 0, true);
}
