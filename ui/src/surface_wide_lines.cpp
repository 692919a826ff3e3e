// Lines whose width follows a callback along the way (roads in the
// tilted map view widen towards the viewer).
//
// The centre line is walked with a Bresenham error A; at every step a run
// perpendicular to the line is drawn on both sides of the centre pixel,
// itself walked with a second error and ended once the perpendicular
// distance term passes the half width scaled by an octagonal estimate of
// the line length. The perpendicular error B carried along the centre walk
// keeps neighbouring runs aligned; a diagonal step of the centre line draws
// its run twice so no gaps open on the outer side.
#include "nav/ui/surface.h"

#include <cstdlib>
#include <utility>

namespace nav {

namespace {

struct WideWalk {
    Surface& s;
    uint16_t colour;
    int32_t callerValue;
    LineWidthCallback widthAt;
    void* context;
    int32_t startX, startY;
    bool xMajor;
    int32_t minorSign;
    int64_t n, a;  // major and minor lengths
    int64_t T, D;

    void Pixel(int64_t p, int64_t q, int32_t& x, int32_t& y) const {
        const int64_t minor = minorSign * q;
        x = static_cast<int32_t>(startX + (xMajor ? p : minor));
        y = static_cast<int32_t>(startY + (xMajor ? minor : p));
    }

    void Plot(int64_t p, int64_t q) const {
        int32_t x, y;
        Pixel(p, q, x, y);
        SetBitmapPixel(s, x, y, colour);
    }

    void Run(int64_t p, int64_t q, int64_t A, int64_t B) const {
        int32_t x, y;
        Pixel(p, q, x, y);
        const int64_t halfWidth = widthAt(x, y, callerValue, context) >> 1;
        const int64_t limit = (halfWidth * D) >> 10;

        int64_t t = -A, e = B, pp = p, qq = q;
        while (t <= limit) {
            Plot(pp, qq);
            ++qq;
            if (e < T) {
                t += 2 * n;
                e += 2 * a;
            } else {
                t += 2 * n + 2 * a;
                e += 2 * a - 2 * n;
                --pp;
            }
        }
        t = A;
        e = -B;
        pp = p;
        qq = q;
        while (t <= limit) {
            Plot(pp, qq);
            --qq;
            if (e < T) {
                e += 2 * a;
                t += 2 * n;
            } else {
                e += 2 * a - 2 * n;
                t += 2 * n + 2 * a;
                ++pp;
            }
        }
    }
};

}  // namespace

void Surface::DrawWideLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint16_t colour,
                           int32_t callerValue, LineWidthCallback widthAt, void* context) {
    if (!widthAt) return;
    if (!ClipLine(x1, y1, x2, y2, width - 1, height - 1)) return;
    if (x1 == x2 && y1 == y2) return;
    const int32_t dx = std::abs(x2 - x1);
    const int32_t dy = std::abs(y2 - y1);
    const bool xMajor = dy < dx;
    if (xMajor ? x1 > x2 : y1 > y2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    const int32_t minorChange = xMajor ? y2 - y1 : x2 - x1;
    WideWalk w{*this, colour, callerValue, widthAt, context, x1, y1, xMajor,
               minorChange < 0 ? -1 : 1, 0, 0, 0, 0};
    w.n = xMajor ? dx : dy;
    w.a = xMajor ? dy : dx;
    w.T = w.n - 2 * w.a;
    w.D = (w.n < 3 * w.a) ? 7 * w.n + 4 * w.a : 8 * w.n + w.a;

    int64_t A = 0, B = 0, q = 0;
    for (int64_t p = 0; p <= w.n; ++p) {
        w.Run(p, q, A, B);
        if (A >= w.T) {
            A -= 2 * w.n;
            ++q;
            if (B < w.T) {
                B += 2 * w.a;
            } else {
                B += 2 * w.a - 2 * w.n;
                w.Run(p, q, A, B);
            }
        }
        A += 2 * w.a;
    }
}

void Surface::DrawWidePolyline(int32_t count, const PixelPoint* points, uint16_t colour,
                               int32_t callerValue, LineWidthCallback widthAt, void* context) {
    if (count <= 0 || !points || !widthAt) return;
    for (int32_t i = 0; i + 1 < count; ++i)
        DrawWideLine(points[i].x, points[i].y, points[i + 1].x, points[i + 1].y, colour,
                     callerValue, widthAt, context);
    for (int32_t i = 0; i < count; ++i) {
        const int32_t radius = widthAt(points[i].x, points[i].y, callerValue, context) >> 9;
        FillCircle(points[i].x, points[i].y, radius, colour);
    }
}

}  // namespace nav
