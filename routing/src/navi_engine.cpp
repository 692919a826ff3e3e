/*
 * Runs route guidance: a tracking thread takes position fixes, feeds them to a guidance state and
 * publishes the result as a status that other threads copy. Routes are owned here and lent out
 * through counted holds, and a route is freed only once the holds of other threads are gone. Locks
 * nest in one order: the change lock, then the route lock, then the lock of the run loop. Guidance
 * must be stopped before its state is set up for another route. Snapshots use a second guidance
 * state, while the demo drive borrows the first one with tracking stopped.
 */
#include "nav/routing/navi_engine.h"

#include <algorithm>
#include <cmath>

#include "nav/core/cond_var.h"
#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/guidance_info.h"
#include "nav/mapdb/link_names.h"
#include "nav/mapdb/link_places.h"
#include "nav/mapdb/map_header.h"
#include "nav/mapdb/map_layer.h"
#include "nav/mapdb/road_view.h"
#include "nav/positioning/gps_receiver.h"

namespace nav {

namespace {

// Route holds taken by the calling thread (one engine exists).
thread_local int tRouteHolds = 0;

constexpr int32_t kSnapshotSpeed = 100000;
constexpr int32_t kDemoSpeed = 100000;

// Metres between two points on a transverse Mercator grid about the first.
double GridMetres(MapPoint a, MapPoint b, int32_t* heading) {
    double lon0, lat0, lon1, lat1;
    MapToDegrees(a, &lon0, &lat0);
    MapToDegrees(b, &lon1, &lat1);
    double e1 = 0, n1 = 0, e0 = 0, n0 = 0;
    TransverseMercator(lon0, lat0, lon0, lat0, &e0, &n0);
    TransverseMercator(lon1, lat1, lon0, lat0, &e1, &n1);
    // The angle from atan2 runs anticlockwise from east; taking it from a quarter turn gives
    // degrees clockwise from north. Due east gives about 90 and due south about 180, but
    // north-west gives about -45, which is why the demo drive normalises the value before using
    // it.
    if (heading) *heading = static_cast<int32_t>((M_PI / 2 - std::atan2(n1 - n0, e1 - e0)) * 57.29577951308232);
    return std::hypot(e1 - e0, n1 - n0);
}

}  // namespace

// One full set of map readers. The engine keeps two, one for the guidance state and the demo drive
// and one for snapshots and instruction texts, so that a screen asking on its own thread does not
// share readers with the tracking thread.
struct NaviEngine::Readers {
    RoadView roads;
    TileIndex tileIndex;
    LinkPlaceLayer places;
    PlaceTable placeTable;
    LinkNameLayer names;
    RoadNameLayer roadNames;
    LinkRefLayer refs;
    NaviAuxTable aux;
    GuidanceInfoLayer guidance;
    bool roadsOpen = false;
    const MapHeader* header = nullptr;

    // Opens each layer even after a failure and returns the first error, or 0. The tile index has
    // to come before the layers that are given its address.
    int Open(MapDb* db) {
        header = GetMapHeader(db);
        int first = 0;
        auto keep = [&first](int err) {
            if (first == 0) first = err;
        };
        const int r = roads.Open(db);
        // Kept apart from the common result because Make and DemoBuildLink need to know about the
        // roads alone: a failure in another layer must not switch them off.
        roadsOpen = r == 0;
        keep(r);
        keep(tileIndex.Open(db));
        keep(places.Open(&tileIndex, db, 1));
        keep(placeTable.Open(db));
        keep(names.Open(&tileIndex, db));
        keep(roadNames.Open(db));
        keep(refs.Open(&tileIndex, db));
        keep(aux.Open(db));
        keep(guidance.Open(&tileIndex, db));
        return first;
    }
    // Closes in the reverse order of Open, so the layers that were given the tile index are closed
    // before the index itself.
    void Close() {
        guidance.Close();
        aux.Close();
        refs.Close();
        roadNames.Close();
        names.Close();
        placeTable.Close();
        places.Close();
        tileIndex.Close();
        roads.Close();
        header = nullptr;
    }
    // The result holds plain pointers into this object, so the object must outlive whatever is
    // given them. The roads are passed as null if they did not open; the other layers are passed
    // whether or not they opened.
    GuideReaders Make() {
        GuideReaders r;
        r.text.roads = roadsOpen ? &roads : nullptr;
        r.text.guidance = &guidance;
        r.text.linkNames = &names;
        r.text.roadNames = &roadNames;
        r.text.linkRefs = &refs;
        r.text.header = header;
        r.places = &places;
        r.placeTable = &placeTable;
        r.aux = &aux;
        return r;
    }
};

// ---- RouteHold ----

RouteHold::RouteHold(NaviEngine& engine) : engine_(&engine) {
    route_ = engine.GetCurrentRoute(&box_);
    if (!route_) engine_ = nullptr;
}

// The hold passes to the new object and the source is emptied, so it is given back once. The count
// per thread does not move along: give a hold back on the thread that took it, or that thread goes
// on counting as a holder.
RouteHold::RouteHold(RouteHold&& other) noexcept
    : engine_(other.engine_), route_(other.route_), box_(other.box_) {
    other.engine_ = nullptr;
    other.route_ = nullptr;
}

RouteHold& RouteHold::operator=(RouteHold&& other) noexcept {
    // Without this test, assigning an object to itself would give back its hold and then carry on
    // with an empty one.
    if (this != &other) {
        Release();
        engine_ = other.engine_;
        route_ = other.route_;
        box_ = other.box_;
        other.engine_ = nullptr;
        other.route_ = nullptr;
    }
    return *this;
}

void RouteHold::Release() {
    if (engine_) engine_->ReleaseRoute();
    engine_ = nullptr;
    route_ = nullptr;
}

// ---- The engine ----

NaviEngine::NaviEngine() : routeCond_(std::make_unique<CondVar>()) {}

NaviEngine::~NaviEngine() {
    // The tracking thread must end first, since it uses the guidance state, the route and the
    // readers that are taken down after it.
    loop_.Stop();
    {
        std::lock_guard<platform::CriticalSection> r(routeLock_);
        alternative_.reset();
        route_.reset();
    }
    if (readers_) readers_->Close();
    if (snapshotReaders_) snapshotReaders_->Close();
}

// Builds both guidance states and starts the tracking thread. Without a session the readers exist
// but stay unopened and the result is 0. With one, the result is the first error of the tracking
// readers alone.
int NaviEngine::Open(bool simpleMode, MapDb* session, const RouteCostTables* tables, double multiplier) {
    simple_ = simpleMode;
    tables_ = tables;
    multiplier_ = static_cast<uint32_t>(multiplier);
    readers_ = std::make_unique<Readers>();
    snapshotReaders_ = std::make_unique<Readers>();
    int rc = 0;
    if (session) {
        rc = readers_->Open(session);
        snapshotReaders_->Open(session);
    }
    guide_ = std::make_unique<GuideState>(simpleMode);
    // Takes up a player that was set before Open; a later one is passed on by SetVoicePlayer.
    guide_->SetPromptSink(player_);
    guide_->SetCostTables(0, tables, multiplier_);
    guide_->SetTexts(&MapGuideTexts());
    snapshotGuide_ = std::make_unique<GuideState>(simpleMode);
    snapshotGuide_->SetCostTables(0, tables, multiplier_);
    snapshotGuide_->SetTexts(&MapGuideTexts());
    // A snapshot feeds a single fix into a freshly initialised state, so the test for standing
    // still is switched off for it.
    snapshotGuide_->SetStandStillTest(false);
    estimate_ = std::make_unique<RouteEstimate>();
    estimate_->SetCostTables(0, tables, multiplier_);
    // Started last, because the thread uses the guidance state and the readers created above.
    loop_.Start([this] { ThreadProc(); });
    return rc;
}

void NaviEngine::SetPositionEvent(const PositionEvent& event) {
    auto hold = loop_.Take();
    event_ = event;
}

void NaviEngine::SetEventSink(PositionEventSink* sink) {
    auto hold = loop_.Take();
    sink_ = sink;
}

void NaviEngine::SetVoicePlayer(PromptSink* player) {
    StopGuidanceKeeping([&] {
        player_ = player;
        if (guide_) guide_->SetPromptSink(player);
    });
}

// A receiver and a fix source exclude each other: setting either one clears the other, so NextFix
// has one place to ask. The sequence starts again at 0 for the new receiver.
void NaviEngine::SetGpsSource(GpsReceiver* receiver) {
    StopGuidanceKeeping([&] {
        receiver_ = receiver;
        source_ = nullptr;
        receiverSequence_ = 0;
    });
}

void NaviEngine::SetFixSource(FixSource* source) {
    StopGuidanceKeeping([&] {
        source_ = source;
        receiver_ = nullptr;
    });
}

void NaviEngine::SetRouteListener(RouteListener* listener) { listener_ = listener; }

// Before Open there is no guidance state and these values are not stored in the engine, so the
// call has an effect only after Open.
void NaviEngine::SetLanguageAndUnits(int32_t language, int32_t units, bool roadNumbers) {
    StopGuidanceKeeping([&] {
        if (guide_) guide_->SetLanguageAndUnits(language, units, roadNumbers);
    });
}

void NaviEngine::SetStartPrompt(bool on) {
    StopGuidanceKeeping([&] {
        if (guide_) guide_->SetStartPromptSwitch(on);
    });
}

void NaviEngine::SetPromptPrefix(bool on) {
    StopGuidanceKeeping([&] {
        if (guide_) guide_->SetPrefixSwitch(on);
    });
}

void NaviEngine::SetArrivalMode(bool on) {
    StopGuidanceKeeping([&] {
        arrivalMode_ = on;
        if (guide_) guide_->SetArrivalMode(on);
    });
}

void NaviEngine::SetTextLanguage(int32_t mapLanguage) {
    StopGuidanceKeeping([&] {
        textOptions_.textLanguage = mapLanguage;
        if (guide_) guide_->SetTextOptions(textOptions_);
    });
}

void NaviEngine::SetArrivalPrompt(bool on) {
    StopGuidanceKeeping([&] {
        if (guide_) guide_->SetArrivalPromptSwitch(on);
    });
}

int32_t NaviEngine::runState() { return loop_.ReadState(); }

// Does nothing without a route. A run in progress is stopped first, so the tracking loop begins
// again with fresh local state.
void NaviEngine::StartGuidance() {
    if (!HasRoute()) return;
    StopGuidance();
    auto hold = loop_.Take();
    loop_.SetState(kRunRequested);
}

// Asks the tracking thread to stop and returns once it has answered with the idle state. It must
// not be called on the tracking thread, for instance from within the event sink, because that
// thread would then wait for an answer only it can give.
void NaviEngine::StopGuidance() {
    auto hold = loop_.Take();
    if (loop_.state() == kRunIdle || loop_.stopping() || !loop_.running()) return;
    loop_.SetState(kRunCancel);
    loop_.Wait(hold, [&] { return loop_.state() == kRunIdle || loop_.stopping(); });
}

// A start that has been requested but not yet taken up by the thread still counts as not guiding.
bool NaviEngine::IsGuiding() {
    const bool route = HasRoute();
    return route && loop_.ReadState() == kRunRunning;
}

// ---- The tracking thread ----

void NaviEngine::ThreadProc() {
    auto hold = loop_.Take();
    while (!loop_.stopping()) {
        // Idle: any request other than a start (a stop while idle) is
        // answered with 0, which wakes its waiter.
        while (loop_.state() != kRunRequested) {
            if (loop_.stopping()) return;
            if (loop_.state() != kRunIdle) loop_.SetState(kRunIdle);
            loop_.Wait(hold, [&] { return loop_.state() != kRunIdle; });
        }
        // Set under the same lock under which the request was seen, so a cancel cannot slip in
        // between and be overwritten. The lock is then dropped for the whole run, as TrackLoop
        // takes it only for short steps.
        loop_.SetState(kRunRunning);
        hold.unlock();
        TrackLoop();
        hold.lock();
    }
}

// Returns a positive value for a fix, 0 if none came within the slice and a negative value on
// failure or if nothing is connected. The wait is kept to one slice so that TrackLoop gets back to
// the run state soon.
int NaviEngine::NextFix(GpsFix* fix) {
    if (source_) {
        int sun = 0;
        return source_->NextFix(fix, &sun, kFixWaitMs);
    }
    if (receiver_) return receiver_->WaitFix(0, fix, &receiverSequence_, kFixWaitMs);
    return -1;
}

// The sink and the event are copied under the lock but called without it, so a slow sink does not
// hold up threads that want the status. The pass is counted even when no sink is set.
void NaviEngine::Post() {
    PositionEventSink* sink;
    PositionEvent event;
    {
        auto hold = loop_.Take();
        sink = sink_;
        event = event_;
    }
    passes_.fetch_add(1);
    if (sink) sink->PostPositionEvent(event);
}

// Copies the next manoeuvres, the marked place and the lanes into a status. The guidance state
// gives distances without the rest of the current link, so that is added here: 300 m with 50 m
// left on the link is reported as 350 m.
void NaviEngine::CopyGuidance(RouteStatus* s, GuideState& g, int32_t remainingOnLink) {
    const bool arrivedMode = arrivalMode_ && g.phase() == kPhaseArrived;
    s->manoeuvreCount = std::min(g.manoeuvreCount(), 2);
    if (g.manoeuvreCount() > 0) {
        s->manoeuvres[0] = g.manoeuvre(0);
        s->manoeuvres[1] = g.manoeuvre(1);
        // Once arrived in arrival mode the distance is fixed at 0, so what is left of the last
        // link does not show as a distance still to go.
        s->manoeuvres[0].distance = arrivedMode ? 0 : g.manoeuvre(0).distance + remainingOnLink;
    }
    if (arrivedMode) {
        s->markedDistance = 0;
        s->markedFound = static_cast<uint8_t>(g.markedFound());
    } else {
        // A place already passed can give a negative sum, such as -80 plus 50, and is reported as
        // 0. The found flag is tested again afterwards, because adding the rest of the link can
        // push the place beyond the look-ahead limit.
        s->markedDistance = std::max(0, g.markedDistance() + remainingOnLink);
        s->markedFound = static_cast<uint8_t>(g.markedFound() && s->markedDistance <= GuideState::kMarkedLookaheadM);
    }
    s->lanes = g.lanes();
    s->lanes.distance = g.lanes().distance + remainingOnLink;
    s->junctionView = g.signpostInfo().valid;
}

// Besides the given status it writes the signpost and the lane flag of the engine, which other
// threads read, so the caller must hold the loop lock.
void NaviEngine::FillOnRoute(RouteStatus* s, GuideState& g) {
    const RouteTracker& t = g.tracker();
    s->routeMatch = 1;
    s->x = t.matchedPoint().x;
    s->y = t.matchedPoint().y;
    s->headingState = 2;
    s->heading = t.routeHeading();
    s->onRoute = 1;
    s->currentLinkIndex = t.currentLink();
    // The index is checked against the route of the guidance state, so with no route or a stale
    // index the previous link is left in place.
    if (g.route() && t.currentLink() >= 0 && t.currentLink() < g.route()->linkCount())
        s->currentLink = g.route()->links[static_cast<size_t>(t.currentLink())];
    s->shapeSegment = t.segment();
    s->remainingOnLink = t.remaining();
    s->distanceFromRoute = t.distance();
    s->phase = g.phase();
    s->remainingDistance = g.GetRemainingDistance();
    s->remainingTime = g.GetRemainingTime();
    CopyGuidance(s, g, t.remaining());
    // The first manoeuvre cannot lie beyond the destination. If it comes to 350 m while 340 m
    // remain in all, 340 is shown; a distance of 0 is left as it is.
    if (s->manoeuvreCount > 0 && s->manoeuvres[0].distance > 0 &&
        s->manoeuvres[0].distance > s->remainingDistance)
        s->manoeuvres[0].distance = s->remainingDistance;
    signpost_ = g.signpostInfo();
    laneFlag_ = g.lanes().motorway;
}

// Handles one fix per pass until the run state asks for a stop or a new start. The locals live for
// one run, so a restart forgets the last good position and any dead reckoning in progress. Fixes
// are matched without the loop lock, which is taken only to look at the run state and to write the
// status.
void NaviEngine::TrackLoop() {
    MapPoint lastValid;
    bool haveLastValid = false;
    bool drStarted = false;
    bool noStretch = false;
    int32_t steady = 0;
    int32_t previousHeading = 0;
    // Judges from successive headings whether the direction can be relied on. The difference wraps
    // around north: 350 then 5 differ by 345, which counts as steady. Headings 10, 12, 8, 11 give
    // 1, 1, 1, 2; the counter then goes back to 1, so the next 2 comes three steady headings
    // later. A jump starts the count again.
    auto steadyRule = [&](int32_t heading) -> uint8_t {
        const int32_t diff = std::abs(heading - previousHeading);
        const bool isSteady = diff < 20 || diff > 340;
        steady = (steady == 0 || !isSteady) ? 1 : steady + 1;
        uint8_t state = 1;
        if (steady > 3) {
            state = 2;
            steady = 1;
        }
        previousHeading = heading;
        return state;
    };
    GuideState& g = *guide_;
    for (;;) {
        {
            auto hold = loop_.Take();
            const int32_t s = loop_.state();
            // A new request ends this run too. The state stays as requested, so ThreadProc starts
            // the next run at once without passing through idle.
            if (s == kRunQuit || s == kRunCancel || s == kRunRequested) return;
        }
        GpsFix fix;
        const int got = NextFix(&fix);
        if (got <= 0) {
            // Nothing within the slice: look at the run state again. An
            // ended source is waited on in the same slices.
            if (got < 0) {
                auto hold = loop_.Take();
                // A failing source may return at once, and without this wait the loop would spin.
                // A change of the run state ends the wait early.
                loop_.WaitFor(hold, kFixWaitMs, [&] { return loop_.state() != kRunRunning; });
            }
            continue;
        }
        if (!fix.valid) {
            bool filled = false;
            // Dead reckoning is started once per outage. The flag stays set after the reckoning
            // ends, so it is not started again before a good fix is accepted, and a failed search
            // for a stretch is remembered so that it is not repeated on each bad fix.
            if (!g.deadReckoning() && !drStarted) {
                if (!noStretch) {
                    if (g.FindMarkedStretch()) {
                        g.StartDeadReckoning();
                        drStarted = true;
                    } else {
                        noStretch = true;
                    }
                }
            }
            if (g.deadReckoning()) {
                if (!g.StepDeadReckoning()) {
                    g.StopDeadReckoning();
                } else {
                    steady = 0;
                    auto hold = loop_.Take();
                    status_.fix = fix;
                    // The position comes from dead reckoning, so the fix is marked valid although
                    // the receiver had none.
                    status_.fix.valid = 1;
                    FillOnRoute(&status_, g);
                    filled = true;
                }
            }
            // Without dead reckoning only the fix is replaced; the last matched position and the
            // guidance stay in the status.
            if (!filled) {
                auto hold = loop_.Take();
                status_.fix = fix;
            }
            Post();
            continue;
        }
        noStretch = false;
        MapPoint p;
        DegreesToMap(fix.longitude, fix.latitude, &p);
        if (drStarted) {
            // After dead reckoning has started, fixes close to the last good one are dropped
            // without touching the status or posting an event. The last good position does not
            // move meanwhile, so the distance keeps being measured from where reception was lost.
            if (haveLastValid && GridMetres(lastValid, p, nullptr) < kDeadReckoningResumeM) continue;
            drStarted = false;
        }
        // The tracker must leave dead reckoning before it is given a real position.
        if (g.deadReckoning()) g.StopDeadReckoning();
        lastValid = p;
        haveLastValid = true;
        g.OnFix(p, fix.course, fix.speedMph);
        const int32_t state = g.tracker().state();
        {
            auto hold = loop_.Take();
            if (state == kLocateOn) {
                steady = 0;
                status_.fix = fix;
                FillOnRoute(&status_, g);
            } else if (state != kLocateHolding) {
                // While the tracker is holding, the status keeps its previous contents, though the
                // event is still posted. A definite loss of the route gives a match of 0 and other
                // states give -1; in both cases the manoeuvres are withdrawn.
                status_.fix = fix;
                status_.routeMatch = state == kLocateOff ? 0 : -1;
                status_.manoeuvreCount = 0;
                status_.x = g.tracker().matchedPoint().x;
                status_.y = g.tracker().matchedPoint().y;
                status_.heading = g.tracker().routeHeading();
                status_.headingState = steadyRule(status_.heading);
            }
        }
        Post();
    }
}

// ---- Routes ----

RouteTileBox NaviEngine::BoxOf(const Route* r) const {
    RouteTileBox b;
    if (!r || r->links.empty()) return b;
    b.minColumn = b.maxColumn = r->links[0].column;
    b.minRow = b.maxRow = r->links[0].row;
    for (const LinkRef& l : r->links) {
        b.minColumn = std::min(b.minColumn, l.column);
        b.maxColumn = std::max(b.maxColumn, l.column);
        b.minRow = std::min(b.minRow, l.row);
        b.maxRow = std::max(b.maxRow, l.row);
    }
    return b;
}

bool NaviEngine::CallerHoldsRoute() { return tRouteHolds > 0; }

// Installs a route without clearing the old one first and keeps guidance running if it was. A
// thread holding the current route may only install that same route again; for another one it gets
// 0 and the engine does not take ownership.
int NaviEngine::InstallRoute(Route* route, int selector, uint8_t destinationSide, uint8_t further,
                             bool arrivalPrompt) {
    // Locked only for a caller without a hold. ClearRoute keeps this lock while it waits for the
    // holds to end, so a holder that waited here would never release its hold and both threads
    // would hang.
    std::unique_lock<platform::CriticalSection> change(changeLock_, std::defer_lock);
    if (CallerHoldsRoute()) {
        // Only the route the caller holds can be installed again: nothing
        // is freed then.
        std::lock_guard<platform::CriticalSection> r(routeLock_);
        if (route_.get() != route) return 0;
    } else {
        change.lock();
    }
    // The guidance state is re-initialised for the new route: the tracking
    // thread must not be inside it meanwhile; it goes on as it was.
    const int32_t before = runState();
    StopGuidance();
    const int rc = Install(route, selector, destinationSide, further, arrivalPrompt, true);
    if (before == kRunRequested || before == kRunRunning) {
        auto hold = loop_.Take();
        loop_.SetState(kRunRequested);
    }
    if (listener_) listener_->SetRoute(route);
    return rc;
}

// Makes the route current and sets up the guidance state and the status for it. Callers must have
// stopped the tracking thread, because the state it uses is initialised here.
int NaviEngine::Install(Route* route, int selector, uint8_t destinationSide, uint8_t further, bool arrivalPrompt,
                        bool startPrompt) {
    {
        std::unique_lock<platform::CriticalSection> r(routeLock_);
        const bool same = route_.get() == route;
        // The route it replaces is freed only when no other thread reads it.
        if (!same) WaitForRouteReaders(r);
        auto hold = loop_.Take();
        // If the same route is installed again the owner is left alone, since resetting it to its
        // own pointer would free the route in use.
        if (!same) route_.reset(route);
        box_ = BoxOf(route);
        // The search cursor belongs to the old list of links, so it goes back to the start.
        cursor_ = 0;
        if (guide_) {
            guide_->Init(readers_->Make(), selector, destinationSide, further, route, arrivalPrompt, startPrompt);
            // The old status describes the old route. The distances are read back after Init so
            // that a screen has figures before the first fix arrives.
            status_ = RouteStatus{};
            status_.routeMatch = -1;
            status_.onRoute = 0;
            status_.phase = 0;
            status_.remainingDistance = guide_->GetRemainingDistance();
            status_.remainingTime = guide_->GetRemainingTime();
            status_.currentLinkIndex = 0;
            status_.shapeSegment = 0;
            status_.manoeuvreCount = 0;
            status_.remainingOnLink = guide_->tracker().remaining();
            status_.distanceFromRoute = guide_->tracker().distance();
        }
    }
    return 1;
}

// Clears the current route and installs the new one, so the listener is told null first and then
// the route. After a result of 0 the caller still owns the route.
int NaviEngine::SetRoute(Route* route, bool start, int selector, uint8_t destinationSide, uint8_t further,
                         bool arrivalPrompt, bool startPrompt) {
    // A caller that holds the route itself cannot replace it; the route
    // stays the caller's.
    if (CallerHoldsRoute()) return 0;
    // ClearRoute takes this lock again on the same thread, so it has to be re-entrant. Holding it
    // across both steps keeps another thread from changing the route in between.
    std::lock_guard<platform::CriticalSection> change(changeLock_);
    if (!ClearRoute()) return 0;
    Install(route, selector, destinationSide, further, arrivalPrompt, startPrompt);
    if (start) StartGuidance();
    if (listener_) listener_->SetRoute(route);
    return 1;
}

// Works only while a route is set and always asks for guidance to start, whereas SetRoute also
// accepts a first route and leaves the start to the caller.
int NaviEngine::ReplaceRoute(Route* route, int selector, uint8_t destinationSide, bool arrivalPrompt) {
    if (CallerHoldsRoute()) return 0;
    std::lock_guard<platform::CriticalSection> change(changeLock_);
    if (!HasRoute()) return 0;
    if (!ClearRoute()) return 0;
    Install(route, selector, destinationSide, 255, arrivalPrompt, true);
    StartGuidance();
    if (listener_) listener_->SetRoute(route);
    return 1;
}

int NaviEngine::ActivateAlternativeRoute(Route* route, bool start, int selector, uint8_t destinationSide,
                                         uint8_t further) {
    {
        // The alternative becomes the current route: forget it here so
        // that it is freed once, as the current one.
        std::lock_guard<platform::CriticalSection> r(routeLock_);
        if (alternative_.get() == route) (void)alternative_.release();
    }
    // If the route was the stored alternative, the owner is already empty and only the estimate is
    // reset. A different alternative is freed here.
    DropAlternativeRoute();
    return SetRoute(route, start, selector, destinationSide, further, true, true);
    // (A refused SetRoute leaves the route with the caller.)
}

// Frees the current route once no hold is left. A caller with a hold of its own is refused, as it
// would wait for itself.
int NaviEngine::ClearRoute() {
    if (CallerHoldsRoute()) return 0;
    std::lock_guard<platform::CriticalSection> change(changeLock_);
    // Told before the wait and before the free, so the listener can let go of the route while it
    // still exists.
    if (listener_) listener_->SetRoute(nullptr);
    std::unique_lock<platform::CriticalSection> r(routeLock_);
    while (useCount_ > 0) routeCond_->Wait(routeLock_);
    StopGuidance();
    auto hold = loop_.Take();
    // The guidance state is set to no route before the route is freed, so that it is not left with
    // the old one.
    if (guide_) guide_->Init(readers_->Make(), 0, kSideUnknown, 255, nullptr, true, true);
    route_.reset();
    cursor_ = 0;
    return 1;
}

// Changes the current route in place. Unlike InstallRoute it does not initialise the guidance
// state again, and it resumes tracking only if that was running or requested before. Without a
// route the change is not called and the result is false.
bool NaviEngine::UpdateRouteInstructions(const std::function<void(Route&)>& change) {
    // The route lock first, as ClearRoute takes it: a clear from another
    // thread cannot free the route meanwhile, and no installation can
    // restart the tracking before the change is made (starts come from
    // the owner's thread, which is here). Nothing is freed,
    // so a hold of the calling thread is no reason to refuse.
    std::lock_guard<platform::CriticalSection> r(routeLock_);
    if (!route_) return false;
    const int32_t before = runState();
    StopGuidance();
    auto hold = loop_.Take();
    change(*route_);
    if (before == kRunRequested || before == kRunRunning) loop_.SetState(kRunRequested);
    return true;
}

bool NaviEngine::HasRoute() {
    std::lock_guard<platform::CriticalSection> r(routeLock_);
    return route_ != nullptr;
}

void NaviEngine::GetRouteStatus(RouteStatus* out) {
    auto hold = loop_.Take();
    out->Assign(status_);
}

int32_t NaviEngine::GetArrivalPhase() {
    auto hold = loop_.Take();
    return status_.phase;
}

int32_t NaviEngine::GetDemoArrivalPhase() {
    auto hold = loop_.Take();
    return demo_.phase;
}

// Lends out the route. The test and the count happen under one lock, so the route cannot be freed
// between them. The pointer stays good until the matching ReleaseRoute; a null result takes no
// hold and needs no release.
const Route* NaviEngine::GetCurrentRoute(RouteTileBox* box) {
    std::lock_guard<platform::CriticalSection> r(routeLock_);
    if (!route_) return nullptr;
    ++useCount_;
    ++tRouteHolds;
    if (box) *box = box_;
    return route_.get();
}

void NaviEngine::ReleaseRoute() {
    std::lock_guard<platform::CriticalSection> r(routeLock_);
    if (useCount_ > 0) --useCount_;
    if (tRouteHolds > 0) --tRouteHolds;
    // Wakes all waiters because they wait for different things: ClearRoute needs a count of zero,
    // while WaitForRouteReaders is content when only the holds of its own thread remain.
    routeCond_->NotifyAll();
}

void NaviEngine::GetDestinationPoint(uint16_t* segments, MapPoint* point) {
    auto hold = loop_.Take();
    *segments = guide_ ? guide_->destinationSegments() : 0;
    *point = guide_ ? guide_->destinationPoint() : MapPoint{};
}

void NaviEngine::GetOriginPoint(uint16_t* segments, MapPoint* point) {
    auto hold = loop_.Take();
    *segments = guide_ ? guide_->originSegments() : 0;
    *point = guide_ ? guide_->originPoint() : MapPoint{};
}

void NaviEngine::GetGuidanceCursor(int32_t* linkIndex, int32_t* remaining) {
    auto hold = loop_.Take();
    *linkIndex = status_.currentLinkIndex;
    *remaining = status_.remainingOnLink;
}

bool NaviEngine::IsRouteInUse() {
    std::lock_guard<platform::CriticalSection> r(routeLock_);
    return useCount_ != 0;
}

// Tells whether any of the given links lies on the route and moves the cursor to the first one
// found. The search starts at the cursor and wraps around: with the cursor at 5 on 8 links it
// tries 5, 6, 7 and then 0 to 4. This keeps repeated queries along the route short. A miss leaves
// the cursor where it was.
bool NaviEngine::FindRouteLinkIndex(int count, const LinkRef* links) {
    std::lock_guard<platform::CriticalSection> r(routeLock_);
    if (!route_) return false;
    auto hit = [&](int32_t i) {
        for (int k = 0; k < count; ++k)
            if (LinkRefEqual(route_->links[static_cast<size_t>(i)], links[k])) return true;
        return false;
    };
    const int32_t n = route_->linkCount();
    for (int32_t i = std::max(cursor_, 0); i < n; ++i)
        if (hit(i)) {
            cursor_ = i;
            return true;
        }
    for (int32_t i = 0; i < std::min(cursor_, n); ++i)
        if (hit(i)) {
            cursor_ = i;
            return true;
        }
    return false;
}

// Gives the first position of the link on the route, or -1. It neither uses nor moves the cursor
// of FindRouteLinkIndex.
int32_t NaviEngine::IndexOfRouteLink(const LinkRef& link) {
    std::lock_guard<platform::CriticalSection> r(routeLock_);
    if (!route_) return -1;
    for (int32_t i = 0; i < route_->linkCount(); ++i)
        if (LinkRefEqual(route_->links[static_cast<size_t>(i)], link)) return i;
    return -1;
}

std::vector<LinkRef> NaviEngine::GetDestinationLinks() {
    std::lock_guard<platform::CriticalSection> r(routeLock_);
    if (!route_ || !route_->request || route_->request->waypoints.empty()) return {};
    return route_->request->waypoints.back().candidates;
}

int32_t NaviEngine::GetRouteLinkCount() {
    std::lock_guard<platform::CriticalSection> r(routeLock_);
    return route_ ? route_->linkCount() : 0;
}

bool NaviEngine::GetRouteLink(LinkRef* out, int32_t index) {
    std::lock_guard<platform::CriticalSection> r(routeLock_);
    if (!route_ || index < 0 || index >= route_->linkCount()) return false;
    *out = route_->links[static_cast<size_t>(index)];
    return true;
}

// Counts the intermediate stops that lie beyond the current link; the first and last waypoints are
// not stops. The status is read and its lock released before the route lock is taken, which keeps
// to the lock order.
int NaviEngine::CountStopsAhead(MapPoint point) {
    int32_t linkIndex = 0;
    uint8_t onRoute = 0;
    {
        auto hold = loop_.Take();
        linkIndex = status_.currentLinkIndex;
        onRoute = status_.onRoute;
    }
    std::lock_guard<platform::CriticalSection> r(routeLock_);
    if (!route_ || !route_->request) return 0;
    const int32_t w = route_->request->waypointCount();
    if (w < 3) return 0;
    if (!onRoute) {
        // Off the route the current link is replaced by the one whose tile is nearest to the
        // point. The first and last links are left out, and among equally near tiles the earliest
        // link wins.
        const TileLocation at = LocatePoint(TileGrid(0), point);
        int64_t best = -1;
        for (int32_t i = 1; i + 1 < route_->linkCount(); ++i) {
            const LinkRef& l = route_->links[static_cast<size_t>(i)];
            const int64_t dc = l.column - at.column, dr = l.row - at.row;
            const int64_t d = dc * dc + dr * dr;
            if (best < 0 || d < best) {
                best = d;
                linkIndex = i;
            }
        }
    }
    // Walks back from the last stop past those still ahead. With five waypoints, stops at links
    // 10, 20 and 30 and the current link 15, it steps from 3 to 1 and returns 3 - 1 = 2. A stop on
    // the current link itself counts as reached.
    int32_t d = w - 2;
    while (d > 0 && static_cast<size_t>(d) < route_->waypointLinkIndex.size() &&
           route_->waypointLinkIndex[static_cast<size_t>(d)] > linkIndex)
        --d;
    return w - 2 - d;
}

int NaviEngine::BuildInstructionText(int index, ManoeuvreRecord* record) {
    // Screens ask on their own thread: the texts come from the snapshot's
    // readers, never the tracking thread's.
    RouteHold held(*this);
    // The hold keeps the route alive while the text is built without the route lock; it ends with
    // the function.
    if (!held.route() || !snapshotReaders_) return 0;
    (void)index;
    GuidanceTextOptions options;
    {
        auto hold = loop_.Take();
        options = textOptions_;
    }
    return MapGuideTexts().BuildInstructionText(snapshotReaders_->Make().text, *held.route(), options, record);
}

SignpostInfo NaviEngine::GetGuidanceInfo() {
    auto hold = loop_.Take();
    return signpost_;
}

uint8_t NaviEngine::GetLaneFlag() {
    auto hold = loop_.Take();
    return laneFlag_;
}

// ---- Alternative route ----

int NaviEngine::SetAlternativeRoute(Route* route, int selector) {
    std::unique_lock<platform::CriticalSection> r(routeLock_);
    WaitForRouteReaders(r);
    alternative_.reset(route);
    altBox_ = BoxOf(route);
    return estimate_ ? estimate_->Init(nullptr, selector, route) : 0;
}

// The caller must already have the route lock. With three holds in all, one of them its own, it
// returns once the count has fallen to 1.
void NaviEngine::WaitForRouteReaders(std::unique_lock<platform::CriticalSection>&) {
    // The map painters read the alternative while they hold the current
    // route. The caller's own holds are in the count too: waiting for them
    // would wait for itself, and skipping the wait for them alone still
    // waits for every other thread.
    while (useCount_ > tRouteHolds) routeCond_->Wait(routeLock_);
}

void NaviEngine::DropAlternativeRoute() {
    std::unique_lock<platform::CriticalSection> r(routeLock_);
    WaitForRouteReaders(r);
    alternative_.reset();
    if (estimate_) estimate_->Init(nullptr, 0, nullptr);
}

bool NaviEngine::HasAlternativeRoute() {
    std::lock_guard<platform::CriticalSection> r(routeLock_);
    return alternative_ != nullptr;
}

// No hold is counted for the alternative itself. A caller must hold the current route for as long
// as it uses the pointer, because those holds are what replacing or dropping the alternative waits
// for.
const Route* NaviEngine::GetAlternativeRoute(RouteTileBox* box) {
    std::lock_guard<platform::CriticalSection> r(routeLock_);
    if (box) *box = altBox_;
    return alternative_.get();
}

int32_t NaviEngine::GetAlternativeDistance() {
    std::lock_guard<platform::CriticalSection> r(routeLock_);
    return estimate_ ? estimate_->GetDistance() : 0;
}

int32_t NaviEngine::GetAlternativeTime() {
    std::lock_guard<platform::CriticalSection> r(routeLock_);
    return estimate_ ? estimate_->GetTime() : 0;
}

// ---- Snapshot ----

int NaviEngine::CopyGuidanceSnapshot(MapPoint point, RouteStatus* out) {
    RouteStatus s;
    // The snapshot runs on its own guidance state, readers and copy of the
    // route's records: the tracking thread's are never touched, and
    // nothing is spoken.
    RoutePtr copy;
    {
        std::lock_guard<platform::CriticalSection> r(routeLock_);
        if (route_) {
            copy.reset(CreateRoute(nullptr));
            if (copy) {
                // Only the links and the length, class and level of each instruction are copied.
                // The route lock is then released, so matching the point does not hold up other
                // users of the route.
                copy->links = route_->links;
                copy->instructions.resize(route_->instructions.size());
                for (size_t i = 0; i < route_->instructions.size(); ++i) {
                    const RouteInstruction& in = route_->instructions[i];
                    RouteInstruction& c = copy->instructions[i];
                    c.length = in.length;
                    c.classInfo = in.classInfo;
                    c.level = in.level;
                }
                // The codes are not copied, so the last instruction has to be marked as the
                // destination again.
                if (!copy->instructions.empty()) copy->instructions.back().code = kInstrDestination;
            }
        }
    }
    if (copy && snapshotGuide_) {
        GuideState& g = *snapshotGuide_;
        g.Init(snapshotReaders_->Make(), 0, kSideUnknown, 255, copy.get(), false, false);
        g.SetArrivalMode(arrivalMode_);
        {
            auto hold = loop_.Take();
            g.SetTextOptions(textOptions_);
        }
        g.ClearManoeuvres();
        g.OnFix(point, 0, kSnapshotSpeed);
        if (g.tracker().state() == kLocateOn) CopyGuidance(&s, g, g.tracker().remaining());
        // The copy is freed on return, so the snapshot state is set back to no route first.
        g.Init(snapshotReaders_->Make(), 0, kSideUnknown, 255, nullptr, false, false);
    }
    s.routeMatch = 0;
    out->Assign(s);
    return 1;
}

// ---- Demo drive ----

void NaviEngine::StartDemoDrive() {
    StopGuidance();
    auto hold = loop_.Take();
    demo_ = RouteStatus{};
    demoLine_.clear();
    demoSegment_ = 0;
    // One before the first link, because StepDemoDrive moves on by one when it finds the line
    // empty.
    demoLink_ = status_.routeMatch == 1 ? status_.currentLinkIndex - 1 : -1;
    // Starting one step in debt makes the first call load a link and place the point one step
    // along it.
    demoLeft_ = -static_cast<double>(kDemoStepM);
}

void NaviEngine::StopDemoDrive() {
    demoLine_.clear();
    demoLine_.shrink_to_fit();
    auto hold = loop_.Take();
    if (guide_) {
        // Undoes what the demo left in the shared guidance state: its progress along the route,
        // and the test for standing still that StepDemoDrive switched off.
        guide_->ResetProgress();
        guide_->SetStandStillTest(true);
    }
}

// Loads the shape of one link as the line to drive along. The caller must have the route lock, as
// the route is read directly here. Fewer than two points make no segment and count as a failure.
bool NaviEngine::DemoBuildLink(int32_t index) {
    const Route* r = route_.get();
    if (!r || index < 0 || index >= r->linkCount() || !readers_->roadsOpen) return false;
    const LinkRef& l = r->links[static_cast<size_t>(index)];
    if (readers_->roads.LoadTileForLink(l) != 0) return false;
    if (readers_->roads.GetLinkPolyline(l.index(), &demoLine_) < 2) return false;
    // A link travelled from end to start needs its points turned round, or the demo would drive it
    // backwards.
    if (l.direction() == kDirEndToStart) std::reverse(demoLine_.begin(), demoLine_.end());
    demoLink_ = index;
    demoSegment_ = -1;
    return true;
}

// Moves one step along the route and reports it as a status. It returns 0 at the end of the route,
// when a link cannot be loaded, or without a route, and then leaves the output alone.
int NaviEngine::StepDemoDrive(MapPoint reference, RouteStatus* out) {
    (void)reference;
    std::lock_guard<platform::CriticalSection> r(routeLock_);
    if (!route_ || !guide_) return 0;
    // The value is the distance left on the current segment; below zero it is a debt carried into
    // the next one. With a step of 10 m and segments of 4 m and 12 m it goes from -10 to -6 to 6,
    // so the point lies 6 m into the second segment, 10 m from the start.
    while (demoLeft_ < 0) {
        ++demoSegment_;
        if (demoLine_.empty() || demoSegment_ + 1 >= static_cast<int32_t>(demoLine_.size())) {
            if (demoLink_ + 1 >= route_->linkCount()) return 0;
            if (!DemoBuildLink(demoLink_ + 1)) return 0;
            demoSegment_ = 0;
        }
        const MapPoint a = demoLine_[static_cast<size_t>(demoSegment_)];
        const MapPoint b = demoLine_[static_cast<size_t>(demoSegment_ + 1)];
        demoLength_ = GridMetres(a, b, &demoHeading_);
        demoLeft_ += demoLength_;
    }
    const MapPoint a = demoLine_[static_cast<size_t>(demoSegment_)];
    const MapPoint b = demoLine_[static_cast<size_t>(demoSegment_ + 1)];
    // The share of the segment already driven: 6 m left of 12 gives 0.5. The point is then placed
    // on a straight line between the two ends.
    const double t = demoLength_ > 0 ? 1.0 - demoLeft_ / demoLength_ : 1.0;
    const MapPoint p{a.x + static_cast<int32_t>((b.x - a.x) * t), a.y + static_cast<int32_t>((b.y - a.y) * t)};
    auto hold = loop_.Take();
    GuideState& g = *guide_;
    g.SetStandStillTest(false);
    g.OnFix(p, NormalizeAngle(demoHeading_), kDemoSpeed);
    // The rest of the link is what is left of this segment plus the segments after it, as the
    // status gives the distance to the end of the link.
    double rest = demoLeft_;
    for (int32_t k = demoSegment_ + 1; k + 1 < static_cast<int32_t>(demoLine_.size()); ++k)
        rest += GridMetres(demoLine_[static_cast<size_t>(k)], demoLine_[static_cast<size_t>(k + 1)], nullptr);
    RouteStatus& s = demo_;
    s.fix = GpsFix{};
    s.fix.valid = 0;
    s.routeMatch = 1;
    s.x = p.x;
    s.y = p.y;
    s.headingState = 2;
    s.heading = NormalizeAngle(demoHeading_);
    s.onRoute = 1;
    s.currentLinkIndex = demoLink_;
    s.currentLink = route_->links[static_cast<size_t>(demoLink_)];
    s.shapeSegment = demoSegment_;
    s.remainingOnLink = static_cast<int32_t>(rest);
    s.distanceFromRoute = 0;
    s.phase = g.phase();
    s.remainingDistance = g.GetRemainingDistance();
    s.remainingTime = g.GetRemainingTime();
    CopyGuidance(&s, g, s.remainingOnLink);
    // The same limit as in FillOnRoute: the first manoeuvre is not shown farther away than the
    // destination.
    if (s.manoeuvreCount > 0 && s.manoeuvres[0].distance > 0 && s.manoeuvres[0].distance > s.remainingDistance)
        s.manoeuvres[0].distance = s.remainingDistance;
    out->Assign(s);
    // Takes the next step in advance. A negative result makes the next call move on to further
    // segments, so no distance is lost at the joins.
    demoLeft_ -= kDemoStepM;
    return 1;
}

}  // namespace nav
