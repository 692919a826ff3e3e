// Speed-limit look-ups over every link of a card (the one named by
// NAV_BENCH_CARD, else the demo town's built on the fly), and the
// information bar painted on an 800 x 480 surface with FreeType text.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench_card_map.h"
#include "nav/cardbuilder/osm_card.h"
#include "nav/mapdb/container_file.h"
#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/layer_numbering.h"
#include "nav/mapdb/map_db.h"
#include "nav/mapdb/map_header.h"
#include "nav/screens/map/widgets/info_fields.h"
#include "nav/screens/map/widgets/speed_limits.h"
#include "nav/search/code_page.h"
#include "nav/search/map_readers.h"
#include "nav/ui/font_mgr.h"
#include "nav/ui/surface.h"

namespace {

// Times speed-limit look-ups over the links of a card, and the drawing of the information bar into
// a pixel buffer in memory. The look-ups share one Card, made on the first call of BenchCard,
// which keeps the container, the map, the readers and a list of links gathered tile by tile. If
// opening fails, the reason stays in its error text and the benchmark skips. The bar needs no
// card: its benchmark sets up its own fonts, surface and fixed vehicle data. Both run twice, with
// argument 0 and 1.
struct Card {
    nav::ContainerFile file{1};
    nav::MapDb db;
    nav::search::MapReaders readers;
    std::vector<nav::LinkRef> links;
    std::string error;

    explicit Card(const std::filesystem::path& dir) {
        error = nav::bench::OpenBenchCardMap(dir, file, db);
        if (!error.empty()) return;
        readers.Open(&db);
        nav::RoadView& roads = readers.roads;
        for (uint32_t t = 0; t < roads.tileCount(); ++t) {
            // A tile that does not load is passed over, so its links are missing from the list but
            // the card stays usable.
            if (roads.LoadTileNo(static_cast<int32_t>(t)) != 0) continue;
            // Each link is entered once, in the start-to-end direction only: its number k and the
            // direction bit share one 16-bit word.
            for (uint32_t k = 0; k < roads.linksLoaded(); ++k)
                links.push_back({roads.tileColumn(), roads.tileRow(), static_cast<uint16_t>(k | nav::kDirStartToEnd)});
        }
        // The benchmark reads links[0] without a test of its own, so an empty list must count as
        // an error.
        if (links.empty()) error = "the card has no links";
    }
    // Closes in the reverse order of opening, as the readers work on db and db on file. It also
    // runs after a constructor that returned early, when the readers were never opened.
    ~Card() {
        readers.Close();
        db.Close();
        file.Close();
    }
};

Card* BenchCard() {
    // The static initialiser runs once, so both variants use the same card and its loading is not
    // timed.
    static std::unique_ptr<Card> card = [] {
        std::filesystem::path dir;
        if (const char* named = std::getenv("NAV_BENCH_CARD")) {
            dir = named;
        } else {
            dir = std::filesystem::temp_directory_path() / "nav-screens-bench" / "card";
            std::string error;
            // An existing tavrin folder counts as a finished card, so later runs skip the build.
            if (!std::filesystem::exists(dir / "tavrin") &&
                !nav::cardbuilder::BuildCardFromOsm(NAV_DEMO_OSM, dir.string(), nav::cardbuilder::OsmCardOptions{},
                                                    nullptr, &error)) {
                // The Card still tries to open the folder; its own error is then overwritten, so
                // that the skip message names the failed build.
                auto failed = std::make_unique<Card>(dir);
                failed->error = "the demo card cannot be built: " + error;
                return failed;
            }
        }
        return std::make_unique<Card>(dir);
    }();
    return card.get();
}

void BM_FindRoadSpeedLimit(benchmark::State& state) {
    Card* card = BenchCard();
    if (!card->error.empty()) {
        state.SkipWithError(card->error.c_str());
        return;
    }
    nav::SpeedLimitContext ctx;
    ctx.roads = &card->readers.roads;
    ctx.guidance = &card->readers.guidance;
    ctx.places = &card->readers.places;
    ctx.placeTable = &card->readers.placeTable;
    // Argument 1 selects the truck edition with vehicle class 2, argument 0 no edition and class
    // 0.
    ctx.edition = state.range(0) ? nav::VehicleEdition::kTruck : nav::VehicleEdition::kNone;
    ctx.vehicleClass = state.range(0) ? 2 : 0;
    // One state object is passed to all look-ups of a run, so it carries over from link to link.
    nav::SpeedLimitState s;
    size_t k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(nav::FindRoadSpeedLimit(ctx, card->links[k], &s));
        // Wraps to the first link after the last: with three links the order is 0, 1, 2, 0.
        if (++k == card->links.size()) k = 0;
    }
    // kIsRate divides the count by the elapsed time, which gives look-ups per second.
    state.counters["lookups"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["links"] = static_cast<double>(card->links.size());
    state.SetLabel(state.range(0) ? "truck class 2" : "car");
}
BENCHMARK(BM_FindRoadSpeedLimit)->Arg(0)->Arg(1);

void BM_DrawInfoFields(benchmark::State& state) {
    constexpr int kW = 800, kH = 480;
    nav::FontMgr fonts(nav::LayoutFontConfig(kW, kH));
    if (!fonts.HasFaces()) {
        state.SkipWithError("no DejaVu fonts installed");
        return;
    }
    // The global points to a local object, so it must be set back to null before this function
    // returns.
    nav::pgFontMgr = &fonts;
    // size_t{kW} makes the product a size_t: 800 * 480 = 384000 pixels of 16 bits. The row pitch
    // passed to Attach is in bytes, hence kW * 2 = 1600.
    std::vector<uint16_t> pixels(size_t{kW} * kH, 0xFFFF);
    nav::TextContext text;
    nav::Surface surface;
    surface.Attach(&text, pixels.data(), kW, kH, kW * 2, 0, 0);
    nav::InfoFieldsInput in;
    static constexpr int kSizes[8] = {12, 14, 16, 18, 20, 22, 28, 36};
    // Takes eight separate font handles of the same face, one for each size; they are released
    // after the loop, while the surface still exists.
    for (int k = 0; k < 8; ++k) {
        in.fonts[static_cast<size_t>(k)] = surface.GetFont("VERA_SANS_B");
        surface.SetFontSize(in.fonts[static_cast<size_t>(k)], kSizes[k], kSizes[k]);
    }
    in.speedMetresPerHour = 87000;
    in.heading = 200;
    in.hasRoute = state.range(0) != 0;
    in.remainingDistance = 12345;
    in.remainingTime = 1500;
    in.linkValid = true;
    in.currentRoadText = [](int) { return std::u16string(u"Hauptstraße L 51"); };
    // Ignores its arguments and always answers 14:25 with wd 2, so every pass draws from the same
    // input.
    in.localTimeAtVehicle = [](int, int, int, int, int, int* h, int* m, int* wd) {
        *h = 14, *m = 25, *wd = 2;
        return true;
    };
    in.texts.kmh = "km/h";
    in.texts.remaining = "left";
    const char* dirs[8] = {"N", "NE", "E", "SE", "S", "SW", "W", "NW"};
    for (int k = 0; k < 8; ++k) in.texts.directions[k] = dirs[k];
    nav::SurfaceDrawer d(surface);
    nav::InfoBar bar;
    for (auto _ : state) benchmark::DoNotOptimize(bar.Draw(d, in));
    state.counters["bars"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.SetLabel(in.hasRoute ? "on a route" : "no route");
    for (int k = 0; k < 8; ++k) surface.ReleaseFont(in.fonts[static_cast<size_t>(k)]);
    nav::pgFontMgr = nullptr;
}
BENCHMARK(BM_DrawInfoFields)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
