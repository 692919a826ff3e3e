// The browse map on the real renderer over the demo town's card, 800 x
// 480: a pan step that stays inside the rendered frame (target under
// 2 ms) and a tap that picks a road (target under 5 ms). The route
// preview's link set of a 2,000-link grid route is measured beside the
// renderer's benchmarks (bench/render/browse_bench.cpp).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "nav/cardbuilder/osm_card.h"
#include "nav/mapdb/container_file.h"
#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/layer_numbering.h"
#include "nav/mapdb/map_db.h"
#include "nav/mapdb/map_header.h"
#include "nav/render/display_layer_drawer.h"
#include "nav/render/map_renderer.h"
#include "nav/screens/map/browse/map_browse_ctrl.h"
#include "nav/screens/map/browse/overlay_painters.h"
#include "nav/screens/map/map_screen_styles.h"
#include "nav/search/code_page.h"
#include "nav/search/map_readers.h"
#include "nav/ui/font_mgr.h"
#include "nav/ui/surface.h"
#include "nav/ui/toolkit.h"
#include "nav/ui/widget_registry.h"
#include "nav/ui/wnd_mgr.h"

namespace {

// Drives a browsing map control by pan steps and pen taps, with a renderer that draws on its own
// thread. One fixture, built on first use and shared by both benchmarks, opens the map, sets up a
// surface and window manager, starts the renderer and shows the control. The benchmarks then call
// the control or post pen messages, and pump the queue on their own thread. A failed setup leaves
// its reason in `error`, which each benchmark reports as a skip.
constexpr int kW = 800, kH = 480;

// ---- The control on the demo card --------------------------------------------

struct BrowseBench {
    nav::ContainerFile file{1};
    nav::MapDb db;
    nav::search::MapReaders readers;
    // Full size from the start, because the surface keeps working on this buffer's address:
    // resizing it after Attach would leave the surface pointing at freed memory.
    std::vector<uint16_t> pixels = std::vector<uint16_t>(size_t{kW} * kH, 0);
    nav::TextContext text;
    nav::Surface screen;
    nav::WndMgr mgr;
    std::unique_ptr<nav::WidgetRegistry> registry;
    std::unique_ptr<nav::FontMgr> fonts;
    std::unique_ptr<nav::MapRenderer> renderer = std::make_unique<nav::MapRenderer>();
    nav::BrowseContext context;
    // Null until the setup reaches the control. The fixture never deletes it itself; the
    // destructor leaves that to the registry's DestroyAll().
    nav::MapBrowseCtrl* ctrl = nullptr;
    std::string error;

    BrowseBench() {
        const auto dir = std::filesystem::temp_directory_path() / "nav-browse-bench" / "card";
        // Only the folder's presence is tested, so later runs reuse the card. After a change to
        // the map source, delete the folder to have it built again.
        if (!std::filesystem::exists(dir / "tavrin") &&
            !nav::cardbuilder::BuildCardFromOsm(NAV_DEMO_OSM, dir.string(), nav::cardbuilder::OsmCardOptions{},
                                                nullptr, &error))
            return;
        if (file.OpenHostFile(dir / "tavrin" / "db" / "navimap.zfs") != 0) {
            error = "cannot open the demo card";
            return;
        }
        // The parts and a first layer numbering come before Open(); the second numbering needs the
        // header, which can be had only from the opened database.
        nav::RegisterMapHeaderPart();
        nav::search::RegisterCodePagePart();
        nav::NumberMapLayers(db.layers(), 4, false, false, false, false, false, false);
        const nav::MapHeader* header = db.Open(&file, 8 << 20) == 0 ? nav::GetMapHeader(&db) : nullptr;
        if (header == nullptr) {
            error = "not a road map";
            return;
        }
        nav::NumberMapLayersFor(db.layers(), *header, false);
        // The header holds hundred-thousandths of a degree: 800500 stands for 8.005.
        nav::SetMapOrigin(file.header().originLon * 1e-5, file.header().originLat * 1e-5);
        readers.Open(&db);

        screen.Attach(&text, pixels.data(), kW, kH, kW * 2, 0, 0);
        mgr.Init([](bool, int32_t, int32_t) {}, &screen);
        // The control's constructor is given no manager, registry or fonts, so these globals have
        // to be in place before it is made.
        nav::WmAttach(&mgr);
        registry = std::make_unique<nav::WidgetRegistry>();
        fonts = std::make_unique<nav::FontMgr>(nav::LayoutFontConfig(kW, kH));
        nav::pgFontMgr = fonts.get();
        nav::gScreenWidth = kW;
        nav::gScreenHeight = kH;

        nav::MapRenderer::Options o;
        // The frame is larger than the window by the margin, which is the room a pan step can use
        // without a new frame.
        o.width = kW + nav::kFrameMargin;
        o.height = kH + nav::kFrameMargin;
        o.ppmX = o.ppmY = nav::kDefaultPixelsPerMetre;
        if (renderer->Init(o, std::make_unique<nav::MapScreenStyles>(nullptr, kW, kH), &db,
                          std::make_unique<nav::DisplayLayerDrawer>()) != 0) {
            error = "the renderer did not start";
            return;
        }
        // The context borrows plain pointers into the renderer, the readers and the database, so
        // the control has to go before any of them.
        context.renderer = renderer.get();
        context.levels = renderer->styles();
        context.roads = &readers.roads;
        context.linkNames = &readers.linkNames;
        context.roadNames = &readers.roadNames;
        context.header = header;
        context.linkCapacity = 256;

        nav::MapBrowseArgs args;
        args.mode = nav::kBrowseModeMapScreen;
        // BM_TapToPick taps the middle of the window, so this centre must lie on a road.
        nav::DegreesToMap(8.0050, 48.0092, &args.centre);  // Kirchgasse
        args.scale = 5000;
        ctrl = new nav::MapBrowseCtrl(nullptr, 0, 0, kW, kH, args, context);
        ctrl->Show();
        Settle();
        if (renderer->GetFrontFrame() == nullptr) error = "no frame was drawn";
    }
    // Takes things down against the order of setup: widgets while the manager is still attached,
    // then the renderer, then the readers, the database and the file under it. The registry is
    // missing when the setup stopped early.
    ~BrowseBench() {
        Settle();
        if (registry) registry->DestroyAll();
        registry.reset();
        nav::WmDetach();
        nav::pgFontMgr = nullptr;
        // The render thread reads the map: it goes first.
        renderer.reset();
        readers.Close();
        db.Close();
        file.Close();
    }

    void Pump() {
        // The bound ends the loop even if handling a message keeps posting another one.
        for (int guard = 0; guard < 100000 && mgr.Queue().HasMessages(); ++guard) {
            nav::WndMsg m;
            const int r = mgr.GetMessage(&m);
            if (r == -1 || r == static_cast<int>(nav::MSG_QUIT)) continue;
            registry->Dispatch(m);
        }
    }
    // Until the renderer is idle and every frame notice has been taken.
    void Settle() {
        // Handling a frame notice may ask for another frame, so one wait is not enough; four
        // rounds follow such a chain.
        for (int i = 0; i < 4; ++i) {
            while (renderer->IsBusy()) std::this_thread::yield();
            Pump();
        }
    }
};

BrowseBench* Bench() {
    static std::unique_ptr<BrowseBench> b = std::make_unique<BrowseBench>();
    return b.get();
}

void BM_PanStepInsideTheFrame(benchmark::State& state) {
    BrowseBench* b = Bench();
    if (!b->error.empty()) {
        state.SkipWithError(b->error.c_str());
        return;
    }
    // The count must be the same after the loop: a step that asked for a frame would be measuring
    // something other than a move inside the existing one.
    const int32_t requests = b->ctrl->requests();
    int step = 1;
    for (auto _ : state) {
        // Back and forth by two pixels: the window never leaves the frame.
        b->ctrl->PanBy(nav::PixelPoint{2 * step, 0}, true, false);
        b->Pump();
        step = -step;
    }
    if (b->ctrl->requests() != requests) state.SkipWithError("a pan step asked for a frame");
    state.counters["steps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PanStepInsideTheFrame)->Unit(benchmark::kMillisecond);

void BM_TapToPick(benchmark::State& state) {
    BrowseBench* b = Bench();
    if (!b->error.empty()) {
        state.SkipWithError(b->error.c_str());
        return;
    }
    for (auto _ : state) {
        // Both pen messages, 1 and then 0 at the same point (400, 240), are queued before the
        // pump, so one pump handles the whole tap.
        b->mgr.PostPen(1, 0, 0, kW / 2, kH / 2);
        b->mgr.PostPen(0, 0, 0, kW / 2, kH / 2);
        b->Pump();
        if (!b->ctrl->roadPicked()) {
            state.SkipWithError("the tap picked no road");
            break;
        }
        state.PauseTiming();
        b->Settle();  // the highlight's frame, outside the measured step
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TapToPick)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
