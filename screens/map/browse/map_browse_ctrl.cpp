/*
 * Runs the interactive map: the user drags it, taps a road to pick a point, and acts on the pick
 * through two popup menus. A tap travels from OnPenUp through SetPickedPoint, which stores the
 * link and name id beside the point, to the nearby search and its menu. Both menus end in a
 * BrowsePageRequest handed to OpenPage, except in return mode, where the pick is fired as an event
 * and the control closes. The mode fixed at construction decides which buttons, entries and
 * markers exist. Painters are registered with the renderer and have to be taken off it before they
 * are freed.
 */
#include "nav/screens/map/browse/map_browse_ctrl.h"

#include <cstdio>
#include <cstdlib>
#include <span>

#include "nav/mapdb/link_dialling_code.h"
#include "nav/mapdb/map_queries.h"
#include "nav/mapdb/road_texts.h"
#include "nav/render/draw_styles.h"
#include "nav/render/map_renderer.h"
#include "nav/render/marker_painter.h"
#include "nav/screens/map/browse/overlay_painters.h"
#include "nav/text/text.h"
#include "nav/text/text_table.h"
#include "nav/text/units.h"
#include "nav/ui/image_button.h"
#include "nav/ui/message_box.h"
#include "nav/ui/popup_menu.h"
#include "nav/ui/surface.h"
#include "nav/ui/text_button.h"
#include "nav/ui/text_label.h"
#include "nav/ui/toolkit.h"
#include "screen_images.h"

namespace nav {

namespace {

// The position of an id in its table is the row number the popup menu reports back, so the order
// matters. In each of the three tables 69 comes last and equals kCloseEntryText, which makes the
// last row close the menu without any action.
constexpr int kMode0Entries[] = {64, 69};
constexpr int kMode1Entries[] = {68, 69};
constexpr int kMode2Entries[] = {66, 67, 69};
constexpr int kCloseEntryText = 69;
constexpr int kNoRoadMessage = 0;
constexpr int32_t kMaxActionItems = 5;
// One row more than the search can hold, for the closing row that ShowNearbyMenu adds after the
// candidates.
constexpr int32_t kMaxNearbyItems = kMaxNearby + 1;
// Frame 16 of the map decorations: the pin on the start point.
constexpr int32_t kStartPinFrame = 16;
constexpr int32_t kActionIconFrame = 15;
constexpr int32_t kMenuItemFrame = 196;
constexpr int32_t kMenuItemPressedFrame = 204;

// Puts a backslash before quotes and backslashes so that a name stays one quoted field in the log
// line: a"b becomes "a\"b". Other bytes pass through unchanged, which leaves UTF-8 sequences
// whole.
std::string Quoted(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// Turns a position inside a tile into map coordinates as origin plus unit times offset. With an
// origin of 1000 and a unit of 4, x = 10 gives 1040. NearbySearch::Distance places its points by
// the same formula, so the two must stay in step.
MapPoint TilePoint(int16_t column, int16_t row, int16_t x, int16_t y) {
    TileGrid grid(0);
    grid.SetTile(column, row);
    return MapPoint{grid.originX + grid.unit * x, grid.originY + grid.unit * y};
}

}  // namespace

// Points ids at the table for the mode and returns its length. The lengths are written by hand and
// must follow the tables. Other modes give 0 with a null pointer, so callers have to check the
// count before they read ids.
int MapBrowseCtrl::ActionEntries(int32_t mode, const int** ids) {
    switch (mode) {
        case kBrowseModeMapScreen: *ids = kMode0Entries; return 2;
        case kBrowseModePick: *ids = kMode1Entries; return 2;
        case kBrowseModeReturn: *ids = kMode2Entries; return 3;
        default: *ids = nullptr; return 0;
    }
}

MapBrowseCtrl::MapBrowseCtrl(Widget* parent, int32_t x, int32_t y, int32_t width,
                             int32_t height, const MapBrowseArgs& args, BrowseContext& context)
    : BrowseMapBase(parent, x, y, width, height, args.centre, args.scale, args.heading, context),
      mode_(args.mode),
      pickKind_(args.pickKind),
      searchEnabled_(args.searchEnabled),
      resultUser_(args.resultUser),
      resultCallback_(args.resultCallback),
      resultExtra_(args.resultExtra),
      startPoint_(args.centre),
      nearby_(args.searchEnabled ? context.features : nullptr,
              args.searchEnabled ? context.pois : nullptr) {
    // Paired with SetBrowsing(0) in the destructor, so the camera is told for exactly as long as
    // this control lives.
    if (context_.camera != nullptr) context_.camera->SetBrowsing(1);
    startMarked_ = mode_ == kBrowseModePick || mode_ == kBrowseModePreview || mode_ == kBrowseModeOwnRoute;

    MakeZoomAndClose(this, &MapBrowseCtrl::OnClicked);
    if (mode_ == kBrowseModeOwnRoute) {
        MakeRouteButtons();
    } else {
        MakeLabelAndAction(width);
    }

    // The highlight has to exist before the first SetPickedPoint and before the frame hook is
    // added, because both paths use highlight_ without a null check.
    highlight_ = std::make_unique<PointListPainter>(context_.linkCapacity);
    if (renderer() != nullptr) renderer()->AddPainter(highlight_.get(), kBrowseOverlayPass);
    pickedNameId_ = -1;
    MakeTrafficMarkers();

    // In these modes the opening centre counts as the first pick, so the label and highlight are
    // filled before any tap. Passing true in own-route mode keeps the Add button from being
    // enabled by a point the user did not choose.
    if (startMarked_) {
        pickedPoint_ = startPoint_;
        SetPickedPoint(mode_ == kBrowseModeOwnRoute);
    }
    AddMessageHook(kBrowseFrameMessage, this, &MapBrowseCtrl::OnFrameReady, 0);
    if (mode_ == kBrowseModeOwnRoute) StoreActiveOwnRouteAway();
}

// Shares the bar between the address label, the action button and the close button. With a width
// of 800 and a close button of 60, the label is 559 wide and the button covers 563 to 739, leaving
// one pixel before the close area.
void MapBrowseCtrl::MakeLabelAndAction(int32_t width) {
    const bool wide = gScreenWidth == 800;
    const int32_t actionWidth = wide ? 176 : 104;
    MakeAddressLabel(width - actionWidth - closeWidth() - 5);
    // Preview mode gets a blank caption, and ShowActionMenu returns at once in that mode, so the
    // button there does nothing.
    const char* caption = mode_ == kBrowseModePreview ? "" : GetText(63);
    actionButton_ = new TextButton(this, width - actionWidth - closeWidth() - 1, mapHeight(),
                                   actionWidth, barHeight(), caption, true);
    actionButton_->captionColours[0] = PackRgb565(255, 255, 255);
    actionButton_->captionColours[1] = PackRgb565(0, 136, 255);
    actionButton_->captionColours[2] = PackRgb565(0, 136, 255);
    actionButton_->captionColours[3] = PackRgb565(128, 128, 128);
    actionButton_->backgroundColour = 0x0000;
    actionButton_->SetLeftIcon(gMenuImageSet, kActionIconFrame);
    actionButton_->SetFont("VERA_SANS_B", wide ? 24 : 14, wide ? 24 : 14);
    // The 3 comes back as the last argument of OnClicked and singles out this button. The other
    // numbers go to OnViewButton.
    actionButton_->AddEventHandler("clicked", this, &MapBrowseCtrl::OnClicked, 3);
    actionButton_->Show();
}

// The frame hook goes first, so that no frame message reaches an object that is being taken down.
// The painters themselves are freed by their unique_ptr members after this body ends, and by then
// the renderer no longer lists them.
MapBrowseCtrl::~MapBrowseCtrl() {
    RemoveMessageHook(kBrowseFrameMessage, this, &MapBrowseCtrl::OnFrameReady, 0);
    ForgetPendingLeg();
    BrowseLine("browse closed cancelled=" + std::to_string(cancelled_ ? 1 : 0) + " " +
               BrowseDegrees(pickedPoint_) + " link=" + PickedLinkText() +
               " name_id=" + std::to_string(pickedNameId_));
    // The render thread reads the painters: they go only while it is idle.
    if (MapRenderer* r = renderer()) {
        if (highlight_) r->RemovePainter(highlight_.get(), kBrowseOverlayPass);
        if (overlay_) r->RemovePainter(overlay_.get(), kBrowseOverlayPass);
    }
    RemoveTrafficMarkers();
    if (context_.camera != nullptr) context_.camera->SetBrowsing(0);
}

// Returns 0 and leaves the outputs untouched after a cancel. A return of 1 says only that the user
// did not cancel, not that a road was found; the name id is -1 until a pick supplies one.
int MapBrowseCtrl::GetPickedPosition(LinkRef* link, int32_t* nameId, MapPoint* point) {
    if (cancelled_) return 0;
    *link = pickedLink_;
    *nameId = pickedNameId_;
    *point = pickedPoint_;
    return 1;
}

// Replaces the current link overlay. A negative count or missing road data changes nothing, while
// a count of 0 still swaps in an empty overlay.
void MapBrowseCtrl::ShowLinkOverlay(int32_t count, const LinkRef* links, uint16_t colour,
                                    bool arrows) {
    if (context_.roads == nullptr || context_.levels == nullptr || count < 0) return;
    // The old painter leaves the renderer before it is freed, otherwise the renderer would keep a
    // pointer to a dead object.
    if (overlay_) {
        if (renderer() != nullptr) renderer()->RemovePainter(overlay_.get(), kBrowseOverlayPass);
        overlay_.reset();
    }
    LinkSetLook look;
    look.colour = colour;
    look.arrows = arrows;
    look.markSet = decoSet_;
    GetImageSize(decoSet_, look.firstMarkFrame, &look.markWidth, &look.markHeight);
    look.screenWidth = gScreenWidth;
    look.screenHeight = gScreenHeight;
    look.pixelsPerMetre = context_.pixelsPerMetre;
    overlay_ = std::make_unique<LinkSetPainter>(*context_.roads, count, links, look,
                                                context_.linkCapacity, *context_.levels);
    // Only an overlay with links has an extent to fit, so an empty one keeps the present centre
    // and scale. The values are just stored here; the method calls neither Refresh nor Redraw.
    if (count > 0) {
        centre_ = overlay_->centre();
        scale_ = overlay_->scale();
    }
    if (renderer() != nullptr) renderer()->AddPainter(overlay_.get(), kBrowseOverlayPass);
}

// ---- Buttons and frames -------------------------------------------------------

void MapBrowseCtrl::OnClicked(void* self, const char*, void*, intptr_t which) {
    auto* c = static_cast<MapBrowseCtrl*>(self);
    if (which == 3)
        c->ShowActionMenu();
    else
        c->OnViewButton(static_cast<int>(which));
}

void MapBrowseCtrl::OnViewButton(int which) {
    // The cancel flag is set before the base class handles the button, so GetPickedPosition
    // already returns 0 for whatever the base call sets off.
    if (which == 2) {
        cancelled_ = true;
        if (ownRouteStarted_) CloseOwnRoute();
    }
    BrowseMapBase::OnViewButton(which);
}

int32_t MapBrowseCtrl::OnFrameReady(void* self, const WndMsg& msg, intptr_t) {
    auto* c = static_cast<MapBrowseCtrl*>(self);
    c->TakeArrivedFrame(msg.extra, c->highlight_->drawn(), true);
    return 0;
}

int MapBrowseCtrl::PanBy(PixelPoint delta, bool quick, bool force) {
    return PanView(delta, quick, force);
}

void MapBrowseCtrl::HideHighlight() {
    if (highlight_) highlight_->Hide();
}

// ---- Picking ------------------------------------------------------------------

int MapBrowseCtrl::SetPickedPoint(bool initial) {
    // Expects pickedPoint_ to be set by the caller. Returns 0 when a road was found and -1
    // otherwise, and OnPenUp searches for nearby objects only on 0. A name id of -1 survives the
    // narrowing to 32 bits and still means no name.
    int64_t nameId = -1;
    const bool road = DescribePickedPoint(&pickedLink_, &nameId);
    roadPicked_ = road;
    pickedNameId_ = static_cast<int32_t>(nameId);
    if (addressLabel_ != nullptr)
        addressLabel_->SetTextW(roadName_.data(), static_cast<int32_t>(roadName_.size()), nullptr);
    infoVisible_ = true;
    if (mode_ == kBrowseModeOwnRoute && !initial) EnableRouteButton(kRouteButtonAdd, true);
    ReportPick();
    // The highlight is drawn by a renderer pass, so a newly found road needs a fresh map frame,
    // whereas a miss changes only the widgets and gets a plain redraw. The created_ test matters
    // because the constructor also calls this method.
    if (road && context_.roads != nullptr) {
        highlight_->SetLink(*context_.roads, pickedLink_);
        if (created_) Refresh();
        return 0;
    }
    Redraw();
    return -1;
}

std::string MapBrowseCtrl::PickedLinkText() const {
    return roadPicked_ ? BrowseLinkText(pickedLink_) : "-";
}

void MapBrowseCtrl::ReportPick() {
    BrowseLine("browse pick " + BrowseDegrees(pickedPoint_) + " link=" + PickedLinkText() +
               " name_id=" + std::to_string(pickedNameId_) + " name=" + Quoted(Utf16ToUtf8String(roadName_)));
}

// ---- Paint and pen ------------------------------------------------------------

int32_t MapBrowseCtrl::OnPaint(const WndMsg& msg) {
    // The base class paints the map first; the bar, pins and boxes then go on top of it. Any other
    // order would let the map cover them.
    MapWidget::OnPaint(msg);
    const int32_t actionWidth = gScreenWidth == 800 ? 176 : 104;
    // Own-route mode has no action button and passes -1 instead of a position. Otherwise, with a
    // width of 800 and a close button of 60, the result is 561, two pixels left of the action
    // button at 563.
    DrawBarAndCorners(mode_ == kBrowseModeOwnRoute ? -1 : width() - actionWidth - closeWidth() - 3);
    if (startMarked_) DrawMarkerAt(startPoint_, decoSet_, kStartPinFrame);
    if (mode_ == kBrowseModeOwnRoute) DrawOwnRouteExtras();
    if (infoVisible_) {
        const bool wide = gScreenWidth == 800;
        DrawCoordinateBox(width() - (wide ? 220 : 130), wide ? 215 : 125, 70);
        if (mode_ == kBrowseModeOwnRoute) DrawRoadNameBox();
    }
    return 0;
}

void MapBrowseCtrl::DrawMarkerAt(MapPoint point, int32_t set, int32_t frame) {
    // The marker is placed with the transform of the frame on display and not with centre_ and
    // scale_, which may already have moved on to a view that is still to be rendered. With no
    // frame, or a point the transform rejects, nothing is drawn.
    const RenderedFrame* f = renderer() != nullptr ? renderer()->GetFrontFrame() : nullptr;
    int32_t w = 0, h = 0;
    GetImageSize(set, frame, &w, &h);
    PixelPoint at;
    if (f == nullptr || f->transform.MapToScreen(point, at) < 0) return;
    // Bottom centre on the point, only when wholly inside the map area.
    const PixelPoint s = FrameToScreen(at);
    // A 20 by 30 image for the screen point (100, 80) gets left = 90 and top = 50, so its tip
    // touches the point.
    const int32_t left = s.x - w / 2, top = s.y - h;
    if (left > 0 && left < width() && top > 0 && s.y < mapHeight()) DrawImage(left, top, set, frame);
}

int32_t MapBrowseCtrl::OnPenMove(const WndMsg& msg) {
    PixelPoint delta{0, 0};
    bool started = false;
    if (!DragStep(msg, &delta, &started)) return 0;
    // Hidden once, on the step that starts the drag, so the following quick pans run without the
    // highlight.
    if (started) HideHighlight();
    PanBy(delta, true, false);
    return 0;
}

// Ends either a drag or a tap. The pressed flag is cleared before any return, so a release over
// the bar also finishes the press, and a release without a press on record is ignored.
int32_t MapBrowseCtrl::OnPenUp(const WndMsg& msg) {
    const bool pressed = penPressed_;
    penPressed_ = false;
    if (msg.y >= mapHeight() || !pressed) return 0;
    infoVisible_ = false;
    if (dragging_) {
        // The last step runs from the previous pen position to the release: from (120, 90) to
        // (110, 95) it pans by (10, -5). Unlike the steps in OnPenMove it is forced and not quick.
        PanBy(PixelPoint{lastPen_.x - msg.x, lastPen_.y - msg.y}, false, true);
        lastPen_ = PixelPoint{msg.x, msg.y};
        dragging_ = false;
        return 0;
    }
    // Above kMaxPickScale a tap picks nothing. It removes the highlight, but the stored pick stays
    // as it was.
    if (scale_ > kMaxPickScale) {
        HideHighlight();
        return 0;
    }
    if (!PenToMap(PixelPoint{msg.x, msg.y}, &pickedPoint_)) return 0;
    // The busy sign covers both database lookups and is taken down before the menu opens, so the
    // two are not shown together.
    ShowBusy(true);
    const bool road = SetPickedPoint(false) == 0;
    if (road) FindNearbyObjects();
    ShowBusy(false);
    if (road) ShowNearbyMenu();
    return 0;
}

// Treats the pen leaving the map as the end of a drag. A pan by zero, forced and not quick,
// settles the view after the quick steps. Leaving over the bar without a drag keeps the info box.
int32_t MapBrowseCtrl::OnPenLeave(const WndMsg& msg) {
    const bool pressed = penPressed_;
    penPressed_ = false;
    if (msg.y >= mapHeight() && !dragging_) return 0;
    infoVisible_ = false;
    if (pressed && dragging_) {
        PanBy(PixelPoint{0, 0}, false, true);
        dragging_ = false;
    }
    return 0;
}

// ---- The action menu ------------------------------------------------------------

void MapBrowseCtrl::ShowActionMenu() {
    if (mode_ == kBrowseModePreview) return;
    infoVisible_ = false;
    // The menu is built on first use and then kept, which works because its rows depend on the
    // mode alone.
    if (actionMenu_ != nullptr) {
        actionMenu_->Show();
        return;
    }
    const bool wide = gScreenWidth == 800;
    actionMenu_ = new PopupMenu(this, kMaxActionItems);
    actionMenu_->AddEventHandler("menu_selected", this, &MapBrowseCtrl::OnActionMenu, 0);
    actionMenu_->SetFont("VERA_SANS_B", wide ? 24 : 14, wide ? 24 : 14);
    actionMenu_->itemWidth = wide ? 178 : 105;
    actionMenu_->itemHeight = wide ? 57 : 34;
    const int* ids = nullptr;
    const int n = ActionEntries(mode_, &ids);
    for (int i = 0; i < n; ++i) {
        PopupMenuItem item;
        item.SetText(GetText(ids[i]));
        item.imageSet = gMenuImageSet;
        item.normalFrame = item.spareFrame = item.disabledFrame = kMenuItemFrame;
        item.pressedFrame = kMenuItemPressedFrame;
        actionMenu_->AddItem(item);
    }
    const int32_t actionWidth = wide ? 176 : 104;
    // Stands the menu on the bar: two rows of 57 put its top 114 pixels above the bottom of the
    // map. On the wide screen the left edge is two pixels left of the button and the rows are two
    // pixels wider, so the right edges meet.
    actionMenu_->SetOrigin(width() - actionWidth - closeWidth() - 3,
                           mapHeight() - n * actionMenu_->itemHeight);
    actionMenu_->Invalidate();
    actionMenu_->Show();
}

// The payload pointer is the row number itself cast to a pointer, not an address, and must not be
// dereferenced.
void MapBrowseCtrl::OnActionMenu(void* self, const char*, void* payload, intptr_t) {
    static_cast<MapBrowseCtrl*>(self)->OnActionSelected(
        static_cast<int32_t>(reinterpret_cast<intptr_t>(payload)));
}

void MapBrowseCtrl::OnActionSelected(int32_t index) {
    if (mode_ == kBrowseModePreview) return;
    const int* ids = nullptr;
    const int n = ActionEntries(mode_, &ids);
    // The row is checked against the same table that built the menu. In a mode without entries n
    // is 0, so every index is turned away before the null ids could be read.
    if (index < 0 || index >= n) return;
    if (actionMenu_ != nullptr) actionMenu_->Hide();
    if (ids[index] == kCloseEntryText) return;
    // Each remaining action needs a road. The control hides while the message is up, and
    // OnBoxClosed, hooked to the destruction of the box, brings it back.
    if (!roadPicked_) {
        Hide();
        ShowMessageBox(kNoRoadMessage, MSG_DESTROY, this, &MapBrowseCtrl::OnBoxClosed);
        return;
    }
    BrowsePageRequest req;
    req.pickKind = pickKind_;
    req.point = pickedPoint_;
    req.link = pickedLink_;
    req.nameId = pickedNameId_;
    if (mode_ == kBrowseModeMapScreen) {
        req.kind = BrowsePageKind::kPoiPosition;
        // Here the control is destroyed once the page closes; in pick mode below it is shown again
        // instead.
        OpenPage(req, true);
        return;
    }
    if (mode_ == kBrowseModePick) {
        // Kinds that share a page are told apart by the flag: 1 sets it and 2 does not, 7 sets it
        // and 5 does not. A kind without a case, such as 6, opens nothing and leaves the map as it
        // is.
        switch (pickKind_) {
            case 1:
            case 2:
                req.kind = BrowsePageKind::kHomeOffice;
                req.flag = pickKind_ == 1;
                break;
            case 3: req.kind = BrowsePageKind::kPoiPosition; break;
            case 4: req.kind = BrowsePageKind::kPosition; break;
            case 5:
            case 7:
                req.kind = BrowsePageKind::kPositionDetail;
                req.flag = pickKind_ == 7;
                break;
            default: return;
        }
        // The result callback travels with the request, so the page can answer whoever opened this
        // control.
        req.resultUser = resultUser_;
        req.resultCallback = resultCallback_;
        req.resultExtra = resultExtra_;
        OpenPage(req, false);
        return;
    }
    // Mode 2: the point goes back to the opener and the control closes.
    BrowsePosSelected payload;
    // Choice 0 stands for text 66 and choice 1 for text 67; the closing row has already returned
    // above. The payload lives on the stack, so a listener must copy what it needs before it
    // returns.
    payload.choice = static_cast<uint32_t>(index);
    payload.x = pickedPoint_.x;
    payload.y = pickedPoint_.y;
    payload.link = pickedLink_;
    BrowseLine("browse pos_selected choice=" + std::to_string(index) + " " +
               BrowseDegrees(pickedPoint_) + " link=" + PickedLinkText());
    FireEvent("pos_selected", &payload);
    // Destroy comes last because nothing of this object may be touched after it.
    Destroy();
}

int32_t MapBrowseCtrl::OnBoxClosed(void* self, const WndMsg&, intptr_t) {
    auto* c = static_cast<MapBrowseCtrl*>(self);
    c->Show();
    c->Redraw();
    return 0;
}

void MapBrowseCtrl::OpenPage(const BrowsePageRequest& request, bool destroyAfter) {
    HideHighlight();
    Hide();
    BrowsePageClosedFn closed =
        destroyAfter ? &MapBrowseCtrl::OnPageClosedDestroy : &MapBrowseCtrl::OnPageClosed;
    // Without an opener the closing callback runs at once, so the control does not stay hidden for
    // good. That call may destroy the object, which is why callers do nothing more after OpenPage.
    if (context_.opener != nullptr)
        context_.opener->Open(request, closed, this);
    else
        closed(this, true);
}

void MapBrowseCtrl::OnPageClosed(void* self, bool) {
    auto* c = static_cast<MapBrowseCtrl*>(self);
    c->Show();
    c->Redraw();
}

void MapBrowseCtrl::OnPageClosedDestroy(void* self, bool) { static_cast<MapBrowseCtrl*>(self)->Destroy(); }

// ---- Nearby objects ---------------------------------------------------------------

int MapBrowseCtrl::FindNearbyObjects() {
    // Clearing the list makes ShowNearbyMenu return early, so no candidates from an earlier search
    // can appear.
    if (!searchEnabled_) {
        nearby_.Clear();
        return 0;
    }
    return nearby_.Find(pickedPoint_, pickedLink_, scale_);
}

std::string MapBrowseCtrl::CandidateName(const NearbyCandidate& c) {
    // A POI is looked up by record and a feature by entry, the number of its placement. A missing
    // reader gives an empty name.
    if (c.isPoi) return context_.pois != nullptr ? Utf16ToUtf8String(context_.pois->GetName(c.record)) : "";
    return context_.features != nullptr ? Utf16ToUtf8String(context_.features->GetEntryName(c.entry)) : "";
}

void MapBrowseCtrl::ShowNearbyMenu() {
    if (nearby_.count() == 0) return;
    const bool wide = gScreenWidth == 800;
    if (nearbyMenu_ == nullptr) {
        nearbyMenu_ = new PopupMenu(this, kMaxNearbyItems);
        nearbyMenu_->AddEventHandler("menu_selected", this, &MapBrowseCtrl::OnNearbyMenu, 0);
        nearbyMenu_->SetFont("VERA_SANS_B", wide ? 24 : 14, wide ? 24 : 14);
        nearbyMenu_->itemWidth = width() / 3;
        nearbyMenu_->itemHeight = wide ? 57 : 34;
        nearbyMenu_->SetOrigin(5, 5);
    }
    // The menu object is reused, so the rows of the previous pick have to go first. Row i then
    // stands for candidate i, and OnNearbyMenuSelected depends on that.
    nearbyMenu_->Reset();
    auto add = [this](const std::string& text) {
        PopupMenuItem item;
        item.SetText(text.c_str());
        item.imageSet = gMenuImageSet;
        item.normalFrame = item.spareFrame = item.disabledFrame = kMenuItemFrame;
        item.pressedFrame = kMenuItemPressedFrame;
        nearbyMenu_->AddItem(item);
    };
    for (int i = 0; i < nearby_.count(); ++i) {
        const NearbyCandidate& c = nearby_.at(i);
        const std::string name = CandidateName(c);
        char dist[32];
        std::snprintf(dist, sizeof dist, "%.1f", c.distance);
        BrowseLine("browse nearby i=" + std::to_string(i) + " dist_m=" + dist +
                   " poi=" + std::to_string(c.isPoi) + " name=" + Quoted(name));
        add(name);
    }
    // The closing row gets the index count(). With three candidates it is row 3, which the range
    // check in OnNearbyMenuSelected rejects after hiding the menu.
    add(GetText(kCloseEntryText));
    nearbyMenu_->Invalidate();
    nearbyMenu_->Show();
}

void MapBrowseCtrl::OnNearbyMenu(void* self, const char*, void* payload, intptr_t) {
    static_cast<MapBrowseCtrl*>(self)->OnNearbyMenuSelected(
        static_cast<int32_t>(reinterpret_cast<intptr_t>(payload)));
}

void MapBrowseCtrl::OnNearbyMenuSelected(int32_t index) {
    if (nearbyMenu_ != nullptr) nearbyMenu_->Hide();
    if (index < 0 || index >= nearby_.count()) return;
    const NearbyCandidate& c = nearby_.at(index);
    BrowsePageRequest req;
    req.kind = BrowsePageKind::kPosition;
    req.link = pickedLink_;
    req.isPoi = c.isPoi != 0;
    int16_t tileX = 0, tileY = 0, px = 0, py = 0;
    // The road used for the name lookup: a POI keeps the picked road, while a feature replaces it
    // with the link from its own record.
    LinkRef road = pickedLink_;
    if (c.isPoi) {
        NearbyPoiRecord rec;
        // Candidates hold only reference numbers and a position, so the full record is read now.
        // If that fails no page opens and the map stays visible.
        if (context_.pois == nullptr || !context_.pois->ReadRecord(c.record, &rec)) return;
        tileX = rec.tileX;
        tileY = rec.tileY;
        px = rec.pointX;
        py = rec.pointY;
        req.title = Utf16ToUtf8String(rec.name);
        // The address in the page's order: texts 4, 5, 3, 2, 6 and 1.
        for (int t : {4, 5, 3, 2, 6, 1}) req.addressParts.push_back(Utf16ToUtf8String(rec.texts[static_cast<size_t>(t - 1)]));
        // Indexes here start at 0, so these are texts 7 and 8 in the numbering used for the
        // address.
        req.info = Utf16ToUtf8String(rec.texts[6]);
        req.note = Utf16ToUtf8String(rec.texts[7]);
    } else {
        NearbyFeatureRecord rec;
        if (context_.features == nullptr || !context_.features->ReadRecord(c.entry, &rec)) return;
        tileX = rec.tileX;
        tileY = rec.tileY;
        px = rec.pointX;
        py = rec.pointY;
        road = rec.link;
        req.link = rec.link;
        req.side = rec.side;
        // The code text is kept to 20 bytes, cut on a character boundary.
        std::u16string code = rec.code;
        std::string code8 = Utf16ToUtf8String(code);
        // Drops one UTF-16 unit at a time and measures again, since the limit is in UTF-8 bytes.
        // Eight characters of three bytes make 24, then 21, then 18, and the loop stops. If a high
        // surrogate is left at the end, it goes too, because half a pair is no character.
        while (code8.size() > 20 && !code.empty()) {
            code.pop_back();
            if (!code.empty() && code.back() >= 0xD800 && code.back() < 0xDC00) code.pop_back();
            code8 = Utf16ToUtf8String(code);
        }
        req.code = code8;
        if (!rec.phone.empty()) {
            char16_t phone[64] = {};
            size_t n = 0;
            // The dialling code depends on the feature's link and needs both place tables; without
            // them the number is formatted with no country. The returned length n decides how much
            // of the buffer is used.
            if (context_.places != nullptr && context_.placeTable != nullptr) {
                LinkDiallingCode country(*context_.places, *context_.placeTable, rec.link);
                n = FormatPhoneNumber(&country, rec.phone, std::span<char16_t>(phone, 64));
            } else {
                n = FormatPhoneNumber(nullptr, rec.phone, std::span<char16_t>(phone, 64));
            }
            req.info = Utf16ToUtf8String(std::u16string(phone, n));
        }
        req.title = Utf16ToUtf8String(rec.name);
    }
    // The page gets the object's own position, not the spot that was tapped.
    req.point = TilePoint(tileX, tileY, px, py);
    req.nameId = -1;
    // The name id stays -1 unless a named link is found for the road. The positive result of
    // FindNamedLink is passed on to GetLinkNameId together with that link.
    if (context_.linkNames != nullptr && context_.roads != nullptr) {
        LinkRef named;
        const int count = FindNamedLink(*context_.linkNames, *context_.roads, road, &named);
        if (count > 0) req.nameId = static_cast<int32_t>(GetLinkNameId(*context_.linkNames, named, count, true));
    }
    OpenPage(req, false);
}

// ---- Factory ------------------------------------------------------------------------

HostedMapBrowse* BrowseControlFactory::CreateMapBrowse(Widget* parent, int32_t x, int32_t y,
                                                       int32_t width, int32_t height,
                                                       const MapBrowseArgs& args) {
    // A mode outside the known range gives null instead of a control, so callers have to check the
    // result.
    if (args.mode < kBrowseModeMapScreen || args.mode > kBrowseModeOwnRoute) return nullptr;
    return new MapBrowseCtrl(parent, x, y, width, height, args, context_);
}

Widget* BrowseControlFactory::CreatePointView(Widget* parent, int32_t x, int32_t y, int32_t width,
                                              int32_t height, MapPoint centre, uint32_t scale,
                                              int32_t heading) {
    return new MapPointView(parent, x, y, width, height, centre, scale, heading, context_);
}

}  // namespace nav
