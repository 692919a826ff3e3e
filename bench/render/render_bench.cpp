// Frames per second (wall time: the render thread draws) of the renderer at 800 x 480 with the map screen's
// styles: full frames at 1:2,500, 5,000, 20,000 and 100,000, flat and
// tilted, and a pan of 100 frames 50 pixels apart (full frames, and quick
// frames each followed by the rest), on a generated dense city and on the
// card named by NAV_BENCH_CARD. Memory: the renderer's buffers after set-up,
// peak resident size, and bytes allocated per frame.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <atomic>
#include <cstdio>
#include <thread>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <new>
#include <string>

#include "dense_city_osm.h"
#include "nav/cardbuilder/osm_card.h"
#include "nav/mapdb/container_file.h"
#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/layer_numbering.h"
#include "nav/mapdb/map_db.h"
#include "nav/mapdb/map_header.h"
#include "nav/render/display_layer_drawer.h"
#include "nav/render/map_renderer.h"
#include "nav/screens/map/map_screen_styles.h"
#include "nav/search/code_page.h"
#include "nav/ui/font_mgr.h"

namespace {

// Bytes requested through operator new by any thread since the start. Freed memory is not
// subtracted, and the benchmarks take the difference of two readings instead of resetting it.
std::atomic<uint64_t> gAllocatedBytes{0};

}  // namespace

// Replaces the global operator new for the whole program, so allocations inside the renderer are
// counted too. A request for 0 bytes becomes 1, since malloc(0) may return null and operator new
// must not. Relaxed order is enough because only the sum matters, not its order against other
// memory.
void* operator new(std::size_t n) {
    gAllocatedBytes.fetch_add(n, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
// The memory comes from malloc, so it has to go back through free. The sized form below is
// replaced as well, as compilers may call either one.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

constexpr int32_t kWidth = 800;
constexpr int32_t kHeight = 480;
constexpr double kPpm = 4429.1339;

// A card with a renderer set up on it. An empty error means that it can be used, and the
// benchmarks test that before they touch the renderer. The renderer is declared after the database
// and the file, so it is destroyed before them.
struct BenchCard {
    std::string error;
    nav::ContainerFile file{1};
    nav::MapDb db;
    nav::MapRenderer renderer;
    nav::MapPoint centre;
    size_t rendererBytes = 0;
    int32_t depth = 0;

    // Each failing step writes error and returns, leaving the later members at their defaults.
    explicit BenchCard(const std::filesystem::path& folder) {
        const std::filesystem::path path = folder / "tavrin" / "db" / "navimap.zfs";
        int err = file.OpenHostFile(path);
        if (err != 0) {
            error = path.string() + ": cannot open";
            return;
        }
        nav::RegisterMapHeaderPart();
        nav::search::RegisterCodePagePart();
        // A first numbering, made before the database is open. Line types that depend on the card
        // are settled further down, when the map header can be read.
        nav::NumberMapLayers(db.layers(), 4, false, false, false, false, false, false);
        err = db.Open(&file, 8 << 20);
        const nav::MapHeader* header = nav::GetMapHeader(&db);
        if (err != 0 || !header) {
            error = path.string() + ": not a road map";
            return;
        }
        nav::NumberMapLayersFor(db.layers(), *header, false);
        // The header keeps its origin in units of 1e-5 degrees: 900000 stands for 9.0.
        nav::SetMapOrigin(file.header().originLon * 1e-5, file.header().originLat * 1e-5);
        nav::MapRenderer::Options o;
        o.width = kWidth;
        o.height = kHeight;
        o.ppmX = o.ppmY = kPpm;
        err = renderer.Init(o, std::make_unique<nav::MapScreenStyles>(nullptr, kWidth, kHeight), &db,
                            std::make_unique<nav::DisplayLayerDrawer>());
        if (err != 0) {
            error = path.string() + ": the renderer cannot be set up (error " + std::to_string(err) + ")";
            return;
        }
        // Computed from sizes, not measured: two 16-bit buffers of 800 x 480 pixels make 1,536,000
        // bytes, and each point of the frame's capacity adds one PixelPoint, one TilePoint16 and
        // one byte.
        rendererBytes = 2 * sizeof(uint16_t) * kWidth * kHeight +
                        static_cast<size_t>(renderer.frame()->pointCapacity()) *
                            (sizeof(nav::PixelPoint) + sizeof(nav::TilePoint16) + 1);
        // The map's middle, from its tile index bounds.
        centre = nav::MapPoint{0, 0};
        // The override is written latitude first, while DegreesToMap takes the longitude first.
        // Unless two numbers are read, the origin in the file header is used.
        const char* at = std::getenv("NAV_BENCH_CENTER");
        double lat = 0, lon = 0;
        if (at && std::sscanf(at, "%lf,%lf", &lat, &lon) == 2) {
            nav::DegreesToMap(lon, lat, &centre);
        } else {
            nav::DegreesToMap(file.header().originLon * 1e-5, file.header().originLat * 1e-5, &centre);
        }
        double m[4];
        nav::MapToGrid(centre, m);
        // Row 320 of 480, the same row that the tilted benchmarks use as their anchor.
        const int32_t c = 2 * kHeight / 3;
        // Solves the tilt from two pixels of the middle column, the top one (400, 0) and the
        // anchor (400, 320), with the map centre lying under the anchor.
        const double r = nav::ViewTransform::SolveTilt({kWidth / 2, 0}, -3 * c, {kWidth / 2, c}, centre, 0,
                                                       10000, kPpm, kPpm, m[0], 0, 0, m[3]);
        // The cast cuts off the fraction: with r = 2 the quotient is 4429.1339 / 2.8 = 1581.8 and
        // depth becomes 1581.
        depth = static_cast<int32_t>(kPpm / (r * 1.4));
    }
};

// Labels in the regular face at the wide layout's size, as mapshot draws them.
void UseFonts() {
    // Static, because pgFontMgr keeps pointing at it after this function returns.
    static nav::FontMgr fonts(nav::LayoutFontConfig(kWidth, kHeight));
    // The initialiser of a static runs once, so later calls leave the font sizes alone.
    static const bool once = [] {
        nav::pgFontMgr = &fonts;
        const int32_t font = fonts.GetFont("VERA_SANS_N");
        fonts.SetFontSize(font, 16, 16);
        fonts.SetRotatedFontSize(16, 16);
        return true;
    }();
    (void)once;
}

// The fonts are set first, so the global font manager is in place when the renderer is
// initialised. The city is written, built and opened on the first call only.
BenchCard* DenseCity() {
    UseFonts();
    static std::unique_ptr<BenchCard> card = [] {
        const std::filesystem::path dir = std::filesystem::temp_directory_path() / "nav-render-bench";
        std::filesystem::create_directories(dir);
        const std::string osm = (dir / "dense-city.osm").string();
        std::string error;
        // The card is not attempted when the extract could not be written.
        if (!nav::bench::WriteDenseCityOsm(osm) ||
            !nav::cardbuilder::BuildCardFromOsm(osm, (dir / "card").string(), nav::cardbuilder::OsmCardOptions{},
                                                nullptr, &error)) {
            // Callers expect a BenchCard even on failure, so one is made on a folder without a
            // card and its own message is replaced by the reason for the failed build.
            auto failed = std::make_unique<BenchCard>(dir / "missing");
            failed->error = "the dense city cannot be built: " + error;
            return failed;
        }
        auto c = std::make_unique<BenchCard>(dir / "card");
        // Twenty steps from 9.0, 44.0 in each direction: longitude 9.038, latitude 44.027. This
        // replaces the centre chosen by the constructor, so NAV_BENCH_CENTER has no effect on the
        // dense city.
        if (c->error.empty()) nav::DegreesToMap(9.0 + 20 * 0.0019, 44.0 + 20 * 0.00135, &c->centre);
        return c;
    }();
    return card.get();
}

BenchCard* NamedCard() {
    UseFonts();
    static std::unique_ptr<BenchCard> card = [] {
        const char* path = std::getenv("NAV_BENCH_CARD");
        auto c = std::make_unique<BenchCard>(path ? path : "");
        // Set after construction, so that the benchmarks skip with this message and not with the
        // one about a file that cannot be opened.
        if (!path) c->error = "NAV_BENCH_CARD is not set";
        return c;
    }();
    return card.get();
}

// The highest resident size of the whole process so far, in kilobytes on Linux. It never falls, so
// a benchmark that runs late also shows the peaks of those before it.
long PeakRssKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// Expects the allocation difference and the frame count of the timed loop. The tile count is that
// of the last frame drawn, not an average.
void Counters(benchmark::State& state, BenchCard& card, uint64_t allocated, int64_t frames) {
    state.counters["fps"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
    state.counters["renderer_bytes"] = static_cast<double>(card.rendererBytes);
    state.counters["peak_rss_kb"] = static_cast<double>(PeakRssKb());
    // 1,200 bytes over 100 frames show as 12; without frames the result is 0 instead of a division
    // by zero.
    state.counters["alloc_bytes_per_frame"] = frames ? static_cast<double>(allocated) / frames : 0;
    state.counters["tiles"] = card.renderer.frame()->visibleTiles().Count();
}

void Frames(benchmark::State& state, BenchCard* card) {
    if (!card->error.empty()) {
        state.SkipWithError(card->error.c_str());
        return;
    }
    const uint32_t scale = static_cast<uint32_t>(state.range(0));
    const bool tilted = state.range(1) != 0;
    // The anchor is the pixel that the card's centre is drawn at: (400, 320) when tilted, which
    // leaves more room ahead, and (400, 240) when flat.
    const nav::PixelPoint anchor = tilted ? nav::PixelPoint{kWidth / 2, 2 * kHeight / 3}
                                          : nav::PixelPoint{kWidth / 2, kHeight / 2};
    const int32_t mode = tilted ? nav::kViewTilted : nav::kViewFlat;
    card->renderer.RenderSync(scale, anchor, card->centre, 0, 0, mode, card->depth);  // warm
    // Read after the warm-up frame, so that buffers allocated by the first drawing do not count
    // against the timed frames.
    const uint64_t before = gAllocatedBytes.load();
    int64_t frames = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(card->renderer.RenderSync(scale, anchor, card->centre, 0, 0, mode, card->depth));
        ++frames;
    }
    Counters(state, *card, gAllocatedBytes.load() - before, frames);
}

// One iteration is a pan of 100 frames, so the time shown is for the whole pan, while fps and
// bytes are per frame.
void Pan(benchmark::State& state, BenchCard* card) {
    if (!card->error.empty()) {
        state.SkipWithError(card->error.c_str());
        return;
    }
    const bool split = state.range(0) != 0;
    const uint32_t scale = 20000;
    const nav::PixelPoint anchor{kWidth / 2, kHeight / 2};
    const uint64_t before = gAllocatedBytes.load();
    int64_t frames = 0;
    for (auto _ : state) {
        // Every iteration starts from the card's centre again and so covers the same ground. The
        // next centre is the map point under pixel (450, 240) of the frame just drawn, 50 pixels
        // right of the anchor.
        nav::MapPoint at = card->centre;
        for (int i = 0; i < 100; ++i) {
            if (split) {
                // RequestFrame may refuse, so each request is repeated until it is taken. The rest
                // is asked for as soon as the quick part is accepted, and the wait for IsBusy to
                // clear comes last, because the frame's transform is read right after it.
                nav::RenderRequest q;
                q.scale = scale;
                q.screenPoint = anchor;
                q.mapPoint = at;
                q.layers = nav::kLayersQuick;
                while (!card->renderer.RequestFrame(q)) std::this_thread::yield();
                q.layers = nav::kLayersRest;
                while (!card->renderer.RequestFrame(q)) std::this_thread::yield();
                while (card->renderer.IsBusy()) std::this_thread::yield();
            } else {
                card->renderer.RenderSync(scale, anchor, at, 0, 0, nav::kViewFlat, 0);
            }
            // 50 pixels east.
            at = card->renderer.frame()->transform().ScreenToMap({anchor.x + 50, anchor.y});
            ++frames;
        }
    }
    Counters(state, *card, gAllocatedBytes.load() - before, frames);
}

// Full flat frames with and without labels, and tilted redraws that put
// the saved labels back without placing them.
void Labels(benchmark::State& state, BenchCard* card) {
    if (!card->error.empty()) {
        state.SkipWithError(card->error.c_str());
        return;
    }
    const uint32_t scale = static_cast<uint32_t>(state.range(0));
    const int mode = static_cast<int>(state.range(1));  // 0 no labels, 1 labels, 2 tilted redraw
    nav::MapFrame* frame = card->renderer.frame();
    // The frame belongs to a card shared with the other benchmarks, so labels are switched on
    // again at the end.
    frame->SetLabelsOn(mode != 0);
    const bool tilted = mode == 2;
    nav::RenderRequest q;
    q.scale = scale;
    q.screenPoint = tilted ? nav::PixelPoint{kWidth / 2, 2 * kHeight / 3} : nav::PixelPoint{kWidth / 2, kHeight / 2};
    q.mapPoint = card->centre;
    q.viewMode = tilted ? nav::kViewTilted : nav::kViewFlat;
    q.depth = tilted ? card->depth : 0;
    card->renderer.RenderSync(scale, q.screenPoint, q.mapPoint, 0, 0, q.viewMode, q.depth);  // places and saves
    // Set only after the first drawing, which fills the saved labels. A flat run asks for new
    // labels on every frame; the tilted redraw passes 0 and relies on those saved ones.
    q.newLabels = tilted ? 0 : 1;
    const uint64_t before = gAllocatedBytes.load();
    int64_t frames = 0;
    // Taken before the loop: the count left by the first drawing, whereas the placed count below
    // is that of the last frame.
    size_t saved = frame->savedLabels().size();
    for (auto _ : state) {
        while (!card->renderer.RequestFrame(q)) std::this_thread::yield();
        while (card->renderer.IsBusy()) std::this_thread::yield();
        // The frame is taken once the renderer is idle, so drawings do not overlap and each
        // iteration holds exactly one.
        card->renderer.TakeFrame(1);
        ++frames;
    }
    Counters(state, *card, gAllocatedBytes.load() - before, frames);
    state.counters["placed"] = static_cast<double>(frame->placedRects().size());
    state.counters["saved"] = static_cast<double>(saved);
    frame->SetLabelsOn(true);
}

// The wrappers fetch their card before the timing loop is entered. A filter that leaves out the
// dense city also saves building it.
void BM_DenseCityLabels(benchmark::State& state) { Labels(state, DenseCity()); }
void BM_DenseCityFrame(benchmark::State& state) { Frames(state, DenseCity()); }
void BM_DenseCityPan(benchmark::State& state) { Pan(state, DenseCity()); }
void BM_CardFrame(benchmark::State& state) { Frames(state, NamedCard()); }
void BM_CardPan(benchmark::State& state) { Pan(state, NamedCard()); }
// The overview scales, where the coarse layer's names and numbers meet
// the place names (1:70,000 is 16 m a pixel on the wide screen).
void BM_CardLabels(benchmark::State& state) { Labels(state, NamedCard()); }

void FrameArgs(benchmark::internal::Benchmark* b) {
    // Four scales, each flat and tilted, give eight runs.
    for (int64_t scale : {2500, 5000, 20000, 100000})
        for (int64_t tilt : {0, 1}) b->Args({scale, tilt});
    b->ArgNames({"scale", "tilt"})->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_DenseCityFrame)->Apply(FrameArgs);
// Two scales with and without labels make four runs, and the tilted redraw at 1:5,000 a fifth.
BENCHMARK(BM_DenseCityLabels)
    ->ArgsProduct({{5000, 20000}, {0, 1}})
    ->Args({5000, 2})
    ->ArgNames({"scale", "labels"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// Argument 0 draws full frames, 1 the quick part followed by the rest.
BENCHMARK(BM_DenseCityPan)->Arg(0)->Arg(1)->ArgName("quick_rest")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CardFrame)->Apply(FrameArgs);
BENCHMARK(BM_CardPan)->Arg(0)->Arg(1)->ArgName("quick_rest")->Unit(benchmark::kMillisecond)->UseRealTime();
// Here the tilted redraw is measured at both scales, six runs in all.
BENCHMARK(BM_CardLabels)
    ->ArgsProduct({{70000, 280000}, {0, 1, 2}})
    ->ArgNames({"scale", "labels"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
