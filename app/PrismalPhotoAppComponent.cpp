/*
 * Fits the generic layered photo application to this product: its layer types, placement tool,
 * tips, saving, printing and host sessions. Most overrides run the generic step and add to it, and
 * the order of the two matters. PhotoSaveFlow holds the full-size picture that saving and printing
 * share, while HostSession takes over saving and quitting when the program runs for a host. At
 * startup the host is detected before settings load, and the exchange is set up after that.
 * isHostSession then decides which route a command takes.
 */
#include "app/PrismalPhotoAppComponent.h"

#include "app/DocumentFileOperations.h"
#include "app/HostSession.h"
#include "app/PluginInstallerDialogs.h"

#include "effects/edges/ColorEdgeEffect.h"
#include "effects/edges/EmulsionLiftOffEffect.h"
#include "effects/edges/InsideEdgeEffect.h"
#include "effects/edges/OutsideEdgeEffect.h"
#include "effects/edges/TavrinCanvasEffect.h"
#include "effects/support/AdjustImageEffect.h"
#include "effects/support/BlackWhiteEffect.h"
#include "effects/support/ColorFilter.h"
#include "effects/support/DreamyEffect.h"
#include "effects/support/DropShadowLayerEffect.h"
#include "effects/support/GrainEffect.h"
#include "effects/support/ScratchEffect.h"
#include "effects/support/TextureEffect.h"
#include "layers/LayerManager.h"
#include "tools/SxEmulsionFunStuffPlacementTool.h"
#include "ui/kit/base/SxComponentExtension.h"
#include "ui/kit/base/SxKitArtwork.h"
#include "platform/ImmediateExit.h"
#include "ui/kit/dialogs/SxPopupWizardController.h"

#ifndef PRISMAL_BUNDLE_IDENTIFIER
// Used only when the build defines no identifier. The plugin's own identifier is formed from it by
// adding ".Plugin".
#define PRISMAL_BUNDLE_IDENTIFIER "com.korvolab.PrismalRimfold"
#endif

// Members are built in the order the header declares them. photoSaveFlow has to stay ahead of
// printFlow there, because printFlow is given a reference to it.
PrismalPhotoAppComponent::PrismalPhotoAppComponent()
    : photoSaveFlow (std::make_unique<PhotoSaveFlow> (*this)),
      printFlow (std::make_unique<PrintFlow> (*this, *photoSaveFlow)),
      hostSession (std::make_unique<HostSession> (*this))
{
    // Both hooks capture this, so the session must not use them once the component is gone. This
    // one hands the render straight to the session without calling keepRenderedPicture.
    hostSession->renderFullSize = [this] { return photoSaveFlow->renderAndSave(); };
    hostSession->writePhoto = [this] (const juce::File& file, SxImageRgbaBytes& picture, juce::String& error) {
        return HostSession::writeHandedOverPhoto (file, picture, getDpiX(), getDpiY(), getExifData(), error);
    };
}

PrismalPhotoAppComponent::~PrismalPhotoAppComponent()
{
    // Workers finish first, while the session and the flows still exist. The session goes next,
    // before the other members that its hooks reach.
    finishWorkers();
    hostSession.reset();
}

void PrismalPhotoAppComponent::renderAndSave (bool)
{
    // The flag is ignored: the render is full size either way, and its picture replaces the one
    // kept before.
    photoSaveFlow->keepRenderedPicture (photoSaveFlow->renderAndSave());
}

void PrismalPhotoAppComponent::printImage()
{
    printFlow->printImage();
}

void PrismalPhotoAppComponent::installPlugin()
{
    PluginInstallerDialogs dialogs;
    // dialogs is declared first so that it is destroyed after the installer that was given it.
    PluginInstaller installer ({ getApplicationName(), "PrismalRimfoldPlugin.plugin", getBundleIdentifier() + ".Plugin",
                                 "PrismalRimfoldPlugin", {} },
                               dialogs);
    installer.runPluginInstaller();
}

SxImageRgbaBytes* PrismalPhotoAppComponent::getRenderedPicture()
{
    // printImage drops the kept picture when it ends, so after a print callers get the generic one
    // again.
    if (auto* picture = photoSaveFlow->getRenderedPicture())
        return picture;
    return GenericAppComponentLayers::getRenderedPicture();
}

juce::String PrismalPhotoAppComponent::getBundleIdentifier() const
{
    return PRISMAL_BUNDLE_IDENTIFIER;
}

juce::StringArray PrismalPhotoAppComponent::getEffectNames() const
{
    return { "Calotype",       "Color Edges",    "Cyanotype",     "Daguerreotype", "Edges",
             "Gelatin Silver", "Gum Bichromate", "Emulsion Lift", "Modern BW",     "Negative",
             "Silver Plate",   "Tintype",        "Vintage" };
}

juce::Rectangle<int> PrismalPhotoAppComponent::getRenderSize() const
{
    // The processor count is read once per process. One processor gives a 1600 by 1600 limit, two
    // or more give 2000 by 2000.
    static const int cores = juce::SystemStats::getNumCpus();
    return cores < 2 ? juce::Rectangle<int> (0, 0, 1600, 1600) : juce::Rectangle<int> (0, 0, 2000, 2000);
}

void PrismalPhotoAppComponent::appHasStarted()
{
    GenericAppComponentLayers::appHasStarted();
    if (isHostSession())
        return;

    // The tip points at the get-photo button; offering the tour without it
    // would mark it as shown before the button exists.
    auto* target = findControl ("getPhotoButton");
    if (target == nullptr)
        return;
    SxPopupWizardController::start ("PRISMAL_WIZARD_TIPS",
                                    { { "Use the 'Get Photo' button to load in your image. Optionally drag and drop "
                                        "your photo into the main document area.",
                                        target, true } },
                                    false);
}

void PrismalPhotoAppComponent::registerLayerTypes()
{
    // Once per process: the prototype list outlives main components.
    static const std::vector<Layer*> prototypes = [] {
        // The canvas must stay at index 0, because the loop below starts at 1 to leave it out. Of
        // these 13 types, 12 are offered for adding.
        std::vector<Layer*> made { new TavrinCanvasEffect(), new InsideEdgeEffect(),      new ColorEdgeEffect(),
                                   new OutsideEdgeEffect(),  new AdjustImageEffect(),     new TextureEffect(),
                                   new ScratchEffect(),      new ColorFilter(),           new BlackWhiteEffect(),
                                   new GrainEffect(),        new DreamyEffect(),          new DropShadowLayerEffect(),
                                   new EmulsionLiftOffEffect() };
        for (auto* prototype : made)
            registerLayerPrototype (prototype);
        // The list is static, so registration runs once, while the addLayerType loop runs again
        // for each main component that gets here.
        return made;
    }();
    // Every type but the canvas is offered for adding, in the same order.
    for (size_t i = 1; i < prototypes.size(); ++i)
        addLayerType (prototypes[i]);
}

void PrismalPhotoAppComponent::applyDefaultLayers()
{
    // A new document starts on the canvas, unselected, then the generic steps.
    TavrinCanvasEffect canvas;
    addLayerFromPrototype (&canvas, false);
    if (auto* controller = getLayerController())
        controller->updateComponent();
    layerManager->markAllDirty();
    GenericAppComponentLayers::applyDefaultLayers();
    // Comes last, once the layers exist. The tool is null until buildMainUI has run, and then the
    // active tool is left alone.
    if (placementTool != nullptr)
        setActiveTool (placementTool.get());
}

void PrismalPhotoAppComponent::buildMainUI()
{
    // The generic build comes first, since the tool is wired to the document, layer manager and
    // layer controller below.
    GenericAppComponentLayers::buildMainUI();

    const auto normal = SxKitArtwork::get ("placementTool.png"), active = SxKitArtwork::get ("placementToolActive.png");
    placementTool = std::make_unique<SxEmulsionFunStuffPlacementTool> ("placementTool", normal, active);
    placementTool->setComponentID ("placementTool");
    placementTool->setDocument (getDocument());
    placementTool->setBounds (0, 0, 50, 27);
    placementTool->setTooltip ("Moves and transforms the selected object : keyboard ( T )");
    placementTool->layerManager = layerManager.get();
    placementTool->layerController = getLayerController();
    // Lets the tool hear of layer changes made through the controller.
    if (auto* controller = getLayerController())
        controller->addLayerChangedListener (placementTool.get());
    placementTool->outlineHoveredItem = true;
    placementTool->commitNudgeAtOnce = false;
    placementTool->groupAsItem = true;
    placementTool->allowMultiSelect = true;

    auto* reset = new juce::ImageButton ("resetToolButton");
    reset->setComponentID ("resetToolButton");
    const auto up = SxKitArtwork::get ("resetTool.png"), down = SxKitArtwork::get ("resetToolDown.png");
    // The same picture serves the normal and hover states; only the pressed state has its own. The
    // button takes the picture's size here, and the bounds set below replace it.
    reset->setImages (true, true, true, up, 1.0f, {}, up, 1.0f, {}, down, 1.0f, {});
    reset->setTooltip ("Resets the selected object back to its original size and location");
    // The tool itself answers the reset click.
    reset->addListener (placementTool.get());
    if (auto* options = placementTool->getToolUIComponent())
    {
        options->addAndMakeVisible (reset);
        // Left 0, top 3, right 0 + 24 and bottom 3 + 24: a 24 by 24 button, three pixels down.
        sx::setBounds (*reset, "0, 3, left + 24, top + 24");
    }
    toolList.addIfNotAlreadyThere (placementTool.get());
}

void PrismalPhotoAppComponent::selectAll()
{
    if (getSourceImage() == nullptr)
        return; // nothing placed yet
    auto* controller = getLayerController();
    // The switch comes before the layer checks, so the placement tool becomes active even if no
    // layer ends up selected.
    if (placementTool != nullptr && activeTool != placementTool.get())
        setActiveTool (placementTool.get());
    if (controller == nullptr || layerManager == nullptr)
        return;
    // Clearing first means the result holds just the layers picked below, not leftovers from an
    // earlier selection.
    controller->selectNone();
    for (int i = 1; i < layerManager->getNumLayers(); ++i)
    {
        auto* layer = layerManager->getLayer (i);
        // Canvas layers are skipped wherever they sit, as are layers with no placed items, which
        // the tool could not move.
        if (! layer->isCanvasLayer() && ! SxEmulsionFunStuffPlacementTool::getPlacedItems (layer).empty())
            controller->selectLayer (layer, true);
    }
}

Layer* PrismalPhotoAppComponent::createLayerFromPrototype (Layer* prototype)
{
    auto* layer = GenericAppComponentLayers::createLayerFromPrototype (prototype);
    auto* edge = dynamic_cast<InsideEdgeEffect*> (layer);
    // Other kinds of layer, canvas layers and edges without placed items keep what the generic
    // code gave them. A null layer also leaves here, because the cast yields null.
    if (edge == nullptr || edge->isCanvasLayer() || edge->getPlacedItems().empty() || layerManager == nullptr)
        return layer;

    int n = 0;
    double cx = 0, cy = 0, sx = 0, sy = 0, turn = 0;
    // Sums centre, size and orientation over the edge layers that pass the same tests as the new
    // one. Index 0 is not looked at.
    for (int i = 1; i < layerManager->getNumLayers(); ++i)
    {
        auto* other = dynamic_cast<InsideEdgeEffect*> (layerManager->getLayer (i));
        if (other == nullptr || other->isCanvasLayer() || other->getPlacedItems().empty())
            continue;
        ++n;
        cx += other->edgePlacement.center.x;
        cy += other->edgePlacement.center.y;
        sx += other->edgePlacement.size.width;
        sy += other->edgePlacement.size.height;
        turn += other->edgePlacement.orientation;
    }
    // Plain averages: two edges with centre x 0.2 and 0.4 give 0.6 / 2 = 0.3. With no other edge,
    // n is 0, and the test both avoids the division and leaves the placement untouched.
    if (n >= 1)
        edge->setEdgePlacement ({ (float) (cx / n), (float) (cy / n) }, { (float) (sx / n), (float) (sy / n) },
                                turn / n);
    return layer;
}

void PrismalPhotoAppComponent::showPhotoInterface()
{
    // Runs first so that the controls the tips point at can be found.
    GenericAppComponentLayers::showPhotoInterface();
    showTipsTour (false);
}

void PrismalPhotoAppComponent::showTipsTour (bool force)
{
    std::vector<SxPopupWizardStep> tips;
    // A tip whose control is missing is dropped, so the tour shortens instead of pointing at
    // nothing.
    auto add = [&tips] (juce::Component* target, bool flag, const char* text) {
        if (target != nullptr)
            tips.push_back ({ text, target, flag });
    };
    add (getPresetManager(), true,
         "This is where you load in preset styles to apply to your photo. You can also save your own presets and they "
         "will show up below. Each category has its own list of styles.");
    add (getLayerController(), false,
         "This area is where the layers are shown. You will always have a 'Canvas' layer as well as other layers. "
         "Toggling the blue dot will hide/show a layer. Holding down on the drag bar will allow you to reorder layers.");
    add (lowerEffectArea, false,
         "This area shows the settings for the currently selected layer. Each layer has settings as well as a 'Random "
         "Dice' button to randomly change the layer.");
    // Left out in a host session, where saving sends a reply to the host instead.
    if (! isHostSession())
        add (findControl ("savePhotoButton"), true,
             "Tap on the 'Save Photo' button to show options to save your image, Save a Preset, or share with other "
             "Korvolab apps.");
    add (findControl ("randomizeButton"), true,
         "The 'Randomize Button' is very powerful in creating unique looks. Every time you tap this, the app will "
         "auto-generate a unique edge composition for your photo.");
    // Uses a different key from the tip in appHasStarted, so the two tours are told apart. An
    // empty tour is not started.
    if (! tips.empty())
        SxPopupWizardController::start ("PRISMAL_WIZARD_TIPS_2", tips, force);
}

//==============================================================================
// Host sessions
void PrismalPhotoAppComponent::detectHostAndLoadSettings()
{
    const auto arguments = juce::JUCEApplicationBase::getCommandLineParameterArray();
    // Comes before the generic step, so the host is already known while settings load.
    if (detectsHostByParentProcess())
        hostSession->detectHost (arguments);
    GenericAppComponentLayers::detectHostAndLoadSettings();
    // The parameter array leaves out the program's name, so 1 is added to count it: two arguments
    // give 3.
    hostSession->setupHostExchangePaths (arguments.size() + 1);
    hostSession->checkHostHandOff();
}

void PrismalPhotoAppComponent::frameAppHasStarted()
{
    GenericAppComponentLayers::frameAppHasStarted();
    hostSession->appHasStarted();
}

void PrismalPhotoAppComponent::handleFrameTimer (int timerID)
{
    // These two timers drive the host session. The generic handler still receives their numbers
    // afterwards, like those of other timers.
    if (timerID == 8300)
        hostSession->reloadHostImage();
    else if (timerID == 304)
        hostSession->applyPhotosData();
    GenericAppComponentLayers::handleFrameTimer (timerID);
}

void PrismalPhotoAppComponent::savePhoto()
{
    if (isHostSession())
        hostSession->savePhoto();
    else
        photoSaveFlow->savePhoto();
}

void PrismalPhotoAppComponent::savePhotoThen (std::function<void()> next)
{
    // In a host session nothing is saved here and next is not called.
    if (! isHostSession())
        photoSaveFlow->savePhoto (std::move (next));
}

bool PrismalPhotoAppComponent::confirmPluginQuit()
{
    if (! isHostSession())
        return GenericAppComponentLayers::confirmPluginQuit();
    // Returning false holds the quit back while the alert is up. The user's answer arrives later
    // in controlChanged, through the alert's button names.
    setQuitRequested (true);
    hostSession->showQuitAlert();
    return false;
}

void PrismalPhotoAppComponent::controlChanged (juce::Component* control)
{
    if (control != nullptr && isHostSession())
    {
        // Apply sends the reply through savePhoto, and the click is not passed on to the generic
        // handler.
        if (control->getName() == "pluginQuitAlertApplyButton")
            return savePhoto();
        if (control->getName() == "pluginQuitAlertQuitButton")
            sx::immediateExit (0); // no reply: the host takes it as a cancel
    }
    GenericAppComponentLayers::controlChanged (control);
}

void PrismalPhotoAppComponent::openFiles (const juce::StringArray& paths)
{
    // An exchange session edits the host's picture only.
    if (hostSession->openPhotosFiles (paths) || isExchangeHost())
        return;
    GenericAppComponentLayers::openFiles (paths);
}

void PrismalPhotoAppComponent::onRenderComplete()
{
    GenericAppComponentLayers::onRenderComplete();
    hostSession->renderCompleted();
}

void PrismalPhotoAppComponent::installBuiltInPresets (bool force)
{
    getFileOperations().installBuiltInPresets (force);
}
