// The route search driver: turns a route request into a route. It owns two
// road views on the caller's map session, a forward and a backward search
// frontier and their parameter blocks, runs one bidirectional leg search
// per leg and per via candidate, chains the cheapest leg paths and
// assembles the route.
//
// Thread: one thread at a time (the route worker's). The arena memory is
// held for the length of one calculation only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "nav/mapdb/tile_grid.h"
#include "nav/routing/search_frontier.h"
#include "nav/routing/search_params.h"

namespace nav {

class MapDb;
class MemArena;
class PoiLinkLayer;
class TileIndex;
class RoadAccess;
class RoadView;
class RouteRequest;
struct Route;
struct RouteCostTables;

// Called with the progress in percent (0..100); answering kRouteCancelled
// stops the calculation.
using RouteSearchProgress = int (*)(void* argument, int32_t percent);

// What the search along a route reports: a place number, or -1 for a
// link without places, with the road distance in metres from the start of
// the remaining route. leavingLink is the route link at which the way to
// the place leaves the route (valid during the call) when the caller asked
// for it, else null. Answering kRouteCancelled ends the search.
using AlongRouteReport = int (*)(void* argument, int32_t place, uint32_t distanceM,
                                 const LinkRef* leavingLink);

// Whole seconds of a wall clock; the search stops looking for more paths
// some seconds after the first was found.
using RouteSearchClock = std::function<uint32_t()>;

class RouteSearch final {
public:
    // How many distinct paths one leg search collects at most, and how long
    // it goes on looking after the first.
    static constexpr int kMaxLegPaths = 5;
    static constexpr uint32_t kLegSearchSeconds = 6;

    RouteSearch();
    ~RouteSearch();
    RouteSearch(const RouteSearch&) = delete;
    RouteSearch& operator=(const RouteSearch&) = delete;

    // A new search opened on the session with 2 x n cost tables. The search
    // is handed out even when opening failed: every later calculation then
    // fails with the opening error. Answers the opening result.
    static int Create(MapDb* session, int n, const RouteCostTables* tables, MemArena* arenaA,
                      MemArena* arenaB, std::unique_ptr<RouteSearch>* out);

    // Opens two road-network views on the session and the two frontiers.
    // 0 or the first error, which later calculations answer.
    int Open(MapDb* session, int tableCount, const RouteCostTables* tables, MemArena* arenaA,
             MemArena* arenaB);
    // The same over road accesses the caller owns (one per direction).
    int OpenOnAccess(RoadAccess* forward, RoadAccess* backward, int tableCount,
                     const RouteCostTables* tables, MemArena* arenaA, MemArena* arenaB);
    void Close();

    // Takes ownership of the request; the route always comes back (null
    // only when memory for the record itself is short) and carries the
    // answer in its status. 0 or a negative route search code.
    int Run(RouteRequest* request, RouteSearchProgress callback, void* argument, Route** out);
    // Run with the node tables on the arena memory, given back afterwards.
    int RunWithArenas(RouteRequest* request, RouteSearchProgress callback, void* argument,
                      Route** out);
    int UseArenas(int flag);
    void ResetTables();

    // The search for places along a route: one view, the tile index, the
    // place layer of the kind with the category filter (0 codes: all) and
    // the forward frontier stopping at distanceLimit metres off the route.
    // 0 or the first error, which later searches answer.
    static int CreatePrepared(MapDb* session, int placeKind, int categoryCount,
                              const uint16_t* categories, uint32_t distanceLimit, int n,
                              const RouteCostTables* tables, MemArena* arenaA, MemArena* arenaB,
                              std::unique_ptr<RouteSearch>* out);
    int OpenAlongRoute(MapDb* session, int placeKind, int categoryCount,
                       const uint16_t* categories, uint32_t distanceLimit, int tableCount,
                       const RouteCostTables* tables, MemArena* arenaA, MemArena* arenaB);
    // The request's origin candidates are the remaining route links, their
    // values the links' lengths in metres. 0, or -201 (no cost table) or
    // the opening error; a cancel ends the search with 0.
    int RunAlongRoute(const RouteRequest& request, AlongRouteReport report, void* argument,
                      bool wantLeavingLink);
    // RunAlongRoute with the node table on the arena memory.
    int RunGuarded(const RouteRequest& request, AlongRouteReport report, void* argument,
                   bool wantLeavingLink);

    void SetClock(RouteSearchClock clock) { clock_ = std::move(clock); }

    int openError() const { return openError_; }
    // Of the last calculation, for tests and diagnostics: leg searches run,
    // and the distinct paths the last leg search found.
    int searchCount() const { return searchCount_; }
    int legSearchesRun() const { return legSearchesRun_; }
    int lastLegPathCount() const { return lastLegPathCount_; }

private:
    struct LegPath {
        std::vector<LinkRef> links;
        uint32_t cost = 0;
        int32_t seconds = 0;
    };
    struct LegResults;

    int Calculate(RouteRequest* rq, Route* route);
    void FillParams(SearchParams* p, const RouteRequest& rq, int table, int format) const;
    int CheckMarkedWaypoints(const RouteRequest& rq);
    int SearchLeg(LegPath* out);
    int JoinPath(const LinkRef& link, int32_t tileNo, LegPath* out);
    // The forward half up to the meeting link, then the old route's tail.
    int JoinRejoinPath(const LinkRef& link, int32_t tileNo, LegPath* out);
    int ReportProgress(int32_t percent);
    void CollectAlongRoute(AlongRouteReport report, void* argument, bool wantLeavingLink);
    void Assemble(const RouteRequest& rq, std::vector<LegResults>& legs, Route* route);

    int tableCount_ = 0;
    const RouteCostTables* costTables_ = nullptr;
    std::unique_ptr<RoadView> viewForward_;
    std::unique_ptr<RoadView> viewBackward_;
    std::unique_ptr<RoadAccess> ownedForward_;
    std::unique_ptr<RoadAccess> ownedBackward_;
    RoadAccess* accessForward_ = nullptr;
    RoadAccess* accessBackward_ = nullptr;
    std::unique_ptr<TileIndex> tileIndex_;
    std::unique_ptr<PoiLinkLayer> placeLayer_;
    std::unique_ptr<SearchFrontier> frontierForward_;
    std::unique_ptr<SearchFrontier> frontierBackward_;
    SearchParams paramsForward_;
    SearchParams paramsBackward_;
    RouteSearchProgress callback_ = nullptr;
    void* callbackArgument_ = nullptr;
    int32_t progressBase_ = 0;
    int32_t searchCount_ = 0;
    int openError_ = kRouteNoRoute;  // until opened
    RouteSearchClock clock_;
    int legSearchesRun_ = 0;
    int lastLegPathCount_ = 0;
};

}  // namespace nav
