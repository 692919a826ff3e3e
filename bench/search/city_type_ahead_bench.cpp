// The city type-ahead as a destination form runs it: the search engine's
// MatchCityInput once per keystroke, writing its two rows into a real
// list of a headless form, on a card built from the Campo Grande extract.
// Each iteration types the next letter of a city name (the names in
// turn, a cleared field after each), so short and long prefixes mix as
// they do when a driver types.
//
// Target (Release): under 5 ms a keystroke.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "nav/cardbuilder/osm_card.h"
#include "nav/findaddr/find_addr.h"
#include "nav/search/area_table.h"
#include "nav/search/engine/city_lister.h"
#include "nav/search/engine/result_view.h"
#include "nav/search/engine/search_engine.h"
#include "nav/test/temp_dir.h"
#include "place_grid_osm.h"

namespace {

using namespace nav;

// The form on the card, and what a driver types: every prefix of every
// city name.
struct TypeAheadCard {
    test::TempDir dir;
    std::unique_ptr<findaddr::AddressForm> form;
    std::vector<std::u16string> keystrokes;
    std::string error;

    TypeAheadCard() {
        const std::string extract = std::string(NAV_SOURCE_DIR) + "/data/osm/campo-grande.osm.pbf";
        if (!std::filesystem::exists(extract)) {
            error = "the extract " + extract + " is missing";
            return;
        }
        const std::filesystem::path map = dir.path() / "map.zfs";
        cardbuilder::OsmBuildStats stats;
        if (!bench::BuildOsmCardFile(extract, map, "", &stats, &error)) return;
        form = std::make_unique<findaddr::AddressForm>();
        if (form->Open(map, &error) != 0) {
            form.reset();
            return;
        }
        form->Start(nullptr);
        form->engine().SelectStartRegion(true, false, 0);
        search::AreaTable* areas = form->engine().GetAreaTable();
        for (int g = 0; g < areas->regionCount(); ++g) {
            areas->SelectRegion(g);
            uint32_t first = 0, count = 0;
            areas->GetRegionRange(&first, &count);
            for (uint32_t k = 0; k < count; ++k) {
                const int64_t entry = areas->GetEntryAt(first + k);
                std::u16string name, qualifier;
                if (entry < 0 ||
                    form->engine().GetCityList()->GetCityTexts(static_cast<uint32_t>(entry), &name, &qualifier) != 0) {
                    continue;
                }
                for (size_t n = 1; n <= name.size(); ++n) keystrokes.push_back(name.substr(0, n));
            }
        }
        if (keystrokes.empty()) error = "the card has no cities";
    }
};

TypeAheadCard& Card() {
    static TypeAheadCard card;
    return card;
}

void BM_CityTypeAhead(benchmark::State& state) {
    TypeAheadCard& card = Card();
    if (!card.form || card.keystrokes.empty()) {
        state.SkipWithError(("skipped: " + card.error).c_str());
        return;
    }
    search::SearchEngine& engine = card.form->engine();
    size_t k = 0;
    int64_t rows = 0, keystrokes = 0;
    double slowest = 0;
    for (auto _ : state) {
        const std::u16string& typed = card.keystrokes[k];
        const auto start = std::chrono::steady_clock::now();
        engine.MatchCityInput(false, typed.data(), static_cast<int>(typed.size()));
        const double took = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        slowest = std::max(slowest, took);
        rows += card.form->view().GetRowCount(0);
        ++keystrokes;
        if (++k == card.keystrokes.size()) k = 0;
    }
    state.SetItemsProcessed(keystrokes);
    state.counters["rows_per_keystroke"] = keystrokes ? static_cast<double>(rows) / static_cast<double>(keystrokes) : 0;
    state.counters["slowest_ms"] = slowest;
    state.counters["keystrokes_per_name_list"] = static_cast<double>(card.keystrokes.size());
}
BENCHMARK(BM_CityTypeAhead)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
