// The campsite guide's demonstration pictures: OpenStreetMap has no photos
// of its sites, so the card builder draws three simple scenes. Integer
// arithmetic only, so that every run writes the same bytes.
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "nav/cardbuilder/image_archive_writer.h"
#include "nav/cardbuilder/picture_archive_writer.h"

namespace nav::cardbuilder {

namespace {
namespace campsite_pictures_detail {

constexpr int kW = kDemoPictureWidth;
constexpr int kH = kDemoPictureHeight;
constexpr int kQuality = 85;

struct Rgb {
    uint8_t r, g, b;
};

// An RGB buffer, row by row with three bytes per pixel, black at the start. The shapes draw
// through Set and overwrite what is there, so scenes must be painted from back to front.
class Canvas {
public:
    Canvas() : px_(static_cast<size_t>(kW) * kH * 3, 0) {}

    void Set(int x, int y, Rgb c) {
        // Clipping here lets scenes place shapes partly outside the picture, such as the lake's
        // left mountain, which starts at x = -20.
        if (x < 0 || y < 0 || x >= kW || y >= kH) return;
        uint8_t* p = &px_[(static_cast<size_t>(y) * kW + static_cast<size_t>(x)) * 3];
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
    }

    // Rows y0..y1-1 shading from `top` to `bottom`.
    void Gradient(int y0, int y1, Rgb top, Rgb bottom) {
        // One less than the row count, so the last row gets exactly the bottom colour: rows 0 to
        // 149 give a span of 149. The minimum of 1 avoids dividing by zero for a single row.
        const int span = std::max(1, y1 - y0 - 1);
        for (int y = y0; y < y1; ++y) {
            const int t = y - y0;
            const Rgb c{Mix(top.r, bottom.r, t, span), Mix(top.g, bottom.g, t, span), Mix(top.b, bottom.b, t, span)};
            for (int x = 0; x < kW; ++x) Set(x, y, c);
        }
    }

    // x1 and y1 are excluded, unlike the limits of Ellipse and Triangle: 16 to 26 fills ten
    // columns.
    void Rect(int x0, int y0, int x1, int y1, Rgb c) {
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) Set(x, y, c);
        }
    }

    // An ellipse centred at (cx, cy) with radii rx, ry.
    void Ellipse(int cx, int cy, int rx, int ry, Rgb c) {
        // The ellipse equation is multiplied out by both squared radii to avoid fractions. The
        // products grow with the fourth power of the radii, hence 64 bits.
        const int64_t rx2 = int64_t{rx} * rx, ry2 = int64_t{ry} * ry;
        for (int y = cy - ry; y <= cy + ry; ++y) {
            for (int x = cx - rx; x <= cx + rx; ++x) {
                const int64_t dx = x - cx, dy = y - cy;
                if (dx * dx * ry2 + dy * dy * rx2 <= rx2 * ry2) Set(x, y, c);
            }
        }
    }

    // A filled triangle: the points inside all three edges.
    void Triangle(int ax, int ay, int bx, int by, int cx, int cy, Rgb c) {
        const int x0 = std::min({ax, bx, cx}), x1 = std::max({ax, bx, cx});
        const int y0 = std::min({ay, by, cy}), y1 = std::max({ay, by, cy});
        const int64_t area = Edge(ax, ay, bx, by, cx, cy);
        // Corners on one line enclose nothing. Without this return, the points along that line
        // would pass the test below.
        if (area == 0) return;
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                const int64_t e0 = Edge(ax, ay, bx, by, x, y), e1 = Edge(bx, by, cx, cy, x, y),
                              e2 = Edge(cx, cy, ax, ay, x, y);
                // The sign of area depends on the order of the corners, so either order works. The
                // large tent's front has -13300 and takes the second case. Points on an edge count
                // as inside, so of two triangles sharing an edge the later one owns it.
                const bool inside = area > 0 ? (e0 >= 0 && e1 >= 0 && e2 >= 0) : (e0 <= 0 && e1 <= 0 && e2 <= 0);
                if (inside) Set(x, y, c);
            }
        }
    }

    const std::vector<uint8_t>& pixels() const { return px_; }

private:
    // The two weights add up to span, so the result stays between a and b for t from 0 to span.
    // From 70 to 190 with span 149, t = 74 gives 19310 / 149 = 129, rounded down.
    static uint8_t Mix(uint8_t a, uint8_t b, int t, int span) {
        return static_cast<uint8_t>((a * (span - t) + b * t) / span);
    }
    // Cross product of the edge a-b and the vector from a to p: zero on the line, with opposite
    // signs on its two sides. For a triangle's third corner it is twice the signed area.
    static int64_t Edge(int ax, int ay, int bx, int by, int px, int py) {
        return int64_t{bx - ax} * (py - ay) - int64_t{by - ay} * (px - ax);
    }

    std::vector<uint8_t> px_;
};

constexpr Rgb kSkyTop{70, 140, 220};
constexpr Rgb kSkyLow{190, 225, 250};
constexpr Rgb kSun{255, 220, 60};
constexpr Rgb kGrassFar{90, 170, 70};
constexpr Rgb kGrassNear{50, 120, 40};
constexpr Rgb kPine{25, 90, 45};
constexpr Rgb kTrunk{110, 70, 35};
constexpr Rgb kWhite{250, 250, 250};

// Must come first in a scene, as the gradient overwrites whole rows. Sun and clouds have fixed
// places and reach down to row 81, clear of the horizons of 120 to 150 used below.
void Sky(Canvas& c, int horizon) {
    c.Gradient(0, horizon, kSkyTop, kSkyLow);
    c.Ellipse(262, 48, 24, 24, kSun);
    // Two clouds of overlapping puffs.
    for (const auto& [x, y] : {std::pair{70, 45}, std::pair{150, 70}}) {
        c.Ellipse(x, y, 22, 11, kWhite);
        c.Ellipse(x + 18, y - 6, 16, 10, kWhite);
        c.Ellipse(x - 18, y + 2, 14, 8, kWhite);
    }
}

// base is the foot of the trunk, and the other parts scale with height. For base 170 and height 90
// the trunk starts at row 152, the upper triangle covers 80 to 140 and the wider lower one 103 to
// 152, so the two overlap without a gap.
void Pine(Canvas& c, int x, int base, int height) {
    c.Rect(x - 3, base - height / 5, x + 3, base, kTrunk);
    const int w = height / 3;
    c.Triangle(x, base - height, x - w, base - height / 3, x + w, base - height / 3, kPine);
    c.Triangle(x, base - height * 3 / 4, x - w - 6, base - height / 5, x + w + 6, base - height / 5, kPine);
}

// half is half the width of the front. The shaded side shares the front's right edge and ends 4
// rows higher, which suggests depth. The door has to follow the cloth it lies on.
void Tent(Canvas& c, int x, int base, int half, int height) {
    constexpr Rgb kCloth{235, 110, 30};
    constexpr Rgb kShade{190, 80, 20};
    constexpr Rgb kDoor{90, 40, 15};
    c.Triangle(x, base - height, x - half, base, x + half, base, kCloth);
    c.Triangle(x, base - height, x + half, base, x + half + half / 2, base - 4, kShade);
    c.Triangle(x, base - height * 11 / 20, x - half / 3, base, x + half / 3, base, kDoor);
}

void DrawTent(Canvas& c) {
    Sky(c, 150);
    // Starts at the row where Sky stopped. The two numbers must agree, or black rows would remain
    // between them or grass would cover sky.
    c.Gradient(150, kH, kGrassFar, kGrassNear);
    Pine(c, 40, 170, 90);
    Pine(c, 285, 165, 80);
    Tent(c, 160, 205, 70, 95);
}

void DrawLake(Canvas& c) {
    constexpr Rgb kRock{120, 125, 140};
    constexpr Rgb kSnow{245, 245, 250};
    constexpr Rgb kWater{40, 110, 180};
    constexpr Rgb kRipple{140, 190, 235};
    Sky(c, 120);
    c.Triangle(-20, 120, 80, 40, 180, 120, kRock);
    // The cap shares the peak and must follow the rock. At row 55 the rock spans about 61 to 99,
    // so 62 to 98 keeps the snow inside it.
    c.Triangle(80, 40, 62, 55, 98, 55, kSnow);
    c.Triangle(120, 120, 230, 30, 340, 120, kRock);
    c.Triangle(230, 30, 210, 48, 250, 48, kSnow);
    c.Gradient(120, kH, kGrassFar, kGrassNear);
    c.Ellipse(160, 165, 150, 38, kWater);
    // Five ripples, 30 wide and 2 high, stepped over three heights by k % 3: k = 4 covers columns
    // 218 to 247 at rows 161 and 162.
    for (int k = 0; k < 5; ++k) c.Rect(70 + 37 * k, 152 + (k % 3) * 9, 100 + 37 * k, 154 + (k % 3) * 9, kRipple);
    Pine(c, 25, 215, 70);
    Tent(c, 265, 225, 34, 46);
}

void DrawCaravan(Canvas& c) {
    constexpr Rgb kBody{245, 245, 240};
    constexpr Rgb kStripe{30, 120, 200};
    constexpr Rgb kWindow{150, 200, 235};
    constexpr Rgb kFrame{60, 60, 70};
    constexpr Rgb kTyre{25, 25, 25};
    constexpr Rgb kHub{170, 170, 175};
    constexpr Rgb kRoad{150, 140, 120};
    Sky(c, 140);
    c.Gradient(140, kH, kGrassFar, kGrassNear);
    c.Rect(0, 200, kW, 222, kRoad);
    Pine(c, 290, 160, 85);
    // Body with rounded ends, a stripe, a window, a door, the wheel and the
    // drawbar towards the left.
    c.Rect(80, 100, 250, 190, kBody);
    // Centred on the body's side edges, with a vertical radius of half its 90 rows, so each end
    // bulges out by 16 pixels.
    c.Ellipse(80, 145, 16, 45, kBody);
    c.Ellipse(250, 145, 16, 45, kBody);
    c.Rect(66, 160, 264, 168, kStripe);
    c.Rect(100, 115, 170, 145, kFrame);
    c.Rect(103, 118, 167, 142, kWindow);
    // The door is a dark rectangle with a body-coloured one 3 pixels inside it. Drawn after the
    // stripe, it interrupts it.
    c.Rect(195, 112, 230, 186, kFrame);
    c.Rect(198, 115, 227, 183, kBody);
    c.Rect(216, 148, 222, 152, kFrame);
    c.Triangle(66, 178, 66, 186, 20, 198, kFrame);
    c.Rect(16, 196, 26, 206, kFrame);
    // The wheel comes after the body and road because it overlaps both, reaching from row 176 to
    // 216.
    c.Ellipse(160, 196, 20, 20, kTyre);
    c.Ellipse(160, 196, 9, 9, kHub);
}

}  // namespace campsite_pictures_detail
}  // namespace

// Returns RGB bytes, three per pixel. A value outside the three cases draws nothing and gives an
// all-black picture.
std::vector<uint8_t> DrawDemoPicture(DemoPicture picture) {
    namespace d = campsite_pictures_detail;
    d::Canvas canvas;
    switch (picture) {
        case DemoPicture::kTent: d::DrawTent(canvas); break;
        case DemoPicture::kLake: d::DrawLake(canvas); break;
        case DemoPicture::kCaravan: d::DrawCaravan(canvas); break;
    }
    return canvas.pixels();
}

// Draws the scene afresh on each call; the result and any error text come from EncodeJpeg.
bool EncodeDemoPicture(DemoPicture picture, std::vector<uint8_t>* jpeg, std::string* error) {
    return EncodeJpeg(kDemoPictureWidth, kDemoPictureHeight, DrawDemoPicture(picture),
                      campsite_pictures_detail::kQuality, jpeg, error);
}

}  // namespace nav::cardbuilder
