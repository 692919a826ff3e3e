// The program's start on the demo card up to its loop's first message, and
// its shut-down from the close to the end of the process (every thread
// joined, every object deleted).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "nav/cardbuilder/card_layout.h"
#include "nav/cardbuilder/osm_card.h"

// Runs the program as a child process and times it from outside, by wall clock. Device builds the
// card once per process. For each iteration Start spawns the program with stderr sent to a file,
// WaitFor polls that file for a line of text, and Stop ends and reaps the child. The two
// benchmarks share these steps and differ in where they read the clock: around spawn and wait, or
// around Stop.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const fs::path& Device() {
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("navbench-app-" + std::to_string(getpid()));
        fs::create_directories(d);
        nav::cardbuilder::OsmCardOptions options;
        nav::cardbuilder::OsmBuildStats stats;
        std::string error;
        if (!nav::cardbuilder::BuildCardFromOsm(NAV_DEMO_OSM, d / "Storage Card", options, &stats, &error)) {
            std::fprintf(stderr, "app_bench: %s\n", error.c_str());
        }
        return d;
    }();
    return dir;
}

// The whole file is read again at each call. A file that can't be opened reads as empty, so
// polling may begin before the child has created it.
bool Contains(const fs::path& file, const char* text) {
    std::ifstream f(file);
    std::ostringstream ss;
    ss << f.rdbuf();
    return ss.str().find(text) != std::string::npos;
}

struct Run {
    pid_t pid = -1;
    fs::path out;
};

Run Start() {
    Run r;
    r.out = Device().parent_path() / ("navbench-app-out-" + std::to_string(getpid()) + ".txt");
    std::vector<std::string> args = {NAV_TAVRIN_EXE, "--root", Device().string(), "--headless"};
    std::vector<char*> argv;
    // The pointers lead into the strings of args, which must stay unchanged until the spawn. The
    // null after them marks the end of the list for posix_spawn.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // Both benchmarks use the same file name in each iteration. Without O_TRUNC the ready line of
    // the run before would end the next wait at once.
    posix_spawn_file_actions_addopen(&fa, 2, r.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn(&r.pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    return r;
}

void WaitFor(const Run& r, const char* text) {
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (!Contains(r.out, text) && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void Stop(const Run& r) {
    kill(r.pid, SIGTERM);
    int status = 0;
    waitpid(r.pid, &status, 0);
}

void BM_StartToFirstMessage(benchmark::State& state) {
    // Builds the card ahead of the clock; otherwise the first iteration's time would include it,
    // as Start calls Device too.
    Device();
    for (auto _ : state) {
        const auto t0 = Clock::now();
        Run r = Start();
        WaitFor(r, "window manager ready");
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
        Stop(r);
    }
}
BENCHMARK(BM_StartToFirstMessage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ShutDown(benchmark::State& state) {
    Device();
    for (auto _ : state) {
        Run r = Start();
        WaitFor(r, "window manager ready");
        // The clock starts before the signal and stops after waitpid, which returns once the child
        // has ended.
        const auto t0 = Clock::now();
        Stop(r);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
    }
}
BENCHMARK(BM_ShutDown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
