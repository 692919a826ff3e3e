// What the place lists and the nearby POI list share to open a row: the
// map they read, the map point of a record's tile position, the name of the
// road a point lies on and the phone number in the country's form.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "nav/mapdb/link_dialling_code.h"
#include "nav/mapdb/link_names.h"
#include "nav/mapdb/map_queries.h"
#include "nav/mapdb/road_texts.h"
#include "nav/mapdb/tile_grid.h"
#include "nav/screens/destination/location_detail_page.h"
#include "nav/search/poi_files.h"
#include "nav/screens/route/route_services.h"
#include "nav/search/engine/search_engine.h"
#include "nav/search/map_readers.h"
#include "nav/shell/app_globals.h"
#include "nav/text/units.h"
#include "nav/ui/toolkit.h"

namespace nav::poi_rows {

inline constexpr int32_t kPhoneUnits = 64;

// The pages' map: the route pages' one, else the program's.
// The search engine of a destination form or list: the map's language and
// region, the forms' text colours and category numbering.
inline std::unique_ptr<search::SearchEngine> NewEngine(RecentSearches* recent) {
    static constexpr std::array<uint16_t, 4> kCategoryNumbering = {1001, 10001, 0, 201};
    auto engine = std::make_unique<search::SearchEngine>(recent);
    const std::array<uint32_t, 5> colours = {kBlack565, kBlue565, kBlack565, kGrey565, kWhite565};
    engine->Init(gMapLanguage, 1, MapRegion(), colours, kCategoryNumbering);
    return engine;
}

inline MapDb* Db() {
    MapDb* db = GetRoutePageServices().db;
    return db != nullptr ? db : pgMapDb;
}

inline MapPoint TilePoint(int16_t tileX, int16_t tileY, int32_t offX, int32_t offY) {
    TileGrid grid(0);
    grid.SetTile(tileX, tileY);
    return MapPoint{grid.originX + grid.unit * offX, grid.originY + grid.unit * offY};
}

// The name id of the road of a link: that of the named link found from it,
// -1 without one.
inline int32_t RoadNameId(search::MapReaders& r, const LinkRef& link) {
    if (!r.roads.isOpen()) return -1;
    LinkRef named;
    const int count = FindNamedLink(r.linkNames, r.roads, link, &named);
    if (count <= 0) return -1;
    return static_cast<int32_t>(GetLinkNameId(r.linkNames, named, count, true));
}

inline std::u16string Phone(search::MapReaders& r, const LinkRef& link, std::u16string_view number) {
    std::array<char16_t, kPhoneUnits> phone{};
    size_t n = 0;
    if (r.placeTable.isOpen()) {
        LinkDiallingCode country(r.places, r.placeTable, link);
        n = FormatPhoneNumber(&country, number, std::span<char16_t>(phone));
    } else {
        n = FormatPhoneNumber(nullptr, number, std::span<char16_t>(phone));
    }
    return std::u16string(phone.data(), std::min(n, phone.size()));
}

// A point-set entry's position page: its name as the title, the road's
// address looked up, then the entry's own address (texts 4, 5, 3, 2, 6, 1),
// phone (7) and note (8) in its place.
inline void FillSetEntryPage(PositionPage* page, const search::PoiRecord& record, const std::u16string& name,
                             const LinkRef& link, int32_t nameId) {
    page->SetTitleText(name.data(), static_cast<int32_t>(name.size()));
    page->LookUpAddress(link, nameId, nullptr, 0);
    page->addressComposed = 1;
    auto text = [&record](int k) {
        const auto i = static_cast<size_t>(k - 1);
        return std::u16string_view(record.texts[i].data(),
                                   std::min<size_t>(record.textLength[i], record.texts[i].size()));
    };
    page->ComposeAddress({text(4), text(5), text(3), text(2), text(6), text(1)});
    page->SetInfoText(text(7).data(), static_cast<int32_t>(text(7).size()));
    page->SetNoteText(text(8).data(), static_cast<int32_t>(text(8).size()));
}

}  // namespace nav::poi_rows
