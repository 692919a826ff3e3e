/*
 * Turns a city index into the texts a result row shows, finds the region the city lies in, and
 * decides whether it may join a list. Attach has to supply the tables first, since the look-ups
 * fail without them. GetCityTexts is the hub: recent cities, the acceptance test and row writing
 * take name and qualifier from it. GetRecentCity and WriteRows also record kind and id in the
 * shared row table, from which GetRow later answers.
 */
#include "nav/search/engine/city_lister.h"

#include <algorithm>

#include "nav/core/bit_set.h"
#include "nav/mapdb/link_places.h"
#include "nav/mapdb/road_texts.h"
#include "nav/search/area_table.h"
#include "nav/search/engine/result_view.h"
#include "nav/search/highlight.h"
#include "nav/search/name_table.h"
#include "nav/text/text.h"
#include "nav/text/text_table.h"
#include "nav/userdata/recent_searches.h"

namespace nav::search {
namespace {

// Place words: bits 28-31 kind, 0-23 index.
constexpr uint8_t kPlaceKind = 0;
// A place's 16-bit value: bit 5 marks names whose class-3 variant needs
// its qualifier, bit 6 a place that qualifies the cities below it.
constexpr uint16_t kClass3Qualified = 0x20;
constexpr uint16_t kQualifyingPlace = 0x40;
// Country codes whose cities are qualified by their state's abbreviation.
constexpr uint16_t kCountryUs = 840;
constexpr uint16_t kCountryCa = 124;
// The qualifier's frame: space, bracket, text, bracket.
constexpr int kQualifierFrame = 4;

// The frame is two characters in front and one behind: CA becomes a space followed by (CA) or
// [CA]. AcceptCity cuts the text out again by these widths, so both must change together.
std::u16string Framed(const std::u16string& inner, bool square) {
    std::u16string q = square ? u" [" : u" (";
    q += inner;
    q += square ? u']' : u')';
    return q;
}

void FoldForDisplay(std::u16string* text) {
    if (!text->empty()) FoldRoadName(text->data(), text->size(), false);
}

}  // namespace

// The engine's language is not kept: each city's qualifier is read in the
// language of that city's own name.
void CityLister::Init(const std::array<uint32_t, 5>& colours) {
    colours_ = colours;
    ClearRows(0);
}

// The tables are borrowed, not owned, and have to outlive their use here.
void CityLister::Attach(PlaceTable* places, NameTable* names, AreaTable* areas) {
    places_ = places;
    names_ = names;
    areas_ = areas;
}

// An empty row returns -1 like a row out of range, but still writes its kind and id; out of range
// leaves the outputs untouched.
int CityLister::GetRow(int row, uint8_t* kind, int32_t* id) const {
    if (row < 0 || row >= kRows) return -1;
    const Row& r = rows_[static_cast<size_t>(row)];
    if (kind) *kind = r.kind;
    if (id) *id = r.id;
    return r.id == -1 ? -1 : 0;
}

void CityLister::SetRow(int row, uint8_t kind, int32_t id) {
    if (row < 0 || row >= kRows) return;
    rows_[static_cast<size_t>(row)] = {kind, id};
}

void CityLister::ClearRows(int first) {
    for (int r = std::max(first, 0); r < kRows; ++r) rows_[static_cast<size_t>(r)] = {};
}

int CityLister::FirstPlace(uint32_t city, uint32_t* place, uint8_t* kind) {
    if (!areas_) return -1;
    AreaTable::Area a;
    if (areas_->GetAreaEntry(city, &a) != 0) return -1;
    uint32_t index = 0;
    uint8_t k = 0;
    if (areas_->GetPlaces(a.reference, &index, &k, 1) < 1) return -1;
    *place = index;
    *kind = k;
    return 0;
}

// Returns 0 with an empty qualifier when there is nothing to add to the name, and -1 when the
// tables, the area or its first place cannot be read. The name may already be filled on -1, so
// callers must go by the return value.
int CityLister::GetCityTexts(uint32_t city, std::u16string* name, std::u16string* qualifier) {
    name->clear();
    qualifier->clear();
    if (!areas_ || !names_ || !places_) return -1;
    AreaTable::Area a;
    if (areas_->GetAreaEntry(city, &a) != 0) return -1;
    uint32_t first = 0;
    const int length = std::min(names_->GetTextRange(a.text, &first), kMaxText);
    std::u16string second(kMaxText, u'\0');
    int secondLength = 0;
    if (length > 0) {
        name->resize(static_cast<size_t>(length));
        name->resize(static_cast<size_t>(
            std::max(0, names_->ReadText(first, a.slot, length, name->data(), &secondLength, second.data()))));
    }
    FoldForDisplay(name);
    secondLength = std::clamp(secondLength, 0, kMaxText);
    // The 3 stands for the added space and two angle brackets: a name of 10 and a second text of 5
    // make 18 characters. A pair that would reach kMaxText shows the name alone.
    if (secondLength > 0 && static_cast<int>(name->size()) + secondLength + 3 < kMaxText) {
        *name += u" <";
        name->append(second.data(), static_cast<size_t>(secondLength));
        *name += u'>';
    }

    uint32_t f = 0;
    uint8_t k = 0;
    if (FirstPlace(city, &f, &k) != 0) return -1;
    const int32_t place = static_cast<int32_t>(f);
    int slot = 0;
    const bool class3 = k == kPlaceKind && names_->IsVariantClass3(a.text, f, &slot) == 1;

    // The qualifying place: the city's own place for a class-3 name, else
    // the nearest ancestor marked as qualifying; without one, the direct
    // parent. The walk is bounded by the place count (a damaged table's
    // parents may form a cycle).
    int32_t h = place;
    int32_t g = places_->GetValue32(place);
    if (!class3) {
        const int32_t parent = places_->GetParent(place);
        h = parent;
        g = places_->GetValue32(h);
        bool found = false;
        for (uint32_t steps = 0; h != -1 && steps <= places_->placeCount(); ++steps) {
            if (places_->GetValue16(g, nullptr) & kQualifyingPlace) {
                // A marked ancestor without a parent of its own does not count: the walk stops
                // there and the direct parent qualifies the city instead.
                found = places_->GetParent(h) != -1;
                break;
            }
            h = places_->GetParent(h);
            g = places_->GetValue32(h);
        }
        if (!found) {
            h = parent;
            g = places_->GetValue32(h);
        }
    }
    if (h == -1 || g < 0) return 0;

    // The qualifier speaks the language the city's name is written in, not
    // the user's: a row reads in one language on a map of several.
    const int nameLanguage = names_->LanguageOfSlot(a.slot);
    const uint16_t code = places_->CountryCode(GetTopPlace(*places_, place));
    std::u16string text;
    uint32_t textFirst = 0;
    int found = 0;
    if (code == kCountryUs || code == kCountryCa) {
        found = names_->ReadVariantText(static_cast<uint32_t>(g), 1, nameLanguage, kMaxText, &text, nullptr,
                                        &textFirst);
        if (text.empty()) found = 0;
    }
    if (!found) {
        found = names_->ReadVariantText(static_cast<uint32_t>(g), 0, nameLanguage, kMaxText, &text, nullptr,
                                        &textFirst);
        FoldForDisplay(&text);
    }
    if (!found || text.empty()) return 0;
    if (static_cast<int>(text.size()) > kMaxText - kQualifierFrame) return 0;
    // Equal start positions mean the qualifier would be the very text of the city's name. A
    // class-3 name is exempt, because its qualifier comes from the city's own place.
    if (!class3 && textFirst == first) return 0;
    *qualifier = Framed(text, class3);
    return 0;
}

// Gives 255 when no region holds the place or a table is absent; for that reason lists from number
// 255 on are not searched.
uint8_t CityLister::RegionOfPlace(uint32_t place) {
    if (!areas_ || !places_) return 255;
    std::vector<std::vector<uint32_t>> lists;
    areas_->ReadRegionLists(&lists);
    // The place itself, then each ancestor up to the top.
    std::vector<uint32_t> chain;
    int32_t x = static_cast<int32_t>(place);
    for (uint32_t steps = 0; x >= 0 && steps <= places_->placeCount() + 1; ++steps) {
        chain.push_back(static_cast<uint32_t>(x));
        const int32_t parent = places_->GetParent(places_->GetIndirect(x));
        if (parent < 0) break;
        x = places_->GetValue32(parent);
    }
    // The lowest region number wins, not the nearest ancestor: for the chain 12, 7, 1 with 1 in
    // list 0 and 12 in list 3 the result is 0.
    for (size_t r = 0; r < lists.size() && r < 255; ++r) {
        for (uint32_t p : chain) {
            if (std::find(lists[r].begin(), lists[r].end(), p) != lists[r].end()) return static_cast<uint8_t>(r);
        }
    }
    return 255;
}

int CityLister::GetCityRegion(uint32_t city, uint8_t* region) {
    *region = 255;
    uint32_t p = 0;
    uint8_t k = 0;
    if (!places_ || FirstPlace(city, &p, &k) != 0) return -1;
    // A place of kind 2 stands on its base place.
    if (k == 2) {
        // The low five bits give the sort and bits 8 to 11 the distance back: value 0x0315 is sort
        // 21 with distance 3, so place 100 becomes 97. The test against p keeps the unsigned
        // subtraction from wrapping.
        const uint16_t v = places_->GetValue16(static_cast<int32_t>(p), nullptr);
        const uint16_t sort = v & 0x1F;
        const uint32_t back = (v >> 8) & 0xF;
        if ((sort == 21 || sort == 22) && back <= p) p -= back;
    }
    *region = RegionOfPlace(p);
    return 0;
}

// Searches the store upwards from start and returns the index of the entry it took, so a caller
// goes on from that index plus one. On -1 neither out nor the row table has changed.
int CityLister::GetRecentCity(bool skipAny, int start, bool noRegion, uint8_t region, int row, RecentCity* out) {
    if (!store_) return -1;
    for (int i = std::max(start, 0); i < RecentSearches::kPlaceCount; ++i) {
        uint8_t kind = 0, flag = 0;
        int32_t id = -1;
        if (!store_->GetPlace(i, &kind, &flag, &id)) return -1;
        RecentCity found;
        found.kind = kind;
        found.id = id;
        found.index = i;
        // This entry names no single city: its text comes from GetSearchTextA and the region test
        // does not apply to it.
        if (flag != 0 && id == -1) {
            if (skipAny) return -1;
            const char* any = GetSearchTextA();
            found.name = Utf8ToUtf16String(any ? any : "");
        } else {
            if (id < 0 || GetCityTexts(static_cast<uint32_t>(id), &found.name, &found.qualifier) != 0) continue;
            if (!noRegion) {
                uint8_t r = 255;
                if (!areas_ || region >= areas_->regionCount()) continue;
                if (GetCityRegion(static_cast<uint32_t>(id), &r) != 0 || r != region) continue;
            }
        }
        SetRow(row, found.kind, found.id);
        *out = std::move(found);
        return i;
    }
    return -1;
}

// Returns 0 if the city may join the cities in ids, else -1. Names are compared only when a place
// of the city carries the class-3 mark; others pass without their texts being read.
int CityLister::AcceptCity(const int32_t* ids, int count, uint32_t city) {
    if (!areas_ || !names_ || !places_) return -1;
    AreaTable::Area a;
    if (areas_->GetAreaEntry(city, &a) != 0) return -1;
    const int n = areas_->GetPlaceCount(a.reference);
    if (n <= 0) return -1;
    std::vector<uint32_t> indexes(static_cast<size_t>(n) + 1);
    std::vector<uint8_t> kinds(static_cast<size_t>(n) + 1);
    const int got = areas_->GetPlaces(a.reference, indexes.data(), kinds.data(), n);
    if (got <= 0) return -1;
    std::u16string name, qualifier;
    bool textsRead = false;
    for (int j = 0; j < got && j < n; ++j) {
        if (kinds[static_cast<size_t>(j)] != kPlaceKind) continue;
        const int32_t p = static_cast<int32_t>(indexes[static_cast<size_t>(j)]);
        if (!(places_->GetValue16(p, nullptr) & kClass3Qualified)) continue;
        int slot = 0;
        if (names_->IsVariantClass3(a.text, static_cast<uint32_t>(p), &slot) == 0) continue;
        if (!textsRead) {
            if (GetCityTexts(city, &name, &qualifier) != 0) return -1;
            textsRead = true;
        }
        // A qualifier that only repeats the name tells nothing apart.
        if (qualifier.size() >= 3 && qualifier.compare(2, qualifier.size() - 3, name) == 0) return -1;
        for (int i = 0; i < count; ++i) {
            if (ids[i] == -1) continue;
            std::u16string otherName, otherQualifier;
            if (GetCityTexts(static_cast<uint32_t>(ids[i]), &otherName, &otherQualifier) != 0) continue;
            if (otherName == name && otherQualifier == qualifier) return -1;
        }
    }
    return 0;
}

void CityLister::WriteRows(ResultView* view, int child, const int32_t* ids, int count, std::u16string_view typed) {
    if (!view) return;
    view->SetChildColours(child, colours_[0], colours_[1], colours_[2], colours_[3], colours_[4]);
    for (int i = 0; i < count && i < kRows; ++i) {
        if (ids[i] == -1) continue;
        std::u16string name, qualifier;
        if (GetCityTexts(static_cast<uint32_t>(ids[i]), &name, &qualifier) != 0) continue;
        // A refused row must be skipped here: the last row would otherwise be an older one, and it
        // would get this city's qualifier and highlight.
        if (view->SetChildText(child, name.data(), static_cast<int32_t>(name.size()), nullptr) != 0) continue;
        const int32_t row = view->GetRowCount(child) - 1;
        view->SetRowSubText(child, row, qualifier.data(), static_cast<int32_t>(qualifier.size()));
        BitSet mask;
        HighlightTypedText(typed, name, &mask);
        view->SetRowHighlight(child, row, mask);
        SetRow(i, 0, ids[i]);
    }
}

}  // namespace nav::search
