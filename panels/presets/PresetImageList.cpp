/*
 * Shows the presets of a folder as clickable thumbnails, in a strip or a grid, and lets the user
 * delete them or mark favourites. A reload lists and sorts the files, puts favourites first,
 * decodes the pictures and builds new components. Each thumbnail and its small buttons carry the
 * preset's index in the sorted path list as their name, which is how a click finds its file. Mouse
 * events and two timers drive edit mode through a few shared flags. Rendered thumbnails are kept
 * apart from the components, so they outlast a reload.
 */
#include "panels/presets/PresetImageList.h"

#include "core/GenericAppComponent.h"
#include "core/PresetFile.h"
#include "core/SxParallel.h"
#include "core/SxImageRgbaBytes.h"
#include "panels/presets/PresetFileOrder.h"
#include "panels/presets/PresetImageListButton.h"
#include "platform/AppPaths.h"
#include "platform/PhotoReader.h"
#include "ui/kit/base/SxComponentExtension.h"
#include "ui/kit/base/SxImageComponent.h"
#include "ui/kit/base/SxKitArtwork.h"
#include "ui/kit/base/WhiteTurquoiseThickBorderComponent.h"
#include "ui/kit/layout/SxScroller.h"

#include <algorithm>
#include <cmath>

namespace
{
const char* const favouritesKey = "presetFavString";

juce::Image starImage (bool on) { return SxKitArtwork::get (on ? "presetStarOn.png" : "presetStarOff.png"); }

juce::Array<juce::File> filesIn (const juce::String& folderPath, const juce::String& pattern)
{
    return PresetImageList::findFilesMatching (juce::File (folderPath), pattern);
}

juce::StringArray pathsOf (const juce::Array<juce::File>& files)
{
    juce::StringArray paths;
    for (auto& f : files)
        paths.add (f.getFullPathName());
    return paths;
}
} // namespace

// The favourites are read once, here; without an application or settings object the list starts
// with none.
PresetImageList::PresetImageList (const juce::String& folderNameToUse) : folderName (folderNameToUse)
{
    if (auto* main = GenericAppComponent::getInstance())
        if (auto* settings = main->getUserSettings())
            favourites = parseFavourites (settings->getValue (favouritesKey, {}));
}

PresetImageList::~PresetImageList()
{
    // Both timers stop first, so that neither a reload nor an edit mode switch starts while the
    // components are being taken down.
    stopTimer (longPressTimerId);
    stopTimer (resortTimerId);
    if (editMode)
        if (auto* main = GenericAppComponent::getInstance())
            main->dismissModalOverlay (this);
    clearList();
}

//==============================================================================
juce::Array<juce::File> PresetImageList::findFilesMatching (const juce::File& folder, const juce::String& pattern)
{
    juce::Array<juce::File> found;
    if (! folder.isDirectory())
        return found;
    // JUCE matches wildcards case-sensitively on Linux; presets match any case.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
        if (entry.getFile().getFileName().matchesWildcard (pattern, true))
            found.add (entry.getFile());
    // The files come in directory order; callers that need a fixed order sort them.
    return found;
}

juce::File PresetImageList::getDataFolder()
{
    if (auto* main = GenericAppComponent::getInstance())
        return main->getDataFolder();
    return sx::AppPaths::dataFolder();
}

bool PresetImageList::usesUserPresetFolders()
{
    auto* main = GenericAppComponent::getInstance();
    return main != nullptr && main->usesUserPresetFolders();
}

bool PresetImageList::photoLoaded()
{
    auto* main = GenericAppComponent::getInstance();
    return main != nullptr && main->getSourceImage() != nullptr;
}

bool PresetImageList::viewShowsImage()
{
    auto* main = GenericAppComponent::getInstance();
    return main != nullptr && main->documentHasImage();
}

// The path ends in a slash. For folder name "Film" and sub-folder "Cold" it ends in
// "EffectPresets/Film/Cold/", or in "EffectPresets/Cold/" when user preset folders are on, as the
// folder name is then left out.
juce::String PresetImageList::getPresetFolder (const juce::String& subfolder)
{
    auto path = getDataFolder().getChildFile ("EffectPresets").getFullPathName() + "/";
    if (! usesUserPresetFolders() && folderName.isNotEmpty())
        path << folderName << "/";
    if (subfolder.isNotEmpty())
        path << subfolder << "/";
    return path;
}

juce::String PresetImageList::getLayerPresetFolder (const juce::String& subfolder)
{
    auto path = getDataFolder().getChildFile ("Layer_Presets").getFullPathName() + "/";
    if (subfolder.isNotEmpty())
        path << subfolder << "/";
    return path;
}

juce::Array<juce::File> PresetImageList::listPresetFiles (const juce::String& subfolder)
{
    // The star after ".pre" also lets in ".prel" files, which addThumbnail marks with the layer
    // badge. The layer folder is searched for plain ".pre" instead.
    return filesIn (getPresetFolder (subfolder), "*.pre*");
}

juce::Array<juce::File> PresetImageList::listPreviewImages (const juce::String& subfolder)
{
    return filesIn (getPresetFolder (subfolder), "*.jpg");
}

juce::Array<juce::File> PresetImageList::listLayerPresetFiles (const juce::String& subfolder)
{
    return filesIn (getLayerPresetFolder (subfolder), "*.pre");
}

juce::Array<juce::File> PresetImageList::listLayerPreviewImages (const juce::String& subfolder)
{
    return filesIn (getLayerPresetFolder (subfolder), "*.jpg");
}

juce::Array<juce::File> PresetImageList::getAllPresetFiles()
{
    auto files = listPresetFiles ({});
    if (usesUserPresetFolders())
        files.addArray (listLayerPresetFiles ({}));
    // Sorting after the join mixes the presets of both folders by name instead of listing one
    // folder after the other.
    PresetFileOrder::sort (files);
    return files;
}

//==============================================================================
std::vector<juce::String> PresetImageList::parseFavourites (const juce::String& stored)
{
    std::vector<juce::String> entries;
    int start = 0;
    for (int i = stored.indexOfChar (';'); i >= 0; i = stored.indexOfChar (start, ';'))
    {
        // Empty entries are skipped and text after the last semicolon is dropped:
        // "Cold;;Warm;Soft" gives Cold and Warm. formatFavourites ends each name with a semicolon,
        // so its output reads back whole.
        if (i > start)
            entries.push_back (stored.substring (start, i));
        start = i + 1;
    }
    return entries;
}

juce::String PresetImageList::formatFavourites (const std::vector<juce::String>& entries)
{
    juce::String s;
    for (auto& e : entries)
        s << e << ";";
    return s;
}

bool PresetImageList::isFavourite (const juce::String& presetPath) const
{
    // Favourites are stored as bare names without folder or extension, so a preset and a layer
    // preset of the same name share one mark. Upper and lower case count as different here.
    const auto name = juce::File (presetPath).getFileNameWithoutExtension();
    return std::find (favourites.begin(), favourites.end(), name) != favourites.end();
}

void PresetImageList::saveFavourites()
{
    if (auto* main = GenericAppComponent::getInstance())
        if (auto* settings = main->getUserSettings())
        {
            settings->setValue (favouritesKey, formatFavourites (favourites));
            settings->saveIfNeeded();
        }
}

//==============================================================================
juce::Image PresetImageList::decodePicture (const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return {};
    sx::DecodedPhoto photo;
    juce::String error;
    sx::PhotoLimits limits;
    limits.maxSide = 8192;
    limits.maxPixels = 8192 * 8192;
    // reload runs several decodes at once, so each one keeps to a single thread.
    limits.maxThreads = 1;
    if (! sx::PhotoReader::readMemory (data, size, "preview.jpg", photo, error, {}, limits) || photo.pixels == nullptr)
        return {};

    juce::Image image (juce::Image::ARGB, photo.width, photo.height, false);
    juce::Image::BitmapData bits (image, juce::Image::BitmapData::writeOnly);
    // Pixels are read as four bytes in the order alpha, red, green, blue. The pointer runs on from
    // row to row, so the rows must follow each other without padding.
    const uint8_t* src = photo.pixels;
    for (int y = 0; y < photo.height; ++y)
    {
        auto* row = reinterpret_cast<juce::PixelARGB*> (bits.getLinePointer (y));
        if (photo.hasAlpha)
            for (int x = 0; x < photo.width; ++x, src += 4)
            {
                row[x].setARGB (src[0], src[1], src[2], src[3]);
                // JUCE's ARGB images hold premultiplied colours: red 200 at alpha 128 is stored as
                // 100.
                row[x].premultiply();
            }
        else // opaque: premultiplied already
            for (int x = 0; x < photo.width; ++x, src += 4)
                row[x].setARGB (255, src[1], src[2], src[3]);
    }
    return image;
}

juce::Image PresetImageList::readEmbeddedPreview (const juce::File& file)
{
    juce::FileInputStream in (file);
    if (! in.openedOk())
        return {};
    const auto fileSize = in.getTotalLength();
    if (fileSize < 12 || in.readInt() != PresetFile::ver3Tag)
        return {};
    // Read as unsigned, so a value with the top bit set becomes a large number and fails the range
    // check below instead of turning negative. In a file of 1000 bytes, offset 900 passes with
    // length 100 and fails with 101.
    const juce::int64 offset = (juce::uint32) in.readInt();
    const juce::int64 length = (juce::uint32) in.readInt();
    // The header's numbers are outside input: the preview must lie wholly
    // inside the file, after the header.
    if (offset < 12 || length <= 0 || offset > fileSize || length > fileSize - offset)
        return {};
    juce::MemoryBlock jpeg;
    // A short read counts as no preview, so a cut-off picture is not handed to the decoder.
    if (! in.setPosition (offset) || in.readIntoMemoryBlock (jpeg, (ssize_t) length) != (size_t) length)
        return {};
    return decodePicture (jpeg.getData(), jpeg.getSize());
}

// The picture file beside the preset comes first, the one embedded in the preset second. reload
// calls this from worker threads, so it must stay with its arguments and local data and touch no
// component.
juce::Image PresetImageList::loadPicture (const juce::String& presetPath, const juce::StringArray& previews)
{
    const juce::File preset (presetPath);
    const auto name = preset.getFileNameWithoutExtension();
    const auto folder = preset.getParentDirectory();
    for (auto& p : previews)
    {
        const juce::File preview (p);
        // Only the preview beside the preset: another folder's same-named
        // picture belongs to another preset.
        if (preview.getFileNameWithoutExtension() == name && preview.getParentDirectory() == folder)
        {
            juce::MemoryBlock bytes;
            // An empty file, or one of 64 MB or more, is not read at all.
            if (preview.getSize() > 0 && preview.getSize() < 64 * 1024 * 1024 && preview.loadFileAsData (bytes))
            {
                auto image = decodePicture (bytes.getData(), bytes.getSize());
                if (image.isValid())
                    return image;
            }
            // The first match settles the search: if it cannot be used, the embedded preview is
            // next, not another file from the list.
            break;
        }
    }
    return readEmbeddedPreview (preset);
}

//==============================================================================
int PresetImageList::gridRowHeight (int referenceHeight) { return referenceHeight < 93 ? 79 : referenceHeight - 13; }

// Takes down everything reload built. Animations are cancelled first because they work on
// components that are about to be deleted, and the lists are emptied so that none of them keeps a
// pointer to a deleted child.
void PresetImageList::clearList()
{
    animator.cancelAllAnimations (false);
    deleteButtons.clear();
    favouriteButtons.clear();
    layerBadges.clear();
    captionLabels.clear();
    thumbnailButtons.clear();
    content = nullptr;
    highlight = nullptr;
    if (scroller != nullptr)
    {
        removeChildComponent (scroller);
        delete scroller; // deletes content and everything in it
        scroller = nullptr;
    }
}

// Rebuilds the whole list from disk. The old components are deleted, so pointers to thumbnails,
// stars or delete buttons taken before this call are invalid after it.
void PresetImageList::reload()
{
    stopTimer (longPressTimerId);
    clearList();
    const bool userFolders = usesUserPresetFolders();

    presetPaths = pathsOf (listPresetFiles ({}));
    layerPresetPaths.clear();
    if (userFolders)
    {
        layerPresetPaths = pathsOf (listLayerPresetFiles ({}));
        presetPaths.addArray (layerPresetPaths);
    }
    // This order fixes the indices that the buttons carry as names. presetPaths must therefore not
    // change again until the next reload.
    PresetFileOrder::sort (presetPaths);
    previewPaths = pathsOf (listPreviewImages ({}));
    layerPreviewPaths.clear();
    if (userFolders)
    {
        layerPreviewPaths = pathsOf (listLayerPreviewImages ({}));
        previewPaths.addArray (layerPreviewPaths);
    }
    PresetFileOrder::sort (previewPaths);

    scroller = new SxScroller ("ImageListScroller");
    scroller->setComponentID ("scrollerComponent");
    if (gridMode)
        scroller->horizontal = false;
    // Listening to nested children as well brings presses on the thumbnails to mouseDown,
    // mouseDrag and mouseUp of this list, which the long press depends on.
    scroller->addMouseListener (this, true);
    scroller->setInterceptsMouseClicks (true, true);
    sx::addAndMakeVisible (*this, scroller, -1);
    sx::setBounds (*scroller, "0, 0, parent.width, parent.height");

    if (presetPaths.isEmpty())
    {
        // An empty list has nothing to edit. Only the flags are cleared here; the delete branch of
        // buttonClicked takes the modal overlay down when the last preset goes.
        keepEditMode = false;
        editMode = false;
        return;
    }

    const int n = presetPaths.size();
    const int h = getHeight();
    captionHeight = defaultCaptionHeight;
    // A list too low for a thumbnail still gets one pixel.
    thumbnailSize = (float) juce::jmax (1, h - captionHeight - 13);

    content = new juce::Component ("insideComponent");
    // One thumbnail and a gap of 5 for each preset, plus 5 in front: ten presets at 80 pixels need
    // 800 + 50 + 5 = 855.
    content->setBounds (0, 0, (int) std::floor ((double) n * thumbnailSize + 5.0 * n + 5.0), h);
    content->setVisible (true);

    // Two passes keep the sorted order within the favourites and within the rest. With four
    // presets and number 2 a favourite, the order is 2, 0, 1, 3; the numbers remain indices into
    // presetPaths.
    std::vector<int> order;
    for (int i = 0; i < n; ++i)
        if (isFavourite (presetPaths[i]))
            order.push_back (i);
    for (int i = 0; i < n; ++i)
        if (! isFavourite (presetPaths[i]))
            order.push_back (i);

    // The pictures are decoded side by side before the buttons are made.
    std::vector<juce::Image> pictures ((size_t) n);
    // Preset i goes into slot i of a vector that already has its full size, so the workers need no
    // lock. The components are made afterwards, outside the workers.
    sx::parallelRows (0, n, 1, [this, &pictures] (int first, int end) {
        for (int i = first; i < end; ++i)
            pictures[(size_t) i] = loadPicture (presetPaths[i], previewPaths);
    });

    if (gridMode)
    {
        // For a reference height of 200 and a width of 700, the thumbnail is 148 and the step 164,
        // so 678 / 164 gives 4 columns. The gap is (700 - 592 - 10) / 5 = 19 and the pitch 167.
        // The fifth preset has k = 4 and starts the second row at x 19, y 192.
        const int t = gridReferenceHeight;
        thumbnailSize = t < 93 ? 40.0f : (float) juce::jmax (1, t - 52);
        const int step = t < 93 ? 56 : juce::jmax (1, t - 36);
        const int w = getWidth();
        const int columns = juce::jmax (1, (w - 22) / step);
        int gap = (w - columns * (int) thumbnailSize - 10) / (columns + 1);
        // A narrow list can make the computed gap tiny or negative; 5 pixels is the least it gets.
        if (gap < 6)
            gap = 5;
        const int pitch = (int) thumbnailSize + gap;
        const int rowHeight = gridRowHeight (t);
        int k = 0;
        for (int index : order)
        {
            addThumbnail (index, (k % columns) * pitch + gap, (k / columns) * rowHeight + 5, pictures[(size_t) index]);
            ++k;
        }
        // Rounds up, so a partly filled last row counts: 9 presets in 4 columns make 3 rows. The
        // 10 pixels taken off the width below match the scroll bar's thickness.
        const int rows = (k + columns - 1) / columns;
        content->setBounds (0, 0, juce::jmax (0, w - 10), rows * rowHeight + 5);
        scroller->setScrollBarsShown (true, false);
    }
    else
    {
        float x = 5.0f, y = 5.0f;
        for (int index : order)
        {
            addThumbnail (index, (int) x, (int) y, pictures[(size_t) index]);
            const float e = x + thumbnailSize + 5.0f;
            // The content was made wide enough for all thumbnails in one row. At ten presets of 80
            // pixels the last starts at 770 and fits into 855, so the wrap comes after it and
            // moves no thumbnail.
            if (std::floor (e) + thumbnailSize > (float) content->getWidth())
            {
                y = std::floor (y + thumbnailSize + 5.0f);
                x = 5.0f;
            }
            else
            {
                x = std::floor (e);
            }
        }
        scroller->setScrollBarsShown (false, true);
        if (content->getWidth() < getWidth() - 60)
            applyStripCentring();
    }

    scroller->setScrollBarThickness (10);
    // From here the scroller owns the content, which is why clearList deletes the scroller alone.
    scroller->setViewedComponent (content, true);
    content->addMouseListener (scroller, true);
    // addThumbnail reads keepEditMode to decide which controls start out visible, so the flag is
    // cleared after all thumbnails are made. It holds for one reload.
    editMode = keepEditMode;
    keepEditMode = false;
}

void PresetImageList::applyStripCentring()
{
    if (scroller == nullptr || content == nullptr)
        return;
    const auto w = juce::String (content->getWidth());
    const auto h = juce::String (scroller->getHeight());
    // The width goes in as a fixed number: content of 400 in a parent of 1000 puts the scroller
    // from 300 to 700.
    sx::setBounds (*scroller, "(parent.width - " + w + ") / 2, 0, left + " + w + ", top + " + h);
}

void PresetImageList::resized()
{
    // A grid keeps the columns computed by the last reload. In a strip the scroller alone is
    // placed again; the thumbnails keep their size.
    if (gridMode || scroller == nullptr || content == nullptr)
        return;
    if (content->getWidth() < getWidth())
        applyStripCentring();
    else
        sx::setBounds (*scroller, "0, 0, parent.width, parent.height");
}

// Makes one preset's components: shadow, picture button, caption, delete button, star and, for
// layer presets, a badge. They are added to the content in that order of stacking, so the small
// controls lie above the picture and receive the mouse before it.
void PresetImageList::addThumbnail (int index, int x, int y, juce::Image picture)
{
    if (content == nullptr || ! juce::isPositiveAndBelow (index, presetPaths.size()))
        return;
    const auto& path = presetPaths[index];
    const int s = (int) std::floor (thumbnailSize);
    const auto name = juce::String (index);

    auto* shadow = new juce::ImageComponent();
    shadow->setImage (SxKitArtwork::get ("shadow.png"), juce::RectanglePlacement::stretchToFit);
    shadow->setInterceptsMouseClicks (false, false);
    // The shadow shares the thumbnail's top left corner and is 6 pixels larger, so it shows along
    // the right and bottom edges.
    const int shadowSide = (int) std::floor (thumbnailSize + 6.0f);
    shadow->setBounds (x, y, shadowSide, shadowSide);
    content->addAndMakeVisible (shadow);

    auto* button = new PresetImageListButton (name);
    button->setVisible (true);
    button->presetPath = path;

    // A thumbnail rendered earlier replaces the picture read from disk, so it survives the
    // rebuild.
    for (auto& r : renderedThumbnails)
        if (r->presetPath.equalsIgnoreCase (path))
        {
            picture = r->image;
            break;
        }
    // The first argument resizes the button to its picture, so the bounds must be set after this
    // call. At rest the picture is drawn at 0.9, under the mouse at full opacity.
    button->setImages (true, true, true, picture, 0.9f, juce::Colours::transparentBlack, picture, 1.0f,
                       juce::Colours::transparentBlack, picture, 1.0f, juce::Colours::transparentBlack, 0.0f);
    button->owner = this;
    button->setBounds (x, y, s, s);
    button->addListener (this);
    button->setBufferedToImage (true);

    auto* caption = new juce::Label ("presetLabel", juce::File (path).getFileNameWithoutExtension());
    caption->setFont (juce::Font (13.0f));
    caption->setColour (juce::Label::textColourId, juce::Colour (250, 250, 250));
    content->addAndMakeVisible (caption);
    caption->setSize (85, captionHeight);
    caption->setMinimumHorizontalScale (1.0f);
    // The label is centred below the button and needs its size first: for a button at x 90 that is
    // 80 wide, the centre lies at 130. Half the caption height below the button's bottom edge puts
    // the label's top on that edge.
    caption->setCentrePosition (button->getX() + button->getWidth() / 2,
                                (int) std::floor (captionHeight * 0.5 + button->getHeight() + y));
    caption->setJustificationType (juce::Justification::centred);
    caption->setInterceptsMouseClicks (false, false);
    button->captionLabel = caption;
    captionLabels.add (caption);

    sx::addAndMakeVisible (*content, button, -1);
    thumbnailButtons.push_back (button);

    // Index 0 occurs once in the order, so one highlight is made for the whole list. Where it
    // starts does not matter: a click or scrollToSelected moves it before showing it.
    if (index == 0)
    {
        highlight = new WhiteTurquoiseThickBorderComponent ("borderImageComp");
        highlight->setInterceptsMouseClicks (false, false);
        highlight->setBounds (x, y, s, s);
        content->addChildComponent (highlight);
        highlight->setAlpha (0.0f);
    }

    const int bx = button->getX(), by = button->getY(), w = button->getWidth();

    auto* del = new juce::ImageButton (name);
    const auto delImage = SxKitArtwork::get ("presetDelete.png");
    del->setImages (false, true, true, delImage, 1.0f, {}, delImage, 1.0f, {}, delImage, 1.0f, {});
    content->addAndMakeVisible (del);
    del->setBounds ((int) std::floor (w * 0.05 + bx), by + 2, 29, 29);
    // The control exists outside edit mode too, but transparent and without mouse clicks, so a
    // click on that corner reaches the thumbnail below.
    del->setAlpha (keepEditMode ? 1.0f : 0.0f);
    del->addListener (this);
    del->setTooltip ("Permanently deletes this preset");
    del->setInterceptsMouseClicks (keepEditMode, keepEditMode);
    deleteButtons.add (del);

    const bool favourite = isFavourite (path);
    auto* star = new juce::ImageButton (name);
    content->addAndMakeVisible (star);
    setStarImage (star, favourite);
    star->setBounds ((int) std::floor (w * 0.65 + bx), by + 5, 23, 23);
    // A favourite's star stays visible outside edit mode as a mark, though it takes clicks only
    // inside it. In delete-only mode no star shows.
    star->setAlpha (! deleteOnly && (keepEditMode || favourite) ? 1.0f : 0.0f);
    star->addListener (this);
    star->setTooltip ("Moves this preset to the beginning");
    const bool starClicks = keepEditMode && ! deleteOnly;
    star->setInterceptsMouseClicks (starClicks, starClicks);
    favouriteButtons.add (star);

    if (juce::File (path).hasFileExtension ("prel") || layerPresetPaths.contains (path, true))
    {
        auto* badge = new SxImageComponent (name);
        badge->setImage (SxKitArtwork::get ("presetLayerBadge.png"));
        content->addAndMakeVisible (badge);
        badge->setBounds ((int) std::floor (w * 0.05 + bx + 2), by + 5, 23, 23);
        // The badge shares the top left corner with the delete button, so just one of the two is
        // visible at a time.
        badge->setAlpha (keepEditMode ? 0.0f : 1.0f);
        badge->setInterceptsMouseClicks (false, false);
        layerBadges.add (badge);
    }
}

void PresetImageList::setStarImage (juce::ImageButton* star, bool on)
{
    const auto image = starImage (on);
    star->setImages (false, true, true, image, 1.0f, {}, image, 1.0f, {}, image, 1.0f, {});
}

//==============================================================================
int PresetImageList::indexOf (juce::Component* c) const
{
    const auto name = c->getName();
    // Nine digits at most fit into an int, and anything but plain digits is refused before it can
    // turn into a wrong index.
    if (name.isEmpty() || ! name.containsOnly ("0123456789") || name.length() > 9)
        return -1;
    return name.getIntValue();
}

void PresetImageList::buttonClicked (juce::Button* button)
{
    // JUCE runs the button's own mouse handling before its listeners, so a click arrives here
    // before this list's mouseUp clears the flag. A drag or a long press thus does not count as a
    // click on release.
    if (swallowClick || button == nullptr)
        return;
    const int index = indexOf (button);
    // A name that is not one of the listed presets deletes or loads nothing.
    if (! juce::isPositiveAndBelow (index, presetPaths.size()))
        return;
    const auto path = presetPaths[index];
    const juce::File file (path);
    auto* main = GenericAppComponent::getInstance();

    // The cast serves a pointer comparison: the same handler receives thumbnails, stars and delete
    // buttons, and membership in these lists tells them apart.
    if (deleteButtons.contains (static_cast<juce::ImageButton*> (button)))
    {
        if (! photoLoaded())
            return;
        // A file that is already gone counts as deleted and its entry is still cleared away; a
        // failed deletion leaves the list as it is.
        if (file.exists() && ! file.deleteFile())
            return;
        const auto name = file.getFileNameWithoutExtension();
        favourites.erase (std::remove (favourites.begin(), favourites.end(), name), favourites.end());
        for (auto it = renderedThumbnails.begin(); it != renderedThumbnails.end(); ++it)
            if ((*it)->presetPath.equalsIgnoreCase (path))
            {
                renderedThumbnails.erase (it);
                // Erasing invalidates the iterator, so the loop must end here.
                break;
            }
        if (callback != nullptr)
            callback->presetListChanged (path);
        for (auto& p : previewPaths)
        {
            // The same match as in loadPicture, so a later preset of this name in the same folder
            // does not pick up the old picture.
            const juce::File preview (p);
            if (preview.getFileNameWithoutExtension() == name && preview.getParentDirectory() == file.getParentDirectory())
                preview.deleteFile();
        }
        // The new components start with their delete buttons showing, so the user can delete
        // several presets in a row.
        keepEditMode = true;
        longPressArmed = false;
        // The clicked button is deleted in this call and must not be used afterwards; path is a
        // copy and stays valid.
        reload();
        if (thumbnailButtons.empty())
        {
            keepEditMode = false;
            editMode = false;
            if (main != nullptr)
                main->dismissModalOverlay (this);
        }
        return;
    }

    if (favouriteButtons.contains (static_cast<juce::ImageButton*> (button)))
    {
        if (! photoLoaded() || ! isInEditMode() || deleteOnly)
            return;
        auto* star = static_cast<juce::ImageButton*> (button);
        const auto name = file.getFileNameWithoutExtension();
        if (std::find (favourites.begin(), favourites.end(), name) == favourites.end())
        {
            favourites.push_back (name);
            setStarImage (star, true);
        }
        else
        {
            favourites.erase (std::remove (favourites.begin(), favourites.end(), name), favourites.end());
            setStarImage (star, false);
        }
        // The list is not sorted again while edit mode lasts, so the star stays under the mouse.
        // Leaving edit mode starts the timer that reads this flag.
        resortPending = true;
        // Tells the mouseUp that follows this click to stop there; otherwise it would take the
        // release for a click that ends edit mode.
        favouriteJustToggled = true;
        saveFavourites();
        return;
    }

    // A click on a thumbnail ends edit mode and still selects the preset. The toggle sets
    // swallowClick, which the following mouseUp clears.
    if (isInEditMode())
        toggleEditMode();
    if (highlight != nullptr)
    {
        highlight->setTopLeftPosition (button->getPosition());
        highlight->setVisible (true);
        highlight->toFront (false);
        highlight->setAlpha (0.0f);
        animator.animateComponent (highlight, highlight->getBounds(), 1.0f, fadeMs, false, 1.0, 1.0);
    }
    selectedPath = path;
    if (callback != nullptr)
        callback->presetClicked (path);
}

//==============================================================================
bool PresetImageList::isInEditMode() const { return editMode && ! thumbnailButtons.empty(); }

void PresetImageList::fadeIn (juce::Component* c)
{
    c->setVisible (true);
    c->setAlpha (0.0f);
    // The target bounds are the present ones, so the opacity alone changes.
    animator.animateComponent (c, c->getBounds(), 1.0f, fadeMs, false, 1.0, 1.0);
}

void PresetImageList::fadeOut (juce::Component* c)
{
    // A snapshot fades; the control itself is hidden at once.
    animator.fadeOut (c, fadeMs);
    c->setAlpha (0.0f);
    c->setVisible (false);
}

// Enters or leaves edit mode. swallowClick is set in both directions, so the release of the press
// that caused the switch has no further effect.
void PresetImageList::toggleEditMode()
{
    if (thumbnailButtons.empty())
        return;
    swallowClick = true;
    auto* main = GenericAppComponent::getInstance();

    if (isInEditMode())
    {
        editMode = false;
        if (main != nullptr)
            main->dismissModalOverlay (this);
        for (auto* d : deleteButtons)
        {
            fadeOut (d);
            d->setInterceptsMouseClicks (false, false);
        }
        for (auto* b : layerBadges)
            fadeIn (b);
        const auto on = starImage (true);
        for (auto* s : favouriteButtons)
        {
            s->setInterceptsMouseClicks (false, false);
            // Favourites keep their star when edit mode ends. Images compare equal when they share
            // their pixel data, so this needs SxKitArtwork::get to return the same picture for the
            // same name each time.
            if (s->getNormalImage() != on)
                fadeOut (s);
        }
        // Delete-only lasts for one edit session and is dropped on leaving.
        deleteOnly = false;
        // Started even when no star was changed; timerCallback reloads only if a new order is
        // pending.
        startTimer (resortTimerId, resortDelayMs);
        return;
    }

    editMode = true;
    if (main != nullptr)
        main->showModalOverlay (this, false);
    for (auto* d : deleteButtons)
    {
        fadeIn (d);
        d->setInterceptsMouseClicks (true, true);
    }
    for (auto* b : layerBadges)
        fadeOut (b);
    if (! deleteOnly)
        for (auto* s : favouriteButtons)
        {
            // Stars already showing are left alone, so favourites do not flicker on entry.
            if (s->getAlpha() < 1.0f || ! s->isVisible())
                fadeIn (s);
            s->setInterceptsMouseClicks (true, true);
        }
}

// The overlay is up while edit mode is on, so a click outside the list ends edit mode here and
// does not start it.
void PresetImageList::inputAttemptWhenModal() { toggleEditMode(); }

void PresetImageList::timerCallback (int timerId)
{
    // Each timer fires once per start.
    stopTimer (timerId);
    if (timerId == longPressTimerId)
    {
        // The timer may run out after the button was released; a release or a drag clears
        // longPressArmed, so nothing happens then.
        if (photoLoaded() && longPressArmed)
        {
            swallowClick = true;
            longPressArmed = false;
            toggleEditMode();
        }
    }
    else if (timerId == resortTimerId)
    {
        if (resortPending)
            reload();
    }
}

void PresetImageList::mouseDown (const juce::MouseEvent& e)
{
    // Each press starts clean: a flag left by an earlier gesture must not suppress its click.
    swallowClick = false;
    longPressArmed = true;
    startTimer (longPressTimerId, longPressMs);
    juce::Component::mouseDown (e);
}

void PresetImageList::mouseDrag (const juce::MouseEvent& e)
{
    if (e.getDistanceFromDragStart() > dragSwallowDistance)
    {
        swallowClick = true;
        longPressArmed = false;
    }
    juce::Component::mouseDrag (e);
}

void PresetImageList::mouseUp (const juce::MouseEvent& e)
{
    // The order of the tests matters: a star click comes first, then a drag or long press, and
    // only a plain release may end edit mode below.
    if (favouriteJustToggled)
    {
        stopTimer (longPressTimerId);
        favouriteJustToggled = false;
        return;
    }
    if (swallowClick)
    {
        swallowClick = false;
        longPressArmed = false;
        return;
    }
    longPressArmed = false;
    if (! viewShowsImage())
        return;
    // Releasing after scrolling keeps edit mode, a release without scrolling ends it.
    if (isInEditMode() && (scroller == nullptr || ! scroller->dragMoved))
        toggleEditMode();
    else
        juce::Component::mouseUp (e);
}

//==============================================================================
void PresetImageList::setRenderedThumbnail (const juce::String& presetPath, const SxImageRgbaBytes& pixels)
{
    // The picture goes into the cache, where addThumbnail finds it at the next reload, and onto a
    // matching button at once. A path has one entry, compared without regard to case.
    juce::Image image;
    pixels.createJuceImage (image);
    bool found = false;
    for (auto& r : renderedThumbnails)
        if (r->presetPath.equalsIgnoreCase (presetPath))
        {
            r->image = image;
            found = true;
            break;
        }
    if (! found)
        renderedThumbnails.push_back (std::make_unique<PresetRenderedCacheImage> (image, presetPath));

    for (auto* b : thumbnailButtons)
        if (b->presetPath.equalsIgnoreCase (presetPath))
        {
            // Buffering is turned off so the button is painted from the new picture and not from a
            // stored snapshot. The button keeps its size and the picture is stretched to fill it.
            b->setBufferedToImage (false);
            b->setImages (false, true, false, image, 1.0f, juce::Colours::transparentBlack, image, 1.0f,
                          juce::Colours::transparentBlack, image, 1.0f, juce::Colours::transparentBlack, 0.0f);
        }
}

bool PresetImageList::hasRenderedThumbnail (const juce::String& presetPath) const
{
    return std::any_of (renderedThumbnails.begin(), renderedThumbnails.end(),
                        [&] (auto& r) { return r->presetPath.equalsIgnoreCase (presetPath); });
}

void PresetImageList::removeRenderedThumbnail (const juce::String& presetPath)
{
    // Only the cache entry goes; a button on screen keeps its picture until the next reload.
    renderedThumbnails.erase (std::remove_if (renderedThumbnails.begin(), renderedThumbnails.end(),
                                              [&] (auto& r) { return r->presetPath.equalsIgnoreCase (presetPath); }),
                              renderedThumbnails.end());
}

void PresetImageList::clearRenderedThumbnails()
{
    renderedThumbnails.clear();
    selectedPath.clear();
    if (highlight != nullptr)
    {
        // Cancelled without jumping to the end state, so the highlight fades out from the opacity
        // it has reached.
        animator.cancelAnimation (highlight, false);
        animator.animateComponent (highlight, highlight->getBounds(), 0.0f, fadeMs, false, 1.0, 1.0);
    }
}

void PresetImageList::scrollToSelected()
{
    if (selectedPath.isEmpty() || highlight == nullptr || scroller == nullptr)
        return;
    PresetImageListButton* target = nullptr;
    for (auto* b : thumbnailButtons)
        if (b->presetPath.equalsIgnoreCase (selectedPath))
        {
            target = b;
            break;
        }
    // A selected preset that is no longer listed leaves both the highlight and the scroll position
    // as they are.
    if (target == nullptr)
        return;
    // A fade still running would go on changing the opacity set below.
    animator.cancelAnimation (highlight, false);
    highlight->setTopLeftPosition (target->getPosition());
    highlight->setVisible (true);
    highlight->setAlpha (1.0f);
    highlight->toFront (false);

    if (auto* viewed = scroller->getViewedComponent())
    {
        if (gridMode)
        {
            const int visible = scroller->getViewHeight();
            // Centres the thumbnail as far as the content allows. In a view of 300 over content of
            // 1000, one at y 500 with height 100 gives 550 - 150 = 400; near the top the negative
            // result becomes 0. Content smaller than the view makes both limits 0.
            const int y = juce::jlimit (0, juce::jmax (0, viewed->getHeight() - visible),
                                        target->getY() + target->getHeight() / 2 - visible / 2);
            scroller->setViewPosition (0, y);
        }
        else
        {
            const int visible = scroller->getViewWidth();
            const int x = juce::jlimit (0, juce::jmax (0, viewed->getWidth() - visible),
                                        target->getX() + target->getWidth() / 2 - visible / 2);
            scroller->setViewPosition (x, 0);
        }
    }
}
