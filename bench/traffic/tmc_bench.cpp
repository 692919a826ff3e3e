// The TMC message store on the Andorra extract's card with a location
// table made from its main roads (built once, in-process):
//
//   BM_StoreSingleGroup   single-group RDS messages stored with their
//                         links resolved through the location table and
//                         the road network; every message is new (the
//                         store is purged between rounds, outside the
//                         timing of a round's adds being the point).
//                         Counter messages_per_s.
//   BM_CollectClones      clones of every message of a store of 2,000
//                         messages (the pages' and the map screen's read).
//   BM_FindLocations      link-index lookups along a 2,000-link route
//                         through the indexed links. Counter lookups_per_s.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "nav/mapdb/map_db.h"
#include "nav/traffic/alertc_events.h"
#include "nav/traffic/tmc_mgr.h"
#include "tmc_bench_card.h"

namespace {

constexpr int kCountry = nav::bench::kTmcCountry;
constexpr int kTable = nav::bench::kTmcTable;
constexpr uint32_t kNow = 1765965600;  // 2025-12-17 10:00 UTC

// Events of 21 update classes (1 to 21 in order), so that messages on one
// location and direction stand side by side instead of replacing each
// other: with the card's points in both directions, over 2,000 of them.
constexpr uint16_t kEvents[] = {101, 55,  201, 211,  401,  26,   407,  406,  20,   647, 701,
                                61,  706, 1001, 1079, 1101, 1190, 1450, 1476, 91,   1615};

using Card = nav::bench::TmcBenchCard;

Card& AndorraCard() { return nav::bench::AndorraTmcBenchCard("tmc_bench"); }

// One single-group message: event code, location, direction, extent 1.
nav::TmcGroupRecord Group(uint16_t event, uint16_t location, int direction) {
    nav::TmcGroupRecord g;
    g.flags = 0x08 | 2;  // single group, duration 2
    g.block3 = static_cast<uint16_t>((direction ? 0x4000 : 0) | (1 << 11) | event);
    g.block4 = location;
    return g;
}

// Fills the manager's store with `n` messages (or as many as the card's
// points give); answers how many were stored.
int Fill(nav::TmcMgr& mgr, const Card& card, int n) {
    int stored = 0;
    for (uint16_t event : kEvents) {
        for (int dir = 0; dir < 2; ++dir) {
            for (uint16_t p : card.points) {
                if (stored >= n) return stored;
                const nav::TmcGroupRecord g = Group(event, p, dir);
                stored += mgr.SelectService(kCountry, kTable, 0, kNow, 1, &g);
            }
        }
    }
    return stored;
}

void BM_StoreSingleGroup(benchmark::State& state) {
    Card& card = AndorraCard();
    if (!card.ok) {
        state.SkipWithError("the Andorra card with its TMC table could not be built");
        return;
    }
    nav::TmcMgr mgr;
    mgr.Start(card.db.get(), nav::TmcMgr::PromptPlayer{}, -1);
    int64_t stored = 0;
    for (auto _ : state) {
        stored += Fill(mgr, card, 2000);
        state.PauseTiming();
        {
            nav::TmcMessageDb* db = mgr.GetDatabase();
            std::lock_guard lk(db->lock());
            int position = 0;
            if (db->FindStore(kCountry, kTable, &position)) db->StoreAt(position)->Purge(0);
        }
        state.ResumeTiming();
    }
    state.counters["messages_per_s"] = benchmark::Counter(static_cast<double>(stored), benchmark::Counter::kIsRate);
}

void BM_CollectClones(benchmark::State& state) {
    Card& card = AndorraCard();
    if (!card.ok) {
        state.SkipWithError("the Andorra card with its TMC table could not be built");
        return;
    }
    nav::TmcMgr mgr;
    mgr.Start(card.db.get(), nav::TmcMgr::PromptPlayer{}, -1);
    const int held = Fill(mgr, card, 2000);
    nav::TmcMessageDb* db = mgr.GetDatabase();
    size_t clones = 0;
    for (auto _ : state) {
        std::lock_guard lk(db->lock());
        const auto all = db->CollectClones();
        clones = all.size();
        benchmark::DoNotOptimize(all.data());
    }
    state.counters["messages"] = static_cast<double>(held);
    state.counters["clones"] = static_cast<double>(clones);
}

void BM_FindLocations(benchmark::State& state) {
    Card& card = AndorraCard();
    if (!card.ok) {
        state.SkipWithError("the Andorra card with its TMC table could not be built");
        return;
    }
    nav::TmcMgr mgr;
    mgr.Start(card.db.get(), nav::TmcMgr::PromptPlayer{}, -1);
    Fill(mgr, card, 2000);
    nav::TmcMessageDb* db = mgr.GetDatabase();
    // A route of 2,000 links: the messages' links in store order, then
    // their neighbours' numbers (links without messages), as a route
    // passes both.
    struct Step {
        int32_t tile;
        uint16_t link;
        int direction;
    };
    std::vector<Step> route;
    {
        std::lock_guard lk(db->lock());
        for (const auto& m : db->CollectClones()) {
            for (const auto& g : m->linkGroups) {
                for (uint16_t w : g.words) {
                    route.push_back({static_cast<int32_t>(g.tile), static_cast<uint16_t>(w & 0x3FFF),
                                     (w & 0x4000) ? 1 : 0});
                    route.push_back({static_cast<int32_t>(g.tile), static_cast<uint16_t>((w + 1) & 0x3FFF), 0});
                }
            }
        }
    }
    if (route.empty()) {
        state.SkipWithError("no message was placed on a link");
        return;
    }
    while (route.size() < 2000) route.insert(route.end(), route.begin(), route.end());
    route.resize(2000);
    std::vector<const nav::TmcLocationIndex::LinkEntry*> found;
    int64_t lookups = 0;
    size_t hits = 0;
    for (auto _ : state) {
        std::lock_guard lk(db->lock());
        for (const Step& s : route) {
            db->index().FindLocations(s.tile, s.link, s.direction, &found);
            hits += found.size();
        }
        lookups += static_cast<int64_t>(route.size());
    }
    benchmark::DoNotOptimize(hits);
    state.counters["lookups_per_s"] = benchmark::Counter(static_cast<double>(lookups), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_StoreSingleGroup)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CollectClones)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FindLocations)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
