// navsim CARD FROM TO [VIA...] (--gps-log FILE | --kmh N [--wrong-turn K] | --demo)
//        [--units metric|yards|feet] [--voice N] [--wav OUT.wav] [--geojson FILE]
//        [--profile car|caravan|truck] [--height M] [--width M] [--length M] [--weight T]
//        [--cameras [--camera-voice on|off]]
//        [--restrictions [--hazard A[,B]] [--no-profile] [--free]]
//
// Drives a route on a card through the navigation engine and prints what
// the driver hears, one line per event:
//   t=<s> event=<route|prompt|off-route|reroute|arrived|end> keys=<k1,k2,...|->
//   dist_m=<m|-> pos=<lat>,<lon>|- node=<lat>,<lon>|-
// The route is calculated by the route worker and installed in the engine;
// the positioning and tracking threads take the fixes of a receiver log,
// of a drive at N km/h along the route (--wrong-turn K: off it at the K-th
// announced manoeuvre, straight on until a new route is installed), or the
// engine runs its demo drive. Each fix reaches both threads only after
// both have finished the one before and the voice player has settled, and
// the sound output is paced by a clock that only the drive moves: the same
// input gives the same lines and the same WAV bytes, faster than real time.
//
// --cameras (with --kmh or --gps-log) adds the speed-camera warner on the
// card root's warn.db: it is told every position the tracker tells its
// camera listener, once the engine has finished the fix, with the country
// and road limit of the map screen's look-up, and speaks through the same
// voice player (--camera-voice off: silent, as with settings byte 28).
// Its first line, before the route's, is
//   cameras=<points> status=<0|-1|-2|-3> version=<text|->
// (a card without warn.db: cameras=0 status=-1, and the drive goes on);
// then, among the others in time order:
//   t=<s> event=camera-alert category=<n> class=<1|2|255> value=<v|->
//     unit=<kmh|mph|m|ft|-> dist_m=<m> point=<lat>,<lon> keys=<k1,...|->
//     extra=<0|1> pos=<lat>,<lon>
//   t=<s> event=camera-end extra=<0|2> pos=<lat>,<lon>
//   t=<s> event=section state=<1|0> pos=<lat>,<lon>
// point is the warning point as stored, keys what the player accepted, pos
// the position the warner was given. The drive has no local clock: school
// zones are never in their hours.
//
// --restrictions (with --kmh or --gps-log) adds the truck restriction
// warner. The vehicle of --profile, --height, --width, --length and
// --weight (with the hazardous-goods classes of --hazard) is the settings'
// current vehicle profile; --profile car routes as a car while the profile
// is a truck's, which takes the drive onto roads a truck's route avoids.
// --no-profile leaves the settings without profiles, so that every
// restriction concerns the vehicle. The warner is the engine's route
// listener and is told every position the tracker tells its restriction
// listener, once the engine has finished the fix; --free drives the
// route's roads without installing the route in the engine, so the warner
// searches along the road (and no arrival is asked of --kmh). Its lines,
// among the others in time order:
//   t=<s> event=restriction code=0x<8 hex> kind=<n> sub=<n> value=<v>
//     stage=<0..4> dist_m=<m> link=<col>,<row>,0x<word> keys=<k1,...|->
//     pos=<lat>,<lon>
//   t=<s> event=restriction-end pos=<lat>,<lon>
// code is the map's restriction code with its kind (bits 0-3), sub-type
// (bits 8-15: the sign of a warning sign) and value (bits 16-29, in the
// map's units: hundredths of metres, tonnes or a percent), link the
// restricted link, dist_m the metres ahead, keys what the player accepted.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "gps_log.h"
#include "nav/mapdb/container_file.h"
#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/map_db.h"
#include "nav/mapdb/map_header.h"
#include "nav/platform/device_fs.h"
#include "nav/positioning/position_tracker.h"
#include "nav/route/route_command.h"
#include "nav/routing/navi_engine.h"
#include "nav/routing/reroute.h"
#include "nav/routing/route_cost_tables.h"
#include "nav/routing/route_request.h"
#include "nav/routing/route_worker.h"
#include "sim_audio.h"
#include "sim_cameras.h"
#include "sim_drive.h"
#include "sim_restrictions.h"

namespace {

using namespace nav;
using navsim::PathPoint;

constexpr const char* kVoiceArchive = "\\tavrin\\app\\voice.arc";
constexpr uint16_t kWindow = 1;
constexpr int32_t kRouteKind = 1;
// A thread that has not taken or finished a fix within this long is stuck.
constexpr uint32_t kStuckMs = 60000;
// The way off the route is driven at most this far.
constexpr double kWayOffM = 3000;
constexpr int kDemoStepMs = 360;

int Usage() {
    std::fputs(
        "usage: navsim CARD FROM TO [VIA...] (--gps-log FILE | --kmh N [--wrong-turn K] | --demo)\n"
        "              [--units metric|yards|feet] [--voice N] [--wav OUT.wav] [--geojson FILE]\n"
        "              [--profile car|caravan|truck] [--height M] [--width M] [--length M] [--weight T]\n"
        "              [--cameras [--camera-voice on|off]]\n"
        "              [--restrictions [--hazard A[,B]] [--no-profile] [--free]]\n"
        "  points are lat,lon in degrees; the route runs FROM, the VIAs, then TO\n"
        "  --gps-log FILE  fixes of a receiver log (NMEA, SiRF or UBX), timed by their fix times\n"
        "  --kmh N         1 Hz fixes along the route at N km/h\n"
        "  --wrong-turn K  leave the route at the K-th announced manoeuvre\n"
        "  --demo          the engine's demo drive (10 m every 0.36 s)\n"
        "  --voice N       voice N of the card's voice.arc (0)\n"
        "  --wav FILE      the sound of the drive (16-bit stereo 16 kHz PCM) on its timeline\n"
        "  --geojson FILE  every installed route with its time\n"
        "  --cameras       the speed-camera warner on the card's warn.db (not with --demo): first\n"
        "                  cameras= status= version=, then camera-alert, camera-end and section events\n"
        "  --camera-voice off  the warner alerts without speaking\n"
        "  --restrictions  the truck restriction warner (not with --demo), the vehicle given its current\n"
        "                  profile (--profile car: routed as a car, the profile a truck's): restriction\n"
        "                  and restriction-end events\n"
        "  --hazard A[,B]  the profile's hazardous-goods classes (1 to 23)\n"
        "  --no-profile    no vehicle profile: every restriction concerns the vehicle\n"
        "  --free          the route's roads without the route in the engine: the warner searches\n"
        "                  along the road; no arrival is asked\n"
        "prints one line per event: t= event= keys= dist_m= pos= node=\n"
        "exit: 0 done, 1 unreadable card or no voice archive, 2 usage, 3 no route (status=<code>),\n"
        "      4 --kmh: the car did not arrive, or --wrong-turn K found no K-th manoeuvre or no other\n"
        "        way out of it\n",
        stderr);
    return 2;
}

bool ParseNumber(const char* text, double* out) {
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(text, &end);
    if (end == text || *end != '\0' || errno != 0 || !std::isfinite(v)) return false;
    *out = v;
    return true;
}

bool ParseCount(const char* text, int* out, int lowest) {
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || errno != 0 || v < lowest || v > 100000) return false;
    *out = static_cast<int>(v);
    return true;
}

bool ParsePoint(const std::string& s, route::GeoPoint* out) {
    const size_t comma = s.find(',');
    if (comma == std::string::npos) return false;
    const std::string lat = s.substr(0, comma), lon = s.substr(comma + 1);
    if (!ParseNumber(lat.c_str(), &out->lat) || !ParseNumber(lon.c_str(), &out->lon)) return false;
    return std::fabs(out->lat) <= 90 && std::fabs(out->lon) <= 180;
}

enum class Mode { kNone, kLog, kKmh, kDemo };

struct Options {
    std::string card;
    std::vector<route::GeoPoint> points;  // FROM, VIAs, TO
    Mode mode = Mode::kNone;
    std::string log;
    double kmh = 0;
    int wrongTurn = 0;  // 0 none
    int units = 0;
    int voice = 0;
    std::string wav, geojson;
    route::Vehicle vehicle;
    bool cameras = false;
    int cameraVoice = -1;  // -1 not given, 0 off, 1 on
    bool restrictions = false;
    bool noProfile = false;
    bool free = false;
    std::vector<int> hazards;  // the profile's classes, A first
};

// Measures beyond these are no vehicle's (and would not fit the profile).
constexpr double kMostMetres = 100;
constexpr double kMostTonnes = 1000;
constexpr int kMostHazardClass = 23;

bool ParseHazards(const std::string& text, std::vector<int>* out) {
    out->clear();
    size_t from = 0;
    for (;;) {
        const size_t comma = text.find(',', from);
        const std::string part = text.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        int v = 0;
        if (!ParseCount(part.c_str(), &v, 1) || v > kMostHazardClass) return false;
        out->push_back(v);
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
    return out->size() <= 2;
}

bool Parse(int argc, char** argv, Options* o) {
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--", 0) != 0) {
            positional.push_back(a);
            continue;
        }
        if (a == "--demo") {
            if (o->mode != Mode::kNone) return false;
            o->mode = Mode::kDemo;
            continue;
        }
        if (a == "--cameras") {
            o->cameras = true;
            continue;
        }
        if (a == "--restrictions" || a == "--no-profile" || a == "--free") {
            (a == "--restrictions" ? o->restrictions : a == "--no-profile" ? o->noProfile : o->free) = true;
            continue;
        }
        if (i + 1 >= argc) return false;
        const char* v = argv[++i];
        if (a == "--gps-log") {
            if (o->mode != Mode::kNone) return false;
            o->mode = Mode::kLog;
            o->log = v;
        } else if (a == "--kmh") {
            if (o->mode != Mode::kNone || !ParseNumber(v, &o->kmh) || o->kmh <= 0 || o->kmh > 300) return false;
            o->mode = Mode::kKmh;
        } else if (a == "--wrong-turn") {
            if (!ParseCount(v, &o->wrongTurn, 1)) return false;
        } else if (a == "--units") {
            const std::string u = v;
            if (u == "metric") o->units = 0;
            else if (u == "yards") o->units = 1;
            else if (u == "feet") o->units = 2;
            else return false;
        } else if (a == "--voice") {
            if (!ParseCount(v, &o->voice, 0)) return false;
        } else if (a == "--wav") {
            o->wav = v;
        } else if (a == "--geojson") {
            o->geojson = v;
        } else if (a == "--hazard") {
            if (!ParseHazards(v, &o->hazards)) return false;
        } else if (a == "--camera-voice") {
            const std::string c = v;
            if (c == "on") o->cameraVoice = 1;
            else if (c == "off") o->cameraVoice = 0;
            else return false;
        } else if (a == "--profile") {
            const std::string p = v;
            if (p == "car") o->vehicle.kind = route::Vehicle::kCar;
            else if (p == "caravan") o->vehicle.kind = route::Vehicle::kCaravan;
            else if (p == "truck") o->vehicle.kind = route::Vehicle::kTruck;
            else return false;
        } else {
            double* target = a == "--height"  ? &o->vehicle.heightM
                             : a == "--width"  ? &o->vehicle.widthM
                             : a == "--length" ? &o->vehicle.lengthM
                             : a == "--weight" ? &o->vehicle.weightT
                                               : nullptr;
            if (!target || !ParseNumber(v, target) || *target < 0) return false;
            if (*target > (a == "--weight" ? kMostTonnes : kMostMetres)) return false;
        }
    }
    if (positional.size() < 3 || o->mode == Mode::kNone) return false;
    if (o->wrongTurn != 0 && o->mode != Mode::kKmh) return false;
    // The demo drive has no tracker to tell the warner where the car is.
    if (o->cameras && o->mode == Mode::kDemo) return false;
    if (o->cameraVoice >= 0 && !o->cameras) return false;
    if (o->restrictions && o->mode == Mode::kDemo) return false;
    if ((o->noProfile || o->free || !o->hazards.empty()) && !o->restrictions) return false;
    // The classes belong to the profile; a wrong turn to a guided route.
    if (o->noProfile && !o->hazards.empty()) return false;
    if (o->free && o->wrongTurn != 0) return false;
    o->card = positional[0];
    std::vector<route::GeoPoint> geo(positional.size() - 1);
    for (size_t k = 1; k < positional.size(); ++k)
        if (!ParsePoint(positional[k], &geo[k - 1])) return false;
    o->points.push_back(geo[0]);
    for (size_t k = 2; k < geo.size(); ++k) o->points.push_back(geo[k]);
    o->points.push_back(geo[1]);
    return true;
}

// Hands each fix to the tracking and the positioning thread and waits
// until both have come back for the next one, so neither runs ahead.
class FixGate {
public:
    class Reader final : public FixSource {
    public:
        Reader(FixGate& gate, int id) : gate_(gate), id_(id) {}
        int NextFix(GpsFix* fix, int* sunChanged, uint32_t timeoutMs) override {
            *sunChanged = 0;
            return gate_.Take(id_, fix, timeoutMs);
        }

    private:
        FixGate& gate_;
        int id_;
    };

    Reader engineSide{*this, 0};
    Reader trackerSide{*this, 1};

    // An engine without a route does not track: only the tracker is
    // waited for. Before the first fix.
    void TrackerOnly() {
        std::lock_guard lk(m_);
        engineTakes_ = false;
    }

    // False when a reader did not finish within the limit.
    bool Deliver(const GpsFix& fix) {
        std::unique_lock lk(m_);
        ++seq_;
        fix_ = fix;
        cv_.notify_all();
        return cv_.wait_for(lk, std::chrono::milliseconds(kStuckMs),
                            [&] { return (!engineTakes_ || finished_[0] == seq_) && finished_[1] == seq_; });
    }

private:
    int Take(int id, GpsFix* fix, uint32_t timeoutMs) {
        std::unique_lock lk(m_);
        // Back for the next fix: the one taken before is done with.
        finished_[id] = taken_[id];
        cv_.notify_all();
        if (!cv_.wait_for(lk, std::chrono::milliseconds(timeoutMs), [&] { return seq_ > taken_[id]; })) return 0;
        taken_[id] = seq_;
        *fix = fix_;
        return 1;
    }

    std::mutex m_;
    std::condition_variable cv_;
    uint64_t seq_ = 0;
    GpsFix fix_;
    uint64_t taken_[2] = {0, 0};
    uint64_t finished_[2] = {0, 0};
    bool engineTakes_ = true;
};

// The route worker's answers.
class Answers {
public:
    void Post(const RouteWorkerMessage& msg) {
        if (msg.type != kMsgRouteCalculated && msg.type != kRerouteResultEvent) return;
        std::lock_guard lk(m_);
        answers_.push_back(msg);
        cv_.notify_all();
    }
    // The next answer; null route after the limit.
    RouteWorkerMessage Wait() {
        std::unique_lock lk(m_);
        RouteWorkerMessage msg;
        if (!cv_.wait_for(lk, std::chrono::milliseconds(kStuckMs), [&] { return !answers_.empty(); })) return msg;
        msg = answers_.front();
        answers_.pop_front();
        return msg;
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<RouteWorkerMessage> answers_;
};

uint32_t RouteLength(const Route& r) {
    uint32_t total = 0;
    for (const RouteInstruction& in : r.instructions) total += in.length;
    return total;
}

std::string Degrees(MapPoint p) {
    double lon = 0, lat = 0;
    MapToDegrees(p, &lon, &lat);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.6f,%.6f", lat, lon);
    return buf;
}

std::string Degrees(drivesim::GeoPos p) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.6f,%.6f", p.lat, p.lon);
    return buf;
}

void Line(double t, const char* event, const std::string& keys, const std::string& dist, const std::string& pos,
          const std::string& node) {
    std::printf("t=%.1f event=%s keys=%s dist_m=%s pos=%s node=%s\n", t, event, keys.empty() ? "-" : keys.c_str(),
                dist.c_str(), pos.c_str(), node.c_str());
    std::fflush(stdout);
}

std::string Joined(const std::vector<std::string>& keys) {
    std::string s;
    for (const std::string& k : keys) s += (s.empty() ? "" : ",") + k;
    return s;
}

// The settings' profile of the command-line vehicle: the dimensions in
// centimetres and the weight in hundredths of tonnes, as the card's limits;
// a caravan's class, else a truck's (a car has none in the profiles).
VehicleProfile ProfileOf(const route::Vehicle& v, const std::vector<int>& hazards) {
    auto hundredths = [](double x) { return static_cast<int32_t>(std::llround(x * 100)); };
    VehicleProfile p;
    p.height = hundredths(v.heightM);
    p.width = hundredths(v.widthM);
    p.length = hundredths(v.lengthM);
    p.weight = hundredths(v.weightT);
    p.vehicleClass = v.kind == route::Vehicle::kCaravan ? 2 : 0;
    if (!hazards.empty()) p.hazardA = static_cast<uint8_t>(hazards[0]);
    if (hazards.size() > 1) p.hazardB = static_cast<uint8_t>(hazards[1]);
    return p;
}

bool IsArrival(const std::vector<std::string>& keys) {
    return keys.size() == 2 && keys[0] == "guide_prefix" &&
           (keys[1] == "destination" || keys[1] == "right_destination" || keys[1] == "left_destination");
}

// The drive: everything the events are told from.
class Sim {
public:
    Sim(const Options& o, route::RouteCommand& cmd, navsim::SimAudio& audio)
        : o_(o), cmd_(cmd), audio_(audio), voice_(audio), drive_(o.kmh) {}
    ~Sim() {
        engine_.StopGuidance();
        tracker_.reset();
        engine_.ClearRoute();
        // The warner hears of the clearing, then of nothing more.
        engine_.SetRouteListener(nullptr);
        restrictions_.reset();
    }

    int Run();

private:
    bool OpenSession(std::string* error);
    RouteRequest* Request(bool close, const std::vector<route::SnappedPoint>& snapped);
    void Installed(const Route& route, double t, const char* event);
    void Report(const RouteStatus& s, double t);
    bool Step(const GpsFix& fix, double t);
    void CheckOffRoute(double t);
    void PlanWrongTurn();
    std::string Pos(const RouteStatus& s) const { return s.routeMatch == -1 ? "-" : Degrees(MapPoint{s.x, s.y}); }
    void End(double t);
    // The warner's look at the fix; false when it did not come back.
    bool CameraStep(const GpsFix& fix, double t, std::vector<std::string>* lines);
    bool RestrictionStep(double t, std::vector<std::string>* lines);
    // The route, installed in the engine or, with --free, only driven.
    bool TakeRoute(RoutePtr route);

    const Options& o_;
    route::RouteCommand& cmd_;
    navsim::SimAudio& audio_;
    navsim::PromptLog voice_;
    navsim::FixedSpeedDrive drive_;
    ContainerFile file_{1};
    MapDb db_;
    std::unique_ptr<navsim::CameraDrive> cameras_;
    std::unique_ptr<RouteCostTables> tables_;
    Answers answers_;
    FixGate gate_;
    std::unique_ptr<RouteWorker> worker_;
    NaviEngine engine_;
    std::unique_ptr<PositionTracker> tracker_;
    std::unique_ptr<OffRouteRecalc> recalc_;
    std::unique_ptr<navsim::RestrictionDrive> restrictions_;
    RoutePtr freeRoute_;  // --free: the route driven, not in the engine
    std::vector<std::string> features_;
    bool arrived_ = false;
    RouteStatus last_;
    // The wrong turn: manoeuvres announced on the first route, and whether
    // the car has been sent off it.
    std::set<int32_t> announced_;
    bool turnedOff_ = false;
    bool wayOff_ = false;  // a way off the route was found and driven
    bool firstRoute_ = true;
};

bool Sim::OpenSession(std::string* error) {
    std::filesystem::path path = o_.card;
    if (std::filesystem::is_directory(path)) path = path / "tavrin" / "db" / "navimap.zfs";
    if (file_.OpenHostFile(path) != 0) {
        *error = path.string() + ": cannot open";
        return false;
    }
    RegisterMapHeaderPart();
    const MapHeader* header = db_.Open(&file_, 8 << 20) == 0 ? GetMapHeader(&db_) : nullptr;
    if (!header) {
        *error = path.string() + ": not a road map";
        return false;
    }
    NumberMapLayersFor(db_.layers(), *header, false);
    tables_ = BuildRouteCostTables(nullptr);
    if (!tables_) {
        *error = "out of memory";
        return false;
    }
    return true;
}

RouteRequest* Sim::Request(bool close, const std::vector<route::SnappedPoint>& snapped) {
    RouteRequest* rq = RouteRequest::Create();
    if (!rq) return nullptr;
    const MapHeader* header = GetMapHeader(&db_);
    const int format = header ? header->mapType() : 0;
    rq->SetOptions(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    rq->vehicleProfile = route::VehicleProfileFor(o_.vehicle, format);
    rq->costMode = GetVehicleCostMode(format, rq->vehicleProfile);
    for (const route::SnappedPoint& p : snapped)
        rq->waypoints.push_back(WaypointOf(close ? CloseCandidates(p.candidates) : p.candidates));
    return rq;
}

void Sim::Installed(const Route& route, double t, const char* event) {
    // The first route is installed before any fix; a new one where the car is.
    const bool first = std::string(event) == "route";
    Line(t, event, "", std::to_string(RouteLength(route)), first ? "-" : Pos(last_), "-");
    if (!o_.geojson.empty()) features_.push_back(navsim::PathFeature(navsim::RoutePath(cmd_.view(), route), t));
    if (o_.mode == Mode::kKmh) drive_.Plan(navsim::RoutePath(cmd_.view(), route), 1781424000);
}

// The lines of one pass: the lists spoken in it and the arrival.
void Sim::Report(const RouteStatus& s, double t) {
    std::vector<std::vector<std::string>> spoken = voice_.Take();
    std::vector<std::vector<std::string>> arrival;
    RouteHold hold(engine_);
    const Route* route = hold.route();
    for (auto& keys : spoken) {
        if (IsArrival(keys)) {
            arrival.push_back(std::move(keys));
            continue;
        }
        std::string dist = "-", node = "-";
        const bool start = keys.size() == 1 && (keys[0] == "path_in" || keys[0] == "path_out");
        if (!start && route && s.manoeuvreCount > 0) {
            // The distance the window was chosen by: from the car to the
            // junction at the end of the manoeuvre's link.
            const int32_t cur = std::max(s.currentLinkIndex, 0);
            const int32_t ml = s.manoeuvres[0].linkIndex;
            int64_t d = s.remainingOnLink;
            for (int32_t i = cur + 1; i <= ml && i < route->linkCount(); ++i)
                d += route->instructions[static_cast<size_t>(i)].length;
            dist = std::to_string(d);
            drivesim::GeoPos at;
            if (ml >= 0 && ml < route->linkCount() &&
                navsim::LinkEndNode(cmd_.view(), route->links[static_cast<size_t>(ml)], &at))
                node = Degrees(at);
            if (firstRoute_) announced_.insert(ml);
        }
        Line(t, "prompt", Joined(keys), dist, Pos(s), node);
    }
    if (!arrived_ && s.routeMatch == 1 && s.phase == kPhaseArrived) {
        arrived_ = true;
        Line(t, "arrived", "", std::to_string(s.remainingDistance), Pos(s), "-");
    }
    for (const auto& keys : arrival) Line(t, "prompt", Joined(keys), "-", Pos(s), "-");
}

void Sim::PlanWrongTurn() {
    if (turnedOff_ || o_.wrongTurn == 0 || static_cast<int>(announced_.size()) < o_.wrongTurn) return;
    turnedOff_ = true;
    // The K-th manoeuvre announced, counted in route order.
    auto it = announced_.begin();
    std::advance(it, o_.wrongTurn - 1);
    const int32_t at = *it;
    RouteHold hold(engine_);
    const Route* route = hold.route();
    if (!route || at < 0 || at >= route->linkCount()) return;
    // A manoeuvre that spans links (into a roundabout and round it) is
    // left at the first of its nodes that has another way out.
    const int32_t span = std::max<int32_t>(1, route->instructions[static_cast<size_t>(at)].aux);
    std::vector<PathPoint> way;
    int32_t leave = at;
    for (; leave < at + span && way.empty(); ++leave) way = navsim::WayOff(cmd_.view(), *route, leave, kWayOffM);
    if (way.empty()) {
        std::fprintf(stderr, "navsim: no other way out at the manoeuvre after route link %d\n", at);
        return;
    }
    std::vector<PathPoint> path = drive_.Ahead(leave - 1);
    path.insert(path.end(), way.begin(), way.end());
    drive_.Plan(path, drive_.utc());
    wayOff_ = true;
}

void Sim::CheckOffRoute(double t) {
    MatchedPosition m;
    tracker_->GetMatchedPosition(&m);
    if (!recalc_->CheckOffRoute(m)) return;
    Line(t, "off-route", "", "-", Degrees(MapPoint{m.x, m.y}), "-");
    // The lists spoken meanwhile: path_out.
    audio_.Settle();
    for (const auto& keys : voice_.Take()) Line(t, "prompt", Joined(keys), "-", Degrees(MapPoint{m.x, m.y}), "-");
    // The recalculation is taken before the next fix.
    const RouteWorkerMessage answer = answers_.Wait();
    Route* route = answer.route;
    if (!route) return;
    const int32_t status = route->status;
    if (recalc_->OnRerouteResult(route) != 1) {
        std::fprintf(stderr, "navsim: recalculation failed (status %d), the route stays\n", status);
        return;
    }
    firstRoute_ = false;
    RouteHold hold(engine_);
    if (!hold.route()) return;
    Installed(*hold.route(), t, "reroute");
}

bool Sim::CameraStep(const GpsFix& fix, double t, std::vector<std::string>* lines) {
    // The link the map screen looks the limit up on: the route's while the
    // car is on it, else the matched road.
    LinkRef road;
    bool haveRoad = last_.routeMatch > 0;
    if (haveRoad) {
        road = last_.currentLink;
    } else if (tracker_) {
        MatchedPosition m;
        tracker_->PeekMatchedPosition(&m);
        haveRoad = m.matchType == 1 || m.matchType == 2;
        road = m.candidate(0);
    }
    if (!cameras_->Step(t, haveRoad ? &road : nullptr, navsim::FixUtcSeconds(fix), kStuckMs, lines)) {
        std::fprintf(stderr, "navsim: the camera warner did not evaluate the fix at t=%.1f\n", t);
        return false;
    }
    // What it said is handed to the output before the next fix.
    audio_.Settle();
    return true;
}

bool Sim::RestrictionStep(double t, std::vector<std::string>* lines) {
    if (!restrictions_->Step(t, kStuckMs, lines)) {
        std::fprintf(stderr, "navsim: the restriction warner did not evaluate the fix at t=%.1f\n", t);
        return false;
    }
    audio_.Settle();
    return true;
}

bool Sim::Step(const GpsFix& fix, double t) {
    audio_.AdvanceTo(static_cast<uint64_t>(std::llround(t * 1000)));
    if (!gate_.Deliver(fix)) {
        std::fprintf(stderr, "navsim: a thread did not take the fix at t=%.1f\n", t);
        return false;
    }
    audio_.Settle();
    engine_.GetRouteStatus(&last_);
    std::vector<std::string> warnerLines;
    if (cameras_ && !CameraStep(fix, t, &warnerLines)) return false;
    if (restrictions_ && !RestrictionStep(t, &warnerLines)) return false;
    Report(last_, t);
    for (const std::string& line : warnerLines) std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    if (o_.mode == Mode::kKmh) PlanWrongTurn();
    CheckOffRoute(t);
    return true;
}

void Sim::End(double t) {
    audio_.PlayOut();
    engine_.GetRouteStatus(&last_);
    Report(last_, t);
    Line(t, "end", "", std::to_string(last_.remainingDistance), Pos(last_), "-");
}

bool Sim::TakeRoute(RoutePtr route) {
    if (o_.free) {
        gate_.TrackerOnly();
        freeRoute_ = std::move(route);
        Installed(*freeRoute_, 0, "route");
        return true;
    }
    if (restrictions_) engine_.SetRouteListener(restrictions_->routeListener());
    if (engine_.SetRoute(route.get(), true, 0, kSideUnknown, 0, true, true) != 1) {
        std::fprintf(stderr, "navsim: the engine did not take the route\n");
        return false;
    }
    route.release();
    RouteHold hold(engine_);
    if (hold.route()) Installed(*hold.route(), 0, "route");
    return true;
}

int Sim::Run() {
    std::string error;
    if (!OpenSession(&error)) {
        std::fprintf(stderr, "navsim: %s\n", error.c_str());
        return 1;
    }
    if (o_.cameras) {
        cameras_ = std::make_unique<navsim::CameraDrive>(audio_.player(), &db_, o_.units, o_.cameraVoice == 0);
        const std::string first = cameras_->Start(kStuckMs);
        if (first.empty()) {
            std::fprintf(stderr, "navsim: the camera warner did not read its database\n");
            return 1;
        }
        std::printf("%s\n", first.c_str());
        std::fflush(stdout);
    }
    if (o_.restrictions) {
        const VehicleProfile profile = ProfileOf(o_.vehicle, o_.hazards);
        restrictions_ = std::make_unique<navsim::RestrictionDrive>(audio_.player(), &db_, &engine_,
                                                                   o_.noProfile ? nullptr : &profile);
        if (!restrictions_->Start(kStuckMs)) {
            std::fprintf(stderr, "navsim: the restriction warner did not start\n");
            return 1;
        }
    }
    std::vector<route::SnappedPoint> snapped(o_.points.size());
    for (size_t k = 0; k < o_.points.size(); ++k) {
        if (!cmd_.Snap(o_.points[k], &snapped[k])) {
            std::fprintf(stderr, "navsim: no road near %.6f,%.6f\n", o_.points[k].lat, o_.points[k].lon);
            return 1;
        }
    }
    worker_ = std::make_unique<RouteWorker>([this](const RouteWorkerMessage& m) { answers_.Post(m); });
    ContainerFile* files[] = {&file_};
    if (!worker_->Start(files, 1, db_.layers(), tables_.get())) {
        std::fprintf(stderr, "navsim: the route worker does not start\n");
        return 1;
    }
    // First from and to the links close to each point; only when they give
    // no route, from and to every candidate within the snapping reach.
    bool wider = false;
    for (const route::SnappedPoint& p : snapped) wider |= CloseCandidates(p.candidates).size() < p.candidates.size();
    RoutePtr route;
    for (const bool close : {true, false}) {
        if (!close && (!wider || (route && route->status == 0))) break;
        worker_->Request(kRouteKind, Request(close, snapped), kWindow, kMsgRouteCalculated, 0);
        route.reset(answers_.Wait().route);
        if (!route) {
            std::printf("status=%d\n", kRouteNoMemory);
            return 3;
        }
    }
    if (route->status != 0) {
        std::printf("status=%d\n", route->status);
        return 3;
    }

    engine_.SetVoicePlayer(&voice_);
    engine_.SetFixSource(&gate_.engineSide);
    engine_.Open(false, &db_, tables_.get(), 26.0);
    engine_.SetLanguageAndUnits(audio_.player().GetLanguageIndex(), o_.units, false);
    if (o_.mode != Mode::kDemo) {
        tracker_ = std::make_unique<PositionTracker>();
        tracker_->SetFixSource(&gate_.trackerSide);
        if (cameras_) tracker_->SetCameraListener(cameras_->listener());
        if (restrictions_) tracker_->SetRestrictionListener(restrictions_->listener());
        MapPoint start;
        DegreesToMap(o_.points.front().lon, o_.points.front().lat, &start);
        tracker_->Start(&db_, start);
    }
    recalc_ = std::make_unique<OffRouteRecalc>(engine_, *worker_, cmd_.view(), &voice_, kWindow);
    if (!TakeRoute(std::move(route))) return 1;

    double t = 0;
    if (o_.mode == Mode::kDemo) {
        engine_.StartDemoDrive();
        RouteStatus s;
        for (int step = 0;; ++step) {
            t = step * kDemoStepMs / 1000.0;
            audio_.AdvanceTo(static_cast<uint64_t>(step) * kDemoStepMs);
            if (engine_.StepDemoDrive(MapPoint{}, &s) != 1) break;
            audio_.Settle();
            last_.Assign(s);
            Report(last_, t);
        }
        // The demo's status is its own; the end reports it.
        audio_.PlayOut();
        Report(last_, t);
        Line(t, "end", "", std::to_string(last_.remainingDistance), Pos(last_), "-");
        engine_.StopDemoDrive();
    } else if (o_.mode == Mode::kLog) {
        std::vector<GpsFix> fixes;
        if (!navsim::ReadGpsLog(o_.log, &fixes)) {
            std::fprintf(stderr, "navsim: cannot read %s\n", o_.log.c_str());
            return 2;
        }
        const int64_t first = fixes.empty() ? 0 : navsim::FixUtcSeconds(fixes.front());
        for (const GpsFix& fix : fixes) {
            // Fix times never run backwards on the drive's clock.
            t = std::max(t, static_cast<double>(navsim::FixUtcSeconds(fix) - first));
            if (!Step(fix, t)) return 1;
        }
        End(t);
    } else {
        GpsFix fix;
        bool any = false;
        int64_t firstUtc = 0;
        while (drive_.Next(&fix)) {
            if (!any) firstUtc = drive_.utc();
            any = true;
            t = static_cast<double>(drive_.utc() - firstUtc);
            if (!Step(fix, t)) return 1;
        }
        End(t);
    }
    if (!o_.geojson.empty()) {
        std::ofstream out(o_.geojson, std::ios::binary | std::ios::trunc);
        out << "{\"type\":\"FeatureCollection\",\"features\":[";
        for (size_t i = 0; i < features_.size(); ++i) out << (i ? ",\n" : "\n") << features_[i];
        out << "\n]}\n";
        if (!out) {
            std::fprintf(stderr, "navsim: cannot write %s\n", o_.geojson.c_str());
            return 1;
        }
    }
    if (!o_.wav.empty() && !audio_.WriteWav(o_.wav)) {
        std::fprintf(stderr, "navsim: cannot write %s\n", o_.wav.c_str());
        return 1;
    }
    // A drive along the route that ends short of its destination, or a
    // wrong turn that was not made, did not show what was asked of it.
    // A free drive is not guided: it ends where its road does.
    if (o_.mode == Mode::kKmh && !o_.free) {
        if (o_.wrongTurn != 0 && !turnedOff_) {
            std::fprintf(stderr, "navsim: the route has fewer than %d announced manoeuvres\n", o_.wrongTurn);
            return 4;
        }
        if (o_.wrongTurn != 0 && !wayOff_) return 4;
        if (!arrived_) {
            std::fprintf(stderr, "navsim: the car did not arrive (%d m left)\n", last_.remainingDistance);
            return 4;
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!Parse(argc, argv, &o)) return Usage();
    route::RouteCommand cmd;
    const std::string error = cmd.Open(o.card);
    if (!error.empty()) {
        std::fprintf(stderr, "navsim: %s\n", error.c_str());
        return 1;
    }
    if (!std::filesystem::is_directory(o.card) || !platform::DeviceFs::SetRoot(o.card)) {
        std::fprintf(stderr, "navsim: %s is not a card folder\n", o.card.c_str());
        return 1;
    }
    navsim::SimAudio audio;
    if (!audio.OpenVoices(kVoiceArchive) || audio.player().voiceCount() == 0) {
        std::fprintf(stderr, "navsim: no voice archive in %s\n", o.card.c_str());
        return 1;
    }
    if (o.voice >= audio.player().voiceCount()) {
        std::fprintf(stderr, "navsim: the card has %d voices\n", audio.player().voiceCount());
        return 2;
    }
    audio.player().SetVoice(o.voice);
    int rc = 0;
    {
        Sim sim(o, cmd, audio);
        rc = sim.Run();
    }
    return rc;
}
