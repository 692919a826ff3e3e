// Small helpers that every street step shares: street index and name id,
// the texts of street rows, the recent-search key of the selected street
// and the country above a place.
#include <algorithm>

#include "nav/mapdb/link_names.h"
#include "nav/mapdb/link_places.h"
#include "nav/mapdb/road_texts.h"
#include "nav/search/engine/result_view.h"
#include "nav/search/engine/search_engine.h"
#include "nav/userdata/recent_searches.h"

namespace nav::search {

// Looks the name up within the current region only, so the index is good for that region's street
// table. A negative name id or a missing table gives -1.
int32_t SearchEngine::StreetIndexOfName(int32_t nameId) const {
    if (!readers_.roadNames || nameId < 0) return -1;
    return readers_.roadNames->GetStreetIndex(RegionNumber(), static_cast<uint32_t>(nameId));
}

// The reverse of StreetIndexOfName. The table's ids are 64 bits wide, so one above INT32_MAX
// becomes -1 rather than wrapping.
int32_t SearchEngine::NameIdOfStreet(int32_t street) const {
    if (!readers_.roadNames || street < 0) return -1;
    const int64_t id = readers_.roadNames->NameIdOf(static_cast<uint32_t>(street));
    return id < 0 || id > INT32_MAX ? -1 : static_cast<int32_t>(id);
}

std::u16string SearchEngine::RoadName(int64_t id, bool byNumber, int capacity) const {
    if (!readers_.roadNames || id < 0) return {};
    std::u16string out(static_cast<size_t>(kRoadTextMax), u'\0');
    // The capacity passed on is capped at the buffer's own size, whatever the caller asks for; a
    // negative result ends as an empty text.
    const int n = GetRoadNameText(*readers_.roadNames, true, false, byNumber, id, out.data(),
                                  std::min(capacity, kRoadTextMax));
    out.resize(static_cast<size_t>(std::max(n, 0)));
    return out;
}

std::u16string SearchEngine::StreetRowText(int32_t street) const {
    if (!readers_.roadNames || street < 0) return {};
    std::u16string out(static_cast<size_t>(kRoadTextMax), u'\0');
    std::u16string extra(static_cast<size_t>(kRoadTextMax), u'\0');
    int extraCount = 0;
    const int n = GetRoadNameText(*readers_.roadNames, true, false, true, street, out.data(), kRoadTextMax, nullptr,
                                  &extraCount, extra.data());
    out.resize(static_cast<size_t>(std::max(n, 0)));
    // The extra text tells apart streets of one name; it goes in only
    // whole.
    if (extraCount > 0 && static_cast<int>(out.size()) + extraCount + 3 <= 255) {
        // These brackets and the space are the 3 in the test: a 240-unit name takes an extra of 12
        // (255 in all), but not one of 13.
        out += u" <";
        out.append(extra.data(), static_cast<size_t>(extraCount));
        out += u'>';
    }
    return out;
}

RecentItemKey SearchEngine::StreetItemKey() const {
    RecentItemKey key;
    key.itemId = street_.nameId;
    key.itemByte1 = street_.partFlag;
    key.itemByte2 = street_.areaType;
    key.itemValue = street_.areaId;
    return key;
}

// The key is read from street_, so the part fields must be set first, as SelectStreetCity does.
void SearchEngine::RecordStreet() {
    if (store_ && street_.nameId != -1) store_->AddItem(cityKind_, cityId_, StreetItemKey());
}

int32_t SearchEngine::TopPlaceOf(int32_t place) {
    if (!readers_.places || place < 0) return -1;
    // The bound ends the walk if the parents form a cycle; a place without a parent is its own
    // top.
    for (uint32_t steps = 0; steps <= readers_.places->placeCount(); ++steps) {
        const int32_t up = readers_.places->GetParent(place);
        if (up < 0) break;
        place = up;
    }
    return place;
}

uint16_t SearchEngine::CountryOfPlace(int32_t place) { return CodeOfPlace(TopPlaceOf(place)); }

ResultView* SearchEngine::OpenStreetDetailList() {
    ResultView* view = Top();
    if (!view) return nullptr;
    WriteField(0, RoadName(street_.nameId, false));
    view->ClearList(1);
    // Redrawing stays off while the caller adds and sorts rows; the caller must turn it on again.
    view->SetRedraw(1, false);
    view->SetChildColours(1, colours_[0], colours_[1], colours_[2], colours_[3], colours_[4]);
    return view;
}

}  // namespace nav::search
