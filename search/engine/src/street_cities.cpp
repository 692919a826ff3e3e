// The street detail lists: street cities and street parts.
//
// A street name that stands for several streets of the city is offered
// once per district (or postcode area) in the street-city list, and a
// street that runs through several top places once per place in the
// street-part list. Picking a row narrows the street's links to that row's
// group and chooses the street's position again.
#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "nav/mapdb/link_places.h"
#include "nav/search/area_table.h"
#include "nav/search/engine/result_view.h"
#include "nav/search/engine/search_engine.h"
#include "nav/search/name_table.h"
#include "nav/search/postcode_table.h"
#include "link_sides.h"
#include "nav/text/text.h"

namespace nav::search {

namespace {

constexpr uint16_t kScFirstSide = link_sides::kFirst;
constexpr uint16_t kScSecondSide = link_sides::kSecond;
constexpr uint16_t kScBothSides = link_sides::kBoth;
// Place entries read per link; a link with more is passed over.
constexpr int kScMaxEntries = 64;
constexpr uint16_t kScCountryGb = 826;
constexpr uint16_t kScCountryUs = 840;
// Bit of a name entry's 16-bit value: the entry is a top place.
constexpr uint16_t kScTopPlace = 0x20;

// The place entries of a link in layer A (first- and second-side place of
// each): their number, 0 when the tile does not load or the link has none.
int ScPlaceEntries(LinkPlaceLayer& layer, const LinkRef& link, std::array<int32_t, kScMaxEntries>* first,
                   std::array<int32_t, kScMaxEntries>* second) {
    if (layer.LoadTile(link) != 0) return 0;
    const int n = layer.GetPlacesEx(link.index(), first->data(), second->data(), kScMaxEntries);
    return std::max(n, 0);
}

// A place qualifies as a district of its own when the byte of its indirect
// entry has bit 3 set and bit 4 clear.
bool ScQualifies(PlaceTable& places, int32_t value) {
    if (value < 0) return false;
    uint8_t b = 0;
    places.GetByte(places.GetIndirect(value), &b);
    return (b & 0x08) != 0 && (b & 0x10) == 0;
}

}  // namespace

void SearchEngine::ShowStreetCities() {
    streetCities_.clear();
    streetCityRows_.clear();
    PlaceTable* places = readers_.places;
    LinkPlaceLayer* layerA = readers_.linkPlacesA;
    if (!places || !layerA) return;

    // The country of the city's first area decides how its links are told
    // apart; the whole region has none.
    uint16_t country = 0xFFFF;
    if (readers_.areas && !areaList_.empty() && areaList_.front() != 0xFFFFFFFFu) {
        uint32_t index = 0;
        uint8_t kind = 0;
        if (readers_.areas->GetPlaces(areaList_.front(), &index, &kind, 1) >= 1) {
            country = CountryOfPlace(static_cast<int32_t>(index));
        }
    }

    // Groups are told apart by (place, postcode): a postcode group has no
    // place. The link's sides in the group are OR-ed when it comes again.
    auto add = [this](int32_t place, int32_t postcode, uint8_t areaType, int32_t areaId, const LinkRef& link,
                      uint16_t sides) {
        auto group = std::find_if(streetCities_.begin(), streetCities_.end(), [&](const LinkGroup& g) {
            return g.place == place && g.postcode == postcode;
        });
        if (group == streetCities_.end()) {
            LinkGroup g;
            g.place = place;
            g.postcode = postcode;
            g.areaType = areaType;
            g.areaId = areaId;
            g.links.push_back(link_sides::WithSides(link, sides));
            streetCities_.push_back(std::move(g));
            return;
        }
        for (LinkRef& held : group->links) {
            if (link_sides::SameLink(held, link)) {
                held.word = static_cast<uint16_t>(held.word | sides);
                return;
            }
        }
        group->links.push_back(link_sides::WithSides(link, sides));
    };

    std::array<int32_t, kScMaxEntries> first{}, second{};
    for (const LinkRef& link : streetLinks_) {
        const int n = ScPlaceEntries(*layerA, link, &first, &second);
        if (n == 0) continue;
        const uint16_t direction = link.direction();
        const bool firstSide = (direction & kScFirstSide) != 0;
        const bool bothSides = direction == kScBothSides;

        if (country == kScCountryUs) {
            for (int e = 0; e < n; ++e) {
                const int32_t f = first[static_cast<size_t>(e)];
                const int32_t s = second[static_cast<size_t>(e)];
                // An entry without a place on either side tells nothing.
                if (f < 0 && s < 0) continue;
                const uint16_t sides = f >= 0 && s >= 0 ? kScBothSides : f >= 0 ? kScFirstSide : kScSecondSide;
                const int32_t place = f >= 0 ? f : s;
                const uint16_t kept = direction & sides;
                if (kept != 0) add(place, -1, 2, place, link, kept);
            }
            continue;
        }

        if (country == kScCountryGb) {
            if (!readers_.linkPlacesB || readers_.linkPlacesB->LoadTile(link) != 0) continue;
            int32_t codeFirst = -1, codeSecond = -1;
            readers_.linkPlacesB->GetPlaces(link.index(), &codeFirst, &codeSecond);
            if (codeFirst < 0 && codeSecond < 0) continue;
            // A qualifying district takes the link, else its postcode area
            // does: the sides that were used.
            auto group = [&](int32_t place, uint16_t placeSides, int32_t code, uint16_t codeSides) -> uint16_t {
                const int32_t v = place >= 0 ? places->GetValue32(place) : -1;
                if (v >= 0 && ScQualifies(*places, v)) {
                    add(v, -1, 0, v, link, placeSides);
                    return placeSides;
                }
                if (code < 0) return 0;
                add(-1, code, 1, code, link, codeSides);
                return codeSides;
            };
            for (int e = 0; e < n; ++e) {
                const int32_t f = first[static_cast<size_t>(e)];
                const int32_t s = second[static_cast<size_t>(e)];
                uint16_t used = 0;
                if (firstSide) {
                    used = group(f, f == s ? kScBothSides : kScFirstSide, codeFirst,
                                 codeFirst == codeSecond ? kScBothSides : kScFirstSide);
                } else {
                    used = group(s, kScSecondSide, codeSecond, kScSecondSide);
                }
                if (bothSides && used != kScBothSides) group(s, kScSecondSide, codeSecond, kScSecondSide);
            }
            continue;
        }

        // Every other country, and none: the district on each side.
        for (int e = 0; e < n; ++e) {
            const int32_t f = first[static_cast<size_t>(e)];
            const int32_t s = second[static_cast<size_t>(e)];
            const int32_t place = firstSide ? f : s;
            const uint16_t sides = firstSide ? (f == s ? kScBothSides : kScFirstSide) : kScSecondSide;
            const int32_t v = place >= 0 ? places->GetValue32(place) : -1;
            if (v >= 0) add(v, -1, 0, v, link, sides);
            if (bothSides && sides != kScBothSides && s >= 0) {
                const int32_t w = places->GetValue32(s);
                if (w >= 0) add(w, -1, 0, w, link, kScSecondSide);
            }
        }
    }

    // Row texts, then the rows sorted by them (code units; the shorter
    // first on a tie).
    std::vector<std::u16string> texts;
    texts.reserve(streetCities_.size());
    for (size_t g = 0; g < streetCities_.size(); ++g) {
        const LinkGroup& group = streetCities_[g];
        std::u16string text;
        if (group.areaType == 1) {
            if (readers_.postcodes && group.areaId >= 0) {
                std::array<char16_t, PostcodeTable::kMaxCodeText> buffer{};
                const int n = readers_.postcodes->GetNumberedCodeText(static_cast<uint32_t>(group.areaId),
                                                                      PostcodeTable::kMaxCodeText, buffer.data());
                text.assign(buffer.data(), static_cast<size_t>(std::clamp(n, 0, PostcodeTable::kMaxCodeText)));
            }
        } else if (readers_.names && group.areaId >= 0) {
            readers_.names->ReadName(static_cast<uint32_t>(group.areaId), language_, kMaxText, &text);
        }
        texts.push_back(std::move(text));
        streetCityRows_.push_back(static_cast<int32_t>(g));
    }

    ResultView* view = OpenStreetDetailList();
    if (view) {
        for (const std::u16string& text : texts) {
            view->SetChildText(1, text.data(), static_cast<int32_t>(text.size()), nullptr);
        }
    }
    const size_t rows = texts.size();
    for (size_t pass = 0; pass < rows; ++pass) {
        bool swapped = false;
        for (size_t j = 0; j + 1 < rows; ++j) {
            if (CompareU16Arrays(texts[j], texts[j + 1]) <= 0) continue;
            std::swap(texts[j], texts[j + 1]);
            std::swap(streetCityRows_[j], streetCityRows_[j + 1]);
            if (view) view->SwapRows(1, static_cast<int32_t>(j), static_cast<int32_t>(j + 1));
            swapped = true;
        }
        if (!swapped) break;
    }
    if (view) view->SetRedraw(1, true);
}

int SearchEngine::SelectStreetCity(int row, const char16_t* text, int length) {
    if (row < 0 || static_cast<size_t>(row) >= streetCityRows_.size()) return -1;
    const size_t g = static_cast<size_t>(streetCityRows_[static_cast<size_t>(row)]);
    if (g >= streetCities_.size()) return -1;
    LinkGroup& group = streetCities_[g];

    // The group's links carry the group's sides, which may differ from the
    // street link's own (a both-sided link split between two districts):
    // the bits follow the link itself, whatever its sides.
    NarrowStreetBits(group.links);
    street_.partFlag = 1;
    street_.areaType = group.areaType;
    street_.areaId = group.areaId;
    street_.SetSecondName(text && length > 0 ? std::u16string_view(text, static_cast<size_t>(length))
                                             : std::u16string_view());
    streetLinks_ = std::move(group.links);
    result_ = ChooseStreetPosition();
    resultPercent_ = 50;
    resultSide_ = 3;
    RecordStreet();
    FreeStreetCities();
    return 0;
}

void SearchEngine::FreeStreetCities() {
    streetCities_.clear();
    streetCityRows_.clear();
}

void SearchEngine::ShowStreetParts() {
    streetParts_.clear();
    PlaceTable* places = readers_.places;
    LinkPlaceLayer* layerA = readers_.linkPlacesA;
    if (places && layerA) {
        for (const LinkRef& link : streetLinks_) {
            if (layerA->LoadTile(link) != 0) continue;
            int32_t f = -1, s = -1;
            layerA->GetPlaces(link.index(), &f, &s);
            int32_t place = link_sides::SidePlace(link, f, s);
            // The key is the name entry of the highest place of the chain
            // marked as a top place. The walk is bounded by the place count
            // (a damaged table's parents may form a cycle).
            int32_t key = -1;
            for (uint32_t steps = 0; place >= 0 && steps <= places->placeCount(); ++steps) {
                const int32_t v = places->GetValue32(place);
                if (v >= 0 && (places->GetValue16(v, nullptr) & kScTopPlace)) key = v;
                place = places->GetParent(place);
            }
            if (key < 0) continue;
            auto part = std::find_if(streetParts_.begin(), streetParts_.end(),
                                     [key](const StreetPart& p) { return p.key == key; });
            if (part != streetParts_.end()) {
                part->links.push_back(link);
                continue;
            }
            StreetPart p;
            p.index = static_cast<int32_t>(streetParts_.size());
            p.key = key;
            // A name's place in the name table is its entry number.
            p.sortValue = static_cast<uint32_t>(key);
            p.links.push_back(link);
            streetParts_.push_back(std::move(p));
        }
    }
    std::stable_sort(streetParts_.begin(), streetParts_.end(),
                     [](const StreetPart& a, const StreetPart& b) { return a.sortValue < b.sortValue; });

    ResultView* view = OpenStreetDetailList();
    if (!view) return;
    for (const StreetPart& part : streetParts_) {
        std::u16string name;
        if (readers_.names) readers_.names->ReadName(static_cast<uint32_t>(part.key), language_, kMaxText, &name);
        view->SetChildText(1, name.data(), static_cast<int32_t>(name.size()), nullptr);
    }
    view->SetRedraw(1, true);
}

int SearchEngine::SelectStreetPart(int row) {
    if (row < 0 || static_cast<size_t>(row) >= streetParts_.size()) return -1;
    StreetPart& part = streetParts_[static_cast<size_t>(row)];
    NarrowStreetBits(part.links);
    street_.partFlag = 0;
    street_.areaType = 0;
    street_.areaId = 0;
    street_.SetSecondName({});
    streetLinks_ = std::move(part.links);
    result_ = ChooseStreetPosition();
    resultPercent_ = 50;
    resultSide_ = 3;
    FreeStreetParts();
    return 0;
}

void SearchEngine::FreeStreetParts() { streetParts_.clear(); }

}  // namespace nav::search
