// The timed loop of the search benchmarks: typed texts searched in turn,
// one query an iteration.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

namespace nav::bench {

// Runs search(typed text) over the texts in turn while the state runs;
// the items processed are the queries. The mean count search answered.
template <typename Search>
double TimeQueries(benchmark::State& state, const std::vector<std::u16string>& typed, Search search) {
    size_t k = 0;
    int64_t found = 0, queries = 0;
    for (auto _ : state) {
        found += search(typed[k]);
        ++queries;
        if (++k == typed.size()) k = 0;
    }
    state.SetItemsProcessed(queries);
    return queries ? static_cast<double>(found) / static_cast<double>(queries) : 0;
}

}  // namespace nav::bench
