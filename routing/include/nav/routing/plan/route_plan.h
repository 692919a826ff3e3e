// Route plans and own routes: a loaded plan entry (up to 16 stops) or own
// route (up to 50 points) snapped to the roads, one route request per leg,
// the route of each leg as the route worker delivers it, and per-leg and
// total link counts, distances, travel times and the tile box of the legs.
//
// Ownership: a leg's request belongs to the plan until the caller takes it
// (ReleaseLegRequest) to hand it to the route worker; the route that comes
// back owns its request. Routes of the legs after the current leg belong
// to the plan; the current leg's route is the one the caller installs in
// the navigation engine, which then owns it (TakeLegRoute for a caller
// without an engine). The plan keeps no pointer to a route it does not
// own: of the legs driven on the engine's route it keeps the sums and the
// end link only.
//
// Thread: the user-interface thread only.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "nav/mapdb/map_point.h"
#include "nav/mapdb/tile_grid.h"
#include "nav/routing/plan/plan_lists.h"
#include "nav/routing/route.h"
#include "nav/routing/route_request.h"
#include "nav/routing/waypoint_candidates.h"

namespace nav {

class RoadView;
class Settings;
class UserDataStore;
struct RouteCostTables;
struct SharedState;

// What plans need of the program: the save files, the caller's road view
// and the map's restriction format, and the shared state and settings for
// the vehicle profile and the departure time (both may be null).
struct PlanEnvironment {
    UserDataStore* store = nullptr;
    RoadView* view = nullptr;
    int restrictionFormat = 0;
    const SharedState* state = nullptr;
    const Settings* settings = nullptr;
};

// Option bytes of one leg's request: the three of its stop (route type,
// flagged-link penalty, class-bit-0 penalty), the plan's three as the
// entry stores them (option E: scaled vehicle factors; avoid restricted
// roads: time restrictions; avoid flagged roads: junction kind 1 allowed,
// as every route start sends them) and the option word (its top four bits
// refuse ferry kinds).
struct LegOptions {
    std::array<uint8_t, 3> leg{};
    std::array<uint8_t, 3> plan{};
    uint16_t word = 0;
};

// The legs of a plan, common to route plans and own routes.
class PlanLegs {
public:
    PlanLegs(int maxLegs, const RouteCostTables* tables, uint32_t multiplier);
    ~PlanLegs();
    PlanLegs(const PlanLegs&) = delete;
    PlanLegs& operator=(const PlanLegs&) = delete;

    void SetEnvironment(const PlanEnvironment& env) { env_ = env; }
    const PlanEnvironment& environment() const { return env_; }

    int legsPlanned() const { return legsPlanned_; }
    int currentLeg() const { return currentLeg_; }
    int startCandidates() const { return startCount_; }
    const LinkRef& startLink(int c) const { return startLinks_[static_cast<size_t>(c & 1)]; }
    int32_t startPosition() const { return startPos_; }
    const LinkRef& stopLink(int i) const { return stopLinks_[static_cast<size_t>(i)]; }
    int32_t stopPosition(int i) const { return stopPos_[static_cast<size_t>(i)]; }

    // The leg's request while the plan holds it, else the request of its
    // route; null when neither.
    RouteRequest* LegRequest(int leg) const;
    // Hands the leg's request on (the caller owns it); null when none held.
    RouteRequest* ReleaseLegRequest(int leg);
    const Route* LegRoute(int leg) const;
    // The leg's route out of the plan (the caller frees it); the leg's
    // sums stay.
    Route* TakeLegRoute(int leg);

    // Takes the route of leg legsPlanned (the plan owns it; see above).
    void AppendLegRoute(Route* route, int tableChoice);
    // For a leg whose route came back without a route: when its request
    // went between the nearest links only and its ends have other links
    // within reach (the nearest may be one way away from the route, or cut
    // off), builds the leg's request again over every link within reach of
    // both ends and answers true; the caller sends it as it sent the first.
    // False when there is nothing wider to try.
    bool RetryLegWide(int leg);
    // Replaces a held leg's route and its share of the sums; the box only
    // widens. Nothing for a leg outside the plan's stops. For the current
    // leg and those before (driven on the engine's route) the plan takes
    // the sums only and the route stays the caller's.
    void SetLegRoute(int leg, Route* route, int tableChoice);
    // The sums and end link of a leg from a route the plan does not keep.
    void SetLegSums(int leg, const Route& route, int tableChoice);
    // The last candidate link of the leg's last waypoint, from the leg's
    // request or route while either was known; null before.
    const LinkRef* LegEndLink(int leg) const;
    // Least and greatest tile corner of the held legs (x column, y row);
    // answers the total link count.
    uint32_t GetBounds(MapPoint* least, MapPoint* greatest) const;
    // Time units (1/1024 s) of one instruction by the time table chosen.
    uint32_t InstrTravelTime(const RouteInstruction& in) const;

    uint32_t totalLinks() const { return totalLinks_; }
    uint32_t totalDistance() const { return totalDistance_; }
    uint32_t totalTime() const { return totalTime_; }
    uint32_t legLinks(int leg) const { return legLinks_[static_cast<size_t>(leg)]; }
    uint32_t legDistance(int leg) const { return legDistance_[static_cast<size_t>(leg)]; }
    uint32_t legTime(int leg) const { return legTime_[static_cast<size_t>(leg)]; }
    int tableChoice() const { return tableChoice_; }

protected:
    // Frees what the plan owns and clears every leg: positions 50, counts,
    // distances and times 0, legs planned and current leg -1.
    void ResetLegs();
    // The nearest road link to a point, its position and the point reached
    // along it. False when no road is found.
    bool SnapPoint(MapPoint p, LinkRef* link, int32_t* position, uint16_t* segment, MapPoint* measured);
    bool SnapStart(MapPoint p);
    bool SnapStop(int i, MapPoint p);
    // The start candidates by the start link's travel directions; the
    // first stop's link and position decide on a two-way link it shares.
    bool FixStartCandidates(bool haveFirstStop);
    MetricVehicleProfile VehicleForm() const;
    uint32_t DepartureNow() const;
    // Builds leg i's request (first leg k starts at the start candidates,
    // later legs at stop i - 1). False, with no request held, on failure.
    bool PlanLeg(int i, int k, const MetricVehicleProfile& form, const LegOptions& options);
    // Snaps the start and the n stops, fixes the start candidates and
    // builds the requests of legs k to n - 1 (freeing those before k): 1,
    // or -1 when a point has no road or a request cannot be made.
    int PlanAll(int k, MapPoint start, int n, const std::function<MapPoint(int)>& stopPoint,
                const std::function<LegOptions(int)>& options);
    void FreeLeg(int leg);
    void ClearTotals();
    void SetLegsPlanned(int planned, int current) {
        legsPlanned_ = planned;
        currentLeg_ = current;
    }
    int maxLegs() const { return maxLegs_; }
    // Leg sums of a route: links, metres and time units before the shift.
    void SumRoute(const Route& route, uint32_t* distance, uint64_t* time, bool widen);
    void RemoveLegFromTotals(int leg);
    bool OwnsRoute(int leg) const { return leg > currentLeg_; }

private:
    int maxLegs_;
    PlanEnvironment env_;
    const RouteCostTables* tables_;
    uint32_t multiplier_;
    int legsPlanned_ = -1;
    int currentLeg_ = -1;
    std::vector<RouteRequestPtr> requests_;
    std::vector<Route*> routes_;
    int startCount_ = 0;
    std::array<LinkRef, 2> startLinks_{};
    int32_t startPos_ = 50;
    uint16_t startSegment_ = 0;
    MapPoint startMeasured_;
    std::vector<LinkRef> stopLinks_;
    std::vector<int32_t> stopPos_;
    std::vector<uint16_t> stopSegments_;
    std::vector<MapPoint> stopMeasured_;
    // Every link within reach of the start and of each stop, for a leg
    // that finds no route between the nearest links.
    std::vector<WaypointCandidate> startReach_;
    std::vector<std::vector<WaypointCandidate>> stopReach_;
    // What each leg's request was built from.
    struct LegBasis {
        bool planned = false;
        bool fromStart = false;
        bool wide = false;
        MetricVehicleProfile form;
        LegOptions options;
    };
    std::vector<LegBasis> legBasis_;
    // Copies of each leg's end link (see LegEndLink).
    std::vector<LinkRef> legEnd_;
    std::vector<uint8_t> legEndKnown_;
    void NoteLegEnd(int leg, const RouteRequest* rq);
    void FinishRequest(RouteRequest* rq, const MetricVehicleProfile& form, const LegOptions& options) const;
    uint32_t totalLinks_ = 0;
    std::vector<uint32_t> legLinks_;
    int16_t box_[4] = {0, 0, 0, 0};
    uint32_t totalDistance_ = 0;
    std::vector<uint32_t> legDistance_;
    uint32_t totalTime_ = 0;
    std::vector<uint32_t> legTime_;
    int tableChoice_ = 0;
};

class RoutePlan final : public PlanLegs {
public:
    static constexpr size_t kMaxNameUnits = 128;

    RoutePlan(const RouteCostTables* tables, uint32_t multiplier);
    ~RoutePlan();

    // Creates the stored list and loads it.
    void Init(const PlanEnvironment& env);
    void Reset();
    RecentPlanList* list() { return list_.get(); }
    int loadedIndex() const { return loadedIndex_; }
    // The loaded entry's place in the list after entries before it went.
    void SetLoadedIndex(int index) { loadedIndex_ = index; }
    const PlanEntry* entry() const { return entry_.get(); }

    void LoadEntry(int index, const PlanEntry& stored);
    // LoadEntry, then PlanLegsFrom(0); answers what planning answered.
    int LoadAndPlan(int index, const PlanEntry& stored);
    bool LoadFirstActive();
    // 1 when every leg from k on has its request, -1 when a point does not
    // snap or a tile does not load (the caller resets the plan).
    int PlanLegsFrom(int k);
    // Leg k's request departs after the times of the legs before it.
    void SetLegDepartureTime(int k);
    // The current stop is reached: marks it (saved), and plans the next
    // leg from it. 1, or -1 on failure.
    int ReplanFromNextStop(const std::array<uint8_t, 3>& legOptions);
    const LinkRef* GetFinalLink() const;

    void SetName(const char16_t* units, size_t count);
    void SetStopName(int stop, const char16_t* units, size_t count);
    const std::u16string& name() const { return name_; }
    const std::u16string& stopName(int stop) const { return stopNames_[static_cast<size_t>(stop)]; }

    // Deactivates the loaded entry in the list (saved) and resets.
    void Finish();
    void SaveToRecent() { Finish(); }

    // Set while the whole plan is looked at on a map: the route line then
    // draws every leg the plan holds, those behind the vehicle too. Read by
    // the painter on the thread that prepares frames.
    void SetShowWholePlan(bool on) { showWholePlan_.store(on ? 1 : 0); }
    bool showWholePlan() const { return showWholePlan_.load() != 0; }

private:
    LegOptions OptionsOf(int stop) const;

    std::unique_ptr<RecentPlanList> list_;
    int loadedIndex_ = -1;
    std::unique_ptr<PlanEntry> entry_;
    std::u16string name_;
    std::array<std::u16string, kPlanStopSlots> stopNames_;
    std::atomic<uint8_t> showWholePlan_{0};
};

class OwnRoute final : public PlanLegs {
public:
    OwnRoute(const RouteCostTables* tables, uint32_t multiplier);
    ~OwnRoute();

    void Init(const PlanEnvironment& env);
    void Reset();
    OwnRouteList* list() { return list_.get(); }
    int loadedIndex() const { return loadedIndex_; }
    // As RoutePlan::SetLoadedIndex.
    void SetLoadedIndex(int index) { loadedIndex_ = index; }
    const OwnRouteEntry* entry() const { return entry_.get(); }

    void LoadEntry(int index, const OwnRouteEntry& stored);
    int LoadAndPlan(int index, const OwnRouteEntry& stored);
    bool LoadFirstActive();
    int PlanLegsFrom(int k);
    const LinkRef* GetFinalLink() const;
    bool HasNextLeg() const;
    bool HasUnplannedLeg() const;
    // The current point is reached: marks it (saved) and moves on to the
    // next leg. 1 with that leg's route when the plan held one (the caller
    // installs it), -1 when there is no next leg.
    int AdvanceToNextPoint(Route** nextRoute);

    void SetStartName(const char16_t* units, size_t count);
    void SetName(const char16_t* units, size_t count) { SetStartName(units, count); }
    void SetPointName(int point, const char16_t* units, size_t count);

    // A new own route from a first point (its position, value, name and
    // text), with no points yet.
    void BeginNew(MapPoint start, int32_t value, const ShortName& name, std::string_view text);
    // Adds the point (open) and plans the leg that ends at it: 1, or -1
    // when it does not snap, a tile does not load or the route is full.
    int AppendPoint(const OwnRoutePoint& point);
    // -1 without an entry; 1 when the last point and its held leg were
    // dropped, 0 when there was no point.
    int RemoveLastPoint();

    void Finish();
    void SaveToList() { Finish(); }

private:
    int PlanLastLeg();
    LegOptions Options() const;

    std::unique_ptr<OwnRouteList> list_;
    int loadedIndex_ = -1;
    std::unique_ptr<OwnRouteEntry> entry_;
};

// Copies a stop or point: position, value, state, the byte after it, name
// with its flag and text (cut to 20 bytes); not the option bytes.
void CopyPlanPoint(const PlanStop& source, PlanStop* destination);
void CopyPlanPoint(const OwnRoutePoint& source, OwnRoutePoint* destination);

// The first point of the loaded, active own route still open (not
// reached); 0 when every point was reached or no own route is active.
int GetNextUnvisitedPoint(const OwnRoute& own);

}  // namespace nav
