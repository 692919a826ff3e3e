/*
 * Marks one selected road link on the map with a straight line between its two end nodes and a
 * filled square on the start node. Setters store the font, colour and selection; Paint copies what
 * it needs, looks up the nodes in the road network and their positions in the geometry, then
 * draws. The setters, the getters and Paint share the stored fields under one mutex.
 */
#include "nav/render/poi_icon_painter.h"

#include <vector>

#include "nav/mapdb/level_tile_view.h"
#include "nav/mapdb/road_net_level.h"
#include "nav/render/map_painter.h"

namespace nav {

namespace {
namespace poi_icon_painter {

MapPoint NodePoint(const TileGrid& g, const TilePoint& p) {
    return MapPoint{g.originX + g.unit * p.x, g.originY + g.unit * p.y};
}

}  // namespace poi_icon_painter
}  // namespace

void PoiIconPainter::SetSource(int32_t font, uint16_t colour) {
    std::lock_guard<std::mutex> hold(lock_);
    font_ = font;
    colour_ = colour;
}

// Switching off also empties the link and the record, so the getters do not hand out a stale
// selection.
void PoiIconPainter::SetSelection(int on, const LinkRef& link, uint32_t record) {
    std::lock_guard<std::mutex> hold(lock_);
    selected_ = on != 0;
    link_ = on != 0 ? link : LinkRef{};
    record_ = on != 0 ? record : 0;
}

bool PoiIconPainter::selected() const {
    std::lock_guard<std::mutex> hold(lock_);
    return selected_;
}

// Each getter locks for itself, so two calls in a row can see different selections if SetSelection
// runs between them.
LinkRef PoiIconPainter::selectedLink() const {
    std::lock_guard<std::mutex> hold(lock_);
    return link_;
}

uint32_t PoiIconPainter::selectedRecord() const {
    std::lock_guard<std::mutex> hold(lock_);
    return record_;
}

int32_t PoiIconPainter::font() const {
    std::lock_guard<std::mutex> hold(lock_);
    return font_;
}

uint16_t PoiIconPainter::colour() const {
    std::lock_guard<std::mutex> hold(lock_);
    return colour_;
}

int32_t PoiIconPainter::marksDrawn() const {
    std::lock_guard<std::mutex> hold(lock_);
    return marks_;
}

void PoiIconPainter::Paint(MapFrame& frame, ViewTransform transform, const MapPoint[4], int pass) {
    // Over the roads and their signs, under the labels of the last pass.
    if (pass != 1) return;
    LinkRef link;
    uint16_t colour = 0;
    {
        // Copied out so that the mutex is free while tiles load and lines are drawn; Paint locks
        // it again at its end.
        std::lock_guard<std::mutex> hold(lock_);
        if (!selected_) return;
        link = link_;
        colour = colour_;
    }
    RoadNetwork* net = frame.layers().roadNet;
    RoadGeometry* geo = frame.layers().roadGeo;
    MapPainter* painter = frame.painter();
    if (net == nullptr || geo == nullptr || painter == nullptr) return;
    if (!frame.visibleTiles().Contains(link.column, link.row)) return;
    // The network names the end nodes and the geometry places them, so both tiles must load; 0
    // means loaded.
    if (LoadRoadTile(*net, link.column, link.row, true) != 0 || LoadRoadTile(*geo, link.column, link.row, true) != 0)
        return;
    const RoadNetLevel* level = net->LevelForLink(link.index());
    if (level == nullptr) return;
    uint16_t start = 0, end = 0;
    if (!GetLinkEndNodes(*level, link.index(), &start, &end)) return;
    // transform is a copy, so moving its grid leaves the caller's alone. NodePoint reads the
    // origin set here.
    transform.grid.SetLevel(0);
    transform.grid.SetTile(link.column, link.row);
    PixelPoint a, b;
    if (!transform.MapToScreen(poi_icon_painter::NodePoint(transform.grid, GetNodeTilePos(*geo, start)), a) ||
        !transform.MapToScreen(poi_icon_painter::NodePoint(transform.grid, GetNodeTilePos(*geo, end)), b))
        return;
    const MapLineStyle line{colour, kLineWidth, 0};
    painter->SetLineStyle(&line);
    const PixelPoint points[2] = {a, b};
    painter->DrawLine(2, points);
    const MapFillStyle fill{0, colour, -1, 0};
    painter->SetAreaStyle(&fill);
    // With a at (100, 50) and a half side of 4, the square spans 96 to 104 across and 46 to 54
    // down.
    const PixelPoint square[4] = {{a.x - kSquareHalf, a.y - kSquareHalf},
                                  {a.x + kSquareHalf, a.y - kSquareHalf},
                                  {a.x + kSquareHalf, a.y + kSquareHalf},
                                  {a.x - kSquareHalf, a.y + kSquareHalf}};
    painter->FillArea(4, square);
    std::lock_guard<std::mutex> hold(lock_);
    ++marks_;
}

}  // namespace nav
