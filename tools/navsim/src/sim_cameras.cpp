/*
 * Runs the camera warner in step with a simulated drive and turns its messages into text lines.
 * Start comes first: it connects voice, settings and message sink, starts the warner and sizes the
 * alert marks from the record count. Step then passes on the road's country and limit when the
 * look-up finds them, hands over the tracker's latest position and waits for the evaluation. Only
 * after that wait does it collect messages, spoken keys and changed marks, so that they describe
 * the same fix. The message list is shared with the sink and guarded by a mutex.
 */
#include "sim_cameras.h"

#include <cstdio>
#include <cstdlib>

#include "nav/core/app_messages.h"
#include "nav/mapdb/geodesy.h"
#include "nav/screens/map/widgets/speed_limits.h"

namespace nav::navsim {

namespace {
namespace sim_cameras {

// Where the program looks for the database on a card that keeps it at
// its root, as navsim's card does.
constexpr const char* kWarnDb = "\\warn.db";
constexpr const char* kWarnInf = "\\warn.inf";
constexpr int32_t kLowBridgeCategory = 22;

std::string Degrees(MapPoint p) {
    double lon = 0, lat = 0;
    MapToDegrees(p, &lon, &lat);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.6f,%.6f", lat, lon);
    return buf;
}

// A stored coordinate in 1e-5 degree, as written.
std::string Stored(int32_t v) {
    // Widened first, since the lowest int32_t has no positive counterpart in 32 bits. The sign is
    // printed apart because the whole part can be 0: -12345 gives "-0.12345".
    const long long a = std::llabs(static_cast<long long>(v));
    char buf[24];
    std::snprintf(buf, sizeof buf, "%s%lld.%05lld", v < 0 ? "-" : "", a / 100000, a % 100000);
    return buf;
}

uint8_t ExtraByte(const WndMsg& msg) { return static_cast<uint8_t>(msg.extra & 0xFF); }

}  // namespace sim_cameras
}  // namespace

namespace sc = sim_cameras;

CameraDrive::CameraDrive(VoicePlayer& player, MapDb* db, int units, bool voiceOff)
    : db_(db), voice_(player), settings_(nullptr, 88, 98, 6, 5241, 0, 1, 10, 0), voiceOff_(voiceOff) {
    settings_.SetDistanceUnit(static_cast<uint8_t>(units));
    // A layer that does not open leaves the look-up without a value: the
    // warner keeps its defaults.
    readersOpen_ = roads_.Open(db) == 0 && tiles_.Open(db) == 0;
    if (readersOpen_) {
        guidance_.Open(&tiles_, db);
        places_.Open(&tiles_, db, 1);
        placeTable_.Open(db);
    }
    warner_ = std::make_unique<CameraWarner>();
}

CameraDrive::~CameraDrive() {
    // The warner goes first, while the voice, settings and readers it was given still exist.
    warner_.reset();
    if (readersOpen_) {
        placeTable_.Close();
        places_.Close();
        guidance_.Close();
        tiles_.Close();
    }
    roads_.Close();
}

std::string CameraDrive::Start(uint32_t timeoutMs) {
    warner_->SetVoice(&voice_);
    warner_->SetSettings(&settings_);
    warner_->SetMessageSink([this](const WndMsg& msg) {
        // The sink may be called from the warner's thread while the drive is in Step.
        std::lock_guard lk(eventsMutex_);
        events_.push_back(msg);
    });
    warner_->Start(sc::kWarnDb, sc::kWarnInf, db_);
    if (voiceOff_) warner_->VoiceOff();
    if (!warner_->WaitUntilEvaluated(timeoutMs)) return {};
    char version[128];
    const int32_t status = warner_->GetDataVersion(version, sizeof version);
    // Without loaded data the count stays 0, so NewlyAlerted finds nothing and marks_ is empty.
    count_ = status == CameraWarner::kStatusLoaded ? warner_->GetPointCount() : 0;
    marks_.assign(static_cast<size_t>(count_), 0);
    char line[256];
    std::snprintf(line, sizeof line, "cameras=%d status=%d version=%s", count_, status,
                  version[0] != '\0' ? version : "-");
    return line;
}

void CameraDrive::LookUpLimit(const LinkRef& road, int64_t utc) {
    if (!readersOpen_) return;
    SpeedLimitContext ctx;
    ctx.roads = &roads_;
    ctx.guidance = &guidance_;
    ctx.places = &places_;
    ctx.placeTable = &placeTable_;
    // The drive's fixes set the clock, as a receiver sets the program's.
    ctx.clockSetFromGps = true;
    ctx.utcNow = utc;
    const uint8_t unit = settings_.Main(Settings::kDistanceUnit);
    ctx.imperialDisplay = unit == 1 || unit == 2;
    SpeedLimitState state;
    // Without a result the warner is told nothing and keeps the country and limit it was last
    // given.
    if (FindRoadSpeedLimit(ctx, road, &state) != 1) return;
    warner_->SetCountry(state.country);
    warner_->SetRoadSpeedLimit(state.limitKmh);
}

// Compares each record's alerted mark with the one kept from the previous call and returns the
// lowest index that went from zero to set. With marks 0,1,0 before and 0,1,1 now it returns 2; a
// second call with nothing changed returns -1.
int32_t CameraDrive::NewlyAlerted() {
    int32_t found = -1;
    WarnPoint p;
    for (int32_t i = 0; i < count_ && warner_->GetRecord(i, &p); ++i) {
        uint8_t& before = marks_[static_cast<size_t>(i)];
        // The loop goes on after a hit, because the remaining marks must be refreshed too or they
        // would look new next time.
        if (p.alerted != 0 && before == 0 && found < 0) found = i;
        before = p.alerted;
    }
    return found;
}

std::string CameraDrive::AlertLine(double t, uint8_t extra, const std::string& keys, int32_t record,
                                   const MatchedPosition& at) {
    CameraAlertInfo info;
    // Reads what the warner holds now, so the line has to be built before the next position is
    // handed over.
    warner_->GetAlertInfo(&info);
    char value[32] = "-";
    const char* unit = "-";
    if (info.value != 0) {
        std::snprintf(value, sizeof value, "%g", static_cast<double>(info.value));
        // The same flag picks feet or metres for a low bridge's height, mph or km/h for other
        // categories.
        if (info.category == sc::kLowBridgeCategory) {
            unit = info.unitFlag == 1 ? "ft" : "m";
        } else {
            unit = info.unitFlag == 1 ? "mph" : "kmh";
        }
    }
    std::string point = "-";
    WarnPoint p;
    if (record >= 0 && warner_->GetRecord(record, &p)) point = sc::Stored(p.latitude) + "," + sc::Stored(p.longitude);
    char line[512];
    std::snprintf(line, sizeof line,
                  "t=%.1f event=camera-alert category=%d class=%u value=%s unit=%s dist_m=%d point=%s keys=%s "
                  "extra=%u pos=%s",
                  t, info.category, info.alertClass, value, unit, info.distance, point.c_str(),
                  keys.empty() ? "-" : keys.c_str(), extra, sc::Degrees(MapPoint{at.x, at.y}).c_str());
    return line;
}

bool CameraDrive::Step(double t, const LinkRef* road, int64_t utc, uint32_t timeoutMs,
                       std::vector<std::string>* lines) {
    // Set before the position, so that the evaluation it triggers already works with this road's
    // limit.
    if (road != nullptr) LookUpLimit(*road, utc);
    MatchedPosition m;
    int real = 0;
    // No position since the last step means nothing to evaluate, which counts as success and adds
    // no lines.
    if (!tracked_.Take(&m, &real)) return true;
    warner_->SetPosition(m, real);
    if (!warner_->WaitUntilEvaluated(timeoutMs)) return false;
    std::vector<WndMsg> events;
    {
        std::lock_guard lk(eventsMutex_);
        // Swapped out under the lock, so the lines are built without holding up the sink.
        events.swap(events_);
    }
    // Taken after every completed evaluation, alert or not: keys left behind could be printed with
    // a later alert.
    const std::vector<std::string> spoken = voice_.Take();
    const int32_t alerted = NewlyAlerted();
    const std::string pos = sc::Degrees(MapPoint{m.x, m.y});
    char line[256];
    for (const WndMsg& msg : events) {
        if (msg.type == kMsgCameraAlert) {
            // An evaluation that alerts speaks nothing else.
            lines->push_back(AlertLine(t, sc::ExtraByte(msg), spoken.empty() ? "" : spoken.back(), alerted, m));
            continue;
        }
        if (msg.type == kMsgCameraAlertOver) {
            std::snprintf(line, sizeof line, "t=%.1f event=camera-end extra=%u pos=%s", t, sc::ExtraByte(msg),
                          pos.c_str());
        } else if (msg.type == kMsgCameraSpeeding) {
            std::snprintf(line, sizeof line, "t=%.1f event=section state=%u pos=%s", t, sc::ExtraByte(msg),
                          pos.c_str());
        } else {
            continue;
        }
        lines->push_back(line);
    }
    return true;
}

}  // namespace nav::navsim
