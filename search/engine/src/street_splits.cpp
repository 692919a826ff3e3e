// Whether a street name stands for several streets of the city: two
// streets of one name in two districts, or one long road through several
// municipalities. How a country draws those lines decides the rule.
#include <algorithm>
#include <vector>

#include "nav/mapdb/link_places.h"
#include "nav/search/area_table.h"
#include "nav/search/engine/search_engine.h"
#include "link_sides.h"

namespace nav::search {

namespace {

constexpr uint8_t kQualifyingBit = 0x08;
constexpr uint8_t kNotQualifyingBit = 0x10;
constexpr uint16_t kTopPlaceFlag = 0x20;

using link_sides::SidePlace;

}  // namespace

bool SearchEngine::QualifyingPlace(int32_t value) {
    PlaceTable* places = readers_.places;
    if (!places || value < 0) return false;
    uint8_t b = 0;
    if (!places->GetByte(places->GetIndirect(value), &b)) return false;
    return (b & kQualifyingBit) && !(b & kNotQualifyingBit);
}

int SearchEngine::StreetSplitsInCity(int region, int32_t nameId, std::vector<LinkRef>* links) {
    links->clear();
    streetBits_.ClearAll();
    int flag = 0;
    std::vector<LinkRef> found;
    for (uint32_t area : areaList_) {
        flag = StreetSplitsInArea(region, static_cast<int32_t>(area), nameId, &found);
        if (flag != 1) break;
        links->insert(links->end(), found.begin(), found.end());
    }
    // It splits only when it splits in every area; the links count then.
    if (flag != 1) {
        links->clear();
        return 0;
    }
    // Each area collected on its own bits: the city's links take the
    // street's order, each link once, with bits to match.
    if (areaList_.size() > 1) {
        std::vector<LinkRef> all;
        ReadStreetLinkList(nameId, &all);
        OrderByStreet(links, all);
    }
    return 1;
}

int SearchEngine::StreetSplitsInArea(int region, int32_t areaId, int32_t nameId, std::vector<LinkRef>* links) {
    links->clear();
    uint16_t country = 0xFFFF;
    if (areaId != -1) {
        AreaTable* areas = readers_.areas;
        PlaceTable* places = readers_.places;
        if (!areas || !areas->isOpen() || !places) return 0;
        const uint32_t reference = static_cast<uint32_t>(areaId);
        const int count = std::max(areas->GetPlaceCount(reference), 0);
        std::vector<uint32_t> indexes(static_cast<size_t>(count));
        std::vector<uint8_t> kinds(static_cast<size_t>(count));
        const int n = count > 0 ? std::max(areas->GetPlaces(reference, indexes.data(), kinds.data(), count), 0) : 0;
        indexes.resize(static_cast<size_t>(n));
        kinds.resize(static_cast<size_t>(n));

        // Without a chosen region the city's first place tells the
        // country.
        if (AreaMode() != 0 || (region & kNoRegionChosen) || (region_ & kNoRegionChosen)) {
            if (n > 0) {
                int32_t id = static_cast<int32_t>(indexes[0]);
                if (kinds[0] == 2) {
                    const uint16_t v = places->GetValue16(id, nullptr);
                    if ((v & 0x1F) == 0x15 || (v & 0x1F) == 0x16) id -= (v >> 8) & 0x0F;
                }
                country = CountryOfPlace(id);
            }
        } else {
            country = CodeOfPlace(RegionTopPlace(region & 0x7F));
        }

        // An area that is itself a district holds one street of a name;
        // some rules also want more than one kind of place.
        bool open = false;
        int placeEntries = 0;
        bool otherEntry = false;
        for (size_t e = 0; e < static_cast<size_t>(n); ++e) {
            if (kinds[e] == 0) {
                ++placeEntries;
                uint8_t b = 0;
                places->GetByte(places->GetIndirect(places->GetValue32(static_cast<int32_t>(indexes[e]))), &b);
                if (!(b & kQualifyingBit)) open = true;
            } else if (kinds[e] == 2) {
                otherEntry = true;
            }
        }
        if (country == 36 && !otherEntry) open = false;
        if (country == 840 && placeEntries < 2) open = false;
        if (!open) return 0;
    }
    std::vector<LinkRef> found;
    if (CollectLinksOfArea(0, 0, areaId, nameId, &found) <= 0) return 0;
    if (SplitsByCountry(country, found) != 1) return 0;
    *links = std::move(found);
    return 1;
}

int SearchEngine::SplitsByCountry(uint16_t country, const std::vector<LinkRef>& links) {
    if (country == 0xFFFF) return LinksInSeveralPlaces(links) ? 1 : 0;
    LinkPlaceLayer* layerA = readers_.linkPlacesA;
    PlaceTable* places = readers_.places;
    if (!layerA || !places) return 0;

    if (country == 36) {
        bool seen = false;
        int32_t previous = -1;
        for (const LinkRef& link : links) {
            if (layerA->LoadTile(link) != 0) continue;
            int32_t first = -1, second = -1;
            layerA->GetPlaces(link.index(), &first, &second);
            if (first == -1 && second == -1) continue;
            const int32_t side = SidePlace(link, first, second);
            if (seen && previous != -1 && side != previous) return 1;
            previous = side;
            seen = true;
        }
        return 0;
    }

    if (country == 826) {
        // Districts and municipalities tell the streets apart when every
        // link lies in one; else the postcode areas do.
        bool allQualify = true;
        bool seen = false;
        bool same = true;
        int32_t firstValue = -1;
        for (const LinkRef& link : links) {
            if (layerA->LoadTile(link) != 0) continue;
            int32_t first = -1, second = -1;
            layerA->GetPlaces(link.index(), &first, &second);
            const int32_t side = SidePlace(link, first, second);
            const int32_t v = side >= 0 ? places->GetValue32(side) : -1;
            if (side < 0 || !QualifyingPlace(v)) {
                allQualify = false;
                break;
            }
            if (!seen) firstValue = v;
            else if (v != firstValue) same = false;
            seen = true;
        }
        if (allQualify) return same ? 0 : 1;
        LinkPlaceLayer* layerB = readers_.linkPlacesB;
        if (!layerB) return 0;
        seen = false;
        same = true;
        int32_t firstCode = -1;
        for (const LinkRef& link : links) {
            if (layerB->LoadTile(link) != 0) return 0;
            int32_t first = -1, second = -1;
            layerB->GetPlaces(link.index(), &first, &second);
            if (first == -1 || second == -1) return 0;
            const int32_t code = SidePlace(link, first, second);
            if (!seen) firstCode = code;
            else if (code != firstCode) same = false;
            seen = true;
        }
        return same ? 0 : 1;
    }

    if (country == 840) {
        // The places of the links, first side before second: one run of
        // one place is one street.
        int runs = 0;
        int32_t previous = -1;
        for (const LinkRef& link : links) {
            if (layerA->LoadTile(link) != 0) continue;
            int32_t first = -1, second = -1;
            layerA->GetPlaces(link.index(), &first, &second);
            const int32_t place = first != -1 ? first : second;
            if (place < 0) continue;
            if (runs == 0 || place != previous) ++runs;
            previous = place;
        }
        return runs > 1 ? 1 : 0;
    }

    // Every other country: the links' places must all tell streets apart,
    // and one run of one of them is one street.
    int changes = 0;
    int32_t previous = -1;
    for (const LinkRef& link : links) {
        if (layerA->LoadTile(link) != 0) continue;
        int32_t first = -1, second = -1;
        layerA->GetPlaces(link.index(), &first, &second);
        const int32_t side = SidePlace(link, first, second);
        if (side < 0) continue;
        const int32_t v = places->GetValue32(side);
        if (!QualifyingPlace(v)) return 0;
        if (changes == 0 || v != previous) ++changes;
        previous = v;
    }
    return changes == 1 ? 0 : 1;
}

bool SearchEngine::LinksInSeveralPlaces(const std::vector<LinkRef>& links) {
    LinkPlaceLayer* layer = readers_.linkPlacesA;
    PlaceTable* places = readers_.places;
    if (!layer || !places) return false;
    // The key of a side place: the value of the highest place above it
    // that counts as a top place (a municipality), -1 for none.
    auto topKey = [places](int32_t place) {
        int32_t key = -1;
        for (uint32_t steps = 0; place >= 0 && steps <= places->placeCount(); ++steps) {
            const int32_t v = places->GetValue32(place);
            if (v >= 0 && (places->GetValue16(v, nullptr) & kTopPlaceFlag)) key = v;
            place = places->GetParent(place);
        }
        return key;
    };
    bool seen = false;
    int32_t previous = -1;
    std::vector<int32_t> first, second;
    for (const LinkRef& link : links) {
        if (layer->LoadTile(link) != 0) continue;
        const int n = link_sides::PlaceEntries(*layer, link.index(), &first, &second);
        for (size_t i = 0; i < static_cast<size_t>(n); ++i) {
            const int32_t key = topKey(SidePlace(link, first[i], second[i]));
            if (seen && previous != -1 && key != previous) return true;
            previous = key;
            seen = true;
        }
    }
    return false;
}

int SearchEngine::StreetSpansPlaces() {
    // The whole-region test reads the street afresh; the selected street's
    // bits still pair with its links afterwards.
    BitSet before;
    BitSet::Assign(&before, streetBits_);
    std::vector<LinkRef> links;
    const int flag = StreetSplitsInArea(region_, -1, street_.nameId, &links);
    BitSet::Assign(&streetBits_, before);
    return flag;
}

}  // namespace nav::search
