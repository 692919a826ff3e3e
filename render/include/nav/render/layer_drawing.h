// The drawing steps that put the map itself on a frame: the areas and lines
// of the area display layer, the roads in two passes (all outlines, then
// all road lines), and the point layers. Each step walks the frame's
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

namespace nav {

class MapFrame;
class ViewTransform;
struct TilePoint16;

// Steps of MapFrame::Draw.
void DrawAreasAndLines(MapFrame& frame);
void DrawRoads(MapFrame& frame);
void DrawPointLayers(MapFrame& frame);

// Supporting steps, on the frame's point buffers.
void DrawArea(MapFrame& frame, uint32_t n, const TilePoint16* points, const void* fillStyle);
void DrawMultiArea(MapFrame& frame, uint32_t ringCount, const uint16_t* ringSizes, uint32_t n,
                   const TilePoint16* points, const void* fillStyle);
void DrawMapLine(MapFrame& frame, uint32_t n, const TilePoint16* points);
void DrawRoadLine(MapFrame& frame, uint32_t n, const TilePoint16* points, bool outlinePass);

// Road widths shrink from a reference row towards the horizon: the width in
// 1/256 pixel at row y of a line that is lineWidth pixels wide on the
// reference row, never below 0.
int32_t PerspectiveWidth(const ViewTransform& transform, int32_t y, int32_t lineWidth);
// The same from the view's reference row and depth.
int32_t PerspectiveWidthAt(int32_t referenceRow, int32_t depth, int32_t y, int32_t lineWidth);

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
