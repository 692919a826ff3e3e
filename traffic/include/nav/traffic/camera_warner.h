// The speed-camera warner: the speed cameras and other warning points of
// warn.db (see warn_db_format.h), read once, sorted by latitude, searched
// for the band of points near the vehicle, and mapped from a point's type
// to the category that is announced and shown; and the thread that picks
// the point ahead for every matched position, speaks it, follows section
// control and tells the map screen (230 alert, 231 alert over, 232
// section state).
//
// Threads: the warner's thread reads the file (ReadDatabase, with the table
// lock held) and then owns the band. The screens ask from other threads:
// GetPointCount and GetVisibleRange only try the table lock and answer
// nothing while it is held; GetPoint takes no lock and answers only for
// points whose loading is finished. Only the band and the alerted marks
// change after loading. Every slot that changes the warner's state, and
// the whole evaluation, run under the state lock; the thread lets it go
// only while it waits and between evaluations. Nothing takes the table
// lock while it holds the state lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "nav/core/service_loop.h"
#include "nav/mapdb/map_point.h"
#include "nav/mapdb/tile_grid.h"
#include "nav/platform/sync.h"
#include "nav/positioning/position_tracker.h"
#include "nav/ui/wnd_msg.h"

namespace nav {

// One warning point as loaded.
struct WarnPoint {
    int32_t latitude = 0;   // 1e-5 degree, north positive
    int32_t longitude = 0;  // 1e-5 degree, east positive
    uint32_t value = 0;     // speed limit or clearance height x 100 (0..65535); 0 none
    uint8_t unit = 0;       // 1 km/h (metres), 2 mph (feet); 0 and 3 no value
    uint8_t direction = 0;  // 1..8 compass (1 north, 3 west, 5 south, 7 east), 9 any; others never match
    uint8_t type = 0;
    uint8_t subKind = 0;    // type 3: 1 section start, 2 section end, else an intermediate point
    uint8_t alerted = 0;    // set while the warner announces the point
};

class MapDb;
class Settings;
class VoicePlayer;
struct SharedState;

// What the warner needs of the voice player.
class CameraVoice {
public:
    virtual ~CameraVoice() = default;
    // 0 when the sequence was accepted.
    virtual int PlayPrompts(int type, int count, const char* const* keys) = 0;
    // The type of the sequence queued or playing, else -1.
    virtual int GetPlayingId() = 0;
};

// The voice player as both warners speak through it.
std::unique_ptr<CameraVoice> MakePlayerVoice(VoicePlayer* player);

// What the warner needs of the roads, used on its thread only.
class CameraRoads {
public:
    struct LinkFacts {
        bool motorway = false;  // attribute flag 0
        bool dualCarriageway = false;  // bit set B
        int roadClass = 0;  // 1..8, 0 none
        bool bitSetA = false;
    };
    virtual ~CameraRoads() = default;
    // On the warner's thread before the first evaluation; false leaves
    // the roads unused.
    virtual bool Open(MapDb* db) = 0;
    virtual void Close() = 0;
    virtual LinkFacts GetLinkFacts(const LinkRef& link) = 0;
    // Whether the point lies on the road ahead of the link within
    // maxDistance metres; distanceSoFar is the candidate's value.
    virtual bool IsPointReachable(const LinkRef& link, int32_t distanceSoFar, MapPoint point,
                                  int32_t maxDistance) = 0;
};

// What GetAlertInfo reports of the present alert.
struct CameraAlertInfo {
    int32_t category = 0;
    float value = 0;         // speed limit or bridge height, 0 none
    uint8_t unitFlag = 0;    // 1 mph or feet
    int16_t distance = -1;   // metres, -1 none
    uint8_t alertClass = 255;
    uint8_t samePoint = 0;   // a repeat for the point already alerted
};

// The distances of a zone mode (metres).
struct CameraZone {
    int32_t mode = 0;  // 0 off, 1..3 the danger-zone levels
    int32_t alertRange = 800;
    int32_t reachLimit = 1000;
    int32_t oppositeRange = 380;
};

class CameraWarner final : public PositionListener {
public:
    // Where events go; the window manager's queue unless set.
    using MessageSink = std::function<void(const WndMsg&)>;

    static constexpr int32_t kStatusLoaded = 0;
    static constexpr int32_t kStatusNoDatabase = -1;
    static constexpr int32_t kStatusNoCompanion = -2;
    static constexpr int32_t kStatusUnreadable = -3;
    // Sequence type of camera announcements.
    static constexpr int kVoiceSequenceType = 1;
    static constexpr int kHistorySize = 7;

    // The table grows by this many records at a time.
    static constexpr int32_t kTableStep = 1024;
    // Half the height of the band, 1e-5 degree (about 9.4 km).
    static constexpr int32_t kBandHalfHeight = 8500;
    // Category of every point but school zones and low bridges in zone mode.
    static constexpr int32_t kRiskZoneCategory = 24;

    CameraWarner();
    // Stops and joins the thread (also one waiting for a busy voice).
    ~CameraWarner() override;
    CameraWarner(const CameraWarner&) = delete;
    CameraWarner& operator=(const CameraWarner&) = delete;

    // ---- Wiring, before Start ---------------------------------------------
    // The seams default to the voice player given, the map's roads, the
    // program's settings and WmPostMessage; none is owned.
    void SetVoice(CameraVoice* voice);
    void SetRoads(CameraRoads* roads);
    void SetSettings(const Settings* settings);
    void SetSharedState(const SharedState* state);
    void SetMessageSink(MessageSink sink);

    // ---- Slots ------------------------------------------------------------
    // Keeps the device paths of warn.db and warn.inf and starts the thread,
    // which loads the table and then evaluates every position: 0. Once.
    int Start(std::string_view databasePath, std::string_view companionPath, MapDb* db);
    // The load status (0, -1 no database, -2 no companion, -3 unreadable;
    // -1 also before loading) and the companion's version, cut to fit.
    int32_t GetDataVersion(char* buffer, size_t length);
    void SetAlertTemplate(const WndMsg& msg);
    void SetPauseTemplate(const WndMsg& msg);
    void SetVoicePlayer(VoicePlayer* player);
    void SetLanguage(int32_t index);
    void Enable(int clearUser, int useAlertTemplate);
    // Ends an active alert at once with 231 (extra 2); afterwards only
    // section starts are taken among section points.
    void Disable(int byUser);
    void ClearSectionState();
    void VoiceOn();
    void VoiceOff();
    // The present alert is not spoken.
    void MuteCurrent();
    void Pause(int usePauseTemplate);
    void Resume(int useAlertTemplate);
    int GetAlertInfo(CameraAlertInfo* out);
    void SetCountry(uint16_t code);
    void SetRoadSpeedLimit(uint8_t kmh);
    // The tracker's listener: any thread. A live position while paused or
    // disabled is ignored.
    void SetPosition(const MatchedPosition& position, int live) override;

    // ---- The simulated drive's client --------------------------------------
    // The record (base type 231, window) whose window the simulated drive's
    // alerts go to.
    void SetDemoClient(const WndMsg& record);
    // 1: the simulated drive becomes the client. An alert or section the
    // main client shows is ended for it first, and the alert state starts
    // afresh, so that neither drive inherits the other's points. While the
    // simulated drive is the client, live positions are ignored (they
    // would interleave with the simulated ones) and templates that the
    // screens copy in are kept for the main client. 0 changes nothing: the
    // simulated drive calls it after each alert as the map screen resumes.
    void EnterDemoMode(int makeCurrent);
    // 1: the main client is current again, with fresh alert state and no
    // position until the next live one.
    void LeaveDemoMode(int restoreMain);
    bool inDemoMode();

    // Waits until the thread has loaded the table and evaluated every
    // position handed to it (or has ended): false after timeoutMs. Not
    // before Start.
    bool WaitUntilEvaluated(uint32_t timeoutMs);
    // Evaluations run so far.
    uint64_t evaluations();

    // ---- Decisions (tables) -----------------------------------------------
    // 0 ahead, 1 ahead on the opposite carriageway, 255 no match, for the
    // direction code, heading q, bearing x to the point and distance p.
    static uint8_t MatchDirection(uint8_t code, int q, int x, double p, int32_t oppositeRange);
    uint8_t MatchDirection(uint8_t code, int q, int x, double p);
    static bool HasPassed(uint8_t code, int q, int x);
    static bool IsWithinAlertRange(double p, const WarnPoint& point, int32_t alertRange, bool zoneMode,
                                   bool bridgesOff);
    bool IsWithinAlertRange(double p, const WarnPoint& point);
    // The speed key for the alert value, or null for none.
    static const char* SpeedKey(int32_t value, bool mphPoint, bool imperialDisplay);
    static CameraZone ChooseZone(uint16_t country, const CameraRoads::LinkFacts& link, uint8_t roadLimit);
    static bool IsSchoolHours(int weekday, int hour, int minute);
    // School hours, and for a matched position a road that is neither a
    // motorway nor a major road in bit set A.
    bool IsSchoolTime();
    // The distances in use (state lock).
    CameraZone zone();

    // Appends the points of the file at the device path: 1 when it could
    // be opened (whatever it held), 0 when not. Once, before anything reads
    // the table. A growth of the table that fails keeps the points read so
    // far and ends the reading (logged).
    int ReadDatabase(std::string_view devicePath);
    // Builds the latitude order after reading; nothing for an empty table.
    void SortByLatitude();
    // The band of points within kBandHalfHeight of the latitude (1e-5
    // degree): true when at least one point lies in it. The band found is
    // stored; when the latitude lies beyond the table the stored band stays.
    bool FindLatitudeWindow(int32_t latitude);
    // The band for a new position: searched again only when it has to move
    // (not valid, at an end of the order, or a neighbour within reach),
    // else kept. True when the band is valid.
    bool UpdateBand(int32_t latitude);

    // The announced category of the record (file order); clears the alert
    // value when a low bridge's height lies outside the plausible range.
    int32_t CategoryOf(int32_t index);
    // The same for a record, in or out of zone mode; *value (the alert
    // value, may be null) becomes 0 where the alert carries no height.
    static int32_t CategoryFor(const WarnPoint& point, bool zoneMode, float* value);
    // 1, 2 or 255: how the screens present an alert of the category.
    static uint8_t ClassOf(int32_t category);

    // The number of points; 0 while the table lock is held elsewhere.
    int32_t GetPointCount();
    // The points to show: the whole table in file order (0, count - 1,
    // false) while everything is shown or no band is stored, else the band
    // as positions in latitude order (first, last, true). All 0 while the
    // table lock is held elsewhere.
    void GetVisibleRange(int32_t& first, int32_t& last, bool& inOrder);
    // The point at a position in latitude order (inOrder) or in file order:
    // its map position and raw type. False when there is no such point.
    bool GetPoint(int32_t index, MapPoint& point, int32_t& type, bool inOrder);
    // 1 when the file switched low-bridge points on.
    uint8_t HasLowBridgeData() const { return lowBridges_.load(std::memory_order_acquire); }
    // Set while the map is browsed: GetVisibleRange answers the whole table.
    void SetShowAll(uint8_t flag);

    // The record in file order as loaded; false when there is none.
    bool GetRecord(int32_t index, WarnPoint* out) const;

    // Tests only: asked before the table grows to `capacity` records;
    // answering false makes the growth fail. Null clears.
    static void SetGrowthHookForTest(bool (*hook)(int32_t capacity));

private:
    void ThreadProc();
    // Steps before the loop: false when the thread has to end.
    bool Load();
    // One wake: evaluation and events.
    void EvaluateAndPost();
    int Evaluate();
    int EndCommon();
    void CheckSection();
    bool Announce(int32_t position);
    void AnnounceSectionEnd();
    void PushHistory();
    int TravelBearing();
    void Post(const WndMsg& msg);
    // The section-speed state (1 inside a section) to the client of msg_.
    void PostSection(uint8_t inSection);
    void ClearMark(int32_t position);
    // Ends what the client of msg_ shows and forgets the alert state.
    void EndClientAlert();
    void ResetAlertState();
    // Where the screens' templates go: the main client's message.
    WndMsg& MainMessage() { return demoClient_ ? mainMsg_ : msg_; }
    uint8_t SettingsByte(size_t byte) const;
    // Metres east and north from the vehicle to the point.
    void Local(MapPoint p, double* east, double* north) const;
    double DistanceTo(MapPoint p) const;
    MapPoint PointAt(int32_t position) const;

    // False when the reading has to end.
    bool ReadLine(char* line);
    bool ReadPointLine(char* line);
    bool Grow();
    int32_t LatitudeAt(int32_t position) const { return records_[order_[position]].latitude; }

    // ---- The table: written while loading, under the table lock --------
    platform::CriticalSection tableLock_;
    std::unique_ptr<WarnPoint[]> records_;
    int32_t count_ = 0;
    int32_t capacity_ = 0;
    std::unique_ptr<int32_t[]> order_;  // record indexes by ascending latitude
    std::atomic<uint8_t> lowBridges_{0};
    // Records readable without the lock, and whether the order is built.
    std::atomic<int32_t> published_{0};
    std::atomic<bool> ordered_{false};

    // ---- Wiring ---------------------------------------------------------
    CameraVoice* voice_ = nullptr;
    std::unique_ptr<CameraVoice> ownedVoice_;
    CameraRoads* roads_ = nullptr;
    std::unique_ptr<CameraRoads> ownedRoads_;
    bool roadsOpen_ = false;
    const Settings* settings_ = nullptr;
    const SharedState* shared_ = nullptr;
    MessageSink sink_;
    MapDb* db_ = nullptr;
    std::string dbPath_;
    std::string infPath_;
    int32_t language_ = 0;
    std::atomic<int32_t> status_{kStatusNoDatabase};

    // ---- The warner's state: its lock is the state lock ----------------
    ServiceLoop loop_;
    std::string version_;
    bool started_ = false;
    bool loaded_ = false;   // the table is read and the roads are open
    bool ended_ = false;    // the thread has finished
    bool pending_ = false;  // a wake not yet evaluated
    uint64_t evaluations_ = 0;
    // The last position.
    uint8_t fixValid_ = 0;
    int8_t matchType_ = 0;
    MapPoint pos_{};
    int32_t heading_ = 0;
    LinkRef link_{};
    int32_t candidateValue_ = 0;
    int32_t speedKmh_ = 0;
    // Alert output.
    uint8_t unitFlag_ = 0;
    int32_t category_ = 0;
    int16_t distance_ = -1;
    uint8_t class_ = 255;
    uint8_t samePoint_ = 0;
    uint8_t extra_ = 0;
    WndMsg msg_{};
    WndMsg alertTemplate_{};
    WndMsg pauseTemplate_{};
    // The simulated drive's record, and the main client's message while
    // the simulated drive is the client.
    WndMsg demoTemplate_{};
    WndMsg mainMsg_{};
    bool demoClient_ = false;
    // Switches.
    uint8_t enabled_ = 0;
    uint8_t disabledByUser_ = 0;
    uint8_t voiceThisAlert_ = 1;
    uint8_t voiceOn_ = 1;
    uint8_t paused_ = 0;
    // Alert state (positions in the latitude order).
    int32_t current_ = -1;
    int32_t unreachable_ = -1;
    MapPoint unreachablePos_{};
    LinkRef unreachableLink_{};
    uint8_t unmatchedSeen_ = 0;
    MapPoint unmatchedPos_{};
    uint8_t inSection_ = 0;
    uint8_t sentInSection_ = 0;
    uint8_t tracking_ = 0;
    uint8_t startsOnly_ = 0;
    int32_t sectionEnd_ = -1;
    uint8_t held_ = 0;
    // Heading history.
    MapPoint history_[kHistorySize]{};
    uint8_t historyNext_ = 0;
    uint8_t historyFull_ = 0;
    CameraZone zone_{};
    uint16_t country_ = 826;
    uint8_t roadLimit_ = 0;
    int32_t bandFirst_ = 0;
    int32_t bandLast_ = 0;
    bool bandValid_ = false;
    uint8_t showAll_ = 0;
    float value_ = 0;       // the alert value: speed limit or bridge height
    // The grid scale at the last position measured from (the warner's
    // thread only).
    mutable MapPoint gridPos_{};
    mutable double gridScale_[4]{};
    mutable bool gridValid_ = false;
};

// The program's warner while it runs; null before and after.
extern CameraWarner* pgCameraWarner;

}  // namespace nav
