// The map layer drawing over the map's two display layers: the drawer a
// renderer of a real map is given. It owns the area and road display
// layers, opens them with the map and runs the drawing steps of
// layer_drawing.h.
//
// Thread: the render thread, inside MapFrame::Draw.
#pragma once

#include "nav/render/draw_layers.h"
#include "nav/render/map_frame.h"

namespace nav {

// The drawer of the display layers and the road network, with the two
// display layers it opens and owns.
class DisplayLayerDrawer final : public MapLayerDrawer {
public:
    DisplayLayerDrawer();
    ~DisplayLayerDrawer() override;

    // Opens the area and road display layers: 0 or the first error.
    int Open(MapDb& db, MapFrameLayers& layers) override;
    void DrawAreasAndLines(MapFrame& frame) override;
    void DrawRoads(MapFrame& frame) override;
    void DrawPointLayers(MapFrame& frame) override;

    BaseMapLayer& baseMap() { return baseMap_; }
    RoadDrawLayer& roadDraw() { return roadDraw_; }

private:
    BaseMapLayer baseMap_;
    RoadDrawLayer roadDraw_;
};

}  // namespace nav
