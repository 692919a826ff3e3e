// The route over the map: the navigation engine's current route (or the
// legs still ahead of an active route plan or own route) in red over a
// dark outline, flags at the stops or the destination, an alternative
// route in yellow, and the white turn arrow of the next manoeuvre with
// its exclusion rectangle (turn_arrow.h).
//
// The painter reads the engine and the plans it is given; it never finds
// them on its own. The map screen opens the image set of the flags and
// the junction marker and hands its slot in.
//
// Threads: SetRange, ResetRange and IsValid from the user-interface
// thread, under the painter's lock; the sources and the image set are set
// while the renderer is idle; Prepare runs on the requesting thread before
// each frame; everything else runs on the render thread. The plans belong
// to the user-interface thread, which changes and frees their legs while a
// frame is drawn: the render thread draws only the copy Prepare took. The
// engine's route is drawn under its use count.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "nav/mapdb/map_point.h"
#include "nav/mapdb/tile_grid.h"
#include "nav/render/map_frame.h"
#include "nav/render/map_painter.h"
#include "nav/render/view_transform.h"

namespace nav {

class NaviEngine;
class OwnRoute;
class RoutePlan;
struct Route;

// Route colours and widths.
inline constexpr uint16_t kRouteOutlineColour = 0x6001;   // (100, 0, 13)
inline constexpr uint16_t kRouteCoreColour = 0xF800;      // (255, 0, 0)
inline constexpr uint16_t kRouteAlternativeColour = 0xFFE0;  // (255, 255, 0)
inline constexpr int32_t kRouteOutlineWidth = 15;
inline constexpr int32_t kRouteCoreWidth = 9;
// Frame scales from which a route is drawn as chords from tile to tile,
// and above which no tile filter applies.
inline constexpr uint32_t kRouteChordScale = 2500000;
inline constexpr uint32_t kRouteFilterScaleLimit = 9999999;
// The frames of the flag and the junction marker in their image set.
inline constexpr int32_t kFlagFrame = 1;
inline constexpr int32_t kJunctionMarkerFrame = 0;

// Where a route starts or ends on its link: between point k and point
// k + 1 of the link's points (start node, shape points, end node), at the
// map point.
struct LinkPosition {
    uint16_t segment = 0;
    MapPoint point;
};

// 0x8000 without 0x4000: driven from the start node to the end node.
inline bool DrivenStartToEnd(const LinkRef& link) { return link.direction() == kDirStartToEnd; }

// The width callback of the route's outline in the tilted view (1/256
// pixel, the context a ViewTransform): 6 pixels wider than the core at
// every depth.
int32_t RouteOutlineWidth(int32_t x, int32_t y, int32_t w, void* transform);

// The position on a link's points nearest to a map point.
LinkPosition NearestLinkPosition(const std::vector<MapPoint>& points, MapPoint p);

// What a frame draws of a driven route plan or own route: the legs from
// the first open stop on, with the points their ends are cut at, and every
// stop's flag.
struct PlanDrawing {
    struct Leg {
        // Empty for the leg being driven: the engine's current route.
        std::vector<LinkRef> links;
        bool engineRoute = false;
        MapPoint from;
        MapPoint to;
    };
    MapPoint least;
    MapPoint greatest;
    std::vector<Leg> legs;
    std::vector<MapPoint> stops;
};

// The drawing of a plan while it is driven (null when it is not active),
// and of an own route while it is active.
std::shared_ptr<const PlanDrawing> MakePlanDrawing(const RoutePlan& plan);
std::shared_ptr<const PlanDrawing> MakePlanDrawing(const OwnRoute& ownRoute);

// What the last paint did about the manoeuvre.
enum class ArrowOutcome { kNone, kDrawn, kMarker };

class RouteLinePainter : public MapOverlayPainter {
public:
    RouteLinePainter();
    ~RouteLinePainter() override;
    RouteLinePainter(const RouteLinePainter&) = delete;
    RouteLinePainter& operator=(const RouteLinePainter&) = delete;

    // The manoeuvre: the route link that enters it and the number of links
    // to the link that leaves it. A changed range clears the valid flag.
    void SetRange(int start, int count);
    void ResetRange();
    // False from a range change until the next paint.
    bool IsValid() const;

    // Where the routes come from; any may be null. A plan or own route is
    // drawn instead of the engine's route only while it is driven.
    void SetEngine(NaviEngine* engine) { engine_ = engine; }
    void SetPlans(const RoutePlan* plan, const OwnRoute* ownRoute) {
        plan_ = plan;
        ownRoute_ = ownRoute;
    }
    void SetPlanDriven(bool driven) { planDriven_ = driven; }
    // The slot of "SERVICE" (or "SVC234"); -1 draws no flags or markers.
    void SetImageSet(int32_t slot);

    // Copies the driven plan (or active own route) for the next frames.
    void Prepare() override;
    void Paint(MapFrame& frame, ViewTransform transform, const MapPoint corners[4], int pass) override;

    // ---- The steps, open to the tests ----------------------------------------
    void DrawRoutes(ViewTransform& transform, const MapPoint quad[4]);
    // Links outside the tile box are not drawn; the box is in level-0 tile
    // numbers (least and greatest column and row).
    void DrawRouteLinks(ViewTransform& transform, const Route& route, MapPoint least, MapPoint greatest,
                        const MapPoint quad[4], uint16_t core);
    void DrawRouteLinks(ViewTransform& transform, std::span<const LinkRef> links, MapPoint least,
                        MapPoint greatest, const MapPoint quad[4], uint16_t core);
    void DrawStopFlag(const ViewTransform& transform, MapPoint point);
    void DrawManoeuvre(ViewTransform& transform);

    ArrowOutcome arrowOutcome() const { return arrow_; }
    const VisibleTileSet* ownTiles() const { return tiles_.get(); }
    void SetStartPosition(const LinkPosition& p) { start_ = p; }
    void SetEndPosition(const LinkPosition& p) { end_ = p; }
    void SetFirstLinkCut(bool cut) { cutFirst_ = cut; }

private:
    // The link's points in digitising order (start node, shape points, end
    // node) in tile units of its tile; false when its tile does not load.
    bool LinkTilePoints(const LinkRef& link, std::vector<TilePoint16>* out);
    // The same in screen pixels of the frame, in travel order.
    bool LinkScreenPoints(const ViewTransform& transform, const LinkRef& link, std::vector<PixelPoint>* out);
    // Map points of a link in digitising order.
    bool LinkMapPoints(const LinkRef& link, std::vector<MapPoint>* out);
    const VisibleTileSet* Filter(const MapPoint quad[4]);
    void DrawLinkShapes(ViewTransform& transform, std::span<const LinkRef> links, const VisibleTileSet* filter,
                        bool wide);
    void DrawTileChords(ViewTransform& transform, std::span<const LinkRef> links, const VisibleTileSet* filter);
    void DrawPolyline(ViewTransform& transform, int32_t count, const TilePoint16* points, bool wide);
    // The legs of the plan's copy and every stop's flag. `current` is the
    // engine's route, drawn for the leg being driven.
    void DrawPlan(ViewTransform& transform, const MapPoint quad[4], const Route* current, const PlanDrawing& plan);
    void DrawJunctionMarker(const ViewTransform& transform, const Route& route, int a);
    // The arrow of the manoeuvre entered by link a and left by link a + b;
    // false when it cannot be built.
    bool DrawTurnArrow(ViewTransform& transform, const Route& route, int a, int b);
    // Draws a piece of a link's screen points as the arrow's lines.
    void DrawArrowPiece(ViewTransform& transform, const std::vector<PixelPoint>& points);

    mutable std::mutex lock_;
    int rangeStart_ = -1;
    int rangeCount_ = 0;
    bool valid_ = true;

    LinkPosition end_;
    LinkPosition start_;
    bool cutFirst_ = false;
    MapFrame* frame_ = nullptr;
    std::unique_ptr<VisibleTileSet> tiles_;

    NaviEngine* engine_ = nullptr;
    const RoutePlan* plan_ = nullptr;
    const OwnRoute* ownRoute_ = nullptr;
    bool planDriven_ = false;
    // Under lock_: what Prepare copied; the frame keeps its own reference.
    std::shared_ptr<const PlanDrawing> planDrawing_;

    MapLineStyle outline_{kRouteOutlineColour, kRouteOutlineWidth, 0};
    MapLineStyle core_{kRouteCoreColour, kRouteCoreWidth, 0};
    MapLineStyle arrowLine_{0xFFFF, 9, 0};
    MapFillStyle arrowHead_{0, 0xFFFF, -1, 0};
    MapFillStyle arrowRim_{0, kRouteOutlineColour, -1, 0};
    MapIconStyle flag_{8, 22, 22, 22, -1, kFlagFrame};
    MapIconStyle marker_{8, 19, 19, 19, -1, kJunctionMarkerFrame};
    ArrowOutcome arrow_ = ArrowOutcome::kNone;

    std::vector<TilePoint16> linkTiles_;
    std::vector<PixelPoint> screen_;
};

}  // namespace nav
