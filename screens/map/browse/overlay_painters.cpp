/*
 * Draws road links over the browse map: one highlighted link, or a set of links ordered into
 * chains with direction marks along them. Points are read from the map through a RoadView and kept
 * relative to their link's level-0 tile, so painting needs only the stored copy and the frame's
 * transform. Each painter guards that copy with a mutex, because links are set and painted on
 * different threads. For a set, chains are ordered first, then points are read in chain order,
 * then the view is fitted to them; painting relies on that order.
 */
#include "nav/screens/map/browse/overlay_painters.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <unordered_map>

#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/road_view.h"
#include "nav/render/draw_styles.h"

namespace nav {

namespace {

constexpr uint16_t kHighlightColour = 0xF800;  // (255, 0, 0)
constexpr int32_t kHighlightWidth = 6;
constexpr int32_t kLinkSetWidth = 9;

// Lets FitView turn stored tile points back into map coordinates without loading the tile again.
MapPoint TileOrigin(const LinkRef& link) {
    TileGrid grid(0);
    grid.SetTile(link.column, link.row);
    return MapPoint{grid.originX, grid.originY};
}

// Points the transform's grid at the level-0 tile of a link.
void AimAtTile(ViewTransform& transform, const LinkRef& link) {
    transform.grid.SetLevel(0);
    transform.grid.SetTile(link.column, link.row);
}

// The casts to uint16_t keep a negative row from sign-extending over the column's bits: row -1
// becomes 0xFFFF0000 and touches nothing above.
uint64_t LinkKey(int16_t column, int16_t row, uint16_t word) {
    return (uint64_t{static_cast<uint16_t>(column)} << 32) |
           (uint64_t{static_cast<uint16_t>(row)} << 16) | word;
}

}  // namespace

// Returns an empty list when the tile does not load, the link has fewer than 2 or more than
// `capacity` points, or one point does not fit. Callers take empty to mean nothing to draw and
// cannot tell the cases apart.
std::vector<TilePoint16> ReadLinkTilePoints(RoadView& view, const LinkRef& link,
                                            int32_t capacity) {
    std::vector<TilePoint16> out;
    if (view.LoadTile(link.column, link.row) != 0) return out;
    std::vector<MapPoint> line;
    const int n = view.GetLinkPolyline(link.index(), &line);
    if (n < 2 || n > capacity) return out;
    const MapPoint origin = view.tileOrigin();
    out.reserve(static_cast<size_t>(n));
    for (const MapPoint& p : line) {
        // Subtracting in 64 bits cannot overflow, so the range test sees the true offset. An
        // offset of 40000 exceeds 32767 and drops the whole link, as a line missing a point would
        // be drawn wrong.
        const int64_t x = int64_t{p.x} - origin.x;
        const int64_t y = int64_t{p.y} - origin.y;
        if (x < std::numeric_limits<int16_t>::min() || x > std::numeric_limits<int16_t>::max() ||
            y < std::numeric_limits<int16_t>::min() || y > std::numeric_limits<int16_t>::max())
            return {};
        out.push_back(TilePoint16{static_cast<int16_t>(x), static_cast<int16_t>(y)});
    }
    return out;
}

// ---- PointListPainter -------------------------------------------------------

PointListPainter::PointListPainter(int32_t capacity) : capacity_(capacity) {}

// The result says whether a link was showing before, not whether the new one could be read.
// Setting the link already shown reads nothing and returns true; a link that gave no points leaves
// hasLink_ false, so setting it again retries the read.
bool PointListPainter::SetLink(RoadView& view, const LinkRef& link) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (hasLink_ && LinkRefEqual(link_, link)) return true;
    }
    // Read outside the lock: the render thread never waits for the map.
    std::vector<TilePoint16> points = ReadLinkTilePoints(view, link, capacity_);
    std::lock_guard<std::mutex> hold(lock_);
    const bool previous = hasLink_;
    link_ = link;
    points_ = std::move(points);
    hasLink_ = !points_.empty();
    drawn_ = false;
    return previous;
}

bool PointListPainter::Hide() {
    std::lock_guard<std::mutex> hold(lock_);
    const bool previous = hasLink_;
    // The points stay stored; hasLink_ alone decides whether Paint and pointCount use them.
    if (hasLink_) {
        hasLink_ = false;
        drawn_ = false;
    }
    return previous;
}

void PointListPainter::Paint(MapFrame& frame, ViewTransform transform, const MapPoint*, int pass) {
    if (pass != kBrowseOverlayPass) return;
    static const MapLineStyle kPen{kHighlightColour, kHighlightWidth, 0};
    std::unique_lock<std::mutex> hold(lock_);
    // Set even when there is nothing to draw: drawn_ tells that the overlay pass has run since the
    // last change, not that a line appeared.
    drawn_ = true;
    const int32_t n = static_cast<int32_t>(points_.size());
    if (!hasLink_ || !frame.ReservePoints(n + 2)) return;
    AimAtTile(transform, link_);
    transform.TilePointsToScreen(n, points_.data(), frame.screenPoints());
    // The screen points now lie in the frame's own buffer, so SetLink may replace points_ while
    // the line is being drawn.
    hold.unlock();
    MapPainter* painter = frame.painter();
    if (!painter) return;
    painter->SetLineStyle(&kPen);
    painter->DrawLine(n, frame.screenPoints());
}

bool PointListPainter::hasLink() {
    std::lock_guard<std::mutex> hold(lock_);
    return hasLink_;
}

bool PointListPainter::drawn() {
    std::lock_guard<std::mutex> hold(lock_);
    return drawn_;
}

int32_t PointListPainter::pointCount() {
    std::lock_guard<std::mutex> hold(lock_);
    return hasLink_ ? static_cast<int32_t>(points_.size()) : 0;
}

// ---- Direction marks ------------------------------------------------------

int MarkSector(int32_t up, int32_t right) {
    // BearingOf measures clockwise from its second axis towards its first:
    // with (up, right) that is counter-clockwise from rightward.
    const int a = BearingOf(up, right) % 360;
    // Adding 7 degrees (367 is 360 + 7) centres each of the 24 sectors on a multiple of 15.
    // Bearings 353 to 7 give sector 0, 8 gives 1, and straight up, 90, gives 97 / 15 = 6.
    return ((a + 367) % 360) / 15;
}

// carry_ is the distance walked since the last mark and outlives the call, so spacing runs on from
// one line to the next. If the spacing were 50, a carry of 30 and a level segment of 100 would put
// marks at 20 and 70 and leave a carry of 30.
void MarkWalk::AddLine(int32_t count, const PixelPoint* points, std::vector<MarkPlacement>* out) {
    for (int32_t i = 0; i + 1 < count; ++i) {
        PixelPoint p = points[i];
        const PixelPoint q = points[i + 1];
        double d = std::hypot(double(q.x) - p.x, double(q.y) - p.y);
        while (carry_ + d > kMarkSpacing) {
            const double f = (kMarkSpacing - carry_) / d;
            const PixelPoint m{p.x + static_cast<int32_t>(std::trunc((q.x - p.x) * f)),
                               p.y + static_cast<int32_t>(std::trunc((q.y - p.y) * f))};
            int sector = 0;
            if (!(m.x == q.x && m.y == q.y && m.x == p.x && m.y == p.y)) {
                // A mark that lands on the segment's end has no direction of its own left, so the
                // one from p is used. Screen y grows downwards, hence from.y - q.y for up.
                const PixelPoint from = (m.x == q.x && m.y == q.y) ? p : m;
                sector = MarkSector(from.y - q.y, q.x - from.x);
            }
            out->push_back(MarkPlacement{m, sector});
            carry_ = 0;
            p = m;
            // Measured again from the rounded pixel, so rounding errors do not add up along the
            // segment.
            d = std::hypot(double(q.x) - p.x, double(q.y) - p.y);
        }
        carry_ += d;
    }
}

// ---- LinkSetPainter -------------------------------------------------------

LinkSetPainter::LinkSetPainter(RoadView& view, int32_t count, const LinkRef* links,
                               const LinkSetLook& look, int32_t capacity,
                               const ScaleLevels& levels)
    : look_(look), capacity_(capacity) {
    std::lock_guard<std::mutex> hold(lock_);
    OrderChains(view, count > 0 && links ? count : 0, links);
    points_.reserve(links_.size());
    for (const LinkRef& link : links_) {
        std::vector<TilePoint16> pts = ReadLinkTilePoints(view, link, capacity_);
        // Turns the points into the direction of travel, which MarkWalk needs for its arrows to
        // point the right way.
        if ((link.word & kDirMask) == kDirEndToStart) std::reverse(pts.begin(), pts.end());
        // Pushed even when empty: points_[i] must belong to links_[i] in FitView and Paint.
        points_.push_back(std::move(pts));
    }
    FitView(levels);
    visible_ = true;
    drawn_ = true;
}

// Fills links_ with each given entry exactly once, chain after chain. A chain starts at the first
// entry not yet placed, which may be the middle of a run, so it grows at both ends.
void LinkSetPainter::OrderChains(RoadView& view, int32_t count, const LinkRef* links) {
    const size_t n = static_cast<size_t>(count);
    std::vector<bool> placed(n, false);
    // Given links by tile and word (direction bits included); a link
    // given twice is placed twice.
    std::unordered_map<uint64_t, std::vector<size_t>> byKey;
    byKey.reserve(n);
    for (size_t i = 0; i < n; ++i)
        byKey[LinkKey(links[i].column, links[i].row, links[i].word)].push_back(i);

    // Only looks up an index; the caller must mark it placed, or the chain loop would find the
    // same link again and never end.
    auto takeUnplaced = [&](int16_t column, int16_t row, uint16_t word) -> int64_t {
        auto it = byKey.find(LinkKey(column, row, word));
        if (it == byKey.end()) return -1;
        for (size_t i : it->second)
            if (!placed[i]) return static_cast<int64_t>(i);
        return -1;
    };
    // The first arm at the node met along `from` that is a given link not
    // yet placed; across a tile edge the one continuing link.
    auto step = [&](const LinkRef& from, bool forward) -> int64_t {
        // The view holds the tile of whichever link was read last, so the link's own tile is
        // loaded before asking for its neighbour.
        if (view.LoadTile(from.column, from.row) != 0) return -1;
        LinkStepRecord rec;
        if (view.NextRoadLink(from.word, forward, &rec) != 0) return -1;
        const int arms = rec.armCount == 0 ? 1 : rec.armCount;
        for (int k = 0; k < arms; ++k) {
            const int64_t j = takeUnplaced(rec.column, rec.row, rec.arms[static_cast<size_t>(k)]);
            if (j >= 0) return j;
        }
        return -1;
    };

    links_.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        if (placed[i]) continue;
        placed[i] = true;
        ++chains_;
        std::deque<LinkRef> chain{links[i]};
        for (;;) {
            int64_t j = step(chain.back(), true);
            if (j >= 0) {
                placed[static_cast<size_t>(j)] = true;
                chain.push_back(links[j]);
                continue;
            }
            j = step(chain.front(), false);
            if (j < 0) break;
            placed[static_cast<size_t>(j)] = true;
            chain.push_front(links[j]);
        }
        links_.insert(links_.end(), chain.begin(), chain.end());
    }
}

// Sets centre_ and scale_ from the box around all stored points. With no points at all both keep
// their earlier values.
void LinkSetPainter::FitView(const ScaleLevels& levels) {
    bool any = false;
    int32_t minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (size_t i = 0; i < links_.size(); ++i) {
        const MapPoint origin = TileOrigin(links_[i]);
        for (const TilePoint16& t : points_[i]) {
            const int32_t x = origin.x + t.x, y = origin.y + t.y;
            if (!any) {
                minX = maxX = x;
                minY = maxY = y;
                any = true;
                continue;
            }
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
        }
    }
    if (!any) return;
    centre_ = MapPoint{static_cast<int32_t>((int64_t{minX} + maxX) >> 1),
                       static_cast<int32_t>((int64_t{minY} + maxY) >> 1)};
    double m[4];
    MapToGrid(centre_, m);
    const double ppm = look_.pixelsPerMetre > 0 ? look_.pixelsPerMetre : kDefaultPixelsPerMetre;
    const double screenW = std::max(1, look_.screenWidth) / ppm;
    const double screenH = std::max(1, look_.screenHeight) / ppm;
    // Converting a double beyond the uint32_t range is undefined, so large values are capped
    // first.
    auto quotient = [](double v) {
        return v >= double(std::numeric_limits<uint32_t>::max())
                   ? std::numeric_limits<uint32_t>::max()
                   : static_cast<uint32_t>(v);
    };
    const uint32_t needed = std::max(quotient((double(maxX) - minX) * m[0] / screenW),
                                     quotient((double(maxY) - minY) * m[3] / screenH));
    int chosen = 0;
    // Takes the highest level whose scale still covers the need, or level 0 if none does. With
    // scales 1000, 500, 200 and a need of 300, level 2 fails and level 1 is chosen.
    for (int level = levels.GetLevelCount() - 1; level >= 0; --level) {
        if (levels.GetScale(level) >= needed) {
            chosen = level;
            break;
        }
    }
    scale_ = levels.GetScale(chosen);
}

void LinkSetPainter::Paint(MapFrame& frame, ViewTransform transform, const MapPoint*, int pass) {
    if (pass != kBrowseOverlayPass) return;
    MapPainter* painter = frame.painter();
    std::lock_guard<std::mutex> hold(lock_);
    drawn_ = true;
    // Cleared before the early return, so lastMarks reports none after a hidden paint.
    marks_.clear();
    if (!visible_ || !painter) return;
    const MapLineStyle pen{look_.colour, kLinkSetWidth, 0};
    painter->SetLineStyle(&pen);
    for (size_t i = 0; i < links_.size(); ++i) {
        const int32_t n = static_cast<int32_t>(points_[i].size());
        if (n < 2 || !frame.ReservePoints(n + 2)) continue;
        AimAtTile(transform, links_[i]);
        transform.TilePointsToScreen(n, points_[i].data(), frame.screenPoints());
        painter->DrawLine(n, frame.screenPoints());
    }
    // The pen is a local variable, so the painter must not keep its address after this call.
    painter->SetLineStyle(nullptr);
    if (!look_.arrows) return;
    // One walk serves the whole set, so marks keep their spacing across link joints. This second
    // loop runs after all lines are drawn, which keeps the marks on top, and converts the points
    // again because the frame's buffer is reused for each link.
    MarkWalk walk;
    for (size_t i = 0; i < links_.size(); ++i) {
        const int32_t n = static_cast<int32_t>(points_[i].size());
        if (n < 2 || !frame.ReservePoints(n + 2)) continue;
        AimAtTile(transform, links_[i]);
        transform.TilePointsToScreen(n, points_[i].data(), frame.screenPoints());
        walk.AddLine(n, frame.screenPoints(), &marks_);
    }
    // Tested only after the walk, so lastMarks still has the placements when there is no image set
    // to draw them with.
    if (look_.markSet < 0) return;
    MapIconStyle icon;
    icon.anchorX = look_.markWidth / 2;
    icon.anchorY = look_.markHeight / 2;
    icon.width = look_.markWidth;
    icon.height = look_.markHeight;
    icon.imageSet = look_.markSet;
    for (const MarkPlacement& mark : marks_) {
        // Sectors run from 0 to 23, so the image set needs 24 consecutive frames from
        // firstMarkFrame, turning counter-clockwise from rightward.
        icon.frame = look_.firstMarkFrame + mark.sector;
        painter->SetIconStyle(&icon);
        painter->DrawIcon(PixelPoint{mark.at.x - icon.anchorX, mark.at.y - icon.anchorY});
    }
    painter->SetIconStyle(nullptr);
}

std::vector<MarkPlacement> LinkSetPainter::lastMarks() {
    std::lock_guard<std::mutex> hold(lock_);
    return marks_;
}

bool LinkSetPainter::drawn() {
    std::lock_guard<std::mutex> hold(lock_);
    return drawn_;
}

}  // namespace nav
