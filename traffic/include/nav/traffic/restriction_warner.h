// The truck restriction warner: on every position it asks the look-ahead
// (restriction_lookahead.h) for the restrictions within reach, along the
// route or along the road that continues, picks the first one that
// concerns the current vehicle profile (a measure above a limit, a
// hazardous-goods or class ban, a warning sign that is warned about),
// announces it once with a stage that tells how near it was, and tells the
// map screen (234 a warning, 235 its end).
//
// Threads: SetPosition from the positioning thread, SetRoute from whichever
// thread installs or clears the engine's route, the other slots from the
// user-interface thread. One state lock guards all state and is held for
// the whole evaluation; the thread lets it go only while it waits. While it
// holds it, the evaluation asks the engine for its route status (the
// engine's lock) and the voice player: neither calls back into the warner,
// and the engine tells its route listener holding none of its own locks
// but the change lock, so the order is always warner, then engine.
//
// Routes: SetRoute copies the route's links. The engine may free a route it
// replaces before it tells the listener of the new one; the copy keeps the
// evaluation from ever reading a route the engine has freed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "nav/core/service_loop.h"
#include "nav/mapdb/map_point.h"
#include "nav/positioning/position_tracker.h"
#include "nav/routing/navi_engine.h"
#include "nav/traffic/camera_warner.h"
#include "nav/ui/wnd_msg.h"
#include "nav/userdata/settings.h"

namespace nav {

class MapDb;
class VoicePlayer;
struct Route;
struct RouteStatus;

// The warning the map screen shows, as GetWarningInfo reports it.
struct RestrictionInfo {
    uint32_t code = 0;      // the map's restriction code; 0 none
    int32_t distance = 0;   // metres ahead
    int16_t column = 0;     // tile of the restricted link
    int16_t row = 0;
    uint16_t word = 0;      // the restricted link
    uint8_t stage = 0;      // RestrictionWarner::kStage...
};

// What the warner needs of the look-ahead and the roads, used on its
// thread only (under its state lock).
class RestrictionSearch {
public:
    // One restriction found; distance is metres ahead of the position.
    struct Entry {
        int16_t column = 0;
        int16_t row = 0;
        uint16_t word = 0;
        int32_t distance = 0;
        uint32_t code = 0;
        uint32_t value = 0;
        uint32_t extra = 0;
        uint8_t number = 0;  // among the link's restrictions
    };
    virtual ~RestrictionSearch() = default;
    // Opens the map's views; false leaves the warner silent.
    virtual bool Open(MapDb* db) = 0;
    virtual void Close() = 0;
    // The map's type byte (restriction format).
    virtual int MapType() = 0;
    // The route being guided (null: none): the warner's copy of the
    // engine's, valid until the next call.
    virtual void SetRoute(const Route* route) = 0;
    virtual bool HasRoute() = 0;
    // The first restriction from the link on; false when none.
    virtual bool SearchOnRoute(const LinkRef& link, int32_t routeIndex, int32_t offset, Entry* out) = 0;
    // Without a route (drops one that was set).
    virtual bool SearchAhead(const LinkRef& link, int32_t offset, Entry* out) = 0;
    // The first entry of the list (the read position goes back to it), and
    // the one after the read position.
    virtual bool First(Entry* out) = 0;
    virtual bool Next(Entry* out) = 0;
    // The road level (0..4) of the link; -1 when its tile cannot be loaded.
    virtual int RoadLevel(const LinkRef& link) = 0;
};

// What the warner needs of the navigation engine.
class RestrictionEngine {
public:
    virtual ~RestrictionEngine() = default;
    virtual bool HasRoute() = 0;
    virtual void GetRouteStatus(RouteStatus* out) = 0;
};

class RestrictionWarner final : public PositionListener, public RouteListener {
public:
    // Where events go; the window manager's queue unless set.
    using MessageSink = std::function<void(const WndMsg&)>;

    // Stages of an announcement.
    static constexpr uint8_t kStageImmediate = 0;  // no measure of the vehicle involved
    static constexpr uint8_t kStageFar = 1;        // farther than 500 m
    static constexpr uint8_t kStageNear = 2;       // 321 to 500 m
    static constexpr uint8_t kStageClose = 3;      // 320 m or less
    static constexpr uint8_t kStageBanClose = 4;   // a class ban, 320 m or less
    static constexpr int kVoiceSequenceType = 1;

    // Results of the evaluation.
    static constexpr int kNothing = 0;
    static constexpr int kAnnounced = 1;
    static constexpr int kKeep = 2;

    // Reaches of the first entry ahead (metres).
    static constexpr int32_t kReach = 950;
    static constexpr int32_t kSignReach = 450;
    static constexpr int32_t kClassBanReach = 100;

    RestrictionWarner();
    // Stops and joins the thread.
    ~RestrictionWarner() override;
    RestrictionWarner(const RestrictionWarner&) = delete;
    RestrictionWarner& operator=(const RestrictionWarner&) = delete;

    // ---- Wiring, before Start ---------------------------------------------
    // The seams default to the look-ahead on the warner's own views, the
    // engine given with SetNaviEngine (none: no route), the voice player
    // given, the program's settings and WmPostMessage; none is owned.
    void SetSearch(RestrictionSearch* search);
    void SetEngine(RestrictionEngine* engine);
    void SetNaviEngine(NaviEngine* engine);
    void SetVoice(CameraVoice* voice);
    void SetSettings(const Settings* settings);
    void SetMessageSink(MessageSink sink);

    // ---- Slots ------------------------------------------------------------
    // Keeps the map and starts the thread: 0. Once.
    int Start(MapDb* db);
    // While 0 the warner reports nothing.
    void SetActive(int flag);
    void SetAlertTemplate(const WndMsg& msg);
    void SetPauseTemplate(const WndMsg& msg);
    void SetVoicePlayer(VoicePlayer* player);
    void SetLanguage(int32_t index);
    void Enable(int useAlertTemplate);
    // clear: forget the last announcement but its code, and the current
    // restriction. The thread is not woken, and live positions are not
    // taken until Enable.
    void Disable(int clear);
    void Pause(int usePauseTemplate);
    void Resume(int useAlertTemplate);
    // 1.
    int GetWarningInfo(RestrictionInfo* out);
    // The tracker's listener: a live position while paused or disabled is
    // ignored. The position's extra word is its index on the route, which
    // the paused search (the simulated drive's positions) starts from.
    void SetPosition(const MatchedPosition& position, int live) override;
    // The engine's listener: each installed route, null before a route is
    // freed.
    void SetRoute(const Route* route) override;

    // ---- The simulated drive's client --------------------------------------
    // The record (base type 235, window) whose window the simulated drive's
    // warnings go to.
    void SetDemoClient(const WndMsg& record);
    // 1: the simulated drive becomes the client. A warning the main client
    // shows is ended for it first and the announcement state starts afresh.
    // While the simulated drive is the client, live positions are ignored
    // and templates that the screens copy in are kept for the main client.
    // 0 changes nothing.
    void EnterDemoMode(int makeCurrent);
    // 1: the main client is current again, with fresh state and no
    // position until the next live one.
    void LeaveDemoMode(int restoreMain);
    bool inDemoMode();

    // Waits until the thread has evaluated every position handed to it (or
    // has ended): false after timeoutMs. Not before Start.
    bool WaitUntilEvaluated(uint32_t timeoutMs);
    // Evaluations run so far.
    uint64_t evaluations();

    // ---- Decisions (tables) -----------------------------------------------
    // Whether a restriction concerns the vehicle: 0 it does, 1 it does
    // not. profile null: the settings hold no vehicle profile. *noLimit
    // becomes 0 when a measure of the vehicle breaks the restriction,
    // *ban 1 for a ban of the vehicle's class; both are left alone
    // otherwise.
    static int CheckVehicle(uint32_t code, const MetricVehicleProfile* profile, uint8_t cameraFilter,
                            uint8_t* noLimit, uint8_t* ban);
    // Warning-sign types that are announced; cameraFilter is settings byte
    // 46 (1 leaves out the commoner signs).
    static bool IsWarnedSign(uint32_t type, uint8_t cameraFilter);
    // A ban for the vehicle class: the plain ban kind with bit 6 set and
    // bit 7 clear. Measure limits carry bit 6 as well (the route search
    // obeys them) and are compared by their kind.
    static bool IsClassBan(uint32_t code);
    static uint32_t KindOf(uint32_t code) { return code & 0xF; }
    static uint32_t ValueOf(uint32_t code) { return (code >> 16) & 0x3FFF; }

private:
    struct Announcement {
        bool entry = false;  // the entry fields hold one
        int16_t column = 0;
        int16_t row = 0;
        uint16_t word = 0;
        uint8_t number = 0;
        uint8_t stage = 0;
        uint32_t code = 0;
    };

    void ThreadProc();
    void EvaluateAndPost();
    int Evaluate();
    // Whether the entry concerns the vehicle (map type and profile of this
    // evaluation); sets noLimit_ and ban_.
    bool Concerns(uint32_t code);
    void MakeCurrent(const RestrictionSearch::Entry& e);
    // Nothing ahead: the last announcement and the current code.
    int ClearAll();
    // Out of reach: the last announcement but its code, and the current code.
    int ClearOutOfReach();
    int Announce(uint8_t stage);
    bool PlayWarning(uint8_t stage);
    void Post(uint32_t type);
    bool EngineHasRoute();
    // Ends the warning the client of msg_ shows (endOld), forgets the
    // state and makes `next` the message: the old one is returned.
    WndMsg SwitchClient(const WndMsg& next, bool endOld);
    // Where the screens' templates go: the main client's message.
    WndMsg& MainMessage() { return demoClient_ ? mainMsg_ : msg_; }

    // ---- Wiring ---------------------------------------------------------
    RestrictionSearch* search_ = nullptr;
    std::unique_ptr<RestrictionSearch> ownedSearch_;
    bool searchOpen_ = false;
    RestrictionEngine* engine_ = nullptr;
    std::unique_ptr<RestrictionEngine> ownedEngine_;
    CameraVoice* voice_ = nullptr;
    std::unique_ptr<CameraVoice> ownedVoice_;
    const Settings* settings_ = nullptr;
    MessageSink sink_;
    MapDb* db_ = nullptr;
    int32_t language_ = 0;

    // ---- State: its lock is the state lock -------------------------------
    ServiceLoop loop_;
    bool started_ = false;
    bool ready_ = false;    // the views are open (or failed to)
    bool ended_ = false;    // the thread has finished
    bool pending_ = false;  // a wake not yet evaluated
    uint64_t evaluations_ = 0;
    int mapType_ = 0;
    std::unique_ptr<Route> route_;  // the links of the engine's route
    // The last position.
    uint8_t fixValid_ = 0;
    int8_t matchType_ = 0;
    MapPoint pos_{};
    int32_t heading_ = 0;
    LinkRef link_{};
    int32_t candidateValue_ = 0;
    int32_t routeIndex_ = 0;
    // Switches and messages.
    uint8_t active_ = 1;
    uint8_t enabled_ = 0;
    uint8_t paused_ = 0;
    WndMsg msg_{};
    WndMsg alertTemplate_{};
    WndMsg pauseTemplate_{};
    // The simulated drive's record, and the main client's message while
    // the simulated drive is the client.
    WndMsg demoTemplate_{};
    WndMsg mainMsg_{};
    bool demoClient_ = false;
    // The profile of this evaluation.
    MetricVehicleProfile profile_{};
    bool hasProfile_ = false;
    uint8_t cameraFilter_ = 0;
    // The current restriction.
    uint32_t code_ = 0;
    int32_t distance_ = 0;
    int16_t column_ = 0;
    int16_t row_ = 0;
    uint16_t word_ = 0;
    uint8_t number_ = 0;
    uint8_t noLimit_ = 1;
    uint8_t ban_ = 0;
    uint8_t stage_ = 0;
    // The last announcement.
    Announcement last_{};
    uint8_t stage4_ = 0;
};

// The program's warner while it runs; null before and after.
extern RestrictionWarner* pgRestrictionWarner;

}  // namespace nav
