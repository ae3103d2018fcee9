#pragma once
// The application's only window: it has the main component set itself up,
// sizes itself from the displays, restores and keeps its bounds, carries the
// menu bar and routes opened documents.
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class GenericAppComponentLayers;
class SxMainWindowLookAndFeel;

class KorvoMainWindow : public juce::DocumentWindow,
                        public juce::Timer
{
public:
    KorvoMainWindow();
    ~KorvoMainWindow() override;

    void resized() override;
    void moved() override;
    void closeButtonPressed() override;

    /** One path, or several joined with spaces, as another start sends them. */
    void openFile (const juce::String& text);
    /** A batch, passed on unchanged to the main component. */
    void openFiles (const juce::StringArray& paths);

    GenericAppComponentLayers* getMainComponent() const noexcept { return mainComponent; }
    bool isSavePending() const noexcept { return savePending; }

    //==============================================================================
    /** The main component's first size for a display bounding box W wide. */
    static juce::Point<int> initialContentSize (int displayBoxWidth);

    enum class OpenKind
    {
        ignored,
        project,
        photo,
        folder ///< an existing folder: nothing opens, and the user is told
    };
    /** What the open-file operation does with text; path receives the
        unquoted path. */
    static OpenKind classifyOpenText (const juce::String& text, const juce::String& projectExtension,
                                      juce::String& path);

    /** True for "[fs ]x y w h" with a positive size that overlaps area. */
    static bool isUsableWindowState (const juce::String& state, juce::Rectangle<int> area);

    /** Writes the bounds recorded at the last move or resize. */
    void timerCallback() override;

private:
    void recordBounds (bool isMove);

    GenericAppComponentLayers* mainComponent = nullptr;
    bool savePending = false;
    juce::String windowState;
    std::unique_ptr<SxMainWindowLookAndFeel> lookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KorvoMainWindow)
};
