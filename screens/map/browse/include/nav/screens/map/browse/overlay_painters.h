// The browse map's overlays: the picked road drawn red (PointListPainter)
// and a set of road links drawn as one coloured line with direction marks
// along it (LinkSetPainter, the route preview).
//
// Both read roads on the user-interface thread, through the caller's road
// view, and keep the polylines in level-0 tile points of each link's tile;
// the render thread only projects and draws what they hold. A link whose
// polyline has more points than the capacity given at construction (the
// largest link of the map plus its two nodes) is damaged and refused.
//
// Threads: Set/Hide/construction on the user-interface thread, Paint on
// the render thread; each painter's fields change and are read only under
// its own lock. The painters draw in overlay pass 1 only. Register and
// unregister them with MapRenderer::AddPainter/RemovePainter, which wait
// for an idle renderer.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "nav/mapdb/tile_grid.h"
#include "nav/render/draw_layers.h"
#include "nav/render/map_frame.h"

namespace nav {

class RoadView;
class ScaleLevels;

// The overlay pass the browse painters draw in.
inline constexpr int kBrowseOverlayPass = 1;
// Pixels per metre of a 75-dpi display, unless start-up measures another.
inline constexpr double kDefaultPixelsPerMetre = 2952.7559;

// A link's polyline for drawing: start node, shape points, end node, in
// level-0 units from the origin of the link's tile. Empty when the link
// cannot be read or has more than `capacity` points.
std::vector<TilePoint16> ReadLinkTilePoints(RoadView& view, const LinkRef& link,
                                            int32_t capacity);

class PointListPainter final : public MapOverlayPainter {
public:
    // capacity: the largest number of points one link of the map has
    // (shape points and both nodes).
    explicit PointListPainter(int32_t capacity);

    // Makes `link` the road drawn; the road view loads its tile. The
    // previous hasLink. Setting the link already shown changes nothing; a
    // link that cannot be read hides the highlight.
    bool SetLink(RoadView& view, const LinkRef& link);
    // The previous hasLink.
    bool Hide();

    void Paint(MapFrame& frame, ViewTransform transform, const MapPoint corners[4],
               int pass) override;

    // Snapshots for tests and callers, taken under the lock.
    bool hasLink();
    bool drawn();
    int32_t pointCount();
    int32_t capacity() const { return capacity_; }

private:
    std::mutex lock_;
    bool drawn_ = false;
    bool hasLink_ = false;
    LinkRef link_;
    int32_t capacity_ = 0;
    std::vector<TilePoint16> points_;
};

// How a link set is drawn and where it is shown.
struct LinkSetLook {
    uint16_t colour = 0xF800;  // RGB565
    bool arrows = false;
    // The direction mark pictures: frames firstMarkFrame to +23 of the
    // image set, each turned 15 degrees further counter-clockwise.
    int32_t markSet = -1;
    int32_t firstMarkFrame = 38;
    int32_t markWidth = 0;
    int32_t markHeight = 0;
    // The screen the set must fit on.
    int32_t screenWidth = 480;
    int32_t screenHeight = 272;
    double pixelsPerMetre = kDefaultPixelsPerMetre;
};

// Pixels of screen path between two direction marks.
inline constexpr double kMarkSpacing = 30.0;
inline constexpr int kMarkSectors = 24;

// The mark sector (0 to 23) of a screen direction given as its upward and
// rightward components: sector 0 is centred on rightward, sectors count
// counter-clockwise in steps of 15 degrees.
int MarkSector(int32_t up, int32_t right);

struct MarkPlacement {
    PixelPoint at;
    int sector = 0;
};

// The marks every kMarkSpacing pixels along polylines drawn one after the
// other (the walk carries over from one line to the next); the first mark
// lies on the first point.
class MarkWalk {
public:
    void AddLine(int32_t count, const PixelPoint* points, std::vector<MarkPlacement>* out);

private:
    double carry_ = kMarkSpacing;
};

class LinkSetPainter final : public MapOverlayPainter {
public:
    // Puts the links in chain order, reads their polylines (reversed for a
    // link travelled against its stored direction), and works out the box
    // centre and the scale level that shows them all on the look's screen.
    LinkSetPainter(RoadView& view, int32_t count, const LinkRef* links, const LinkSetLook& look,
                   int32_t capacity, const ScaleLevels& levels);

    void Paint(MapFrame& frame, ViewTransform transform, const MapPoint corners[4],
               int pass) override;

    // Fixed after construction.
    const std::vector<LinkRef>& links() const { return links_; }
    // The chains the order found (a link that joins no other is one).
    int32_t chainCount() const { return chains_; }
    MapPoint centre() const { return centre_; }
    uint32_t scale() const { return scale_; }
    // Level-0 tile points of link i, in travel order.
    const std::vector<TilePoint16>& points(size_t i) const { return points_[i]; }

    // The marks the last Paint placed, for tests (under the lock).
    std::vector<MarkPlacement> lastMarks();
    bool drawn();

private:
    void OrderChains(RoadView& view, int32_t count, const LinkRef* links);
    void FitView(const ScaleLevels& levels);

    std::mutex lock_;
    bool drawn_ = false;
    bool visible_ = false;
    LinkSetLook look_;
    std::vector<LinkRef> links_;
    std::vector<std::vector<TilePoint16>> points_;
    int32_t capacity_ = 0;
    int32_t chains_ = 0;
    MapPoint centre_;
    uint32_t scale_ = 0;
    std::vector<MarkPlacement> marks_;
};

}  // namespace nav
