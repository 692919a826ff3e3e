// Places along the route: the collector's rows per second and the time
// from its start to the first row, on a generated grid card (6 x 6 tiles
// of 30 x 30 nodes) with a route of 5,046 links (29 rows of east links
// through 6 tiles) and a place on every tenth of them (505 places); and
// one row added with its address line on a small card built from
// OpenStreetMap (a named road in a municipality, one hotel on it).
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "nav/cardbuilder/category_writers.h"
#include "nav/cardbuilder/feature_table_writer.h"
#include "nav/cardbuilder/osm_card.h"
#include "nav/cardbuilder/poi_link_writer.h"
#include "nav/mapdb/container_file.h"
#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/layer_numbering.h"
#include "nav/mapdb/map_header.h"
#include "nav/routing/navi_engine.h"
#include "nav/routing/route.h"
#include "nav/routing/route_cost_tables.h"
#include "nav/screens/destination/nearby_collector.h"
#include "nav/search/category_index.h"
#include "nav/search/code_page.h"
#include "nav/search/engine/result_view.h"
#include "nav/search/feature_table.h"
#include "nav/search/feature_tile_set.h"
#include "nav/search/map_readers.h"
#include "nav/test/graph_card.h"
#include "nav/test/grid_map.h"
#include "nav/ui/font_mgr.h"
#include "nav/ui/list_box.h"
#include "nav/ui/surface.h"
#include "nav/ui/widget_registry.h"
#include "nav/ui/wnd_mgr.h"

namespace {

// The grid is laid out as kTiles by kTiles tiles of kNodes by kNodes nodes. The route's 5,046
// links come from 29 rows, 6 tiles a row and 29 east links a tile, so a change to one of these
// sizes also changes the figures in the heading.
constexpr int kTiles = 6;
constexpr int kNodes = 30;
constexpr int kRouteRows = 29;
constexpr int kPlaceEvery = 10;
// The collector gets this number in Init and posts its features under it. Drain tells features
// from toolkit messages by the same number, so both sides must use this constant.
constexpr uint32_t kMessage = 280;
// The grid's features, the only key of its category index and the collector's Init share this
// value. If they differed, the features would not belong to the category being collected.
constexpr uint16_t kCategory = 101;

// The route's holder for the worker.
class BenchEngine final : public nav::NaviEngine {
public:
    // The pointer is borrowed: the route stays with the engine, which is why ReleaseRoute has
    // nothing to do. It is null until GridBench has opened its card and handed the route over.
    const nav::Route* GetCurrentRoute(nav::RouteTileBox*) override { return route.get(); }
    void ReleaseRoute() override {}
    // Index 0 with nothing left puts the guidance at the very start of the route, so each run
    // begins from the same place.
    void GetGuidanceCursor(int32_t* index, int32_t* left) override {
        *index = 0;
        *left = 0;
    }
    nav::RoutePtr route;
};

// A window manager over a small screen with the toolkit's globals, and a
// list that draws nothing.
class BenchScreen {
public:
    // The steps depend on each other: the surface is attached to the pixels before the manager is
    // given it, and the manager and registry exist before the list is made. A row is 64 pixels of
    // two bytes, hence the 128. The closing Drain empties the queue of whatever the set-up posted,
    // so that no run starts with it.
    BenchScreen() : pixels_(64 * 64, 0) {
        nav::FontMgrConfig config = nav::LayoutFontConfig(800, 480);
        config.fontFolder = "/usr/share/fonts/truetype/dejavu";
        fonts_ = std::make_unique<nav::FontMgr>(config);
        nav::pgFontMgr = fonts_.get();
        surface_.Attach(&context_, pixels_.data(), 64, 64, 128, 0, 0);
        mgr_.Init([](bool, int32_t, int32_t) {}, &surface_);
        nav::WmAttach(&mgr_);
        registry_ = std::make_unique<nav::WidgetRegistry>();
        list = new QuietList();
        Drain(nullptr);
    }
    // The queue is drained first because Drain dispatches through the registry. The widgets go
    // next, while the manager is still attached, and the font pointer is cleared before the member
    // that owns the fonts is destroyed.
    ~BenchScreen() {
        Drain(nullptr);
        registry_->DestroyAll();
        registry_.reset();
        nav::WmDetach();
        nav::pgFontMgr = nullptr;
    }
    // Hands each queued feature to the collector; the features taken.
    int Drain(nav::NearbyCollector* c, const nav::NearbyRowReaders& readers = {}) {
        int n = 0;
        while (mgr_.Queue().HasMessages()) {
            nav::WndMsg m;
            // A -1 gives no message to handle, so the loop goes back to ask the queue again.
            if (mgr_.GetMessage(&m) == -1) continue;
            // A feature message that arrives while no collector is given is dropped: it fails this
            // test and the next one too, so it is neither counted nor dispatched.
            if (m.type == kMessage && c != nullptr) {
                c->AddRow(readers, 0, false, {static_cast<int32_t>(m.param1), m.param2});
                ++n;
            } else if (m.type != kMessage) {
                registry_->Dispatch(m);
            }
        }
        return n;
    }
    // Each view is new but holds the same list, so rows of an earlier run would still be in it.
    // The benchmarks clear the list after attaching the view.
    nav::search::ResultView* NewView() {
        auto* v = new nav::search::ResultView();
        v->AddChild(nav::search::kResultList, list);
        return v;
    }

    // The empty DrawContent keeps the painting of rows out of the measured times.
    class QuietList final : public nav::ListBox {
    public:
        QuietList() : ListBox(nullptr, 0, 0, 300, 200, true) {}
        void DrawContent(int32_t, int32_t, int32_t, int32_t) override {}
    };
    QuietList* list = nullptr;

private:
    // Members are destroyed from the last to the first, so the pixels outlive the surface that
    // points into them. The vector must not be resized once the surface is attached.
    std::vector<uint16_t> pixels_;
    std::unique_ptr<nav::FontMgr> fonts_;
    nav::TextContext context_;
    nav::Surface surface_;
    nav::WndMgr mgr_;
    std::unique_ptr<nav::WidgetRegistry> registry_;
};

// The grid card with its places: a feature table, tile set, category
// index and places-on-links layer of feature type 0 added to the road map.
struct GridBench {
    // The graph and the card stand before the tile set, table and index opened on them, so they
    // are destroyed after them.
    nav::test::TestGraph graph = nav::test::GridGraph(kTiles, kNodes);
    nav::test::GraphCard card;
    nav::search::FeatureTileSet tiles;
    nav::search::FeatureTable features;
    nav::search::CategoryIndex categories;
    std::unique_ptr<nav::RouteCostTables> tables = nav::BuildRouteCostTables(nullptr);
    BenchEngine engine;
    std::string error;
    size_t places = 0;

    // The constructor lays the route, puts places on it, builds the card and opens the readers. A
    // failure leaves its text in error and the engine without a route, so callers must check error
    // first.
    GridBench() {
        auto route = std::make_unique<nav::Route>();
        std::map<uint32_t, std::vector<std::pair<int, uint32_t>>> byTile;  // tile -> (link id, route index)
        for (int y = 0; y < kRouteRows; ++y) {
            for (int tx = 0; tx < kTiles; ++tx) {
                // Thirty nodes in a row have 29 links between them, so the last node of each tile
                // starts none.
                for (int x = 0; x + 1 < kNodes; ++x) {
                    const int id = nav::test::GridEastLink(graph, kTiles, kNodes, tx, 0, x, y);
                    const nav::test::GraphLink& l = graph.links[static_cast<size_t>(id)];
                    route->links.push_back(graph.Ref(id, nav::kDirStartToEnd));
                    // Links and instructions are filled in step: instruction k carries the length
                    // of link k.
                    nav::RouteInstruction in;
                    in.length = l.length;
                    route->instructions.push_back(in);
                    // The size is read after the push, so it counts from one: links 1, 11, 21 and
                    // so on up to 5041 get a place, which makes 505.
                    if (route->links.size() % kPlaceEvery == 1)
                        byTile[static_cast<uint32_t>(graph.TileNo(l.column, l.row))].push_back(
                            {id, static_cast<uint32_t>(route->links.size())});
                }
            }
        }
        nav::cardbuilder::FeatureTableSpec table;
        table.groupCount = kTiles * kTiles;
        table.width = 2;
        std::map<uint32_t, nav::cardbuilder::FeatureTileSpec> tileSpecs;
        std::vector<nav::cardbuilder::PoiLinkEntry> onLinks;
        // The map yields tiles in rising number, so each tile's features stand in one unbroken run
        // of the table, as firstFeature requires. The table is therefore not in route order: the
        // tile at tx 0 holds places 1, 11 and 21, then 181 from the next row, while place 31 lies
        // in the tile at tx 1.
        for (const auto& [tileNo, list] : byTile) {
            for (const auto& [id, at] : list) {
                const nav::test::GraphLink& l = graph.links[static_cast<size_t>(id)];
                nav::cardbuilder::FeatureSpec f;
                f.group = tileNo;
                f.category = kCategory;
                f.link = l.index;
                nav::cardbuilder::FeatureNameSpec name;
                // The text is plain ASCII, so a zero after each character is enough to widen it:
                // "P" becomes 0x50 0x00.
                const std::string text = "Place " + std::to_string(at);
                // The grid card's names are stored two bytes a character.
                for (const char ch : text) name.chars.insert(name.chars.end(), {static_cast<uint8_t>(ch), 0});
                f.names.push_back(name);
                const auto feature = static_cast<uint32_t>(table.features.size());
                table.features.push_back(f);
                auto& t = tileSpecs[tileNo];
                // The first place of a tile fixes where its run starts. Later ones only add a
                // point, so point k belongs to feature firstFeature + k.
                if (t.points.empty()) {
                    t.firstFeature = feature;
                    t.items.push_back({0, 0});
                }
                t.points.push_back({100, 100});
                onLinks.push_back({tileNo, l.index, feature, 0});
            }
        }
        places = table.features.size();
        nav::cardbuilder::CategoryIndexSpec categorySpec;
        categorySpec.keys = {{kCategory, 0xFFFF, {}, 1}};

        // AddSection returns the number of the section it adds. The four numbers are kept because
        // the layer slots need them once the card is open.
        nav::cardbuilder::ContainerWriter c = nav::test::GraphToCard(graph).BuildContainer();
        const uint32_t tilesSection = c.AddSection(nav::cardbuilder::BuildFeatureTileSetSection(tileSpecs));
        const uint32_t tableSection = c.AddSection(nav::cardbuilder::BuildFeatureTableSection(table));
        const uint32_t categorySection = c.AddSection(nav::cardbuilder::BuildCategoryIndexSection(categorySpec));
        const uint32_t linksSection = c.AddSection(nav::cardbuilder::BuildPoiLinkSection(onLinks));
        if (!card.Open(c)) {
            error = "the grid card does not open";
            return;
        }
        // The slots of feature type 0 are pointed at the added sections by hand. This must come
        // after the card is opened and before the three readers below look their layers up; the
        // cast needs section numbers below 256.
        auto& slots = card.db().layers().slots;
        slots[nav::kSlotFeatureGroup0] = static_cast<uint8_t>(tilesSection);
        slots[nav::kSlotFeatureGroup0 + 1] = static_cast<uint8_t>(tableSection);
        slots[nav::kSlotFeatureGroup0 + 3] = static_cast<uint8_t>(categorySection);
        slots[nav::kSlotFeatureGroup0 + 4] = static_cast<uint8_t>(linksSection);
        // The tile set is opened first because the feature table is opened on it. All three calls
        // run before the check, so the error text can show every return code.
        const int rcTiles = tiles.Open(&card.db(), card.view().tileIndex(), 0);
        const int rcTable = features.Open(&card.db(), &tiles, 0);
        const int rcCategories = categories.Load(&card.db(), 0, nav::search::CategoryValueTables{});
        if (rcTiles != 0 || rcTable != 0 || rcCategories != 0) {
            error = "the grid card's places do not open: " + std::to_string(rcTiles) + " " + std::to_string(rcTable) +
                    " " + std::to_string(rcCategories);
            return;
        }
        // Ownership passes from the local pointer to the engine only now. On the error returns
        // above, the local pointer frees the route.
        engine.route.reset(route.release());
    }
};

// The static is built on the first call and then kept, since the library may call a benchmark
// function several times while it settles the iteration count.
GridBench& Grid() {
    static GridBench bench;
    return bench;
}

// One run of the collector over the grid route: every row, the time to
// the first.
void BM_NearbyCollectorRun(benchmark::State& state) {
    GridBench& g = Grid();
    if (!g.error.empty()) {
        state.SkipWithError(g.error.c_str());
        return;
    }
    BenchScreen screen;
    int64_t rows = 0;
    double firstRowUs = 0;
    int runs = 0;
    for (auto _ : state) {
        nav::NearbyCollector c;
        c.Init({0, 1, 2, 3, 4}, 0, kCategory, &g.card.db(), &g.features, &g.categories, g.tables.get(), &g.engine,
               nullptr, nullptr, screen.list->windowId(), kMessage);
        c.AttachView(screen.NewView());
        screen.list->Clear();
        // The clock for the first row starts after Init, the view and the clearing. The
        // benchmark's own time per iteration does include them.
        const auto start = std::chrono::steady_clock::now();
        c.Start();
        bool first = true;
        for (;;) {
            // This counts the messages taken, not the rows made, so the first row is looked for in
            // rowCount. Its time is read after the whole batch is drained and includes any other
            // rows of that batch.
            const int n = screen.Drain(&c);
            if (first && c.rowCount() > 0) {
                const auto now = std::chrono::steady_clock::now();
                firstRowUs += std::chrono::duration<double, std::micro>(now - start).count();
                first = false;
            }
            // The worker may post its last features between the empty Drain and the moment IsBusy
            // turns false. The extra Drain picks those up; without it the row count could fall
            // short.
            if (n == 0 && !c.IsBusy()) {
                screen.Drain(&c);
                break;
            }
        }
        rows += c.rowCount();
        ++runs;
    }
    state.SetItemsProcessed(rows);
    state.counters["rows"] = static_cast<double>(rows) / runs;
    state.counters["places"] = static_cast<double>(g.places);
    state.counters["first_row_us"] = firstRowUs / runs;
    state.counters["route_links"] = static_cast<double>(g.engine.route->linkCount());
}
BENCHMARK(BM_NearbyCollectorRun)->Unit(benchmark::kMillisecond);

// ---- One row with its address line ------------------------------------------

std::string AddressXml() {
    auto node = [](int id, double lat, double lon, const std::string& tags) {
        char buf[200];
        std::snprintf(buf, sizeof buf, "  <node id=\"%d\" version=\"1\" lat=\"%.7f\" lon=\"%.7f\">", id, lat, lon);
        return std::string(buf) + tags + "</node>\n";
    };
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<osm version=\"0.6\" generator=\"bench\">\n";
    // Each pair is latitude, then longitude. The ring spans 42.49 to 42.51 by 1.49 to 1.53, so the
    // road at 42.5 from 1.50 to 1.52 lies wholly inside the municipality.
    const double ring[4][2] = {{42.49, 1.49}, {42.49, 1.53}, {42.51, 1.53}, {42.51, 1.49}};
    for (int k = 0; k < 4; ++k) s += node(10 + k, ring[k][0], ring[k][1], "");
    s += node(1, 42.5, 1.50, "") + node(2, 42.5, 1.51, "") + node(3, 42.5, 1.52, "");
    // The hotel lies between the road's first two nodes, 0.00015 degrees north of it, which is
    // about 17 metres.
    s += node(20, 42.50015, 1.505, "<tag k=\"tourism\" v=\"hotel\"/><tag k=\"name\" v=\"Hotel Bench\"/>");
    s += "  <way id=\"1\" version=\"1\"><nd ref=\"1\"/><nd ref=\"2\"/><nd ref=\"3\"/>"
         "<tag k=\"highway\" v=\"primary\"/><tag k=\"name\" v=\"Carretera General\"/></way>\n";
    s += "  <way id=\"2\" version=\"1\"><nd ref=\"10\"/><nd ref=\"11\"/><nd ref=\"12\"/><nd ref=\"13\"/>"
         "<nd ref=\"10\"/></way>\n";
    s += "  <relation id=\"1\" version=\"1\"><member type=\"way\" ref=\"2\" role=\"outer\"/>"
         "<tag k=\"type\" v=\"boundary\"/><tag k=\"boundary\" v=\"administrative\"/>"
         "<tag k=\"admin_level\" v=\"8\"/><tag k=\"name\" v=\"Sant Julia\"/></relation>\n";
    return s + "</osm>\n";
}

struct AddressBench {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "nav-nearby-bench";
    nav::ContainerFile file{1};
    nav::MapDb db;
    nav::search::MapReaders readers;
    nav::search::FeatureTileSet tiles;
    nav::search::FeatureTable features;
    nav::search::CategoryIndex categories;
    std::string error;

    AddressBench() {
        std::filesystem::create_directories(dir);
        const std::filesystem::path osm = dir / "town.osm", map = dir / "map.zfs";
        // The stream is a temporary, closed at the end of this statement, so the text is
        // completely written before the readers below open the file.
        std::ofstream(osm) << AddressXml();
        nav::cardbuilder::OsmRoadSet roads;
        nav::cardbuilder::OsmPlaceSet places;
        nav::cardbuilder::OsmPointSet points;
        nav::cardbuilder::OsmBuildStats stats;
        std::unique_ptr<nav::cardbuilder::RoadMapWriter> writer;
        // The chain stops at the first step that fails, and that step's message stays in error.
        // All three readers go over the same file, and the road map is built from their results
        // together.
        if (!nav::cardbuilder::ReadOsmRoads(osm.string(), &roads, &error) ||
            !nav::cardbuilder::ReadOsmPlaces(osm.string(), &places, &error) ||
            !nav::cardbuilder::ReadOsmPoints(osm.string(), nav::cardbuilder::CardPointFilter({}), &points, &error) ||
            !nav::cardbuilder::BuildRoadMap(roads, {}, &writer, &stats, &error, &places, nullptr, &points) ||
            !writer->WriteFile(map, &error)) {
            return;
        }
        nav::RegisterMapHeaderPart();
        nav::search::RegisterCodePagePart();
        // The layers are numbered twice: the header that decides the final numbering can only be
        // read from an open database, so a first numbering has to serve until then.
        nav::NumberMapLayers(db.layers(), 4, false, false, false, false, false, false);
        if (file.OpenHostFile(map) != 0 || db.Open(&file, 4 << 20) != 0) {
            error = "the card does not open";
            return;
        }
        nav::NumberMapLayersFor(db.layers(), *nav::GetMapHeader(&db), false);
        // The header holds the origin in units of 0.00001 degrees: 4250000 stands for 42.5.
        nav::SetMapOrigin(file.header().originLon * 1e-5, file.header().originLat * 1e-5);
        readers.Open(&db);
        // The order matters, as the feature table needs the open tile set. An empty table counts
        // as an error because the benchmark adds feature 0.
        if (tiles.Open(&db, &readers.tileIndex, 0) != 0 || features.Open(&db, &tiles, 0) != 0 ||
            categories.Load(&db, 0, nav::search::CategoryValueTables{}) != 0 || features.featureCount() == 0) {
            error = "the card's points do not open";
        }
    }
    // The readers are closed in front of the database they read from, and the feature table in
    // front of its tile set.
    ~AddressBench() {
        features.Close();
        tiles.Close();
        categories.Close();
        readers.Close();
        db.Close();
    }
};

void BM_NearbyAddRowWithAddress(benchmark::State& state) {
    static AddressBench card;
    if (!card.error.empty()) {
        state.SkipWithError(card.error.c_str());
        return;
    }
    BenchScreen screen;
    nav::NearbyRowReaders readers;
    readers.roads = &card.readers.roads;
    readers.linkNames = &card.readers.linkNames;
    readers.roadNames = &card.readers.roadNames;
    readers.linkPlaces = &card.readers.places;
    readers.places = &card.readers.placeTable;
    readers.placeNames = &card.readers.placeNames;
    size_t line = 0;
    for (auto _ : state) {
        // Only AddRow is timed. Making the collector, its view and the empty list happens while
        // the clock is stopped, and so does destroying the collector.
        state.PauseTiming();
        auto c = std::make_unique<nav::NearbyCollector>();
        // The collector is not started here. The row is added by a direct call, so the cost tables
        // and the engine are left null.
        c->Init({0, 1, 2, 3, 4}, 0, kCategory, &card.db, &card.features, &card.categories, nullptr, nullptr,
                nullptr, nullptr, screen.list->windowId(), kMessage);
        c->AttachView(screen.NewView());
        screen.list->Clear();
        state.ResumeTiming();
        c->AddRow(readers, 0, false, {0, 1234});
        state.PauseTiming();
        // The length is read before the collector is destroyed. Any row count other than one gives
        // 0, so a zero in the counter shows that the row or its address line is missing.
        line = screen.list->GetCount() == 1 ? static_cast<nav::ListItem*>(screen.list->GetItem(0))->subText.size() : 0;
        c.reset();
        state.ResumeTiming();
    }
    state.counters["address_chars"] = static_cast<double>(line);
}
BENCHMARK(BM_NearbyAddRowWithAddress)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
