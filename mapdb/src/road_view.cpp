/*
 * Presents the road network and the link geometry of a map database as one object with one current
 * tile. Open the view and load a tile before asking about links, since link numbers are looked up
 * in the network's loaded tile. Geometry is loaded only when a position, shape or geometry
 * attribute is asked for, and is then brought to the network's tile and level. StepArm selects the
 * tile it is given, so it can change what later queries refer to.
 */
#include "nav/mapdb/road_view.h"

#include "nav/mapdb/level_tile_view.h"
#include "nav/mapdb/map_layer.h"
#include "nav/mapdb/road_net_level.h"

namespace nav {

// The geometry reads through the network's index; declared after net, it is also destroyed first.
struct RoadView::Parts {
    RoadNetwork net;
    RoadGeometry geo;
    bool open = false;
};

RoadView::RoadView() : parts_(std::make_unique<Parts>()) {}

RoadView::~RoadView() { Close(); }

// Can be called on an open view, which is closed first. If either half fails to open, both are
// closed again and the error is returned, so the view is not left half open.
int RoadView::Open(MapDb* db, TileIndex* shared) {
    Close();
    int err = parts_->net.Open(db, shared);
    // The geometry finds its tiles through the network's index (the shared
    // one or the network's own), so the view reads one index.
    if (err == 0) err = parts_->geo.Open(db, parts_->net.tileIndex());
    if (err != 0) {
        Close();
        return err;
    }
    parts_->open = true;
    return 0;
}

void RoadView::Close() {
    // The geometry uses the network's index: it goes first.
    parts_->geo.Close();
    parts_->net.Close();
    parts_->open = false;
    scratch_.clear();
}

bool RoadView::isOpen() const { return parts_->open; }

// ---- Tiles ----

int RoadView::LoadTile(int16_t column, int16_t row, int highestLevel) {
    return parts_->net.LoadTile(column, row, highestLevel);
}

int RoadView::LoadTileNo(int32_t tileNo, int highestLevel) { return parts_->net.LoadTileNo(tileNo, highestLevel); }

int RoadView::LoadTileForLink(const LinkRef& ref) { return parts_->net.LoadTileForLink(ref, ref.index()); }

int32_t RoadView::FindTile(int16_t column, int16_t row) const {
    TileIndex* index = parts_->net.tileIndex();
    return index ? index->FindTile(column, row) : -1;
}

uint32_t RoadView::tileCount() const {
    const TileIndex* index = parts_->net.tileIndex();
    return index ? index->tileCount() : 0;
}

TileIndex* RoadView::tileIndex() const { return parts_->net.tileIndex(); }
int32_t RoadView::currentTile() const { return parts_->net.currentTile(); }
int16_t RoadView::tileColumn() const { return parts_->net.tileColumn(); }
int16_t RoadView::tileRow() const { return parts_->net.tileRow(); }
int RoadView::highestLevel() const { return parts_->net.highestLevel(); }
uint32_t RoadView::linksLoaded() const { return parts_->net.linksLoaded(); }
int RoadView::LevelOfLink(uint32_t link) const { return parts_->net.LevelOfLink(link); }

// Stored points are offsets from this corner; column -2 puts it at x = -2 * kLevel0TileSize.
MapPoint RoadView::tileOrigin() const {
    return MapPoint{tileColumn() * kLevel0TileSize, tileRow() * kLevel0TileSize};
}

int RoadView::mapType() const { return parts_->net.level(0).mapType(); }

// ---- Links ----

uint16_t RoadView::GetLinkLength(uint32_t link) const { return nav::GetLinkLength(parts_->net, link); }
// The nav:: prefix is needed in these forwards: without it the name would find the member itself,
// which takes no network.
uint16_t RoadView::GetLinkOneWay(uint32_t link) const { return nav::GetLinkOneWay(parts_->net, link); }
uint16_t RoadView::GetLinkStartNode(uint32_t link) const { return nav::GetLinkStartNode(parts_->net, link); }
uint16_t RoadView::GetLinkEndNode(uint32_t link) const { return nav::GetLinkEndNode(parts_->net, link); }
int RoadView::GetLinkClass(uint32_t link) const { return nav::GetLinkClass(parts_->net, link); }
int RoadView::IsLinkFlag0(uint32_t link) const { return nav::IsLinkFlag0(parts_->net, link); }
int RoadView::IsLinkInBitSetB(uint32_t link) const { return nav::IsLinkInBitSetB(parts_->net, link); }

void RoadView::GetLinkAttributes(uint32_t link, LinkAttributes* out) const {
    const RoadNetLevel* level = parts_->net.LevelForLink(link);
    if (!level) {
        *out = LinkAttributes();
        return;
    }
    level->GetLinkAttributes(link, out);
}

const RoadNetLevel* RoadView::NetLevelForLink(uint32_t link) const { return parts_->net.LevelForLink(link); }


// ---- Arms ----

int RoadView::NextRoadLink(uint16_t linkWord, bool forward, LinkStepRecord* out) {
    return nav::NextRoadLink(parts_->net, linkWord, forward, out);
}

int RoadView::NextRoadLinkEx(uint16_t linkWord, bool forward, int arm, LinkRef* out) {
    return nav::NextRoadLinkEx(parts_->net, linkWord, forward, arm, out);
}

// Steps from a link of tileNo and also finds the number of the tile reached. A neighbour reached
// over a tile edge is only looked up, not loaded. On failure out may already be partly filled and
// must not be used.
int RoadView::StepArm(const LinkRef& link, int32_t tileNo, bool forward, int arm, LinkRef* out,
                      int32_t* outTileNo) {
    RoadNetwork& net = parts_->net;
    if (net.SelectTileForLink(tileNo, link.index()) != 0) return -1;
    int rc = nav::NextRoadLinkEx(net, link.word, forward, arm, out);
    if (rc == kErrArmLevelNotLoaded) {
        // The arm lies above the loaded levels, so the same tile is loaded up to the top level and
        // the step is tried once more.
        if (net.LoadTileNo(tileNo, kTopRoadLevel) != 0) return -1;
        rc = nav::NextRoadLinkEx(net, link.word, forward, arm, out);
    }
    if (rc != 0) return rc;
    // A step within the tile needs no index lookup; one over a tile edge has moved column or row
    // by one, and that neighbour may be absent from the index.
    if (out->column == net.tileColumn() && out->row == net.tileRow()) {
        *outTileNo = net.currentTile();
    } else {
        *outTileNo = FindTile(out->column, out->row);
        if (*outTileNo < 0) return -1;
    }
    return 0;
}

// ---- Geometry ----

int RoadView::LoadGeometry() {
    const RoadNetwork& net = parts_->net;
    RoadGeometry& geo = parts_->geo;
    const int32_t tile = net.currentTile();
    if (tile < 0) return -1;
    // Both are compared because StepArm can reload the same tile with more levels, which leaves
    // the geometry behind.
    if (geo.currentTile() == tile && geo.highestLevel() == net.highestLevel()) return 0;
    return geo.LoadTileNo(tile, net.highestLevel());
}

// Falls back to the tile origin when the geometry cannot be loaded, so that result does not prove
// a node lies there.
MapPoint RoadView::GetNodePosition(uint32_t node) {
    MapPoint p = tileOrigin();
    if (LoadGeometry() != 0) return p;
    const TilePoint t = nav::GetNodeTilePos(parts_->geo, node);
    p.x += t.x;
    p.y += t.y;
    return p;
}

uint8_t RoadView::GetLinkAttrByte(uint32_t link) {
    return LoadGeometry() == 0 ? nav::GetLinkAttrByte(parts_->geo, link) : 0;
}

int RoadView::IsLinkInBitSetA(uint32_t link) {
    return LoadGeometry() == 0 ? nav::IsLinkInBitSetA(parts_->geo, link) : 0;
}


// Fills out from start node to end node with the shape points between them, so 3 shape points give
// 5 points. If the geometry or a needed level is not loaded, it returns 0 and out is empty.
int RoadView::GetLinkPolyline(uint32_t link, std::vector<MapPoint>* out) {
    out->clear();
    if (LoadGeometry() != 0) return 0;
    RoadGeometry& geo = parts_->geo;
    const RoadNetLevel* n = parts_->net.LevelForLink(link);
    if (!n || !geo.LevelForLink(link)) return 0;
    const uint16_t startNode = n->StartNode(link);
    const uint16_t endNode = n->EndNode(link);
    // A node can belong to another level than its link, so each end is looked up by itself.
    const RoadGeomLevel* sg = geo.LevelForNode(startNode);
    const RoadGeomLevel* eg = geo.LevelForNode(endNode);
    if (!sg || !eg) return 0;
    const MapPoint origin = tileOrigin();
    int count = 0;
    const TilePoint* shape = geo.GetLinkShape(link, startNode, &count);
    out->reserve(static_cast<size_t>(count) + 2);
    const TilePoint s = sg->GetNodeTilePos(startNode);
    out->push_back(MapPoint{origin.x + s.x, origin.y + s.y});
    for (int k = 0; k < count; ++k) out->push_back(MapPoint{origin.x + shape[k].x, origin.y + shape[k].y});
    const TilePoint e = eg->GetNodeTilePos(endNode);
    out->push_back(MapPoint{origin.x + e.x, origin.y + e.y});
    return static_cast<int>(out->size());
}

// Goes through scratch_ so that its memory is reused between calls; two calls on one view must
// therefore not overlap. After a failure scratch_ is empty, and so is out.
int RoadView::GetLinkPolylineDegrees(uint32_t link, std::vector<DegreePoint>* out) {
    out->clear();
    const int count = GetLinkPolyline(link, &scratch_);
    out->reserve(scratch_.size());
    for (const MapPoint& p : scratch_) {
        DegreePoint d;
        MapToDegrees(p, &d.lonDeg, &d.latDeg);
        out->push_back(d);
    }
    return count;
}

}  // namespace nav
