/*
 * Searches a route through a request's waypoints, leg by leg, with one frontier growing from the
 * start and one from the target. Open or OpenOnAccess must succeed first; the outcome stays in
 * openError_, and Run turns a failure into a route carrying that status. Calculate loads the two
 * shared parameter sets and calls SearchLeg for each leg, once per candidate at inner waypoints,
 * passing the costs reached on to the next leg. SearchLeg joins the frontiers where they meet and
 * keeps the cheapest path, and Assemble then links the leg paths backwards from the destination.
 * Parameters, frontiers and progress are members, so one object can run one calculation at a time.
 */
#include "nav/routing/route_search.h"

#include <algorithm>
#include <new>

#include "nav/core/sys_helpers.h"
#include "nav/mapdb/road_view.h"
#include "nav/mapdb/map_layer.h"
#include "nav/routing/open_heap.h"
#include "nav/routing/poi_link_layer.h"
#include "nav/routing/road_network_access.h"
#include "nav/routing/route.h"
#include "nav/routing/route_cost_tables.h"
#include "nav/routing/route_instructions.h"
#include "nav/routing/route_request.h"

namespace nav {

namespace {

bool IsFormatWithClasses(int format) { return format == kFormatDimensions || format == kFormatTimed; }

// Vehicle group of the cost table's per-vehicle factors. The table holds
// two groups; profile values outside the listed ones use group 0.
int VehicleGroup(int format, const MetricVehicleProfile& p) {
    // Class bytes 4 to 7 select group 1 in this format; 3 and 8 already fall back to group 0.
    if (format == kFormatSigns) return p.classByte >= 4 && p.classByte <= 7 ? 1 : 0;
    return 0;
}

// Picks one of the four blocks of level switch settings that FillParams reads: 1 for the flagged
// link penalty, 2 for the class bit 0 penalty, 3 for both and 0 for neither.
int OptionGroup(const RouteRequest& rq) {
    if (rq.flaggedLinkPenalty && rq.classBit0Penalty) return 3;
    if (rq.flaggedLinkPenalty) return 1;
    if (rq.classBit0Penalty) return 2;
    return 0;
}

// Percent of a start link still to drive from the position p.
int32_t StartValue(const LinkRef& link, int32_t p) {
    // For p = 30, a link driven from end to start has 30 percent left and one driven the other way
    // has 70.
    return link.direction() == kDirEndToStart ? p : 100 - p;
}
// Percent of a target link driven up to the position p.
int32_t TargetValue(const LinkRef& link, int32_t p) {
    // The mirror of StartValue: for p = 30, a link driven from start to end has 30 percent behind
    // it and one driven the other way has 70.
    return link.direction() == kDirStartToEnd ? p : 100 - p;
}

// A candidate without a stored value counts as position 0.
int32_t ValueAt(const Waypoint& w, size_t i) { return i < w.values.size() ? w.values[i] : 0; }

}  // namespace

// The paths found for one leg. The vector is sized to the candidate count beforehand, so readers
// must stop at resultCount; failed candidates leave no gap, so a result's position is not its
// candidate's number.
struct RouteSearch::LegResults {
    int32_t resultCount = 0;
    std::vector<LegPath> paths;  // resultCount used
};

RouteSearch::RouteSearch()
    : clock_([] { return GetUnixTime(nullptr); }) {
    paramsForward_.hitLink = LinkRef();
    paramsBackward_.hitLink = LinkRef();
}

RouteSearch::~RouteSearch() { Close(); }

int RouteSearch::Create(MapDb* session, int n, const RouteCostTables* tables, MemArena* arenaA,
                        MemArena* arenaB, std::unique_ptr<RouteSearch>* out) {
    out->reset(new (std::nothrow) RouteSearch());
    if (!*out) return kRouteNoMemory;
    // Each route type has one table for light and one for heavy cost modes, hence twice n. The
    // object stays in out even when opening fails, with the error kept inside it.
    return (*out)->Open(session, 2 * n, tables, arenaA, arenaB);
}

// Gives each direction its own view and access, so that loading a tile for one does not displace
// the tile the other is working on. A failure leaves the parts built so far in place; they go with
// the next Close, which this method also calls first.
int RouteSearch::Open(MapDb* session, int tableCount, const RouteCostTables* tables,
                      MemArena* arenaA, MemArena* arenaB) {
    Close();
    viewForward_.reset(new (std::nothrow) RoadView());
    viewBackward_.reset(new (std::nothrow) RoadView());
    if (!viewForward_ || !viewBackward_) {
        openError_ = kRouteNoMemory;
        return openError_;
    }
    int rc = session ? viewForward_->Open(session, nullptr) : kRouteNoRoute;
    if (rc == 0) rc = viewBackward_->Open(session, nullptr);
    if (rc != 0) {
        openError_ = rc;
        return rc;
    }
    ownedForward_.reset(new (std::nothrow) RoadNetworkAccess(viewForward_.get()));
    ownedBackward_.reset(new (std::nothrow) RoadNetworkAccess(viewBackward_.get()));
    if (!ownedForward_ || !ownedBackward_) {
        openError_ = kRouteNoMemory;
        return openError_;
    }
    const int keepError = OpenOnAccess(ownedForward_.get(), ownedBackward_.get(), tableCount,
                                       tables, arenaA, arenaB);
    return keepError;
}

// Sets up the search on accesses that it only borrows, as it does the cost tables; they must stay
// valid until Close. It does not close an earlier state itself, which Open has already done by the
// time it gets here.
int RouteSearch::OpenOnAccess(RoadAccess* forward, RoadAccess* backward, int tableCount,
                              const RouteCostTables* tables, MemArena* arenaA, MemArena* arenaB) {
    tableCount_ = tableCount;
    costTables_ = tables;
    accessForward_ = forward;
    accessBackward_ = backward;
    frontierForward_.reset(new (std::nothrow) SearchFrontier());
    frontierBackward_.reset(new (std::nothrow) SearchFrontier());
    if (!frontierForward_ || !frontierBackward_ || !forward || !backward) {
        // A missing access is reported ahead of a failed allocation.
        openError_ = !forward || !backward ? kRouteNoRoute : kRouteNoMemory;
        return openError_;
    }
    int rc = frontierForward_->Open(forward, kHeapCapacity, arenaA, arenaB);
    if (rc == 0) rc = frontierBackward_->Open(backward, kHeapCapacity, arenaA, arenaB);
    if (rc == 0 && !tables) rc = kRouteNoRoute;
    openError_ = rc;
    return rc;
}

// Takes things down from user to used: the frontiers work on the accesses, and the accesses on the
// views. Changing the order would leave a part pointing at something already destroyed.
void RouteSearch::Close() {
    if (frontierForward_) frontierForward_->Close();
    if (frontierBackward_) frontierBackward_->Close();
    frontierForward_.reset();
    frontierBackward_.reset();
    accessForward_ = accessBackward_ = nullptr;
    ownedForward_.reset();
    ownedBackward_.reset();
    if (viewForward_) viewForward_->Close();
    if (viewBackward_) viewBackward_->Close();
    viewForward_.reset();
    viewBackward_.reset();
    if (placeLayer_) placeLayer_->Close();
    placeLayer_.reset();
    tileIndex_.reset();  // after the views that share it
    // A closed object thus refuses Run and UseArenas before they reach the frontiers, which are
    // null by now.
    openError_ = kRouteNoRoute;
}

int RouteSearch::UseArenas(int flag) {
    if (openError_ != 0) return openError_;
    // Both tables are switched even if the first one fails, and the first error is the one
    // returned.
    int rc = frontierForward_->nodeTable().UseArena(flag);
    const int rc2 = frontierBackward_ ? frontierBackward_->nodeTable().UseArena(flag) : 0;
    return rc != 0 ? rc : rc2;
}

void RouteSearch::ResetTables() {
    if (frontierForward_) frontierForward_->nodeTable().Reset();
    if (frontierBackward_) frontierBackward_->nodeTable().Reset();
}

int RouteSearch::RunWithArenas(RouteRequest* request, RouteSearchProgress callback,
                               void* argument, Route** out) {
    const int taken = UseArenas(1);
    if (taken != 0) {
        // One table may have switched before the other failed, so both are put back before
        // returning.
        UseArenas(0);
        RoutePtr route(CreateRoute(request));
        if (route) route->status = taken;
        *out = route.release();
        return taken;
    }
    const int rc = Run(request, callback, argument, out);
    UseArenas(0);
    // The finished route keeps its links in vectors of its own, so clearing the node tables does
    // not touch it.
    ResetTables();
    return rc;
}

int RouteSearch::Run(RouteRequest* request, RouteSearchProgress callback, void* argument,
                     Route** out) {
    // The request goes to the route before anything is checked. On an error the caller therefore
    // still receives a route, with the code in its status; the output is null only when the route
    // itself could not be created.
    RoutePtr route(CreateRoute(request));
    *out = nullptr;
    if (!route) return kRouteNoMemory;
    callback_ = callback;
    callbackArgument_ = argument;
    legSearchesRun_ = 0;
    lastLegPathCount_ = 0;
    searchCount_ = 0;
    int rc = openError_;
    // A search opened for places along a route has no backward direction.
    if (rc == 0 && !frontierBackward_) rc = kRouteNoRoute;
    if (rc == 0) rc = request ? Calculate(request, route.get()) : kRouteNoRoute;
    route->status = rc;
    *out = route.release();
    return rc;
}

// Translates one cost table and the request's options into the parameters of one direction.
// Calculate calls it alike for both directions and fills the link lists later, per search. The
// table number must already be checked against tableCount_.
void RouteSearch::FillParams(SearchParams* p, const RouteRequest& rq, int table, int format) const {
    const uint32_t* w = costTables_->Table(table);
    const int t = VehicleGroup(format, rq.vehicleProfile);
    const int m = OptionGroup(rq);
    for (int i = 0; i < 360; ++i) {
        p->costTable[i] = w[kCostFactors + i];
        p->timeTable[i] = w[kCostTimeFactors + i];
    }
    for (int i = 0; i < 12; ++i) p->turnCost[i] = w[kCostTurn + i];
    p->unmarkedFactor = w[kCostUnmarked];
    p->notAllowedStartFactor = w[kCostNotAllowedStart];
    // With a known vehicle class the access exit charge is neutralised, by a factor of 1 and a
    // surcharge of 0. Otherwise the surcharge comes from the same table word as avoidSurcharge.
    if (IsFormatWithClasses(format) && rq.vehicleProfile.classCode != kNoVehicleClass) {
        p->accessExitFactor = 1;
        p->accessExitSurcharge = 0;
    } else {
        p->accessExitFactor = w[kCostAccessExit];
        p->accessExitSurcharge = w[kCostAvoid];
    }
    // A switched-off option uses 1 as its factor and 0 as its surcharge, so the search can apply
    // both without asking.
    p->flaggedLinkFactor = rq.flaggedLinkPenalty ? w[kCostFlaggedLink] : 1;
    p->flaggedArmSurcharge = rq.flaggedLinkPenalty ? w[kCostFlaggedArm] : 0;
    p->classBit0Factor = rq.classBit0Penalty ? w[kCostClassBit0] : 1;
    p->penaltyFactor = w[kCostPenalty];
    p->avoidSurcharge = w[kCostAvoid];
    for (int l = 0; l < 5; ++l) p->levelChangeCost[l] = w[kCostLevelChange + l];
    p->estimateFactor = w[kCostEstimate];
    p->estimateOn = 1;
    // The nine kind factors come from three table ranges, each with one block per vehicle group.
    // Group 1 reads words 394 to 398, then 402 to 404, then 406.
    for (int k = 0; k < 5; ++k) p->kindFactors[k] = w[389 + 5 * t + k];
    for (int k = 0; k < 3; ++k) p->kindFactors[5 + k] = w[399 + 3 * t + k];
    p->kindFactors[8] = w[405 + t];
    // Blocks here are five words apart although four are copied, so group 1 starts at 412. The
    // next range has a spacing of four and starts at 421 for group 1.
    for (int k = 0; k < 4; ++k) p->signFactors[k] = w[407 + 5 * t + k];
    for (int k = 0; k < 4; ++k) p->signKindFactors[k] = w[417 + 4 * t + k];
    if (rq.scaleVehicleFactors) {
        const uint32_t scale = w[kCostVehicleGroup + t];
        // Slots 0 and 8 keep their table values; the scale applies to the seven between them.
        for (int k = 1; k <= 7; ++k) p->kindFactors[k] *= scale;
    }
    // Each option group has seven words: the minimum, the count and five distances. Group 2
    // therefore begins 14 words into the range.
    p->levelSwitchMinimum = static_cast<uint8_t>(w[kCostHierarchy + 7 * m]);
    p->levelSwitchCount = w[kCostHierarchy + 7 * m + 1];
    for (int l = 0; l < 5; ++l) p->levelSwitchDistance[l] = w[kCostHierarchy + 7 * m + 2 + l];
    p->timeScale = w[kCostTimeScale];

    p->costMode = rq.costMode;
    p->departureTime = rq.departureTime;
    p->restrictionLevel = rq.restrictionLevel;
    p->excludedLinks = rq.excludedLinks;
    p->penalisedLinks = rq.penalisedLinks;
    p->refusedFerryBits = rq.refusedFerryBits;
    p->refuseMarkedLinks = rq.refuseMarkedLinks;
    p->junctionKind1Allowed = rq.junctionKind1Allowed;
    p->useTimeRestrictions = rq.useTimeRestrictions;
    p->scaleVehicleFactors = rq.scaleVehicleFactors;
    p->vehicleProfile = rq.vehicleProfile;
    // The request outlives the calculation, so the exemptions are only
    // borrowed here (no reference taken).
    p->exemptions = rq.exemptions;
    // Only the forward direction of a plain two-waypoint request looks for
    // the old route; Calculate sets it there.
    p->rejoinTarget = nullptr;
    p->startLinks.clear();
    p->startValues.clear();
    p->startCosts.clear();
    p->targetLinks.clear();
    p->targetValues.clear();
}

int RouteSearch::CheckMarkedWaypoints(const RouteRequest& rq) {
    // Starts at 1, so the origin may lie on a marked link. Candidates whose tile or index is not
    // available are passed over here.
    for (size_t k = 1; k < rq.waypoints.size(); ++k) {
        for (const LinkRef& c : rq.waypoints[k].candidates) {
            int32_t tileNo = -1;
            if (accessForward_->LoadTile(c.column, c.row, 4, &tileNo) != 0) continue;
            if (c.index() >= accessForward_->LinksLoaded()) continue;
            const RoadNetLevel* level = accessForward_->LevelReader(c.index());
            if (level && level->BitF(c.index())) return kRouteMarkedWaypoint;
        }
    }
    return 0;
}

// Only kRouteCancelled from the callback stops the search; other return values, or having no
// callback, let it go on.
int RouteSearch::ReportProgress(int32_t percent) {
    if (!callback_) return 0;
    return callback_(callbackArgument_, percent) == kRouteCancelled ? kRouteCancelled : 0;
}

// Runs the whole calculation: checks the request, searches the legs in order, then assembles the
// route and fills in its instructions. A leg without any result ends it, since the next leg would
// have nowhere to start.
int RouteSearch::Calculate(RouteRequest* rq, Route* route) {
    const int format = accessForward_->RestrictionFormat();
    const bool heavy = IsHeavyCostMode(rq->costMode);
    // Changes the request itself and must come before FillParams, which chooses the access exit
    // charges by this class code. The instructions made at the end read the same profile.
    if (!heavy && IsFormatWithClasses(format)) rq->vehicleProfile.classCode = kNoVehicleClass;
    // Light tables sit at the route type and heavy ones two further on, so route type 1 uses table
    // 1 or 3.
    const int table = rq->routeType + (heavy ? 2 : 0);
    const int n = rq->waypointCount();
    if (table >= tableCount_ || n < 2) return kRouteNoRoute;
    for (const Waypoint& w : rq->waypoints)
        if (w.candidates.empty()) return kRouteNoRoute;

    FillParams(&paramsForward_, *rq, table, format);
    FillParams(&paramsBackward_, *rq, table, format);
    if (n == 2) paramsForward_.rejoinTarget = rq->rejoin;
    RestrictionHit hitForward{};
    RestrictionHit hitBackward{};
    // A distance of -1 means that no restriction was hit; it is tested after the legs to decide
    // whether there is one to report.
    paramsForward_.hitDistance = paramsBackward_.hitDistance = -1;
    paramsForward_.hit = &hitForward;
    paramsBackward_.hit = &hitBackward;
    progressBase_ = 0;
    searchCount_ = 1;
    // One search for the last leg plus one for each inner candidate. Inner waypoints with 2 and 3
    // candidates give 6 searches, and each then adds 100 / 6 = 16 percent to the progress base.
    for (int k = 1; k + 1 < n; ++k) searchCount_ += rq->waypoints[k].candidateCount();

    int rc = 0;
    std::vector<LegResults> legs;
    if (IsFormatWithClasses(format) && rq->refuseMarkedLinks) rc = CheckMarkedWaypoints(*rq);

    for (int i = 1; rc == 0 && i < n; ++i) {
        const Waypoint& from = rq->waypoints[i - 1];
        const Waypoint& to = rq->waypoints[i];
        std::vector<LinkRef> starts;
        std::vector<int32_t> startValues, startCosts;
        if (i == 1) {
            for (size_t c = 0; c < from.candidates.size(); ++c) {
                starts.push_back(from.candidates[c]);
                startValues.push_back(StartValue(from.candidates[c], ValueAt(from, c)));
            }
        } else {
            const LegResults& prev = legs.back();
            for (int k = 0; k < prev.resultCount; ++k) {
                // A later leg may start only where a result of the previous one ended. The link is
                // matched back to its candidate to recover the position value, and the cost so far
                // goes along as the start cost.
                const LinkRef& last = prev.paths[k].links.back();
                for (size_t c = 0; c < from.candidates.size(); ++c) {
                    if (!LinkRefEqual(from.candidates[c], last)) continue;
                    starts.push_back(last);
                    startValues.push_back(StartValue(last, ValueAt(from, c)));
                    startCosts.push_back(static_cast<int32_t>(prev.paths[k].cost));
                    break;
                }
            }
            // The clock moves on by the first result's time, whichever start the next leg ends up
            // using. That result exists, because a leg without results ends the loop. A departure
            // of 0 stays 0, as it means no time was given.
            const uint32_t legSeconds = static_cast<uint32_t>(prev.paths[0].seconds);
            if (paramsForward_.departureTime != 0) paramsForward_.departureTime += legSeconds;
            if (paramsBackward_.departureTime != 0) paramsBackward_.departureTime += legSeconds;
        }
        // The last leg searches once towards every destination candidate; an
        // inner leg once per via candidate, so that each can start the next.
        const bool lastLeg = i == n - 1;
        const int searches = lastLeg ? 1 : to.candidateCount();
        LegResults leg;
        leg.paths.resize(static_cast<size_t>(to.candidateCount()));
        // This is the code returned if every candidate turns out to lie behind the start and no
        // search runs.
        int lastCode = kRouteNoRoute;
        for (int s = 0; s < searches; ++s) {
            std::vector<LinkRef> targets;
            std::vector<int32_t> targetValues;
            for (size_t c = 0; c < to.candidates.size(); ++c) {
                if (!lastLeg && static_cast<int>(c) != s) continue;
                const int32_t value = TargetValue(to.candidates[c], ValueAt(to, c));
                // A target on a start link in the same direction but behind
                // the start would meet that start at once, as if the car
                // drove backwards along the link: leave it out.
                bool behind = false;
                for (size_t k = 0; k < starts.size(); ++k) {
                    // Percent still to drive from the start plus percent driven at the target. A
                    // start with 30 left and a target at 50 give 80, so the target is behind; a
                    // target at 90 gives 120 and stays. Exactly 100 is the same spot and stays
                    // too.
                    behind |= LinkRefEqual(starts[k], to.candidates[c]) &&
                              startValues[k] + value < 100;
                }
                if (behind) continue;
                targets.push_back(to.candidates[c]);
                targetValues.push_back(value);
            }
            if (targets.empty()) continue;
            paramsForward_.startLinks = starts;
            paramsForward_.startValues = startValues;
            paramsForward_.startCosts = startCosts;
            paramsForward_.targetLinks = targets;
            paramsForward_.targetValues = targetValues;
            // The backward direction begins at the targets and heads for the starts, so links and
            // values change places. The costs of earlier legs go to the forward side alone.
            paramsBackward_.startLinks = targets;
            paramsBackward_.startValues = targetValues;
            paramsBackward_.startCosts.clear();
            paramsBackward_.targetLinks = starts;
            paramsBackward_.targetValues = startValues;

            LegPath path;
            lastCode = SearchLeg(&path);
            ++legSearchesRun_;
            progressBase_ += 100 / searchCount_;
            if (lastCode == kRouteCancelled) break;
            // A failed candidate does not end the leg; the remaining ones can still supply a
            // result.
            if (lastCode != 0) continue;
            if (ReportProgress(progressBase_) == kRouteCancelled) {
                lastCode = kRouteCancelled;
                break;
            }
            // Adds the cost of the earlier legs for the start that this path used, so the cost
            // handed to the next leg counts from the origin. On the first leg startCosts is empty
            // and nothing is added. The seconds stay per leg, since Assemble sums them.
            for (size_t k = 0; k < starts.size() && k < startCosts.size(); ++k) {
                if (LinkRefEqual(starts[k], path.links.front())) {
                    path.cost += static_cast<uint32_t>(startCosts[k]);
                    break;
                }
            }
            leg.paths[static_cast<size_t>(leg.resultCount++)] = std::move(path);
        }
        // Cancelling outranks results already found for this leg. With no result at all, the code
        // of the last search is returned.
        if (lastCode == kRouteCancelled) rc = kRouteCancelled;
        else if (leg.resultCount == 0) rc = lastCode;
        else legs.push_back(std::move(leg));
    }

    // These point at local variables of this call and must not outlive it.
    paramsForward_.hit = paramsBackward_.hit = nullptr;
    paramsForward_.rejoinTarget = nullptr;  // the route now owns the request
    if (rc != 0) {
        const int64_t df = paramsForward_.hitDistance;
        const int64_t db = paramsBackward_.hitDistance;
        if (df != -1 || db != -1) {
            // Reports the hit with the smaller distance, the forward one on a tie. With 500
            // forward and 300 backward the backward hit is taken. It is copied because both
            // originals end with this call; if the copy cannot be allocated, the error code is
            // still returned.
            const bool useForward = df != -1 && (db == -1 || df <= db);
            RestrictionHit* hit = new (std::nothrow) RestrictionHit(useForward ? hitForward : hitBackward);
            route->blockingRestriction = hit;
        }
        return rc;
    }
    Assemble(*rq, legs, route);
    route->instructions.assign(route->links.size(), RouteInstruction());
    RouteSummaryFlags flags;
    rc = InitRouteInstructions(heavy, rq->vehicleProfile, rq->costMode, rq->departureTime, *accessForward_,
                               route->linkCount(), route->links.data(), route->instructions.data(), &flags);
    // The flags are copied before rc is tested, so the route carries them even when the
    // instructions failed.
    route->ferryMask = flags.ferryMask;
    route->featureFlag = flags.featureFlag;
    route->restrictionFlag = flags.restrictionFlag;
    route->restrictionMarkerFlag = flags.restrictionMarkerFlag;
    route->lastFlag = flags.lastFlag;
    if (rc != 0) return rc;
    TrimRouteEnds(route);
    return 0;
}

// Chooses one result per leg and strings them together. The last leg has a single result, and its
// first link tells which result of the leg before it belongs to, and so on back to the origin. It
// needs at least one leg, each with a result.
void RouteSearch::Assemble(const RouteRequest& rq, std::vector<LegResults>& legs, Route* route) {
    const size_t legCount = legs.size();
    std::vector<const LegPath*> chosen(legCount, nullptr);
    chosen[legCount - 1] = &legs[legCount - 1].paths[0];
    // The decrement inside the condition keeps the unsigned counter from wrapping. With three legs
    // the body runs for 1 and then 0.
    for (size_t l = legCount - 1; l-- > 0;) {
        const LinkRef& next = chosen[l + 1]->links.front();
        for (int k = 0; k < legs[l].resultCount; ++k) {
            if (LinkRefEqual(legs[l].paths[k].links.back(), next)) {
                chosen[l] = &legs[l].paths[k];
                break;
            }
        }
        // The next leg only starts from links that end a result of this one.
        if (!chosen[l]) chosen[l] = &legs[l].paths[0];
    }
    route->links.clear();
    route->waypointLinkIndex.assign(static_cast<size_t>(rq.waypointCount()), 0);
    route->travelTime = 0;
    for (size_t l = 0; l < legCount; ++l) {
        route->waypointLinkIndex[l] = static_cast<int32_t>(route->links.size());
        const std::vector<LinkRef>& p = chosen[l]->links;
        // Neighbouring legs share the link at their waypoint, so all but the last leg leave out
        // their final link. Legs of 5 and 4 links give 4 + 4 = 8 links, with waypoint indexes 0, 4
        // and 7.
        const size_t take = l + 1 < legCount ? p.size() - 1 : p.size();
        route->links.insert(route->links.end(), p.begin(), p.begin() + static_cast<ptrdiff_t>(take));
        route->travelTime += static_cast<uint32_t>(chosen[l]->seconds);
    }
    route->waypointLinkIndex[legCount] = route->linkCount() - 1;
}

// Builds the full path through a link reached by both frontiers. Returns the number of links, 0 if
// the joint is refused and the search may go on, or a negative value on an error. The output is
// written only on success.
int RouteSearch::JoinPath(const LinkRef& link, int32_t tileNo, LegPath* out) {
    std::vector<LinkRef> front, back;
    const int n1 = frontierForward_->nodeTable().ExtractPath(link, tileNo, false,
                                                              *accessForward_, &front);
    if (n1 < 0) return n1;
    const int n2 = frontierBackward_->nodeTable().ExtractPath(link, tileNo, true,
                                                               *accessBackward_, &back);
    if (n2 < 0) return n2;
    if (front.empty() || back.empty()) return -1;
    std::vector<LinkRef> joined = std::move(front);
    // Both halves contain the meeting link, so the second copy is dropped. A front of 4 and a back
    // of 3 make 6 links, with the joint at index 3.
    joined.insert(joined.end(), back.begin() + 1, back.end());
    const int n = static_cast<int>(joined.size());
    if (!frontierForward_->CheckJoin(n, joined.data(), n1 - 1, 1)) return 0;
    uint32_t seconds = 0;
    // Cost and time are worked out afresh over the joined links, so SearchLeg compares paths on
    // equal terms.
    out->cost = frontierForward_->PathCost(n, joined.data(), &seconds);
    out->seconds = static_cast<int32_t>(seconds);
    out->links = std::move(joined);
    return n;
}

// Counterpart of JoinPath for a return to the old route, with the same return values. The second
// half is the kept tail of that route instead of the backward frontier's path, so the backward
// table is not read. The rejoin set must still be present.
int RouteSearch::JoinRejoinPath(const LinkRef& link, int32_t tileNo, LegPath* out) {
    std::vector<LinkRef> front;
    const int n1 = frontierForward_->nodeTable().ExtractPath(link, tileNo, false,
                                                              *accessForward_, &front);
    if (n1 < 0) return n1;
    if (front.empty()) return -1;
    // A set link outside the kept tail cannot complete the route; the
    // search goes on as for a refused joint.
    std::vector<LinkRef> tail = frontierForward_->rejoinSet()->TailFrom(link);
    if (tail.empty()) return 0;
    std::vector<LinkRef> joined = std::move(front);
    joined.insert(joined.end(), tail.begin() + 1, tail.end());
    const int n = static_cast<int>(joined.size());
    if (!frontierForward_->CheckJoin(n, joined.data(), n1 - 1, 1)) return 0;
    uint32_t seconds = 0;
    out->cost = frontierForward_->PathCost(n, joined.data(), &seconds);
    out->seconds = static_cast<int32_t>(seconds);
    out->links = std::move(joined);
    return n;
}

// Searches one leg with the parameters Calculate has set, advancing one frontier a step at a time.
// It gathers several different paths, because the first meeting need not give the cheapest one,
// and hands back the path with the lowest cost.
int RouteSearch::SearchLeg(LegPath* out) {
    SearchFrontier& f = *frontierForward_;
    SearchFrontier& b = *frontierBackward_;
    int rc = f.Start(&paramsForward_, true);
    if (rc != 0) return rc;
    rc = b.Start(&paramsBackward_, false);
    if (rc != 0) return rc;

    int errF = 0, errB = 0;
    uint32_t farF = 0, farB = 0;
    // The forward frontier alone looks for the old route until it has
    // covered the rejoin distance without finding it.
    const RejoinTarget* rejoin = f.rejoinSet() ? paramsForward_.rejoinTarget : nullptr;
    std::vector<LegPath> paths;
    int firstJoinError = 0;
    uint32_t firstFoundAt = 0;
    uint32_t stepsSinceReport = 0;
    auto frontierPercent = [](const SearchFrontier& s) -> uint32_t {
        const uint32_t initial = s.initialEstimate();
        // A start within a hundredth of an estimate unit of the target, or
        // an estimate that grew, counts as no progress yet.
        if (initial < 100 || s.bestEstimate() > initial) return 0;
        // An initial estimate of 5000 and a best of 2000 give 3000 / 50 = 60 percent. The test
        // above for values below 100 also keeps this divisor from being zero.
        return (initial - s.bestEstimate()) / (initial / 100);
    };
    // Goes on while at least one side can step and neither has reported kRouteNoRoute. The time
    // limit counts from the first path found, so it does not cut off a search that has found
    // nothing yet.
    while ((errF == 0 || errB == 0) && errF != kRouteNoRoute && errB != kRouteNoRoute &&
           static_cast<int>(paths.size()) < kMaxLegPaths &&
           (paths.empty() || clock_() - firstFoundAt < kLegSearchSeconds)) {
        if (callback_ && ++stepsSinceReport > 1000) {
            stepsSinceReport = 0;
            const uint32_t p = std::min<uint32_t>(frontierPercent(f) + frontierPercent(b), 100);
            // Each search fills its own share of the whole. With a base of 16, six searches and p
            // = 60, the report is 16 + 10 = 26.
            const int32_t percent = progressBase_ + static_cast<int32_t>(p) / searchCount_;
            if (ReportProgress(percent) == kRouteCancelled) return kRouteCancelled;
        }
        // The attempt ends when the forward side stops, or when it reaches the distance limit
        // without a path. Once a path is found the limit no longer matters. After the set is
        // dropped, the normal search from both sides takes over.
        if (rejoin && !(errF == 0 && (!paths.empty() || farF < rejoin->distanceLimit))) {
            rejoin = nullptr;
            f.DropRejoinSet();
        }
        // The side that has come less far steps next, and a tie goes forward: with 400 forward and
        // 250 backward, the backward side steps. If one side has stopped, the other carries on.
        // While rejoin is set, the backward side does not step at all.
        const bool stepForward = rejoin || (errF == 0 && (errB != 0 || farB >= farF));
        SearchFrontier& me = stepForward ? f : b;
        SearchFrontier& other = stepForward ? b : f;
        LinkRef link;
        uint32_t g = 0, d = 0;
        bool met = false;
        const int e = me.Step(&link, &g, &d, &met, &other);
        (stepForward ? errF : errB) = e;
        if (e != 0) continue;
        uint32_t& far = stepForward ? farF : farB;
        far = std::max(far, d);
        if (!met) continue;
        LegPath joined;
        const int j = rejoin ? JoinRejoinPath(link, me.lastTile(), &joined)
                             : JoinPath(link, me.lastTile(), &joined);
        // An error while joining ends the search, but paths collected earlier are still used
        // below.
        if (j < 0) {
            if (firstJoinError == 0) firstJoinError = j;
            break;
        }
        if (j == 0) continue;
        // The frontiers can meet on several links of one path. Without this test, copies of it
        // would use up the kMaxLegPaths places.
        bool duplicate = false;
        for (const LegPath& p : paths)
            duplicate |= p.links.size() == joined.links.size() &&
                         std::equal(p.links.begin(), p.links.end(), joined.links.begin(),
                                    LinkRefEqual);
        if (duplicate) continue;
        if (paths.empty()) firstFoundAt = clock_();
        paths.push_back(std::move(joined));
    }
    lastLegPathCount_ = static_cast<int>(paths.size());
    if (!paths.empty()) {
        size_t best = 0;
        for (size_t i = 1; i < paths.size(); ++i)
            if (paths[i].cost < paths[best].cost) best = i;
        *out = std::move(paths[best]);
        return 0;
    }
    // With no path, an error of the forward side comes first, then one of the backward side. A
    // join error is returned only if neither side ended with kRouteNoRoute.
    if (errF != 0 && errF != kRouteNoRoute) return errF;
    if (errB != 0 && errB != kRouteNoRoute) return errB;
    if (errF != kRouteNoRoute && errB != kRouteNoRoute && firstJoinError != 0)
        return firstJoinError;
    return kRouteNoRoute;
}

}  // namespace nav
