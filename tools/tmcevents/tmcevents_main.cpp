// tmcevents: the traffic event list of a card, filled as the list page
// fills its two tabs, for a vehicle standing at a point.
//
//   tmcevents CARD --at LAT,LON [--heading DEG]
//             [--event CID,TABCD,LCD,EVENT[,DIR[,EXTENT]]]...
//             [--route-to LAT,LON] [--unit 0|1|2] [--hide CATEGORY]...
//             [--detail I]
//
// Each --event goes to the card's message database as a receiver-module
// record; CID and TABCD name the location list as the card builder names
// it (country id 58, table 1 is service 13,1). DIR (0 or 1) and EXTENT
// (0..31) default to 0. An event that cannot be placed prints
//   skipped lcd=<n> event=<n> reason=<service|location|not-point|event|refused>
// and the others go on. --route-to calculates a route from the vehicle's
// position with the route worker and installs it in a navigation engine,
// the vehicle on its first link. --hide switches a category (0..8) off in
// the settings, as the traffic filter does. --unit is the distance unit
// byte (0 km, 1 and 2 miles). Then
//   tab=all count=<n>
//   row tab=all i=<n> lcd=<code> event=<code> metres=<m.m> dist="<text>"
//       arrow=<77..84> extent=<-|85|86> category=<142..150>
//       severity=<0|1|2> heading="<text>" second="<text>" text="<text>"
//   ...
//   tab=route count=<n>
//   row tab=route ...
// and with --detail I (row I of the all tab, counted from 0)
//   detail title="<text>" a="<text>" b="<text>" c="<text>" d="<text>"
//   step next=<n> previous=<n>
// Texts are UTF-8 inside double quotes; a double quote, a backslash and a
// line feed in a text are written \", \\ and \n.
//
// Exit 1 when the card cannot be read, has no TMC tables, or gives no
// route to --route-to; 2 for bad arguments.
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "nav/cardbuilder/tmc_services.h"
#include "nav/core/sys_helpers.h"
#include "nav/mapdb/container_file.h"
#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/map_db.h"
#include "nav/mapdb/road_view.h"
#include "nav/mapdb/tmc_tables.h"
#include "nav/mapdump/card_open.h"
#include "nav/platform/device_fs.h"
#include "nav/routing/navi_engine.h"
#include "nav/routing/route.h"
#include "nav/routing/route_cost_tables.h"
#include "nav/routing/route_request.h"
#include "nav/routing/route_worker.h"
#include "nav/routing/waypoint_candidates.h"
#include "nav/screens/menu/tmc_event_detail_page.h"
#include "nav/screens/menu/tmc_event_list.h"
#include "nav/text/text.h"
#include "nav/text/text_table.h"
#include "nav/traffic/alertc_events.h"
#include "nav/traffic/tmc_message.h"
#include "nav/traffic/tmc_mgr.h"
#include "nav/userdata/settings.h"

namespace {

constexpr uint32_t kRouteResult = 210;
// The detail page's font choice: the large screen.
constexpr int32_t kDetailScreenWidth = 800;

struct EventArg {
    int cid = 0, tabcd = 0, lcd = 0, event = 0, direction = 0, extent = 0;
};

struct Options {
    std::string card;
    bool at = false;
    double lat = 0, lon = 0;
    int heading = 0;
    std::vector<EventArg> events;
    bool routeTo = false;
    double toLat = 0, toLon = 0;
    int unit = 0;
    std::vector<int> hide;
    int detail = -1;
};

int Usage() {
    std::fputs(
        "usage: tmcevents CARD --at LAT,LON [--heading DEG]\n"
        "                 [--event CID,TABCD,LCD,EVENT[,DIR[,EXTENT]]]... [--route-to LAT,LON]\n"
        "                 [--unit 0|1|2] [--hide CATEGORY]... [--detail I]\n",
        stderr);
    return 2;
}

bool ParseWhole(std::string_view text, int low, int high, int* out) {
    const std::string s(text);
    if (s.empty() || s[0] == '+' || s[0] == ' ') return false;
    char* end = nullptr;
    const long v = std::strtol(s.c_str(), &end, 10);
    if (*end != 0 || v < low || v > high) return false;
    *out = static_cast<int>(v);
    return true;
}

bool ParsePoint(const std::string& text, double* lat, double* lon) {
    const size_t comma = text.find(',');
    if (comma == std::string::npos) return false;
    const std::string a = text.substr(0, comma), b = text.substr(comma + 1);
    char* end = nullptr;
    *lat = std::strtod(a.c_str(), &end);
    if (a.empty() || *end != 0) return false;
    *lon = std::strtod(b.c_str(), &end);
    if (b.empty() || *end != 0) return false;
    return std::isfinite(*lat) && std::isfinite(*lon) && std::fabs(*lat) <= 90 && std::fabs(*lon) <= 180;
}

bool ParseEvent(const std::string& text, EventArg* e) {
    std::vector<std::string_view> parts;
    std::string_view rest = text;
    while (true) {
        const size_t comma = rest.find(',');
        parts.push_back(rest.substr(0, comma));
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    if (parts.size() < 4 || parts.size() > 6) return false;
    return ParseWhole(parts[0], 0, 1023, &e->cid) && ParseWhole(parts[1], 0, 63, &e->tabcd) &&
           ParseWhole(parts[2], 0, 0xFFFF, &e->lcd) && ParseWhole(parts[3], 0, 0xFFFF, &e->event) &&
           (parts.size() < 5 || ParseWhole(parts[4], 0, 1, &e->direction)) &&
           (parts.size() < 6 || ParseWhole(parts[5], 0, 31, &e->extent));
}

bool ParseOptions(int argc, char** argv, Options* o) {
    if (argc < 2) return false;
    o->card = argv[1];
    if (o->card.empty() || o->card.rfind("--", 0) == 0) return false;
    bool headingGiven = false, unitGiven = false;
    for (int k = 2; k < argc; ++k) {
        const std::string a = argv[k];
        if (k + 1 >= argc) return false;
        const std::string v = argv[++k];
        if (a == "--at") {
            if (o->at || !ParsePoint(v, &o->lat, &o->lon)) return false;
            o->at = true;
        } else if (a == "--heading") {
            if (headingGiven || !ParseWhole(v, 0, 359, &o->heading)) return false;
            headingGiven = true;
        } else if (a == "--event") {
            EventArg e;
            if (!ParseEvent(v, &e)) return false;
            o->events.push_back(e);
        } else if (a == "--route-to") {
            if (o->routeTo || !ParsePoint(v, &o->toLat, &o->toLon)) return false;
            o->routeTo = true;
        } else if (a == "--unit") {
            if (unitGiven || !ParseWhole(v, 0, 2, &o->unit)) return false;
            unitGiven = true;
        } else if (a == "--hide") {
            int category = 0;
            if (!ParseWhole(v, 0, 8, &category)) return false;
            o->hide.push_back(category);
        } else if (a == "--detail") {
            if (o->detail >= 0 || !ParseWhole(v, 0, 0xFFFF, &o->detail)) return false;
        } else {
            return false;
        }
    }
    return o->at;
}

nav::MapPoint ToMap(double lat, double lon) {
    nav::MapPoint p;
    nav::DegreesToMap(lon, lat, &p);
    return p;
}

// A text between double quotes on one line.
std::string Quoted(const std::u16string& text) {
    std::string out;
    for (const char c : nav::Utf16ToUtf8String(text)) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else {
            out += c;
        }
    }
    return out;
}

// The card's program texts (the detail page's title), with the device
// root on the card while the command runs.
class CardTexts {
public:
    explicit CardTexts(const std::filesystem::path& card) {
        std::error_code ec;
        const std::filesystem::path arc = card / "tavrin" / "app" / "string.arc";
        if (!std::filesystem::is_regular_file(arc, ec) || std::filesystem::file_size(arc, ec) == 0 || ec) return;
        if (!nav::platform::DeviceFs::SetRoot(card / "tavrin")) return;
        rooted_ = true;
        nav::SetStringArchivePath("\\app\\string.arc");
        nav::SetUiLanguage(0);
    }
    ~CardTexts() {
        if (!rooted_) return;
        nav::FreeTextTable();
        nav::SetStringArchivePath("");
        nav::platform::DeviceFs::ClearRoot();
    }
    CardTexts(const CardTexts&) = delete;
    CardTexts& operator=(const CardTexts&) = delete;

private:
    bool rooted_ = false;
};

// The route worker on a session of its own, one request at a time.
class Router {
public:
    Router()
        : worker_(std::make_unique<nav::RouteWorker>([this](const nav::RouteWorkerMessage& m) {
              if (m.type != kRouteResult) return;
              std::lock_guard lk(mutex_);
              result_ = m.route;
              done_ = true;
              cv_.notify_all();
          })) {}
    ~Router() {
        // The worker's session reads the file: it ends first.
        worker_.reset();
        if (dbOpen_) db_.Close();
        if (fileOpen_) file_.Close();
    }
    Router(const Router&) = delete;
    Router& operator=(const Router&) = delete;

    // False with a message on stderr.
    bool Open(const std::filesystem::path& mapFile) {
        // Numbered as the text map is: the map parts registered for it
        // open on every session.
        fileOpen_ = dbOpen_ = nav::mapdump::OpenTextMap(mapFile, false, &file_, &db_, "tmcevents");
        if (!dbOpen_) return false;
        tables_ = nav::BuildRouteCostTables(&timeScale_);
        nav::ContainerFile* files[1] = {&file_};
        if (!tables_ || !worker_->Start(files, 1, db_.layers(), tables_.get())) {
            std::fputs("tmcevents: the route worker does not start\n", stderr);
            return false;
        }
        return true;
    }

    // Takes the request; the answer is the caller's (null when none came).
    nav::Route* Calculate(nav::RouteRequest* request) {
        {
            std::lock_guard lk(mutex_);
            done_ = false;
            result_ = nullptr;
        }
        worker_->Request(1, request, 1, kRouteResult, 0);
        std::unique_lock lk(mutex_);
        cv_.wait(lk, [this] { return done_; });
        return result_;
    }

private:
    nav::ContainerFile file_{1};
    bool fileOpen_ = false;
    nav::MapDb db_;
    bool dbOpen_ = false;
    uint32_t timeScale_ = nav::kRouteTimeScale;
    std::unique_ptr<nav::RouteCostTables> tables_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool done_ = false;
    nav::Route* result_ = nullptr;
    std::unique_ptr<nav::RouteWorker> worker_;
};

// The route from `from` to `to` over the links close to each point (every
// link near them when those give none); null with a message on stderr.
nav::Route* RouteBetween(Router& router, nav::RoadView& view, nav::MapPoint from, nav::MapPoint to) {
    const std::vector<nav::WaypointCandidate> start = nav::FindWaypointCandidates(view, from);
    const std::vector<nav::WaypointCandidate> end = nav::FindWaypointCandidates(view, to);
    if (start.empty() || end.empty()) {
        std::fprintf(stderr, "tmcevents: no road near the %s point\n", start.empty() ? "--at" : "--route-to");
        return nullptr;
    }
    int status = 0;
    for (const bool close : {true, false}) {
        nav::RouteRequest* rq = nav::RouteRequest::Create();
        if (rq == nullptr) break;
        rq->SetOptions(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
        rq->waypoints.push_back(nav::WaypointOf(close ? nav::CloseCandidates(start) : start));
        rq->waypoints.push_back(nav::WaypointOf(close ? nav::CloseCandidates(end) : end));
        nav::Route* route = router.Calculate(rq);
        if (route != nullptr && route->status == 0 && !route->links.empty()) return route;
        status = route != nullptr ? route->status : -1;
        nav::FreeRoute(route);
    }
    std::fprintf(stderr, "tmcevents: no route to --route-to (status %d)\n", status);
    return nullptr;
}

uint16_t EventCode(const nav::TmcMessage& m) { return nav::EventRecord(m.event).code(); }

void PrintRows(nav::TmcMgr& mgr, const char* tab, const nav::TmcEventEntries& entries,
               const nav::TmcEventViewpoint& viewpoint) {
    std::printf("tab=%s count=%zu\n", tab, entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        const nav::TmcEventEntry& e = entries[i];
        const nav::TmcEventRow row = nav::MakeTmcEventRow(mgr, e, viewpoint);
        const std::string extent = row.extentFrame < 0 ? std::string("-") : std::to_string(row.extentFrame);
        std::printf(
            "row tab=%s i=%zu lcd=%u event=%u metres=%.1f dist=\"%s\" arrow=%d extent=%s category=%d severity=%d "
            "heading=\"%s\" second=\"%s\" text=\"%s\"\n",
            tab, i, e.message->location, EventCode(*e.message), e.metres, row.distance.c_str(), row.arrowFrame,
            extent.c_str(), row.categoryFrame, row.severity, Quoted(row.heading).c_str(), Quoted(row.second).c_str(),
            Quoted(row.text).c_str());
    }
}

// Adds one event; false with the "skipped" line when it cannot be placed.
bool AddEvent(nav::TmcMgr& mgr, nav::TmcLocationTable& table, const EventArg& e) {
    auto skip = [&](const char* reason) {
        std::printf("skipped lcd=%d event=%d reason=%s\n", e.lcd, e.event, reason);
        return false;
    };
    const int service = nav::cardbuilder::TmcServiceTable().ServiceId(e.cid, e.tabcd);
    if (service < 0) return skip("service");
    const uint16_t code = static_cast<uint16_t>(service);
    if (table.FindLocation(code, static_cast<uint16_t>(e.lcd)) != 0) return skip("location");
    // The list shows messages on point locations only.
    if (table.current().kind != 0) return skip("not-point");
    uint16_t index = 0;
    if (!nav::FindAlertCEvent(static_cast<uint16_t>(e.event), &index)) return skip("event");
    nav::GpsTmcEvent record;
    record.location = static_cast<uint16_t>(e.lcd);
    record.event = static_cast<uint16_t>(e.event);
    record.direction = static_cast<uint8_t>(e.direction);
    record.extent = static_cast<uint8_t>(e.extent);
    record.country = static_cast<uint8_t>(code >> 6);
    record.table = static_cast<uint8_t>(code & 63u);
    if (!mgr.AddRdsMessage(record)) return skip("refused");
    return true;
}

int Run(const Options& o) {
    const std::filesystem::path mapFile = nav::mapdump::MapPath(o.card);
    nav::ContainerFile file(1);
    nav::MapDb db;
    if (!nav::mapdump::OpenTextMap(mapFile, true, &file, &db, "tmcevents")) return 1;
    nav::TmcMgr mgr;
    // No expiry timer: the command is over long before a message expires.
    mgr.Start(&db, nav::TmcMgr::PromptPlayer{}, -1);
    if (mgr.locationTable().tables().empty()) {
        std::fputs("tmcevents: the card has no TMC tables\n", stderr);
        return 1;
    }
    nav::TmcLocationTable table;
    if (table.Open(&db) != 0) {
        std::fputs("tmcevents: the card has no TMC tables\n", stderr);
        return 1;
    }
    nav::RoadView view;
    view.Open(&db);

    const std::filesystem::path card = std::filesystem::is_directory(o.card)
                                           ? std::filesystem::path(o.card)
                                           : mapFile.parent_path().parent_path().parent_path();
    CardTexts texts(card);

    nav::Settings settings(nullptr, 88, 98, 6, 5241, 0, 1, 10, 0);
    settings.SetDefaults();
    settings.SetDistanceUnit(static_cast<uint8_t>(o.unit));
    for (int category : o.hide) {
        // Categories 7 and 8 share flag 6; a set flag hides.
        settings.SetCategoryFlag(category > 6 ? 6 : category, 0);
    }
    nav::Settings* previousSettings = nav::pgSettings;
    nav::pgSettings = &settings;

    for (const EventArg& e : o.events) AddEvent(mgr, table, e);

    const nav::MapPoint at = ToMap(o.lat, o.lon);
    int rc = 0;
    nav::NaviEngine engine;
    if (o.routeTo) {
        Router router;
        nav::Route* route = router.Open(mapFile) ? RouteBetween(router, view, at, ToMap(o.toLat, o.toLon)) : nullptr;
        if (route == nullptr) {
            rc = 1;
        } else if (engine.SetRoute(route, false, 0, 0, 255, false, false) != 1) {
            nav::FreeRoute(route);
            std::fputs("tmcevents: the navigation engine refused the route\n", stderr);
            rc = 1;
        }
    }
    if (rc == 0) {
        nav::TmcEventViewpoint viewpoint;
        viewpoint.position = at;
        viewpoint.heading = o.heading;
        viewpoint.unit = o.unit;
        viewpoint.language = 0;
        const nav::TmcEventEntries all = nav::FillAllTmcEvents(mgr, at);
        const nav::TmcEventEntries onRoute = nav::FillRouteTmcEvents(mgr, engine, view);
        PrintRows(mgr, "all", all, viewpoint);
        PrintRows(mgr, "route", onRoute, viewpoint);
        if (o.detail >= 0) {
            const int32_t count = static_cast<int32_t>(all.size());
            if (count > 0 && o.detail >= count) {
                std::fprintf(stderr, "tmcevents: --detail %d: the all tab has %d rows\n", o.detail, count);
                rc = 2;
            } else {
                const nav::TmcDetailTexts d = nav::MakeTmcDetailTexts(mgr, all, o.detail, o.unit, 0,
                                                                      nav::GetUnixTime(nullptr), kDetailScreenWidth);
                std::printf("detail title=\"%s\" a=\"%s\" b=\"%s\" c=\"%s\" d=\"%s\"\n", Quoted(d.title).c_str(),
                            Quoted(d.a).c_str(), Quoted(d.b).c_str(), Quoted(d.c).c_str(), Quoted(d.d).c_str());
                std::printf("step next=%d previous=%d\n", nav::TmcDetailNextIndex(o.detail, count),
                            nav::TmcDetailPreviousIndex(o.detail, count));
            }
        }
        std::fflush(stdout);
    }
    engine.ClearRoute();
    nav::pgSettings = previousSettings;
    view.Close();
    table.Close();
    return rc;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!ParseOptions(argc, argv, &o)) return Usage();
    return Run(o);
}
