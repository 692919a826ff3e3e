// The skin frames pages paint around their content, from "MENU" frames 13
// to 28.
#include "nav/ui/page.h"
#include "nav/ui/toolkit.h"

namespace nav {

namespace {

// Paints borders around a widget's content by tiling edge images between corner images from the
// menu image set. DrawSkinFrame builds a SkinPainter, which reads the widget's rectangle once,
// then runs its steps in an order chosen by style. ClosedSides returns the y where it stopped and
// ClosedBottom takes that y, so sides come before bottom. Styles with black fills lay them first,
// because the border images go over the fills' edges.
struct Size {
    int32_t w = 0;
    int32_t h = 0;
};

class SkinPainter {
public:
    explicit SkinPainter(Widget* widget) : w_(widget) {
        WndRect r;
        widget->GetRect(&r);
        x = r.x;
        y = r.y;
        w = r.width;
        h = r.height;
    }

    Size Of(int32_t frame) const {
        Size s;
        w_->GetImageSize(gMenuImageSet, frame, &s.w, &s.h);
        return s;
    }
    void Image(int32_t px, int32_t py, int32_t frame) { w_->DrawImage(px, py, gMenuImageSet, frame); }

    void TopRow(int32_t top) {
        const Size s17 = Of(17), s19 = Of(19);
        Image(x, top, 17);
        int32_t n = 0;
        // One copy per pixel column, whatever the frame's width.
        for (; n < w - s17.w - s19.w; ++n) Image(x + s17.w + n, top, 18);
        // n keeps the count of copies laid, which places the right corner: with w 800 and corners
        // 10 wide, 780 copies are drawn and frame 19 lands at x + 790.
        Image(x + s17.w + n, top, 19);
    }

    // The y where the bottom row goes.
    int32_t ClosedSides(int32_t y0, int32_t limit) {
        const Size s20 = Of(20);
        int32_t row = y0;
        if (s20.h <= 0) return row;  // no edge frame: nothing to step by
        // Whole copies only, so the returned row can pass limit: from 20 with limit 100 and a
        // height of 30, copies go to 20, 50 and 80, and 110 is returned. Callers that subtract
        // s20.h from their limit leave room for this.
        for (; row < limit; row += s20.h) {
            Image(x, row, 20);
            Image(x + w - s20.w, row, 21);
        }
        return row;
    }

    void ClosedBottom(int32_t row) {
        const Size s22 = Of(22), s23 = Of(23), s24 = Of(24);
        Image(x, row, 22);
        int32_t m = 0;
        // The offset lines up the lower edges of frames 22 and 23 when their heights differ.
        for (; m < w - s22.w - s24.w; ++m) Image(x + s22.w + m, row + s22.h - s23.h, 23);
        Image(x + s22.w + m, row, 24);
    }

    void OpenSidesAndBottom(int32_t y0) {
        const Size s20 = Of(20), s21 = Of(21), s22 = Of(22), s23 = Of(23), s28 = Of(28);
        // A zero height would never advance the row, so that side is left out instead of looping
        // forever.
        if (s20.h > 0) {
            for (int32_t row = y0; row < h - s22.h - 1; row += s20.h) Image(x, row, 20);
        }
        if (s21.h > 0) {
            for (int32_t row = y0; row < h - s28.h; row += s21.h) Image(x + w - s21.w, row, 21);
        }
        Image(x, h - s22.h - 1, 22);
        Image(w - s28.w, h - s28.h, 28);
        for (int32_t i = 0; i < w - s28.w - s22.w; ++i) Image(x + s22.w + i, h - s23.h - 1, 23);
    }

    void Fill(int32_t fx, int32_t fy, int32_t fw, int32_t fh) {
        w_->SetColour(kBlack565);
        w_->FillRect(fx, fy, fw, fh);
    }

    void Divider(int32_t dividerX) {
        const int32_t h13 = Of(13).h, h18 = Of(18).h, h20 = Of(20).h;
        if (h20 <= 0) return;
        // The first copy ends level with the lower edge of frame 18. The caller lays the bottom
        // row afterwards, over whatever reaches that far.
        for (int32_t row = y + h18 - h20; row < h + h20 - h18 - h13; row += h20) {
            Image(dividerX, row, 20);
        }
    }

    int32_t x = 0, y = 0, w = 0, h = 0;

private:
    Widget* w_;
};

}  // namespace

void DrawSkinFrame(Widget* widget, int32_t style) {
    if (widget == nullptr) return;
    SkinPainter p(widget);
    const bool wide = p.w == 800;
    const int32_t h13 = p.Of(13).h;
    const Size s17 = p.Of(17), s20 = p.Of(20), s22 = p.Of(22), s28 = p.Of(28);
    const int32_t y = p.y, w = p.w, h = p.h;
    switch (style) {
        case 0:
        case 9: {
            p.TopRow(y);
            const int32_t bottom = p.ClosedSides(y + s17.h, h - h13 - s22.h - s20.h);
            if (style == 9) {
                // A widget that is not a Page gets no divider, and style 9 then looks like style
                // 0.
                auto* page = dynamic_cast<Page*>(widget);
                if (page != nullptr) p.Divider(page->dividerX);
            }
            p.ClosedBottom(bottom);
            break;
        }
        case 1:
            p.TopRow(y);
            p.OpenSidesAndBottom(s17.h);
            break;
        case 2:
            p.TopRow(y);
            p.ClosedBottom(p.ClosedSides(y + s17.h, h - s22.h - s20.h));
            break;
        case 5: {
            const int32_t t = y + (wide ? 53 : 30);
            p.TopRow(t);
            p.ClosedBottom(p.ClosedSides(t + s17.h, h - h13 - s22.h - s20.h));
            break;
        }
        case 7:
        case 8: {
            const int32_t t = y + (wide ? 52 : 30);
            // Reaches one pixel under each side: with w 800 and s17.w 10 it covers columns 9 to
            // 790.
            p.Fill(s17.w - 1, t + s17.h - 1, w - 2 * s17.w + 2, h - s28.h - s17.h - t + 3);
            // Style 7 stops four columns into frame 28, while style 8 keeps the full inner width.
            const int32_t secondWidth = style == 7 ? w - s28.w - s17.w + 5 : w - 2 * s17.w + 2;
            p.Fill(s17.w - 1, h - s28.h - 1, secondWidth, s28.h - s17.h + 3);
            p.TopRow(t);
            if (style == 7) {
                p.OpenSidesAndBottom(t + s17.h);
            } else {
                p.ClosedBottom(p.ClosedSides(t + s17.h, h - s22.h - s20.h));
            }
            break;
        }
        case 10: {
            const int32_t t = y + (wide ? 150 : (h == 234 ? 72 : 88));
            p.Fill(s17.w - 1, t + s17.h - 1, w - 2 * s17.w + 2, h - h13 - s17.h - t - 4);
            p.TopRow(t);
            p.ClosedBottom(p.ClosedSides(t + s17.h, h - h13 - 7));
            break;
        }
        default: break;
    }
}

int32_t Page::OnPaintFramed(const WndMsg& msg) {
    // The panel paints first so that the frame ends up on top of it.
    Panel::OnPaint(msg);
    DrawSkinFrame(this, 0);
    return 0;
}

void RepaintWidget(Widget* widget) {
    if (widget != nullptr) widget->Invalidate();
}

}  // namespace nav
