// The camera warner's thread: loading, the evaluation of every position,
// the announcements and the events for the map screen.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "nav/core/app_messages.h"
#include "nav/core/inf_file.h"
#include "nav/core/shared_state.h"
#include "nav/core/sys_helpers.h"
#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/road_match.h"
#include "nav/mapdb/road_view.h"
#include "nav/platform/device_fs.h"
#include "nav/sound/voice_player.h"
#include "nav/traffic/camera_warner.h"
#include "nav/traffic/warn_db_format.h"
#include "nav/ui/wnd_mgr.h"
#include "nav/userdata/settings.h"

namespace nav {

CameraWarner* pgCameraWarner = nullptr;

namespace {

class PlayerVoice final : public CameraVoice {
public:
    explicit PlayerVoice(VoicePlayer* player) : player_(player) {}
    int PlayPrompts(int type, int count, const char* const* keys) override {
        return player_->PlayPrompts(type, count, keys);
    }
    int GetPlayingId() override { return player_->GetPlayingId(); }

private:
    VoicePlayer* player_;
};

}  // namespace

std::unique_ptr<CameraVoice> MakePlayerVoice(VoicePlayer* player) { return std::make_unique<PlayerVoice>(player); }

namespace {
namespace camera_warner {

// Longitude window in 1/100000 degree, the unit of the stored records. It cheaply drops points of
// the latitude band before their distance in metres is worked out.
constexpr int32_t kLongitudeReach = CameraWarner::kBandHalfHeight;
// A new alert opens only above 70 m and up to 1500 m. A point first picked at 70 m or less becomes
// the current one without being announced.
constexpr double kNearestAlertM = 70;
constexpr double kFarthestAlertM = 1500;
constexpr double kSlowAlertM = 290;  // red lights and section points wait until this near
constexpr double kUnreachableMovedM = 150;
constexpr double kUnmatchedMovedM = 100;
constexpr double kHistoryReachM = 50;
constexpr double kSectionReachM = 7000;
constexpr double kSectionEndNearM = 150;
constexpr int32_t kTrackingStart = 1000;

// The map's roads through one view of the warner's thread.
class MapRoads final : public CameraRoads {
public:
    bool Open(MapDb* db) override {
        if (db == nullptr || view_.Open(db) != 0) return false;
        pair_.Reset(35, 200);
        pair_.Set(&view_);
        return true;
    }
    void Close() override { view_.Close(); }
    LinkFacts GetLinkFacts(const LinkRef& link) override {
        // The tile must be loaded first, because the flags are then read by the link's index. If
        // loading fails, the facts keep their default values, and ChooseZone and IsSchoolTime work
        // with those.
        LinkFacts f;
        if (view_.LoadTileForLink(link) != 0) return f;
        const uint32_t i = link.index();
        f.motorway = view_.IsLinkFlag0(i) != 0;
        f.dualCarriageway = view_.IsLinkInBitSetB(i) != 0;
        f.roadClass = view_.GetLinkClass(i);
        f.bitSetA = view_.IsLinkInBitSetA(i) != 0;
        return f;
    }
    // A negative distance so far is raised to 0 before the search along the road starts.
    bool IsPointReachable(const LinkRef& link, int32_t distanceSoFar, MapPoint point, int32_t maxDistance) override {
        return IsWarningPointAhead(pair_, link.word, link.column, link.row, std::max(0, distanceSoFar), point,
                                   maxDistance);
    }

private:
    RoadView view_;
    RoadViewPair pair_;
};

// The smaller angle between two bearings, 0..180.
int AngleBetween(int a, int b) {
    const int d = NormalizeAngle(a - b);
    return d > 180 ? 360 - d : d;
}

// |a - b| of two bearings 0..359 as the tests of the warner read it.
int RawDifference(int a, int b) { return std::abs(NormalizeAngle(a) - NormalizeAngle(b)); }

// The bearing the direction code watches; -1 for none.
int CodeBearing(uint8_t code) {
    static constexpr int kBearings[] = {0, 315, 270, 225, 180, 135, 90, 45};
    return code >= 1 && code <= 8 ? kBearings[code - 1] : -1;
}

const char* CategoryKey(int32_t category) {
    switch (category) {
        case 1: return "gatso";
        case 2: return "truvelo";
        case 4: return "risk_zone";
        case 5: return "school";
        case 11: return "watch_man";
        case 12: return "speed_curb";
        case 13: return "ds2";
        case 14: return "peek";
        case 15: return "congestion_charge";
        case 16: return "speedrlc";
        case 17: return "tunnel_cam";
        case 18: return "rlc";
        case 19: return "speedcam";
        case 22: return "lowbridge";
        case 24: return "risk_zone";
        default: return nullptr;
    }
}

// The low byte of the message's extra field.
void SetExtraByte(WndMsg& msg, uint8_t value) { msg.extra = static_cast<uint16_t>((msg.extra & 0xFF00) | value); }

// Whole degrees clockwise from north of a local vector in metres.
int BearingTo(double east, double north) {
    return NormalizeAngle(BearingOf(static_cast<int32_t>(std::lround(east * 10)),
                                    static_cast<int32_t>(std::lround(north * 10))));
}

}  // namespace camera_warner
}  // namespace

namespace cw = camera_warner;

CameraWarner::CameraWarner() { Enable(1, 0); }

// The loop is stopped while the members still exist, because ThreadProc works on them.
CameraWarner::~CameraWarner() { loop_.Stop(); }

// ---- Wiring ------------------------------------------------------------------

void CameraWarner::SetVoice(CameraVoice* voice) {
    ServiceLoop::Hold hold = loop_.Take();
    voice_ = voice;
}

void CameraWarner::SetRoads(CameraRoads* roads) {
    ServiceLoop::Hold hold = loop_.Take();
    // Once started, the source of roads is fixed: the thread opens this object and must later
    // close the same one.
    if (!started_) roads_ = roads;
}

void CameraWarner::SetSettings(const Settings* settings) {
    ServiceLoop::Hold hold = loop_.Take();
    settings_ = settings;
}

void CameraWarner::SetSharedState(const SharedState* state) {
    ServiceLoop::Hold hold = loop_.Take();
    shared_ = state;
}

void CameraWarner::SetMessageSink(MessageSink sink) {
    ServiceLoop::Hold hold = loop_.Take();
    sink_ = std::move(sink);
}

// The player is borrowed and has to outlive its use here, while the adapter around it is owned.
// Replacing the adapter and pointing voice_ at the new one happen under one hold, so an evaluation
// cannot meet the old pointer. A null player leaves the warner without a voice.
void CameraWarner::SetVoicePlayer(VoicePlayer* player) {
    ServiceLoop::Hold hold = loop_.Take();
    ownedVoice_ = player != nullptr ? MakePlayerVoice(player) : nullptr;
    voice_ = ownedVoice_.get();
}

void CameraWarner::SetLanguage(int32_t index) {
    ServiceLoop::Hold hold = loop_.Take();
    language_ = index;
}

// ---- Start and the thread ------------------------------------------------

int CameraWarner::Start(std::string_view databasePath, std::string_view companionPath, MapDb* db) {
    {
        ServiceLoop::Hold hold = loop_.Take();
        if (started_) return 0;
        started_ = true;
        dbPath_ = std::string(databasePath);
        infPath_ = std::string(companionPath);
        db_ = db;
        // The map's own roads are used only if SetRoads supplied none before the start.
        if (roads_ == nullptr && db != nullptr) {
            ownedRoads_ = std::make_unique<cw::MapRoads>();
            roads_ = ownedRoads_.get();
        }
    }
    if (!loop_.Start([this] { ThreadProc(); })) {
        ServiceLoop::Hold hold = loop_.Take();
        // No thread will run, so the end is recorded here; otherwise WaitUntilEvaluated would sit
        // out its whole timeout.
        ended_ = true;
    }
    return 0;
}

// Runs on the thread without the lock, apart from storing the version. Each failure sets its own
// status, so a missing database, a missing companion and an unreadable database can be told apart.
bool CameraWarner::Load() {
    // Opened and closed again just to separate a missing database from one that exists but yields
    // no records.
    const int fd = platform::DeviceFs::OpenFile(dbPath_, O_RDONLY);
    if (fd < 0) {
        status_.store(kStatusNoDatabase);
        return false;
    }
    ::close(fd);
    std::unique_ptr<InfFile> inf = InfFile::Load(infPath_);
    if (!inf) {
        // An empty companion holds no version but is there.
        const int infFd = platform::DeviceFs::OpenFile(infPath_, O_RDONLY);
        if (infFd < 0) {
            status_.store(kStatusNoCompanion);
            return false;
        }
        ::close(infFd);
    }
    {
        const InfFile::Entry* e = InfFile::Find(inf.get(), "version");
        const char* v = e != nullptr ? InfFile::NextToken(e, nullptr) : nullptr;
        ServiceLoop::Hold hold = loop_.Take();
        version_ = v != nullptr ? v : "";
    }
    if (ReadDatabase(dbPath_) == 0) {
        status_.store(kStatusUnreadable);
        return false;
    }
    // The evaluation walks a band of neighbouring latitudes, so the order must exist before the
    // status says loaded.
    SortByLatitude();
    status_.store(kStatusLoaded);
    return true;
}

// The lock is held from the end of loading to the end of the thread, except while waiting and in
// the short gap after each round. Evaluations and the messages they post therefore run under it,
// and a message sink must not wait for another thread that needs this lock.
void CameraWarner::ThreadProc() {
    const bool loaded = Load();
    ServiceLoop::Hold hold = loop_.Take();
    // Opened under the lock: the evaluation and IsSchoolTime read the flag.
    if (loaded && roads_ != nullptr) roadsOpen_ = roads_->Open(db_);
    // Set after a failed load too; it means that loading is over, not that it succeeded.
    loaded_ = true;
    loop_.NotifyAll();
    if (loaded) {
        for (;;) {
            loop_.Wait(hold, [this] { return pending_ || loop_.stopping(); });
            if (loop_.stopping()) break;
            // Cleared before the work, so a request made later starts another round. Several
            // positions that arrive before the thread wakes are covered by one evaluation of the
            // latest.
            pending_ = false;
            EvaluateAndPost();
            ++evaluations_;
            loop_.NotifyAll();
            hold.unlock();
            hold.lock();
        }
    }
    // Reached after a failed load as well as after a stop, so waiters are released in both cases.
    ended_ = true;
    loop_.NotifyAll();
    if (roadsOpen_) roads_->Close();
    roadsOpen_ = false;
}

// True once no request is waiting after loading, or once the thread has ended, even if nothing was
// evaluated. While loading is still going on, it waits.
bool CameraWarner::WaitUntilEvaluated(uint32_t timeoutMs) {
    ServiceLoop::Hold hold = loop_.Take();
    return loop_.WaitFor(hold, timeoutMs, [this] { return (loaded_ && !pending_) || ended_; });
}

uint64_t CameraWarner::evaluations() {
    ServiceLoop::Hold hold = loop_.Take();
    return evaluations_;
}

void CameraWarner::Post(const WndMsg& msg) {
    if (sink_) {
        sink_(msg);
    } else {
        WmPostMessage(&msg);
    }
}

// Turns the verdict of Evaluate into messages: 1 opens an alert, 0 closes an open one, 2 leaves
// things as they are. While disabled the verdict is taken as 0, which is how Disable gets an open
// alert closed on this thread. The type in msg_ doubles as the memory of whether an alert is open.
void CameraWarner::EvaluateAndPost() {
    const int e = enabled_ == 1 ? Evaluate() : 0;
    if (e == 1) {
        // A new alert while one is open first closes the old one. That closing message still
        // carries the old extra byte, since the new value is stored afterwards.
        if (msg_.type == kMsgCameraAlert) {
            msg_.type = kMsgCameraAlertOver;
            Post(msg_);
            if (voiceOn_ == 1) voiceThisAlert_ = 1;
        }
        msg_.type = kMsgCameraAlert;
        cw::SetExtraByte(msg_, extra_);
        Post(msg_);
    } else if (e == 0 && msg_.type == kMsgCameraAlert) {
        // Stored before posting, so the closing message carries the final state; after Disable
        // that is 2.
        cw::SetExtraByte(msg_, extra_);
        msg_.type = kMsgCameraAlertOver;
        Post(msg_);
        // A mute by MuteCurrent lasts for one alert. The voice comes back when the alert closes,
        // unless it is switched off altogether.
        if (voiceOn_ == 1) voiceThisAlert_ = 1;
    }
    // The section state is posted only when it differs from the last one sent, however often it
    // changed within one evaluation.
    if (inSection_ != sentInSection_) {
        sentInSection_ = inSection_;
        PostSection(inSection_);
    }
}

// Uses the window and the high byte of extra from the current client's message, so during a
// simulated drive it goes to that drive's window.
void CameraWarner::PostSection(uint8_t inSection) {
    WndMsg section{};
    section.type = kMsgCameraSpeeding;
    section.windowId = msg_.windowId;
    section.extra = msg_.extra;
    cw::SetExtraByte(section, inSection);
    Post(section);
}

// ---- Slots -----------------------------------------------------------------

int32_t CameraWarner::GetDataVersion(char* buffer, size_t length) {
    ServiceLoop::Hold hold = loop_.Take();
    if (buffer != nullptr && length > 0) {
        // One byte is kept for the terminator: a version of 10 characters in a buffer of 8 gives 7
        // characters and the zero. With a null buffer or length 0 only the status is returned.
        const size_t n = std::min(version_.size(), length - 1);
        std::memcpy(buffer, version_.data(), n);
        buffer[n] = '\0';
    }
    return status_.load();
}

void CameraWarner::SetAlertTemplate(const WndMsg& msg) {
    ServiceLoop::Hold hold = loop_.Take();
    alertTemplate_ = msg;
}

void CameraWarner::SetPauseTemplate(const WndMsg& msg) {
    ServiceLoop::Hold hold = loop_.Take();
    pauseTemplate_ = msg;
}

// A switch-off by the user outlasts ordinary calls; only clearUser 1 lifts it. Without that, the
// call returns before the message template is applied.
void CameraWarner::Enable(int clearUser, int useAlertTemplate) {
    ServiceLoop::Hold hold = loop_.Take();
    if (clearUser == 1) disabledByUser_ = 0;
    if (disabledByUser_ == 1) return;
    enabled_ = 1;
    if (useAlertTemplate == 1) MainMessage() = alertTemplate_;
}

// The position counts in latitude order, and order_ leads to the record. Values out of range, such
// as -1 for no current point, are ignored, as is a call before the order is ready.
void CameraWarner::ClearMark(int32_t position) {
    if (position < 0 || position >= published_.load(std::memory_order_acquire) ||
        !ordered_.load(std::memory_order_acquire)) {
        return;
    }
    records_[order_[position]].alerted = 0;
}

// Changes the state only and leaves the closing message to the thread: the request set at the end
// makes it run once, and enabled_ 0 then counts as "no alert".
void CameraWarner::Disable(int byUser) {
    ServiceLoop::Hold hold = loop_.Take();
    disabledByUser_ = static_cast<uint8_t>(byUser);
    enabled_ = 0;
    inSection_ = 0;
    tracking_ = 0;
    // After switching on again, section points other than starts are passed over until a section
    // start is announced or Resume clears this, so a drive that begins inside a section does not
    // announce its middle.
    startsOnly_ = 1;
    if (msg_.type != kMsgCameraAlertOver) {
        ClearMark(current_);
        extra_ = 2;
        current_ = -1;
        unreachable_ = -1;
    }
    pending_ = true;
    loop_.NotifyAll();
}

void CameraWarner::ClearSectionState() {
    ServiceLoop::Hold hold = loop_.Take();
    inSection_ = 0;
    tracking_ = 0;
}

void CameraWarner::VoiceOn() {
    ServiceLoop::Hold hold = loop_.Take();
    voiceThisAlert_ = voiceOn_ = 1;
}

void CameraWarner::VoiceOff() {
    ServiceLoop::Hold hold = loop_.Take();
    voiceThisAlert_ = voiceOn_ = 0;
}

void CameraWarner::MuteCurrent() {
    ServiceLoop::Hold hold = loop_.Take();
    voiceThisAlert_ = 0;
}

// Pausing acts through SetPosition, which drops live positions while paused_ is 1. No evaluation
// is requested here. The mark of the current point is cleared so that the point can be announced
// again after Resume.
void CameraWarner::Pause(int usePauseTemplate) {
    ServiceLoop::Hold hold = loop_.Take();
    paused_ = 1;
    if (msg_.type != kMsgCameraAlertOver) {
        ClearMark(current_);
        current_ = -1;
        unreachable_ = -1;
    }
    if (usePauseTemplate == 1) MainMessage() = pauseTemplate_;
}

void CameraWarner::Resume(int useAlertTemplate) {
    ServiceLoop::Hold hold = loop_.Take();
    paused_ = 0;
    if (msg_.type != kMsgCameraAlertOver) ClearMark(current_);
    // Unlike Disable, this lets section points of every kind be announced at once.
    inSection_ = tracking_ = startsOnly_ = extra_ = 0;
    current_ = -1;
    unreachable_ = -1;
    if (useAlertTemplate == 1) MainMessage() = alertTemplate_;
}

// Gives the values of the last point picked, with a distance of -1 when the last search found
// none. The target must not be null; the result is always 1.
int CameraWarner::GetAlertInfo(CameraAlertInfo* out) {
    ServiceLoop::Hold hold = loop_.Take();
    out->category = category_;
    out->value = value_;
    out->unitFlag = unitFlag_;
    out->distance = distance_;
    out->alertClass = class_;
    out->samePoint = samePoint_;
    return 1;
}

void CameraWarner::SetCountry(uint16_t code) {
    ServiceLoop::Hold hold = loop_.Take();
    country_ = code;
}

void CameraWarner::SetRoadSpeedLimit(uint8_t kmh) {
    ServiceLoop::Hold hold = loop_.Take();
    roadLimit_ = kmh;
}

void CameraWarner::SetPosition(const MatchedPosition& position, int live) {
    ServiceLoop::Hold hold = loop_.Take();
    // Live positions are dropped while paused, disabled or during a simulated drive, so that two
    // drives cannot mix. Positions passed with live 0 get past this test.
    if (live != 0 && (paused_ == 1 || enabled_ != 1 || demoClient_)) return;
    fixValid_ = static_cast<uint8_t>(position.fix.valid);
    speedKmh_ = static_cast<int32_t>(position.fix.speedMph * 0.001);
    matchType_ = position.matchType;
    pos_ = MapPoint{position.x, position.y};
    heading_ = position.heading;
    // Only a matched position replaces the link; an unmatched one leaves the last known link in
    // place. A match also restarts the distance that unmatched driving must cover before an alert.
    if (matchType_ == 1) {
        link_ = position.candidate(0);
        candidateValue_ = position.candidateRemaining[0];
        unmatchedSeen_ = 0;
    }
    pending_ = true;
    loop_.NotifyAll();
}

// ---- The simulated drive's client ------------------------------------------

void CameraWarner::SetDemoClient(const WndMsg& record) {
    ServiceLoop::Hold hold = loop_.Take();
    demoTemplate_ = record;
}

// Closes what the current client has been shown. It has to run before ResetAlertState, which
// clears sentInSection_, and before msg_ is exchanged, as the messages go to the window named
// there.
void CameraWarner::EndClientAlert() {
    if (msg_.type == kMsgCameraAlert) {
        msg_.type = kMsgCameraAlertOver;
        cw::SetExtraByte(msg_, 0);
        Post(msg_);
    }
    if (sentInSection_ != 0) PostSection(0);
}

void CameraWarner::ResetAlertState() {
    // Every mark goes: a point the other drive announced would otherwise
    // be taken as announced already and never spoken on this one.
    if (ordered_.load(std::memory_order_acquire)) {
        const int32_t n = published_.load(std::memory_order_acquire);
        for (int32_t i = 0; i < n; ++i) records_[i].alerted = 0;
    }
    current_ = -1;
    unreachable_ = -1;
    held_ = 0;
    unmatchedSeen_ = 0;
    inSection_ = sentInSection_ = tracking_ = 0;
    sectionEnd_ = -1;
    extra_ = 0;
    samePoint_ = 0;
    distance_ = -1;
    // Forgetting the track makes TravelBearing use the heading until the ring has filled again, so
    // positions of the other drive cannot bend the direction.
    historyNext_ = historyFull_ = 0;
    // The last position belongs to the other drive: nothing is evaluated
    // for this client before its own first position.
    fixValid_ = 0;
}

void CameraWarner::EnterDemoMode(int makeCurrent) {
    ServiceLoop::Hold hold = loop_.Take();
    if (makeCurrent != 1 || demoClient_) return;
    EndClientAlert();
    ResetAlertState();
    // Saved after EndClientAlert, so an alert that was open is kept as over, and the main client
    // does not return to an alert that no longer exists.
    mainMsg_ = msg_;
    msg_ = demoTemplate_;
    demoClient_ = true;
}

void CameraWarner::LeaveDemoMode(int restoreMain) {
    ServiceLoop::Hold hold = loop_.Take();
    if (restoreMain != 1 || !demoClient_) return;
    // The simulated drive's window is going: nothing is posted to it.
    ResetAlertState();
    msg_ = mainMsg_;
    demoClient_ = false;
}

bool CameraWarner::inDemoMode() {
    ServiceLoop::Hold hold = loop_.Take();
    return demoClient_;
}

CameraZone CameraWarner::zone() {
    ServiceLoop::Hold hold = loop_.Take();
    return zone_;
}

// ---- Decisions -------------------------------------------------------------

uint8_t CameraWarner::MatchDirection(uint8_t code, int q, int x, double p, int32_t oppositeRange) {
    // Code 9 watches every direction, so it is enough that the point lies in the half plane ahead.
    if (code == 9) return cw::RawDifference(q, x) < 91 || cw::RawDifference(q, x) > 269 ? 0 : 255;
    const int b = cw::CodeBearing(code);
    if (b < 0) return 255;
    if (cw::AngleBetween(q, b) <= 89 && cw::AngleBetween(x, b) <= 69) return 0;
    const int back = NormalizeAngle(b + 180);
    if (p < oppositeRange && cw::AngleBetween(q, back) <= 89 && cw::AngleBetween(x, back) <= 69) return 1;
    return 255;
}

uint8_t CameraWarner::MatchDirection(uint8_t code, int q, int x, double p) {
    ServiceLoop::Hold hold = loop_.Take();
    return MatchDirection(code, q, x, p, zone_.oppositeRange);
}

// A point is passed when it lies behind the vehicle and, for codes 1 to 8, also on the far side of
// its watched bearing. With code 1, direction 0 and bearing 175, the difference is 175 and the
// bearing is 5 from 180, so it is passed.
bool CameraWarner::HasPassed(uint8_t code, int q, int x) {
    const int d = cw::RawDifference(q, x);
    if (d < 91 || d > 269) return false;
    if (code == 9) return true;
    const int b = cw::CodeBearing(code);
    return b >= 0 && cw::AngleBetween(x, NormalizeAngle(b + 180)) <= 89;
}

// The zone's range caps everything. Low bridges then have a fixed reach of under 200 m, zone mode
// accepts the whole range, and otherwise the reach grows with the speed limit.
bool CameraWarner::IsWithinAlertRange(double p, const WarnPoint& point, int32_t alertRange, bool zoneMode,
                                      bool bridgesOff) {
    if (p > alertRange) return false;
    if (point.type == kWarnTypeLowBridge) return !bridgesOff && p < 200;
    if (zoneMode) return true;
    // Values are stored in hundredths, so 5000 is a limit of 50. In km/h that is not above 50 and
    // takes the last row, 280 m or 380 m for a risk point; in mph it is above 40 and gives 430 m
    // or 530 m.
    const uint32_t l = (point.value / 100) & 0xFF;
    const bool risk = point.type == 4;
    int32_t d = 400;
    if (point.unit == 1 || point.unit == 2) {
        // Thresholds of the five rows, km/h first, mph second.
        const bool mph = point.unit == 2;
        const uint32_t t1 = mph ? 60 : 90, t2 = mph ? 50 : 80, t3 = mph ? 40 : 60, t4 = mph ? 30 : 50;
        if (l > t1) {
            if (risk) return true;
            d = 730;
        } else if (l > t2) {
            d = risk ? 730 : 630;
        } else if (l > t3) {
            d = risk ? 530 : 430;
        } else if (l > t4) {
            d = risk ? 480 : 380;
        } else {
            d = risk ? 380 : 280;
        }
    }
    return p <= d;
}

bool CameraWarner::IsWithinAlertRange(double p, const WarnPoint& point) {
    ServiceLoop::Hold hold = loop_.Take();
    return IsWithinAlertRange(p, point, zone_.alertRange, zone_.mode != 0,
                              SettingsByte(Settings::kCameraOptionB) == 1);
}

// Picks the prompt by the unit of the point and of the display: a 50 mph point on a metric display
// gives "limit_80kph". A null entry means that no speed is spoken, while a value without a row
// gives "check_speed".
const char* CameraWarner::SpeedKey(int32_t value, bool mphPoint, bool imperialDisplay) {
    struct Row {
        int32_t v;
        const char* kmhMetric;
        const char* kmhImperial;
        const char* mphMetric;
        const char* mphImperial;
    };
    static constexpr Row kRows[] = {
        {20, "limit_20kph", nullptr, "limit_30kph", "limit_20mph"},
        {30, "limit_30kph", "limit_20mph", "limit_50kph", "limit_30mph"},
        {40, "limit_40kph", "limit_20mph", "limit_60kph", "limit_40mph"},
        {50, "limit_50kph", "limit_30mph", "limit_80kph", "limit_50mph"},
        {60, "limit_60kph", "limit_40mph", "limit_90kph", "limit_60mph"},
        {70, "limit_70kph", "limit_40mph", "limit_110kph", "limit_70mph"},
        {80, "limit_80kph", "limit_50mph", "limit_120kph", "limit_80mph"},
        {90, "limit_90kph", "limit_50mph", "limit_140kph", "limit_90mph"},
        {100, "limit_100kph", "limit_60mph", nullptr, "limit_100mph"},
        {110, "limit_110kph", "limit_70mph", nullptr, "limit_110mph"},
        {120, "limit_120kph", "limit_70mph", nullptr, "limit_120mph"},
        {130, "limit_130kph", "limit_80mph", nullptr, "limit_130mph"},
        {140, "limit_140kph", "limit_90mph", nullptr, "limit_140mph"},
        {150, "limit_150kph", "limit_90mph", nullptr, "limit_150mph"},
    };
    for (const Row& r : kRows) {
        if (r.v != value) continue;
        if (mphPoint) return imperialDisplay ? r.mphImperial : r.mphMetric;
        return imperialDisplay ? r.kmhImperial : r.kmhMetric;
    }
    return "check_speed";
}

// Only country 250 is split by road. The tests run from the widest zone down, so a dual
// carriageway with a limit of 50 falls to the second one, and a limit of 0 ends in the last.
CameraZone CameraWarner::ChooseZone(uint16_t country, const CameraRoads::LinkFacts& link, uint8_t roadLimit) {
    if (country != 250) return CameraZone{0, 800, 1000, 360};
    if ((link.motorway || link.dualCarriageway) && roadLimit >= 60) return CameraZone{1, 1500, 2000, 1200};
    if (roadLimit >= 50) return CameraZone{2, 800, 1000, 500};
    return CameraZone{3, 200, 300, 150};
}

bool CameraWarner::IsSchoolHours(int weekday, int hour, int minute) {
    if (weekday == 0 || weekday == 6) return false;
    const int m = hour * 60 + minute;
    // Both ends of each span count: 8:31 to 9:29, 12:00 to 13:59 and 15:00 to 16:19. At 8:30 the
    // minute is 510 and the first span starts at 511, so it is still outside.
    return (m >= 8 * 60 + 31 && m <= 9 * 60 + 29) || (m >= 12 * 60 && m <= 13 * 60 + 59) ||
           (m >= 15 * 60 && m <= 16 * 60 + 19);
}

// Evaluate calls this with the lock already held, so the lock must allow its holder to take it
// again. Without a clock the answer is no.
bool CameraWarner::IsSchoolTime() {
    ServiceLoop::Hold hold = loop_.Take();
    if (shared_ == nullptr) return false;
    if (!IsSchoolHours(shared_->localWeekDay.load(), shared_->localHour.load(), shared_->localMinute.load())) {
        return false;
    }
    // With no matched link or no open map the clock alone decides. A known road can only turn the
    // answer to no.
    if (matchType_ != 1 || !roadsOpen_) return true;
    const CameraRoads::LinkFacts f = roads_->GetLinkFacts(link_);
    if (f.motorway) return false;
    return !(f.roadClass >= 1 && f.roadClass <= 3 && f.bitSetA);
}

// The settings given to this object come before the global ones; with neither, each option reads
// as 0.
uint8_t CameraWarner::SettingsByte(size_t byte) const {
    const Settings* s = settings_ != nullptr ? settings_ : pgSettings;
    return s != nullptr ? s->Main(byte) : 0;
}

// ---- Geometry --------------------------------------------------------------

void CameraWarner::Local(MapPoint p, double* east, double* north) const {
    // The projection's scale at the vehicle costs far more than the rest
    // of a point's measure, and an evaluation measures hundreds of points
    // from one position.
    if (!gridValid_ || gridPos_.x != pos_.x || gridPos_.y != pos_.y) {
        MapToGrid(pos_, gridScale_);
        gridPos_ = pos_;
        gridValid_ = true;
    }
    *east = (static_cast<double>(p.x) - pos_.x) * gridScale_[0];
    *north = (static_cast<double>(p.y) - pos_.y) * gridScale_[3];
}

double CameraWarner::DistanceTo(MapPoint p) const {
    double e = 0, n = 0;
    Local(p, &e, &n);
    return std::sqrt(e * e + n * n);
}

MapPoint CameraWarner::PointAt(int32_t position) const {
    const WarnPoint& w = records_[order_[position]];
    MapPoint p;
    // Records hold degrees times 100000, the same unit in which Evaluate compares latitude and
    // longitude.
    DegreesToMap(w.longitude / 100000.0, w.latitude / 100000.0, &p);
    return p;
}

void CameraWarner::PushHistory() {
    // historyNext_ is the next slot to write, thus the oldest one once the ring is full. The full
    // mark is set at the first wrap and stays until a reset.
    history_[historyNext_] = pos_;
    if (++historyNext_ >= kHistorySize) {
        historyNext_ = 0;
        historyFull_ = 1;
    }
}

// Searches from the newest stored position backwards for the first more than 50 m away, so jitter
// at low speed does not turn the result. The vector runs from the vehicle to the old position and
// is negated to give the direction of travel. Adding the ring's size keeps the index from going
// negative.
int CameraWarner::TravelBearing() {
    if (historyFull_ == 0) return heading_;
    for (int k = 1; k <= kHistorySize; ++k) {
        const MapPoint& h = history_[(historyNext_ + kHistorySize - k) % kHistorySize];
        double e = 0, n = 0;
        Local(h, &e, &n);
        if (std::sqrt(e * e + n * n) > cw::kHistoryReachM) return cw::BearingTo(-e, -n);
    }
    return heading_;
}

// ---- Announcements ---------------------------------------------------------

bool CameraWarner::Announce(int32_t position) {
    (void)position;
    const char* keys[4] = {};
    int n = 0;
    bool withSpeed = false;
    switch (category_) {
        case 3:
        case 21:
            keys[n++] = "specs";
            break;
        case 20:
            keys[n++] = "camera_prefix";
            keys[n++] = "specs_start";
            withSpeed = true;
            break;
        case 5:
        case 15:
        case 18:
        case 22:
            keys[n++] = "camera_prefix";
            keys[n++] = cw::CategoryKey(category_);
            break;
        default:
            keys[n++] = "camera_prefix";
            if (const char* k = cw::CategoryKey(category_)) keys[n++] = k;
            withSpeed = true;
            break;
    }
    if (withSpeed) {
        const uint8_t unit = SettingsByte(Settings::kDistanceUnit);
        // Points without a usable unit arrive with value 0, which has no row, so they are spoken
        // as "check_speed".
        if (const char* k = SpeedKey(static_cast<int32_t>(value_), unitFlag_ == 1, unit == 1 || unit == 2)) {
            keys[n++] = k;
        }
    }
    if (voice_ == nullptr || voice_->PlayPrompts(kVoiceSequenceType, n, keys) != 0) return false;
    if (category_ == 3 || category_ == 21) inSection_ = 1;
    if (category_ == 20) {
        inSection_ = 1;
        startsOnly_ = 0;
    }
    if (category_ == 18) extra_ = 1;
    return true;
}

void CameraWarner::AnnounceSectionEnd() {
    static const char* const kKeys[] = {"specs_end"};
    if (voice_ != nullptr) voice_->PlayPrompts(kVoiceSequenceType, 1, kKeys);
}

// ---- Evaluation ------------------------------------------------------------

int CameraWarner::EndCommon() {
    tracking_ = 0;
    inSection_ = 0;
    unreachable_ = -1;
    current_ = -1;
    PushHistory();
    return 0;
}

// Decides, when no point was picked, whether a section under way goes on. It continues while some
// section point within 7000 m lies less than 55 degrees off the travel direction. It ends near the
// remembered end point, or when no such point is left. The end is silent here; EvaluateAndPost
// reports the change.
void CameraWarner::CheckSection() {
    // Tracking still set means the point that opened the section was lost before it was passed, so
    // the section is dropped.
    bool ends = tracking_ != 0;
    if (!ends) {
        double lon = 0, lat = 0;
        MapToDegrees(pos_, &lon, &lat);
        const int32_t vlon = static_cast<int32_t>(lon * 100000.0);
        const int travel = TravelBearing();
        bool continues = false;
        for (int32_t pos = bandFirst_; pos <= bandLast_ && pos < count_; ++pos) {
            const WarnPoint& w = records_[order_[pos]];
            if (w.type != kWarnTypeSection || std::abs(int64_t{w.longitude} - vlon) > cw::kLongitudeReach) continue;
            double e = 0, n = 0;
            Local(PointAt(pos), &e, &n);
            const double d = std::sqrt(e * e + n * n);
            if (d > cw::kSectionReachM) continue;
            if (d < cw::kSectionEndNearM && pos == sectionEnd_ && w.subKind == 2) {
                ends = true;
                break;
            }
            // A point right at the vehicle has no bearing and cannot show that the section goes
            // on.
            const bool onPoint = std::lround(e) == 0 && std::lround(n) == 0;
            if (!onPoint) {
                const int diff = cw::RawDifference(travel, cw::BearingTo(e, n));
                if (diff < 55 || diff > 305) continues = true;
            }
        }
        if (!ends && continues) return;
    }
    inSection_ = 0;
    tracking_ = 0;
    sectionEnd_ = -1;
}

// Works in three steps: pick the nearest matching point of the band, update the tracking of a
// section's first point, then decide. It returns 1 for a new alert, 0 for none and 2 for no
// change. The caller holds the lock.
int CameraWarner::Evaluate() {
    if (published_.load(std::memory_order_acquire) == 0 || !ordered_.load(std::memory_order_acquire)) {
        distance_ = -1;
        current_ = -1;
        unreachable_ = -1;
        return 0;
    }
    // An invalid fix is no evidence that a point is gone, so an open alert stays.
    if (fixValid_ == 0) return 2;
    double vlonDeg = 0, vlatDeg = 0;
    MapToDegrees(pos_, &vlonDeg, &vlatDeg);
    const int32_t vlat = static_cast<int32_t>(vlatDeg * 100000.0);
    const int32_t vlon = static_cast<int32_t>(vlonDeg * 100000.0);
    if (!UpdateBand(vlat)) {
        distance_ = -1;
        extra_ = 0;
        return EndCommon();
    }
    // The zone is frozen while an alert is open, so its ranges cannot shift under the current
    // point. Without a match the last zone stays in force.
    if (matchType_ == 1 && msg_.type != kMsgCameraAlert) {
        const CameraRoads::LinkFacts facts = roadsOpen_ ? roads_->GetLinkFacts(link_) : CameraRoads::LinkFacts{};
        zone_ = ChooseZone(country_, facts, roadLimit_);
    }
    const bool zoneMode = zone_.mode != 0;
    const bool bridgesOff = SettingsByte(Settings::kCameraOptionB) == 1;

    // Starts above the limits of 100 and 10 tested below, so tracking does not end when the
    // tracked point was not met in this round.
    double tracked = cw::kTrackingStart;
    bool passed = false;
    bool keptZoneOut = false;
    int32_t best = -1;
    double bestP = 0;
    int bestX = 0;
    uint8_t bestW = 255;
    bool bestWasAlerted = false;
    for (int pass = 1; pass <= 2; ++pass) {
        // School points get a pass of their own, tried only if nothing else was found, the option
        // allows it and it is school time.
        if (pass == 2 && (best >= 0 || SettingsByte(Settings::kCameraOptionA) == 1 || !IsSchoolTime())) break;
        for (int32_t pos = bandFirst_; pos <= bandLast_ && pos < count_; ++pos) {
            WarnPoint& w = records_[order_[pos]];
            if ((pass == 1) == (w.type == kWarnTypeSchool)) continue;
            if (std::abs(int64_t{w.longitude} - vlon) > cw::kLongitudeReach) continue;
            // In zone mode a section point is treated as type 1: it is judged by the heading and
            // escapes the rule for section starts.
            const uint8_t e = w.type == kWarnTypeSection && zoneMode ? 1 : w.type;
            double east = 0, north = 0;
            Local(PointAt(pos), &east, &north);
            const double p = std::sqrt(east * east + north * north);
            const bool isCurrent = pos == current_;
            if (tracking_ != 0 && isCurrent) tracked = p;
            bool keptZone = false;
            if (w.alerted != 0) {
                // A marked point keeps its mark until 20 m beyond the range, so it is not
                // announced twice when its distance wavers at the edge. With a range of 800 m the
                // mark goes above 820 m.
                if (p > zone_.alertRange + 20) {
                    w.alerted = 0;
                    continue;
                }
                keptZone = zoneMode && isCurrent && msg_.type == kMsgCameraAlert;
            } else if (!IsWithinAlertRange(p, w, zone_.alertRange, zoneMode, bridgesOff)) {
                continue;
            }
            const int q = e == kWarnTypeSection ? TravelBearing() : heading_;
            int x = 0;
            uint8_t result = 255;
            if (std::lround(east) == 0 && std::lround(north) == 0) {
                passed = true;
            } else {
                x = cw::BearingTo(east, north);
                result = MatchDirection(w.direction, q, x, p, zone_.oppositeRange);
                if (tracking_ != 0 && isCurrent) passed = HasPassed(w.direction, q, x);
            }
            if (result == 255) {
                if (keptZone) {
                    // In zone mode the current point may drop out of the direction test without
                    // ending its alert. Its mark stays, and if nothing else is picked the alert is
                    // held open until the point is out of range.
                    keptZoneOut = true;
                } else {
                    w.alerted = 0;
                }
                continue;
            }
            if (result == 1 && (e == 3 || e == 4 || e == 5)) {
                w.alerted = 0;
                continue;
            }
            const int off = cw::RawDifference(q, x);
            // A point more than 50 degrees to the side cannot open an alert, but the current point
            // of an open one may be there. Heading 350 and bearing 20 differ by 330, which is
            // above 309 and passes.
            if (off >= 51 && off <= 309 &&
                (msg_.type == kMsgCameraAlertOver || (msg_.type == kMsgCameraAlert && !isCurrent))) {
                w.alerted = 0;
                continue;
            }
            if (startsOnly_ != 0 && e == kWarnTypeSection && w.subKind != 1) continue;
            // At equal distance the point that comes first in the band wins.
            if (best < 0 || p < bestP) {
                best = pos;
                bestP = p;
                bestX = x;
                bestW = result;
                bestWasAlerted = w.alerted != 0;
            }
        }
    }

    // Settled before CheckSection runs, which takes tracking that is still set as a lost start.
    // Tracking ends when a point was passed with the tracked one under 100 m away, or when nothing
    // is picked within 10 m of it.
    if (tracking_ != 0) {
        if (tracked < 100 && passed) {
            tracking_ = 0;
        } else if (best < 0 && tracked < 10) {
            tracking_ = 0;
        }
    }

    if (best < 0) {
        distance_ = -1;
        if (msg_.type == kMsgCameraAlert && inSection_ == 0) unreachable_ = -1;
        // category_ still holds the last point picked. If that was 21 inside a section, losing it
        // is the section's end, which is spoken unless muted.
        if (category_ == 21 && inSection_ == 1) {
            if (voiceThisAlert_ == 1 && voiceOn_ == 1) AnnounceSectionEnd();
            return EndCommon();
        }
        if (inSection_ == 1) CheckSection();
        extra_ = 0;
        PushHistory();
        if (keptZoneOut) {
            held_ = 1;
            distance_ = -1;
            return 2;
        }
        if (held_ != 0) current_ = -1;
        held_ = 0;
        return 0;
    }

    // Stored after the search, so TravelBearing has compared this position with earlier ones only.
    PushHistory();
    const int32_t index = order_[best];
    WarnPoint& w = records_[index];
    value_ = static_cast<float>(w.value) / 100.0f;
    category_ = CategoryOf(index);
    const uint8_t unit = w.unit;
    if (unit == 2) {
        unitFlag_ = 1;
    } else if (unit == 1) {
        unitFlag_ = 0;
    } else {
        value_ = 0;
        unitFlag_ = 0;
    }
    distance_ = static_cast<int16_t>(bestP);
    class_ = ClassOf(category_);

    if (category_ == 18 && bestP > cw::kSlowAlertM) return 2;
    if (inSection_ == 0 && w.type == kWarnTypeSection && !zoneMode && bestP > cw::kSlowAlertM) return 2;
    // While the voice reports id 0 or 1 nothing is marked or announced; the point is considered
    // again with a later position.
    if (voice_ != nullptr) {
        const int playing = voice_->GetPlayingId();
        if (playing == 0 || playing == 1) return 2;
    }

    if (bestP > cw::kNearestAlertM && bestP <= cw::kFarthestAlertM && !bestWasAlerted) {
        held_ = 0;
        const bool isCurrent = best == current_;
        if (matchType_ == 1 && !isCurrent) {
            // Saves repeating the road search for a point found unreachable. It is searched again
            // only when the link has changed and the vehicle is at least 150 m from where the
            // search failed.
            if (best == unreachable_ &&
                (LinkRefEqual(link_, unreachableLink_) || DistanceTo(unreachablePos_) < cw::kUnreachableMovedM)) {
                return 2;
            }
            // Only a result of 0 is checked along the road; a point watching the opposite
            // direction goes ahead without the search.
            if (bestW == 0 && roadsOpen_ &&
                !roads_->IsPointReachable(link_, candidateValue_, PointAt(best), zone_.reachLimit)) {
                unreachable_ = best;
                unreachablePos_ = pos_;
                unreachableLink_ = link_;
                // With no current point there is nothing to close. Otherwise the alert of the old
                // point ends here, together with its section if that point was a section point of
                // subKind 2.
                if (current_ < 0) return 2;
                const WarnPoint& cur = records_[order_[current_]];
                if (cur.type == kWarnTypeSection && cur.subKind == 2 && !zoneMode) {
                    if (inSection_ == 1 && voiceThisAlert_ == 1 && voiceOn_ == 1) AnnounceSectionEnd();
                    inSection_ = 0;
                    tracking_ = 0;
                }
                current_ = -1;
                unreachable_ = -1;
                extra_ = 0;
                return 0;
            }
        }
        // Off the map's roads an alert needs more proof: at least 100 m driven since the first
        // unmatched candidate, and a point within 10 degrees of the heading. Heading 5 and bearing
        // 355 differ by 350 and pass.
        if (matchType_ != 1 && !isCurrent) {
            if (unmatchedSeen_ == 0) {
                unmatchedPos_ = pos_;
                unmatchedSeen_ = 1;
                return 2;
            }
            if (DistanceTo(unmatchedPos_) < cw::kUnmatchedMovedM) return 2;
            const int off = cw::RawDifference(heading_, bestX);
            if (off >= 11 && off <= 349) return 2;
        }
        // Kept because the fields are cleared before Announce sets them anew, and a refusal has to
        // bring the old values back.
        const uint8_t wasInSection = inSection_;
        const uint8_t wasExtra = extra_;
        const uint8_t wasSamePoint = samePoint_;
        samePoint_ = isCurrent ? 1 : 0;
        inSection_ = 0;
        extra_ = 0;
        // A muted alert makes the same section and red light changes that Announce would make,
        // without speaking.
        if (voiceThisAlert_ == 0 || voiceOn_ == 0) {
            if (w.type == kWarnTypeSection && !zoneMode) {
                inSection_ = 1;
                if (w.subKind == 1) startsOnly_ = 0;
            }
            if (category_ == 18) extra_ = 1;
        } else if (samePoint_ == 0 && !Announce(best)) {
            // Tried again with the next position; a refused announcement
            // must not end a section under way.
            inSection_ = wasInSection;
            extra_ = wasExtra;
            samePoint_ = wasSamePoint;
            return 2;
        }
        sectionEnd_ = category_ == 21 ? best : -1;
        w.alerted = 1;
        current_ = best;
        unreachable_ = -1;
        // Tracking begins only with the alert that opened the section, not with later points
        // inside it.
        tracking_ = inSection_ == 1 && wasInSection == 0 ? 1 : 0;
        return 1;
    }
    // The nearest point cannot open an alert, being marked already or out of the distance limits.
    // If it is not the current one, the old alert is closed first, and the next evaluation takes
    // it up as current.
    if ((current_ >= 0 && current_ != best) || held_ != 0) {
        unreachable_ = -1;
        extra_ = 0;
        current_ = -1;
        held_ = 0;
        return 0;
    }
    current_ = best;
    return 2;
}

}  // namespace nav
