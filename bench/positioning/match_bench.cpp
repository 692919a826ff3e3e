// Fixes matched per second on the demo town's card (built from
// demo/town.osm at start): drives along the town's longest roads with
// wandering 10 m noise, through the matcher and the positioning thread's
// handling of each fix. And on cards of the real extracts in data/osm:
// simulated drives along routes of the route search (the drive generator
// of the matching check, 8 m of noise east and north, independent or
// drifting), with the share of positions within 15 m of the truth and more
// than 30 m worse than their fix.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "nav/cardbuilder/osm_card.h"
#include "nav/drivesim/drive.h"
#include "nav/mapdb/geodesy.h"
#include "nav/matchlog/match_check.h"
#include "nav/matchlog/match_replay.h"

namespace {

struct Setup {
    std::filesystem::path file;
    nav::matchlog::MatchCard card;
    std::vector<nav::GpsFix> fixes;
    bool ok = false;

    // Builds the card and then the list of fixes. ok turns true only at the very end, so each
    // early return leaves the benchmark to skip.
    Setup() {
        file = std::filesystem::temp_directory_path() / ("match_bench_" + std::to_string(::getpid()) + ".zfs");
        nav::cardbuilder::OsmRoadSet roads;
        std::string error;
        std::unique_ptr<nav::cardbuilder::RoadMapWriter> writer;
        // The steps depend on each other and the chain stops at the first failure, with error
        // holding that step's message.
        if (!nav::cardbuilder::ReadOsmRoads(NAV_DEMO_OSM, &roads, &error) ||
            !nav::cardbuilder::BuildRoadMap(roads, {}, &writer, nullptr, &error) || !writer->WriteFile(file, &error) ||
            !card.Open(file, &error)) {
            std::fprintf(stderr, "match_bench: %s\n", error.c_str());
            return;
        }
        // Drive every road end to end at 14 m/s, the longest first.
        std::vector<const nav::cardbuilder::OsmRoad*> order;
        for (const auto& r : roads.roads) order.push_back(&r);
        // Length here is the number of points in a road, not its metres. The sort moves pointers
        // only; they stay valid because roads is not changed afterwards.
        std::sort(order.begin(), order.end(), [](auto* a, auto* b) { return a->coords.size() > b->coords.size(); });
        std::mt19937 rng(1);
        std::normal_distribution<double> noise(0, 7.07);
        double ex = 0, ey = 0;
        int second = 0;
        for (const auto* r : order) {
            for (size_t i = 0; i + 1 < r->coords.size(); ++i) {
                const double lon0 = r->coords[i].first * 1e-5, lat0 = r->coords[i].second * 1e-5;
                const double lon1 = r->coords[i + 1].first * 1e-5, lat1 = r->coords[i + 1].second * 1e-5;
                // Metres in one degree of longitude at this latitude; a degree of latitude is
                // taken as 111320 m everywhere.
                const double mx = 111320 * std::cos(lat0 * 3.14159265 / 180);
                const double len = std::hypot((lon1 - lon0) * mx, (lat1 - lat0) * 111320);
                // With east as the first argument atan2 gives a bearing clockwise from north.
                // Adding 360 before fmod removes negative angles: due west is -90, which becomes
                // 270.
                const double course = std::fmod(std::atan2((lon1 - lon0) * mx, (lat1 - lat0) * 111320) * 57.29578 + 360, 360);
                // One fix per second, 14 m apart. Each segment starts again at 0, so 30 m gives
                // fixes at 0, 14 and 28 m. A segment of no length gives none, which also avoids
                // dividing by len below.
                for (double s = 0; s < len; s += 14, ++second) {
                    // The error drifts: each second keeps 0.9 of the last one. As 0.9 squared plus
                    // 0.436 squared is about 1, the spread settles at 7.07 m per axis, or 10 m for
                    // both together. It carries over from road to road.
                    ex = 0.9 * ex + 0.436 * noise(rng);
                    ey = 0.9 * ey + 0.436 * noise(rng);
                    nav::GpsFix f;
                    f.valid = 1;
                    f.longitude = lon0 + (lon1 - lon0) * s / len + ex / mx;
                    f.latitude = lat0 + (lat1 - lat0) * s / len + ey / 111320;
                    f.course = static_cast<int32_t>(course);
                    // 14 m/s times 3600 is 50400, so the speed is filled in as metres per hour and
                    // agrees with the 14 m step.
                    f.speedMph = 50400;
                    f.year = 2024;
                    f.month = 6;
                    // The clock is worked out from the running second so that it keeps rising past
                    // midnight: second 90061 is day 15, 01:01:01.
                    f.day = 14 + second / 86400;
                    f.hour = second / 3600 % 24;
                    f.minute = second / 60 % 60;
                    f.second = second % 60;
                    fixes.push_back(f);
                }
            }
        }
        ok = !fixes.empty();
    }
    ~Setup() {
        std::error_code ec;
        std::filesystem::remove(file, ec);
    }
};

Setup& TheSetup() {
    static Setup s;
    return s;
}

void BM_MatchFix(benchmark::State& state) {
    Setup& s = TheSetup();
    if (!s.ok) {
        state.SkipWithError("no demo card");
        return;
    }
    auto replay = std::make_unique<nav::matchlog::MatchReplay>(s.card.db(), s.card.startPoint());
    size_t next = 0;
    int64_t onRoad = 0;
    for (auto _ : state) {
        // Fixes are fed in time order. At the end of the list a new replay begins, because going
        // back to the first fix would make the clock jump backwards for a matcher that still
        // remembers the last one. The timer stands still meanwhile, so setting up is not counted
        // as matching.
        if (next == s.fixes.size()) {
            state.PauseTiming();
            replay = std::make_unique<nav::matchlog::MatchReplay>(s.card.db(), s.card.startPoint());
            next = 0;
            state.ResumeTiming();
        }
        const nav::matchlog::ReplayFix r = replay->Feed(s.fixes[next++]);
        onRoad += r.position.matchType >= 1;
        benchmark::DoNotOptimize(r.position.x);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["on_road_share"] = benchmark::Counter(static_cast<double>(onRoad) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_MatchFix);

// A card of a real extract and 20 drives along its routes.
struct ExtractDrives {
    std::filesystem::path dir;
    nav::matchlog::MatchCard card;
    std::vector<std::vector<nav::drivesim::DriveFix>> drives;
    // Empty means that the set can be used; otherwise it holds the reason shown when the benchmark
    // is skipped.
    std::string error;

    ExtractDrives(const std::string& name, const nav::drivesim::Noise& noise) {
        dir = std::filesystem::temp_directory_path() / ("match_bench_" + name + "_" + std::to_string(::getpid()));
        nav::cardbuilder::OsmCardOptions options;
        const std::string input = std::string(NAV_SOURCE_DIR) + "/data/osm/" + name + ".osm.pbf";
        if (!nav::cardbuilder::BuildCardFromOsm(input, dir, options, nullptr, &error)) return;
        nav::drivesim::RouteDriver driver;
        // driver.Open returns its message, empty on success, while card.Open returns a bool and
        // fills error itself. Both need the card that was built in dir just before.
        if (!(error = driver.Open(dir.string())).empty() || !card.Open(dir, &error)) return;
        std::mt19937 rng(20261214);
        for (uint32_t d = 0; d < 20; ++d) {
            nav::drivesim::DrivePath path;
            // The first path that cannot be found ends the search, so there may be fewer than 20
            // drives; only an empty list counts as an error.
            if (!driver.RandomPath(&rng, 2000, 6000, &path)) break;
            nav::drivesim::FixOptions fo;
            fo.noise = noise;
            // Each drive has its own seed, so the noise differs between drives but repeats from
            // run to run.
            fo.seed = d + 1;
            drives.push_back(nav::drivesim::DriveFixes(path, fo));
        }
        if (drives.empty()) error = "no routes to drive";
    }
    ~ExtractDrives() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

// Replays all drives of one extract with one kind of noise. An iteration is a pass over the whole
// set, so the time shown is for all drives together.
void RunExtractDrives(benchmark::State& state, const std::string& name, bool drifting) {
    static std::map<std::string, std::unique_ptr<ExtractDrives>> sets;
    // The key joins the extract with the kind of noise, so each pair has its own card and drives.
    // A set that failed is kept as well: later calls skip at once with the same message and do not
    // build it again.
    auto& set = sets[name + (drifting ? "/drifting" : "/independent")];
    if (!set)
        set = std::make_unique<ExtractDrives>(name, drifting ? nav::drivesim::DriftingNoise()
                                                             : nav::drivesim::IndependentNoise());
    if (!set->error.empty()) {
        state.SkipWithError(set->error.c_str());
        return;
    }
    int64_t fixes = 0, near = 0, worse = 0;
    for (auto _ : state) {
        // Counting starts afresh in each pass, so the counters describe one pass and do not grow
        // with the number of iterations.
        fixes = near = worse = 0;
        for (const auto& drive : set->drives) {
            // A new replay for each drive keeps the matcher's memory of one route out of the next.
            nav::matchlog::MatchReplay replay(set->card.db(), set->card.startPoint());
            for (const nav::drivesim::DriveFix& f : drive) {
                const nav::matchlog::ReplayFix r = replay.Feed(f.fix);
                nav::drivesim::GeoPos at;
                nav::MapToDegrees(nav::MapPoint{r.position.x, r.position.y}, &at.lon, &at.lat);
                const double metres = nav::drivesim::MetresBetween(f.truth, at);
                ++fixes;
                // A fix 6 m off the truth that is matched 40 m off counts as worse, since 40 > 6 +
                // 30, and not as near, since 40 > 15. A fix can also be neither.
                near += metres <= nav::matchlog::kNearM;
                worse += metres > f.errorM + nav::matchlog::kWorseM;
            }
        }
    }
    // fixes is the count of one pass, so it is multiplied by the passes to give fixes per second.
    state.SetItemsProcessed(state.iterations() * fixes);
    state.counters["fixes"] = static_cast<double>(fixes);
    state.counters["within_15_share"] = static_cast<double>(near) / static_cast<double>(fixes);
    state.counters["worse_by_30_share"] = static_cast<double>(worse) / static_cast<double>(fixes);
}

// The name given here must be that of an extract, data/osm/<name>.osm.pbf; a missing one shows up
// as a skipped benchmark.
void BM_MatchAndorraIndependent(benchmark::State& state) { RunExtractDrives(state, "andorra", false); }
void BM_MatchAndorraDrifting(benchmark::State& state) { RunExtractDrives(state, "andorra", true); }
void BM_MatchCampoGrandeIndependent(benchmark::State& state) { RunExtractDrives(state, "campo-grande", false); }
void BM_MatchCampoGrandeDrifting(benchmark::State& state) { RunExtractDrives(state, "campo-grande", true); }
BENCHMARK(BM_MatchAndorraIndependent)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MatchAndorraDrifting)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MatchCampoGrandeIndependent)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MatchCampoGrandeDrifting)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
