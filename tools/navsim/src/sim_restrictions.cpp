/*
 * Runs the restriction warner in step with a simulated drive and turns its messages into text
 * lines. Start connects voice, settings and sink before the warner is started. Step then hands
 * over the tracker's latest position, waits for the evaluation and only afterwards collects the
 * messages and spoken keys. The sink and Step share the message list under a mutex.
 */
#include "sim_restrictions.h"

#include <cstdio>

#include "nav/core/app_messages.h"
#include "nav/mapdb/geodesy.h"

namespace nav::navsim {

namespace {
namespace sim_restrictions {

std::string Degrees(MapPoint p) {
    double lon = 0, lat = 0;
    MapToDegrees(p, &lon, &lat);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.6f,%.6f", lat, lon);
    return buf;
}

}  // namespace sim_restrictions
}  // namespace

namespace sr = sim_restrictions;

RestrictionDrive::RestrictionDrive(VoicePlayer& player, MapDb* db, NaviEngine* engine, const VehicleProfile* profile)
    : db_(db), voice_(player), settings_(nullptr, 88, 98, 6, 5241, 0, 1, 10, 0) {
    // Settings without a store keep what they are given (saving fails
    // quietly): the profile is current as soon as it is added.
    if (profile != nullptr) {
        settings_.AddProfile(*profile);
        // The profile just added is the only one, hence index 0.
        settings_.SetCurrentProfile(0);
    }
    warner_ = std::make_unique<RestrictionWarner>();
    warner_->SetNaviEngine(engine);
}

// Ends the warner while the voice, settings and message list it uses are still alive.
RestrictionDrive::~RestrictionDrive() { warner_.reset(); }

bool RestrictionDrive::Start(uint32_t timeoutMs) {
    warner_->SetVoice(&voice_);
    warner_->SetSettings(&settings_);
    warner_->SetMessageSink([this](const WndMsg& msg) {
        std::lock_guard lk(eventsMutex_);
        events_.push_back(msg);
    });
    warner_->Start(db_);
    return warner_->WaitUntilEvaluated(timeoutMs);
}

std::string RestrictionDrive::WarningLine(double t, const std::string& keys, const MatchedPosition& at) {
    RestrictionInfo info;
    // Describes the warner's present state, so it is read before the next position goes in.
    warner_->GetWarningInfo(&info);
    char line[512];
    std::snprintf(line, sizeof line,
                  "t=%.1f event=restriction code=0x%08X kind=%u sub=%u value=%u stage=%u dist_m=%d link=%d,%d,0x%04X "
                  "keys=%s pos=%s",
                  t, info.code, RestrictionWarner::KindOf(info.code), (info.code >> 8) & 0xFF,
                  RestrictionWarner::ValueOf(info.code), info.stage, info.distance, info.column, info.row, info.word,
                  keys.empty() ? "-" : keys.c_str(), sr::Degrees(MapPoint{at.x, at.y}).c_str());
    return line;
}

bool RestrictionDrive::Step(double t, uint32_t timeoutMs, std::vector<std::string>* lines) {
    MatchedPosition m;
    int real = 0;
    // Without a new position the warner is left alone and the step succeeds with no lines.
    if (!tracked_.Take(&m, &real)) return true;
    warner_->SetPosition(m, real);
    if (!warner_->WaitUntilEvaluated(timeoutMs)) return false;
    std::vector<WndMsg> events;
    {
        std::lock_guard lk(eventsMutex_);
        events.swap(events_);
    }
    // Emptied at each evaluation, so that keys do not carry over to a later warning.
    const std::vector<std::string> spoken = voice_.Take();
    for (const WndMsg& msg : events) {
        if (msg.type == kMsgRestrictionAhead) {
            // An evaluation announces one restriction and speaks nothing else.
            lines->push_back(WarningLine(t, spoken.empty() ? "" : spoken.back(), m));
        } else if (msg.type == kMsgRestrictionEnded) {
            char line[128];
            std::snprintf(line, sizeof line, "t=%.1f event=restriction-end pos=%s", t,
                          sr::Degrees(MapPoint{m.x, m.y}).c_str());
            lines->push_back(line);
        }
    }
    return true;
}

}  // namespace nav::navsim
