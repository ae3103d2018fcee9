/*
 * Builds a grid of picture buttons from the entries of a resource group or store table and turns a
 * click into an index for the callback. setImageSource fills the entry names, buildContents makes
 * the buttons from them, and tearDown has to run before a build can replace an existing grid. With
 * a main button the grid sits in a panel that buttonClicked moves into the main component and
 * close() slides out again, with timers finishing each move. The main button's name records
 * whether the panel is open. A choice reaches report() through an async update, and animator
 * change messages lead there too.
 */
#include "ui/kit/lists/GenericImageList.h"

#include "core/GenericAppComponent.h"
#include "core/SxKeyValueStore.h"
#include "core/SxResourcePack.h"
#include "ui/kit/animation/Easing.h"
#include "ui/kit/lists/ImageListButton.h"
#include "ui/kit/lists/ImageListModalContainer.h"
#include "ui/kit/buttons/SxCheckbox.h"
#include "ui/kit/buttons/SxCheckboxImageButton.h"
#include "ui/kit/base/SxColorComponent.h"
#include "ui/kit/base/SxDeleteChildrenComponent.h"
#include "ui/kit/base/SxImageComponent.h"
#include "ui/kit/base/SxKitArtwork.h"
#include "ui/kit/layout/SxScroller.h"
#include "ui/kit/base/WhiteTurquoiseBorderComponent.h"

#include <map>

namespace
{
// The panel is 256 + 50 = 306 pixels wide, but only the first 256 show once it is open; the margin
// hangs past the main component's right edge.
constexpr int panelWidth = 256;
constexpr int panelMargin = 50;
constexpr int panelTop = 33;
constexpr int slideMs = 300;
constexpr const char* autoCloseKey = "shouldCloseImageList";

// The framework's cache cannot forget a key, so a reload moves the entry to
// a fresh key instead. Keys carry the store file too: two files may hold the
// same table and entry names with different pictures.
std::map<juce::String, int>& reloadGenerations()
{
    static std::map<juce::String, int> generations;
    return generations;
}

juce::int64 cacheKey (const juce::String& text)
{
    // Looks the generation up without inserting it: an entry never reloaded hashes with "#0", one
    // reloaded once with "#1".
    const auto it = reloadGenerations().find (text);
    const int generation = it != reloadGenerations().end() ? it->second : 0;
    return ("GenericImageList:" + text + "#" + juce::String (generation)).hashCode64();
}

void setMainButtonImage (juce::ImageButton& b, const juce::Image& image)
{
    // One picture serves the three button states, told apart by opacity: 0.8 normal, 0.9 under the
    // mouse, 1.0 pressed. The final 0.0f is the alpha threshold for hits, so transparent pixels
    // are clickable too.
    b.setImages (false, true, false, image, 0.8f, juce::Colours::transparentBlack, image, 0.9f,
                 juce::Colours::transparentBlack, image, 1.0f, juce::Colours::transparentBlack, 0.0f);
}

SxImageComponent* pictureComponent (const juce::String& artwork)
{
    auto* c = new SxImageComponent ({});
    c->setImage (SxKitArtwork::get (artwork + ".png"), juce::RectanglePlacement::stretchToFit);
    // These pictures lie over or beside buttons, so they must let clicks pass to what is
    // underneath. The caller has to give the returned component an owner.
    c->setInterceptsMouseClicks (false, false);
    return c;
}

/** Reads into the image cache, under getEntryImage's keys, the first count
    store entries it does not hold yet, with one store read instead of one
    database opening per entry. */
std::vector<juce::Image> prefetchStoreImages (const std::vector<juce::String>& entryNames, int count,
                                              const juce::String& groupName, const juce::String& databaseFile)
{
    std::vector<juce::Image> images;
    if (databaseFile.isEmpty())
        return images;
    std::vector<juce::String> names;
    std::vector<juce::int64> keys;
    for (int i = 0; i < count && i < (int) entryNames.size(); ++i)
    {
        const auto& name = entryNames[(size_t) i];
        const auto key = cacheKey (databaseFile + ":" + groupName + name);
        if (! juce::ImageCache::getFromHashCode (key).isValid())
        {
            names.push_back (name);
            keys.push_back (key);
        }
    }
    if (names.empty())
        return images;
    // A failed batch leaves the single reads to try each entry again.
    images = loadStoredImages (names, groupName, databaseFile);
    // names and keys were filled in step, so this pairing relies on the batch returning its images
    // in the order of names.
    for (size_t i = 0; i < images.size(); ++i)
        if (images[i].isValid())
            juce::ImageCache::addImageToCache (images[i], keys[i]);
    // Held by the caller until the grid is built, so the cache cannot drop them first.
    return images;
}
} // namespace

GenericImageList::GenericImageList (bool slideOver, bool popup, const juce::String& bounds, bool cancelOwner)
    : SxComponent ("ImageListMainComponent"),
      slideOverMainComponent (slideOver),
      popupMode (popup),
      cancelToOwner (cancelOwner),
      popupBounds (bounds)
{
    if (popupMode && popupBounds.isEmpty())
        popupBounds = "0, 0, left + parent.width, top + parent.height";
    // Clicks on the list's own area pass through to what lies behind it; only its children take
    // them.
    setInterceptsMouseClicks (false, true);
}

GenericImageList::~GenericImageList()
{
    // The pending report, the timers and the animator go first, since each could otherwise call
    // back into a list being destroyed or touch the panel that tearDown deletes.
    cancelPendingUpdate();
    stopTimer (openedTimerId);
    stopTimer (closedTimerId);
    stopTimer (reportTimerId);
    stopTimer (releaseModalTimerId);
    animator.removeChangeListener (this);
    animator.cancelAllAnimations (false);
    callback = nullptr;
    // Inside a destructor the virtual call resolves to this class's tearDown, not to an override
    // in a derived class.
    tearDown();
    // The base deletes the remaining children (button, bevel, border).
}

//==============================================================================
void GenericImageList::readEntries()
{
    entryNames.clear();
    // An empty databaseFile is what selects the resource pack; getEntryImage, prefetchStoreImages
    // and setSelectedName make the same choice by the same test.
    if (databaseFile.isEmpty())
    {
        entryNames = getResourceGroupNames (groupName, false);
        entryCount = getResourceGroupCount (groupName);
    }
    else
    {
        entryNames = listStoredKeys (groupName, databaseFile);
        entryCount = (int) entryNames.size();
    }
    // A group count above its names would index past them.
    entryCount = juce::jmin (entryCount, (int) entryNames.size());
}

// Only re-reads the names. A grid that already exists keeps its old buttons, because build() does
// not replace one; call clear() and then build() to show the new source.
void GenericImageList::setImageSource (const juce::String& group, const juce::String& file)
{
    databaseFile = file;
    groupName = group;
    readEntries();
}

// Returns an invalid image for an index outside the names. A picture that fails to load is not
// cached, so the next call tries to load it again.
juce::Image GenericImageList::getEntryImage (int index)
{
    if (! juce::isPositiveAndBelow (index, (int) entryNames.size()))
        return {};
    const auto& name = entryNames[(size_t) index];
    const auto key = cacheKey (databaseFile + ":" + groupName + name);
    auto image = juce::ImageCache::getFromHashCode (key);
    if (image.isValid())
        return image;

    image = databaseFile.isNotEmpty() ? loadStoredImage (name, groupName, databaseFile)
                                      : loadResourceImage (groupName, name);
    if (image.isValid())
        juce::ImageCache::addImageToCache (image, key);
    return image;
}

//==============================================================================
void GenericImageList::toggle()
{
    // Acts as a click on the main button, so it opens or closes depending on that button's current
    // name; an inline list has no such button and ignores the call.
    if (mainButton != nullptr)
        buttonClicked (mainButton);
}

void GenericImageList::build()
{
    buildContents (false);
}

void GenericImageList::clear()
{
    tearDown();
}

void GenericImageList::setColumnCount (int n)
{
    columns = n;
    tearDown();
    build();
}

// Raises the generation of the names held now, before readEntries replaces them, so their next
// cacheKey differs and getEntryImage misses the cache and loads again.
void GenericImageList::reloadEntries()
{
    if (groupName.isNotEmpty())
        for (auto& name : entryNames)
            ++reloadGenerations()[databaseFile + ":" + groupName + name];
    tearDown();
    readEntries();
    build();
}

// Deletes the grid, and the panel if there is one, but leaves the main button and the timers
// alone. That is why timerCallback checks panel before using it.
void GenericImageList::tearDown()
{
    if (withMainButton)
    {
        if (panel != nullptr)
        {
            // The modal state has to end while the panel still exists, so this comes before it is
            // detached and deleted.
            if (auto* main = GenericAppComponent::getInstance())
                if (juce::Component::getCurrentlyModalComponent() == panel || panel->isCurrentlyModal())
                    main->dismissModalOverlay (panel);
            if (panel->isOnDesktop())
                panel->removeFromDesktop();
            if (auto* parent = panel->getParentComponent())
                parent->removeChildComponent (panel);
            animator.cancelAnimation (panel, false);
            delete panel; // deletes the scroller, grid and buttons
            panel = nullptr;
        }
    }
    else if (scroller != nullptr)
    {
        removeChildComponent (scroller);
        delete scroller;
    }
    // These pointed into the deleted tree. A null scroller together with no thumbnail buttons is
    // also the condition on which buildContents creates a new grid.
    scroller = nullptr;
    selectionFrame = nullptr;
    closeButton = nullptr;
    autoCloseCheckbox = nullptr;
    thumbnailButtons.clear();
    // A JUCE component detaches its children on destruction without deleting them, so the badges
    // and labels have outlived their buttons and are freed here.
    buttonDecorations.clear();
}

//==============================================================================
int GenericImageList::effectAreaHeight()
{
    // Falls back to 256 when there is no main component or effect area, so the panel still gets a
    // usable height.
    auto* main = GenericAppComponent::getInstance();
    auto* area = main != nullptr ? main->getEffectControlComponent() : nullptr;
    return area != nullptr ? area->getHeight() : 256;
}

// Defaults to true, both without a settings object and when the key has not been stored yet.
bool GenericImageList::shouldAutoClose()
{
    auto* main = GenericAppComponent::getInstance();
    auto* settings = main != nullptr ? main->getUserSettings() : nullptr;
    return settings == nullptr || settings->getBoolValue (autoCloseKey, true);
}

// Creates the grid, and in main-button mode the panel around it, only if neither a scroller nor
// thumbnails exist. On an existing grid it just detaches the panel and applies the selection
// again. With skipThumbnails the grid stays empty and the close button and checkbox are not made.
void GenericImageList::buildContents (bool skipThumbnails)
{
    // An inline list not sized yet (setColumnCount during configuration)
    // would lay its grid out zero pixels wide, and a later build() keeps a
    // grid once made: the grid waits for the owner's build after setSize.
    if (! withMainButton && getWidth() <= 0 && scroller == nullptr && thumbnailButtons.empty())
        return;
    if (scroller == nullptr && thumbnailButtons.empty())
    {
        setInterceptsMouseClicks (false, true);
        scroller = new SxScroller ("ImageListScroller");
        scroller->setComponentID ("scrollerComponent");
        scroller->setInterceptsMouseClicks (true, true);

        auto* main = GenericAppComponent::getInstance();
        if (withMainButton)
        {
            // The main button survives tearDown, so a rebuild must not add a second one. Bevel,
            // border and button are each added at the front, which leaves the button on top.
            if (mainButton == nullptr)
            {
                auto* bevel = pictureComponent ("mainButtonBevel");
                addAndMakeVisible (bevel, -1);
                sx::setBounds (*bevel, "2, 2, left + parent.width - 2, top + parent.height - 2");

                auto* border = new WhiteTurquoiseBorderComponent ("TempImageComp");
                border->setInterceptsMouseClicks (false, false);
                addAndMakeVisible (border, -1);
                sx::setBounds (*border, "0, 0, left + parent.width, top + parent.height");

                mainButton = new juce::ImageButton ("ImageButtonClosed");
                setMainButtonImage (*mainButton, SxKitArtwork::get ("mainButtonPlaceholder.png"));
                mainButton->addListener (this);
                addAndMakeVisible (mainButton, -1);
                sx::setBounds (*mainButton, "2, 2, left + parent.width - 4, top + parent.height - 4");
            }

            if (panel != nullptr)
            {
                panel->deleteAllChildren();
                buttonDecorations.clear();
            }
            else
                panel = new ImageListModalContainer (this);
            panel->setSize (panelWidth + panelMargin, effectAreaHeight());
            // The effect area hosts the panel only during layout, giving parent.width and
            // parent.height something to refer to. The end of this method takes it out again, and
            // buttonClicked later adds it to the main component.
            if (auto* area = main != nullptr ? main->getEffectControlComponent() : nullptr)
            {
                area->addAndMakeVisible (panel);
                panel->toFront (true);
            }
            const auto m = juce::String (panelMargin);
            sx::setBounds (*panel, "parent.width + 1, 0, left + parent.width + " + m + ", top+parent.height");

            // The bands are added before the scroller, labels and buttons so that they lie behind
            // them. %d becomes the panel margin, which makes each band reach past the parent's
            // width.
            struct Band { uint32_t colour; const char* bounds; };
            for (const auto& band : { Band { 0x222222FFu, "0, 29, left+parent.width + %d, top+parent.height" },
                                      Band { 0x414141FFu, "0, parent.height - 70, left+parent.width + %d, top+parent.height" },
                                      Band { 0x414141FFu, "0, 0, left+parent.width + %d, top+30" } })
            {
                auto* c = new SxColorComponent();
                c->setComponentID ("titleBar");
                c->setColour (band.colour);
                panel->addAndMakeVisible (c);
                sx::setBounds (*c, juce::String (band.bounds).replace ("%d", m));
            }
            auto* edge = pictureComponent ("panelTopEdge");
            panel->addAndMakeVisible (edge);
            sx::setBounds (*edge, "0, 0, left + parent.width, top+8");

            panel->addAndMakeVisible (scroller);

            auto* titleLabel = new juce::Label ("presetEffectTitleLabel", title);
            titleLabel->setColour (juce::Label::textColourId, juce::Colour (250, 250, 250));
            titleLabel->setFont (juce::Font (14.0f));
            titleLabel->setJustificationType (juce::Justification::centred);
            panel->addAndMakeVisible (titleLabel);
            sx::setBounds (*titleLabel, "0, 3, left + parent.width-" + m + "-5, top + 23");
            // Fits between the title band and the 70-pixel bottom band. In a panel 306 wide and
            // 256 high it spans x 2 to 256 and y 35 to 185, just above the band that starts at
            // 186.
            sx::setBounds (*scroller, "2, 35, left + parent.width - " + m + " - 2, parent.height - 71");
        }
        else
        {
            addAndMakeVisible (scroller, -1);
            sx::setBounds (*scroller, "0, 0, left + parent.width, top +parent.height");
        }

        // Grid geometry.
        if (columns <= 0)
            columns = 1;
        // A panel not yet placed in the effect area has not resolved its
        // expressions; the grid takes the width the panel will give it.
        const int w = scroller->getWidth() > 0 ? scroller->getWidth() : (withMainButton ? panelWidth - 2 : getWidth());
        // For w = 254 and 3 columns: 238 / 3 = 79, less 12 gives 67. The lower limit of 1 matters
        // for narrow lists: w = 100 with 10 columns would give 8 - 12 = -4.
        thumbnailSize = juce::jmax (1, (w - 16) / columns - 12);
        // Spreads the remaining width over the spaces beside and between the columns: (254 - 3 *
        // 67) / 4 = 13, so the columns start at x = 13, 93 and 173.
        const int gap = (w - columns * thumbnailSize) / (columns + 1);
        // Inset thumbnails are shifted right by 4 again when placed, so starting 4 earlier keeps
        // them in the same columns.
        const int x0 = insetThumbnails ? gap - 4 : gap;

        auto* grid = new SxDeleteChildrenComponent ("insideComponent");
        // Provisional height, cut to the rows really used once the thumbnails are placed.
        grid->setBounds (0, 0, w, entryCount * thumbnailSize * 2);
        grid->setVisible (true);

        int x = x0, y = 5;
        if (! skipThumbnails)
        {
            const auto prefetched = prefetchStoreImages (entryNames, entryCount, groupName, databaseFile);
            const int inset = insetThumbnails ? 4 : 0;
            for (int i = 0; i < entryCount; ++i)
            {
                if (showShadows)
                {
                    auto* shadow = pictureComponent ("shadow");
                    shadow->setImage (SxKitArtwork::get ("shadow.png"), juce::RectanglePlacement::fillDestination);
                    // The shadow is 8 pixels larger than the thumbnail. With an inset of 4 it
                    // shows evenly on all sides; without one it shows only to the right and below.
                    shadow->setBounds (x, y, thumbnailSize + 8, thumbnailSize + 8);
                    grid->addAndMakeVisible (shadow);
                }

                // The button's name is its entry index as text; buttonClicked turns it back into
                // the selected index, so it must stay a plain number.
                juce::ImageButton* thumb = hoverPreviews ? new ImageListButton (juce::String (i))
                                                         : new juce::ImageButton (juce::String (i));
                const auto picture = getEntryImage (i);
                thumb->setImages (true, true, true, picture, 1.0f, juce::Colours::transparentBlack, picture, 1.0f,
                                  juce::Colours::transparentBlack, picture, 0.7f, juce::Colours::transparentBlack,
                                  0.0f);
                thumb->setBufferedToImage (true);
                // Has to follow setImages, whose first argument makes the button resize itself to
                // the picture.
                thumb->setBounds (x + inset, y + inset, thumbnailSize, thumbnailSize);
                thumb->addListener (this);
                grid->addAndMakeVisible (thumb);
                thumbnailButtons.push_back (thumb);

                if (showNumbers)
                {
                    const int badgeSize = (int) (0.3 * thumbnailSize);
                    auto* badge = pictureComponent ("numberBadge");
                    buttonDecorations.add (badge);
                    badge->setSize (badgeSize, badgeSize);
                    thumb->addAndMakeVisible (badge);
                    // Needs the parent's size, so the badge has to be added to the thumbnail
                    // first.
                    badge->setCentreRelative (0.5f, 0.5f);

                    auto* number = new juce::Label ("numberLabel", juce::String (i + 1));
                    buttonDecorations.add (number);
                    number->setFont (juce::Font (9.0f));
                    number->setColour (juce::Label::textColourId, juce::Colour (250, 250, 250));
                    number->setBounds (-2, 3, (int) (0.3 * thumbnailSize + 4), badgeSize);
                    number->setMinimumHorizontalScale (0.65f);
                    number->setJustificationType (juce::Justification::centred);
                    number->setInterceptsMouseClicks (false, false);
                    thumb->addAndMakeVisible (number);
                    number->setCentreRelative (0.5f, 0.5f);
                }

                // One frame serves the whole grid and is created with the first entry, so an empty
                // list has none and moveSelectionFrameTo checks for null.
                if (i == 0)
                {
                    selectionFrame = pictureComponent ("selectionFrame");
                    selectionFrame->setBounds (x - 3, y - 3, thumbnailSize + 6, thumbnailSize + 6);
                    if (showSelectionFrame)
                        grid->addAndMakeVisible (selectionFrame);
                }

                x += gap + thumbnailSize;
                // Starts a new row when another thumbnail would not fit. In a grid 254 wide with
                // size 67, x = 173 still fits (240), while x = 253 would end at 320 and wraps.
                if (grid->getWidth() < x + thumbnailSize)
                {
                    x = x0;
                    y += gap + thumbnailSize;
                }
            }

            if (panel != nullptr)
            {
                closeButton = new juce::ImageButton ("ImageListCancel");
                const auto normal = SxKitArtwork::get ("closeNormal.png");
                closeButton->setImages (true, true, true, normal, 1.0f, juce::Colours::transparentBlack, normal, 1.0f,
                                        juce::Colours::transparentBlack, SxKitArtwork::get ("closeDown.png"), 1.0f,
                                        juce::Colours::transparentBlack, 0.0f);
                closeButton->addListener (this);
                panel->addAndMakeVisible (closeButton);
                // The extra 25 is half the 50-pixel margin, so the button is centred in the
                // visible part: in a 306-wide panel its left edge is 153 - 46 - 25 = 82 and its
                // centre 128.
                sx::setBounds (*closeButton,
                               "(parent.width / 2) - (width / 2) - 25, parent.height - 31 - 30 + 1, left + 92, top + 31");
                auto* closeLabel = new juce::Label ("cancelImageListLabel", "Close");
                buttonDecorations.add (closeLabel);
                closeLabel->setFont (juce::Font (12.0f));
                closeLabel->setColour (juce::Label::textColourId, juce::Colour (250, 250, 250));
                closeLabel->setSize (190, 23);
                closeLabel->setJustificationType (juce::Justification::centred);
                closeLabel->setInterceptsMouseClicks (false, false);
                closeButton->addAndMakeVisible (closeLabel);
                closeLabel->setCentreRelative (0.5f, 0.5f);

                autoCloseCheckbox = new SxCheckbox ("shouldCloseImageListCheckbox", "Check to Auto-Close", this);
                panel->addAndMakeVisible (autoCloseCheckbox);
                sx::setBounds (*autoCloseCheckbox,
                               "(parent.width / 2) - (width / 2) + 4, parent.height - 31 + 7, left + 160, top + 14");
                if (auto* caption = autoCloseCheckbox->getCaptionLabel())
                    caption->setColour (juce::Label::textColourId, juce::Colour (154, 155, 157));
                if (auto* box = autoCloseCheckbox->getBox())
                    box->setTooltip (
                    "Checking this box turns auto-close off and keeps the content panel open. When you are done "
                    "choosing content, use the 'Close' button or click outside the panel.");
                autoCloseCheckbox->setToggleState (shouldAutoClose());
            }

            int gridHeight = y;
            // After a full last row y has already moved on and is the height. After a partial one
            // the last thumbnail is still at y or below, so a row is added: with size 67 and gap
            // 13, three entries in 3 columns give 85, four give 165.
            if (! thumbnailButtons.empty() && thumbnailButtons.back()->getY() >= gridHeight)
                gridHeight = y + gap + thumbnailSize;
            grid->setSize (w, gridHeight);
        }

        scroller->setScrollBarsShown (true, false);
        scroller->horizontal = false;
        scroller->setScrollBarThickness (10);
        scroller->setViewedComponent (grid, true);
        savedScrollPosition = scroller->getViewPosition();
        // Mouse events on the grid and its nested children, such as the thumbnails, also go to the
        // scroller.
        grid->addMouseListener (scroller, true);
    }

    if (panel != nullptr)
        if (auto* parent = panel->getParentComponent())
            parent->removeChildComponent (panel);
    // Fresh buttons know nothing of the selection, so the frame, main button picture and scroll
    // position are set again here.
    setSelectedIndex (selectedIndex);
}

//==============================================================================
void GenericImageList::moveSelectionFrameTo (juce::Button* thumbnail)
{
    if (selectionFrame == nullptr)
        return;
    if (thumbnail == nullptr)
    {
        // With no thumbnail to mark, the frame is parked outside the grid's visible area rather
        // than hidden.
        selectionFrame->setTopLeftPosition (-200, -200);
        return;
    }
    selectionFrame->setTopLeftPosition (thumbnail->getX() - 3, thumbnail->getY() - 3);
    // Thumbnails added after the frame would otherwise cover it.
    selectionFrame->toFront (false);
}

void GenericImageList::showOnMainButton (int index)
{
    if (mainButton == nullptr)
        return;
    auto image = getEntryImage (index);
    // An entry outside the list keeps the placeholder.
    setMainButtonImage (*mainButton, image.isValid() ? image : SxKitArtwork::get ("mainButtonPlaceholder.png"));
}

// Stores the index even if it is out of range. In that case the frame and scroll position stay as
// they were and the main button shows the placeholder. Before the grid is built only the index and
// the main button change; buildContents does the rest.
void GenericImageList::setSelectedIndex (int index)
{
    selectedIndex = index;
    juce::Button* found = juce::isPositiveAndBelow (index, (int) thumbnailButtons.size())
                              ? thumbnailButtons[(size_t) index]
                              : nullptr;
    if (found != nullptr)
        moveSelectionFrameTo (found);
    showOnMainButton (index);

    if (found != nullptr)
    {
        const int y = found->getY();
        // Scrolls so that the thumbnail has about one and a half thumbnails above it. With size
        // 67, c is 100: a row at 165 gives 65, one at 85 stays 85, and the first at 5 becomes 0.
        // The position takes effect the next time the panel opens.
        const int c = thumbnailSize + thumbnailSize / 2;
        savedScrollPosition = { 0, y > c ? y - c : y };
        if (savedScrollPosition.y < 10)
            savedScrollPosition.y = 0;
    }
}

void GenericImageList::setSelectedName (const juce::String& name)
{
    // An unknown name selects nothing in a store table, but the first entry in a resource group.
    int index = databaseFile.isNotEmpty() ? -1 : 0;
    // Resource entries are matched without folder and extension: "icons/round.big.png" becomes
    // "round.big". Store entries are compared with the whole name.
    const auto fileStem = name.fromLastOccurrenceOf ("/", false, false).upToLastOccurrenceOf (".", false, false);
    const auto& wanted = databaseFile.isNotEmpty() ? name : fileStem;
    // The loop does not stop at a match, so the last of several equal names wins. Indexing up to
    // entryCount relies on readEntries limiting it to the number of names.
    for (int i = 0; i < entryCount; ++i)
        if (entryNames[(size_t) i] == wanted)
            index = i;

    selectedIndex = index;
    juce::Button* found = juce::isPositiveAndBelow (index, (int) thumbnailButtons.size())
                              ? thumbnailButtons[(size_t) index]
                              : nullptr;
    // Called with null for an unmatched name, which moves the frame away; setSelectedIndex by
    // itself would leave it on the previous thumbnail.
    moveSelectionFrameTo (found);
    setSelectedIndex (index);
}

//==============================================================================
void GenericImageList::buttonClicked (juce::Button* button)
{
    if (button == nullptr)
        return;
    // From the first click on, a change message from the animator reports the current selection
    // through changeListenerCallback, even if no thumbnail was clicked.
    if (! listeningToAnimator)
    {
        animator.addChangeListener (this);
        listeningToAnimator = true;
    }

    auto* main = GenericAppComponent::getInstance();
    // The name decides the action: the main button's two names open and close the panel, the close
    // button's name closes it, and anything else is taken for a thumbnail index.
    const auto name = button->getName();

    if (name == "ImageButtonClosed")
    {
        if (panel == nullptr || main == nullptr || animator.isAnimating (panel))
            return;
        const int h = effectAreaHeight();
        main->addAndMakeVisible (panel, -1);
        // Starts just past the right edge: in a main component 1000 wide, at x = 1001.
        sx::setBounds (*panel, juce::String (main->getWidth()) + " + 1, " + juce::String (panelTop) + ", left + "
                                   + juce::String (panelWidth) + " + " + juce::String (panelMargin) + ", top + "
                                   + juce::String (h));
        panel->addKeyListener (this);
        panel->setWantsKeyboardFocus (true);
        panel->grabKeyboardFocus();
        // Drops the positioner behind the expression bounds, which could pull the panel back
        // during the slide; the opened timer sets new expressions afterwards.
        panel->setPositioner (nullptr);

        const auto b = panel->getBounds();
        // Moves left by 306 + 1 - 50 = 257, here from 1001 to 744, which leaves exactly panelWidth
        // (256) inside the right edge.
        animator.animateComponent (panel, b.withX (b.getX() - b.getWidth() - 1 + panelMargin), 1.0f, slideMs, false,
                                   backOut, 0.5, 0.5);
        if (scroller != nullptr)
            scroller->setViewPosition (savedScrollPosition);
        startTimer (openedTimerId, slideMs);
        // Timers left from a recent close would take the reopened panel out of the main component
        // or end its modal state.
        stopTimer (closedTimerId);
        stopTimer (releaseModalTimerId);
        mainButton->setName ("ImageButtonOpened");
        main->showModalOverlay (panel, false);
        // Lists share one settings key, so another list may have changed the value since this
        // checkbox was made.
        if (autoCloseCheckbox != nullptr)
            autoCloseCheckbox->setToggleState (shouldAutoClose());
        open = true;
        return;
    }
    if (name == "ImageButtonOpened" || name == "ImageListCancel")
    {
        close();
        return;
    }

    // A thumbnail.
    if (scroller != nullptr)
        savedScrollPosition = scroller->getViewPosition();
    selectedIndex = name.getIntValue();
    moveSelectionFrameTo (button);

    // An inline list has no panel to close and reports at once, though asynchronously: the click
    // handler returns first, so a callback that rebuilds the list does not delete the button still
    // delivering its click.
    if (mainButton == nullptr)
    {
        triggerAsyncUpdate();
        return;
    }
    showOnMainButton (selectedIndex);
    if (shouldAutoClose())
    {
        close();
        // 350 ms outlasts the 300 ms slide, so the report falls due after the panel has left and
        // its modal state has been released.
        startTimer (reportTimerId, 350);
        open = false;
    }
    else
    {
        triggerAsyncUpdate();
    }
}

// Does nothing without a panel or while it is still sliding, so a request made during the opening
// slide is dropped, not queued. It starts no report of its own.
void GenericImageList::close()
{
    if (panel == nullptr || animator.isAnimating (panel))
        return;
    panel->setPositioner (nullptr);
    const auto b = panel->getBounds();
    // Reverses the opening move: from 744 by 257 to 1001, just outside a main component 1000 wide.
    animator.animateComponent (panel, b.withX (b.getX() + panelWidth + 1), 1.0f, slideMs, false, backIn, 0.5, 0.5);
    startTimer (closedTimerId, slideMs);
    startTimer (releaseModalTimerId, slideMs);
    stopTimer (openedTimerId);
    // Puts back the name that makes the next click open the panel.
    if (mainButton != nullptr)
        mainButton->setName ("ImageButtonClosed");
    open = false;
}

void GenericImageList::closeRequested()
{
    close();
}

// Listens on the panel while it is in the main component. Escape takes the close button's path and
// is consumed; other keys return false and travel on.
bool GenericImageList::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    if (key != juce::KeyPress::escapeKey)
        return false;
    if (closeButton != nullptr)
        buttonClicked (closeButton);
    else
        close();
    return true;
}

void GenericImageList::controlChanged (juce::Component* sender)
{
    if (sender == nullptr || sender != autoCloseCheckbox)
        return;
    if (auto* main = GenericAppComponent::getInstance())
        if (auto* settings = main->getUserSettings())
        {
            // Written and saved at once; shouldAutoClose reads the same key at the next thumbnail
            // click.
            settings->setValue (autoCloseKey, autoCloseCheckbox->getToggleState());
            settings->saveIfNeeded();
        }
}

//==============================================================================
void GenericImageList::report()
{
    if (callback != nullptr)
        callback->loadUserContent (this, selectedIndex);
}

void GenericImageList::changeListenerCallback (juce::ChangeBroadcaster*)
{
    report();
}

void GenericImageList::handleAsyncUpdate()
{
    // Triggers that arrive before this runs are merged into one call, which reports the selection
    // as it is by then.
    report();
}

void GenericImageList::timerCallback (int timerId)
{
    // MultiTimer timers repeat until stopped; stopping first makes each of them fire once per
    // start.
    stopTimer (timerId);
    auto* main = GenericAppComponent::getInstance();
    switch (timerId)
    {
        case openedTimerId:
            // Replaces the fixed end position of the slide with expressions giving the same place,
            // 1000 - 256 = 744, so the panel follows later size changes of its parent.
            if (panel != nullptr)
                sx::setBounds (*panel, "parent.width - " + juce::String (panelWidth) + ", " + juce::String (panelTop)
                                           + ", left + " + juce::String (panelWidth) + " + " + juce::String (panelMargin)
                                           + ", top + effectControlComponent.height");
            break;
        case closedTimerId:
            if (panel != nullptr && main != nullptr)
            {
                sx::setBounds (*panel, juce::String (main->getWidth()) + "+1, " + juce::String (panelTop) + ", left + "
                                           + juce::String (panelWidth) + " + " + juce::String (panelMargin) + ", top + "
                                           + juce::String (effectAreaHeight()));
                // Pairs with the addKeyListener call at opening. The panel is only detached, not
                // deleted, and is used again for the next opening.
                panel->removeKeyListener (this);
                main->removeChildComponent (panel);
            }
            break;
        case reportTimerId:
            triggerAsyncUpdate();
            break;
        case releaseModalTimerId:
            if (main != nullptr && panel != nullptr)
                main->dismissModalOverlay (panel);
            break;
        default:
            break;
    }
}
