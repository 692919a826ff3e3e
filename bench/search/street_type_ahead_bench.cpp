// The street step as a destination form runs it, on a generated region of
// 100,000 streets in a city of four areas: the search engine's
// MatchStreetInput once per keystroke, the street worker's pages through
// the window manager's queue into ShowStreetPage of a headless form.
//
// Targets (Release):
//   BM_StreetKeystrokeToPage  a keystroke (prefixes of 1 to 8 letters) to
//                             its pass-1 page on the queue (first) and to
//                             its last page (last): p95 well under 100 ms.
//   BM_StreetCancel           a one-letter full list overtaken by the next
//                             key until the worker takes the new request
//                             up: under 10 ms.
//   BM_HouseNumberMatch       the ranges of a 200-link street collected and
//                             a typed number matched: under 1 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "generated_names.h"
#include "nav/cardbuilder/osm_card.h"
#include "nav/findaddr/find_addr.h"
#include "nav/search/engine/search_engine.h"
#include "nav/search/fold.h"
#include "nav/search/workers/search_worker.h"
#include "nav/search/workers/street_worker.h"
#include "nav/test/temp_dir.h"
#include "nav/text/text.h"
#include "place_grid_osm.h"

namespace {

using namespace nav;
using Clock = std::chrono::steady_clock;

// Generated names repeat now and then; this many give 100,000 streets.
constexpr size_t kNameCount = 118000;
constexpr size_t kStreetCount = 100000;
// BM_HouseNumberMatch requires at least this many links on the selected street and types numbers
// up to twice this value, so a change here moves both.
constexpr int kNumberedLinks = 200;
constexpr const char* kNumberedName = "Lange Nummernstraße";
constexpr const char* kCity = "Grossstadt";
constexpr int kCityParts = 4;

// Holds what the benchmarks share: the temporary directory with the extract and the card, the
// headless form opened on that card, and the typed texts. When the extract, the card or its
// opening fails, form stays null and error carries the text that the benchmarks hand to
// SkipWithError.
struct StreetRegion {
    test::TempDir dir;
    std::unique_ptr<findaddr::AddressForm> form;
    // The prefixes of one name lie next to each other, shortest first, so walking the list in
    // order replays somebody typing one name after another.
    std::vector<std::u16string> keystrokes;  // prefixes of 1 to 8 letters
    std::string error;

    // The steps depend on each other: the extract is written, built into a card and opened, then
    // the region is selected, the city listed and selected, and only then are streets asked for.
    // Each failure leaves its reason in error and returns at once.
    StreetRegion() {
        const std::vector<std::u16string> names = bench::MakeNames(kNameCount, 0x57EE7);
        const std::string osm = (dir / "streets.osm").string();
        if (!bench::WriteStreetGridOsm(osm, names, kNumberedLinks, kNumberedName, kCityParts, kCity)) {
            error = "the extract cannot be written";
            return;
        }
        const std::filesystem::path map = dir / "streets.zfs";
        cardbuilder::OsmBuildStats stats;
        if (!bench::BuildOsmCardFile(osm, map, "de", &stats, &error)) return;
        // Checks the number of distinct names that the build counted, not the 118,000 generated,
        // because repeated names would otherwise leave a smaller region than the targets are meant
        // for.
        if (stats.streetNames < kStreetCount) {
            error = "fewer streets than the region should hold: " + std::to_string(stats.streetNames);
            return;
        }
        form = std::make_unique<findaddr::AddressForm>();
        if (form->Open(map, &error) != 0) {
            form.reset();
            return;
        }
        form->Start(nullptr);
        search::SearchEngine& e = form->engine();
        e.SelectStartRegion(true, false, 0);
        const std::u16string city = Utf8ToUtf16String(kCity);
        e.ListCitiesMatching(city.data(), static_cast<int>(city.size()));
        // The form's rows are read only after Pump has run, since the city list reaches the form
        // through its message queue.
        form->Pump();
        // The row count is tested first, so row 0 is selected only when the list has a row.
        if (form->RowCount(1) <= 0 || e.SelectCity(0, city.data(), static_cast<int>(city.size())) != 0) {
            error = "the city is not found";
            return;
        }
        if (!e.CityHasStreets()) {
            error = "the city has no streets";
            return;
        }
        // Takes every 997th name, so the samples come from the whole list. The limit of 400 is
        // tested between names only: names of eight or more letters reach it after 50 names, while
        // a name begun at 399 entries may still add eight.
        for (size_t k = 0; k < names.size() && keystrokes.size() < 400; k += 997) {
            std::u16string letters;
            for (char16_t c : names[k]) {
                if (search::IsSearchLetter(c)) letters += c;
            }
            // Starting at 1 keeps empty texts out, which BM_StreetCancel relies on when it sends
            // one letter. A name with five search letters adds five prefixes, one with none adds
            // nothing.
            for (size_t n = 1; n <= std::min<size_t>(8, letters.size()); ++n) keystrokes.push_back(letters.substr(0, n));
        }
    }
};

StreetRegion& Region() {
    // Built on the first call and kept until the program ends. The benchmark library may call a
    // benchmark function several times, and the costly card build must not be repeated for each
    // call.
    static StreetRegion region;
    return region;
}

// Picks the nearest rank without interpolating. With five values, p = 0.95 gives 0.95 * 4 + 0.5 =
// 4.3, so index 4, the largest; p = 0.5 gives 2.5, so index 2, the median. The vector is taken by
// value because it is sorted here.
double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t k = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5));
    return v[k];
}

// Arg 0: time to the pass-1 page; 1: time to the last page.
void BM_StreetKeystrokeToPage(benchmark::State& state) {
    StreetRegion& r = Region();
    if (!r.form) {
        state.SkipWithError(r.error.c_str());
        return;
    }
    const bool last = state.range(0) == 1;
    search::SearchEngine& e = r.form->engine();
    e.ListStreetsStart();
    e.StartStreetWorker();
    Clock::time_point firstPage, lastPage;
    bool seen = false;
    // Every page overwrites lastPage, but only the first after seen was cleared sets firstPage;
    // with a single page both are equal. The lambda refers to locals of this function, so it must
    // be removed from the form before the function returns.
    r.form->SetPageObserver([&](const search::StreetPageMessage&) {
        lastPage = Clock::now();
        if (!seen) firstPage = lastPage;
        seen = true;
    });
    std::vector<double> ms;
    size_t k = 0;
    for (auto _ : state) {
        const std::u16string& typed = r.keystrokes[k++ % r.keystrokes.size()];
        seen = false;
        r.form->SetStreetPage(0, typed);
        // The clock starts after the form has been prepared for the new text, so only the engine's
        // call and the way of the pages are measured.
        const Clock::time_point start = Clock::now();
        e.MatchStreetInput(false, search::SearchEngine::kShortRows, typed.data(), static_cast<int>(typed.size()),
                           r.form->windowId(), search::kStreetPageMessageType);
        // Waits for all pages even when only the first is timed, so that no page of this keystroke
        // is counted for the next one.
        r.form->WaitForStreetPages();
        const double seconds = std::chrono::duration<double>((last ? lastPage : firstPage) - start).count();
        state.SetIterationTime(seen ? seconds : 0);
        ms.push_back(seconds * 1000);
    }
    r.form->SetPageObserver(nullptr);
    e.CancelStreetList();
    e.StopStreetWorker();
    state.counters["p50_ms"] = Percentile(ms, 0.50);
    state.counters["p95_ms"] = Percentile(ms, 0.95);
}
// Manual time is needed because an iteration runs until the last page, while Arg 0 reports only
// the part up to the first.
BENCHMARK(BM_StreetKeystrokeToPage)->ArgName("last")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Starts a one-letter list, waits until the worker is searching, then sends the next request and
// times how long the worker needs to turn to it.
void BM_StreetCancel(benchmark::State& state) {
    StreetRegion& r = Region();
    if (!r.form) {
        state.SkipWithError(r.error.c_str());
        return;
    }
    search::SearchEngine& e = r.form->engine();
    e.ListStreetsStart();
    e.StartStreetWorker();
    search::StreetWorker* worker = e.streetWorker();
    const uint32_t window = r.form->windowId();
    std::vector<double> ms;
    size_t k = 0;
    for (auto _ : state) {
        // A search that ends before the next key comes overtakes nothing:
        // the next word is tried then.
        double seconds = -1;
        for (int tries = 0; seconds < 0 && tries < 100; ++tries) {
            const std::u16string& word = r.keystrokes[(k++ * 8) % r.keystrokes.size()];
            const std::u16string one = word.substr(0, 1), two = word.substr(0, std::min<size_t>(2, word.size()));
            r.form->SetStreetPage(1, two);
            e.ListStreets(one.data(), 1, window, search::kStreetPageMessageType);
            while (worker->State() != search::kWorkerWorking && worker->IsBusy()) std::this_thread::yield();
            if (worker->State() == search::kWorkerWorking) {
                const Clock::time_point start = Clock::now();
                e.MatchStreetInput(false, search::SearchEngine::kMaxRows, two.data(), static_cast<int>(two.size()),
                                   window, search::kStreetPageMessageType);
                // Taken up: the worker searches again (or is done already).
                while (worker->State() != search::kWorkerWorking && worker->IsBusy()) std::this_thread::yield();
                seconds = std::chrono::duration<double>(Clock::now() - start).count();
            }
            // Lets the pages of both requests arrive before the next try, so that each try starts
            // with no pages outstanding.
            r.form->WaitForStreetPages();
        }
        if (seconds < 0) {
            state.SkipWithError("every search ended before the next key");
            break;
        }
        state.SetIterationTime(seconds);
        ms.push_back(seconds * 1000);
    }
    e.CancelStreetList();
    e.StopStreetWorker();
    state.counters["p50_ms"] = Percentile(ms, 0.50);
    state.counters["p95_ms"] = Percentile(ms, 0.95);
}
BENCHMARK(BM_StreetCancel)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_HouseNumberMatch(benchmark::State& state) {
    StreetRegion& r = Region();
    if (!r.form) {
        state.SkipWithError(r.error.c_str());
        return;
    }
    search::SearchEngine& e = r.form->engine();
    const std::u16string name = Utf8ToUtf16String(kNumberedName);
    e.ListStreetsStart();
    e.StartStreetWorker();
    r.form->SetStreetPage(1, name);
    e.ListStreets(name.data(), static_cast<int>(name.size()), r.form->windowId(), search::kStreetPageMessageType);
    r.form->WaitForStreetPages();
    int row = -1;
    // Looks the street up by its text because its row is not known beforehand. The row < 0
    // condition ends the loop at the first match.
    for (int i = 0; i < r.form->RowCount(1) && row < 0; ++i) {
        if (search::CompareFolded(Utf8ToUtf16String(r.form->RowText(1, i)), name) == 0) row = i;
    }
    // The row is a position in the list just received, so the street is selected before that list
    // is cancelled. Without a match, -1 leads to the skip below.
    const int selected = row < 0 ? -1 : e.SelectStreet(row);
    e.CancelStreetList();
    e.StopStreetWorker();
    if (selected != 0 || e.streetLinks().size() < static_cast<size_t>(kNumberedLinks)) {
        state.SkipWithError("the numbered street is not selected whole");
        return;
    }
    // Numbers along the whole street, both sides.
    std::vector<std::u16string> typed;
    // Gives the 11 numbers 1, 38, 75 and so on up to 371. The odd step makes odd and even numbers
    // alternate.
    for (int n = 1; n <= 2 * kNumberedLinks; n += 37) typed.push_back(Utf8ToUtf16String(std::to_string(n)));
    size_t k = 0;
    for (auto _ : state) {
        const std::u16string& t = typed[k++ % typed.size()];
        // The ranges are collected again in every iteration, so the reported time covers
        // collecting and matching together.
        e.CollectNumberRanges();
        const int rc = e.MatchHouseNumber(t.data(), static_cast<int>(t.size()), 0);
        if (rc != 0) {
            state.SkipWithError("a number of the street did not match");
            break;
        }
    }
    state.counters["links"] = static_cast<double>(e.streetLinks().size());
}
BENCHMARK(BM_HouseNumberMatch)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
