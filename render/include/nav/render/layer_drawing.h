// The drawing steps that put the map itself on a frame: the areas and lines
// of the area display layer, the roads in two passes (every outline, then
// every road line), and the point layers. Each step walks the frame's
// visible tiles, reads a tile's records from a layer, converts tile points
// to pixels through the frame's view transform, takes the style from the
// frame's draw styles and draws through the frame's map painter.
//
// In the tilted view points behind the viewer are replaced by points found
// along the geometry (at most 50 steps a point), and road widths shrink
// with the distance from the viewer.
//
// Thread: the render thread, inside MapFrame::Draw.
#pragma once

#include <cstdint>
#include <memory>

#include "nav/render/display_layer_drawer.h"
#include "nav/render/draw_layers.h"
#include "nav/render/map_frame.h"

namespace nav {

class ViewTransform;
struct MapFillStyle;

// Supporting steps, on the frame's point buffers (the points may be the
// frame's own tile-point buffer).
void DrawArea(MapFrame& frame, uint32_t n, const TilePoint16* points, const MapFillStyle* fill);
void DrawMultiArea(MapFrame& frame, uint32_t ringCount, const uint16_t* ringSizes, uint32_t n,
                   const TilePoint16* points, const MapFillStyle* fill);
// Tilted view: converts a ring, replacing points behind the viewer; false
// when no point is in front.
bool ProjectRing(MapFrame& frame, uint32_t n, const TilePoint16* points, uint8_t* visible,
                 PixelPoint* out);
void DrawMapLine(MapFrame& frame, uint32_t n, const TilePoint16* points);
void DrawRoadLine(MapFrame& frame, uint32_t n, const TilePoint16* points, bool outlinePass);
// An icon of the current icon style at a pixel, unless it hits what was
// placed before.
void DrawIconAt(MapFrame& frame, PixelPoint pixel);
// At detail 0, when the styles show the kind: every point of the frame's
// feature set of kind 2 (or 7) in the one icon the styles give that kind,
// unthinned. Nothing when the map opened no such set.
void DrawKind2Features(MapFrame& frame);
void DrawKind7Features(MapFrame& frame);
// At detail 0: the map's points of interest (feature kind 0), each item in
// the icon of its style entry when the styles show it; from
// kPoiThinningScale on only every kPoiThinning-th point of a tile.
void DrawPoiFeatures(MapFrame& frame);
// At detail 0: the points of the loaded POI set in the set's icon, centred
// on each point, never over a placed label or icon.
void DrawExtraPoiLayer(MapFrame& frame);
inline constexpr uint32_t kPoiThinningScale = 15000;
inline constexpr uint32_t kPoiThinning = 5;

// Road widths shrink from the reference row towards the horizon: the width
// in 1/256 pixel at row y of a line that is lineWidth pixels wide on the
// reference row, never below 0.
int32_t PerspectiveWidth(const ViewTransform& transform, int32_t y, int32_t lineWidth);
int32_t PerspectiveWidthAt(int32_t referenceRow, int32_t depth, int32_t y, int32_t lineWidth);
// The width callback of roads in the tilted view; the context is the
// frame's ViewTransform.
int32_t RoadWidthCallback(int32_t x, int32_t y, int32_t lineWidth, void* transform);

// Variable-size entries addressed through an offset table: a 16-bit count,
// an int32 total size and count int32 start offsets.
struct OffsetList {
    uint16_t count = 0;
    int32_t totalSize = 0;
    const int32_t* offsets = nullptr;

    // The size of entry index, -1 at or past the count.
    int32_t GetItemSize(int32_t index) const;
};

}  // namespace nav
