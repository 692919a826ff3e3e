/*
 * Lays out and draws the lane bar, a grey box above the information bar with the lanes ahead and
 * green arrows for the recommended ones. LayOutLaneBar turns the lane block into polylines without
 * drawing: a simple form from kSimpleLaneBarMetres on, the full form with its bends when nearer.
 * Both build the same per-lane lines row by row from the top and hand them to Finish, which cuts
 * wide roads to eight lanes and drops lines that must not show. DrawLaneBarPicture then only
 * paints the result.
 */
#include "nav/screens/map/widgets/lane_bar.h"

#include <algorithm>

namespace nav {

namespace {

struct RowGeometry {
    int baseRow, baseGap;     // the box is sized for three of these
    int height, gap;          // for the rows shown
};

// One, two or three rows fill the same total height, so the box need not change: at 480 that is
// 240, 2 * 100 + 40 or 3 * 60 + 2 * 30.
RowGeometry RowsFor(int screenHeight, int rows) {
    struct Values {
        int r0, g0, h1, h2, g2;
    };
    const Values v = screenHeight == 480 ? Values{60, 30, 240, 100, 40}
                     : screenHeight == 234 ? Values{22, 11, 88, 37, 14}
                                           : Values{30, 15, 120, 50, 20};
    if (rows == 1) return {v.r0, v.g0, v.h1, 0};
    if (rows == 2) return {v.r0, v.g0, v.h2, v.g2};
    return {v.r0, v.g0, v.r0, v.g0};
}

// Lane 0, the leftmost, is the highest bit: lane 0 reads bit 15 and lane 15 reads bit 0. Larger
// lane numbers would make the shift negative.
bool Bit(uint16_t mask, int lane) { return (mask >> (15 - lane)) & 1; }

using Line = std::vector<PixelPoint>;

// Appends to the line, so segments of successive rows join into one polyline, and a different x in
// the next row gives a bend. Rows must therefore be added from the top down.
void AddSegment(Line& line, int x, int top, int height) {
    line.push_back({x, top});
    line.push_back({x, top + height - 5});
}

// A divider has the index of the lane on its right, a recommended line that of the lane where it
// starts at the top.
struct Lines {
    Line left, right;
    std::array<Line, kMaxLanes> dividers, recommended;
};

// Steps shared by the full and the simple bar: nine lanes or more, drawing
// order, the truck rule and which green lines show.
LaneBarPicture Finish(const LaneBarInput& in, Lines& l, int lanes, int boxY, int boxHeight, int y0, int d) {
    LaneBarPicture p;
    p.drawn = true;
    p.boxY = boxY;
    p.boxHeight = boxHeight;
    p.boxWidth = (lanes >= 9 ? 8 : lanes) * d + 8;
    if (lanes >= 9) {
        // Only eight lanes fit. If lane 0 is recommended in row 0 the left eight stay, and the
        // right edge goes because the road continues there. Otherwise the right eight stay.
        if (Bit(in.block.recommended[0], 0)) {
            l.right.clear();
            for (int k = 8; k < lanes; ++k) {
                l.dividers[static_cast<size_t>(k)].clear();
                l.recommended[static_cast<size_t>(k)].clear();
            }
        } else {
            l.left.clear();
            for (int k = 0; k <= lanes - 9; ++k) {
                l.dividers[static_cast<size_t>(k)].clear();
                l.recommended[static_cast<size_t>(k)].clear();
            }
            // With ten lanes, lanes 0 and 1 are cleared and the rest moves left by 2 * d, so lane
            // 2 takes the place of lane 0.
            const int shift = (lanes - 8) * d;
            auto move = [&](Line& line) {
                for (PixelPoint& pt : line) pt.x -= shift;
            };
            move(l.right);
            for (int k = lanes - 8; k < lanes; ++k) {
                move(l.dividers[static_cast<size_t>(k)]);
                move(l.recommended[static_cast<size_t>(k)]);
            }
        }
    }
    for (Line* e : {&l.left, &l.right})
        if (!e->empty()) p.edges.push_back(*e);
    for (int k = 0; k < lanes; ++k)
        if (!l.dividers[static_cast<size_t>(k)].empty()) p.dividers.push_back(l.dividers[static_cast<size_t>(k)]);
    if (in.truckEdition && in.truckMode && in.laneFlag) {
        int withLine = 0;
        for (int k = 0; k < lanes; ++k) withLine += !l.recommended[static_cast<size_t>(k)].empty();
        // Drops one outer line, and only when several exist, so at least one recommended lane
        // remains.
        if (withLine > 1) l.recommended[static_cast<size_t>(in.nextLinkBit == 1 ? lanes - 1 : 0)].clear();
    }
    for (int k = 0; k < lanes; ++k) {
        const Line& g = l.recommended[static_cast<size_t>(k)];
        // A line that begins in a lower row is left out, since its arrow head would stand in the
        // middle of the box.
        if (!g.empty() && g.front().y == y0) p.green.push_back(g);
    }
    return p;
}

}  // namespace

LaneBarPicture LayOutLaneBar(const LaneBarInput& in) {
    const LaneBlock& b = in.block;
    const int rows = std::min<int>(b.rows, kMaxLaneRows);
    int lanes = std::min<int>(b.lanes, kMaxLanes);
    if (rows == 0 || in.switchedOff) return {};
    const int d = in.screenWidth == 800 ? 35 : 20;
    const RowGeometry g = RowsFor(in.screenHeight, rows);
    const int boxHeight = 3 * g.baseRow + 2 * g.baseGap + 10;
    const int boxY = in.screenHeight - in.infoBarHeight - boxHeight - 1;
    const int y0 = boxY + 8;
    auto rowTop = [&](int shown) { return y0 + shown * (g.height + g.gap); };
    Lines l;

    // Far away only the number of lanes in row 0 counts. They are closed up from the left, run
    // straight through all rows, and each gets a green line.
    if (b.distance >= kSimpleLaneBarMetres) {
        int n = 0;
        for (int k = 0; k < lanes; ++k) n += Bit(b.laneMasks[0], k);
        if (n == 0) return {};
        for (int shown = 0; shown < rows; ++shown) {
            const int t = rowTop(shown);
            AddSegment(l.left, 4, t, g.height);
            for (int k = 1; k < n; ++k) AddSegment(l.dividers[static_cast<size_t>(k)], 4 + k * d, t, g.height);
            AddSegment(l.right, 4 + n * d, t, g.height);
            for (int k = 0; k < n; ++k)
                AddSegment(l.recommended[static_cast<size_t>(k)], 4 + d / 2 + k * d, t, g.height);
        }
        return Finish(in, l, n, boxY, boxHeight, y0, d);
    }

    // Edges and dividers, the top row first.
    for (int shown = 0; shown < rows; ++shown) {
        // Row 0 of the block is the lowest on the screen: with three rows, the first one shown is
        // row 2.
        const int row = rows - 1 - shown;
        const int t = rowTop(shown);
        bool seen = false;
        int end = lanes;
        for (int k = 0; k < lanes; ++k) {
            if (Bit(b.laneMasks[static_cast<size_t>(row)], k)) {
                // The first lane present sets the left edge, later ones set dividers, and the
                // first gap after them ends the road. With lanes 1 to 3 of 5 present, the edges
                // are at 4 + d and 4 + 4 * d.
                AddSegment(seen ? l.dividers[static_cast<size_t>(k)] : l.left, 4 + k * d, t, g.height);
                seen = true;
            } else if (seen) {
                end = k;
                break;
            }
        }
        AddSegment(l.right, 4 + end * d, t, g.height);
    }
    // Recommended lines: a lane that ends under a recommended lane bends
    // to the next recommended lane on its right, or to the nearest lane on
    // its left.
    for (int shown = 0; shown < rows; ++shown) {
        const int row = rows - 1 - shown;
        const int t = rowTop(shown);
        const uint16_t rec = b.recommended[static_cast<size_t>(row)];
        const uint16_t above = shown == 0 ? 0 : b.recommended[static_cast<size_t>(row + 1)];
        const uint16_t present = b.laneMasks[static_cast<size_t>(row)];
        int pending = -1;
        for (int k = 0; k < lanes; ++k) {
            const int x = 4 + d / 2 + k * d;
            if (Bit(rec, k)) {
                // Below the top row a line goes on only if the lane was recommended in the row
                // above as well.
                if (shown == 0 || Bit(above, k)) AddSegment(l.recommended[static_cast<size_t>(k)], x, t, g.height);
                if (pending >= 0) {
                    AddSegment(l.recommended[static_cast<size_t>(pending)], x, t, g.height);
                    pending = -1;
                }
            } else if (pending < 0 && !Bit(present, k) && Bit(above, k)) {
                pending = k;
            }
        }
        // Nothing recommended followed on the right, so the line bends left. If lane 3 ends, lane
        // 2 is absent and lane 1 is present, p becomes 2 and x is the middle of lane 1, 4 + 17 +
        // 35 = 56 for d = 35.
        if (pending >= 0) {
            int p = pending;
            for (int j = p - 1; j >= 1; --j)
                if (Bit(present, j)) {
                    p = j + 1;
                    break;
                }
            // Lane 0 has no lane on its left: it keeps its own place.
            const int x = 4 + d / 2 + std::max(p - 1, 0) * d;
            // Lines further right that had not begun get their first point here, below y0, and
            // Finish leaves them out.
            for (int k = p; k < lanes; ++k) AddSegment(l.recommended[static_cast<size_t>(k)], x, t, g.height);
        }
    }
    return Finish(in, l, lanes, boxY, boxHeight, y0, d);
}

void DrawLaneBarPicture(MapDrawer& d, const LaneBarPicture& p) {
    if (!p.drawn) return;
    d.SetColour(PackRgb565(70, 70, 70));
    d.FillRect(p.boxX, p.boxY, p.boxWidth, p.boxHeight);
    const uint16_t white = PackRgb565(255, 255, 255), green = PackRgb565(0, 255, 0);
    for (const auto& e : p.edges) d.DrawPolyline(e, white, 3, 0);
    for (const auto& v : p.dividers) d.DrawPolyline(v, white, 2, 1);
    d.SetColour(green);
    for (const auto& g : p.green) {
        d.DrawPolyline(g, green, 4, 0);
        const PixelPoint tip = g.front();
        // The arrow head narrows upwards from 13 pixels at the line's start to 3 pixels five rows
        // higher, which the 8 pixels between the box top and y0 leave room for.
        for (int i = 0; i <= 5; ++i) d.DrawHLine(tip.x - 6 + i, tip.x + 6 - i, tip.y - i);
    }
}

void DrawLaneBar(MapDrawer& d, const LaneBarInput& in) { DrawLaneBarPicture(d, LayOutLaneBar(in)); }

}  // namespace nav
