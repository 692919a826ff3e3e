// The navigation engine: owns the installed route (and an alternative
// one), its own map readers and the guidance state, and runs the tracking
// thread that takes every fix, locates it on the route and publishes the
// result in the route status that screens copy out. It also drives a
// simulated drive along the route (demo drive), computes a guidance
// snapshot for any map point, and answers queries on the route's links.
//
// Locks: the route lock (route pointer, bounding box, use count, cursor,
// alternative route) is taken before the engine lock (run state, route
// status, demo record, guidance switches). Guidance runs on the tracking
// thread without the engine lock; only its copies into the status are made
// under it.
//
// Threads: the setters, route installation and queries from the owner's
// (user-interface) thread; GetCurrentRoute/ReleaseRoute (better: a
// RouteHold) from any thread; ClearRoute also from the client channel's
// thread. Route changes (set, install, replace, clear) run one at a time
// under the change lock, the listener's call included, so that a clear
// from another thread never frees a route between its installation and
// its announcement. A thread that holds a route never takes the change
// lock: a change that would free the route it holds is refused instead,
// which keeps a clear waiting for that hold from waiting for itself.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "nav/core/service_loop.h"
#include "nav/guidance/guide_state.h"
#include "nav/guidance/guide_types.h"
#include "nav/mapdb/map_point.h"
#include "nav/platform/sync.h"
#include "nav/positioning/position_tracker.h"
#include "nav/routing/route.h"

namespace nav {

class CondVar;
class GpsReceiver;
class GuidanceInfoLayer;
class LinkNameLayer;
class LinkPlaceLayer;
class LinkRefLayer;
class MapDb;
class NaviAuxTable;
class PlaceTable;
class RoadNameLayer;
class RoadView;
class TileIndex;
struct RouteCostTables;

// Told of every installed route and of its clearing (null).
class RouteListener {
public:
    virtual ~RouteListener() = default;
    virtual void SetRoute(const Route* route) = 0;
};

// Bounding box of a route in level-0 tile numbers.
struct RouteTileBox {
    int16_t minColumn = 0;
    int16_t minRow = 0;
    int16_t maxColumn = 0;
    int16_t maxRow = 0;
};

class NaviEngine;

// Holds the engine's current route for a scope (adds one to the use count,
// released at the end of the scope); route() is null when none was set.
class RouteHold {
public:
    RouteHold() = default;
    explicit RouteHold(NaviEngine& engine);
    ~RouteHold() { Release(); }
    RouteHold(RouteHold&& other) noexcept;
    RouteHold& operator=(RouteHold&& other) noexcept;
    RouteHold(const RouteHold&) = delete;
    RouteHold& operator=(const RouteHold&) = delete;
    const Route* route() const { return route_; }
    const RouteTileBox& box() const { return box_; }
    void Release();

private:
    NaviEngine* engine_ = nullptr;
    const Route* route_ = nullptr;
    RouteTileBox box_;
};

class NaviEngine {
public:
    // A fix is waited for at most this long before the loop looks at its
    // run state again, so stop and quit are seen with a silent receiver.
    static constexpr uint32_t kFixWaitMs = 200;
    static constexpr int32_t kDeadReckoningResumeM = 60;
    static constexpr int32_t kDemoStepM = 10;

    NaviEngine();
    virtual ~NaviEngine();
    NaviEngine(const NaviEngine&) = delete;
    NaviEngine& operator=(const NaviEngine&) = delete;

    // ---- The 47 operations ----
    // Opens the readers on the session, creates the guidance state and the
    // estimator and starts the tracking thread. 0 or the first reader's
    // error (the engine then runs without roads).
    virtual int Open(bool simpleMode, MapDb* session, const RouteCostTables* tables, double multiplier);
    virtual void SetPositionEvent(const PositionEvent& event);
    virtual void SetVoicePlayer(PromptSink* player);
    // Fixes from the receiver (taken in slices of kFixWaitMs).
    virtual void SetGpsSource(GpsReceiver* receiver);
    virtual void SetRouteListener(RouteListener* listener);
    virtual void SetLanguageAndUnits(int32_t language, int32_t units, bool roadNumbers);
    virtual void SetStartPrompt(bool on);
    virtual void SetPromptPrefix(bool on);
    virtual void SetArrivalMode(bool on);
    // The map-name language of the user's text language: signposts and
    // road names in it come first in the instruction texts.
    virtual void SetTextLanguage(int32_t mapLanguage);
    virtual void StartGuidance();
    virtual void StopGuidance();
    virtual void SetArrivalPrompt(bool on);
    // SetRoute, InstallRoute, ReplaceRoute and ActivateAlternativeRoute take
    // the route when they answer 1. Each waits until no other thread holds
    // the route it frees; each answers 0 (the route stays the caller's)
    // when the calling thread holds it. InstallRoute of the route already
    // installed starts its guidance again and frees nothing.
    virtual int SetRoute(Route* route, bool start, int selector, uint8_t destinationSide, uint8_t further,
                         bool arrivalPrompt, bool startPrompt);
    virtual int InstallRoute(Route* route, int selector, uint8_t destinationSide, uint8_t further,
                             bool arrivalPrompt);
    virtual int ReplaceRoute(Route* route, int selector, uint8_t destinationSide, bool arrivalPrompt);
    virtual int CountStopsAhead(MapPoint point);
    // 1; 0 (nothing cleared) when the calling thread holds the route
    // itself, which would otherwise wait for itself.
    virtual int ClearRoute();
    virtual bool HasRoute();
    virtual bool IsGuiding();
    virtual void GetRouteStatus(RouteStatus* out);
    virtual int32_t GetArrivalPhase();
    virtual int32_t GetDemoArrivalPhase();
    // Adds one to the use count when a route is set; ReleaseRoute gives it
    // back. RouteHold does both.
    virtual const Route* GetCurrentRoute(RouteTileBox* box);
    virtual void ReleaseRoute();
    virtual void GetDestinationPoint(uint16_t* segments, MapPoint* point);
    virtual void GetOriginPoint(uint16_t* segments, MapPoint* point);
    virtual void GetGuidanceCursor(int32_t* linkIndex, int32_t* remaining);
    virtual bool IsRouteInUse();
    virtual bool FindRouteLinkIndex(int count, const LinkRef* links);
    virtual int32_t IndexOfRouteLink(const LinkRef& link);
    // Copies of the last waypoint's candidate links.
    virtual std::vector<LinkRef> GetDestinationLinks();
    virtual int BuildInstructionText(int index, ManoeuvreRecord* record);
    virtual int32_t GetRouteLinkCount();
    virtual bool GetRouteLink(LinkRef* out, int32_t index);
    virtual void StartDemoDrive();
    virtual void StopDemoDrive();
    virtual int StepDemoDrive(MapPoint reference, RouteStatus* out);
    virtual int CopyGuidanceSnapshot(MapPoint point, RouteStatus* out);
    virtual SignpostInfo GetGuidanceInfo();
    virtual uint8_t GetLaneFlag();
    virtual int SetAlternativeRoute(Route* route, int selector);
    virtual void DropAlternativeRoute();
    virtual bool HasAlternativeRoute();
    virtual const Route* GetAlternativeRoute(RouteTileBox* box);
    virtual int32_t GetAlternativeDistance();
    virtual int32_t GetAlternativeTime();
    virtual int ActivateAlternativeRoute(Route* route, bool start, int selector, uint8_t destinationSide,
                                         uint8_t further);

    // ---- Beyond the table ----
    // Runs change on the current route's records (codes and spans only;
    // links and lengths stay) while the tracking thread is kept out of
    // guidance, which reads and classifies the same records without a
    // lock, and under the route lock; tracking goes on as it was. False
    // (change not run) without a route. From the owner's thread, as the
    // setters; that thread may hold the route. change must not call the
    // engine.
    virtual bool UpdateRouteInstructions(const std::function<void(Route&)>& change);
    // Fixes from another source (replays, tests); it must outlive the
    // engine's use. Replaces the receiver.
    void SetFixSource(FixSource* source);
    // Where the position event goes after every tracking pass.
    void SetEventSink(PositionEventSink* sink);
    int32_t runState();
    // Tracking passes made since the start (a pass that posted).
    uint32_t passCount() const { return passes_.load(); }

private:
    friend class RouteHold;
    struct Readers;

    void ThreadProc();
    void TrackLoop();
    // Until no other thread holds the route; the calling thread's own
    // holds are not waited for.
    void WaitForRouteReaders(std::unique_lock<platform::CriticalSection>& lock);
    // Whether the calling thread holds the route.
    static bool CallerHoldsRoute();
    // One fix: 1 new fix, 0 none within the slice, -1 source ended.
    int NextFix(GpsFix* fix);
    void FillOnRoute(RouteStatus* s, GuideState& g);
    void CopyGuidance(RouteStatus* s, GuideState& g, int32_t remainingOnLink);
    void Post();
    RouteTileBox BoxOf(const Route* r) const;
    bool DemoBuildLink(int32_t index);
    int Install(Route* route, int selector, uint8_t destinationSide, uint8_t further, bool arrivalPrompt,
                bool startPrompt);
    // Stops the tracking, makes the change under the engine lock, and
    // starts the tracking again when it was requested or running: the
    // tracking thread reads guidance switches without a lock.
    template <typename Change>
    void StopGuidanceKeeping(Change change) {
        const int32_t before = runState();
        const bool route = HasRoute();
        StopGuidance();
        auto hold = loop_.Take();
        change();
        if ((before == kRunRequested || before == kRunRunning) && route) loop_.SetState(kRunRequested);
    }

    // The tracking thread's readers, and the user-interface thread's for
    // snapshots and instruction texts.
    std::unique_ptr<Readers> readers_;
    std::unique_ptr<Readers> snapshotReaders_;
    bool simple_ = false;
    const RouteCostTables* tables_ = nullptr;
    uint32_t multiplier_ = 26;
    PromptSink* player_ = nullptr;
    GpsReceiver* receiver_ = nullptr;
    FixSource* source_ = nullptr;
    uint32_t receiverSequence_ = 0;
    RouteListener* listener_ = nullptr;
    PositionEvent event_;
    PositionEventSink* sink_ = nullptr;
    std::unique_ptr<GuideState> guide_;
    // The snapshot's own state: it never speaks and never touches the
    // tracking thread's.
    std::unique_ptr<GuideState> snapshotGuide_;
    std::unique_ptr<RouteEstimate> estimate_;

    // Engine lock, condition, run state and the tracking thread.
    ServiceLoop loop_;
    RouteStatus status_;
    SignpostInfo signpost_;
    uint8_t laneFlag_ = 0;
    bool arrivalMode_ = false;
    GuidanceTextOptions textOptions_;

    // Route changes, one at a time (taken before the route lock).
    platform::CriticalSection changeLock_;
    // Route lock and its condition.
    platform::CriticalSection routeLock_;
    std::unique_ptr<CondVar> routeCond_;
    int32_t useCount_ = 0;
    RoutePtr route_;
    RouteTileBox box_;
    int32_t cursor_ = 0;
    RoutePtr alternative_;
    RouteTileBox altBox_;

    // Demo drive.
    RouteStatus demo_;
    int32_t demoLink_ = -1;
    int32_t demoSegment_ = 0;
    std::vector<MapPoint> demoLine_;
    double demoLon0_ = 0, demoLat0_ = 0, demoLon1_ = 0, demoLat1_ = 0;
    double demoLength_ = 0;
    double demoLeft_ = -10;
    int32_t demoHeading_ = 0;

    std::atomic<uint32_t> passes_{0};
};

}  // namespace nav
