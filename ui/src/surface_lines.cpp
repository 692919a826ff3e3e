// One-pixel, thick and patterned lines, and polylines.
#include "nav/ui/surface.h"

#include "line_walk.h"

#include <algorithm>
#include <cstdlib>

namespace nav {

namespace {

// Moves one coordinate pair of a segment onto the border `limit` of the
// clip range along its axis. `along` is the clipped axis, `across` the
// other one; (dAlong, dAcross) the direction of the unclipped segment.
void MoveTo(int64_t& along, int64_t& across, int64_t limit, int64_t dAlong, int64_t dAcross) {
    // The order matters: `across` needs the old value of `along`, so `along` is set last. With
    // along = -10, limit = 0 and a direction of (20, 40), across grows by 10 * 40 / 20 = 20. The
    // division truncates toward zero, and dAlong must not be 0; ClipAxis ensures this by calling
    // from its d > 0 and d < 0 branches alone.
    across += (limit - along) * dAcross / dAlong;
    along = limit;
}

// Clips [a1, a2] along one axis to [0, maxA], adjusting b1/b2; false when
// the segment lies wholly outside. d = a2 - a1 and e = b2 - b1 are of the
// segment before any clipping.
bool ClipAxis(int64_t& a1, int64_t& b1, int64_t& a2, int64_t& b2, int64_t d, int64_t e,
              int64_t maxA) {
    // The sign of d tells which end is the lower one, so each branch needs just one test per
    // border. The slope comes from the unclipped d and e, so rounding in an earlier move does not
    // bend the line in a later one.
    if (d > 0) {
        if (a1 > maxA || a2 < 0) return false;
        if (a1 < 0) MoveTo(a1, b1, 0, d, e);
        if (a2 > maxA) MoveTo(a2, b2, maxA, d, e);
    } else if (d < 0) {
        if (a2 > maxA || a1 < 0) return false;
        if (a2 < 0) MoveTo(a2, b2, 0, d, e);
        if (a1 > maxA) MoveTo(a1, b1, maxA, d, e);
    } else if (a1 < 0 || a1 > maxA) {
        // With d == 0 the segment runs parallel to these borders: it is wholly in or wholly out,
        // and there is no slope to divide by.
        return false;
    }
    return true;
}

}  // namespace

// Returns 1 with the ends moved onto the visible part, or 0 with the ends unchanged when nothing
// is visible. maxX and maxY are the last valid coordinates, not sizes, which is why callers pass
// width - 1 and height - 1. A negative maximum means an empty area.
int ClipLine(int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2, int32_t maxX, int32_t maxY) {
    if (maxX < 0 || maxY < 0) return 0;
    auto inside = [](int32_t v, int32_t max) { return v >= 0 && v <= max; };
    if (inside(x1, maxX) && inside(x2, maxX) && inside(y1, maxY) && inside(y2, maxY)) return 1;
    // The difference of two 32-bit coordinates may not fit in 32 bits, so everything up to the
    // final clamp is done in 64.
    int64_t ax1 = x1, ay1 = y1, ax2 = x2, ay2 = y2;
    const int64_t dx = ax2 - ax1;
    const int64_t dy = ay2 - ay1;
    if (!ClipAxis(ax1, ay1, ax2, ay2, dx, dy, maxX)) return 0;
    // The second pass works on ends already cut in x and has the roles of the axes swapped. It can
    // still reject a line that crosses the x range above or below the area, such as one passing
    // outside a corner.
    if (!ClipAxis(ay1, ax1, ay2, ax2, dy, dx, maxY)) return 0;
    x1 = static_cast<int32_t>(std::clamp<int64_t>(ax1, 0, maxX));
    y1 = static_cast<int32_t>(std::clamp<int64_t>(ay1, 0, maxY));
    x2 = static_cast<int32_t>(std::clamp<int64_t>(ax2, 0, maxX));
    y2 = static_cast<int32_t>(std::clamp<int64_t>(ay2, 0, maxY));
    return 1;
}


// The walk writes through PixelAt with no bounds test of its own, so it relies on ClipLine having
// put both ends inside the surface first.
void Surface::DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint16_t colour) {
    if (!ClipLine(x1, y1, x2, y2, width - 1, height - 1)) return;
    detail::WalkLine(x1, y1, x2, y2, [&](int32_t x, int32_t y, bool) { *PixelAt(x, y) = colour; });
}

// Clipping applies to the centre line, and the runs across it are added afterwards, so a run can
// reach past the border by about half the width.
void Surface::DrawSolidSegment(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint16_t colour,
                               int32_t lineWidth) {
    if (lineWidth <= 1) {
        DrawLine(x1, y1, x2, y2, colour);
        return;
    }
    if (!ClipLine(x1, y1, x2, y2, width - 1, height - 1)) return;
    // A run of exactly lineWidth pixels across the minor axis at every step.
    const int32_t s = (lineWidth - 1) / 2;
    // An even width has no middle pixel, so the spare one goes to the higher coordinate. Width 4
    // gives s = 1 and extra = 1, covering y - 1 to y + 2; width 5 gives s = 2 and extra = 0,
    // covering y - 2 to y + 2.
    const int32_t extra = (lineWidth % 2 == 0) ? 1 : 0;
    detail::WalkLine(x1, y1, x2, y2, [&](int32_t x, int32_t y, bool xMajor) {
        if (xMajor)
            DrawVLine(x, y - s, y + s + extra, colour);
        else
            DrawHLine(x - s, x + s + extra, y, colour);
    });
}

// Bit 0 of the pattern belongs to the first pixel, and the sixteen bits repeat along the major
// axis. Counting starts at the clipped end with the lower major coordinate, so swapping the two
// points does not change which pixels are set.
void Surface::DrawPatternLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint16_t colour,
                              uint16_t pattern) {
    if (!ClipLine(x1, y1, x2, y2, width - 1, height - 1)) return;
    const bool yMajor = std::abs(x2 - x1) < std::abs(y2 - y1);
    int32_t major1 = yMajor ? y1 : x1, major2 = yMajor ? y2 : x2;
    int32_t minor1 = yMajor ? x1 : y1, minor2 = yMajor ? x2 : y2;
    if (major1 > major2) {
        std::swap(major1, major2);
        std::swap(minor1, minor2);
    }
    // Minor coordinate in 16.16 fixed point, starting at the pixel centre.
    const int32_t slope = (major1 == major2)
                              ? 0x10000
                              : static_cast<int32_t>(int64_t{minor2 - minor1} * 0x10000 /
                                                     (major2 - major1));
    // The slope never exceeds 0x10000 in size because the minor length is at most the major one,
    // so one minor step per pixel is enough. A single point takes the fixed slope, which avoids
    // dividing by zero.
    const int32_t minorStep = slope < 0 ? -1 : 1;
    const int32_t absSlope = std::abs(slope);
    // Starting at one half rounds to the nearest pixel. From (0,0) to (4,2) the slope is 0x8000,
    // and the minor coordinate runs 0, 1, 1, 2, 2.
    int32_t fraction = 0x8000;
    uint32_t mask = 1;
    for (int32_t major = major1, minor = minor1; major <= major2; ++major) {
        if (pattern & mask) {
            if (yMajor)
                SetBitmapPixel(*this, minor, major, colour);
            else
                SetBitmapPixel(*this, major, minor, colour);
        }
        fraction += absSlope;
        if (fraction > 0xFFFF) {
            fraction -= 0x10000;
            minor += minorStep;
        }
        // The mask is wider than the pattern, so it has to be wrapped by hand after bit 15.
        mask = (mask == 0x8000) ? 1 : mask << 1;
    }
}

namespace {

constexpr uint16_t kPatternDashed = 0xFCFC;  // two off, six on
constexpr uint16_t kPatternDotted = 0x3333;  // two on, two off
constexpr uint16_t kPatternCore = 0x00FF;    // eight on, eight off

// Parallel copies of a segment, offset across its major axis by `offset`.
struct ParallelLines {
    Surface& s;
    int32_t x1, y1, x2, y2;
    bool xMajor;

    // Both ends move by the same offset, which keeps the slope. Each copy is then clipped and
    // started on its own by DrawPatternLine.
    void Pattern(int32_t offset, uint16_t colour, uint16_t pattern) const {
        if (xMajor)
            s.DrawPatternLine(x1, y1 + offset, x2, y2 + offset, colour, pattern);
        else
            s.DrawPatternLine(x1 + offset, y1, x2 + offset, y2, colour, pattern);
    }
    void Solid(int32_t offset, uint16_t colour) const {
        if (xMajor)
            s.DrawLine(x1, y1 + offset, x2, y2 + offset, colour);
        else
            s.DrawLine(x1 + offset, y1, x2 + offset, y2, colour);
    }
};

// The copies spread just as in DrawSolidSegment: a width of 4 gives offsets -1, 0, 1 and 2. Widths
// below 1 count as 1, and a segment of no length draws nothing.
void DrawPatternCopies(Surface& s, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                       uint16_t colour, int32_t lineWidth, uint16_t pattern) {
    if (x1 == x2 && y1 == y2) return;
    const ParallelLines lines{s, x1, y1, x2, y2, std::abs(y2 - y1) < std::abs(x2 - x1)};
    const int32_t copies = std::max(lineWidth, 1);
    const int32_t first = -((copies - 1) / 2);
    for (int32_t k = 0; k < copies; ++k) lines.Pattern(first + k, colour, pattern);
}

}  // namespace

void Surface::DrawPatternSegment1(int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                                  uint16_t colour, int32_t lineWidth) {
    DrawPatternCopies(*this, x1, y1, x2, y2, colour, lineWidth, kPatternDashed);
}

void Surface::DrawPatternSegment2(int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                                  uint16_t colour, int32_t lineWidth) {
    DrawPatternCopies(*this, x1, y1, x2, y2, colour, lineWidth, kPatternDotted);
}

void Surface::DrawPatternSegment3(int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                                  uint16_t colour, int32_t lineWidth) {
    if (x1 == x2 && y1 == y2) return;
    // A dashed core between two solid edge lines.
    const ParallelLines lines{*this, x1, y1, x2, y2, std::abs(y2 - y1) < std::abs(x2 - x1)};
    // The two edge lines are part of the width: 5 gives a core at offsets -1 to 1 and edges at -2
    // and 2. Below 3 the core stays one line wide, so the result is still three lines.
    const int32_t inner = lineWidth < 3 ? 1 : lineWidth - 2;
    const int32_t first = -((inner - 1) / 2);
    lines.Solid(first - 1, colour);
    for (int32_t k = 0; k < inner; ++k) lines.Pattern(first + k, colour, kPatternCore);
    lines.Solid(first + inner, colour);
}

// Style 0 is solid and 1 to 3 are the patterned segments; another value draws nothing. Two
// neighbouring points make a segment, so a single point has none.
void Surface::DrawPolyline(int32_t count, const PixelPoint* points, uint16_t colour,
                           int32_t lineWidth, int32_t style) {
    if (count <= 0 || !points) return;
    switch (style) {
    case 0: {
        for (int32_t i = 0; i + 1 < count; ++i)
            DrawSolidSegment(points[i].x, points[i].y, points[i + 1].x, points[i + 1].y, colour,
                             lineWidth);
        if (lineWidth < 3) break;
        // Round joins; radius 2-3 pixels short of half the width.
        const int32_t radius = lineWidth > 20 ? lineWidth / 2 - 3 : lineWidth / 2 - 2;
        // The circles cover the end points too, not just the inner joins, and a single point with
        // a wide style 0 line is drawn by its circle alone.
        for (int32_t i = 0; i < count; ++i) FillCircle(points[i].x, points[i].y, radius, colour);
        break;
    }
    case 1:
    case 2:
    case 3:
        // The pattern starts afresh in each segment; its phase is not carried round a corner.
        for (int32_t i = 0; i + 1 < count; ++i) {
            const PixelPoint& a = points[i];
            const PixelPoint& b = points[i + 1];
            if (style == 1)
                DrawPatternSegment1(a.x, a.y, b.x, b.y, colour, lineWidth);
            else if (style == 2)
                DrawPatternSegment2(a.x, a.y, b.x, b.y, colour, lineWidth);
            else
                DrawPatternSegment3(a.x, a.y, b.x, b.y, colour, lineWidth);
        }
        break;
    default:
        break;
    }
}

}  // namespace nav
