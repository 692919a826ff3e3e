/*
 * Shows a window cut out of a rendered map frame, so a small move can shift the window instead of
 * rendering again. focus_ in view pixels and current_ in frame pixels mark the same spot, and
 * painting, conversion and frame reuse all work from their difference. MoveTo either shifts
 * current_ inside the front frame or renders with the point at home_, and the repaint it requests
 * ends in OnPaint, which copies the visible part. OnCreate sets both points and the window, so it
 * has to run first.
 */
#include "nav/screens/map/map_view.h"

#include "nav/render/map_renderer.h"

namespace nav {

int32_t gPerspectiveDepth = 0;
uint8_t gPlacePostcodes = 0;

MapView::MapView(Widget* parent, int32_t x, int32_t y, int32_t width, int32_t height,
                 MapRenderer* renderer)
    : Widget(parent, x, y, width, height, true), renderer_(renderer) {}

int32_t MapView::OnCreate(const WndMsg& msg) {
    Widget::OnCreate(msg);
    focus_ = {width() / 2, height() / 2};
    viewX_ = 0;
    viewY_ = 0;
    viewW_ = width();
    viewH_ = height();
    if (renderer_ != nullptr) {
        // Frame 0 stands in for the frame size; the surface size is used while the painter reports
        // none. A 1200 x 800 frame puts current_ at (600, 400).
        const RenderedFrame& f = renderer_->frameRecord(0);
        const int32_t w = f.painter.GetWidth() > 0 ? f.painter.GetWidth() : f.surface.width;
        const int32_t h = f.painter.GetHeight() > 0 ? f.painter.GetHeight() : f.surface.height;
        current_ = {w / 2, h / 2};
    }
    home_ = current_;
    // Postcodes in addresses wait for the postcode table of the map screen.
    gPlacePostcodes = 0;
    return 0;
}

// Returns 1 on every path, even without a renderer, so the result does not tell whether a frame
// was drawn. With force set the front frame is ignored and a render always follows.
int MapView::MoveTo(uint32_t scale, MapPoint point, int32_t heading, bool force) {
    if (renderer_ == nullptr) return 1;
    const RenderedFrame* f = force ? nullptr : renderer_->GetFrontFrame();
    if (f != nullptr && f->scale == scale && f->heading == heading) {
        PixelPoint q;
        f->transform.MapToScreen(point, q);
        // A tilted frame is reused only when the point is already at current_; any shift renders
        // again.
        if (f->transform.viewMode == kViewTilted) {
            if (q.x == current_.x && q.y == current_.y) return 1;
        } else {
            // Edges of the window in frame pixels, in 64 bits because a distant point can project
            // far outside the frame. With focus 400, view width 800 and frame width 1200, q.x =
            // 600 gives 200 to 1000 and fits; q.x = 800 ends at 1200 and renders.
            const int64_t left = int64_t{viewX_} - focus_.x + q.x;
            const int64_t top = int64_t{viewY_} - focus_.y + q.y;
            // A window touching the frame's right or bottom edge renders anew.
            if (left >= 0 && top >= 0 && left + viewW_ < f->painter.GetWidth() &&
                top + viewH_ < f->painter.GetHeight()) {
                if (q.x == current_.x && q.y == current_.y) return 1;
                current_ = q;
                Redraw();
                return 1;
            }
        }
    }
    // The new frame has the point at home_, so current_ must return there before the repaint.
    current_ = home_;
    renderer_->RenderSync(scale, current_, point, heading, gMapLanguage, projection_,
                          gPerspectiveDepth);
    Redraw();
    return 1;
}

void MapView::Redraw() { Invalidate(); }

RenderRequest MapView::FrameRequest(uint32_t scale, MapPoint point, int32_t heading, uint32_t messageType,
                                    uint8_t layers) const {
    RenderRequest q;
    q.scale = scale;
    q.screenPoint = home();
    q.mapPoint = point;
    q.heading = heading;
    q.language = gMapLanguage;
    q.viewMode = projection();
    q.depth = gPerspectiveDepth;
    q.window = windowId();
    q.messageType = static_cast<int32_t>(messageType);
    q.layers = layers;
    q.newLabels = 1;
    return q;
}

// Exact inverse of FrameToScreen: with focus_.x 400 and current_.x 600, screen x 450 is frame x
// 650.
PixelPoint MapView::ScreenToFrame(PixelPoint p) const {
    return {p.x - focus_.x + current_.x, p.y - focus_.y + current_.y};
}

PixelPoint MapView::FrameToScreen(PixelPoint p) const {
    return {p.x + focus_.x - current_.x, p.y + focus_.y - current_.y};
}

void MapView::SetCentre(int32_t frameWidth, int32_t frameHeight, PixelPoint home) {
    if (renderer_ != nullptr) renderer_->SetViewSize(frameWidth, frameHeight);
    // current_ stays as it is, since it still describes the existing frame; the next render in
    // MoveTo picks up the new home.
    home_ = home;
}

void MapView::SetViewport(int32_t x, int32_t y, int32_t width, int32_t height, PixelPoint focus) {
    viewX_ = x;
    viewY_ = y;
    viewW_ = width;
    viewH_ = height;
    // Moves current_ by the same amount as the focus, so the picture stays put: focus 400 to 300
    // takes current_ from 600 to 500, and the difference remains 200.
    current_.x += focus.x - focus_.x;
    current_.y += focus.y - focus_.y;
    focus_ = focus;
}

MapPoint MapView::GetCentrePoint() {
    const RenderedFrame* f = renderer_ != nullptr ? renderer_->GetFrontFrame() : nullptr;
    // (0, 0) also stands for "no frame", so SyncTarget and Refresh check for a frame themselves
    // first.
    if (f == nullptr) return {0, 0};
    return f->transform.ScreenToMap(current_);
}

int MapView::SyncTarget(uint32_t scale) {
    const RenderedFrame* f = renderer_ != nullptr ? renderer_->GetFrontFrame() : nullptr;
    if (f == nullptr) return 0;
    if (f->scale == scale) return 1;
    const int32_t heading = f->heading;
    // The centre is read through the old frame before MoveTo resets current_.
    return MoveTo(scale, GetCentrePoint(), heading, false);
}

void MapView::Refresh() {
    const RenderedFrame* f = renderer_ != nullptr ? renderer_->GetFrontFrame() : nullptr;
    if (f == nullptr) return;
    const uint32_t scale = f->scale;
    const int32_t heading = f->heading;
    MoveTo(scale, GetCentrePoint(), heading, true);
}

int32_t MapView::OnPaint(const WndMsg&) {
    const RenderedFrame* f = renderer_ != nullptr ? renderer_->GetFrontFrame() : nullptr;
    if (f == nullptr) return 0;
    int64_t sx = int64_t{current_.x} - focus_.x + viewX_;
    int64_t sy = int64_t{current_.y} - focus_.y + viewY_;
    int64_t w = viewW_, h = viewH_;
    int64_t dx = viewX_, dy = viewY_;
    const int64_t fw = f->painter.GetWidth(), fh = f->painter.GetHeight();
    bool clipped = false;
    auto clip = [&clipped](int64_t& s, int64_t& d, int64_t& len, int64_t limit) {
        // Start and target move together, so the remaining pixels keep their place: s = -30 with
        // len 800 copies 770 pixels from 0, drawn 30 further along.
        if (s < 0) {
            d += -s;
            len -= -s;
            s = 0;
            clipped = true;
        } else if (s >= limit) {
            len = 0;
            clipped = true;
        } else if (s + len > limit) {
            len = limit - s;
            clipped = true;
        }
    };
    clip(sx, dx, w, fw);
    clip(sy, dy, h, fh);
    if (clipped) {
        SetColour(0xFFFF);
        FillRect(viewX_, viewY_, viewW_, viewH_);
    }
    if (w <= 0 || h <= 0) return 0;
    CopyPixels(static_cast<int32_t>(dx), static_cast<int32_t>(dy), static_cast<int32_t>(sx),
               static_cast<int32_t>(sy), static_cast<int32_t>(w), static_cast<int32_t>(h),
               f->surface.pixels, f->surface.pitch * 2);
    return 0;
}

}  // namespace nav
