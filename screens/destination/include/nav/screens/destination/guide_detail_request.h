// What a guide list hands to the detail page of the entry chosen: the
// guide kind, the mode the list was opened in, the engine, the entry's
// records as the engine read them for the selected row, and where the
// entry lies. The detail pages are opened by name through the page
// registry ("CampsiteDetailPage" ... "GuideSetDetailPage") with this as
// PageRequest::data.
//
// User-interface thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <variant>

#include "nav/mapdb/map_point.h"
#include "nav/mapdb/tile_grid.h"
#include "nav/screens/map/position_payloads.h"
#include "nav/search/feature_table.h"

namespace nav {

namespace search {
class SearchEngine;
}  // namespace search

// Guide kinds 2 to 6 of the guide pages: campsite, motorhome stopover,
// amenity, contact and club site.
inline constexpr int32_t kGuideKindFirst = 2;
inline constexpr int32_t kGuideKindLast = 6;
// The mode in which a club site page offers a select button that fires
// "pos_selected" instead of its description button.
inline constexpr int32_t kGuidePickMode = 2;

// The map's feature type of a guide kind (2, 3, 5, 6 or 7); 0 for a value
// that is no guide kind.
constexpr int GuideFeatureType(int32_t kind) {
    switch (kind) {
        case 2: return 2;
        case 3: return 3;
        case 4: return 5;
        case 5: return 6;
        case 6: return 7;
        default: return 0;
    }
}

// The detail page class of a guide kind; null for any other value.
const char* GuideDetailPageName(int32_t kind);

using GuideDetail = std::variant<std::monostate, search::Type2Detail, search::Type3Detail, search::Type5Detail,
                                 search::Type6Detail, search::Type7Detail>;

struct GuideDetailRequest {
    static constexpr size_t kFieldBytes = 12;

    int32_t kind = 0;  // 2 to 6
    int32_t mode = 0;  // kGuidePickMode: the club site page picks a position
    search::SearchEngine* engine = nullptr;  // the list's; outlives the detail page
    // The entry's position and name record.
    search::ShortFeatureRecord summary;
    // The kind's detail record: Type2Detail for kind 2, Type3Detail 3,
    // Type5Detail 4, Type6Detail 5, Type7Detail 6.
    GuideDetail detail;
    // The entry's fixed attribute bytes (12, 8, 8, 1 or 4 by kind, the
    // rest zero), little-endian words.
    std::array<uint8_t, kFieldBytes> fields{};
    // The entry's name, the page's title.
    std::u16string title;
    // Where the entry lies: its road link, its map point and the road
    // side (1 right, 2 left, 3 either).
    LinkRef link;
    MapPoint point;
    uint8_t roadSide = 3;
    // In the pick mode: the receiver of the club site page's
    // "pos_selected", which that page's maker registers on it. Empty
    // otherwise.
    ResultBinding pick;

    // The attribute word i (0 to 2) of fields.
    uint32_t Word(size_t i) const {
        if (i >= kFieldBytes / 4) return 0;
        const size_t at = i * 4;
        return static_cast<uint32_t>(fields[at]) | static_cast<uint32_t>(fields[at + 1]) << 8 |
               static_cast<uint32_t>(fields[at + 2]) << 16 | static_cast<uint32_t>(fields[at + 3]) << 24;
    }
};

}  // namespace nav
