// The camera warner's evaluation of one position on a 60,000-point table
// written by the card builder's writer, with about 500 points in the band
// around the vehicle. The evaluation is private: each iteration hands a
// position to the warner's thread (SetPosition) and waits until the thread
// has evaluated it (WaitUntilEvaluated), so the rate includes the hand-over
// between the two threads. Fake roads answer every reachability test yes
// at once; a fake voice accepts every announcement; events go nowhere.
//
// The vehicle drives north along a meridian, 20 m a fix, and turns back to
// the south end of the table when it reaches the north end. Arguments:
//
//   BM_Evaluate/0   no points at all: the hand-over alone
//   BM_Evaluate/1   points spread over ten degrees of longitude: of the
//                   ~500 in the band only those within 8500 units of
//                   longitude (a few) are measured
//   BM_Evaluate/2   every point within 8500 units of the vehicle's
//                   longitude: all ~500 of the band are measured
//
// Counter evaluations_per_s: evaluations per second (items processed).
//
//   BM_GridScale    the local grid scale at the vehicle (MapToGrid), which
//                   the evaluation works out again for every point it
//                   measures: most of the time of BM_Evaluate/2.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "nav/cardbuilder/warn_db_writer.h"
#include "nav/core/shared_state.h"
#include "nav/mapdb/geodesy.h"
#include "nav/platform/device_fs.h"
#include "nav/traffic/camera_warner.h"
#include "nav/userdata/settings.h"

namespace {

constexpr int kPoints = 60000;
constexpr int32_t kSouth = 3000000;  // 30 degrees north, in 1e-5 degree
// 60,000 points over this span put about 500 in a band of 17,000 units.
constexpr int32_t kSpan = kPoints / 500 * 2 * nav::CameraWarner::kBandHalfHeight;
constexpr int32_t kLongitude = 1000000;  // the vehicle's meridian: 10 degrees east
constexpr double kStepMetres = 20;
constexpr uint32_t kWaitMs = 60000;

class AcceptingVoice final : public nav::CameraVoice {
public:
    int PlayPrompts(int, int, const char* const*) override { return 0; }
    int GetPlayingId() override { return -1; }
};

class OpenRoads final : public nav::CameraRoads {
public:
    bool Open(nav::MapDb*) override { return true; }
    void Close() override {}
    LinkFacts GetLinkFacts(const nav::LinkRef&) override { return {}; }
    bool IsPointReachable(const nav::LinkRef&, int32_t, nav::MapPoint, int32_t) override { return true; }
};

std::vector<nav::cardbuilder::WarnDbPoint> MakePoints(int layout) {
    std::vector<nav::cardbuilder::WarnDbPoint> points;
    if (layout == 0) return points;
    points.reserve(kPoints);
    uint32_t seed = 2024;
    auto next = [&seed](int32_t range) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int32_t>((seed >> 8) % static_cast<uint32_t>(range));
    };
    for (int i = 0; i < kPoints; ++i) {
        nav::cardbuilder::WarnDbPoint p;
        p.lat = kSouth + next(kSpan);
        p.lon = layout == 1 ? kLongitude - 500000 + next(1000000) : kLongitude - 8000 + next(16000);
        p.type = static_cast<uint8_t>(i % 7 == 0 ? 3 : 1);
        p.subKind = static_cast<uint8_t>(p.type == 3 ? 1 + i % 3 : 0);
        p.direction = static_cast<uint8_t>(1 + i % 9);
        p.value = 30 + 10 * (i % 10);
        p.unit = 1;
        points.push_back(p);
    }
    return points;
}

struct Rig {
    std::filesystem::path dir;
    AcceptingVoice voice;
    OpenRoads roads;
    nav::Settings settings{nullptr, 88, 98, 6, 5241, 0, 1, 10, 0};
    nav::SharedState shared;
    std::unique_ptr<nav::CameraWarner> warner;
    std::string error;

    explicit Rig(int layout) {
        dir = std::filesystem::temp_directory_path() / ("tavrin-camera-bench-" + std::to_string(layout));
        std::filesystem::create_directories(dir);
        const auto points = MakePoints(layout);
        if (!nav::cardbuilder::WriteWarnDb(dir / "warn.db", nav::cardbuilder::WarnDbLines(points), {}, &error)) {
            return;
        }
        if (!nav::platform::DeviceFs::SetRoot(dir)) {
            error = "no device root";
            return;
        }
        shared.localWeekDay = 3;
        shared.localHour = 8;
        shared.localMinute = 45;
        warner = std::make_unique<nav::CameraWarner>();
        warner->SetVoice(&voice);
        warner->SetRoads(&roads);
        warner->SetSettings(&settings);
        warner->SetSharedState(&shared);
        warner->SetMessageSink([](const nav::WndMsg&) {});
        warner->Enable(1, 1);
        warner->Start("\\warn.db", "\\warn.inf", nullptr);
        if (!warner->WaitUntilEvaluated(kWaitMs)) error = "the table was not loaded in time";
        if (warner->GetPointCount() != static_cast<int32_t>(points.size())) error = "the table lacks points";
    }
    ~Rig() {
        warner.reset();
        nav::platform::DeviceFs::ClearRoot();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

nav::MatchedPosition Fix(double latitude) {
    nav::MatchedPosition m;
    m.fix.valid = 1;
    m.matchType = 1;
    nav::MapPoint p;
    nav::DegreesToMap(kLongitude / 100000.0, latitude, &p);
    m.x = p.x;
    m.y = p.y;
    m.heading = 0;
    m.candidateCount = 1;
    m.candidateWords[0] = 12;
    return m;
}

void BM_Evaluate(benchmark::State& state) {
    Rig rig(static_cast<int>(state.range(0)));
    if (!rig.error.empty()) {
        state.SkipWithError(rig.error.c_str());
        return;
    }
    // Stay a band's height inside the table so the band is always full.
    const double south = (kSouth + 2 * nav::CameraWarner::kBandHalfHeight) / 100000.0;
    const double north = (kSouth + kSpan - 2 * nav::CameraWarner::kBandHalfHeight) / 100000.0;
    const double step = kStepMetres / 111000.0;
    double latitude = south;
    for (auto _ : state) {
        rig.warner->SetPosition(Fix(latitude), 0);
        if (!rig.warner->WaitUntilEvaluated(kWaitMs)) {
            state.SkipWithError("an evaluation did not finish");
            break;
        }
        latitude += step;
        if (latitude > north) latitude = south;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["evaluations_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Evaluate)->Arg(0)->Arg(1)->Arg(2)->UseRealTime();

void BM_GridScale(benchmark::State& state) {
    nav::MapPoint p;
    nav::DegreesToMap(kLongitude / 100000.0, 40.0, &p);
    double m[4];
    for (auto _ : state) {
        nav::MapToGrid(p, m);
        benchmark::DoNotOptimize(m);
        p.y += 18;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GridScale);

}  // namespace

BENCHMARK_MAIN();
