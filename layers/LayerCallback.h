#pragma once
// How layers and the stack reach the application: two observer interfaces
// with default bodies, implemented by the main component (for the document)
// and by the preset-thumbnail job. Held as plain pointers; the implementer
// outlives the layers and stacks that point to it.

class SxImageRgbaBytes;
class SxTool;
struct SxKernelRect;

/** Held by a LayerManager. */
class LayerManagerCallback
{
public:
    virtual ~LayerManagerCallback() = default;

    /** The stack needs a new render of area (null: the whole image). */
    virtual void layersChanged (bool showProgress, const SxKernelRect* area) {}
    /** A render is wanted on the application's terms (it may hold it back). */
    virtual void requestRender (bool showProgress, const SxKernelRect* area) {}
    /** The scale put into every render context. */
    virtual float getRenderScale() { return 1.0f; }
    /** The stack's selection changed. */
    virtual void selectionChanged() {}
};

/** Held by every Layer. */
class LayerCallback
{
public:
    virtual ~LayerCallback() = default;

    /** The document's source image (the loaded photo at working size), or null. */
    virtual SxImageRgbaBytes* getSourceImage() { return nullptr; }
    /** The image the effects take as their base, or null. */
    virtual SxImageRgbaBytes* getBaseImage() { return nullptr; }
    virtual void repaintView() {}
    /** A layer's parameters were edited (the main component pushes an undo snapshot). */
    virtual void parametersChanged() {}
    /** Make tool (or none) the document's active tool. */
    virtual void setActiveTool (SxTool* tool) {}
};
