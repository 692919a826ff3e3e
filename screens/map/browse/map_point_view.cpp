/*
 * Shows a map around a given centre and, on a tap, the address and coordinates of the point
 * touched. OnPenUp converts the tap to a map point and DescribePoint looks it up, fills the label
 * and turns on the box that OnPaint draws. There are no menus and the pick is not handed on. The
 * frame hook added in the constructor must be removed in the destructor with the same arguments.
 */
#include <cstdlib>

#include "nav/render/map_renderer.h"
#include "nav/screens/map/browse/map_browse_ctrl.h"
#include "nav/ui/text_label.h"
#include "nav/ui/toolkit.h"
#include "screen_images.h"

namespace nav {

MapPointView::MapPointView(Widget* parent, int32_t x, int32_t y, int32_t width, int32_t height,
                           MapPoint centre, uint32_t scale, int32_t heading,
                           BrowseContext& context)
    : BrowseMapBase(parent, x, y, width, height, centre, scale, heading, context) {
    MakeZoomAndClose(this, &MapPointView::OnClicked);
    MakeAddressLabel(width - closeWidth() - 5);
    AddMessageHook(kBrowseFrameMessage, this, &MapPointView::OnFrameReady, 0);
}

MapPointView::~MapPointView() {
    RemoveMessageHook(kBrowseFrameMessage, this, &MapPointView::OnFrameReady, 0);
}

void MapPointView::OnClicked(void* self, const char*, void*, intptr_t which) {
    static_cast<MapPointView*>(self)->OnViewButton(static_cast<int>(which));
}

void MapPointView::OnViewButton(int which) { BrowseMapBase::OnViewButton(which); }

int32_t MapPointView::OnFrameReady(void* self, const WndMsg& msg, intptr_t) {
    // There is no highlight here, so a plain true stands where MapBrowseCtrl passes the drawn
    // state of its own.
    static_cast<MapPointView*>(self)->TakeArrivedFrame(msg.extra, true, false);
    return 0;
}

void MapPointView::PanBy(PixelPoint delta) { PanView(delta, false, false); }

void MapPointView::DescribePoint() {
    // The link, the name id and the result are dropped: only the text in roadName_ is wanted, and
    // the label is updated whether or not a road was found.
    LinkRef link;
    int64_t nameId = -1;
    DescribePickedPoint(&link, &nameId);
    if (addressLabel_ != nullptr)
        addressLabel_->SetTextW(roadName_.data(), static_cast<int32_t>(roadName_.size()), nullptr);
    infoVisible_ = true;
    Redraw();
}

int32_t MapPointView::OnPaint(const WndMsg& msg) {
    MapWidget::OnPaint(msg);
    DrawBarAndCorners(-1);
    if (infoVisible_) {
        if (gScreenWidth == 800)
            DrawCoordinateBox(580, 210, 70);
        else
            DrawCoordinateBox(width() - 130, 126, 42);
    }
    return 0;
}

int32_t MapPointView::OnPenMove(const WndMsg& msg) {
    PixelPoint delta{0, 0};
    bool started = false;
    if (DragStep(msg, &delta, &started)) PanBy(delta);
    return 0;
}

int32_t MapPointView::OnPenUp(const WndMsg& msg) {
    const bool pressed = penPressed_;
    // Cleared before any return, so a release over the bar ends the press too.
    penPressed_ = false;
    if (msg.y >= mapHeight() || !pressed) return 0;
    infoVisible_ = false;
    if (dragging_) {
        PanBy(PixelPoint{lastPen_.x - msg.x, lastPen_.y - msg.y});
        lastPen_ = PixelPoint{msg.x, msg.y};
        dragging_ = false;
        return 0;
    }
    // Above kMaxPickScale a tap leaves the point and the label as they were.
    if (scale_ > kMaxPickScale) return 0;
    if (!PenToMap(PixelPoint{msg.x, msg.y}, &pickedPoint_)) return 0;
    ShowBusy(true);
    DescribePoint();
    ShowBusy(false);
    return 0;
}

}  // namespace nav
