// The warner's point table: 60,000 points spread over 20.4 degrees of
// latitude (about 500 in any band the vehicle is in), written by the card
// builder's writer, read and sorted once; then the band search for vehicle
// latitudes across the table.
//
//   BM_FindLatitudeWindow   one band search: searches per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "nav/cardbuilder/warn_db_writer.h"
#include "nav/platform/device_fs.h"
#include "nav/traffic/camera_warner.h"

namespace {

constexpr int kPoints = 60000;
constexpr int32_t kSouth = 4000000;  // 40 degrees north, in 1e-5 degree
// 60,000 points over this span put about 500 in a band of 17,000 units.
constexpr int32_t kSpan = kPoints / 500 * 2 * nav::CameraWarner::kBandHalfHeight;

struct Table {
    nav::CameraWarner warner;
    std::string error;

    Table() {
        const std::filesystem::path dir = std::filesystem::temp_directory_path() / "tavrin-warn-bench";
        std::filesystem::create_directories(dir);
        std::vector<nav::cardbuilder::WarnDbPoint> points;
        points.reserve(kPoints);
        uint32_t seed = 12345;
        for (int i = 0; i < kPoints; ++i) {
            seed = seed * 1103515245u + 12345u;
            nav::cardbuilder::WarnDbPoint p;
            p.lat = kSouth + static_cast<int32_t>((seed >> 8) % kSpan);
            seed = seed * 1103515245u + 12345u;
            p.lon = 500000 + static_cast<int32_t>((seed >> 8) % 1000000);
            p.type = 1;
            p.direction = static_cast<uint8_t>(1 + i % 9);
            p.value = 50;
            p.unit = 1;
            points.push_back(p);
        }
        std::ofstream out(dir / "warn.db", std::ios::binary | std::ios::trunc);
        for (const std::string& line : nav::cardbuilder::WarnDbLines(points)) out << line << "\r\n";
        out.close();
        if (!nav::platform::DeviceFs::SetRoot(dir) || warner.ReadDatabase("\\warn.db") != 1) {
            error = "the table cannot be read";
            return;
        }
        warner.SortByLatitude();
        if (warner.GetPointCount() != kPoints) error = "the table does not hold every point";
    }
};

Table* Shared() {
    static std::unique_ptr<Table> table = std::make_unique<Table>();
    return table.get();
}

void BM_FindLatitudeWindow(benchmark::State& state) {
    Table* t = Shared();
    if (!t->error.empty()) {
        state.SkipWithError(t->error.c_str());
        return;
    }
    int32_t latitude = kSouth;
    for (auto _ : state) {
        benchmark::DoNotOptimize(t->warner.FindLatitudeWindow(latitude));
        latitude += 7919;
        if (latitude >= kSouth + kSpan) latitude -= kSpan;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FindLatitudeWindow);

}  // namespace

BENCHMARK_MAIN();
