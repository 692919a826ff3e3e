// The point searches as the POI screens run them, on generated data cached
// under the build folder (poi_bench_data.h): the search engine over a
// headless window with a result view of real controls, the workers'
// pages through the window manager's queue.
//
// Targets (Release):
//   BM_NearbySearch1M        SearchNearby, 210 rows within 50 km on the
//                            card of 1,000,000 points: under 20 ms a search
//                            (counters: searches per second, tiles read).
//   BM_NearbyPaged           SearchNearbyAt, then SearchNearbyMore pages 1
//                            to 4 with a name filter; tiles read, and no
//                            tile whose points were all considered read
//                            again.
//   BM_PoiNameKeystroke200k  a keystroke to the POI name list worker's two
//                            best shown (ShowNamePage), on the set of
//                            200,000 POIs: under 50 ms.
//   BM_PoiNameList200k       ListNames of 70 rows on source 1: under 100 ms.
//   BM_RowAddress            one POI row's address text as the address
//                            thread makes it (position, nearest road in the
//                            nine tiles, FormatLinkAddress): under 1 ms.
//
// Tiles read are counted where the nearby walks load them
// (FeatureTileSet::LoadTileAt, wrapped at link time for this program).
// The POI set is read through the map's 8 MiB page cache;
// NAV_BENCH_SET_CACHE_MIB=N gives it N MiB instead (set_pages_per_op shows
// how many set pages each operation inflated).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "bench_sequence.h"
#include "nav/headless_search/headless_search.h"
#include "nav/mapdb/container_file.h"
#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/layer_numbering.h"
#include "nav/mapdb/level_tile_view.h"
#include "nav/mapdb/map_db.h"
#include "nav/mapdb/map_header.h"
#include "nav/mapdb/map_layer.h"
#include "nav/mapdump/card_open.h"
#include "nav/search/area_table.h"
#include "nav/search/category_index.h"
#include "nav/search/code_page.h"
#include "nav/search/engine/result_view.h"
#include "nav/search/engine/search_engine.h"
#include "nav/search/feature_table.h"
#include "nav/search/feature_tile_set.h"
#include "nav/search/map_readers.h"
#include "nav/search/name_index.h"
#include "nav/search/poi_files.h"
#include "nav/search/workers/address_workers.h"
#include "nav/search/workers/list_page.h"
#include "nav/text/text.h"
#include "nav/ui/list_box.h"
#include "nav/ui/surface.h"
#include "nav/ui/text_controls.h"
#include "nav/ui/widget.h"
#include "nav/ui/widget_registry.h"
#include "nav/ui/wnd_mgr.h"
#include "poi_bench_data.h"

#ifndef NAV_SOURCE_DIR
#define NAV_SOURCE_DIR "."
#endif

// ---- Tile loads of the nearby walks ----

namespace {

std::mutex gLoadLock;
const nav::search::FeatureTileSet* gWatched = nullptr;
std::vector<std::pair<int16_t, int16_t>> gLoads;  // tiles loaded, in order

}  // namespace

extern "C" int __real__ZN3nav6search14FeatureTileSet10LoadTileAtEii(nav::search::FeatureTileSet* self,
                                                                    int32_t column, int32_t row);

// A load of another tile than the one held is a tile read.
extern "C" int __wrap__ZN3nav6search14FeatureTileSet10LoadTileAtEii(nav::search::FeatureTileSet* self,
                                                                    int32_t column, int32_t row) {
    const bool held = self->currentTile() >= 0 && self->tileColumn() == column && self->tileRow() == row;
    const int rc = __real__ZN3nav6search14FeatureTileSet10LoadTileAtEii(self, column, row);
    if (!held) {
        std::lock_guard<std::mutex> lock(gLoadLock);
        if (self == gWatched) gLoads.emplace_back(static_cast<int16_t>(column), static_cast<int16_t>(row));
    }
    return rc;
}

namespace {

using namespace nav;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr uint32_t kListMessage = 280;
constexpr uint32_t kAddressMessage = 281;
constexpr uint32_t kCacheBytes = 8u << 20;
constexpr int kNearbyCapacity = 210;
constexpr int kNearbyRadiusKm = 50;
constexpr int kPageRows = 25;
constexpr int kPages = 4;

std::vector<std::pair<int16_t, int16_t>> TakeLoads() {
    std::lock_guard<std::mutex> lock(gLoadLock);
    return std::exchange(gLoads, {});
}

void Watch(const search::FeatureTileSet* tiles) {
    std::lock_guard<std::mutex> lock(gLoadLock);
    gWatched = tiles;
    gLoads.clear();
}

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t k = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5));
    return v[k];
}

void Report(benchmark::State& state, const std::vector<double>& ms) {
    state.counters["p50_ms"] = Percentile(ms, 0.50);
    state.counters["p95_ms"] = Percentile(ms, 0.95);
}

// The screen of the POI pages, without a screen: the window manager and
// its queue, a widget registry and one window for the controls. One for
// the program; it outlives the sessions (made first, ended last).
class Screen {
public:
    Screen()
        : frame_(new Widget(nullptr, 0, 0, headless_search::kScreenW, headless_search::kScreenH, true)) {}
    ~Screen() { Drain(); }
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    Widget* frame() const { return frame_; }
    uint16_t window() const { return frame_->windowId(); }

    // Drops what the queue holds, freeing the workers' parcels.
    int Drain() {
        int n = 0;
        while (screen_.mgr().Queue().HasMessages()) {
            WndMsg m;
            screen_.mgr().Queue().Take(&m);
            screen_.mgr().Queue().Discard(&m);
            ++n;
        }
        return n;
    }

    // Waits for the list page that answers `typed` (older pages and address
    // pages are dropped).
    search::ListPage WaitForListPage(std::u16string_view typed) {
        for (;;) {
            WndMsg m;
            screen_.mgr().Queue().Take(&m);
            if (m.type == kListMessage) {
                search::ListPage page = search::TakeListPage(&m);
                if (page.Text() == typed) return page;
                continue;
            }
            screen_.mgr().Queue().Discard(&m);
        }
    }

private:
    headless_search::HeadlessScreen screen_;  // before the frame it holds
    Widget* frame_ = nullptr;
};

Screen& TheScreen() {
    static Screen screen;
    return screen;
}

// A POI page: the engine over the readers the owner attaches, and its
// result view (child 0 the two-row list, 1 the full list, 2 the field).
class Form {
public:
    Form() : screen_(TheScreen()) {
        engine_ = std::make_unique<search::SearchEngine>(nullptr);
        engine_->Init(0, 1, "eu", headless_search::kColours, headless_search::kCategoryNumbering);
    }
    ~Form() {
        engine_.reset();  // stops its workers, deletes the view
        screen_.Drain();
    }
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    // After the readers are attached.
    void AttachView() {
        view_ = headless_search::HeadlessScreen::ResultViewOn(screen_.frame(), false);
        engine_->AttachView(view_);
    }

    search::SearchEngine& engine() { return *engine_; }
    search::ResultView& view() { return *view_; }
    uint16_t window() const { return screen_.window(); }
    int Drain() { return screen_.Drain(); }
    search::ListPage WaitForListPage(std::u16string_view typed) { return screen_.WaitForListPage(typed); }

private:
    Screen& screen_;
    std::unique_ptr<search::SearchEngine> engine_;
    search::ResultView* view_ = nullptr;
};

// ---- The card of 1,000,000 points ----

struct NearbySession {
    std::string error;
    bench::NearbyLayout layout;
    ContainerFile file{1};
    MapDb db;
    TileIndex tileIndex;
    search::CodePage page;
    search::CategoryIndex categories;
    search::FeatureTileSet tiles;
    search::FeatureTable features;
    search::NameIndex index;
    std::unique_ptr<Form> form;
    bool open = false;

    NearbySession() {
        const auto start = Clock::now();
        layout = bench::MakeNearbyLayout();
        const fs::path map = bench::EnsureNearbyCard(bench::BenchDataRoot(), layout, &error);
        if (map.empty()) return;
        std::fprintf(stderr, "nearby card ready in %.1f s\n",
                     std::chrono::duration<double>(Clock::now() - start).count());
        int err = file.OpenHostFile(map);
        RegisterMapHeaderPart();
        search::RegisterCodePagePart();
        NumberMapLayers(db.layers(), 4, false, false, false, false, false, false);
        if (err == 0) err = db.Open(&file, kCacheBytes);
        const MapHeader* header = err == 0 ? GetMapHeader(&db) : nullptr;
        if (err == 0 && !header) err = -1;
        if (header) NumberMapLayersFor(db.layers(), *header, false);
        SetMapOrigin(file.header().originLon * 1e-5, file.header().originLat * 1e-5);
        if (err == 0) err = tileIndex.Open(&db);
        if (err == 0) err = page.Open(&db, false);
        if (err == 0) err = categories.Load(&db, 0, {});
        if (err == 0) err = tiles.Open(&db, &tileIndex, 0);
        if (err == 0) err = features.Open(&db, &tiles, 0);
        if (err == 0) err = index.Open(&db, 0, &page);
        if (err != 0) {
            error = "the nearby card does not open (" + std::to_string(err) + ")";
            return;
        }
        page.SelectRegion(0);
        form = std::make_unique<Form>();
        search::FeatureSet set;
        set.names = &index;
        set.features = &features;
        set.categories = &categories;
        set.tiles = &tiles;
        search::AddressReaders r;
        r.db = &db;
        r.setA = set;
        form->engine().AttachAddressData(r);
        form->engine().AttachFeatureData(&db, set, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                         nullptr);
        form->AttachView();
        open = true;
    }
    // The map origin is the program's: each benchmark sets its card's.
    void UseOrigin() { SetMapOrigin(file.header().originLon * 1e-5, file.header().originLat * 1e-5); }

    ~NearbySession() {
        Watch(nullptr);
        form.reset();
        index.Close();
        features.Close();
        tiles.Close();
        categories.Close();
        page.Close();
        tileIndex.Close();
        db.Close();
    }

    // Centres away from the edges: tile (c, r) and a cell in it.
    struct Centre {
        MapPoint point;
        search::CentreTile tile;
    };
    std::vector<Centre> Centres(int count, uint64_t seed) const {
        bench::Sequence seq(seed);
        std::vector<Centre> out;
        for (int k = 0; k < count; ++k) {
            Centre c;
            c.tile.x = static_cast<int16_t>(bench::kNearbyColumn0 + 15 + seq.Next(bench::kNearbyColumns - 30));
            c.tile.y = static_cast<int16_t>(bench::kNearbyRow0 + 15 + seq.Next(bench::kNearbyRows - 30));
            c.point.x = c.tile.x * kLevel0TileSize + static_cast<int32_t>(seq.Next(kLevel0TileSize));
            c.point.y = c.tile.y * kLevel0TileSize + static_cast<int32_t>(seq.Next(kLevel0TileSize));
            out.push_back(c);
        }
        return out;
    }

    // Metres from the centre to feature a, as the search measures.
    double Distance(const Centre& c, const double m[4], uint32_t a) const {
        const double x = layout.ColumnOf(a) * static_cast<double>(kLevel0TileSize) + layout.cellX[a];
        const double y = layout.RowOf(a) * static_cast<double>(kLevel0TileSize) + layout.cellY[a];
        const double dx = (x - c.point.x) * m[0], dy = (y - c.point.y) * m[3];
        return std::sqrt(dx * dx + dy * dy);
    }

    // The nearest `count` distances over the tiles within `rings` rings.
    std::vector<double> NearestDistances(const Centre& c, int rings, size_t count) const {
        double m[4];
        MapToGrid(c.point, m);
        std::vector<double> d;
        for (int dy = -rings; dy <= rings; ++dy) {
            for (int dx = -rings; dx <= rings; ++dx) {
                const int col = c.tile.x + dx - bench::kNearbyColumn0, row = c.tile.y + dy - bench::kNearbyRow0;
                if (col < 0 || row < 0 || col >= bench::kNearbyColumns || row >= bench::kNearbyRows) continue;
                const uint32_t first = static_cast<uint32_t>(row * bench::kNearbyColumns + col) *
                                       bench::kNearbyTilePoints;
                for (uint32_t a = first; a < first + bench::kNearbyTilePoints; ++a) d.push_back(Distance(c, m, a));
            }
        }
        std::sort(d.begin(), d.end());
        d.resize(std::min(d.size(), count));
        return d;
    }

    // The farthest point of tile (column, row) from the centre.
    double FarthestInTile(const Centre& c, const double m[4], int16_t column, int16_t row) const {
        const int col = column - bench::kNearbyColumn0, r = row - bench::kNearbyRow0;
        if (col < 0 || r < 0 || col >= bench::kNearbyColumns || r >= bench::kNearbyRows) return 0;
        const uint32_t first = static_cast<uint32_t>(r * bench::kNearbyColumns + col) * bench::kNearbyTilePoints;
        double far = 0;
        for (uint32_t a = first; a < first + bench::kNearbyTilePoints; ++a) far = std::max(far, Distance(c, m, a));
        return far;
    }
};

// The session's engine with the map origin its own; null, the benchmark
// skipped, when the session could not open.
template <typename Session>
search::SearchEngine* OpenedEngine(benchmark::State& state, Session& s) {
    if (!s.open) {
        state.SkipWithError(s.error.c_str());
        return nullptr;
    }
    s.UseOrigin();
    return &s.form->engine();
}

NearbySession& Nearby() {
    static NearbySession s;
    return s;
}

void BM_NearbySearch1M(benchmark::State& state) {
    NearbySession& s = Nearby();
    search::SearchEngine* engine = OpenedEngine(state, s);
    if (engine == nullptr) return;
    search::SearchEngine& e = *engine;
    const std::vector<NearbySession::Centre> centres = s.Centres(64, 0xCE27);
    // The answers must be the nearest points: the first centres checked
    // against every point of the tiles around them.
    for (size_t k = 0; k < 4; ++k) {
        const NearbySession::Centre& c = centres[k];
        const int n = e.SearchNearby(0, -1, kNearbyCapacity, kNearbyRadiusKm, false, c.point, c.tile, nullptr, 0,
                                     s.form->window(), kAddressMessage);
        const std::vector<double> want = s.NearestDistances(c, 3, kNearbyCapacity);
        const auto& rows = e.nearbyRows();
        bool same = n == kNearbyCapacity && rows.size() == want.size();
        for (size_t i = 0; same && i < want.size(); ++i) same = std::fabs(rows[i].distance - want[i]) < 0.01;
        if (!same) {
            const std::string why = "the rows are not the nearest points (" + std::to_string(n) + " rows; row 0 " +
                                    (rows.empty() ? std::string("-") : std::to_string(rows[0].distance)) +
                                    " m, nearest " + std::to_string(want.empty() ? -1.0 : want[0]) + " m)";
            state.SkipWithError(why.c_str());
            return;
        }
        s.form->Drain();
    }
    Watch(&s.tiles);
    std::vector<double> ms;
    double seconds = 0;
    int64_t tilesRead = 0, searches = 0;
    size_t k = 0;
    for (auto _ : state) {
        const NearbySession::Centre& c = centres[k++ % centres.size()];
        const Clock::time_point start = Clock::now();
        const int n = e.SearchNearby(0, -1, kNearbyCapacity, kNearbyRadiusKm, false, c.point, c.tile, nullptr, 0,
                                     s.form->window(), kAddressMessage);
        const double t = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(t);
        if (n != kNearbyCapacity) {
            state.SkipWithError("a search listed fewer than 210 rows");
            break;
        }
        seconds += t;
        ms.push_back(t * 1000);
        tilesRead += static_cast<int64_t>(TakeLoads().size());
        ++searches;
        s.form->Drain();  // the address pages of the rows
    }
    Watch(nullptr);
    Report(state, ms);
    state.counters["searches_per_s"] = seconds > 0 ? static_cast<double>(searches) / seconds : 0;
    state.counters["tiles_read"] = searches ? static_cast<double>(tilesRead) / static_cast<double>(searches) : 0;
}
BENCHMARK(BM_NearbySearch1M)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_NearbyPaged(benchmark::State& state) {
    NearbySession& s = Nearby();
    search::SearchEngine* engine = OpenedEngine(state, s);
    if (engine == nullptr) return;
    search::SearchEngine& e = *engine;
    const std::vector<NearbySession::Centre> centres = s.Centres(32, 0x9A6E);
    // Filters of one and two letters: the starts of names of the card.
    std::vector<std::u16string> filters;
    for (uint32_t a = 7; filters.size() < 16; a += 65537) {
        const std::u16string& l = s.layout.letters[a % bench::kNearbyPoints];
        if (l.size() >= 2) filters.push_back(l.substr(0, 1 + filters.size() % 2));
    }
    const char* moreText = "more";
    std::vector<double> ms;
    int64_t tilesRead = 0, rereads = 0, sequences = 0;
    size_t k = 0;
    for (auto _ : state) {
        const NearbySession::Centre& c = centres[k % centres.size()];
        const std::u16string& text = filters[k % filters.size()];
        ++k;
        double m[4];
        MapToGrid(c.point, m);
        Watch(&s.tiles);
        const Clock::time_point start = Clock::now();
        e.SearchNearbyAt(-1, false, c.point, c.tile);
        Clock::duration spent = Clock::now() - start;
        TakeLoads();  // the pages start afresh
        // A tile read in a page whose points all lie nearer than that
        // page's last row has had every point considered: it is done and
        // no later page may read it again.
        std::set<std::pair<int16_t, int16_t>> done, read;
        bool allMore = true, doneReread = false;
        for (int p = 1; p <= kPages; ++p) {
            const Clock::time_point t0 = Clock::now();
            const int more = e.SearchNearbyMore(p > 1, false, c.point, c.tile, text.data(),
                                                static_cast<int>(text.size()), moreText);
            spent += Clock::now() - t0;
            allMore = allMore && more == 1;
            const double last = e.nearbyRows().empty() ? 0 : e.nearbyRows().back().distance;
            for (const auto& tile : TakeLoads()) {
                ++tilesRead;
                if (!read.insert(tile).second) ++rereads;
                if (done.count(tile)) doneReread = true;
            }
            for (const auto& tile : read) {
                if (s.FarthestInTile(c, m, tile.first, tile.second) < last) done.insert(tile);
            }
        }
        const double t = std::chrono::duration<double>(spent).count();
        state.SetIterationTime(t);
        ms.push_back(t * 1000);
        ++sequences;
        if (!allMore || s.form->view().GetRowCount(1) != kPages * kPageRows) {
            state.SkipWithError("a page did not fill its 25 rows with the \"more\" row");
            break;
        }
        if (doneReread) {
            state.SkipWithError("a tile whose points were all considered was read again");
            break;
        }
        s.form->Drain();
    }
    Watch(nullptr);
    e.CancelNearby();
    Report(state, ms);
    state.counters["tiles_read"] = sequences ? static_cast<double>(tilesRead) / static_cast<double>(sequences) : 0;
    // Tiles read again in a later page: those at the edge of a page's
    // radius, some of whose points lay beyond it.
    state.counters["edge_rereads"] = sequences ? static_cast<double>(rereads) / static_cast<double>(sequences) : 0;
}
BENCHMARK(BM_NearbyPaged)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- The POI set of 200,000 points on the Liechtenstein roads ----

struct PoiSession {
    std::string error;
    std::vector<std::u16string> names;
    ContainerFile file{1};
    ContainerFile setFile{2};
    MapDb db;
    search::MapReaders readers;
    RoadNetwork network;
    search::CodePage page;
    search::AreaTable areas;
    search::PoiTileIndex poiIndex;
    search::PoiTileReader poiTiles;
    search::PoiFile poi;
    search::PoiDetailFile details;
    std::unique_ptr<Form> form;
    bool open = false;

    PoiSession() {
        const auto start = Clock::now();
        names = bench::MakePoiNames();
        bench::PoiCardFiles files;
        const fs::path extract = fs::path(NAV_SOURCE_DIR) / "data" / "osm" / "liechtenstein.osm.pbf";
        if (!bench::EnsurePoiCard(bench::BenchDataRoot(), extract, names, &files, &error)) return;
        std::fprintf(stderr, "POI card ready in %.1f s\n", std::chrono::duration<double>(Clock::now() - start).count());
        std::FILE* sink = std::tmpfile();
        const bool mapOpen = mapdump::OpenTextMap(files.map, false, &file, &db, "poi bench", sink ? sink : stderr);
        if (sink) std::fclose(sink);
        if (!mapOpen) {
            error = "the POI card's map does not open";
            return;
        }
        readers.Open(&db);
        int err = network.Open(&db, &readers.tileIndex);
        if (err == 0) err = page.Open(&db, false);
        if (err == 0) err = areas.Open(&db, &page);
        if (err == 0) err = setFile.OpenHostFile(files.set);
        if (err == 0) err = db.SetExtraFile(&setFile, SetCacheBytes());
        if (err == 0) err = poiIndex.Open(&db, 0);
        if (err == 0) err = poiTiles.Open(&poiIndex, &db, 0);
        if (err == 0) err = poi.Open(&db, 0, &poiTiles);
        if (err == 0) err = details.Open(&db, 0);
        if (err != 0 || !readers.placeTable.isOpen()) {
            error = "the POI card's readers do not open (" + std::to_string(err) + ")";
            return;
        }
        if (poi.count() != bench::kPoiSetPoints) {
            error = "the set holds " + std::to_string(poi.count()) + " records";
            return;
        }
        form = std::make_unique<Form>();
        search::AddressReaders r;
        r.db = &db;
        r.places = &readers.placeTable;
        r.names = &readers.placeNames;
        r.areas = &areas;
        r.roadNames = &readers.roadNames;
        r.linkNames = &readers.linkNames;
        r.linkPlacesA = &readers.places;
        r.linkPlacesB = &readers.postcodes;
        r.network = &network;
        r.roads = &readers.roads;
        form->engine().AttachAddressData(r);
        search::PoiReaders p;
        p.details = &details;
        p.file = &poi;
        p.tiles = &poiTiles;
        form->engine().AttachPoiData(&db, p, &readers.placeTable, &readers.placeNames, &areas, &readers.roadNames,
                                     &readers.linkNames, &network);
        form->AttachView();
        open = true;
    }
    void UseOrigin() { SetMapOrigin(file.header().originLon * 1e-5, file.header().originLat * 1e-5); }

    // The set's page cache: the map's 8 MiB, or $NAV_BENCH_SET_CACHE_MIB
    // to see what a cache that holds the whole set changes.
    static uint32_t SetCacheBytes() {
        const char* env = std::getenv("NAV_BENCH_SET_CACHE_MIB");
        const long mib = env ? std::strtol(env, nullptr, 10) : 0;
        return mib > 0 && mib < 4096 ? static_cast<uint32_t>(mib) << 20 : kCacheBytes;
    }
    // Pages of the set inflated or read so far (every thread's).
    uint64_t SetPagesRead() const {
        const ContainerFile::Stats st = setFile.stats();
        return st.pagesInflated + st.pagesReadPlain;
    }
    void SetCounters(benchmark::State& state, uint64_t pages, size_t ops) const {
        state.counters["set_pages_per_op"] = ops ? static_cast<double>(pages) / static_cast<double>(ops) : 0;
        state.counters["set_mib"] =
            static_cast<double>(uint64_t{setFile.SpannedPageCount()} << setFile.pageShift()) / (1 << 20);
        state.counters["cache_mib"] = static_cast<double>(SetCacheBytes() >> 20);
    }

    ~PoiSession() {
        form.reset();
        details.Close();
        poi.Close();
        poiTiles.Close();
        poiIndex.Close();
        db.SetExtraFile(nullptr, 0);
        areas.Close();
        page.Close();
        network.Close();
        readers.Close();
        db.Close();
    }
};

PoiSession& Pois() {
    static PoiSession s;
    return s;
}

void BM_PoiNameKeystroke200k(benchmark::State& state) {
    PoiSession& s = Pois();
    search::SearchEngine* engine = OpenedEngine(state, s);
    if (engine == nullptr) return;
    search::SearchEngine& e = *engine;
    // Each name typed letter by letter, 1 to 8 of them.
    std::vector<std::u16string> keystrokes;
    for (size_t k = 3; k < s.names.size() && keystrokes.size() < 400; k += 1777) {
        const std::u16string word = s.names[k].substr(0, s.names[k].find(u' '));
        for (size_t n = 1; n <= std::min<size_t>(8, word.size()); ++n) keystrokes.push_back(word.substr(0, n));
    }
    e.StartNameSearch(1, -1);
    e.StartNameWorker(1);
    s.form->Drain();
    const uint64_t pages0 = s.SetPagesRead();
    std::vector<double> ms;
    size_t k = 0;
    int empty = 0;
    for (auto _ : state) {
        const std::u16string& typed = keystrokes[k++ % keystrokes.size()];
        const Clock::time_point start = Clock::now();
        e.MatchNameInput(1, 0, typed.data(), static_cast<int>(typed.size()), s.form->window(), kListMessage);
        const search::ListPage page = s.form->WaitForListPage(typed);
        e.ShowNamePage(1, page, typed.data(), static_cast<int>(typed.size()));
        const double t = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(t);
        ms.push_back(t * 1000);
        // Every text typed begins a name of the set.
        if (page.ids[0] < 0) ++empty;
    }
    const uint64_t pages = s.SetPagesRead() - pages0;
    e.StopNameWorker(1);
    s.form->Drain();
    s.SetCounters(state, pages, ms.size());
    if (empty > 0) {
        state.SkipWithError(("a typed start of a name found nothing (" + std::to_string(empty) + " pages)").c_str());
        return;
    }
    Report(state, ms);
}
BENCHMARK(BM_PoiNameKeystroke200k)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PoiNameList200k(benchmark::State& state) {
    PoiSession& s = Pois();
    search::SearchEngine* engine = OpenedEngine(state, s);
    if (engine == nullptr) return;
    search::SearchEngine& e = *engine;
    // Starts of two and three letters that begin a word of more than 100
    // names (compared without accents, which only adds matches): each
    // must fill the 70 rows.
    std::map<std::u16string, int> starts;
    for (const std::u16string& name : s.names) {
        size_t at = 0;
        while (at < name.size()) {
            for (size_t n = 2; n <= 3 && at + n <= name.size(); ++n) {
                std::u16string w = name.substr(at, n);
                bool plain = true;
                for (char16_t& c : w) {
                    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
                    plain = plain && c >= u'A' && c <= u'Z';
                }
                if (plain) ++starts[w];
            }
            const size_t space = name.find(u' ', at);
            at = space == std::u16string::npos ? name.size() : space + 1;
        }
    }
    std::vector<std::u16string> texts;
    for (const auto& [w, count] : starts) {
        if (count > 100 && texts.size() < 200) texts.push_back(w);
    }
    if (texts.empty()) {
        state.SkipWithError("no start of a name is common enough");
        return;
    }
    e.StartNameSearch(1, -1);
    s.form->Drain();
    uint64_t pages = 0;
    std::vector<double> ms;
    size_t k = 0;
    int shortLists = 0;
    for (auto _ : state) {
        const std::u16string& typed = texts[(k++ * 7) % texts.size()];
        const uint64_t before = s.SetPagesRead();
        const Clock::time_point start = Clock::now();
        e.ListNames(1, static_cast<int>(typed.size()), typed.data(), s.form->window(), kAddressMessage);
        const double t = std::chrono::duration<double>(Clock::now() - start).count();
        pages += s.SetPagesRead() - before;  // with the address thread's first page
        state.SetIterationTime(t);
        ms.push_back(t * 1000);
        if (s.form->view().GetRowCount(1) != search::SearchEngine::kMaxRows) ++shortLists;
        s.form->Drain();
    }
    e.QuitNameWorker(1);
    s.form->Drain();
    if (shortLists > 0) {
        state.SkipWithError(("a list held fewer than 70 rows (" + std::to_string(shortLists) + " lists)").c_str());
        return;
    }
    Report(state, ms);
    s.SetCounters(state, pages, ms.size());
    state.counters["texts"] = static_cast<double>(texts.size());
}
BENCHMARK(BM_PoiNameList200k)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_RowAddress(benchmark::State& state) {
    PoiSession& s = Pois();
    if (!s.open) {
        state.SkipWithError(s.error.c_str());
        return;
    }
    s.UseOrigin();
    int32_t offsetX = 0, offsetY = 0;
    s.db.GetExtraFileOffset(0, &offsetX, &offsetY);
    std::array<char16_t, search::kAddressRowUnits> text{};
    // The POI thread's row step on the bench thread's readers.
    auto row = [&](uint32_t record) {
        int16_t tx = 0, ty = 0, px = 0, py = 0;
        if (s.poi.GetPosition(record, &tx, &ty, &px, &py) != 0) return -1;
        LinkRef link;
        if (search::NearestLinkAround(static_cast<int16_t>(tx + offsetX), static_cast<int16_t>(ty + offsetY), px, py,
                                      s.readers.roads, &link) != 0) {
            return 0;
        }
        return search::FormatLinkAddress(s.readers.places, s.readers.placeTable, s.readers.placeNames,
                                         s.readers.linkNames, s.readers.roads, s.readers.roadNames, link, 0, 1,
                                         text.data());
    };
    // Every POI stands a few metres off a named road: nearly all rows
    // must have a text.
    int withText = 0, checked = 0;
    for (uint32_t r = 0; r < bench::kPoiSetPoints; r += 997, ++checked) {
        if (row(r) > 0) ++withText;
    }
    if (withText * 10 < checked * 9) {
        state.SkipWithError(("only " + std::to_string(withText) + " of " + std::to_string(checked) +
                             " rows have an address").c_str());
        return;
    }
    std::vector<double> ms;
    uint32_t r = 0;
    int64_t units = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        const int n = row(r);
        const double t = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(t);
        ms.push_back(t * 1000);
        units += std::max(n, 0);
        r = (r + 7919) % bench::kPoiSetPoints;  // rows of every part of the map in turn
    }
    Report(state, ms);
    state.counters["rows_with_text_pct"] = 100.0 * withText / checked;
    state.counters["units_per_row"] = static_cast<double>(units) / static_cast<double>(std::max<size_t>(ms.size(), 1));
}
BENCHMARK(BM_RowAddress)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
