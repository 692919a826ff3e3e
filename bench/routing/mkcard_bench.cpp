// mkcard's time and peak memory on the real extracts in data/osm and on
// the generated grid town of about a million links, with the number of
// links it promoted to join each road level into one network. Each card is
// built in a child process, so that the peak memory is the build's alone.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "grid_osm.h"
#include "nav/cardbuilder/osm_card.h"

namespace {

struct BuildResult {
    bool ok = false;
    size_t links = 0;
    size_t promoted = 0;
    size_t pairedHalves = 0;
    long peakKb = 0;
};

BuildResult BuildInChild(const std::string& input, const std::filesystem::path& dir) {
    BuildResult r;
    int fds[2];
    if (pipe(fds) != 0) return r;
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return r;
    }
    if (pid == 0) {
        close(fds[0]);
        nav::cardbuilder::OsmCardOptions options;
        nav::cardbuilder::OsmBuildStats stats;
        std::string error;
        BuildResult out;
        out.ok = nav::cardbuilder::BuildCardFromOsm(input, dir, options, &stats, &error);
        out.links = stats.links;
        out.promoted = stats.promoted;
        out.pairedHalves = stats.pairedHalves;
        const bool sent = write(fds[1], &out, sizeof out) == static_cast<ssize_t>(sizeof out);
        _exit(out.ok && sent ? 0 : 1);
    }
    close(fds[1]);
    BuildResult got;
    const bool read_ok = read(fds[0], &got, sizeof got) == static_cast<ssize_t>(sizeof got);
    close(fds[0]);
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || !read_ok)
        return r;
    got.peakKb = usage.ru_maxrss;
    return got;
}

void RunBuild(benchmark::State& state, const std::string& input, const std::string& name) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("mkcard_bench_" + name + "_" + std::to_string(::getpid()));
    BuildResult r;
    for (auto _ : state) {
        r = BuildInChild(input, dir);
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
        if (!r.ok) {
            state.SkipWithError(("mkcard failed on " + input).c_str());
            return;
        }
    }
    state.counters["links"] = static_cast<double>(r.links);
    state.counters["promoted"] = static_cast<double>(r.promoted);
    state.counters["paired_halves"] = static_cast<double>(r.pairedHalves);
    state.counters["peak_rss_mb"] = static_cast<double>(r.peakKb) / 1024;
}

std::string Extract(const std::string& name) { return std::string(NAV_SOURCE_DIR) + "/data/osm/" + name + ".osm.pbf"; }

void BM_MkcardAndorra(benchmark::State& state) { RunBuild(state, Extract("andorra"), "andorra"); }
void BM_MkcardCampoGrande(benchmark::State& state) { RunBuild(state, Extract("campo-grande"), "campogrande"); }

// The grid with residential minor streets leaves the upper levels to be
// joined across them: the promotion's worst case of the two.
void BM_MkcardGrid(benchmark::State& state) {
    const std::string minor = state.range(0) ? "residential" : "secondary";
    const std::filesystem::path osm =
        std::filesystem::temp_directory_path() / ("mkcard_bench_grid_" + std::to_string(::getpid()) + ".osm");
    if (!nav::bench::WriteGridOsm(osm.string(), 700, minor)) {
        state.SkipWithError("cannot write the grid extract");
        return;
    }
    RunBuild(state, osm.string(), "grid");
    std::error_code ec;
    std::filesystem::remove(osm, ec);
}

BENCHMARK(BM_MkcardAndorra)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MkcardCampoGrande)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MkcardGrid)->Arg(0)->Arg(1)->ArgName("residential")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
