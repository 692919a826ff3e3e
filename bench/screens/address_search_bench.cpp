// The address search form on the Andorra card (made by mkcard from
// data/osm/andorra.osm.pbf on the first run, with the English texts and
// the images; NAV_BENCH_ADDRESS_CARD names another card) at 800 x 480, with
// the street worker's thread and the window manager's queue as the program
// has them. The form's city is Andorra la Vella, chosen on its city page.
//
// Targets (Release):
//   BM_StreetKeyToRows        a key pressed on the street page (the letters
//                             of a street name, then as many backspaces)
//                             until the worker's first page for the new
//                             text is in the match list and the screen is
//                             drawn: p95 under 50 ms.
//   BM_FieldTextsAfterStreet  the form's UpdateFieldTexts after the city
//                             step with a street chosen (Avinguda
//                             Meritxell), which the form restores from the
//                             recent searches with its links: under 1 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "bench_toolkit.h"
#include "nav/headless_search/headless_search.h"
#include "nav/mapdb/container_file.h"
#include "nav/mapdb/map_db.h"
#include "nav/platform/device_fs.h"
#include "nav/screens/destination/place_search_page.h"
#include "nav/screens/destination/step_pages.h"
#include "nav/screens/route/route_services.h"
#include "nav/search/engine/search_engine.h"
#include "nav/shell/app_globals.h"
#include "nav/text/text.h"
#include "nav/text/text_table.h"
#include "nav/ui/list_box.h"
#include "nav/ui/list_ctrl.h"
#include "nav/ui/rich_lists.h"
#include "nav/ui/page.h"
#include "nav/ui/text_entry.h"
#include "nav/userdata/recent_searches.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kCity = "Andorra la Vella";
constexpr const char* kStreet = "Avinguda Meritxell";
// Street names of the card, typed letter by letter and erased again.
constexpr const char16_t* kWords[] = {u"MERITXELL", u"CARRER", u"AVINGUDA", u"PRAT", u"BISBE", u"DOCTOR", u"ESCALES",
                                      u"PLACA"};
// A page that never comes ends the run instead of hanging it.
constexpr auto kPageTimeout = std::chrono::seconds(5);

std::filesystem::path AndorraCard(std::string* error) {
    if (const char* named = std::getenv("NAV_BENCH_ADDRESS_CARD")) return named;
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "tavrin-address-bench" / "card";
    const std::filesystem::path app = dir / "tavrin" / "app";
    std::error_code ec;
    if (std::filesystem::exists(app / "bitmap.800.arc") && std::filesystem::file_size(app / "string.arc", ec) != 0 &&
        !ec) {
        return dir;
    }
    const std::string command = std::string("\"") + NAV_MKCARD_EXE + "\" --quiet --region=eu --texts=\"" +
                                NAV_CARD_TEXTS + "\" \"" + NAV_ANDORRA_OSM + "\" \"" + dir.string() + "\" >/dev/null";
    if (std::system(command.c_str()) != 0) {
        *error = "the Andorra card cannot be built";
        return {};
    }
    return dir;
}

std::u16string RowText(const nav::ListBox* list, int32_t row) {
    const nav::TextItem* item = list != nullptr ? list->GetItem(row) : nullptr;
    return item != nullptr ? item->textString() : std::u16string();
}

// The row of the list that reads `text`, -1 when none does.
int32_t FindRow(const nav::ListBox* list, const std::u16string& text) {
    for (int32_t r = 0; list != nullptr && r < list->GetCount(); ++r) {
        if (RowText(list, r) == text) return r;
    }
    return -1;
}

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t k = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5));
    return v[k];
}

struct AddressBench : nav::bench::BenchToolkit {
    nav::ContainerFile file{1};
    nav::MapDb db;
    // In memory: the form restores the chosen street from it.
    nav::RecentSearches recent{nullptr};
    nav::PlaceSearchPage* form = nullptr;
    nav::StreetListPage* streets = nullptr;

    explicit AddressBench(const std::filesystem::path& dir) {
        if (!Start(dir)) return;
        if (!OpenCardTexts(dir)) return;
        if (!nav::headless_search::OpenCardMap(dir.string(), "address_search_bench", &file, &db, &error)) return;
        nav::SetMapRegion(file.header().regionCode);
        nav::RoutePageServices services;
        services.db = &db;
        services.recentSearches = &recent;
        nav::SetRoutePageServices(services);

        form = new nav::PlaceSearchPage(nullptr);
        form->Show();
        Pump();
        if (!ChooseCity()) return;
        form->OpenStreetList();
        Pump();
        streets = dynamic_cast<nav::StreetListPage*>(nav::GetTopPage());
        if (streets == nullptr) error = "the street page does not open";
    }

    ~AddressBench() {
        Stop();
        nav::SetRoutePageServices(nav::RoutePageServices{});
    }

    // Types the city's first letters on its page and picks its row.
    bool ChooseCity() {
        form->OpenCityList();
        Pump();
        auto* page = dynamic_cast<nav::SearchStepPage*>(nav::GetTopPage());
        if (page == nullptr || static_cast<nav::Page*>(page) == static_cast<nav::Page*>(form)) {
            error = "the city page does not open";
            return false;
        }
        for (char16_t c : std::u16string(u"ANDORRA")) page->OnKey(c);
        Pump();
        const int32_t row = FindRow(page->matchList, nav::Utf8ToUtf16String(kCity));
        if (row < 0) {
            error = "the city is not offered";
            return false;
        }
        page->matchList->selected = row;
        page->ChooseRow();
        Pump();
        if (nav::GetTopPage() != form || form->EnabledRows() == 0) {
            error = "the city is not chosen";
            return false;
        }
        return true;
    }

    // Dispatches until the worker is done and nothing is queued.
    void Settle() {
        const Clock::time_point end = Clock::now() + kPageTimeout;
        while (Clock::now() < end) {
            Pump();
            if (!form->engine()->IsStreetWorkerBusy() && !mgr->Queue().HasMessages()) return;
            std::this_thread::yield();
        }
    }

    // Presses the key and dispatches until a page for the new text is
    // shown; the seconds it took, -1 when none came.
    double KeyToRows(char16_t key) {
        const int before = streets->pagesShown();
        const Clock::time_point start = Clock::now();
        streets->OnKey(key);
        const Clock::time_point end = start + kPageTimeout;
        for (;;) {
            Pump();
            if (streets->pagesShown() > before) break;
            if (Clock::now() > end) return -1;
            std::this_thread::yield();
        }
        return std::chrono::duration<double>(Clock::now() - start).count();
    }
};

AddressBench* Bench() {
    static std::unique_ptr<AddressBench> bench = [] {
        std::string cardError;
        const std::filesystem::path dir = AndorraCard(&cardError);
        auto made = std::make_unique<AddressBench>(dir);
        if (!cardError.empty()) made->error = cardError;
        return made;
    }();
    return bench.get();
}

void BM_StreetKeyToRows(benchmark::State& state) {
    AddressBench* b = Bench();
    if (b->streets == nullptr) {
        state.SkipWithError(b->error.c_str());
        return;
    }
    // The letters of every word, then backspaces back to its first
    // letter; the last backspace, which empties the field, is pressed
    // between the timed keys (an empty text asks the worker for nothing).
    struct Key {
        char16_t key;
        bool timed;
    };
    std::vector<Key> keys;
    for (const char16_t* w : kWords) {
        const std::u16string word(w);
        for (char16_t c : word) keys.push_back({c, true});
        for (size_t i = 1; i < word.size(); ++i) keys.push_back({nav::TextEntry::kBackspace, true});
        keys.push_back({nav::TextEntry::kBackspace, false});
    }
    std::vector<double> ms;
    size_t k = 0;
    for (auto _ : state) {
        const double seconds = b->KeyToRows(keys[k++ % keys.size()].key);
        if (seconds < 0) {
            state.SkipWithError("no street page came for a key");
            break;
        }
        state.SetIterationTime(seconds);
        ms.push_back(seconds * 1000);
        // The driver's next key comes after the list has settled.
        state.PauseTiming();
        b->Settle();
        if (!keys[k % keys.size()].timed) {
            b->streets->OnKey(keys[k++ % keys.size()].key);
            b->Settle();
        }
        state.ResumeTiming();
    }
    state.counters["p50_ms"] = Percentile(ms, 0.50);
    state.counters["p95_ms"] = Percentile(ms, 0.95);
    state.counters["max_ms"] = ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end());
}
BENCHMARK(BM_StreetKeyToRows)->UseManualTime()->Iterations(400)->Unit(benchmark::kMillisecond);

// Chooses the street on the street page (and its first part when the page
// of parts opens): the form shows again with the street's row.
bool ChooseStreet(AddressBench* b) {
    b->Settle();
    while (b->streets->entryField != nullptr && b->streets->entryField->GetLength() > 0) {
        b->streets->OnKey(nav::TextEntry::kBackspace);
        b->Settle();
    }
    for (char16_t c : std::u16string(u"MERITX")) {
        b->streets->OnKey(c);
        b->Settle();
    }
    const int32_t row = FindRow(b->streets->matchList, nav::Utf8ToUtf16String(kStreet));
    if (row < 0) return false;
    b->streets->matchList->selected = row;
    b->streets->ChooseRow();
    b->Pump();
    b->streets = nullptr;
    if (auto* parts = dynamic_cast<nav::StreetPartsListPage*>(nav::GetTopPage())) {
        nav::ListBox* list = parts->resultList;
        if (list == nullptr || list->GetCount() == 0) return false;
        list->selected = 0;
        parts->ChooseRow();
        b->Pump();
    }
    return nav::GetTopPage() == b->form;
}

void BM_FieldTextsAfterStreet(benchmark::State& state) {
    AddressBench* b = Bench();
    if (b->form == nullptr || (b->streets == nullptr && nav::GetTopPage() != b->form)) {
        state.SkipWithError(b->error.empty() ? "the form is not open" : b->error.c_str());
        return;
    }
    if (b->streets != nullptr && !ChooseStreet(b)) {
        state.SkipWithError("the street cannot be chosen");
        return;
    }
    int result = 0;
    for (auto _ : state) {
        result = b->form->UpdateFieldTexts(2);
        benchmark::DoNotOptimize(result);
    }
    if (result < 3 || result > 6) state.SkipWithError("the form shows no street");
    // The street page again, for a repetition of the key benchmark.
    b->form->OpenStreetList();
    b->Pump();
    b->streets = dynamic_cast<nav::StreetListPage*>(nav::GetTopPage());
}
BENCHMARK(BM_FieldTextsAfterStreet)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
