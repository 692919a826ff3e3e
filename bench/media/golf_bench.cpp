// The golf play page's work on a large golf.db: loading one course of 18
// holes out of 500 and computing the distances of every hole (the page
// computes one hole every few seconds; a course change loads one course).
// Target: under 5 ms for a course with its 18 holes.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "nav/cardbuilder/golf_db_writer.h"
#include "nav/platform/device_fs.h"
#include "nav/screens/menu/golf_course.h"

namespace {

constexpr int kGolfBenchCourses = 500;
constexpr int kGolfBenchHoles = 18;

// A WX value as the card builder writes it.
std::string GolfBenchWx(double lon, double lat) { return nav::cardbuilder::GolfDbPositionText({lat, lon}); }

// 500 courses of 18 holes, each hole with three tee boxes, three green
// points and eight hazards (a water pair among them), in no name order.
struct GolfBenchFile {
    std::filesystem::path dir;
    bool ok = false;

    // Writes the whole file from a fixed seed, so each run measures the same courses. The stream
    // closes when the constructor returns, before a benchmark opens the index.
    GolfBenchFile() {
        dir = std::filesystem::temp_directory_path() / ("golf_bench_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        std::mt19937 rng(500);
        std::uniform_real_distribution<double> jitter(-0.002, 0.002);
        // kinds and sides are read with the same index z below, so both need an entry for each of
        // the eight hazards.
        const char* kinds = "BBWWDTSC";
        const int sides[] = {2, 3, 1, 5, 3, 4, 2, 1};
        std::ofstream f(dir / "golf.db", std::ios::binary);
        for (int c = 0; c < kGolfBenchCourses; ++c) {
            // rng() % 10000 / 1000.0 gives 0 to 9.999, so clubs lie between 5 degrees west and 5
            // east, and between 40 and 50 north.
            const double lon0 = -5 + (rng() % 10000) / 1000.0;
            const double lat0 = 40 + (rng() % 10000) / 1000.0;
            f << "<GC NM=\"Course " << rng() % 100000 << " Golf Club\">\n <HD AD=\"Lane " << c
              << ",Town\" PS=\"X1 2YZ\" WX=\"" << GolfBenchWx(lon0, lat0)
              << "\" PH=\"0123\" WB=\"golf.example\" DU=\"M\"><TC>W</TC><TC>Y</TC><TC>R</TC></HD>\n <BD>\n";
            for (int h = 0; h < kGolfBenchHoles; ++h) {
                // Holes step 0.003 degrees east, which puts hole 18 at 17 * 0.003 = 0.051 degrees
                // from the club; the latitude only wobbles by up to 0.002.
                const double hl = lon0 + h * 0.003, ht = lat0 + jitter(rng);
                f << "  <HL NO=\"" << h + 1 << "\" WX=\"" << GolfBenchWx(hl, ht) << "\">";
                for (int t = 0; t < 3; ++t) {
                    f << "<TB YD=\"" << 300 + 20 * t << "\" PA=\"4\" SI=\"" << h + 1 << "\"></TB>";
                }
                const char* greens[] = {"F", "C", "B"};
                for (int g = 0; g < 3; ++g) {
                    // The three green points lie 0.0035, 0.0036 and 0.0037 degrees north of the
                    // hole's own position.
                    f << "<GR TY=\"" << greens[g] << "\" WX=\"" << GolfBenchWx(hl, ht + 0.0035 + g * 0.0001)
                      << "\"></GR>";
                }
                for (int z = 0; z < 8; ++z) {
                    // Hazards fall between tee and green: 0.0018 plus or minus 0.001 degrees north
                    // is 0.0008 to 0.0028, short of the green at 0.0035, and at most 0.0005 to
                    // either side.
                    const double lon = hl + jitter(rng) / 4;
                    const double lat = ht + 0.0018 + jitter(rng) / 2;
                    f << "<TR TY=\"" << kinds[z] << "\" WX=\"" << GolfBenchWx(lon, lat) << "\" PO=\"" << sides[z]
                      << "\"></TR>";
                }
                f << "</HL>\n";
            }
            f << " </BD>\n</GC>\n";
        }
        // The root is set to dir because the benchmarks open the file as \golf.db and never name
        // dir. A bad stream leaves the root alone and ok false.
        ok = static_cast<bool>(f) && nav::platform::DeviceFs::SetRoot(dir);
    }
    ~GolfBenchFile() {
        // With an error code remove_all reports failure without throwing, which matters in a
        // destructor.
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

// Both golf benchmarks share this one file; it is written on the first call and removed at exit.
GolfBenchFile& TheGolfBenchFile() {
    static GolfBenchFile file;
    return file;
}

void BM_GolfLoadCourseAndDistances(benchmark::State& state) {
    if (!TheGolfBenchFile().ok) {
        state.SkipWithError("cannot write golf.db");
        return;
    }
    nav::GolfCourse golf;
    // A count other than 500 means that courses were lost in writing or indexing, and timings on a
    // smaller file would not compare.
    if (golf.OpenIndex("\\golf.db") != kGolfBenchCourses) {
        state.SkipWithError("index incomplete");
        return;
    }
    int i = 0;
    for (auto _ : state) {
        if (!golf.LoadCourse(i)) {
            state.SkipWithError("course does not load");
            return;
        }
        nav::GolfCourseRecord* record = nullptr;
        golf.GetCourseRecord(&record);
        for (int h = 0; h < kGolfBenchHoles; ++h) {
            // The hole is chosen first, since ComputeDistances takes only the position and the
            // result is read back from CurrentHole().
            golf.SetHole(h);
            golf.ComputeDistances({record->club.longitude + 0.001, record->club.latitude + 0.001});
            benchmark::DoNotOptimize(golf.CurrentHole()->toCentre);
        }
        // Going through all 500 courses in turn keeps the result from resting on one course's
        // place in the file; after 499 comes 0.
        i = (i + 1) % kGolfBenchCourses;
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("courses loaded, 18 holes computed");
}
BENCHMARK(BM_GolfLoadCourseAndDistances)->Unit(benchmark::kMillisecond);

void BM_GolfComputeDistances(benchmark::State& state) {
    if (!TheGolfBenchFile().ok) {
        state.SkipWithError("cannot write golf.db");
        return;
    }
    nav::GolfCourse golf;
    // LoadCourse runs only when the index is complete, and takes course 250, the middle of the
    // file. Loading stays outside the timed loop, so just the distances are measured.
    if (golf.OpenIndex("\\golf.db") != kGolfBenchCourses || !golf.LoadCourse(kGolfBenchCourses / 2)) {
        state.SkipWithError("course does not load");
        return;
    }
    nav::GolfCourseRecord* record = nullptr;
    golf.GetCourseRecord(&record);
    // Holes count from 0 here, as in the loop over all 18 above, so this is the sixth.
    golf.SetHole(5);
    for (auto _ : state) {
        golf.ComputeDistances({record->club.longitude + 0.01, record->club.latitude});
        benchmark::DoNotOptimize(golf.CurrentHole()->hazards.data());
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("one hole");
}
BENCHMARK(BM_GolfComputeDistances)->Unit(benchmark::kMicrosecond);

}  // namespace
