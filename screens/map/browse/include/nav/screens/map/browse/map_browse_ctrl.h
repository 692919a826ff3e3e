// The full-screen browse map and its plain sibling.
//
// MapBrowseCtrl: drag, zoom and tap the map; the tapped point's
// coordinates, the nearest road (drawn red) and its name, the named
// objects near it, and an action menu that hands the point on. By mode:
// 0 browsing from the map screen, 1 picking a point for a destination
// page, 2 picking a point handed back with "pos_selected", 3 a read-only
// link set (route preview), 4 drawing an own route point by point, each
// leg computed by the route worker and handed to the navigation engine.
//
// MapPointView: the same map with coordinates and road name of a tapped
// point and a close button, nothing else.
//
// Both show a window of the renderer's front frame, which is 50 pixels
// larger than the screen each way: a drag moves the window and asks for a
// new frame only when the window would leave the frame (quick frames
// while the pen drags, a full one at its end).
//
// User-interface thread only; the painters they add are read by the
// render thread under their own locks.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "nav/core/bit_set.h"
#include "nav/mapdb/map_point.h"
#include "nav/mapdb/tile_grid.h"
#include "nav/routing/plan/plan_lists.h"
#include "nav/screens/map/browse/browse_context.h"
#include "nav/screens/map/browse/ctrl_host_page.h"
#include "nav/screens/map/browse/nearby_objects.h"
#include "nav/screens/map/map_widget.h"

namespace nav {

class ImageButton;
class LinkSetPainter;
class MarkerPainter;
class PointListPainter;
class PopupMenu;
class TextButton;
class TextLabel;
struct RenderedFrame;
struct Route;
class RouteRequest;

inline constexpr int32_t kBrowseModeMapScreen = 0;
inline constexpr int32_t kBrowseModePick = 1;
inline constexpr int32_t kBrowseModeReturn = 2;
inline constexpr int32_t kBrowseModePreview = 3;
inline constexpr int32_t kBrowseModeOwnRoute = 4;

// Beyond this scale a tap picks nothing.
inline constexpr uint32_t kMaxPickScale = 50000;
// Pixels the pen must move (in either axis) before the map drags.
inline constexpr int32_t kDragThreshold = 5;
// The frame exceeds the screen by this many pixels each way.
inline constexpr int32_t kFrameMargin = 50;
inline constexpr int32_t kBrowseFrameMessage = 270;

// The payload of "pos_selected" (mode 2): the entry chosen (0 or 1), the
// picked point and road link.
struct BrowsePosSelected {
    uint32_t choice = 0;
    int32_t x = 0;
    int32_t y = 0;
    LinkRef link;
};

// ---- Own routes and traffic markers ----------------------------------------

// The bottom bar's buttons in mode 4.
inline constexpr int kRouteButtonSearch = 0;
inline constexpr int kRouteButtonUndo = 1;
inline constexpr int kRouteButtonAdd = 2;
inline constexpr int kRouteButtonSummary = 3;
inline constexpr int kRouteButtonCount = 4;
// The renderer's layer of the traffic markers.
inline constexpr int kTrafficMarkerPass = 2;

// The skin frame of a traffic message's marker by its kind.
int32_t TrafficMarkerFrame(int32_t kind);
// The own-route point of a picked point: its position, the road's name id
// and the name as a short name (at most 30 units, never half a character).
OwnRoutePoint MakeOwnRoutePoint(MapPoint point, int32_t nameId, std::u16string_view name);
ShortName OwnRoutePointName(std::u16string_view name);

// ---- The rules of frames, apart from the renderer (tested by tables) ------

// What a view knows of the frame it shows.
struct ShownFrame {
    bool exists = false;
    bool tilted = false;
    int32_t width = 0;
    int32_t height = 0;
    uint32_t scale = 0;
    int32_t heading = 0;
    // Tilted frames: the pixel the frame was drawn around.
    PixelPoint reference;
};

// Where the view's window lies on its frame.
struct ViewWindow {
    PixelPoint framePixel;  // the frame pixel under the focus
    PixelPoint focus;
    int32_t x = 0, y = 0, width = 0, height = 0;
};

// The window wholly inside the frame: left and top not negative, right
// and bottom below the frame's width and height.
bool WindowInsideFrame(const ViewWindow& w, int32_t frameWidth, int32_t frameHeight);

enum class PanStep {
    kNothing,  // no front frame
    kMoved,    // the window moved; no new frame asked for
    kRequest,  // the window moved; a new frame is asked for
};
PanStep DecidePan(bool hasFront, bool insideAfterMove, bool force, bool busy, bool noticePending);

// Whether a frame that just arrived must be followed by another one.
struct FrameCheck {
    ShownFrame frame;
    // The centre's pixel in that frame, and the window placed there.
    ViewWindow window;
    uint32_t scale = 0;
    int32_t heading = 0;
    bool wantTilted = false;
    bool highlightDrawn = true;
    bool dragging = false;
    bool lastWasQuick = false;
};
bool FrameNeedsAnother(const FrameCheck& c);

// Zooming by scale level (level 0 is the largest scale): the new level,
// or -1 past either end.
int ZoomLevel(int current, bool in, int levelCount);

// ---- The shared map control base --------------------------------------------

class BrowseMapBase : public MapWidget {
public:
    BrowseMapBase(Widget* parent, int32_t x, int32_t y, int32_t width, int32_t height,
                  MapPoint centre, uint32_t scale, int32_t heading, BrowseContext& context);
    ~BrowseMapBase() override;

    MapPoint centre() const { return centre_; }
    uint32_t scale() const { return scale_; }
    int32_t heading() const { return heading_; }
    bool infoVisible() const { return infoVisible_; }
    bool dragging() const { return dragging_; }
    const std::string& coordLine1() const { return coordLine1_; }
    const std::string& coordLine2() const { return coordLine2_; }
    MapPoint pickedPoint() const { return pickedPoint_; }
    TextLabel* addressLabel() const { return addressLabel_; }
    ImageButton* zoomButton(bool in) const { return in ? zoomIn_ : zoomOut_; }
    ImageButton* closeButton() const { return close_; }
    int32_t barHeight() const;
    int32_t closeWidth() const;
    int32_t mapHeight() const { return height() - barHeight(); }
    // Frames this control asked for, and whether the last was quick.
    int32_t requests() const { return requests_; }
    bool lastRequestQuick() const { return lastQuick_; }

    // Zoom out (0), zoom in (1) or close (2).
    virtual void OnViewButton(int which);

protected:
    int32_t OnCreate(const WndMsg& msg) override;
    // A press on the map starts a tap or a drag.
    int32_t OnPenDown(const WndMsg& msg) override;
    // A pen move while pressed: false while it stays within the drag
    // threshold; otherwise the pan since the last move, with `started` set
    // when the drag begins with it (the address text is cleared then).
    bool DragStep(const WndMsg& msg, PixelPoint* delta, bool* started);

    // The frame 50 pixels larger than the screen, the window over the
    // control's own rectangle.
    void SetupView();
    // Moves the window across the front frame; the new centre is the map
    // point under it. Asks for a frame as DecidePan says; 0 without a
    // front frame.
    int PanView(PixelPoint delta, bool quick, bool force);
    bool RequestFrame(bool quick);
    // Message 270: takes the frame and asks for another when needed.
    void TakeArrivedFrame(int index, bool highlightDrawn, bool quickCheck);
    // Pen position to map point through the front frame; false without one.
    bool PenToMap(PixelPoint pen, MapPoint* out);
    // Coordinates and the nearest road's name of pickedPoint_: the link
    // (zero when none), its name id.
    bool DescribePickedPoint(LinkRef* link, int64_t* nameId);
    void DrawBarAndCorners(int32_t separatorX);
    void DrawCoordinateBox(int32_t boxX, int32_t boxWidth, int32_t boxHeight);
    void ReportView();
    void MakeZoomAndClose(void* user, EventHandlerFn onClick);
    void MakeAddressLabel(int32_t width);
    int32_t BoldFont(int32_t size);

    BrowseContext& context_;
    MapPoint centre_;
    uint32_t scale_;
    int32_t heading_;
    bool infoVisible_ = false;
    std::string coordLine1_;
    std::string coordLine2_;
    TextLabel* addressLabel_ = nullptr;
    ImageButton* zoomOut_ = nullptr;
    ImageButton* zoomIn_ = nullptr;
    ImageButton* close_ = nullptr;
    MapPoint pickedPoint_;
    bool dragging_ = false;
    bool penPressed_ = false;
    PixelPoint penDown_{0, 0};
    PixelPoint lastPen_{0, 0};
    std::u16string roadName_;
    int32_t requests_ = 0;
    bool lastQuick_ = false;
    int32_t boldFont_ = -1;
    bool created_ = false;
    // The map decorations: the map screen's set, or one of our own.
    int32_t decoSet_ = -1;
    bool ownDecoSet_ = false;
};

// ---- MapPointView -----------------------------------------------------------

class MapPointView final : public BrowseMapBase {
public:
    MapPointView(Widget* parent, int32_t x, int32_t y, int32_t width, int32_t height,
                 MapPoint centre, uint32_t scale, int32_t heading, BrowseContext& context);
    ~MapPointView() override;

    void PanBy(PixelPoint delta);
    void DescribePoint();
    void OnViewButton(int which) override;

protected:
    int32_t OnPaint(const WndMsg& msg) override;
    int32_t OnPenUp(const WndMsg& msg) override;
    int32_t OnPenMove(const WndMsg& msg) override;

private:
    static void OnClicked(void* self, const char* name, void* payload, intptr_t which);
    static int32_t OnFrameReady(void* self, const WndMsg& msg, intptr_t extra);
};

// ---- MapBrowseCtrl ----------------------------------------------------------

class MapBrowseCtrl final : public BrowseMapBase, public HostedMapBrowse {
public:
    MapBrowseCtrl(Widget* parent, int32_t x, int32_t y, int32_t width, int32_t height,
                  const MapBrowseArgs& args, BrowseContext& context);
    ~MapBrowseCtrl() override;

    Widget* widget() override { return this; }
    int GetPickedPosition(LinkRef* link, int32_t* nameId, MapPoint* point) override;
    void ShowLinkOverlay(int32_t count, const LinkRef* links, uint16_t colour,
                         bool arrows) override;

    int PanBy(PixelPoint delta, bool quick, bool force);
    // 0 with a road found, -1 without.
    int SetPickedPoint(bool initial);
    void OnViewButton(int which) override;
    void ShowActionMenu();
    void OnActionSelected(int32_t index);
    int FindNearbyObjects();
    void ShowNearbyMenu();
    void OnNearbyMenuSelected(int32_t index);

    // ---- Own-route drawing (mode 4) ----
    void OnRouteButton(int index);
    // Appends the picked point and asks for its leg; false when the point
    // was refused (the route is full, or it has no road).
    bool AddRoutePoint();
    void ActivateOwnRoute();
    void UndoRoutePoint();
    void OnPositionFound(MapPoint point);
    // The answer (210) to the leg this control asked for; the control
    // takes the route.
    void OnLegRouted(Route* route);
    TextButton* routeButton(int index) const { return routeButtons_[static_cast<size_t>(index)]; }
    bool legPending() const { return legPending_; }
    bool ownRouteStarted() const { return ownRouteStarted_; }
    bool firstPointMarked() const { return firstPointMarked_; }
    MapPoint firstPoint() const { return firstPoint_; }
    bool vehicleConfirmed() const { return vehicleConfirmed_; }
    MarkerPainter* trafficMarkers() const { return traffic_.get(); }

    int32_t mode() const { return mode_; }
    bool cancelled() const { return cancelled_; }
    const LinkRef& pickedLink() const { return pickedLink_; }
    bool roadPicked() const { return roadPicked_; }
    int32_t pickedNameId() const { return pickedNameId_; }
    const std::u16string& roadName() const { return roadName_; }
    PointListPainter* roadHighlight() const { return highlight_.get(); }
    LinkSetPainter* linkOverlay() const { return overlay_.get(); }
    TextButton* actionButton() const { return actionButton_; }
    PopupMenu* actionMenu() const { return actionMenu_; }
    PopupMenu* nearbyMenu() const { return nearbyMenu_; }
    const NearbySearch& nearby() const { return nearby_; }
    // The text-table ids of the mode's action entries.
    static int ActionEntries(int32_t mode, const int** ids);

protected:
    int32_t OnPaint(const WndMsg& msg) override;
    int32_t OnPenUp(const WndMsg& msg) override;
    int32_t OnPenMove(const WndMsg& msg) override;
    int32_t OnPenLeave(const WndMsg& msg) override;

private:
    static void OnClicked(void* self, const char* name, void* payload, intptr_t which);
    static void OnActionMenu(void* self, const char* name, void* payload, intptr_t extra);
    static void OnNearbyMenu(void* self, const char* name, void* payload, intptr_t extra);
    static int32_t OnFrameReady(void* self, const WndMsg& msg, intptr_t extra);
    static int32_t OnBoxClosed(void* self, const WndMsg& msg, intptr_t extra);
    static void OnPageClosed(void* self, bool cancelled);
    static void OnPageClosedDestroy(void* self, bool cancelled);
    void HideHighlight();
    void OpenPage(const BrowsePageRequest& request, bool destroyAfter);
    std::string CandidateName(const NearbyCandidate& c);
    void ReportPick();
    std::string PickedLinkText() const;
    void MakeLabelAndAction(int32_t width);
    void DrawMarkerAt(MapPoint point, int32_t set, int32_t frame);
    // Own routes and traffic markers (own_route_drawing.cpp).
    void MakeRouteButtons();
    void MakeTrafficMarkers();
    void RemoveTrafficMarkers();
    void StoreActiveOwnRouteAway();
    void CloseOwnRoute();
    void ForgetPendingLeg();
    void DrawOwnRouteExtras();
    void DrawRoadNameBox();
    void ConfirmVehicle();
    void OpenVehiclePage(BrowsePageKind kind, BrowsePageClosedFn closed);
    void FailLeg(Route* route);
    void SyncOwnRouteList(uint8_t active);
    void EnableRouteButton(int index, bool on);
    bool OwnRouteReady() const;
    void HoldRenderer();
    void SendLeg(RouteRequest* request);
    static int32_t OnLegBoxClosed(void* self, const WndMsg& msg, intptr_t extra);
    static void OnRouteClicked(void* self, const char* name, void* payload, intptr_t which);
    static void OnSearchPosition(void* self, const char* name, void* payload, intptr_t extra);
    static void OnShowAgain(void* self, bool cancelled);
    static void OnVehicleSummaryClosed(void* self, bool cancelled);
    static void OnVehicleDimsClosed(void* self, bool cancelled);
    static void OnPinClosed(void* self, bool cancelled);

    int32_t mode_;
    int32_t pickKind_;
    bool searchEnabled_;
    void* resultUser_;
    EventHandlerFn resultCallback_;
    intptr_t resultExtra_;
    LinkRef pickedLink_;
    // A road was found at the picked point. Kept apart from the link:
    // link 0 of tile (0, 0) is a road like any other.
    bool roadPicked_ = false;
    int32_t pickedNameId_ = -1;
    bool cancelled_ = false;
    bool startMarked_ = false;
    MapPoint startPoint_;
    TextButton* actionButton_ = nullptr;
    PopupMenu* actionMenu_ = nullptr;
    PopupMenu* nearbyMenu_ = nullptr;
    std::unique_ptr<PointListPainter> highlight_;
    std::unique_ptr<LinkSetPainter> overlay_;
    NearbySearch nearby_;
    // Mode 4.
    std::array<TextButton*, kRouteButtonCount> routeButtons_{};
    bool ownRouteStarted_ = false;
    // The page count before the address search opened (its answer pops back
    // to it).
    int32_t searchMark_ = 0;
    bool firstPointMarked_ = false;
    MapPoint firstPoint_;
    bool vehicleConfirmed_ = false;
    // A leg is with the route worker.
    bool legPending_ = false;
    // The entry was put in the stored list by this control.
    bool addedToList_ = false;
    std::unique_ptr<MarkerPainter> traffic_;
};

// Makes the browse controls for the host page with one context.
class BrowseControlFactory final : public MapControlFactory {
public:
    explicit BrowseControlFactory(BrowseContext& context) : context_(context) {}
    HostedMapBrowse* CreateMapBrowse(Widget* parent, int32_t x, int32_t y, int32_t width,
                                     int32_t height, const MapBrowseArgs& args) override;
    Widget* CreatePointView(Widget* parent, int32_t x, int32_t y, int32_t width, int32_t height,
                            MapPoint centre, uint32_t scale, int32_t heading) override;

private:
    BrowseContext& context_;
};

}  // namespace nav
