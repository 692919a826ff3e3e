// routeplan CARD START STOP... [--optimise] [--fixed-last] [--matrix] [--own]
//           [--save NAME] [--profile car|caravan|truck --height M --width M
//           --length M --weight T]
// routeplan CARD --list
//
// Plans a route from START over the STOPs (lat,lon in degrees, in the
// order given; at most 16 stops, or 50 points of an own route with --own)
// on a card: the stops are snapped to the nearest road links, one request
// is built per leg and calculated by the route worker, and each leg's route
// is handed back to the plan. Prints
//   dist from=start to=<j> m=<metres>        (--matrix: every straight-line
//   dist from=<i> to=<j> m=<metres>           distance the optimiser uses)
//   order=<i>,... cost_m=<metres> fallback=<0|1> result=<0|-1>  (--optimise)
//   leg=<k> from=<start|i> to=<i> status=<code> length_m= time_s= links=
//   total length_m= time_s= links= bbox=<col>,<row>,<col>,<row>
// Stop indices count from 0 in the order given. --optimise puts the stops
// into the shortest straight-line visiting order (the last kept last with
// --fixed-last) and the legs follow it; when no order is found the given
// order stays. --save stores the plan (or own route) in its final order in
// the card's save files; --list prints the stored plans and own routes:
//   plan=<i> active=<0|1> fixed=<0|1> stops=<n> name=<utf8>
//   stop=<k> lat=<deg> lon=<deg> state=<s>
//   own=<i> active=<0|1> fixed=<0|1> points=<n> name=<utf8>
//   point=<k> lat=<deg> lon=<deg> state=<s>
// Exit 1 when a point does not snap (it is named) or the card or the save
// files cannot be used, 2 on too many stops or a bad argument, 3 when a leg
// got no route (after the totals).
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "nav/mapdb/container_file.h"
#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/map_db.h"
#include "nav/mapdb/map_header.h"
#include "nav/mapdb/map_queries.h"
#include "nav/platform/device_fs.h"
#include "nav/route/plan_listing.h"
#include "nav/route/route_command.h"
#include "nav/routing/plan/route_plan.h"
#include "nav/routing/plan/stop_order.h"
#include "nav/routing/route_cost_tables.h"
#include "nav/routing/route_worker.h"
#include "nav/routing/routing_errors.h"
#include "nav/text/text.h"
#include "nav/userdata/user_data_store.h"

namespace {

using nav::route::GeoPoint;
using nav::route::Vehicle;

constexpr uint32_t kResultEvent = 210;
constexpr uint64_t kSaveFileBytes = 0x20000;
constexpr const char* kSaveExt = "\\tavrin\\save\\ext";
constexpr const char* kSaveBext = "\\tavrin\\save\\bext";

int Usage() {
    std::fputs(
        "usage: routeplan CARD START STOP... [--optimise] [--fixed-last] [--matrix] [--own]\n"
        "                 [--save NAME] [--profile car|caravan|truck] [--height M]\n"
        "                 [--width M] [--length M] [--weight T]\n"
        "       routeplan CARD --list\n"
        "  CARD         a card folder as mkcard writes it\n"
        "  START, STOP  lat,lon in degrees; at most 16 stops (50 points with --own)\n",
        stderr);
    return 2;
}

bool ParsePoint(const std::string& s, GeoPoint* out) {
    char extra = 0;
    return std::sscanf(s.c_str(), "%lf,%lf%c", &out->lat, &out->lon, &extra) == 2 && out->lat >= -90 &&
           out->lat <= 90 && out->lon >= -180 && out->lon <= 180;
}

bool ParseNumber(const char* s, double* out) {
    char* end = nullptr;
    *out = std::strtod(s, &end);
    return end != s && *end == 0 && *out >= 0;
}

nav::MapPoint ToMap(const GeoPoint& g) {
    nav::MapPoint p;
    nav::DegreesToMap(g.lon, g.lat, &p);
    return p;
}

// The card's save files, made as the program makes them when missing.
bool OpenSaveFiles(const std::filesystem::path& card, nav::UserDataStore* store) {
    if (!nav::platform::DeviceFs::SetRoot(card)) return false;
    const std::filesystem::path dir = card / "tavrin" / "save";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    for (const char* name : {"ext", "bext"}) {
        const std::filesystem::path p = dir / name;
        if (std::filesystem::exists(p)) continue;
        std::ofstream out(p, std::ios::binary);
        out << std::string(kSaveFileBytes, '\xFF');
        if (!out) return false;
    }
    return store->Open(kSaveExt, kSaveBext) && !store->IsReadOnly();
}

int List(const std::filesystem::path& card) {
    nav::UserDataStore store;
    if (!OpenSaveFiles(card, &store)) {
        std::fprintf(stderr, "routeplan: cannot open the save files of %s\n", card.string().c_str());
        return 1;
    }
    nav::RecentPlanList plans(&store);
    plans.Load();
    nav::route::PrintPlans(plans, stdout);
    nav::OwnRouteList routes(&store);
    routes.Load();
    nav::route::PrintOwnRoutes(routes, stdout);
    return 0;
}

// The route worker with one request in flight at a time.
class LegRouter {
public:
    LegRouter()
        : worker_(std::make_unique<nav::RouteWorker>([this](const nav::RouteWorkerMessage& m) {
              if (m.type != kResultEvent) return;
              std::lock_guard<std::mutex> lock(mutex_);
              result_ = m.route;
              done_ = true;
              cv_.notify_all();
          })) {}

    std::string Open(const std::filesystem::path& mapFile) {
        int err = file_.OpenHostFile(mapFile);
        if (err != 0) return mapFile.string() + ": cannot open (error " + std::to_string(err) + ")";
        fileOpen_ = true;
        nav::RegisterMapHeaderPart();
        err = db_.Open(&file_, 1 << 20);
        dbOpen_ = err == 0;
        const nav::MapHeader* header = nav::GetMapHeader(&db_);
        if (err != 0 || !header) return mapFile.string() + ": not a road map";
        nav::NumberMapLayersFor(db_.layers(), *header, false);
        format_ = header->mapType();
        tables_ = nav::BuildRouteCostTables(&timeScale_);
        nav::ContainerFile* files[1] = {&file_};
        if (!tables_ || !worker_->Start(files, 1, db_.layers(), tables_.get())) return "route worker cannot start";
        return {};
    }
    ~LegRouter() {
        // The worker's session reads the file: it ends first.
        worker_.reset();
        if (dbOpen_) db_.Close();
        if (fileOpen_) file_.Close();
    }

    // Takes the request; the route (status, links) comes back, never null.
    nav::Route* Calculate(nav::RouteRequest* request) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = false;
            result_ = nullptr;
        }
        worker_->Request(1, request, 1, kResultEvent, 0);
        std::unique_lock<std::mutex> lock(mutex_);
        cv_.wait(lock, [this] { return done_; });
        if (!result_) {
            result_ = nav::CreateRoute(nullptr);
            if (result_) result_->status = -104;
        }
        return result_;
    }

    int format() const { return format_; }
    const nav::RouteCostTables* tables() const { return tables_.get(); }
    uint32_t timeScale() const { return timeScale_; }

private:
    nav::ContainerFile file_{1};
    bool fileOpen_ = false;
    nav::MapDb db_;
    bool dbOpen_ = false;
    int format_ = 0;
    uint32_t timeScale_ = nav::kRouteTimeScale;
    std::unique_ptr<nav::RouteCostTables> tables_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool done_ = false;
    nav::Route* result_ = nullptr;
    std::unique_ptr<nav::RouteWorker> worker_;
};

struct Options {
    bool optimise = false, fixedLast = false, matrix = false, own = false, list = false;
    std::optional<std::string> save;
    Vehicle vehicle;
    std::vector<std::string> positional;
};

int ParseArgs(int argc, char** argv, Options* o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--", 0) != 0) {
            o->positional.push_back(a);
            continue;
        }
        if (a == "--optimise") o->optimise = true;
        else if (a == "--fixed-last") o->fixedLast = true;
        else if (a == "--matrix") o->matrix = true;
        else if (a == "--own") o->own = true;
        else if (a == "--list") o->list = true;
        else {
            if (i + 1 >= argc) return 2;
            const char* v = argv[++i];
            if (a == "--save") {
                o->save = v;
            } else if (a == "--profile") {
                const std::string p = v;
                if (p == "car") o->vehicle.kind = Vehicle::kCar;
                else if (p == "caravan") o->vehicle.kind = Vehicle::kCaravan;
                else if (p == "truck") o->vehicle.kind = Vehicle::kTruck;
                else return 2;
            } else {
                double* target = a == "--height"   ? &o->vehicle.heightM
                                 : a == "--width"  ? &o->vehicle.widthM
                                 : a == "--length" ? &o->vehicle.lengthM
                                 : a == "--weight" ? &o->vehicle.weightT
                                                   : nullptr;
                if (!target || !ParseNumber(v, target)) return 2;
            }
        }
    }
    return 0;
}

// The request of each leg gets the command line's vehicle.
void Calculate(LegRouter& router, nav::PlanLegs& plan, int leg, const Vehicle& vehicle) {
    nav::RouteRequest* rq = plan.ReleaseLegRequest(leg);
    if (!rq) {
        plan.AppendLegRoute(nav::CreateRoute(nullptr), 0);
        return;
    }
    auto withVehicle = [&](nav::RouteRequest* request) {
        request->vehicleProfile = nav::route::VehicleProfileFor(vehicle, router.format());
        request->costMode = nav::GetVehicleCostMode(router.format(), request->vehicleProfile);
        return request;
    };
    const int heavy = withVehicle(rq)->costMode != 0 ? 1 : 0;
    nav::Route* route = router.Calculate(rq);
    // No route between the nearest links: once more over every link near
    // the leg's ends.
    if (route->status != 0 && route->status != nav::kRouteNoMemory && plan.RetryLegWide(leg)) {
        nav::FreeRoute(route);
        route = router.Calculate(withVehicle(plan.ReleaseLegRequest(leg)));
    }
    plan.AppendLegRoute(route, heavy);
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (ParseArgs(argc, argv, &o) != 0 || o.positional.empty()) return Usage();
    std::filesystem::path card = o.positional[0];
    if (o.list) return o.positional.size() == 1 ? List(card) : Usage();
    if (o.positional.size() < 3) return Usage();
    const size_t limit = o.own ? nav::kOwnRoutePointSlots : nav::kPlanStopSlots;
    const size_t count = o.positional.size() - 2;
    if (count > limit) {
        std::fprintf(stderr, "routeplan: %zu stops, at most %zu\n", count, limit);
        return 2;
    }
    std::vector<GeoPoint> geo(o.positional.size() - 1);
    for (size_t k = 1; k < o.positional.size(); ++k)
        if (!ParsePoint(o.positional[k], &geo[k - 1])) return Usage();
    if (o.save && o.save->empty()) return Usage();

    std::filesystem::path mapFile = card;
    if (std::filesystem::is_directory(card)) mapFile = card / "tavrin" / "db" / "navimap.zfs";
    else card = card.parent_path().parent_path().parent_path();
    nav::route::RouteCommand cmd;
    std::string error = cmd.Open(mapFile.string());
    LegRouter router;
    if (error.empty()) error = router.Open(mapFile);
    if (!error.empty()) {
        std::fprintf(stderr, "routeplan: %s\n", error.c_str());
        return 1;
    }

    // Every point must lie near a road, as planning snaps it.
    const nav::MapPoint origin = ToMap(geo[0]);
    std::vector<nav::MapPoint> stops;
    for (size_t k = 0; k < geo.size(); ++k) {
        nav::LinkRef link;
        const nav::MapPoint p = ToMap(geo[k]);
        if (nav::SnapToRoad(cmd.view(), p, &link) != 0) {
            std::fprintf(stderr, "routeplan: no road near %.6f,%.6f\n", geo[k].lat, geo[k].lon);
            return 1;
        }
        if (k > 0) stops.push_back(p);
    }
    const int n = static_cast<int>(stops.size());

    if (o.matrix) {
        std::vector<uint32_t> d, m;
        nav::ComputeStopDistances(origin, n, stops.data(), &d, &m);
        for (int j = 0; j < n; ++j) std::printf("dist from=start to=%d m=%u\n", j, d[static_cast<size_t>(j)]);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                if (i != j) std::printf("dist from=%d to=%d m=%u\n", i, j, m[static_cast<size_t>(i * n + j)]);
    }
    std::vector<int> order(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) order[static_cast<size_t>(i)] = i;
    if (o.optimise) {
        nav::StopOrderInfo info;
        std::vector<int> found(static_cast<size_t>(n));
        const int rc = nav::OptimizeStopOrder(origin, n, stops.data(), found.data(), o.fixedLast, &info);
        if (rc == 0) order = found;
        std::string list;
        for (int i = 0; i < n; ++i) list += (i ? "," : "") + std::to_string(order[static_cast<size_t>(i)]);
        std::printf("order=%s cost_m=%u fallback=%d result=%d\n", list.c_str(), info.cost, info.fallback ? 1 : 0, rc);
    }

    nav::PlanEnvironment env;
    env.view = &cmd.view();
    env.restrictionFormat = router.format();
    int failed = 0;
    auto report = [&](nav::PlanLegs& plan, int k) {
        const nav::Route* r = plan.LegRoute(k);
        const int status = r ? r->status : -1;
        failed |= status != 0;
        const std::string from = k == 0 ? "start" : std::to_string(order[static_cast<size_t>(k - 1)]);
        std::printf("leg=%d from=%s to=%d status=%d length_m=%u time_s=%u links=%u\n", k, from.c_str(),
                    order[static_cast<size_t>(k)], status, plan.legDistance(k), plan.legTime(k), plan.legLinks(k));
    };
    std::unique_ptr<nav::RoutePlan> plan;
    std::unique_ptr<nav::OwnRoute> own;
    nav::PlanEntry entry;
    nav::OwnRouteEntry ownEntry;
    nav::PlanLegs* planned = nullptr;
    if (!o.own) {
        entry.start = origin;
        entry.flag = o.fixedLast ? 1 : 0;
        for (int k = 0; k < n; ++k) entry.stops[static_cast<size_t>(k)].point = stops[static_cast<size_t>(order[static_cast<size_t>(k)])];
        entry.stopCount = static_cast<uint8_t>(n);
        plan = std::make_unique<nav::RoutePlan>(router.tables(), router.timeScale());
        plan->SetEnvironment(env);
        if (plan->LoadAndPlan(-1, entry) != 1) {
            std::fprintf(stderr, "routeplan: the plan cannot be planned on this card\n");
            return 1;
        }
        for (int k = 0; k < n; ++k) {
            Calculate(router, *plan, k, o.vehicle);
            report(*plan, k);
        }
        planned = plan.get();
    } else {
        own = std::make_unique<nav::OwnRoute>(router.tables(), router.timeScale());
        own->SetEnvironment(env);
        own->BeginNew(origin, -1, nav::ShortName{}, {});
        for (int k = 0; k < n; ++k) {
            nav::OwnRoutePoint p;
            p.point = stops[static_cast<size_t>(order[static_cast<size_t>(k)])];
            if (own->AppendPoint(p) != 1) {
                std::fprintf(stderr, "routeplan: point %d cannot be planned on this card\n", k);
                return 1;
            }
            Calculate(router, *own, k, o.vehicle);
            report(*own, k);
        }
        ownEntry = *own->entry();
        ownEntry.flag = o.fixedLast ? 1 : 0;
        planned = own.get();
    }
    nav::MapPoint least, greatest;
    const uint32_t links = planned->GetBounds(&least, &greatest);
    std::printf("total length_m=%u time_s=%u links=%u bbox=%d,%d,%d,%d\n", planned->totalDistance(),
                planned->totalTime(), links, least.x, least.y, greatest.x, greatest.y);
    // The first leg is the one a navigation engine would be driving: its
    // route is ours to free.
    nav::FreeRoute(planned->TakeLegRoute(planned->currentLeg()));

    if (o.save) {
        std::u16string name(o.save->size() + 1, u'\0');
        name.resize(nav::Utf8ToUtf16(*o.save, name));
        nav::UserDataStore store;
        if (!OpenSaveFiles(card, &store)) {
            std::fprintf(stderr, "routeplan: cannot open the save files of %s\n", card.string().c_str());
            return 1;
        }
        bool saved = false;
        if (!o.own) {
            nav::SetShortName(&entry.name, name.data(), static_cast<uint32_t>(name.size()), 0);
            nav::RecentPlanList list(&store);
            list.Load();
            list.Add(entry, false);
            saved = list.Save();
        } else {
            nav::SetShortName(&ownEntry.name, name.data(), static_cast<uint32_t>(name.size()), 0);
            nav::OwnRouteList list(&store);
            list.Load();
            list.Add(ownEntry, false);
            saved = list.Save();
        }
        if (!saved) {
            std::fprintf(stderr, "routeplan: the plan could not be saved\n");
            return 1;
        }
    }
    return failed ? 3 : 0;
}
