/*
 * Turns a receiver log into matched positions: the log is parsed into fixes, each goes through a
 * position tracker, and the answer is formatted as one line. A MatchCard must be open before its
 * database and start point go to a MatchReplay, and opening it also sets the map origin.
 */
#include "nav/matchlog/match_replay.h"

#include <cstdio>
#include <cstring>

#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/layer_numbering.h"
#include "nav/mapdb/map_header.h"
#include "nav/positioning/gps_protocols.h"
#include "nav/positioning/gps_stream.h"

namespace nav::matchlog {

namespace {
constexpr uint32_t kCacheBytes = 4u << 20;
}

MatchCard::MatchCard() = default;

MatchCard::~MatchCard() {
    // The database was opened on file_, so it closes first.
    db_.Close();
    file_.Close();
}

bool MatchCard::Open(const std::filesystem::path& card, std::string* error) {
    std::filesystem::path file = card;
    std::error_code ec;
    if (std::filesystem::is_directory(card, ec)) file = card / "tavrin" / "db" / "navimap.zfs";
    RegisterMapHeaderPart();
    if (file_.OpenHostFile(file) != 0) {
        *error = "cannot open map " + file.string();
        return false;
    }
    // This numbering serves the opening only; the header that decides the final one can be read
    // once the database is open.
    NumberMapLayers(db_.layers(), 4, false, false, false, false, false, false);
    const int err = db_.Open(&file_, kCacheBytes);
    const MapHeader* header = GetMapHeader(&db_);
    // A missing header fails too, and the message then ends in 0 if the open itself succeeded.
    if (err != 0 || !header) {
        *error = "map database open failed: " + std::to_string(err);
        return false;
    }
    NumberMapLayersFor(db_.layers(), *header, false);
    const ContainerHeader& h = file_.header();
    SetMapOrigin(h.originLon * 1e-5, h.originLat * 1e-5);
    // Map points count steps of 1e-5 degree from the origin: with the origin at 1300000 (13
    // degrees), a start of 1305000 gives 5000.
    start_ = MapPoint{h.startLon - h.originLon, h.startLat - h.originLat};
    open_ = true;
    return true;
}

std::vector<GpsFix> ParseNmeaLog(const std::vector<uint8_t>& bytes) {
    std::vector<GpsFix> fixes;
    NmeaLineBuffer lines;
    // Kept across sentences and both feeds, so the copy pushed at an RMC sentence can hold values
    // from sentences before it.
    GpsFix fix;
    GpsDopBlock dop;
    GpsSkyTable sky;
    lines.Feed(std::span<const uint8_t>(bytes.data(), bytes.size()), [&](char* s) {
        if (ParseNmeaSentence(s, &fix, &dop, &sky) == kNmeaRmc) fixes.push_back(fix);
    });
    // A last line without its line feed.
    const uint8_t lf = '\n';
    lines.Feed(std::span<const uint8_t>(&lf, 1), [&](char* s) {
        if (ParseNmeaSentence(s, &fix, &dop, &sky) == kNmeaRmc) fixes.push_back(fix);
    });
    return fixes;
}

MatchReplay::MatchReplay(MapDb* db, MapPoint start, const std::string& configPath) {
    tracker_.SetMatchConfigPath(configPath);
    tracker_.Setup(db, start);
}

ReplayFix MatchReplay::Feed(const GpsFix& fix) {
    ReplayFix out;
    out.number = ++count_;
    out.fix = fix;
    tracker_.HandleFix(fix, 0);
    tracker_.GetMatchedPosition(&out.position);
    out.result = tracker_.lastResult();
    return out;
}

std::string FormatReplayLine(const ReplayFix& f) {
    double mlon = 0, mlat = 0;
    MapToDegrees(MapPoint{f.position.x, f.position.y}, &mlon, &mlat);
    char link[48] = "-";
    // Types -1 and 0 print a dash for the link; otherwise column 12, row 7, word 0x1f prints as
    // 12,7,001f.
    if (f.position.matchType != -1 && f.position.matchType != 0) {
        const LinkRef l = f.result.link;
        std::snprintf(link, sizeof link, "%d,%d,%04x", l.column, l.row, static_cast<unsigned>(l.word));
    }
    char line[256];
    std::snprintf(line, sizeof line, "n=%u lat=%.6f lon=%.6f type=%d link=%s mlat=%.6f mlon=%.6f heading=%d", f.number,
                  f.fix.latitude, f.fix.longitude, static_cast<int>(f.position.matchType), link, mlat, mlon,
                  static_cast<int>(f.position.heading));
    return line;
}

}  // namespace nav::matchlog
