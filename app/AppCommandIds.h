/*
 * The enum is unscoped, so an id converts to int without a cast, while the namespace still makes
 * callers write AppCommandIds::undo; ids must stay distinct from one another.
 */
#pragma once
// The command ids of the main component's commands and menus.

namespace AppCommandIds
{
enum
{
    savePreset = 8192,
    savePhoto = 8193,
    undo = 8194,
    redo = 8195,
    cut = 8196,
    copy = 8197,
    paste = 8198,
    pasteAndMatchStyle = 8199,
    deleteItem = 8200,
    selectAll = 8201,
    preferences = 8208,
    getPhoto = 8209,
    print = 8210,
    zoomIn = 12289,
    zoomOut = 12290,
    fitInWindow = 12291,
    actualSize = 12292,
    tab = 12293,
    infoPage = 16385,
    productsPage = 16386,
    productTipsButton = 16388,
    checkForUpdates = 16389,
    revealPresetFolder = 16390,
    productTips = 16391,
    about = 16392,
    installPlugin = 16640,
    saveDefaults = 16641,
    resetDefaults = 16642,
    openProject = 20480,
    saveProject = 20481,
    newProject = 20482,
    penGesture = 69889,
    // 0x1001 is 4097, JUCE's StandardApplicationCommandIDs::quit, so it cannot be renumbered along
    // with the others.
    quit = 0x1001 ///< the framework's own Quit
};
} // namespace AppCommandIds
