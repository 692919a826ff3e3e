// The restriction warner's thread: the evaluation of every position, the
// choice of the restriction that concerns the vehicle, its announcement
// and the events for the map screen.
#include "nav/traffic/restriction_warner.h"

#include <utility>

#include "nav/core/app_messages.h"
#include "nav/guidance/guide_types.h"
#include "nav/mapdb/level_tile_view.h"
#include "nav/mapdb/link_names.h"
#include "nav/mapdb/map_layer.h"
#include "nav/routing/route.h"
#include "nav/routing/route_request.h"
#include "nav/sound/voice_player.h"
#include "nav/traffic/restriction_lookahead.h"
#include "nav/ui/wnd_mgr.h"

namespace nav {

RestrictionWarner* pgRestrictionWarner = nullptr;

namespace {
namespace restriction_warner {

// Values that KindOf gives for a code. Kinds 0 to 4 have no constant, because CheckVehicle uses
// them as slots into the profile's limits.
constexpr uint32_t kKindSign = 12;
constexpr uint32_t kKindNone = 13;
constexpr uint32_t kKindPlainBan = 6;
constexpr uint32_t kKindHazard = 5;
constexpr int32_t kBeyondCurrent = 500;  // a restriction this far past a sign does not replace it
// The stage limits are exclusive: 501 is still far, 321 to 500 is near, and 320 or less is close.
constexpr int32_t kFarStage = 500;
constexpr int32_t kNearStage = 320;
constexpr int kTopRoadLevel = 4;

// Passes the two questions of RestrictionEngine on to a NaviEngine. It borrows the pointer and
// does not test it; SetNaviEngine builds one only for a non-null engine.
class EngineLink final : public RestrictionEngine {
public:
    explicit EngineLink(NaviEngine* engine) : engine_(engine) {}
    bool HasRoute() override { return engine_->HasRoute(); }
    void GetRouteStatus(RouteStatus* out) override { engine_->GetRouteStatus(out); }

private:
    NaviEngine* engine_;
};

// The look-ahead on the warner's own views of the map.
class MapSearch final : public RestrictionSearch {
public:
    bool Open(MapDb* db) override {
        if (db == nullptr) return false;
        // The tile index comes first because the other three layers are opened on it.
        if (tiles_.Open(db) != 0) return false;
        if (net_.Open(db, &tiles_) != 0 || geo_.Open(db, &tiles_) != 0) {
            Close();
            return false;
        }
        // Roads without names still warn: the search then compares no names.
        namesOpen_ = names_.Open(&tiles_, db) == 0;
        open_ = true;
        return true;
    }
    // Drops the route first and then closes the layers, with the tile index they were opened on
    // last. Open also calls this when the second or third layer fails.
    void Close() override {
        lookAhead_.SetRoute(nullptr);
        names_.Close();
        namesOpen_ = false;
        geo_.Close();
        net_.Close();
        tiles_.Close();
        open_ = false;
    }
    // An unopened search reports 0, and Concerns accepts only types 1 and 4, so nothing is warned
    // of without a map.
    int MapType() override { return open_ ? net_.level(0).mapType() : 0; }
    void SetRoute(const Route* route) override { lookAhead_.SetRoute(route); }
    bool HasRoute() override { return lookAhead_.HasRoute(); }
    bool SearchOnRoute(const LinkRef& link, int32_t routeIndex, int32_t offset, Entry* out) override {
        RestrictionLookAhead::RestrictionEntry e;
        if (lookAhead_.SearchOnRoute(net_, geo_, link.word, link.column, link.row, routeIndex, offset, &e) == 0) {
            return false;
        }
        Copy(e, out);
        return true;
    }
    bool SearchAhead(const LinkRef& link, int32_t offset, Entry* out) override {
        RestrictionLookAhead::RestrictionEntry e;
        if (lookAhead_.SearchAhead(net_, geo_, namesOpen_ ? &names_ : nullptr, link.word, link.column, link.row,
                                   offset, &e) == 0) {
            return false;
        }
        Copy(e, out);
        return true;
    }
    // First and Next take no position: they step through what the look-ahead holds. Evaluate uses
    // Next to go on from the entry a search returned, and First to begin again.
    bool First(Entry* out) override {
        RestrictionLookAhead::RestrictionEntry e;
        if (lookAhead_.First(&e) == 0) return false;
        Copy(e, out);
        return true;
    }
    bool Next(Entry* out) override {
        RestrictionLookAhead::RestrictionEntry e;
        if (lookAhead_.Next(&e) == 0) return false;
        Copy(e, out);
        return true;
    }
    int RoadLevel(const LinkRef& link) override { return RestrictionLookAhead::RoadLevelOf(net_, link); }

private:
    static void Copy(const RestrictionLookAhead::RestrictionEntry& e, Entry* out) {
        out->column = e.column;
        out->row = e.row;
        out->word = e.link;
        out->distance = e.distance;
        out->code = e.code;
        out->value = e.value;
        // Packs two values into one word, the first in the upper half: 0x12 and 0x34 become
        // 0x00120034.
        out->extra = (uint32_t{e.extra[0]} << 16) | e.extra[1];
        out->number = e.number;
    }

    // Declared before the layers that are opened with its address, so it is destroyed after them.
    TileIndex tiles_;
    RoadNetwork net_;
    RoadGeometry geo_;
    LinkNameLayer names_;
    bool namesOpen_ = false;
    bool open_ = false;
    RestrictionLookAhead lookAhead_;
};

bool IsSign(uint32_t code) { return RestrictionWarner::KindOf(code) == kKindSign; }
// The type of a sign sits in bits 8 to 15: of the bits 0x0A00 it gives 10. It means something only
// when IsSign holds.
uint32_t SignType(uint32_t code) { return (code >> 8) & 0xFF; }

// A measure limit: concerns without a profile; with one, when the
// vehicle's value is above the limit (both in the map's units).
int CompareMeasure(uint32_t v, const MetricVehicleProfile* profile, size_t slot, uint8_t* noLimit) {
    // Returns 0 for "concerns" and 1 for "does not", like CheckVehicle. A limits value of 40
    // against v = 35 gives 0 and clears noLimit; 35 against 35 gives 1. Without a profile noLimit
    // stays as it was, which later leads to the immediate stage.
    if (profile == nullptr) return 0;
    if (profile->limits[slot] > v) {
        *noLimit = 0;
        return 0;
    }
    return 1;
}

}  // namespace restriction_warner
}  // namespace

namespace rw = restriction_warner;

// A new warner is enabled from the start, with no template copied into its message.
RestrictionWarner::RestrictionWarner() { Enable(0); }

RestrictionWarner::~RestrictionWarner() {
    // The thread works on the members of this object, so it has to be stopped before they are
    // destroyed.
    loop_.Stop();
    // The thread closed the views; the search goes with the owned pointer.
}

// ---- Wiring ------------------------------------------------------------------

void RestrictionWarner::SetSearch(RestrictionSearch* search) {
    ServiceLoop::Hold hold = loop_.Take();
    // Once started, the thread works with search_ and closes it at its end, so a later replacement
    // is ignored. The pointer is borrowed.
    if (!started_) search_ = search;
}

void RestrictionWarner::SetEngine(RestrictionEngine* engine) {
    ServiceLoop::Hold hold = loop_.Take();
    // engine_ may point at the owned adapter. Freeing the one and replacing the other under a
    // single lock keeps an evaluation from seeing a dangling pointer.
    ownedEngine_.reset();
    engine_ = engine;
}

void RestrictionWarner::SetNaviEngine(NaviEngine* engine) {
    ServiceLoop::Hold hold = loop_.Take();
    ownedEngine_ = engine != nullptr ? std::make_unique<rw::EngineLink>(engine) : nullptr;
    engine_ = ownedEngine_.get();
}

void RestrictionWarner::SetVoice(CameraVoice* voice) {
    ServiceLoop::Hold hold = loop_.Take();
    ownedVoice_.reset();
    voice_ = voice;
}

void RestrictionWarner::SetSettings(const Settings* settings) {
    ServiceLoop::Hold hold = loop_.Take();
    settings_ = settings;
}

void RestrictionWarner::SetMessageSink(MessageSink sink) {
    // Post calls the sink from the warner's thread while the state lock is held. With an empty
    // sink the message goes to WmPostMessage instead.
    ServiceLoop::Hold hold = loop_.Take();
    sink_ = std::move(sink);
}

// ---- Start and the thread ------------------------------------------------

int RestrictionWarner::Start(MapDb* db) {
    {
        ServiceLoop::Hold hold = loop_.Take();
        // A second start changes nothing, not even the database, and also returns 0.
        if (started_) return 0;
        started_ = true;
        db_ = db;
        // A search given through SetSearch is kept; otherwise the warner creates and owns one on
        // the map.
        if (search_ == nullptr) {
            ownedSearch_ = std::make_unique<rw::MapSearch>();
            search_ = ownedSearch_.get();
        }
    }
    // Without a thread nothing would ever set these flags, so they are set here to release
    // WaitUntilEvaluated at once. The caller still gets 0.
    if (!loop_.Start([this] { ThreadProc(); })) {
        ServiceLoop::Hold hold = loop_.Take();
        ready_ = true;
        ended_ = true;
        loop_.NotifyAll();
    }
    return 0;
}

// Holds the state lock except while waiting and in the short gap after each evaluation, so the
// slots never change state in the middle of one. The search is opened, used and closed by this
// thread.
void RestrictionWarner::ThreadProc() {
    ServiceLoop::Hold hold = loop_.Take();
    searchOpen_ = search_->Open(db_);
    mapType_ = searchOpen_ ? search_->MapType() : 0;
    // A route set before the search was open is only stored in route_; it reaches the search here.
    if (searchOpen_) search_->SetRoute(route_.get());
    ready_ = true;
    loop_.NotifyAll();
    for (;;) {
        // pending_ is a flag and not a queue: several positions that arrive before the thread
        // wakes lead to one evaluation, of the latest.
        loop_.Wait(hold, [this] { return pending_ || loop_.stopping(); });
        // Stopping goes before a pending position, which is then left unevaluated.
        if (loop_.stopping()) break;
        pending_ = false;
        EvaluateAndPost();
        ++evaluations_;
        loop_.NotifyAll();
        // Let the slots in between two evaluations.
        hold.unlock();
        hold.lock();
    }
    if (searchOpen_) search_->Close();
    searchOpen_ = false;
    ended_ = true;
    loop_.NotifyAll();
}

bool RestrictionWarner::WaitUntilEvaluated(uint32_t timeoutMs) {
    ServiceLoop::Hold hold = loop_.Take();
    // Also waits for ready_, so a call right after Start covers the opening of the search. ended_
    // releases the wait even if a position is still pending, since no thread is left to take it.
    return loop_.WaitFor(hold, timeoutMs, [this] { return (ready_ && !pending_) || ended_; });
}

uint64_t RestrictionWarner::evaluations() {
    ServiceLoop::Hold hold = loop_.Take();
    return evaluations_;
}

void RestrictionWarner::Post(uint32_t type) {
    // msg_ keeps the type it was last posted with. That type is the record of whether a warning is
    // on show, and the slots test it as well.
    msg_.type = type;
    if (sink_) {
        sink_(msg_);
    } else {
        WmPostMessage(&msg_);
    }
}

// Turns a result into messages. A new announcement first ends the one on show, kNothing ends it
// once, and kKeep posts nothing. Being disabled counts as kNothing, so a warning still on show is
// ended by the next evaluation.
void RestrictionWarner::EvaluateAndPost() {
    const int e = enabled_ == 1 ? Evaluate() : kNothing;
    if (e == kAnnounced) {
        if (msg_.type == kMsgRestrictionAhead) Post(kMsgRestrictionEnded);
        Post(kMsgRestrictionAhead);
    } else if (e == kNothing && msg_.type == kMsgRestrictionAhead) {
        Post(kMsgRestrictionEnded);
    }
}

// ---- Slots -----------------------------------------------------------------

// The active byte and the templates are written by the user-interface
// thread while the evaluation reads them: under the state lock.
void RestrictionWarner::SetActive(int flag) {
    ServiceLoop::Hold hold = loop_.Take();
    active_ = static_cast<uint8_t>(flag);
}

void RestrictionWarner::SetAlertTemplate(const WndMsg& msg) {
    ServiceLoop::Hold hold = loop_.Take();
    alertTemplate_ = msg;
}

void RestrictionWarner::SetPauseTemplate(const WndMsg& msg) {
    ServiceLoop::Hold hold = loop_.Take();
    pauseTemplate_ = msg;
}

void RestrictionWarner::SetVoicePlayer(VoicePlayer* player) {
    ServiceLoop::Hold hold = loop_.Take();
    ownedVoice_ = player != nullptr ? MakePlayerVoice(player) : nullptr;
    voice_ = ownedVoice_.get();
}

void RestrictionWarner::SetLanguage(int32_t index) {
    ServiceLoop::Hold hold = loop_.Take();
    language_ = index;
}

void RestrictionWarner::Enable(int useAlertTemplate) {
    ServiceLoop::Hold hold = loop_.Take();
    enabled_ = 1;
    if (useAlertTemplate == 1) MainMessage() = alertTemplate_;
}

void RestrictionWarner::Disable(int clear) {
    ServiceLoop::Hold hold = loop_.Take();
    enabled_ = 0;
    // Forgets the place and stage of the last announcement but keeps its code, so after enabling
    // again Announce still holds back a restriction with the same code.
    if (clear != 0 && msg_.type != kMsgRestrictionEnded) {
        const uint32_t lastCode = last_.code;
        last_ = Announcement{};
        last_.code = lastCode;
        code_ = 0;
    }
}

void RestrictionWarner::Pause(int usePauseTemplate) {
    ServiceLoop::Hold hold = loop_.Take();
    paused_ = 1;
    // Unlike Disable, this forgets the last code too, so the same restriction can be announced
    // again while paused.
    if (msg_.type != kMsgRestrictionEnded) {
        last_ = Announcement{};
        code_ = 0;
    }
    if (usePauseTemplate == 1) MainMessage() = pauseTemplate_;
}

void RestrictionWarner::Resume(int useAlertTemplate) {
    ServiceLoop::Hold hold = loop_.Take();
    paused_ = 0;
    if (msg_.type != kMsgRestrictionEnded) {
        last_ = Announcement{};
        code_ = 0;
    }
    if (useAlertTemplate == 1) MainMessage() = alertTemplate_;
}

int RestrictionWarner::GetWarningInfo(RestrictionInfo* out) {
    ServiceLoop::Hold hold = loop_.Take();
    // Code 0 means there is no current restriction; the other fields then may still hold the
    // values of the previous one. The code can also belong to a restriction that has not been
    // spoken, because Evaluate makes an entry current before it decides on announcing it.
    out->code = code_;
    out->distance = distance_;
    out->column = column_;
    out->row = row_;
    out->word = word_;
    out->stage = stage_;
    return 1;
}

void RestrictionWarner::SetPosition(const MatchedPosition& position, int live) {
    ServiceLoop::Hold hold = loop_.Take();
    // Live positions are dropped while paused, disabled or in demo mode. Positions with live equal
    // to 0 get through in all three cases.
    if (live != 0 && (paused_ == 1 || enabled_ != 1 || demoClient_)) return;
    fixValid_ = static_cast<uint8_t>(position.fix.valid);
    matchType_ = position.matchType;
    pos_ = MapPoint{position.x, position.y};
    heading_ = position.heading;
    // For any other match type the old link stays in place, and the searches that start from it
    // check matchType_ first.
    if (matchType_ == 1) {
        link_ = position.candidate(0);
        candidateValue_ = position.candidateRemaining[0];
        routeIndex_ = position.extra;
    }
    pending_ = true;
    loop_.NotifyAll();
}

// ---- The simulated drive's client ------------------------------------------

void RestrictionWarner::SetDemoClient(const WndMsg& record) {
    ServiceLoop::Hold hold = loop_.Take();
    demoTemplate_ = record;
}

// Swaps the message record and returns the old one; the caller holds the lock. The end message is
// posted before the swap so that it goes to the old client, and it leaves the saved record marked
// as ended.
WndMsg RestrictionWarner::SwitchClient(const WndMsg& next, bool endOld) {
    if (endOld && msg_.type == kMsgRestrictionAhead) Post(kMsgRestrictionEnded);
    // A restriction announced on the other drive would otherwise count as
    // announced on this one.
    last_ = Announcement{};
    code_ = 0;
    distance_ = 0;
    stage_ = 0;
    stage4_ = 0;
    // The last position belongs to the other drive.
    fixValid_ = 0;
    return std::exchange(msg_, next);
}

void RestrictionWarner::EnterDemoMode(int makeCurrent) {
    ServiceLoop::Hold hold = loop_.Take();
    // A second entry is ignored: it would save the demo record over mainMsg_ and lose the main
    // client's.
    if (makeCurrent != 1 || demoClient_) return;
    mainMsg_ = SwitchClient(demoTemplate_, true);
    demoClient_ = true;
}

void RestrictionWarner::LeaveDemoMode(int restoreMain) {
    ServiceLoop::Hold hold = loop_.Take();
    if (restoreMain != 1 || !demoClient_) return;
    // The simulated drive's window is going: nothing is posted to it.
    SwitchClient(mainMsg_, false);
    demoClient_ = false;
}

bool RestrictionWarner::inDemoMode() {
    ServiceLoop::Hold hold = loop_.Take();
    return demoClient_;
}

// Keeps a private copy of the links, made before taking the lock to keep the hold short. Null
// removes the route.
void RestrictionWarner::SetRoute(const Route* route) {
    std::unique_ptr<Route> copy;
    if (route != nullptr) {
        copy = std::make_unique<Route>();
        copy->links = route->links;
    }
    ServiceLoop::Hold hold = loop_.Take();
    // The search lets go of the old copy before it is freed.
    if (searchOpen_) search_->SetRoute(copy.get());
    // The old route ends up in copy, which was declared before the lock and is therefore freed
    // after the lock is released.
    route_.swap(copy);
}

// ---- Decisions -------------------------------------------------------------

bool RestrictionWarner::IsClassBan(uint32_t code) {
    // Needs bit 6 set and bit 7 clear: a low byte of 0x40 passes, 0xC0 does not.
    return KindOf(code) == rw::kKindPlainBan && (code & 0x40) != 0 && (code & 0x80) == 0;
}

bool RestrictionWarner::IsWarnedSign(uint32_t type, uint8_t cameraFilter) {
    // The first group is warned of whatever the filter says; the second falls silent when the
    // filter is 1.
    switch (type) {
        case 6:
        case 7:
        case 8:
        case 10:
            return true;
        case 2:
        case 3:
        case 11:
            return cameraFilter != 1;
        default:
            return false;
    }
}

// Returns 0 when the code concerns the vehicle, otherwise 1. noLimit is written, as 0, only when a
// profile value decided for a warning, and ban, as 1, only for a class ban that concerns; the
// caller has to set both beforehand.
int RestrictionWarner::CheckVehicle(uint32_t code, const MetricVehicleProfile* profile, uint8_t cameraFilter,
                                    uint8_t* noLimit, uint8_t* ban) {
    const uint32_t kind = KindOf(code);
    const uint32_t v = ValueOf(code);
    if (kind == rw::kKindNone) return 1;
    if (IsClassBan(code)) {
        if (profile == nullptr) {
            *ban = 1;
            return 0;
        }
        if (GetVehicleCostMode(4, *profile) != 5) return 1;
        // A value of 0 applies to every vehicle that gets this far. Otherwise, with limits[1] at
        // 75, a value of 35 concerns the vehicle and 75 does not.
        if (v == 0 || v < profile->limits[1]) {
            *noLimit = 0;
            *ban = 1;
            return 0;
        }
        return 1;
    }
    switch (kind) {
        case 0: {
            // (bits 12-15 not 0) or (bit 31 set and bit 30 clear)
            const bool qualified = ((code >> 12) & 0xF) != 0 || (code >> 30) == 2;
            // The shift leaves the top two bits: 0x80000000 gives 2 and qualifies, 0xC0000000
            // gives 3 and does not. An unqualified code is passed over even without a profile.
            return qualified ? rw::CompareMeasure(v, profile, 0, noLimit) : 1;
        }
        case 1:
        case 2:
        case 3:
        case 4:
            return rw::CompareMeasure(v, profile, kind, noLimit);
        case rw::kKindHazard:
            if (profile == nullptr) return 0;
            // A code value of 0 matches any vehicle with hazardCodeA set; one with only
            // hazardCodeB set needs an exact match. A profile with neither is not concerned.
            if ((profile->hazardCodeA != 0 && (v == 0 || v == profile->hazardCodeA)) ||
                (profile->hazardCodeB != 0 && v == profile->hazardCodeB)) {
                *noLimit = 0;
                return 0;
            }
            return 1;
        case rw::kKindPlainBan:
            // A plain ban that is no class ban is warned of only when there is no profile to judge
            // by.
            return profile == nullptr ? 0 : 1;
        case rw::kKindSign:
            return IsWarnedSign(rw::SignType(code), cameraFilter) ? 0 : 1;
        default:
            return 1;
    }
}

bool RestrictionWarner::Concerns(uint32_t code) {
    // Both flags are reset on every call and so describe the code checked last. Evaluate must make
    // its last call for the entry it has made current, since the stage and the prompts depend on
    // them.
    noLimit_ = 1;
    ban_ = 0;
    if (mapType_ != 1 && mapType_ != 4) return false;
    return CheckVehicle(code, hasProfile_ ? &profile_ : nullptr, cameraFilter_, &noLimit_, &ban_) == 0;
}

// ---- Evaluation ------------------------------------------------------------

bool RestrictionWarner::EngineHasRoute() { return engine_ != nullptr && engine_->HasRoute(); }

void RestrictionWarner::MakeCurrent(const RestrictionSearch::Entry& e) {
    distance_ = e.distance;
    column_ = e.column;
    row_ = e.row;
    word_ = e.word;
    number_ = e.number;
    code_ = e.code;
}

int RestrictionWarner::ClearAll() {
    // With last_ wholly forgotten, the same restriction is announced again when a later search
    // finds it.
    last_ = Announcement{};
    code_ = 0;
    return kNothing;
}

int RestrictionWarner::ClearOutOfReach() {
    // Keeps the last code, so a restriction that leaves the reach and comes back is not announced
    // a second time.
    const uint32_t lastCode = last_.code;
    last_ = Announcement{};
    last_.code = lastCode;
    code_ = 0;
    return kNothing;
}

// Runs on the warner's thread under the lock: finds the nearest candidate, picks the one that
// concerns the vehicle, works out the stage and hands over to Announce. kNothing lets a warning on
// show be ended, kKeep leaves everything as it is.
int RestrictionWarner::Evaluate() {
    if (active_ == 0) return kNothing;
    if (fixValid_ == 0) return kKeep;
    if (!searchOpen_) return kKeep;

    const Settings* settings = settings_ != nullptr ? settings_ : pgSettings;
    hasProfile_ = settings != nullptr && settings->GetCurrentProfileMetric(&profile_);
    cameraFilter_ = settings != nullptr ? settings->Main(Settings::kCameraFilter) : 0;

    // The offset is what is left of the current link; unknown counts as 0.
    auto offsetOf = [](int32_t remaining) { return remaining < 0 ? 0 : remaining; };
    RestrictionSearch::Entry e;
    LinkRef at = link_;
    bool found = false;
    bool ahead = false;
    // While paused, the place on the route comes from the matched position itself and the engine
    // is not asked.
    if (paused_ == 1) {
        if (matchType_ != 1) return kKeep;
        found = search_->SearchOnRoute(link_, routeIndex_, offsetOf(candidateValue_), &e);
    } else if (search_->HasRoute()) {
        RouteStatus status;
        // Preset so that without an engine the search goes ahead from the matched link. 1 means
        // the engine's own place on the route is used; other non-zero values leave the warning as
        // it is.
        status.routeMatch = 0;
        if (engine_ != nullptr) engine_->GetRouteStatus(&status);
        if (status.routeMatch == 1) {
            at = status.currentLink;
            found = search_->SearchOnRoute(at, status.currentLinkIndex, offsetOf(status.remainingOnLink), &e);
        } else if (status.routeMatch != 0) {
            return kKeep;
        } else {
            ahead = true;
        }
    } else {
        ahead = true;
    }
    if (ahead) {
        if (matchType_ != 1) return kKeep;
        found = search_->SearchAhead(link_, offsetOf(candidateValue_), &e);
    }
    if (!found) return ClearAll();

    if (e.distance > kReach || (rw::IsSign(e.code) && e.distance > kSignReach) ||
        (IsClassBan(e.code) && e.distance > kClassBanReach)) {
        return ClearOutOfReach();
    }

    // Asked for the link the search started from, which is the engine's link when that was used
    // and the matched link otherwise.
    const int level = search_->RoadLevel(at);

    MakeCurrent(e);
    const bool concerns = Concerns(e.code);
    if (rw::IsSign(e.code) || !concerns) {
        // A restriction close behind a sign (or one that does not concern
        // the vehicle) is the one to warn of.
        const int32_t from = e.distance;
        bool taken = false;
        RestrictionSearch::Entry n;
        while (search_->Next(&n)) {
            // With a sign at 200, a restriction at 700 can still take its place, provided it is
            // within kReach; one at 701 ends the loop.
            if (n.distance > kReach || (n.distance > 0 && n.distance > from + rw::kBeyondCurrent)) break;
            if (rw::IsSign(n.code) || !Concerns(n.code)) continue;
            MakeCurrent(n);
            taken = true;
            break;
        }
        if (!taken) {
            RestrictionSearch::Entry f;
            // Nothing close behind qualified, so the choice starts over from the first entry. This
            // time signs count as well, and the window behind the first entry no longer applies.
            if (!search_->First(&f)) return ClearAll();
            MakeCurrent(f);
            if (!Concerns(f.code)) {
                for (;;) {
                    if (!search_->Next(&n)) return ClearAll();
                    if (n.distance > kReach || (rw::IsSign(n.code) && n.distance > kSignReach)) {
                        return ClearOutOfReach();
                    }
                    MakeCurrent(n);
                    if (Concerns(n.code)) break;
                }
            }
        }
    }

    if (voice_ != nullptr) {
        const int playing = voice_->GetPlayingId();
        // While the voice reports one of these ids nothing is decided; last_ is untouched, so the
        // next position tries again.
        if (playing == 0 || playing == 1) return kKeep;
    }

    uint8_t stage = kStageImmediate;
    // noLimit_ still at 1 means no profile value was compared: the warning keeps the immediate
    // stage at any distance and skips the checks below.
    if (noLimit_ != 1) {
        if (distance_ > rw::kFarStage) {
            stage = kStageFar;
        } else if (distance_ > rw::kNearStage) {
            stage = kStageNear;
        } else {
            stage = ban_ != 0 ? kStageBanClose : kStageClose;
        }
        // The stage holds back the restriction last announced as it comes
        // nearer; another one right behind it at the same stage is still
        // announced.
        const bool lastOne = last_.code != 0 && (code_ & 0x3FFFFFFFu) == (last_.code & 0x3FFFFFFFu);
        if (stage == last_.stage && lastOne) return kKeep;
        if (stage == kStageBanClose) {
            // On a road of the top level the close ban stage is let through once. stage4_ then
            // blocks it until another stage has been announced or the client is switched.
            if (stage4_ != 0 && level == rw::kTopRoadLevel) return kKeep;
            stage4_ = 1;
        }
    }
    return Announce(stage);
}

int RestrictionWarner::Announce(uint8_t stage) {
    // The place counts only while last_.entry is set; after ClearOutOfReach just the code is left
    // to compare.
    const bool sameEntry = last_.entry && column_ == last_.column && row_ == last_.row && word_ == last_.word &&
                           number_ == last_.number;
    if (sameEntry || (last_.code != 0 && (code_ & 0x3FFFFFFFu) == (last_.code & 0x3FFFFFFFu))) return kKeep;
    // Set before the voice is asked, so GetWarningInfo shows the stage even when the announcement
    // is refused.
    stage_ = stage;
    // A refused announcement is tried again with the next position: only a
    // spoken one becomes the last.
    if (!PlayWarning(stage)) return kKeep;
    last_.entry = true;
    last_.column = column_;
    last_.row = row_;
    last_.word = word_;
    last_.number = number_;
    last_.stage = stage;
    last_.code = code_;
    if (stage != kStageBanClose) stage4_ = 0;
    return kAnnounced;
}

bool RestrictionWarner::PlayWarning(uint8_t stage) {
    // Without a voice nothing counts as announced, so no message for the map screen is posted
    // either.
    if (voice_ == nullptr) return false;
    const char* keys[2] = {"camera_prefix", nullptr};
    int n = 1;
    const bool numberedSign = rw::IsSign(code_) && rw::SignType(code_) >= 1 && rw::SignType(code_) <= 12;
    // The second prompt needs a limit decided by the profile, no ban, a near or close stage and no
    // route in the engine. Otherwise n stays 1 and the null key is not counted.
    if (ban_ == 0 && noLimit_ == 0 && !numberedSign && (stage == kStageNear || stage == kStageClose) &&
        !EngineHasRoute()) {
        keys[n++] = "uturn_dead";
    }
    return voice_->PlayPrompts(kVoiceSequenceType, n, keys) == 0;
}

}  // namespace nav
