#pragma once

class SxTabLayer;

/** Where the tool strip finds the layer whose tools it shows. The layer stack
    implements it. */
class SxTabLayerSource
{
public:
    virtual ~SxTabLayerSource() = default;

    /** The selected layer when exactly one is selected, otherwise null. */
    virtual SxTabLayer* getSoleSelectedLayer() = 0;
};
