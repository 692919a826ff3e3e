/*
 * Draws the map's areas, lines, roads and point icons into a frame, tile by tile. Each layer walks
 * the visible tiles, loads or selects the tile's data, converts its points to pixels and passes
 * them to the painter under a style from the style set. The frame lends shared scratch buffers,
 * which must be reserved before their pointers are taken, because growing may move them. In the
 * tilted view, points that do not project are moved along their geometry until they do, and road
 * widths vary with the screen row. Icons claim their rectangles in drawing order, so whatever is
 * drawn first wins the space.
 */
#include "nav/render/layer_drawing.h"

#include <algorithm>
#include <array>

#include "nav/mapdb/level_tile_view.h"
#include "nav/mapdb/map_db.h"
#include "nav/mapdb/poi_sets.h"
#include "nav/render/draw_styles.h"
#include "nav/render/map_painter.h"
#include "nav/render/view_transform.h"
#include "nav/search/feature_tile_set.h"
#include "nav/search/poi_files.h"
#include "tile_points.h"

namespace nav {

namespace {

// Tilted-view repairs look this many steps along the geometry.
constexpr int32_t kRepairSteps = 50;
// Tilted roads narrower than these (1/256 pixel) are left out.
constexpr int32_t kMinOutlineWidth = 384;
// The limit is a quarter of a pixel for roads, against one and a half for outlines, so in the
// distance an outline disappears before its road does.
constexpr int32_t kMinRoadWidth = 64;
// Road class of minor one-way links and of the display layer's other road
// kinds.
constexpr int32_t kOneWayClass = 5;
// Links of this functional class and below (unclassified and residential
// streets, living streets, service roads) are minor streets. One-way links
// of the classes above are carriageways of divided roads, ramps and
// roundabouts: drawn thin they would make motorways vanish.
constexpr int kFirstMinorClass = 6;
// Highest road group drawn per detail level.
constexpr int kHighestGroup[5] = {4, 3, 2, 1, 0};

// The point j fiftieths of the way from a to b, each axis cut to 16 bits.
TilePoint16 Between(const TilePoint16& a, const TilePoint16& b, int32_t j) {
    // The product is at most 50 * 65535, which fits 32 bits. Multiplying before dividing keeps
    // short distances from rounding to nothing: from 10 to 20 at step 25 gives 10 + 250 / 50 = 15,
    // whereas 10 / 50 first would give no movement. Step 50 gives b exactly.
    return TilePoint16{static_cast<int16_t>(a.x + j * (b.x - a.x) / kRepairSteps),
                       static_cast<int16_t>(a.y + j * (b.y - a.y) / kRepairSteps)};
}

// Calls fn(column, row) for the frame's visible tiles, row by row, with the
// transform's grid pointed at the tile.
template <typename Fn>
void ForVisibleTiles(MapFrame& frame, Fn fn) {
    // Only the tile is set here, not the grid's level. A layer that reads its data at another
    // level must call SetLevel first, or its points land at the wrong scale. A return inside fn
    // skips just that tile.
    const VisibleTileSet& t = frame.visibleTiles();
    for (int32_t r = t.firstRow; r < t.firstRow + t.rows; ++r) {
        for (int32_t c = t.firstColumn; c < t.firstColumn + t.columns; ++c) {
            if (!t.Contains(c, r)) continue;
            frame.transform().grid.SetTile(static_cast<int16_t>(c), static_cast<int16_t>(r));
            fn(c, r);
        }
    }
}

void DrawTiltedRoadSegment(MapFrame& frame, PixelPoint a, PixelPoint b, int32_t minimum) {
    MapPainter* p = frame.painter();
    void* t = &frame.transform();
    // The wider end decides, so a segment that starts in the foreground is drawn whole even if its
    // far end is too thin.
    if (std::max(p->GetLineWidthAt(a, RoadWidthCallback, t), p->GetLineWidthAt(b, RoadWidthCallback, t)) <
        minimum) {
        return;
    }
    const PixelPoint pts[2] = {a, b};
    p->DrawWideLine(2, pts, RoadWidthCallback, t);
}

// The tilted view's segments: both ends in front, or one end moved along
// the segment until it is; fn(a, b) draws one.
template <typename Fn>
void TiltedSegments(MapFrame& frame, uint32_t n, const TilePoint16* points, Fn fn) {
    const ViewTransform& t = frame.transform();
    PixelPoint* screen = frame.screenPoints();
    uint8_t* visible = frame.visibility();
    // All points are projected once up front, since inner points belong to two segments. The
    // caller must have reserved n points, as both buffers are written without a check.
    for (uint32_t i = 0; i < n; ++i) {
        visible[i] = static_cast<uint8_t>(t.MapToScreen(ToMap(t.grid, points[i].x, points[i].y), screen[i]));
    }
    for (uint32_t i = 0; i + 1 < n; ++i) {
        // These are copies: a repaired end applies to this segment only, and the neighbouring
        // segment starts again from the stored pixel.
        PixelPoint a = screen[i], b = screen[i + 1];
        if (!visible[i] && !visible[i + 1]) continue;
        if (!visible[i] || !visible[i + 1]) {
            const uint32_t from = visible[i] ? i + 1 : i;
            const uint32_t to = visible[i] ? i : i + 1;
            PixelPoint& moved = visible[i] ? b : a;
            bool found = false;
            // Walks from the hidden end towards the visible one and stops at the first point that
            // projects, which keeps as much of the segment as possible to within a fiftieth of its
            // length. Step 50 would be the visible end itself and leave a segment of no length, so
            // the loop ends at 49 and the segment is dropped.
            for (int32_t j = 1; j < kRepairSteps && !found; ++j) {
                const TilePoint16 q = Between(points[from], points[to], j);
                found = t.MapToScreen(ToMap(t.grid, q.x, q.y), moved) != 0;
            }
            if (!found) continue;
        }
        fn(a, b);
    }
}

void CopyRoad(MapFrame& frame, const TilePoint16* src, uint32_t n) {
    // The caller reserves n points first; nothing is checked here.
    std::copy(src, src + n, frame.tilePoints());
}

// Every placement of every feature of a set at detail 0, all in one icon.
void DrawOneIconFeatures(MapFrame& frame, search::FeatureTileSet* features, const MapIconStyle* icon) {
    MapPainter* painter = frame.painter();
    if (!features || !painter || frame.detailLevel() != 0) return;
    painter->SetIconStyle(icon);
    // DrawIconAt reads the anchor and size from the frame, so they must be refreshed after each
    // change of icon style. One call is enough here because all features share the icon.
    painter->GetIconMetrics(frame.iconAnchor(), frame.iconSize());
    frame.transform().grid.SetLevel(0);
    ForVisibleTiles(frame, [&](int32_t c, int32_t r) {
        if (features->LoadTileAt(c, r) != 0 || !features->hasBlock()) return;
        const TileGrid& g = frame.transform().grid;
        for (uint32_t k = 0; k < features->itemCount(); ++k) {
            const uint32_t first = features->ItemFirstPoint(k);
            for (uint32_t j = 0; j < features->ItemPointCount(k); ++j) {
                int16_t x = 0, y = 0;
                // A point that cannot be read is passed over, and the rest of the feature is still
                // drawn.
                if (features->GetPoint(first + j, &x, &y) != 0) continue;
                PixelPoint pixel;
                if (frame.transform().MapToScreen(ToMap(g, x, y), pixel)) DrawIconAt(frame, pixel);
            }
        }
    });
}

}  // namespace

// Gives a width in 1/256 pixel that changes linearly with the distance from the reference row.
// With w 4, depth 307 and a row 100 below the reference, it is 1024 + 4 * 100 * 307 / 307 = 1424,
// about 5.6 pixels; 100 rows above, it is 624. Far enough above it would turn negative and is cut
// to zero. A depth of zero means no perspective and also avoids the division.
int32_t PerspectiveWidthAt(int32_t referenceRow, int32_t depth, int32_t y, int32_t w) {
    if (depth == 0) return std::max(0, 256 * w);
    const int64_t v = int64_t{256} * w + int64_t{w} * (y - referenceRow) * 307 / depth;
    return static_cast<int32_t>(std::clamp<int64_t>(v, 0, INT32_MAX));
}

int32_t PerspectiveWidth(const ViewTransform& t, int32_t y, int32_t w) {
    return PerspectiveWidthAt(t.screenRef.y, t.depth, y, w);
}

int32_t RoadWidthCallback(int32_t, int32_t y, int32_t w, void* transform) {
    // The pointer must be the ViewTransform itself, as DrawTiltedRoadSegment passes it; any other
    // type would be misread without warning.
    return PerspectiveWidth(*static_cast<const ViewTransform*>(transform), y, w);
}

// An item ends where the next begins, and the last ends at the total size. Offsets 0, 10, 25 with
// a total of 32 give sizes 10, 15 and 7. An index out of range gives -1, which cannot be mistaken
// for an empty item.
int32_t OffsetList::GetItemSize(int32_t index) const {
    if (index < 0 || index >= count) return -1;
    if (index == count - 1) return totalSize - offsets[index];
    return offsets[index + 1] - offsets[index];
}

// Projects a closed ring and repairs its hidden points without changing their number, so ring
// sizes stay valid. With points 0 and 1 visible and 2 to 4 hidden, point 2 moves towards 1, point
// 3 takes the pixel of 2, and point 4 moves towards 0. Returns false if no point is visible, which
// includes an empty ring.
bool ProjectRing(MapFrame& frame, uint32_t n, const TilePoint16* points, uint8_t* visible, PixelPoint* out) {
    const ViewTransform& t = frame.transform();
    bool any = false;
    uint32_t first = 0;
    for (uint32_t i = 0; i < n; ++i) {
        visible[i] = static_cast<uint8_t>(t.MapToScreen(ToMap(t.grid, points[i].x, points[i].y), out[i]));
        if (visible[i] && !any) first = i, any = true;
    }
    if (!any) return false;
    // Starting after a visible point means the predecessor's pixel is settled by the time a hidden
    // point copies it. Starting at index 0 could copy a pixel that was never repaired.
    for (uint32_t k = 1; k < n; ++k) {
        const uint32_t i = (first + k) % n;
        if (visible[i]) continue;
        const uint32_t p = (i + n - 1) % n, q = (i + 1) % n;
        if (!visible[p] && !visible[q]) {
            out[i] = out[p];
            continue;
        }
        const uint32_t target = visible[p] ? p : q;
        // Step 50 is the visible neighbour itself, so unlike the open segments this search always
        // ends on a point that projects. The visible flags are left alone, so later points still
        // see which neighbours were really hidden.
        for (int32_t j = 1; j <= kRepairSteps; ++j) {
            const TilePoint16 m = Between(points[i], points[target], j);
            if (t.MapToScreen(ToMap(t.grid, m.x, m.y), out[i])) break;
        }
    }
    return true;
}

void DrawArea(MapFrame& frame, uint32_t n, const TilePoint16* points, const MapFillStyle* fill) {
    // Fewer than three points enclose nothing. The reservation comes before screenPoints is read
    // because it may move the buffer.
    if (n < 3 || !frame.ReservePoints(static_cast<int32_t>(n + 1))) return;
    PixelPoint* screen = frame.screenPoints();
    if (!Tilted(frame)) {
        frame.transform().TilePointsToScreen(static_cast<int32_t>(n), points, screen);
    } else if (!ProjectRing(frame, n, points, frame.visibility(), screen)) {
        return;
    }
    frame.painter()->SetAreaStyle(fill);
    frame.painter()->FillArea(static_cast<int32_t>(n), screen);
}

void DrawMultiArea(MapFrame& frame, uint32_t ringCount, const uint16_t* ringSizes, uint32_t n,
                   const TilePoint16* points, const MapFillStyle* fill) {
    if (n < 3 || ringCount == 0 || !frame.ReservePoints(static_cast<int32_t>(n + 1))) return;
    PixelPoint* screen = frame.screenPoints();
    // At most 256 rings are drawn; further ones are left out in both views.
    std::array<uint16_t, 256> kept{};
    uint32_t keptRings = 0;
    if (!Tilted(frame)) {
        frame.transform().TilePointsToScreen(static_cast<int32_t>(n), points, screen);
        std::copy(ringSizes, ringSizes + std::min<uint32_t>(ringCount, 256), kept.begin());
        keptRings = std::min<uint32_t>(ringCount, 256);
    } else {
        // Rings with a point in front, packed together.
        uint32_t from = 0, to = 0;
        for (uint32_t r = 0; r < ringCount && r < 256; ++r) {
            const uint32_t size = ringSizes[r];
            // Ring sizes that add up to more than n would read past the points, so the rings
            // before that are kept and the rest dropped.
            if (from + size > n) break;
            // Reading advances over every ring, writing only over kept ones. With sizes 5, 4 and 6
            // and the middle ring hidden, the third is read from 9 and written at 5, leaving sizes
            // 5 and 6 for the painter with no gap between the pixels.
            if (ProjectRing(frame, size, points + from, frame.visibility() + from, screen + to)) {
                kept[keptRings++] = static_cast<uint16_t>(size);
                to += size;
            }
            from += size;
        }
        if (keptRings == 0) return;
    }
    frame.painter()->SetAreaStyle(fill);
    frame.painter()->FillMultiArea(static_cast<int32_t>(keptRings), kept.data(), screen);
}

// Uses the line style the painter already has, so the caller sets it first. In the tilted view
// each segment is drawn by itself, because a hidden stretch can break the line into separate
// pieces.
void DrawMapLine(MapFrame& frame, uint32_t n, const TilePoint16* points) {
    if (n < 2 || !frame.ReservePoints(static_cast<int32_t>(n))) return;
    MapPainter* p = frame.painter();
    if (!Tilted(frame)) {
        frame.transform().TilePointsToScreen(static_cast<int32_t>(n), points, frame.screenPoints());
        p->DrawLine(static_cast<int32_t>(n), frame.screenPoints());
        return;
    }
    TiltedSegments(frame, n, points, [&](PixelPoint a, PixelPoint b) {
        const PixelPoint pts[2] = {a, b};
        p->DrawLine(2, pts);
    });
}

void DrawRoadLine(MapFrame& frame, uint32_t n, const TilePoint16* points, bool outlinePass) {
    // Callers often pass the frame's own tilePoints. That works because they have reserved the
    // same n already: once the capacity exceeds n this call resizes nothing and the pointer stays
    // good.
    if (n < 2 || !frame.ReservePoints(static_cast<int32_t>(n))) return;
    if (!Tilted(frame)) {
        frame.transform().TilePointsToScreen(static_cast<int32_t>(n), points, frame.screenPoints());
        frame.painter()->DrawLine(static_cast<int32_t>(n), frame.screenPoints());
        return;
    }
    const int32_t minimum = outlinePass ? kMinOutlineWidth : kMinRoadWidth;
    TiltedSegments(frame, n, points,
                   [&](PixelPoint a, PixelPoint b) { DrawTiltedRoadSegment(frame, a, b, minimum); });
}

// Draws the current icon with its anchor on the pixel, unless the place is taken. The claimed
// rectangle is four pixels larger to the right and below, which keeps neighbours slightly apart.
void DrawIconAt(MapFrame& frame, PixelPoint pixel) {
    const PixelPoint anchor = frame.iconAnchor(), size = frame.iconSize();
    const LabelRect r{pixel.x - anchor.x, pixel.y - anchor.y, size.x + 4, size.y + 4};
    // On this map type icons near the horizon are dropped: with a sky 60 rows high, those whose
    // top is at row 75 or above.
    if (frame.mapType() == 2 && Tilted(frame) && r.y <= frame.styles()->GetSkyHeight() + 15) return;
    if (frame.HitsExclusion(r.x, r.y, r.w, r.h) || frame.HitsPlacedLabel(r.x, r.y, r.w, r.h)) return;
    // An icon whose rectangle cannot be stored is not drawn, as later icons and labels would not
    // know to avoid it.
    if (!frame.AddLabelRect(r)) return;
    frame.painter()->DrawIcon(PixelPoint{pixel.x - anchor.x, pixel.y - anchor.y});
}

DisplayLayerDrawer::DisplayLayerDrawer() = default;
DisplayLayerDrawer::~DisplayLayerDrawer() = default;

int DisplayLayerDrawer::Open(MapDb& db, MapFrameLayers& layers) {
    int err = baseMap_.Open(&db);
    if (err == 0) err = roadDraw_.Open(&db);
    // If either layer fails, both are closed and the caller's layers stay unchanged, so no pointer
    // to a half-opened pair gets out.
    if (err != 0) {
        baseMap_.Close();
        roadDraw_.Close();
        return err;
    }
    // The pointers lead to members of this drawer, which must outlive every frame using them.
    // MapFrame::Init copies the layer set, so Open has to come before it.
    layers.baseMap = &baseMap_;
    layers.roadDraw = &roadDraw_;
    return 0;
}

void DisplayLayerDrawer::DrawAreasAndLines(MapFrame& frame) {
    BaseMapLayer* layer = frame.layers().baseMap;
    if (!layer || !frame.painter() || !frame.styles()) return;
    const int level = frame.detailLevel();
    DrawStyleSet* styles = frame.styles();
    MapPainter* painter = frame.painter();
    ForVisibleTiles(frame, [&](int32_t c, int32_t r) {
        if (layer->SelectTile(c, r, level) != 0) return;
        AreaRecord area;
        uint32_t total = 0;
        // The first call restarts the tile's record walk and the following ones continue it. An
        // area without rings is skipped but still moves the walk on.
        for (bool restart = true; layer->NextArea(&area, &total, restart); restart = false) {
            const MapFillStyle* fill = nullptr;
            styles->GetAreaStyle(area.type, &fill);
            if (area.ringCount == 0) continue;
            if (area.ringCount == 1) {
                DrawArea(frame, total, area.points, fill);
                continue;
            }
            uint16_t* sizes = frame.ringSizes();
            for (int i = 0; i < area.ringCount; ++i) sizes[i] = area.RingSize(i);
            DrawMultiArea(frame, area.ringCount, sizes, total, area.points, fill);
        }
        LineRecord line;
        for (bool restart = true; layer->NextLine(&line, restart); restart = false) {
            const MapLineStyle* style = nullptr;
            styles->GetLineStyle(line.type, &style);
            painter->SetLineStyle(style);
            DrawMapLine(frame, line.pointCount, line.points);
        }
    });
}

// Draws in two passes over all tiles, outlines first and roads on top. Doing both tile by tile
// would let the outlines of one tile cut across finished roads of its neighbour. Above detail 0
// the roads come from the display layer's groups, at detail 0 from the road network and its
// geometry.
void DisplayLayerDrawer::DrawRoads(MapFrame& frame) {
    if (!frame.painter() || !frame.styles()) return;
    DrawStyleSet* styles = frame.styles();
    MapPainter* painter = frame.painter();
    const int detail = frame.detailLevel();
    auto setStyle = [&](int32_t roadClass, bool outline) {
        const MapLineStyle* s = nullptr;
        if (outline) {
            styles->GetRoadOutlineStyle(roadClass, &s);
        } else {
            styles->GetRoadStyle(roadClass, &s);
        }
        painter->SetLineStyle(s);
    };

    if (detail > 0) {
        RoadDrawLayer* layer = frame.layers().roadDraw;
        if (!layer) return;
        // Coarser detail keeps fewer groups: detail 1 draws groups 3 to 0, detail 4 only group 0.
        // Counting down puts group 0 on top where roads cross.
        const int highest = kHighestGroup[std::min(detail, 4)];
        for (int pass = 0; pass < 2; ++pass) {
            const bool outline = pass == 0;
            ForVisibleTiles(frame, [&](int32_t c, int32_t r) {
                if (layer->SelectTile(c, r, detail) != 0) return;
                for (int g = highest; g >= 0; --g) {
                    if (!styles->ShowsRoadClass(g)) continue;
                    if (outline) setStyle(g, true);
                    for (int k = 0; k < layer->GroupRoadCount(g); ++k) {
                        int kind = 0;
                        bool f1 = false, f2 = false;
                        layer->GetRoadAttributes(g, k, &kind, &f1, &f2);
                        // Roads of another kind get no outline, so one outline style per group is
                        // enough. In the second pass the style can change from road to road and is
                        // set for each.
                        if (outline && kind != 0) continue;
                        if (!outline) setStyle(kind != 0 ? kOneWayClass : g, false);
                        const uint32_t n = layer->GetRoadPointCount(g, k);
                        // Reserved before tilePoints is read, since growing may move the buffer. A
                        // road too large for it is skipped and the others still drawn.
                        if (!frame.ReservePoints(static_cast<int32_t>(n))) continue;
                        CopyRoad(frame, layer->GetRoadPoints(g, k), n);
                        DrawRoadLine(frame, n, frame.tilePoints(), outline);
                    }
                }
            });
        }
        return;
    }

    RoadNetwork* net = frame.layers().roadNet;
    RoadGeometry* geo = frame.layers().roadGeo;
    if (!net || !geo) return;
    // The link's points: start node, shape points, end node; false when
    // the buffers cannot hold them.
    auto linkPoints = [&](int level, uint32_t link, uint32_t* n) {
        uint16_t start = 0, end = 0;
        GetLinkEndNodes(net->level(level), link, &start, &end);
        int count = 0;
        const TilePoint* shape = geo->GetLinkShape(link, start, &count);
        // A link without shape points becomes a straight line between its nodes; one with three
        // shape points gives five points.
        if (!shape) count = 0;
        if (!frame.ReservePoints(count + 2)) return false;
        TilePoint16* out = frame.tilePoints();
        // Clamping holds a far-off coordinate at the edge of the range: 40000 becomes 32767, where
        // a plain cast would wrap to the opposite side of the tile.
        auto put = [&](const TilePoint& p) {
            *out++ = TilePoint16{static_cast<int16_t>(std::clamp<int32_t>(p.x, INT16_MIN, INT16_MAX)),
                                 static_cast<int16_t>(std::clamp<int32_t>(p.y, INT16_MIN, INT16_MAX))};
        };
        put(GetNodeTilePos(*geo, start));
        for (int i = 0; i < count; ++i) put(shape[i]);
        put(GetNodeTilePos(*geo, end));
        *n = static_cast<uint32_t>(count + 2);
        return true;
    };
    for (int pass = 0; pass < 2; ++pass) {
        const bool outline = pass == 0;
        ForVisibleTiles(frame, [&](int32_t c, int32_t r) {
            // Links and geometry are used together by link number, so a tile is drawn only when
            // both parts load.
            if (LoadRoadTile(*net, static_cast<int16_t>(c), static_cast<int16_t>(r), true) != 0 ||
                LoadRoadTile(*geo, static_cast<int16_t>(c), static_cast<int16_t>(r), true) != 0) {
                return;
            }
            for (int level = kRoadLevels - 1; level >= 0; --level) {
                if (outline ? !styles->HasRoadOutline(level) : !styles->ShowsRoadClass(level)) continue;
                setStyle(level, outline);
                // A level's links are numbered in one run, so first + j reaches each of them.
                const uint32_t first = net->firstLink(level);
                for (uint32_t j = 0; j < net->linkCount(level); ++j) {
                    const uint32_t link = first + j;
                    // The bits are the directions open to traffic: one of
                    // them alone is a one-way link (both: two-way, none:
                    // closed, drawn as an ordinary road). Only minor
                    // one-way streets take the one-way style.
                    const RoadNetLevel& links = net->level(level);
                    // The top three bits of the attribute byte plus one give the functional class:
                    // a byte of 160 holds 5, hence class 6, the first minor one. A lower class
                    // keeps its level's style even when it is one-way.
                    const uint16_t dirs = links.GetDirectionBits(link);
                    const bool oneWay =
                        dirs != 0 && dirs != kDirMask && (links.AttrByte(link) >> 5) + 1 >= kFirstMinorClass;
                    if (outline && oneWay) continue;
                    uint32_t n = 0;
                    if (!linkPoints(level, link, &n)) continue;
                    if (oneWay) setStyle(kOneWayClass, false);
                    DrawRoadLine(frame, n, frame.tilePoints(), outline);
                    // Puts the level's style back for the next link, which sets none of its own.
                    // One-way links were skipped in the outline pass, so the road style is the
                    // right one to restore.
                    if (oneWay) setStyle(level, false);
                }
            }
        });
    }
}

void DisplayLayerDrawer::DrawPointLayers(MapFrame& frame) {
    if (!frame.painter() || !frame.styles()) return;
    const int level = frame.detailLevel();
    if (level == 0) {
        // The two optional kinds place first: the map's own points of
        // interest give way to them.
        DrawKind2Features(frame);
        DrawKind7Features(frame);
        DrawPoiFeatures(frame);
        DrawExtraPoiLayer(frame);
        return;
    }
    // Above detail 0 only the map symbols of the display layer are drawn.
    BaseMapLayer* layer = frame.layers().baseMap;
    if (!layer) return;
    DrawStyleSet* styles = frame.styles();
    MapPainter* painter = frame.painter();
    ForVisibleTiles(frame, [&](int32_t c, int32_t r) {
        if (layer->SelectTile(c, r, level) != 0) return;
        SymbolRecord s;
        for (bool restart = true; layer->NextSymbol(&s, restart); restart = false) {
            // Types without a table entry are left out here, rather than shown with the default
            // icon.
            if (!styles->HasFeatureIcon(s.type)) continue;
            const MapIconStyle* icon = nullptr;
            styles->GetFeatureIconStyle(s.type, &icon);
            painter->SetIconStyle(icon);
            painter->GetIconMetrics(frame.iconAnchor(), frame.iconSize());
            PixelPoint pixel;
            const TileGrid& g = frame.transform().grid;
            if (frame.transform().MapToScreen(ToMap(g, s.point.x, s.point.y), pixel)) DrawIconAt(frame, pixel);
        }
    });
}

namespace {

// An optional kind behind its style set's switch, all in its one icon.
void DrawOptionalKind(MapFrame& frame, int slot, bool (DrawStyleSet::*shows)() const,
                      void (DrawStyleSet::*iconStyle)(const MapIconStyle**)) {
    // The switch is asked before anything else, so no feature tiles are loaded for a kind that is
    // turned off.
    DrawStyleSet* styles = frame.styles();
    if (!styles || !(styles->*shows)()) return;
    const MapIconStyle* icon = nullptr;
    (styles->*iconStyle)(&icon);
    DrawOneIconFeatures(frame, frame.layers().features[slot], icon);
}

}  // namespace

void DrawKind2Features(MapFrame& frame) {
    DrawOptionalKind(frame, kFeatureSlotKind2, &DrawStyleSet::ShowsKind2Features, &DrawStyleSet::GetKind2IconStyle);
}

void DrawKind7Features(MapFrame& frame) {
    DrawOptionalKind(frame, kFeatureSlotKind7, &DrawStyleSet::ShowsKind7Features, &DrawStyleSet::GetKind7IconStyle);
}

void DrawPoiFeatures(MapFrame& frame) {
    search::FeatureTileSet* features = frame.layers().features[kFeatureSlotKind0];
    DrawStyleSet* styles = frame.styles();
    MapPainter* painter = frame.painter();
    if (!features || !styles || !painter || frame.detailLevel() != 0) return;
    // From this scale on a tile shows every fifth point only: dense towns
    // would otherwise be covered in icons.
    const bool thinned = frame.scale() >= kPoiThinningScale;
    frame.transform().grid.SetLevel(0);
    ForVisibleTiles(frame, [&](int32_t c, int32_t r) {
        if (features->LoadTileAt(c, r) != 0 || !features->hasBlock()) return;
        // Counting starts over in each tile, so the choice does not depend on which other tiles
        // are in view. With a step of five, a tile of 12 points shows the 5th and 10th, and one of
        // four shows none.
        uint32_t counter = 0;
        const TileGrid& g = frame.transform().grid;
        // Goes from the last item to the first, so later items get the space where icons compete.
        // The test comes before the decrement, which lets the unsigned counter end properly at
        // zero and handles an empty tile.
        for (uint32_t k = features->itemCount(); k-- > 0;) {
            const int32_t type = features->ItemKey(k);
            if (!styles->HasFeatureIcon(type)) continue;
            const MapIconStyle* icon = nullptr;
            styles->GetFeatureIconStyle(type, &icon);
            painter->SetIconStyle(icon);
            painter->GetIconMetrics(frame.iconAnchor(), frame.iconSize());
            const uint32_t first = features->ItemFirstPoint(k);
            for (uint32_t j = 0; j < features->ItemPointCount(k); ++j) {
                int16_t x = 0, y = 0;
                if (features->GetPoint(first + j, &x, &y) != 0) continue;
                // Points are counted before projection, hidden ones included; otherwise moving the
                // map would change which points are picked and icons would flicker.
                if (thinned && ++counter % kPoiThinning != 0) continue;
                PixelPoint pixel;
                if (frame.transform().MapToScreen(ToMap(g, x, y), pixel)) DrawIconAt(frame, pixel);
            }
        }
    });
}

void DrawExtraPoiLayer(MapFrame& frame) {
    search::PoiTileReader* reader = frame.extraReader();
    const PoiIcon* icon = frame.extraIcon();
    MapDb* db = frame.db();
    if (frame.extraSetId() < 0 || !reader || !icon || !db || !frame.painter() || frame.detailLevel() != 0) return;
    const int32_t w = icon->width, h = icon->height;
    // DrawPixels gets only a pointer and the dimensions, so the image must really hold w * h
    // pixels.
    if (w == 0 || h == 0 || icon->pixels.size() < static_cast<size_t>(w) * static_cast<size_t>(h)) return;
    // The set's tiles count from its own origin tile.
    int32_t offsetX = 0, offsetY = 0;
    db->GetExtraFileOffset(0, &offsetX, &offsetY);
    frame.transform().grid.SetLevel(0);
    ForVisibleTiles(frame, [&](int32_t c, int32_t r) {
        // With an origin tile at column 100, map column 120 is the set's column 20. The grid keeps
        // the map's own column, as the points are placed on the map.
        if (reader->LoadTileAt(c - offsetX, r - offsetY) != 0) return;
        const TileGrid& g = frame.transform().grid;
        for (uint32_t i = 0; i < reader->entryCount(); ++i) {
            int16_t x = 0, y = 0;
            PixelPoint pixel;
            if (reader->GetEntry(i, &x, &y) != 0 || !frame.transform().MapToScreen(ToMap(g, x, y), pixel)) continue;
            // The image is centred on the point and, unlike the styled icons, claims no margin.
            const LabelRect rect{pixel.x - w / 2, pixel.y - h / 2, w, h};
            if (frame.HitsExclusion(rect.x, rect.y, rect.w, rect.h) ||
                frame.HitsPlacedLabel(rect.x, rect.y, rect.w, rect.h) || !frame.AddLabelRect(rect)) {
                continue;
            }
            frame.painter()->DrawPixels(PixelPoint{rect.x, rect.y}, w, h, icon->pixels.data());
        }
    });
}

}  // namespace nav
