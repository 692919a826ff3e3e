/*
 * Picks a map scale at which a box of tiles fits a page, and runs a small map widget that can be
 * zoomed and dragged. The widget keeps the wanted target and scale, asks the renderer for a frame,
 * and takes that frame when its message arrives. Zooming and panning change the wanted values at
 * once, even while the renderer is busy. Each arriving frame is therefore compared with them, and
 * another is requested if it no longer matches. During a drag quick frames are used, and a full
 * one follows when the pen is lifted.
 */
#include "nav/screens/route/mini_map.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/tile_grid.h"
#include "nav/render/draw_styles.h"
#include "nav/render/map_renderer.h"
#include "nav/screens/map/map_screen.h"
#include "nav/screens/route/route_services.h"
#include "nav/ui/image_button.h"
#include "nav/ui/toolkit.h"

namespace nav {

namespace {
namespace mini_map {

// A pen move shorter than this in both directions is a tap, not a drag.
constexpr int32_t kDragStart = 5;
// The rendered area reaches this far beyond the screen, so that a small
// pan stays inside the frame.
constexpr int32_t kFrameMargin = 50;

// Metres on the ground that `pixels` of screen cover at density
// pixelsPerMetre, as a scale denominator truncated to 32 bits unsigned
// (a box too large for that needs the coarsest level anyway).
uint32_t RequiredScale(double metres, int32_t pixels, double pixelsPerMetre) {
    // A page or density of zero can't show anything, so the largest value is returned, which
    // steers the choice to the coarsest level. As a worked case, 100000 m over 800 pixels at 4000
    // pixels per metre is 100000 / 0.2 = 500000.
    if (pixels <= 0 || pixelsPerMetre <= 0) return std::numeric_limits<uint32_t>::max();
    const double scale = metres / (pixels / pixelsPerMetre);
    // Written as a negation so that NaN is caught along with zero and negative values.
    if (!(scale > 0)) return 0;
    // Converting a double beyond the range of uint32_t is undefined, so large values are cut off
    // before the cast.
    if (scale >= static_cast<double>(std::numeric_limits<uint32_t>::max()))
        return std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>(scale);
}

}  // namespace mini_map
}  // namespace

// ---- The scale that shows a box ----------------------------------------------

int ChooseBoxScaleLevel(const ScaleLevels& levels, int32_t minColumn, int32_t minRow, int32_t maxColumn,
                        int32_t maxRow, MapPoint reference, int32_t pageWidth, int32_t pageHeight) {
    // The maximum column and row are included in the box, hence the extra tile - 1. Columns 3 to 5
    // give 3 * tile - 1 units, and a single tile still has a width. The 64-bit type keeps the
    // products from overflowing.
    const int64_t tile = kLevel0TileSize;
    const int64_t width = (int64_t{maxColumn} * tile + (tile - 1)) - int64_t{minColumn} * tile;
    const int64_t height = (int64_t{maxRow} * tile + (tile - 1)) - int64_t{minRow} * tile;
    double metresPerUnit[4] = {0, 0, 0, 0};
    MapToGrid(reference, metresPerUnit);
    // The density of the screen the page fills.
    const MapScreenLayout screen = MapScreenLayoutFor(gScreenWidth);
    const uint32_t east =
        mini_map::RequiredScale(static_cast<double>(width) * metresPerUnit[0], pageWidth, screen.ppmX);
    const uint32_t north =
        mini_map::RequiredScale(static_cast<double>(height) * metresPerUnit[3], pageHeight, screen.ppmY);
    // The direction that needs the coarser scale decides, so the box fits both ways.
    const uint32_t required = std::max(east, north);
    // Higher levels are closer views, so the search starts at the closest and stops at the first
    // that still covers the box. If levels 0 to 2 have scales 1000000, 500000 and 200000 and
    // 300000 is required, level 2 fails and level 1 is returned. A box too large for every level
    // gets level 0.
    for (int level = levels.GetLevelCount() - 1; level >= 0; --level) {
        if (levels.GetScale(level) >= required) return level;
    }
    return 0;
}

uint32_t ChooseBoxScale(const ScaleLevels& levels, int32_t minColumn, int32_t minRow, int32_t maxColumn,
                        int32_t maxRow, MapPoint reference, int32_t pageWidth, int32_t pageHeight) {
    return levels.GetScale(
        ChooseBoxScaleLevel(levels, minColumn, minRow, maxColumn, maxRow, reference, pageWidth, pageHeight));
}

const ScaleLevels& RoutePageScaleLevels() {
    MapRenderer* renderer = GetRoutePageServices().renderer;
    if (renderer != nullptr && renderer->styles() != nullptr) return *renderer->styles();
    // Static, because a reference to it is returned and must stay valid after the call.
    static const ScaleLevels fallback;
    return fallback;
}

// ---- MiniMapCtrl ----------------------------------------------------------------

MiniMapCtrl::MiniMapCtrl(Widget* parent, int32_t x, int32_t y, int32_t width, int32_t height, MapPoint target,
                         uint32_t scale, int32_t heading, bool interactive, MapRenderer* renderer)
    : MapWidget(parent, x, y, width, height, renderer),
      target_(target),
      scale_(scale),
      heading_(heading),
      interactive_(interactive) {
    if (interactive_) {
        decoSet_ = gMapDecoImageSet;
        if (decoSet_ < 0) {
            // Pages over no map screen (tests, tools) open the set themselves.
            decoSet_ = OpenImageSet("MAPDECO");
            // Ownership is noted just when the set was opened here and opening worked; the
            // destructor closes nothing else.
            ownDecoSet_ = decoSet_ >= 0;
        }
        int32_t w = 0, h = 0;
        // One image's size serves both buttons, which sit at half height, 7 pixels from the side
        // edges. At width 480 with an image 40 wide, the right button starts at 433.
        GetImageSize(decoSet_, 9, &w, &h);
        const int32_t top = (height - h) / 2;
        zoomOut_ = new ImageButton(this, 7, top, w, h, decoSet_, 0, true);
        zoomOut_->SetImages(11, 12, 11, 11);
        zoomIn_ = new ImageButton(this, width - w - 7, top, w, h, decoSet_, 0, true);
        zoomIn_->SetImages(9, 10, 9, 9);
        zoomOut_->noBackground = true;
        zoomIn_->noBackground = true;
        // The last argument comes back as the direction in StepZoom: 0 goes one level out, 1 one
        // level in.
        zoomOut_->AddEventHandler("clicked", this, &MiniMapCtrl::OnZoomClicked, 0);
        zoomIn_->AddEventHandler("clicked", this, &MiniMapCtrl::OnZoomClicked, 1);
        zoomOut_->Show();
        zoomIn_->Show();
    }
    AddMessageHook(kFrameRenderedMessage, this, &MiniMapCtrl::OnFrameReady, 0);
}

MiniMapCtrl::~MiniMapCtrl() {
    // The arguments repeat those of the constructor's AddMessageHook, so that the same hook is
    // named.
    RemoveMessageHook(kFrameRenderedMessage, this, &MiniMapCtrl::OnFrameReady, 0);
    if (ownDecoSet_) CloseImageSet(decoSet_);
}

int32_t MiniMapCtrl::OnCreate(const WndMsg& msg) {
    MapWidget::OnCreate(msg);
    if (gCommonImageSet >= 0) SetBusyImage(gCommonImageSet, 0);
    ShowBusyIcon(true, -1, -1);
    set_projection(kViewModeFlat);
    // The frame is sized from the screen, not from this widget. An 800 x 480 screen gives 850 x
    // 530 with its centre at 425, 265, and the viewport then shows a part as large as the widget.
    const int32_t frameWidth = gScreenWidth + mini_map::kFrameMargin;
    const int32_t frameHeight = gScreenHeight + mini_map::kFrameMargin;
    SetCentre(frameWidth, frameHeight, PixelPoint{frameWidth / 2, frameHeight / 2});
    SetViewport(0, 0, width(), height(), PixelPoint{width() / 2, height() / 2});
    MoveTo(scale_, target_, heading_, true);
    takenQuick_ = false;
    // From here on SetTarget moves the map itself instead of just storing its values.
    created_ = true;
    ShowBusyIcon(false, -1, -1);
    return 0;
}

void MiniMapCtrl::SetTarget(MapPoint target, uint32_t scale, int32_t heading) {
    target_ = target;
    scale_ = scale;
    heading_ = heading;
    // Before the window is set up its creation does the first move.
    if (!created_) return;
    MoveTo(scale_, target_, heading_, true);
    takenQuick_ = false;
}

const ScaleLevels* MiniMapCtrl::levels() const {
    MapRenderer* r = renderer();
    return r != nullptr ? r->styles() : nullptr;
}

bool MiniMapCtrl::RequestFrame(int32_t drawingKind, int32_t heading) {
    MapRenderer* r = renderer();
    if (r == nullptr) return false;
    const RenderRequest q =
        FrameRequest(scale_, target_, heading, kFrameRenderedMessage, static_cast<uint8_t>(drawingKind));
    if (!r->RequestFrame(q)) return false;
    // Recorded after the renderer has accepted the request. TakeFrame reads lastRequest_ to learn
    // whether the arriving frame is a quick one, so a refused request must not overwrite it.
    ++requests_;
    lastRequest_ = q;
    return true;
}

void MiniMapCtrl::StepZoom(int direction) {
    const ScaleLevels* l = levels();
    if (l == nullptr) return;
    const int level = l->FindLevel(scale_);
    int next = level;
    if (direction == 0) {
        if (level <= 0) return;
        next = level - 1;
    } else {
        if (level >= l->GetLevelCount() - 1) return;
        next = level + 1;
    }
    // The new scale is stored even if no frame can be requested now. After two fast taps the
    // second may find the renderer busy; TakeFrame then sees that the frame's scale differs from
    // scale_ and asks again. The renderer needs no null check, since levels() returned something.
    scale_ = l->GetScale(next);
    MapRenderer* r = renderer();
    if (r->HasFrameNotice() || r->IsBusy()) return;
    const RenderedFrame* f = r->GetFrontFrame();
    if (f != nullptr && f->scale != scale_) RequestFrame(kLayersAll, 0);
}

void MiniMapCtrl::PanBy(int32_t dx, int32_t dy, int32_t drawingKind, bool final) {
    MapRenderer* r = renderer();
    const RenderedFrame* f = r != nullptr ? r->GetFrontFrame() : nullptr;
    if (f == nullptr) return;
    // Callers pass the old pen position minus the new one. A pen moving 10 pixels to the right
    // gives dx = -10, the shown point shifts left in the frame, and the map follows the pen.
    const PixelPoint moved{current().x + dx, current().y + dy};
    SetFramePixel(moved);
    // The target is read back from the frame on display, so the next request is centred where the
    // user has dragged to.
    target_ = f->transform.ScreenToMap(moved);
    Redraw();
    const int64_t left = int64_t{moved.x} - focus().x + viewportX();
    const int64_t top = int64_t{moved.y} - focus().y + viewportY();
    // While the viewport still lies within the frame, shifting it is enough. With a frame 850 wide
    // and a viewport of 400, left may reach 449; at 450 the sum is 850 and a new frame is
    // requested. A final move requests one regardless.
    const bool inside = left >= 0 && top >= 0 && left + viewportWidth() < f->painter.GetWidth() &&
                        top + viewportHeight() < f->painter.GetHeight();
    if (!final && inside) return;
    RequestFrame(drawingKind, f->heading);
}

void MiniMapCtrl::TakeFrame(int index) {
    MapRenderer* r = renderer();
    if (r == nullptr) return;
    bool needed = false;
    // The index comes from a message, so its range and the record's validity are checked before
    // the frame is taken.
    if (index >= 0 && index <= 1 && r->frameRecord(index).valid && r->TakeFrame(index)) {
        const RenderedFrame* f = r->GetFrontFrame();
        if (f != nullptr) {
            takenQuick_ = lastRequest_.layers == kLayersQuick;
            if (f->transform.viewMode == kViewTilted) {
                PixelPoint at;
                SetFramePixel(f->transform.screenRef);
                // A tilted frame is shown at its own reference point. If the target now projects
                // elsewhere, it has moved since the request and the frame must be drawn again.
                f->transform.MapToScreen(target_, at);
                needed = at.x != f->transform.screenRef.x || at.y != f->transform.screenRef.y;
            } else {
                PixelPoint at;
                // The target may have been panned while the frame was drawn, so its pixel is
                // worked out anew from the map position. If the viewport then crosses the frame's
                // edge, another frame is needed.
                f->transform.MapToScreen(target_, at);
                SetFramePixel(at);
                const int64_t left = int64_t{at.x} - focus().x + viewportX();
                const int64_t top = int64_t{at.y} - focus().y + viewportY();
                needed = !(left >= 0 && top >= 0 && left + viewportWidth() < f->painter.GetWidth() &&
                           top + viewportHeight() < f->painter.GetHeight());
            }
        }
    }
    Redraw();
    const RenderedFrame* f = r->GetFrontFrame();
    if (f == nullptr) {
        // The frame that is missing is asked for again.
        needed = true;
    } else {
        const bool tilted = f->transform.viewMode == kViewTilted;
        if (f->heading != 0 || tilted != (projection() == kViewModePerspective) || f->scale != scale_)
            needed = true;
        // A quick frame drawn during a drag lacks the later layers: once
        // the pen is up the whole frame follows.
        if (!dragging_ && takenQuick_) needed = true;
    }
    // A busy renderer or a waiting notice blocks the request, so frames don't pile up. While the
    // pen drags, the quick layers are asked for.
    if (needed && !r->HasFrameNotice() && !r->IsBusy()) RequestFrame(dragging_ ? kLayersQuick : kLayersAll, 0);
}

int32_t MiniMapCtrl::OnFrameReady(void* self, const WndMsg& msg, intptr_t) {
    static_cast<MiniMapCtrl*>(self)->TakeFrame(static_cast<int>(msg.extra));
    return 0;
}

void MiniMapCtrl::OnZoomClicked(void* self, const char*, void*, intptr_t direction) {
    static_cast<MiniMapCtrl*>(self)->StepZoom(static_cast<int>(direction));
}

bool MiniMapCtrl::AcceptsPen() const { return interactive_ && projection() != kViewModePerspective; }

int32_t MiniMapCtrl::OnPenDown(const WndMsg& msg) {
    if (!AcceptsPen()) return 0;
    InputFeedback(msg);
    penPressed_ = true;
    lastX_ = msg.x;
    lastY_ = msg.y;
    dragging_ = false;
    return 0;
}

int32_t MiniMapCtrl::OnPenMove(const WndMsg& msg) {
    if (!AcceptsPen() || !penPressed_) return 0;
    const int32_t dx = lastX_ - msg.x;
    const int32_t dy = lastY_ - msg.y;
    // The last position is not updated until a drag begins, so small moves add up. After 4 pixels
    // nothing happens; 2 more make 6, and the map then moves by the full 6.
    if (!dragging_ && std::abs(dx) < mini_map::kDragStart && std::abs(dy) < mini_map::kDragStart) return 0;
    dragging_ = true;
    lastX_ = msg.x;
    lastY_ = msg.y;
    PanBy(dx, dy, kLayersQuick, false);
    return 0;
}

int32_t MiniMapCtrl::OnPenUp(const WndMsg& msg) {
    if (!AcceptsPen()) return 0;
    penPressed_ = false;
    // A press that never became a drag changes nothing on the map.
    if (dragging_) {
        PanBy(lastX_ - msg.x, lastY_ - msg.y, kLayersAll, true);
        lastX_ = msg.x;
        lastY_ = msg.y;
        dragging_ = false;
    }
    return 0;
}

int32_t MiniMapCtrl::OnPenLeave(const WndMsg& msg) {
    if (!AcceptsPen() || !dragging_) return 0;
    // Leaving through the bottom edge (onto the page's buttons) keeps the
    // drag going until the pen comes up.
    if (msg.y >= height()) return 0;
    // A move of zero with the final flag leaves the map where it is and requests the full layers.
    // Clearing penPressed_ below makes later moves count for nothing until the pen goes down
    // again.
    PanBy(0, 0, kLayersAll, true);
    dragging_ = false;
    penPressed_ = false;
    return 0;
}

}  // namespace nav
