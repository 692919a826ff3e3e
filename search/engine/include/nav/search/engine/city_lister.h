// The city rows of the destination search: a city's row text and the
// qualifier that tells same-named cities apart, the region a city lies in,
// the recent cities of the recent-search store that fit a region, which
// cities may stand together in one list, and the row-to-city map of the
// list written last.
//
// A city is an entry of the AreaTable; its reference names the places that
// make it up (place words of kind 0 are places of the PlaceTable).
//
// Threads: the user-interface thread, with the engine that owns it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nav {
class PlaceTable;
class RecentSearches;
}  // namespace nav

namespace nav::search {

class AreaTable;
class NameTable;
class ResultView;

class CityLister final {
public:
    // A full list's rows.
    static constexpr int kRows = 70;
    // The longest row text and qualifier.
    static constexpr int kMaxText = 256;

    struct Row {
        uint8_t kind = 0;
        int32_t id = -1;  // -1: no city
    };

    // A recent city as GetRecentCity finds it.
    struct RecentCity {
        uint8_t kind = 0;
        int32_t id = -1;  // -1 with the any-city row
        std::u16string name;
        std::u16string qualifier;
        int index = -1;   // the store's entry
    };

    CityLister() = default;
    CityLister(const CityLister&) = delete;
    CityLister& operator=(const CityLister&) = delete;

    void Init(const std::array<uint32_t, 5>& colours);
    void Attach(PlaceTable* places, NameTable* names, AreaTable* areas);
    // The store the recent cities come from (may be null: none).
    void SetStore(RecentSearches* store) { store_ = store; }

    // The city of list row `row`: 0, or -1 for a row without city and for
    // a row outside the list.
    int GetRow(int row, uint8_t* kind, int32_t* id) const;
    // Sets row `row` (ignored outside the list).
    void SetRow(int row, uint8_t kind, int32_t id);
    // Rows from `first` on become rows without city.
    void ClearRows(int first);

    // The row text and qualifier (empty when none) of a city: 0, or -1
    // when the city has no places (or the readers are missing).
    int GetCityTexts(uint32_t city, std::u16string* name, std::u16string* qualifier);
    // The region of a city (255 none): 0, or -1 when it has no places.
    int GetCityRegion(uint32_t city, uint8_t* region);
    // The first recent city from store entry `start` on: the any-city
    // entry (unless skipAny), or a city of region `region` (any region
    // with noRegion). Its kind and id also go into row `row`. The entry's
    // index, or -1 when none is left.
    int GetRecentCity(bool skipAny, int start, bool noRegion, uint8_t region, int row, RecentCity* out);
    // 0 when city may join the cities so far (ids, -1 entries ignored),
    // -1 when it may not.
    int AcceptCity(const int32_t* ids, int count, uint32_t city);
    // Writes the cities of ids (skipping -1 entries, rows written before)
    // as rows of list `child`, the typed letters marked; row i records
    // ids[i].
    void WriteRows(ResultView* view, int child, const int32_t* ids, int count, std::u16string_view typed);

    // Shared with the region list: a place's top place and its first
    // region, as the lister finds them.
    int FirstPlace(uint32_t city, uint32_t* place, uint8_t* kind);
    // The region of a place (255 none), climbing its parents.
    uint8_t RegionOfPlace(uint32_t place);

private:
    std::array<uint32_t, 5> colours_{};
    PlaceTable* places_ = nullptr;
    NameTable* names_ = nullptr;
    AreaTable* areas_ = nullptr;
    RecentSearches* store_ = nullptr;
    std::array<Row, kRows> rows_{};
};

}  // namespace nav::search
