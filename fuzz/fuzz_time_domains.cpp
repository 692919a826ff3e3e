// Time domains over any table K: records evaluated at the fuzzed time, and
// every expression (with its sub-expressions) evaluated and put into text
// through a level that holds the table, in a zone with daylight saving.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "fuzz_inputs.h"
#include "nav/mapdb/level_tile_view.h"
#include "nav/mapdb/road_net_level.h"
#include "nav/mapdb/time_domain.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const nav::fuzz::TimeInput in = nav::fuzz::DecodeTime({data, size});
    // Records alone, at the fuzzed local time (any 64-bit value).
    const nav::CivilTime qt = nav::SecondsToCivil(in.utc);
    for (const auto& r : in.table.records) {
        const nav::TimeDomainWords rec{r.start, r.end, r.invalid};
        int active = 0, kind = 0;
        int64_t start = 0, end = 0;
        nav::EvaluateTimeDomain(in.utc, qt, rec, in.toleranceSeconds, &active, &kind, &start, &end);
    }
    nav::fuzz::OpenedMap map;
    if (!map.Open(nav::fuzz::TimeTableMapFile(in.table))) return 0;
    nav::RoadNetwork net;
    if (net.Open(&map.db(), nullptr) != 0 || net.LoadTile(0, 0, 0) != 0) return 0;
    const nav::RoadNetLevel& level = net.level(0);
    char text[96];
    // Up to 64 expressions spread over the table, and the index past it.
    const uint32_t words = level.timeWordCount();
    const uint32_t step = words / 64 + 1;
    for (uint32_t x = 0; x <= words; x = x == words ? words + 1 : std::min(words, x + step)) {
        int active = 0;
        level.IsTimeRestrictionActive(0, x, in.utc, in.toleranceSeconds, &active);
        level.FormatTimeRestrictionEx(0, x, in.utc, in.toleranceSeconds, text, sizeof text);
    }
    net.Close();
    return 0;
}
