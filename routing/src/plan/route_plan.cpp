/*
 * Plans a trip as a chain of legs, where leg i ends at stop i, and keeps their requests, routes,
 * sums and bounds. Points are snapped to road links, the start gets its travel directions, and
 * PlanLeg builds a request from the two ends of a leg. Finished routes come back through
 * AppendLegRoute or SetLegRoute, which add up length and time. PlanLegs does this shared work,
 * while RoutePlan and OwnRoute feed it from a private copy of a stored entry. Init must run before
 * planning, because the road view comes from the environment it sets.
 */
#include "nav/routing/plan/route_plan.h"

#include <algorithm>

#include "link_words.h"
#include "nav/core/shared_state.h"
#include "nav/core/sys_helpers.h"
#include "nav/mapdb/map_queries.h"
#include "nav/mapdb/road_view.h"
#include "nav/routing/route_cost_tables.h"
#include "nav/userdata/settings.h"

namespace nav {

namespace {

// Positions along a link are percentages, as LinkPercentOfPoint returns them, so an end that has
// not been snapped counts as lying halfway along.
constexpr int32_t kUnmeasured = 50;

// The travel direction shares the 16-bit word with the link index: index 5 driven with direction
// bit 0x8000 becomes 0x8005.
LinkRef Directed(const LinkRef& l, uint16_t dir) {
    return LinkRef{l.column, l.row, static_cast<uint16_t>(l.index() | dir)};
}

}  // namespace

// ---- PlanLegs ------------------------------------------------------------

PlanLegs::PlanLegs(int maxLegs, const RouteCostTables* tables, uint32_t multiplier)
    : maxLegs_(maxLegs), tables_(tables), multiplier_(multiplier) {
    // Nothing below resizes these vectors again, so an index from 0 to maxLegs - 1 is valid in
    // each of them. routes_ has to hold null pointers before ResetLegs runs, because that frees
    // whatever route it finds.
    const size_t n = static_cast<size_t>(maxLegs);
    requests_.resize(n);
    routes_.assign(n, nullptr);
    stopLinks_.assign(n, LinkRef{});
    stopPos_.assign(n, kUnmeasured);
    stopSegments_.assign(n, 0);
    stopMeasured_.assign(n, MapPoint{});
    stopReach_.assign(n, {});
    legBasis_.assign(n, LegBasis{});
    legEnd_.assign(n, LinkRef{});
    legEndKnown_.assign(n, 0);
    legLinks_.assign(n, 0);
    legDistance_.assign(n, 0);
    legTime_.assign(n, 0);
    ResetLegs();
}

// Routes are raw pointers, so the vectors would not free them; ResetLegs sends each leg through
// FreeLeg, which does.
PlanLegs::~PlanLegs() { ResetLegs(); }

// With legsPlanned_ at -1 no leg awaits a route, so one that arrives after a reset is freed by
// AppendLegRoute instead of being stored.
void PlanLegs::ResetLegs() {
    for (int k = 0; k < maxLegs_; ++k) FreeLeg(k);
    startCount_ = 0;
    startLinks_ = {};
    startPos_ = kUnmeasured;
    startSegment_ = 0;
    startMeasured_ = MapPoint{};
    std::fill(stopLinks_.begin(), stopLinks_.end(), LinkRef{});
    std::fill(stopPos_.begin(), stopPos_.end(), kUnmeasured);
    std::fill(stopSegments_.begin(), stopSegments_.end(), 0);
    std::fill(stopMeasured_.begin(), stopMeasured_.end(), MapPoint{});
    startReach_.clear();
    for (auto& reach : stopReach_) reach.clear();
    std::fill(legBasis_.begin(), legBasis_.end(), LegBasis{});
    ClearTotals();
    std::fill(std::begin(box_), std::end(box_), 0);
    legsPlanned_ = -1;
    currentLeg_ = -1;
}

// Relies on requests_ and the route not holding the same request, or it would be freed twice;
// AppendLegRoute and SetLegRoute see to that. A route owned elsewhere is just forgotten. The leg's
// sums stay in the totals, so a caller that drops a counted leg also calls RemoveLegFromTotals.
void PlanLegs::FreeLeg(int leg) {
    const size_t k = static_cast<size_t>(leg);
    requests_[k].reset();
    if (routes_[k] && OwnsRoute(leg)) FreeRoute(routes_[k]);
    routes_[k] = nullptr;
    legEndKnown_[k] = 0;
}

// Copies the last candidate of the last waypoint, so LegEndLink can still answer once the request
// was released or the route taken. A request without candidates leaves the earlier note in place.
void PlanLegs::NoteLegEnd(int leg, const RouteRequest* rq) {
    if (!rq || rq->waypoints.empty() || rq->waypoints.back().candidates.empty()) return;
    const size_t k = static_cast<size_t>(leg);
    legEnd_[k] = rq->waypoints.back().candidates.back();
    legEndKnown_[k] = 1;
}

// The live request is asked first and the copy from NoteLegEnd second. The pointer leads into one
// of these, so it must not be kept across a call that replans, replaces or frees the leg.
const LinkRef* PlanLegs::LegEndLink(int leg) const {
    if (leg < 0 || leg >= maxLegs_) return nullptr;
    const size_t k = static_cast<size_t>(leg);
    if (const RouteRequest* rq = LegRequest(leg)) {
        if (!rq->waypoints.empty() && !rq->waypoints.back().candidates.empty())
            return &rq->waypoints.back().candidates.back();
    }
    return legEndKnown_[k] ? &legEnd_[k] : nullptr;
}

// The bounding box is left alone here; AppendLegRoute starts it afresh because totalLinks_ is 0
// again.
void PlanLegs::ClearTotals() {
    totalLinks_ = 0;
    totalDistance_ = 0;
    totalTime_ = 0;
    std::fill(legLinks_.begin(), legLinks_.end(), 0);
    std::fill(legDistance_.begin(), legDistance_.end(), 0);
    std::fill(legTime_.begin(), legTime_.end(), 0);
}

RouteRequest* PlanLegs::LegRequest(int leg) const {
    if (leg < 0 || leg >= maxLegs_) return nullptr;
    const size_t k = static_cast<size_t>(leg);
    // The separate request wins over the route's, because after replanning the slot can still hold
    // the old route until the new one arrives. Either way the pointer is only lent.
    if (requests_[k]) return requests_[k].get();
    return routes_[k] ? routes_[k]->request.get() : nullptr;
}

// Ownership passes to the caller, who must free the result or hand it on. Null means the leg has
// no separate request, for instance because its route already holds it.
RouteRequest* PlanLegs::ReleaseLegRequest(int leg) {
    if (leg < 0 || leg >= maxLegs_) return nullptr;
    return requests_[static_cast<size_t>(leg)].release();
}

const Route* PlanLegs::LegRoute(int leg) const {
    return leg >= 0 && leg < maxLegs_ ? routes_[static_cast<size_t>(leg)] : nullptr;
}

// Emptying the slot keeps FreeLeg from freeing a route that now belongs to the caller. Sums and
// the noted end link stay, so totals still include the leg.
Route* PlanLegs::TakeLegRoute(int leg) {
    if (leg < 0 || leg >= maxLegs_) return nullptr;
    Route* r = routes_[static_cast<size_t>(leg)];
    routes_[static_cast<size_t>(leg)] = nullptr;
    return r;
}

// The table index is built from packed fields. With classInfo 0x35 and level 2, d is (1 * 5 + 2) *
// 9 + 3 = 66 and k is 2, which picks entry 66 * 4 + 2 = 266.
uint32_t PlanLegs::InstrTravelTime(const RouteInstruction& in) const {
    const uint32_t d = ((in.classInfo & 1u) * 5 + (in.level & 7u)) * 9 + (in.classInfo >> 4);
    const uint32_t k = (in.classInfo >> 1) & 3u;
    const uint32_t factor = tables_ ? tables_->Table(tableChoice_ ? 5 : 4)[d * 4 + k] : 0;
    // The result is in 1/1024 of the unit used for leg times. Length 255 with factor 64 and
    // multiplier 8 gives 256 * 64 / 128 * 8 + 1 = 1025. The final 1 is also what remains for an
    // instruction when there are no tables.
    return ((static_cast<uint32_t>(in.length) + 1) * factor / 128) * multiplier_ + 1;
}

// tableChoice_ must already be set, as InstrTravelTime reads it. Time is summed in 64 bits because
// it is still 1024 times finer than the leg time made from it. With widen the box can grow but
// does not shrink.
void PlanLegs::SumRoute(const Route& route, uint32_t* distance, uint64_t* time, bool widen) {
    *distance = 0;
    *time = 0;
    // Links and instructions are read as pairs, so a surplus in the longer list is ignored.
    const size_t n = std::min(route.links.size(), route.instructions.size());
    for (size_t i = 0; i < n; ++i) {
        *distance += route.instructions[i].length;
        *time += InstrTravelTime(route.instructions[i]);
        if (!widen) continue;
        const LinkRef& l = route.links[i];
        // Box order is least column, least row, greatest column, greatest row.
        box_[0] = std::min(box_[0], l.column);
        box_[1] = std::min(box_[1], l.row);
        box_[2] = std::max(box_[2], l.column);
        box_[3] = std::max(box_[3], l.row);
    }
}

// Takes ownership of the route in any case and stores it in the leg that legsPlanned_ names, then
// moves on to the next. After PlanAll with k = 2, the first two routes therefore land in legs 2
// and 3, so routes must be handed over in leg order.
void PlanLegs::AppendLegRoute(Route* route, int tableChoice) {
    const int k = legsPlanned_;
    if (!route || k < 0 || k >= maxLegs_) {
        // No leg is waiting for a route: the plan does not keep it.
        FreeRoute(route);
        return;
    }
    const size_t leg = static_cast<size_t>(k);
    // A request the caller did not take is the route's own or a spare.
    if (requests_[leg].get() == route->request.get()) (void)requests_[leg].release();
    // Just a spare request is destroyed here. If it was the route's own, release() has already
    // emptied the slot without freeing it.
    requests_[leg].reset();
    if (routes_[leg] && routes_[leg] != route && OwnsRoute(k)) FreeRoute(routes_[leg]);
    routes_[leg] = route;
    // Has to precede SumRoute, which reads it through InstrTravelTime.
    tableChoice_ = tableChoice ? 1 : 0;
    // The first counted link seeds both corners. Starting from the zeros left by ResetLegs would
    // pin the least column and row at 0.
    if (totalLinks_ == 0 && !route->links.empty()) {
        const LinkRef& first = route->links.front();
        box_[0] = box_[2] = first.column;
        box_[1] = box_[3] = first.row;
    }
    uint32_t distance = 0;
    uint64_t time = 0;
    SumRoute(*route, &distance, &time, true);
    legDistance_[leg] = distance;
    // Rounding is done per leg, and the total adds the rounded values: legs of 2500 and 1800 give
    // 2 + 1 = 3, not 4. That way RemoveLegFromTotals can subtract exactly what was added.
    legTime_[leg] = static_cast<uint32_t>(time / 1024);
    legLinks_[leg] = static_cast<uint32_t>(route->links.size());
    totalLinks_ += legLinks_[leg];
    totalDistance_ += distance;
    totalTime_ += legTime_[leg];
    // The route may end on another candidate than the snapped link, so the link really reached
    // replaces it and a later leg planned from this stop leaves from there.
    if (!route->links.empty()) stopLinks_[leg] = route->links.back();
    NoteLegEnd(k, route->request.get());
    ++legsPlanned_;
}

// Puts a route into a given leg without moving legsPlanned_, so it suits a leg that gets a new
// route. When the plan does not own the leg's route, only the sums and the end link are taken from
// it.
void PlanLegs::SetLegRoute(int leg, Route* route, int tableChoice) {
    if (!route || leg < 0 || leg >= maxLegs_) return;
    const size_t k = static_cast<size_t>(leg);
    // The route owns its request.
    if (requests_[k].get() == route->request.get()) (void)requests_[k].release();
    requests_[k].reset();
    if (!OwnsRoute(leg)) {
        // The engine frees the route it drives whenever it replaces it,
        // also from another thread: no pointer to it stays here.
        if (routes_[k] == route) routes_[k] = nullptr;
        SetLegSums(leg, *route, tableChoice);
        return;
    }
    // Handing in the pointer already stored must not free it, hence the comparison.
    if (routes_[k] && routes_[k] != route) FreeRoute(routes_[k]);
    routes_[k] = route;
    SetLegSums(leg, *route, tableChoice);
}

// Old sums are taken out before the new ones go in, so calling this repeatedly for a leg does not
// count it twice. The route is only read and may belong to someone else.
void PlanLegs::SetLegSums(int leg, const Route& route, int tableChoice) {
    if (leg < 0 || leg >= maxLegs_) return;
    const size_t k = static_cast<size_t>(leg);
    RemoveLegFromTotals(leg);
    NoteLegEnd(leg, route.request.get());
    tableChoice_ = tableChoice ? 1 : 0;
    uint32_t distance = 0;
    uint64_t time = 0;
    SumRoute(route, &distance, &time, true);
    legDistance_[k] = distance;
    legTime_[k] = static_cast<uint32_t>(time >> 10);
    legLinks_[k] = static_cast<uint32_t>(route.links.size());
    totalLinks_ += legLinks_[k];
    totalDistance_ += distance;
    totalTime_ += legTime_[k];
}

// The totals are unsigned, so each subtraction is capped at what is there and cannot wrap. Zeroing
// the leg's values makes a second call harmless. The leg index is not checked.
void PlanLegs::RemoveLegFromTotals(int leg) {
    const size_t k = static_cast<size_t>(leg);
    totalLinks_ -= std::min(totalLinks_, legLinks_[k]);
    totalDistance_ -= std::min(totalDistance_, legDistance_[k]);
    totalTime_ -= std::min(totalTime_, legTime_[k]);
    legLinks_[k] = legDistance_[k] = legTime_[k] = 0;
}

// The corners are link columns and rows, not exact road points. A return of 0 means no links are
// counted and the corners carry no meaning. Either pointer may be null.
uint32_t PlanLegs::GetBounds(MapPoint* least, MapPoint* greatest) const {
    if (least) *least = MapPoint{box_[0], box_[1]};
    if (greatest) *greatest = MapPoint{box_[2], box_[3]};
    return totalLinks_;
}

// The steps build on each other: the percentage needs the snapped link, and the measured point
// needs the percentage. A result of 0 from SnapToRoad is success.
bool PlanLegs::SnapPoint(MapPoint p, LinkRef* link, int32_t* position, uint16_t* segment, MapPoint* measured) {
    if (!env_.view || SnapToRoad(*env_.view, p, link) != 0) return false;
    *position = LinkPercentOfPoint(*env_.view, *link, p);
    MeasureAlongLink(*env_.view, *link, *position, segment, measured);
    return true;
}

// Fills just the first start link, still without a settled direction; FixStartCandidates has to
// follow. The wider candidate list is kept for RetryLegWide.
bool PlanLegs::SnapStart(MapPoint p) {
    if (!SnapPoint(p, &startLinks_[0], &startPos_, &startSegment_, &startMeasured_)) return false;
    startReach_ = FindWaypointCandidates(*env_.view, p);
    return true;
}

// The stop number is not checked and must be below maxLegs_.
bool PlanLegs::SnapStop(int i, MapPoint p) {
    const size_t k = static_cast<size_t>(i);
    if (!SnapPoint(p, &stopLinks_[k], &stopPos_[k], &stopSegments_[k], &stopMeasured_[k])) return false;
    stopReach_[k] = FindWaypointCandidates(*env_.view, p);
    return true;
}

// Settles whether the trip may leave in one direction or two. SnapStart must have run before, and
// SnapStop(0) too when haveFirstStop is set, since both positions are compared. With the start at
// 70 and the stop at 20 percent of the same two-way link, the direction is end to start.
bool PlanLegs::FixStartCandidates(bool haveFirstStop) {
    RoadView& view = *env_.view;
    // Held by value, because startLinks_[0] is overwritten below before startLinks_[1] is derived
    // from it.
    const LinkRef start = startLinks_[0];
    // The tile must be loaded before its link attributes can be read, and the index is checked
    // against what was loaded.
    if (view.LoadTile(start.column, start.row) != 0 || start.index() >= view.linksLoaded()) return false;
    const uint16_t oneWay = view.GetLinkOneWay(start.index()) & kDirMask;
    if (oneWay == kDirStartToEnd || oneWay == kDirEndToStart) {
        startLinks_[0] = Directed(start, oneWay);
        startCount_ = 1;
    } else if (oneWay == kDirMask && haveFirstStop && SameLink(stopLinks_[0], start)) {
        // The first stop lies on the start's own road: drive towards it.
        startLinks_[0] = Directed(start, stopPos_[0] < startPos_ ? kDirEndToStart : kDirStartToEnd);
        startCount_ = 1;
    } else {
        startLinks_[0] = Directed(start, kDirStartToEnd);
        startLinks_[1] = Directed(start, kDirEndToStart);
        startCount_ = 2;
    }
    return true;
}

// Without a switched-on and readable profile the form keeps kNoVehicleClass. The format is written
// last so that a copied profile cannot replace the environment's value.
MetricVehicleProfile PlanLegs::VehicleForm() const {
    MetricVehicleProfile form;
    form.classCode = kNoVehicleClass;
    if (env_.state && env_.settings && env_.state->vehicleProfileSwitch.load()) {
        MetricVehicleProfile current;
        if (env_.settings->GetCurrentProfileMetric(&current)) form = current;
    }
    form.format = static_cast<uint8_t>(env_.restrictionFormat);
    return form;
}

// Returns 0 for no known time, which covers a clock not set from GPS as well as a failed read.
uint32_t PlanLegs::DepartureNow() const {
    if (!env_.state || !env_.state->clockSetFromGps.load()) return 0;
    const uint32_t now = GetUnixTime(nullptr);
    return now == kUnixTimeFailed ? 0 : now;
}

void PlanLegs::FinishRequest(RouteRequest* rq, const MetricVehicleProfile& form,
                             const LegOptions& options) const {
    rq->SetVehicleProfile(form);
    const uint8_t costMode = GetVehicleCostMode(form.format, form);
    // Of the option word just bits 12 to 15 are passed on: 0x3A01 becomes 0x3000.
    rq->SetOptions(options.leg[0], options.leg[1], options.leg[2], costMode, 1, DepartureNow(),
                   options.word & 0xF000u, 0, options.plan[0], options.plan[2], options.plan[1]);
}

// Leg i leaves from the trip's start when i equals k and otherwise from stop i - 1, which must
// have been snapped. The old request is dropped first, so after a failure the slot is empty.
bool PlanLegs::PlanLeg(int i, int k, const MetricVehicleProfile& form, const LegOptions& options) {
    const size_t leg = static_cast<size_t>(i);
    requests_[leg].reset();
    RouteRequestPtr rq(RouteRequest::Create());
    if (!rq || !env_.view) return false;
    RoadView& view = *env_.view;
    // Both directions of a link that allows both (0x8000 first), else its
    // one way.
    auto addBoth = [&](const LinkRef& l, int32_t value, bool origin) {
        if (view.LoadTile(l.column, l.row) != 0 || l.index() >= view.linksLoaded()) return false;
        const uint16_t oneWay = view.GetLinkOneWay(l.index()) & kDirMask;
        for (const uint16_t dir : {kDirStartToEnd, kDirEndToStart}) {
            // A one-way link yields a single candidate; a value of 0 is treated like both
            // directions.
            if (oneWay != 0 && oneWay != kDirMask && oneWay != dir) continue;
            if (origin) rq->SetOrigin(Directed(l, dir), value);
            else rq->SetDestination(Directed(l, dir), value);
        }
        return true;
    };
    // FixStartCandidates has already given these links their directions, so they are not expanded
    // again.
    if (i == k) {
        for (int c = 0; c < startCount_; ++c) rq->SetOrigin(startLinks_[static_cast<size_t>(c)], startPos_);
    } else if (!addBoth(stopLinks_[leg - 1], stopPos_[leg - 1], true)) {
        return false;
    }
    if (!addBoth(stopLinks_[leg], stopPos_[leg], false)) return false;
    FinishRequest(rq.get(), form, options);
    NoteLegEnd(i, rq.get());
    requests_[leg] = std::move(rq);
    // Remembered so that RetryLegWide can build the request again after this one has been handed
    // away.
    legBasis_[leg] = LegBasis{true, i == k, false, form, options};
    return true;
}

// Second attempt for a leg, offering all links found near its ends instead of just the snapped
// ones. The wide flag allows this once until PlanLeg plans the leg anew. Leg 0 qualifies only when
// it leaves from the start, as no stop precedes it.
bool PlanLegs::RetryLegWide(int leg) {
    if (leg < 0 || leg >= maxLegs_) return false;
    const size_t k = static_cast<size_t>(leg);
    const LegBasis basis = legBasis_[k];
    if (!basis.planned || basis.wide || (!basis.fromStart && leg == 0)) return false;
    const std::vector<WaypointCandidate>& from = basis.fromStart ? startReach_ : stopReach_[k - 1];
    const std::vector<WaypointCandidate>& to = stopReach_[k];
    // Wider only when an end has a link besides the one it snapped to.
    auto hasOther = [](const std::vector<WaypointCandidate>& reach, const LinkRef& snapped) {
        return std::any_of(reach.begin(), reach.end(),
                           [&](const WaypointCandidate& c) { return !SameLink(c.link, snapped); });
    };
    const LinkRef& fromLink = basis.fromStart ? startLinks_[0] : stopLinks_[k - 1];
    // If neither end offers another link, the request would try the same roads again, so the
    // caller learns at once that widening does not help.
    if (from.empty() || to.empty() || (!hasOther(from, fromLink) && !hasOther(to, stopLinks_[k]))) {
        return false;
    }
    RouteRequestPtr rq(RouteRequest::Create());
    if (!rq) return false;
    for (const WaypointCandidate& c : from) rq->SetOrigin(c.link, c.percent);
    for (const WaypointCandidate& c : to) rq->SetDestination(c.link, c.percent);
    FinishRequest(rq.get(), basis.form, basis.options);
    NoteLegEnd(leg, rq.get());
    requests_[k] = std::move(rq);
    legBasis_[k].wide = true;
    return true;
}

// Builds the requests for legs k to n - 1, with leg k leaving from start, and returns 1, or -1 on
// failure. The number of stops must not exceed maxLegs_.
int PlanLegs::PlanAll(int k, MapPoint start, int n, const std::function<MapPoint(int)>& stopPoint,
                      const std::function<LegOptions(int)>& options) {
    if (!env_.view) return -1;
    if (!SnapStart(start)) return -1;
    for (int i = 0; i < n; ++i)
        if (!SnapStop(i, stopPoint(i))) return -1;
    if (!FixStartCandidates(n > 0)) return -1;
    const MetricVehicleProfile form = VehicleForm();
    for (int i = 0; i < n; ++i) {
        if (i < k) {
            FreeLeg(i);
            continue;
        }
        if (!PlanLeg(i, k, form, options(i))) return -1;
    }
    // Totals start at zero and both counters point to leg k, so the next AppendLegRoute fills that
    // leg and sums from there.
    ClearTotals();
    SetLegsPlanned(k, k);
    return 1;
}

// ---- RoutePlan -----------------------------------------------------------

RoutePlan::RoutePlan(const RouteCostTables* tables, uint32_t multiplier)
    : PlanLegs(kPlanStopSlots, tables, multiplier) {
    Reset();
}

RoutePlan::~RoutePlan() = default;

// Until this has run list_ is null, which the methods using it test for.
void RoutePlan::Init(const PlanEnvironment& env) {
    SetEnvironment(env);
    list_ = std::make_unique<RecentPlanList>(env.store);
    list_->Load();
}

void RoutePlan::Reset() {
    loadedIndex_ = -1;
    entry_.reset();
    name_.clear();
    for (std::u16string& s : stopNames_) s.clear();
    ResetLegs();
}

// Works on a copy, so changes to entry_ reach the stored list only through explicit list calls.
// The copy is complete before entry_ is replaced, so stored may even be the current entry.
void RoutePlan::LoadEntry(int index, const PlanEntry& stored) {
    auto e = std::make_unique<PlanEntry>(stored);
    SetShortName(&e->name, stored.name.units.data(), static_cast<uint32_t>(stored.name.Length()), stored.name.Flag());
    SetShortName(&e->startName, stored.startName.units.data(), static_cast<uint32_t>(stored.startName.Length()),
                 stored.startName.Flag());
    SetPlanText(&e->startText, stored.startText.View());
    for (int k = 0; k < kPlanStopSlots; ++k) CopyPlanPoint(stored.stops[static_cast<size_t>(k)], &e->stops[static_cast<size_t>(k)]);
    // Loops over the stops index the array by this count, so it is capped at the number of slots.
    e->stopCount = std::min<uint8_t>(stored.stopCount, kPlanStopSlots);
    entry_ = std::move(e);
    loadedIndex_ = index;
}

int RoutePlan::LoadAndPlan(int index, const PlanEntry& stored) {
    LoadEntry(index, stored);
    return PlanLegsFrom(0);
}

// Loads the entry without planning it; PlanLegsFrom has to follow before there are requests.
bool RoutePlan::LoadFirstActive() {
    if (!list_) return false;
    for (int i = 0; i < list_->count(); ++i) {
        if (list_->GetPlan(i)->active) {
            LoadEntry(i, *list_->GetPlan(i));
            return true;
        }
    }
    return false;
}

// Leg options belong to the stop the leg ends at, while the rest applies to the whole plan. An
// entry must be loaded.
LegOptions RoutePlan::OptionsOf(int stop) const {
    LegOptions o;
    o.leg = entry_->stops[static_cast<size_t>(stop)].options;
    o.plan = entry_->options;
    o.word = entry_->optionWord;
    return o;
}

int RoutePlan::PlanLegsFrom(int k) {
    if (!entry_) return -1;
    return PlanAll(k, entry_->start, entry_->stopCount,
                   [&](int i) { return entry_->stops[static_cast<size_t>(i)].point; },
                   [&](int i) { return OptionsOf(i); });
}

// Leg k departs when the earlier legs are done: at time 1000000 with leg times 600 and 900, leg 2
// gets 1001500. Legs without a route add 0, so this belongs after their routes have been summed.
void RoutePlan::SetLegDepartureTime(int k) {
    RouteRequest* rq = LegRequest(k);
    if (!rq) return;
    uint32_t t = DepartureNow();
    const int n = entry_ ? entry_->stopCount : 0;
    for (int j = 0; j < k; ++j)
        if (j < n) t += legTime(j);
    rq->SetDepartureTime(t);
}

// Closes leg g and builds a fresh request for the leg after it. The given options apply to this
// request alone and are not written to the entry. Returns -1 if nothing is being driven or no stop
// follows.
int RoutePlan::ReplanFromNextStop(const std::array<uint8_t, 3>& legOptions) {
    const int g = currentLeg();
    if (!entry_ || g < 0 || g + 1 >= entry_->stopCount) return -1;
    entry_->stops[static_cast<size_t>(g)].state = kStopReached;
    if (list_ && loadedIndex_ >= 0) list_->SetStopState(loadedIndex_, g, kStopReached, 1);
    // Leg g is installed in the engine, which owns it now; a request the
    // plan still holds for it was never sent and goes here.
    (void)TakeLegRoute(g);
    RouteRequest::Free(ReleaseLegRequest(g));
    // Sums go out separately because FreeLeg does not touch them; otherwise the new route would be
    // added on top of the old.
    RemoveLegFromTotals(g + 1);
    FreeLeg(g + 1);
    LegOptions options = OptionsOf(g + 1);
    options.leg = legOptions;
    // The next leg leaves from the stop just reached; first leg 0 keeps the
    // plan's start out of it.
    if (!PlanLeg(g + 1, 0, VehicleForm(), options)) return -1;
    // Makes g + 1 both the current leg and the one AppendLegRoute fills next.
    SetLegsPlanned(g + 1, g + 1);
    return 1;
}

const LinkRef* RoutePlan::GetFinalLink() const {
    if (!entry_ || entry_->stopCount == 0) return nullptr;
    return LegEndLink(entry_->stopCount - 1);
}

// Null units give an empty name, and a longer one is cut to kMaxNameUnits.
void RoutePlan::SetName(const char16_t* units, size_t count) {
    name_.assign(units ? units : u"", units ? std::min(count, kMaxNameUnits) : 0);
}

void RoutePlan::SetStopName(int stop, const char16_t* units, size_t count) {
    if (stop < 0 || stop >= kPlanStopSlots) return;
    stopNames_[static_cast<size_t>(stop)].assign(units ? units : u"", units ? std::min(count, kMaxNameUnits) : 0);
}

// The stored entry is switched off first, because Reset clears the index needed to find it.
void RoutePlan::Finish() {
    if (list_ && loadedIndex_ >= 0) list_->Deactivate(loadedIndex_);
    Reset();
}

// ---- OwnRoute ------------------------------------------------------------

OwnRoute::OwnRoute(const RouteCostTables* tables, uint32_t multiplier)
    : PlanLegs(kOwnRoutePointSlots, tables, multiplier) {
    Reset();
}

OwnRoute::~OwnRoute() = default;

void OwnRoute::Init(const PlanEnvironment& env) {
    SetEnvironment(env);
    list_ = std::make_unique<OwnRouteList>(env.store);
    list_->Load();
}

void OwnRoute::Reset() {
    loadedIndex_ = -1;
    entry_.reset();
    ResetLegs();
}

// As in RoutePlan, the copy is finished before the old entry goes, and the count is capped to the
// array.
void OwnRoute::LoadEntry(int index, const OwnRouteEntry& stored) {
    auto e = std::make_unique<OwnRouteEntry>(stored);
    SetPlanText(&e->startText, stored.startText.View());
    for (int k = 0; k < kOwnRoutePointSlots; ++k)
        CopyPlanPoint(stored.points[static_cast<size_t>(k)], &e->points[static_cast<size_t>(k)]);
    e->pointCount = std::min<uint8_t>(stored.pointCount, kOwnRoutePointSlots);
    entry_ = std::move(e);
    loadedIndex_ = index;
}

int OwnRoute::LoadAndPlan(int index, const OwnRouteEntry& stored) {
    LoadEntry(index, stored);
    return PlanLegsFrom(0);
}

bool OwnRoute::LoadFirstActive() {
    if (!list_) return false;
    for (int i = 0; i < list_->count(); ++i) {
        if (list_->GetRoute(i)->active) {
            LoadEntry(i, *list_->GetRoute(i));
            return true;
        }
    }
    return false;
}

// One set of options serves all legs here, unlike RoutePlan, where they vary by stop.
LegOptions OwnRoute::Options() const {
    LegOptions o;
    o.leg = entry_->options;
    o.plan = entry_->flags;
    o.word = entry_->optionWord;
    return o;
}

int OwnRoute::PlanLegsFrom(int k) {
    if (!entry_) return -1;
    return PlanAll(k, entry_->start, entry_->pointCount,
                   [&](int i) { return entry_->points[static_cast<size_t>(i)].point; },
                   [&](int) { return Options(); });
}

const LinkRef* OwnRoute::GetFinalLink() const {
    if (!entry_ || entry_->pointCount == 0) return nullptr;
    return LegEndLink(entry_->pointCount - 1);
}

// Before the first leg is driven currentLeg() is -1, so an entry with a single point already
// counts as having a next leg.
bool OwnRoute::HasNextLeg() const { return entry_ && currentLeg() + 1 < entry_->pointCount; }

bool OwnRoute::HasUnplannedLeg() const { return entry_ && legsPlanned() < entry_->pointCount; }

// Marks the current point as reached and hands the next leg's route to the caller, who then owns
// it. The return value is 1 even if that route has not arrived, so *nextRoute must be tested as
// well.
int OwnRoute::AdvanceToNextPoint(Route** nextRoute) {
    *nextRoute = nullptr;
    const int g = currentLeg();
    if (!entry_ || g < 0 || g + 1 >= entry_->pointCount) return -1;
    entry_->points[static_cast<size_t>(g)].state = kStopReached;
    if (list_ && loadedIndex_ >= 0) list_->SetPointState(loadedIndex_, g, kStopReached, 1);
    // Leg g is installed in the engine, which owns it now.
    (void)TakeLegRoute(g);
    *nextRoute = TakeLegRoute(g + 1);
    // The counter does not go back: with three routes in hand and g = 0 it stays at 3, so later
    // arrivals still go to the right leg.
    SetLegsPlanned(std::max(legsPlanned(), g + 1), g + 1);
    return 1;
}

void OwnRoute::SetStartName(const char16_t* units, size_t count) {
    if (!entry_) return;
    SetShortName(&entry_->startName, units, static_cast<uint32_t>(count), 0);
}

void OwnRoute::SetPointName(int point, const char16_t* units, size_t count) {
    if (!entry_ || point < 0 || point >= kOwnRoutePointSlots) return;
    SetShortName(&entry_->points[static_cast<size_t>(point)].name, units, static_cast<uint32_t>(count), 0);
}

// Starts an entry without points; AppendPoint adds them one by one. The old entry is replaced
// last, so name and text may refer to it.
void OwnRoute::BeginNew(MapPoint start, int32_t value, const ShortName& name, std::string_view text) {
    ResetLegs();
    auto e = std::make_unique<OwnRouteEntry>();
    e->start = start;
    e->startValue = value;
    SetShortName(&e->startName, name.units.data(), static_cast<uint32_t>(name.Length()), name.Flag());
    SetPlanText(&e->startText, text);
    entry_ = std::move(e);
}

// The point is counted before planning, because PlanLastLeg finds it through pointCount. It begins
// as open whatever state the caller's point had.
int OwnRoute::AppendPoint(const OwnRoutePoint& point) {
    if (!entry_ || entry_->pointCount >= kOwnRoutePointSlots) return -1;
    OwnRoutePoint& p = entry_->points[entry_->pointCount];
    CopyPlanPoint(point, &p);
    p.state = kStopOpen;
    ++entry_->pointCount;
    return PlanLastLeg();
}

// Only the first point needs the start snapped and its directions fixed, and that after SnapStop,
// since the first stop can decide the direction. Later legs leave from the previous stop's stored
// link. The counters are set just once, as AppendLegRoute then counts on by itself.
int OwnRoute::PlanLastLeg() {
    const int n = entry_->pointCount;
    const bool first = n == 1;
    if (first && !SnapStart(entry_->start)) return -1;
    if (!SnapStop(n - 1, entry_->points[static_cast<size_t>(n - 1)].point)) return -1;
    if (first && !FixStartCandidates(true)) return -1;
    if (!PlanLeg(n - 1, 0, VehicleForm(), Options())) return -1;
    if (first) SetLegsPlanned(0, 0);
    return 1;
}

// Returns 0 if there is no point to remove. With three points, leg 2 goes; if its route was
// already counted, its sums are taken out and the counters step back to 2, so a point appended
// next uses that leg again.
int OwnRoute::RemoveLastPoint() {
    if (!entry_) return -1;
    if (entry_->pointCount == 0) return 0;
    const int last = --entry_->pointCount;
    entry_->points[static_cast<size_t>(last)] = OwnRoutePoint{};
    if (legsPlanned() > last) {
        RemoveLegFromTotals(last);
        SetLegsPlanned(last, std::min(currentLeg(), last));
    }
    FreeLeg(last);
    return 1;
}

void OwnRoute::Finish() {
    if (list_ && loadedIndex_ >= 0) list_->Deactivate(loadedIndex_);
    Reset();
}

// ---- Points --------------------------------------------------------------

namespace {

// Copies the fields both point types share. Others, such as a stop's options, are not touched; in
// LoadEntry they come over with the copy of the whole entry.
template <typename Point>
void CopyPoint(const Point& source, Point* destination) {
    destination->point = source.point;
    destination->value = source.value;
    destination->state = source.state;
    destination->extra = source.extra;
    SetShortName(&destination->name, source.name.units.data(), static_cast<uint32_t>(source.name.Length()),
                 source.name.Flag());
    SetPlanText(&destination->text, source.text.View());
}

}  // namespace

void CopyPlanPoint(const PlanStop& source, PlanStop* destination) { CopyPoint(source, destination); }
void CopyPlanPoint(const OwnRoutePoint& source, OwnRoutePoint* destination) { CopyPoint(source, destination); }

// Gives the first open point: states reached, open, open yield 1. The result 0 also stands for no
// entry, an inactive one or no open point, so it does not prove that point 0 is open.
int GetNextUnvisitedPoint(const OwnRoute& own) {
    const OwnRouteEntry* e = own.entry();
    if (e == nullptr || e->active == 0) return 0;
    const int n = std::min<int>(e->pointCount, kOwnRoutePointSlots);
    for (int k = 0; k < n; ++k)
        if (e->points[static_cast<size_t>(k)].state == kStopOpen) return k;
    return 0;
}

}  // namespace nav
