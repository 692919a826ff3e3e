// The city step: the short list of recent and first cities, the full list
// and the type-ahead list, selecting a city (or any city by name), and the
// parts of a city whose name several areas share.
#include <algorithm>
#include <array>

#include "nav/mapdb/link_places.h"
#include "nav/search/area_table.h"
#include "nav/search/code_page.h"
#include "nav/search/engine/city_lister.h"
#include "nav/search/engine/result_view.h"
#include "nav/search/engine/search_engine.h"
#include "nav/search/fold.h"
#include "nav/search/name_table.h"
#include "nav/userdata/recent_searches.h"

namespace nav::search {
namespace {

// Results asked of each kind filter: full list, type-ahead list.
constexpr int kFullPerFilter = 100;
constexpr int kShortPerFilter = 32;
// Only positions 0 to 2 of the recent cities are asked for, even when the list has room for more
// rows.
constexpr int kRecentCities = 3;

using CityIds = std::array<int32_t, CityLister::kRows>;

// The view points into the caller's buffer, so it is valid only as long as that buffer. A null
// text or a length of zero or less gives an empty view.
std::u16string_view Typed(const char16_t* text, int length) {
    if (!text || length <= 0) return {};
    return std::u16string_view(text, static_cast<size_t>(length));
}

}  // namespace

// Drops everything that is not a search letter and returns how many are left, so a text that is
// not empty can still give 0. Callers test this count, not the text length, before they search.
int SearchEngine::TypedLetters(const char16_t* text, int length, std::vector<CodedChar>* out) const {
    out->clear();
    for (char16_t c : Typed(text, length)) {
        if (!IsSearchLetter(c)) continue;
        CodedChar cc;
        cc.ch = c;
        out->push_back(cc);
    }
    return static_cast<int>(out->size());
}

// Appends to ids after the first count entries and returns the new count; ids needs room for limit
// entries. Filter 1 is exhausted before filter 2, so its matches come first and can use up the
// limit. Without an open area table, names or letters the count comes back unchanged.
int SearchEngine::CollectMatches(const std::vector<CodedChar>& typed, int perFilter, int limit, int32_t* ids,
                                 int count) {
    AreaTable* areas = readers_.areas;
    if (!areas || !areas->isOpen() || !readers_.names || typed.empty()) return count;
    // The search runs in the region's trie, with the region's row of the
    // character table.
    areas->SelectRegion((region_ & kNoRegionChosen) ? AreaTable::kAllRegions : region_);
    std::vector<uint32_t> found(static_cast<size_t>(perFilter) + 1);
    for (int filter = 1; filter <= 2 && count < limit; ++filter) {
        const int n = areas->SearchAreas(*readers_.names, filter, static_cast<int>(typed.size()), typed.data(),
                                         perFilter, found.data());
        for (int k = 0; k < n && count < limit; ++k) {
            const auto id = static_cast<int32_t>(found[static_cast<size_t>(k)]);
            // A name with several words starting with the text is found
            // once for each: one row is enough.
            if (std::find(ids, ids + count, id) != ids + count) continue;
            // AcceptCity is given the ids taken so far and 0 means take this one, so the outcome
            // can depend on the order of the results.
            if (cities_->AcceptCity(ids, count, found[static_cast<size_t>(k)]) == 0) ids[count++] = id;
        }
    }
    return count;
}

// Writes the recent cities straight into the view and returns the number of rows used. It still
// counts them when there is no view, so that the callers' row numbers stay the same.
int SearchEngine::AddRecentCities(ResultView* view, int child, int limit, int32_t* ids) {
    int count = 0;
    const bool noRegion = (region_ & kNoRegionChosen) != 0;
    for (int i = 0; i < kRecentCities && count < limit;) {
        CityLister::RecentCity recent;
        const int at = cities_->GetRecentCity(false, i, noRegion, region_ & 0x7F, count, &recent);
        if (at < 0) break;
        if (view) {
            view->SetChildText(child, recent.name.data(), static_cast<int32_t>(recent.name.size()), nullptr);
            view->SetRowSubText(child, view->GetRowCount(child) - 1, recent.qualifier.data(),
                                static_cast<int32_t>(recent.qualifier.size()));
        }
        // The -1 holds the place of a row whose text is already written, keeping the index in ids
        // equal to the row number.
        ids[count++] = -1;
        // The lister may skip positions, so the scan goes on after the one it found: asked from 0
        // and answered with 1, the next call asks from 2.
        i = at + 1;
    }
    return count;
}

// Fills the short list, child 0, with recent cities and then the region's areas in table order
// until kShortRows is reached. The region has to be selected first, because GetRegionRange takes
// no region of its own.
void SearchEngine::ListCities() {
    AreaTable* areas = readers_.areas;
    if (areas && areas->isOpen()) areas->SelectRegion((region_ & kNoRegionChosen) ? AreaTable::kAllRegions : region_);
    ResultView* view = Top();
    if (view) {
        view->ClearList(0);
        view->SetRedraw(0, false);
        view->SetChildColours(0, colours_[1], colours_[1], colours_[1], colours_[3], colours_[4]);
    }
    cities_->ClearRows(0);
    CityIds ids;
    ids.fill(-1);
    int n = AddRecentCities(view, 0, kShortRows, ids.data());
    if (n < kShortRows && areas && areas->isOpen()) {
        uint32_t first = 0, count = 0;
        areas->GetRegionRange(&first, &count);
        // Comparing the distance from first avoids computing first + count, which could wrap. With
        // first 10 and count 3 it visits 10, 11 and 12; a count of 0 visits nothing.
        for (uint32_t pos = first; pos - first < count && n < kShortRows; ++pos) {
            const int64_t e = areas->GetEntryAt(pos);
            // A negative entry must be skipped before the cast, which would turn it into a large
            // unsigned id.
            if (e < 0) continue;
            if (cities_->AcceptCity(ids.data(), n, static_cast<uint32_t>(e)) == 0) ids[n++] = static_cast<int32_t>(e);
        }
    }
    cities_->WriteRows(view, 0, ids.data(), n, u"");
    if (view) view->SetRedraw(0, true);
    cities_->ClearRows(n);
}

// Fills the full list, child 1: matches when there is text, otherwise the recent cities followed
// by the region's areas.
void SearchEngine::ListCitiesMatching(const char16_t* text, int length) {
    AreaTable* areas = readers_.areas;
    if (areas && areas->isOpen()) areas->SelectRegion((region_ & kNoRegionChosen) ? AreaTable::kAllRegions : region_);
    ResultView* view = Top();
    if (view) {
        view->ClearList(1);
        view->SetRedraw(1, false);
    }
    cities_->ClearRows(0);
    // Up to kMaxRows ids are written here, so CityLister::kRows must not be smaller than that.
    CityIds ids;
    ids.fill(-1);
    int n = 0;
    const std::u16string_view typed = Typed(text, length);
    if (!typed.empty()) {
        // A text without search letters finds nothing.
        std::vector<CodedChar> letters;
        if (TypedLetters(text, length, &letters) > 0) n = CollectMatches(letters, kFullPerFilter, kMaxRows, ids.data(), 0);
    } else {
        if (view) view->SetChildColours(1, colours_[1], colours_[1], colours_[1], colours_[3], colours_[4]);
        n = AddRecentCities(view, 1, kRecentCities, ids.data());
        if (areas && areas->isOpen()) {
            uint32_t first = 0, count = 0;
            areas->GetRegionRange(&first, &count);
            for (uint32_t pos = first; pos - first < count && n < kMaxRows; ++pos) {
                const int64_t e = areas->GetEntryAt(pos);
                if (e < 0) continue;
                if (cities_->AcceptCity(ids.data(), n, static_cast<uint32_t>(e)) == 0) {
                    ids[n++] = static_cast<int32_t>(e);
                }
            }
        }
    }
    cities_->WriteRows(view, 1, ids.data(), n, typed);
    if (view) view->SetRedraw(1, true);
    cities_->ClearRows(n);
}

// With listFirst an empty text brings back the short list; without it the list is emptied. A text
// of only non-letters also leaves the list empty, since the first test looks at the raw text.
void SearchEngine::MatchCityInput(bool listFirst, const char16_t* text, int length) {
    if (listFirst && Typed(text, length).empty()) {
        ListCities();
        return;
    }
    CityIds ids;
    ids.fill(-1);
    int n = 0;
    std::vector<CodedChar> letters;
    if (TypedLetters(text, length, &letters) > 0) n = CollectMatches(letters, kShortPerFilter, kShortRows, ids.data(), 0);
    ResultView* view = Top();
    if (view) view->ClearList(0);
    cities_->ClearRows(0);
    cities_->WriteRows(view, 0, ids.data(), n, Typed(text, length));
    cities_->ClearRows(n);
}

// A row the lister does not know returns -1 before anything is changed, so the earlier selection
// stays.
int SearchEngine::SelectCity(int row, const char16_t* text, int length) {
    uint8_t kind = 0;
    int32_t id = -1;
    if (cities_->GetRow(row, &kind, &id) != 0) return -1;
    cityKind_ = kind;
    cityPartChosen_ = false;
    cityId_ = id;
    if (region_ & kNoRegionChosen) {
        uint8_t r = kNoRegion;
        cities_->GetCityRegion(static_cast<uint32_t>(id), &r);
        // The flag is kept beside the city's region, so later city searches still cover all
        // regions.
        region_ = r | kNoRegionChosen;
    }
    const std::u16string_view shown = Typed(text, length);
    cityText_.assign(shown.substr(0, std::min<size_t>(shown.size(), kMaxText)));
    if (store_) store_->TouchPlace(kind, 0, id);
    return 0;
}

// Both outputs are optional and are written even when the result is -1 for no city id.
int SearchEngine::GetSelectedCity(uint8_t* kind, int32_t* id) {
    if (kind) *kind = cityKind_;
    if (id) *id = cityId_;
    return cityId_ == -1 ? -1 : 0;
}

// Keeps just the text: with the id at -1, GetSelectedCity reports -1 and ShowCityParts returns at
// once.
int SearchEngine::SelectCityByName(const char16_t* text, int length) {
    cityKind_ = 0;
    cityPartChosen_ = false;
    cityId_ = -1;
    const std::u16string_view shown = Typed(text, length);
    cityText_.assign(shown.substr(0, std::min<size_t>(shown.size(), kMaxText)));
    if (store_) store_->TouchPlace(0, 1, -1);
    return ResetStreet();
}

CityLister* SearchEngine::GetCityList() { return cities_.get(); }

// Also prepares areaList_: a name with a single area leaves that area as the only entry. When the
// answer is true the list is left alone, and ShowCityParts fills it.
bool SearchEngine::CityHasParts() {
    if (cityKind_ != 1 && cityId_ != -1) {
        std::vector<uint32_t> refs;
        const int n = readers_.areas ? readers_.areas->ListSameName(static_cast<uint32_t>(cityId_), &refs) : -1;
        if (n > 1) return true;
        if (n <= 0 || refs.empty()) return false;
        areaList_.assign(1, refs[0]);
        return false;
    }
    areaList_.assign(1, static_cast<uint32_t>(cityId_));
    return false;
}

// Lists the areas sharing the city's name and leaves areaList_ in row order, which SelectCityPart
// relies on.
void SearchEngine::ShowCityParts() {
    if (cityKind_ == 1 || cityId_ == -1) return;
    areaList_.clear();
    AreaTable* areas = readers_.areas;
    if (areas && areas->ListSameName(static_cast<uint32_t>(cityId_), &areaList_) < 0) areaList_.clear();
    const size_t n = areaList_.size();
    std::vector<int32_t> places(n, -1);
    std::vector<int32_t> keys(n, -1);
    for (size_t k = 0; k < n; ++k) {
        uint32_t index = 0;
        uint8_t kind = 0;
        // The table needs no null check here: without it areaList_ is empty and the loop does not
        // run. An area without a place keeps -1.
        if (areas->GetPlaces(areaList_[k], &index, &kind, 1) >= 1) places[k] = static_cast<int32_t>(index);
        if (readers_.places) keys[k] = readers_.places->GetOptionalB(places[k]);
    }
    // Descending by key; at most n passes.
    for (size_t pass = 0; pass < n; ++pass) {
        bool swapped = false;
        for (size_t j = 0; j + 1 < n; ++j) {
            // Keys 2, 7, 5 become 7, 5, 2 in one pass, and the next pass ends the loop. Equal keys
            // swap too, so with ties the limit on passes is what stops it. All three arrays must
            // move together.
            if (keys[j + 1] >= keys[j]) {
                std::swap(keys[j], keys[j + 1]);
                std::swap(places[j], places[j + 1]);
                std::swap(areaList_[j], areaList_[j + 1]);
                swapped = true;
            }
        }
        if (!swapped) break;
    }
    ResultView* view = Top();
    if (!view) return;
    view->ClearList(0);
    view->SetRedraw(0, false);
    view->SetChildColours(0, colours_[0], colours_[1], colours_[2], colours_[3], colours_[4]);
    for (size_t k = 0; k < n; ++k) {
        std::u16string name;
        if (readers_.names && places[k] >= 0) {
            readers_.names->ReadName(static_cast<uint32_t>(places[k]), language_, kMaxText, &name);
        }
        // A row is added even when the name is empty, otherwise later rows would no longer match
        // areaList_.
        view->SetChildText(0, name.data(), static_cast<int32_t>(name.size()), nullptr);
        // The first row, with the highest key, shows its name alone; the others add their parent's
        // name to tell them apart.
        if (k == 0 || !readers_.names || !readers_.places) continue;
        const int32_t parent = readers_.places->GetOptionalA(places[k]);
        std::u16string sub;
        if (parent >= 0) readers_.names->ReadName(static_cast<uint32_t>(parent), language_, kMaxText, &sub);
        view->SetRowSubText(0, view->GetRowCount(0) - 1, sub.data(), static_cast<int32_t>(sub.size()));
    }
    view->SetRedraw(0, true);
}

// Narrows areaList_ to the chosen area, so afterwards only row 0 is accepted until the list is
// filled again.
int SearchEngine::SelectCityPart(int row) {
    if (row < 0 || static_cast<size_t>(row) >= areaList_.size()) return -1;
    const uint32_t part = areaList_[static_cast<size_t>(row)];
    areaList_.assign(1, part);
    cityPartChosen_ = true;
    return 0;
}

// The city itself stays selected; only the choice among its parts is dropped.
void SearchEngine::ResetCityPart() {
    areaList_.clear();
    cityPartChosen_ = false;
}

}  // namespace nav::search
