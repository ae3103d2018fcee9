#pragma once
// The layers-panel row of a layer belongs to the layers panel, which sits
// above the stack; the panel installs the factory that makes its rows.
#include <cstdint>

class Layer;
class LayerItem;

/** Makes the row for layer. compositeModeField is the layer's composite-mode
    value when the row should offer a composite-mode selector (null for a
    plain row); hideVisibilityToggle asks the row to hide its visibility
    button. The caller owns the row. */
using LayerItemFactory = LayerItem* (*) (Layer& layer, int32_t* compositeModeField, bool hideVisibilityToggle);

/** Installs the factory (null: layers make no rows). */
void setLayerItemFactory (LayerItemFactory factory) noexcept;
LayerItemFactory getLayerItemFactory() noexcept;
