// What the browse control and the point view share: the frame rules, the
// view set-up, panning, frame arrival, picking a point, the bar, the
// corner marks and the coordinate box.
#include <algorithm>
#include <cinttypes>
#include <cstdlib>
#include <cstdio>
#include <span>

#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/map_queries.h"
#include "nav/render/draw_styles.h"
#include "nav/render/map_renderer.h"
#include "nav/screens/map/browse/map_browse_ctrl.h"
#include "nav/screens/map/widgets/road_texts.h"
#include "nav/text/text.h"
#include "nav/text/text_table.h"
#include "nav/text/units.h"
#include "nav/ui/image_button.h"
#include "nav/ui/surface.h"
#include "nav/ui/text_label.h"
#include "nav/ui/toolkit.h"

namespace nav {

namespace {

// Null until SetBrowseLineSink runs, and BrowseLine drops its lines while it is null.
BrowseLineSink gLineSink = nullptr;

constexpr int32_t kCornerLength = 20;
constexpr int32_t kCornerThickness = 2;

}  // namespace

// ---- Context helpers --------------------------------------------------------

const char* BrowsePageName(BrowsePageKind kind) {
    switch (kind) {
        case BrowsePageKind::kPoiPosition: return "poi_position";
        case BrowsePageKind::kHomeOffice: return "home_office";
        case BrowsePageKind::kPosition: return "position";
        case BrowsePageKind::kPositionDetail: return "position_detail";
        case BrowsePageKind::kSearchForm: return "search_form";
        case BrowsePageKind::kRouteSummary: return "route_summary";
        case BrowsePageKind::kVehicleSummary: return "vehicle_summary";
        case BrowsePageKind::kVehicleDims: return "vehicle_dims";
        case BrowsePageKind::kPinKeypad: return "pin_keypad";
    }
    // Reached only with a value outside the enum, such as one cast from an integer.
    return "?";
}

void SetBrowseLineSink(BrowseLineSink sink) { gLineSink = sink; }

void BrowseLine(const std::string& line) {
    if (gLineSink) gLineSink(line);
}

// MapToDegrees gives longitude first, while the text puts latitude first; keep the two swapped
// here.
std::string BrowseDegrees(MapPoint p) {
    double lon = 0, lat = 0;
    MapToDegrees(p, &lon, &lat);
    char s[80];
    std::snprintf(s, sizeof s, "lat=%.6f lon=%.6f", lat, lon);
    return s;
}

std::string BrowseLinkText(const LinkRef& link) {
    char s[40];
    std::snprintf(s, sizeof s, "%d,%d,0x%04X", link.column, link.row, link.word);
    return s;
}

// ---- Frame rules ------------------------------------------------------------

bool WindowInsideFrame(const ViewWindow& w, int32_t frameWidth, int32_t frameHeight) {
    // framePixel is the frame pixel shown under the focus, so stepping back by the focus and
    // adding the window's offset gives the window's edge within the frame. With framePixel.x 450,
    // focus.x 400 and x 0, the left edge is frame column 50. The sums are 64-bit so that large
    // coordinates cannot overflow.
    const int64_t left = int64_t{w.framePixel.x} - w.focus.x + w.x;
    const int64_t top = int64_t{w.framePixel.y} - w.focus.y + w.y;
    // The far edges compare strictly: a window from 100 to 900 does not count as inside a frame
    // 900 wide.
    return left >= 0 && top >= 0 && left + w.width < frameWidth && top + w.height < frameHeight;
}

// Order matters: without a front frame there is nothing to move, and force skips both later tests.
// A pan that leaves the frame while the renderer is busy, or while a finished frame still waits to
// be taken, only moves the view. No request is queued for it; the check in TakeArrivedFrame
// catches up.
PanStep DecidePan(bool hasFront, bool insideAfterMove, bool force, bool busy, bool noticePending) {
    if (!hasFront) return PanStep::kNothing;
    if (!force && insideAfterMove) return PanStep::kMoved;
    if (!force && (busy || noticePending)) return PanStep::kMoved;
    return PanStep::kRequest;
}

// Decides whether a frame that has just arrived already fits the view as it is now, which may have
// moved, turned or zoomed since the request.
bool FrameNeedsAnother(const FrameCheck& c) {
    if (c.frame.tilted) {
        if (c.window.framePixel.x != c.frame.reference.x ||
            c.window.framePixel.y != c.frame.reference.y)
            return true;
    } else if (!WindowInsideFrame(c.window, c.frame.width, c.frame.height)) {
        return true;
    }
    // The view's settings changed after this frame was asked for, so it shows an outdated scale,
    // heading or projection.
    if (c.frame.heading != c.heading || c.frame.tilted != c.wantTilted || c.frame.scale != c.scale)
        return true;
    // A quick frame draws no overlays: asking again for the highlight
    // while the pen drags would redraw the same view without end. The
    // full frame after the drag draws it.
    if (!c.highlightDrawn && !c.lastWasQuick) return true;
    // A quick frame is good enough during a drag; once the drag is over, it has to be replaced by
    // a full one.
    return !c.dragging && c.lastWasQuick;
}

// Returns -1 when the step would leave the table: with 5 levels, zooming in from level 4 or out
// from level 0 gives -1, which the caller takes as no change.
int ZoomLevel(int current, bool in, int levelCount) {
    const int next = in ? current + 1 : current - 1;
    return next < 0 || next >= levelCount ? -1 : next;
}

// ---- BrowseMapBase ----------------------------------------------------------

BrowseMapBase::BrowseMapBase(Widget* parent, int32_t x, int32_t y, int32_t width,
                             int32_t height, MapPoint centre, uint32_t scale, int32_t heading,
                             BrowseContext& context)
    : MapWidget(parent, x, y, width, height, context.renderer),
      context_(context),
      centre_(centre),
      scale_(scale),
      heading_(heading) {
    // The shared image set is used when there is one. Otherwise the control opens its own, and
    // ownDecoSet_ records that, so that the destructor closes only a set opened here.
    decoSet_ = gMapDecoImageSet;
    if (decoSet_ < 0) {
        decoSet_ = OpenImageSet("MAPDECO");
        ownDecoSet_ = decoSet_ >= 0;
    }
}

BrowseMapBase::~BrowseMapBase() {
    if (boldFont_ >= 0) ReleaseFont(boldFont_);
    if (ownDecoSet_) CloseImageSet(decoSet_);
}

int32_t BrowseMapBase::barHeight() const { return gScreenWidth == 800 ? 70 : 39; }
int32_t BrowseMapBase::closeWidth() const { return gScreenWidth == 800 ? 66 : 39; }

// The font is fetched on first use and kept until the destructor. There is one handle for every
// size, so call this just before drawing rather than keeping the result across another call. The
// result is negative when the font could not be had.
int32_t BrowseMapBase::BoldFont(int32_t size) {
    if (boldFont_ < 0) boldFont_ = GetFont("VERA_SANS_B");
    if (boldFont_ >= 0) SetFontSize(boldFont_, size, size);
    return boldFont_;
}

// A press on the bar returns before penPressed_ is set, so it starts no drag of its own.
int32_t BrowseMapBase::OnPenDown(const WndMsg& msg) {
    InputFeedback(msg);
    if (msg.y >= mapHeight()) return 0;
    penPressed_ = true;
    penDown_ = lastPen_ = PixelPoint{msg.x, msg.y};
    dragging_ = false;
    infoVisible_ = false;
    return 0;
}

// Turns pen moves into pan steps. The delta is the old position minus the new one: a pen moving 10
// pixels left gives +10, which moves the frame pixel right, so the map follows the pen.
bool BrowseMapBase::DragStep(const WndMsg& msg, PixelPoint* delta, bool* started) {
    *started = false;
    if (!penPressed_) return false;
    *delta = PixelPoint{lastPen_.x - msg.x, lastPen_.y - msg.y};
    // The threshold holds back only the start of a drag. lastPen_ is not updated until it is
    // passed, so small moves add up and the first step carries the whole distance from the press.
    if (!dragging_ && std::abs(delta->x) < kDragThreshold && std::abs(delta->y) < kDragThreshold) return false;
    if (!dragging_) {
        dragging_ = true;
        *started = true;
        if (addressLabel_ != nullptr) addressLabel_->SetText("", nullptr);
    }
    lastPen_ = PixelPoint{msg.x, msg.y};
    return true;
}

int32_t BrowseMapBase::OnCreate(const WndMsg& msg) {
    MapWidget::OnCreate(msg);
    created_ = true;
    // The projection has to be flat before SetupView, which does nothing for any other.
    set_projection(kViewModeFlat);
    SetupView();
    if (renderer() != nullptr) {
        // Does the same bookkeeping as RequestFrame does for a full frame, ahead of the MoveTo
        // below.
        ++requests_;
        lastQuick_ = false;
        ReportView();
    }
    MoveTo(scale_, centre_, heading_, true);
    return 0;
}

// The frame is larger than the screen by kFrameMargin, with the view in its middle. A control as
// wide as the screen can therefore pan about half the margin either way before PanView needs a new
// frame.
void BrowseMapBase::SetupView() {
    if (projection() != kViewModeFlat) return;
    const int32_t fw = gScreenWidth + kFrameMargin;
    const int32_t fh = gScreenHeight + kFrameMargin;
    SetCentre(fw, fh, PixelPoint{fw / 2, fh / 2});
    SetViewport(0, 0, width(), height(), PixelPoint{width() / 2, height() / 2});
}

void BrowseMapBase::ReportView() {
    BrowseLine("browse view scale=" + std::to_string(scale_) + " " + BrowseDegrees(centre_));
}

// The count and lastQuick_ change only once the renderer has accepted the request, because
// TakeArrivedFrame reads lastQuick_ to tell what kind of frame has come.
bool BrowseMapBase::RequestFrame(bool quick) {
    MapRenderer* r = renderer();
    if (r == nullptr) return false;
    const RenderRequest q = FrameRequest(scale_, centre_, heading_, kBrowseFrameMessage, quick ? kLayersQuick : kLayersAll);
    if (!r->RequestFrame(q)) return false;
    ++requests_;
    lastQuick_ = quick;
    ReportView();
    return true;
}

// Moves the frame already on show first, so the map follows at once, and asks for a new one only
// if DecidePan says so. Returns 0 when there is no front frame to move, otherwise 1, whether or
// not a request went out.
int BrowseMapBase::PanView(PixelPoint delta, bool quick, bool force) {
    MapRenderer* r = renderer();
    const RenderedFrame* f = r != nullptr ? r->GetFrontFrame() : nullptr;
    if (f == nullptr) return 0;
    const PixelPoint moved{current().x + delta.x, current().y + delta.y};
    SetFramePixel(moved);
    // The new centre must be set before RequestFrame, which asks for a frame around centre_.
    centre_ = f->transform.ScreenToMap(moved);
    Redraw();
    ViewWindow w{moved, focus(), viewportX(), viewportY(), viewportWidth(), viewportHeight()};
    const bool inside = WindowInsideFrame(w, f->painter.GetWidth(), f->painter.GetHeight());
    if (DecidePan(true, inside, force, r->IsBusy(), r->HasFrameNotice()) == PanStep::kRequest)
        RequestFrame(quick);
    return 1;
}

// Takes over one of the renderer's two frames, places the view in it and asks for another if it no
// longer fits.
void BrowseMapBase::TakeArrivedFrame(int index, bool highlightDrawn, bool quickCheck) {
    MapRenderer* r = renderer();
    if (r == nullptr || index < 0 || index > 1) return;
    if (!r->frameRecord(index).valid || !r->TakeFrame(index)) return;
    const RenderedFrame* f = r->GetFrontFrame();
    if (f == nullptr) return;
    FrameCheck c;
    c.frame.exists = true;
    c.frame.tilted = f->transform.viewMode == kViewTilted;
    c.frame.width = f->painter.GetWidth();
    c.frame.height = f->painter.GetHeight();
    c.frame.scale = f->scale;
    c.frame.heading = f->heading;
    c.frame.reference = f->transform.screenRef;
    PixelPoint at;
    // The centre may have moved since the request, so it is looked up again in the new frame. If
    // the pen went on 30 pixels meanwhile, the centre lies 30 pixels off the frame's middle, and
    // the view does not jump back.
    f->transform.MapToScreen(centre_, at);
    c.window = ViewWindow{at, focus(), viewportX(), viewportY(), viewportWidth(), viewportHeight()};
    c.scale = scale_;
    c.heading = heading_;
    c.wantTilted = projection() != kViewModeFlat;
    c.highlightDrawn = highlightDrawn;
    c.dragging = dragging_;
    // Without quickCheck the frame is treated as a full one, so a missing highlight leads to
    // another request even while dragging.
    c.lastWasQuick = quickCheck && lastQuick_;
    const bool again = FrameNeedsAnother(c);
    // A tilted frame is shown only at its reference pixel, a flat one wherever the centre falls.
    SetFramePixel(c.frame.tilted ? c.frame.reference : at);
    Redraw();
    if (again && !r->IsBusy() && !r->HasFrameNotice()) RequestFrame(quickCheck && dragging_);
}

// Converts through the frame on show, not the one last asked for, so the point is the one the user
// sees under the pen. Without a front frame, *out is left alone.
bool BrowseMapBase::PenToMap(PixelPoint pen, MapPoint* out) {
    MapRenderer* r = renderer();
    const RenderedFrame* f = r != nullptr ? r->GetFrontFrame() : nullptr;
    if (f == nullptr) return false;
    *out = f->transform.ScreenToMap(ScreenToFrame(pen));
    return true;
}

// Fills the coordinate lines and the road name for pickedPoint_, which must be set first. Returns
// true when a road was found; otherwise the link is empty, the name id is -1 and roadName_ holds a
// fixed text.
bool BrowseMapBase::DescribePickedPoint(LinkRef* link, int64_t* nameId) {
    double lon = 0, lat = 0;
    MapToDegrees(pickedPoint_, &lon, &lat);
    FormatDegrees(lat, lon, &coordLine2_, &coordLine1_);
    *link = LinkRef{};
    *nameId = -1;
    LinkRef found;
    bool road = context_.roads != nullptr && SnapToRoad(*context_.roads, pickedPoint_, &found) == 0;
    if (road) {
        RoadTextReaders names;
        names.roads = context_.roads;
        names.linkNames = context_.linkNames;
        names.roadNames = context_.roadNames;
        names.header = context_.header;
        names.mapLanguage = gMapLanguage;
        char16_t text[kRoadTextCapacity + 1] = {};
        uint8_t parts[6] = {};
        int64_t id = -1;
        const std::u16string unnamed = UnnamedRoadText();
        int n = 0;
        if (names.linkNames != nullptr && names.roadNames != nullptr) {
            n = GetLinkName(names, found, text, parts, &id, false, true, unnamed);
        } else {
            // Without both name readers the road still counts as found, but it gets the unnamed
            // text and keeps name id -1.
            n = static_cast<int>(std::min<size_t>(unnamed.size(), kRoadTextCapacity));
            std::copy(unnamed.begin(), unnamed.begin() + n, text);
        }
        *link = found;
        // The clamp comes before the cast, since a negative count would turn into a huge size.
        roadName_.assign(text, static_cast<size_t>(std::clamp(n, 0, kRoadTextCapacity)));
        *nameId = id;
        return true;
    }
    const char* none = GetTextB(7);
    char16_t wide[kRoadTextCapacity + 1] = {};
    // The span leaves out the last element, so the buffer stays zero-terminated.
    const size_t n = Utf8ToUtf16(none != nullptr ? none : "", std::span<char16_t>(wide, kRoadTextCapacity));
    roadName_.assign(wide, n);
    return road;
}

// A negative separatorX leaves out the second line.
void BrowseMapBase::DrawBarAndCorners(int32_t separatorX) {
    const int32_t barTop = mapHeight();
    SetColour(0x0000);
    FillRect(0, barTop, width(), barHeight());
    SetColour(PackRgb565(129, 129, 129));
    DrawVLine(width() - closeWidth() - 2, barTop + 2, height() - 3);
    if (separatorX >= 0) DrawVLine(separatorX, barTop + 2, height() - 3);
    // An L in each corner of the map area, 2 to 4 pixels in from the edges.
    SetColour(0x0000);
    // Both arms of an L share its outer corner. At width 800, r is 796; the top right arm starts
    // at 796 - 20 + 2 = 778 and covers columns 778 to 797, the last two also covered by the
    // upright.
    const int32_t l = 2, r = width() - 4, t = 2, b = barTop - 4;
    const int32_t len = kCornerLength, th = kCornerThickness;
    FillRect(l, t, len, th);
    FillRect(l, t, th, len);
    FillRect(r - len + th, t, len, th);
    FillRect(r, t, th, len);
    FillRect(l, b, len, th);
    FillRect(l, b - len + th, th, len);
    FillRect(r - len + th, b, len, th);
    FillRect(r, b - len + th, th, len);
}

void BrowseMapBase::DrawCoordinateBox(int32_t boxX, int32_t boxWidth, int32_t boxHeight) {
    SetColour(0x0000);
    FillRect(boxX, 5, boxWidth, boxHeight);
    const bool wide = gScreenWidth == 800;
    const int32_t font = BoldFont(wide ? 24 : 14);
    // Without a font the box stays filled but empty.
    if (font < 0) return;
    SetColour(PackRgb565(82, 178, 252));
    DrawText(boxX + 2, 7, coordLine1_.c_str(), static_cast<int32_t>(coordLine1_.size()), font);
    DrawText(boxX + 2, wide ? 37 : 27, coordLine2_.c_str(), static_cast<int32_t>(coordLine2_.size()),
             font);
}

void BrowseMapBase::MakeZoomAndClose(void* user, EventHandlerFn onClick) {
    const int32_t set = decoSet_;
    int32_t w = 0, h = 0;
    GetImageSize(set, 9, &w, &h);
    const int32_t y = (mapHeight() - h) / 2;
    zoomOut_ = new ImageButton(this, 7, y, w, h, set, 0, true);
    zoomOut_->SetImages(11, 12, 11, 11);
    zoomIn_ = new ImageButton(this, width() - w - 7, y, w, h, set, 0, true);
    zoomIn_->SetImages(9, 10, 9, 9);
    close_ = new ImageButton(this, width() - closeWidth(), mapHeight(), closeWidth(), barHeight(),
                             set, 0, true);
    close_->SetImages(13, 14, 13, 13);
    ImageButton* buttons[3] = {zoomOut_, zoomIn_, close_};
    // The index goes to the click handler as its extra value: 0 zooms out, 1 zooms in, 2 closes.
    // OnViewButton uses the same numbers, so keep the array order in step with it.
    for (intptr_t i = 0; i < 3; ++i) {
        buttons[i]->AddEventHandler("clicked", user, onClick, i);
        buttons[i]->Show();
    }
}

void BrowseMapBase::MakeAddressLabel(int32_t labelWidth) {
    const int32_t size = gScreenWidth == 800 ? 26 : 16;
    addressLabel_ = new TextLabel(this, 1, mapHeight(), labelWidth, barHeight(), GetText(62));
    addressLabel_->SetFont("VERA_SANS_B", size, size);
    addressLabel_->SetFontPair("VERA_SANS_IB", size, size, PackRgb565(128, 128, 128),
                               PackRgb565(255, 255, 255));
    addressLabel_->textColour = PackRgb565(82, 178, 252);
    addressLabel_->backgroundColour = 0x0000;
    addressLabel_->Show();
}

void BrowseMapBase::OnViewButton(int which) {
    if (which == 2) {
        Destroy();
        // Nothing may touch the control after Destroy.
        return;
    }
    const ScaleLevels* levels = context_.levels;
    if (levels == nullptr) return;
    const int level = ZoomLevel(levels->FindLevel(scale_), which == 1, levels->GetLevelCount());
    if (level < 0) return;
    // The scale is kept even if no request goes out below. Two taps while the renderer is busy
    // move it two levels, and TakeArrivedFrame then sees that the arriving frame's scale differs
    // and asks for the right one.
    scale_ = levels->GetScale(level);
    MapRenderer* r = renderer();
    const RenderedFrame* f = r != nullptr ? r->GetFrontFrame() : nullptr;
    if (f != nullptr && !r->IsBusy() && !r->HasFrameNotice() && f->scale != scale_) RequestFrame(false);
}

}  // namespace nav
