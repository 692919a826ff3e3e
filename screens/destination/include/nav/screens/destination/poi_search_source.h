// The search engine and the map readers of one point source, for a page
// that is opened without an opener's engine (the program's script opens
// the nearby-objects page and the guide lists this way). The page that
// adopts the source keeps it until the page itself goes, so the engine
// outlives every use the page makes of it.
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace nav {

class MapDb;
class RecentSearches;

namespace search {
class SearchEngine;
}  // namespace search

class PoiSearchSource {
public:
    // featureType 0: the map's points of interest; 2, 3, 5, 6 or 7 a
    // guide. Null when the map has no such points (or no search data).
    static std::unique_ptr<PoiSearchSource> Open(MapDb* db, int featureType, RecentSearches* recent);
    ~PoiSearchSource();
    PoiSearchSource(const PoiSearchSource&) = delete;
    PoiSearchSource& operator=(const PoiSearchSource&) = delete;

    search::SearchEngine* engine() const;
    int featureType() const { return featureType_; }
    // Chooses a category of the points by its key (digits) or by its text
    // as typed (the first listed category that begins with it; an equal
    // one sorts first). 0, or -1 when none matches.
    int SelectCategory(std::string_view keyOrText);

private:
    struct Owned;
    PoiSearchSource();

    std::unique_ptr<Owned> owned_;
    int featureType_ = 0;
};

}  // namespace nav
