#include "nav/screens/map/widgets/speed_sign.h"

#include <array>
#include <cstdio>

#include "nav/screens/map/widgets/speed_limits.h"
#include "nav/text/units.h"

namespace nav {

namespace {

struct Stripe {
    int x0, y0, x1, y1;
};

constexpr std::array<Stripe, 5> kWideStripes = {{{18, 64, 66, 16}, {21, 67, 69, 19}, {24, 70, 72, 22},
                                                  {27, 73, 75, 25}, {31, 75, 77, 29}}};
constexpr std::array<Stripe, 5> kStripes = {{{9, 28, 30, 7}, {10, 31, 33, 8}, {12, 33, 35, 10},
                                             {14, 35, 37, 12}, {17, 36, 38, 15}}};

}  // namespace

void DrawSpeedSign(MapDrawer& d, const SpeedSignInput& in) {
    int w = 0, h = 0;
    d.ImageSize(in.imageSet, kSpeedSignFrame, &w, &h);
    const int top = in.widgetHeight - h;
    d.DrawImage(0, top, in.imageSet, kSpeedSignFrame);
    const uint16_t black = 0;
    d.SetColour(black);
    const bool wide = in.widgetWidth == 800;
    if (in.limitKmh == kNoGeneralLimit) {
        for (const Stripe& s : wide ? kWideStripes : kStripes)
            d.DrawPolyline({{s.x0, top + s.y0 + 3}, {s.x1, top + s.y1 + 3}}, black, wide ? 3 : 2, 0);
        return;
    }
    const int value = in.imperial ? KmhToMphStep5(in.limitKmh) : in.limitKmh;
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    int tw = 0, th = 0;
    d.MeasureText(text, in.font, &tw, &th);
    // The white face inside the red ring is about three quarters of the
    // sign: a number at most three fifths of it wide keeps its corners on
    // the face, so the face is narrowed until "130" is no wider.
    int cw = 0, ch = 0;
    d.GetFontSize(in.font, &cw, &ch);
    int cell = cw;
    while (tw * 5 > w * 3 && cell > 1) {
        d.SetFontSize(in.font, --cell, ch);
        d.MeasureText(text, in.font, &tw, &th);
    }
    const int x = w > tw ? (w - tw) / 2 : 0;
    const int y = top + (h - th - 3) / 2;
    d.DrawText(x, y, text, in.font);
    if (cell != cw) d.SetFontSize(in.font, cw, ch);
}

}  // namespace nav
