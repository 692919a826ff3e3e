#include "nav/screens/destination/poi_search_source.h"

#include <array>
#include <charconv>

#include "nav/core/shared_state.h"
#include "nav/screens/map/map_view.h"
#include "nav/search/area_table.h"
#include "nav/search/code_page.h"
#include "nav/search/engine/feature_set_readers.h"
#include "nav/search/engine/search_engine.h"
#include "nav/search/map_readers.h"
#include "nav/shell/app_globals.h"
#include "nav/text/text.h"
#include "nav/ui/toolkit.h"
#include "poi_rows.h"

namespace nav {

namespace {
namespace poi_source {


}  // namespace poi_source
}  // namespace

// Declared in the order they open: the engine, which borrows all the
// others, is deleted first.
struct PoiSearchSource::Owned {
    search::MapReaders readers;
    search::CodePage codePage;
    search::AreaTable areas;
    search::FeatureSetReaders points;
    std::unique_ptr<search::SearchEngine> engine;

    ~Owned() { engine.reset(); }
};

PoiSearchSource::PoiSearchSource() : owned_(std::make_unique<Owned>()) {}

PoiSearchSource::~PoiSearchSource() = default;

std::unique_ptr<PoiSearchSource> PoiSearchSource::Open(MapDb* db, int featureType, RecentSearches* recent) {
    if (db == nullptr) return nullptr;
    std::unique_ptr<PoiSearchSource> source(new PoiSearchSource());
    source->featureType_ = featureType;
    Owned& o = *source->owned_;
    o.readers.Open(db);
    if (!o.readers.placeTable.isOpen() || o.codePage.Open(db, false) != 0 || o.areas.Open(db, &o.codePage) != 0) {
        return nullptr;
    }
    if (!o.points.Open(db, &o.readers.tileIndex, featureType)) return nullptr;

    o.engine = poi_rows::NewEngine(recent);
    search::AddressReaders r;
    r.db = db;
    r.places = &o.readers.placeTable;
    r.names = &o.readers.placeNames;
    r.areas = &o.areas;
    r.postcodes = o.readers.postcodeTable.isOpen() ? &o.readers.postcodeTable : nullptr;
    r.roadNames = &o.readers.roadNames;
    r.linkNames = &o.readers.linkNames;
    r.roads = &o.readers.roads;
    r.linkPlacesA = &o.readers.places;
    r.linkPlacesB = &o.readers.postcodes;
    // The map's own points are the engine's first set; a guide is its
    // guide table.
    if (featureType == 0) r.setA = o.points.Set();
    o.engine->AttachAddressData(r);
    if (featureType != 0) {
        o.engine->AttachFeatureData(db, o.points.Set(), &o.readers.placeTable, &o.readers.placeNames, &o.areas,
                                    r.postcodes, &o.readers.roadNames, &o.readers.linkNames, nullptr,
                                    &o.readers.places);
    }
    // As a point search from the main menu starts: the stored region, or
    // the map's only one.
    o.engine->SelectStartRegion(true, false, 0);
    return source;
}

search::SearchEngine* PoiSearchSource::engine() const { return owned_->engine.get(); }

int PoiSearchSource::SelectCategory(std::string_view keyOrText) {
    search::SearchEngine* e = engine();
    if (e == nullptr || keyOrText.empty()) return -1;
    e->ListPlaces(true, true);
    uint32_t key = 0;
    const auto [end, ec] = std::from_chars(keyOrText.data(), keyOrText.data() + keyOrText.size(), key);
    if (ec == std::errc() && end == keyOrText.data() + keyOrText.size()) {
        return key <= 0xFFFE && e->SelectPlaceKey(static_cast<uint16_t>(key)) == 0 ? 0 : -1;
    }
    // Typed letter by letter, as the place list's keyboard sends them: the
    // match rows then start at the first category that begins with the
    // text.
    const std::u16string typed = Utf8ToUtf16String(keyOrText);
    for (size_t n = 1; n <= typed.size(); ++n) e->MatchPlaceInput(false, typed.data(), static_cast<int>(n));
    return e->SelectPlace(0) == 0 ? 0 : -1;
}

}  // namespace nav
