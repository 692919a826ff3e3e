// The links of the selected street in the chosen city: the street table
// lists a street's links for the whole region; the link-place layers tell
// which of them lie in the city's areas, and on which side.
//
// The street bits run over the street's full link list (the street
// table's order). Whatever the areas, the street links are kept in that
// same order, so that the k-th set bit always pairs with the k-th link.
#include <algorithm>
#include <functional>
#include <map>
#include <tuple>
#include <utility>

#include "nav/mapdb/link_places.h"
#include "nav/mapdb/road_view.h"
#include "nav/search/area_table.h"
#include "nav/search/engine/search_engine.h"
#include "nav/search/house_number_table.h"
#include "link_sides.h"

namespace nav::search {

namespace {

using link_sides::SameLink;
using link_sides::WithSides;

using StreetLinkKey = std::tuple<int16_t, int16_t, uint16_t>;
StreetLinkKey KeyOfStreetLink(const LinkRef& l) { return {l.column, l.row, l.index()}; }

// The links in the order of the street's list, each with its place in
// it: a link claims the first place of the same link not yet claimed; a
// further copy with no place left (the same link met in another area)
// goes.
std::vector<std::pair<uint32_t, LinkRef>> InStreetOrder(const std::vector<LinkRef>& links,
                                                        const std::vector<LinkRef>& all) {
    std::map<StreetLinkKey, std::vector<uint32_t>> places;
    for (uint32_t j = static_cast<uint32_t>(all.size()); j-- > 0;) places[KeyOfStreetLink(all[j])].push_back(j);
    std::vector<std::pair<uint32_t, LinkRef>> ordered;
    for (const LinkRef& link : links) {
        auto it = places.find(KeyOfStreetLink(link));
        if (it == places.end() || it->second.empty()) continue;
        ordered.emplace_back(it->second.back(), link);
        it->second.pop_back();
    }
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    return ordered;
}

// The set bits, ascending; taken before a walk changes them.
std::vector<uint32_t> SetStreetBits(const BitSet& bits) {
    std::vector<uint32_t> out;
    if (!bits.HasRange() || bits.Lowest() == BitSet::kNoLow) return out;
    for (uint32_t j = bits.Lowest(); j <= bits.Highest(); ++j) {
        if (bits.Test(j)) out.push_back(j);
        if (j == bits.High()) break;
    }
    return out;
}

// The links of a street of the selected region (no side bits), tile by
// tile in the street table's order: their number, 0 when it has none.
int ReadLinksOfStreet(HouseNumberTable& table, int32_t index, std::vector<LinkRef>* out) {
    StreetLinks street;
    if (index < 0 || table.ReadStreetLinks(index, &street) <= 0) return 0;
    for (size_t t = 0; t < street.tiles.size() && t < street.lists.size(); ++t) {
        for (uint16_t link : street.lists[t]) {
            LinkRef ref;
            ref.column = street.tiles[t].column;
            ref.row = street.tiles[t].row;
            ref.word = static_cast<uint16_t>(link & kLinkIndexMask);
            out->push_back(ref);
        }
    }
    return static_cast<int>(out->size());
}

// The place test shared by districts (type 0) and the country rules: the
// place on the link's side has the area's value, or, for a link taken on
// both sides, the other side's place does.
bool LinkSideHasValue(PlaceTable& places, LinkPlaceLayer& layer, const LinkRef& link, int32_t value) {
    if (layer.LoadTile(link) != 0) return false;
    std::vector<int32_t> first, second;
    const int n = link_sides::PlaceEntries(layer, link.index(), &first, &second);
    const bool firstSide = (link.direction() & link_sides::kFirst) != 0;
    const bool both = link.direction() == link_sides::kBoth;
    for (size_t i = 0; i < static_cast<size_t>(n); ++i) {
        const int32_t side = firstSide ? first[i] : second[i];
        const int32_t other = firstSide ? second[i] : first[i];
        if (side >= 0 && places.GetValue32(side) == value) return true;
        if (both && other >= 0 && other != side && places.GetValue32(other) == value) return true;
    }
    return false;
}

}  // namespace

void SearchEngine::BuildAreaList() {
    // A part the user chose stays the city's only area until the city
    // changes.
    if (cityPartChosen_ && !areaList_.empty()) return;
    areaList_.clear();
    if (cityKind_ != 1 && cityId_ != -1) {
        if (readers_.areas && readers_.areas->isOpen() &&
            readers_.areas->ListSameName(static_cast<uint32_t>(cityId_), &areaList_) < 0) {
            areaList_.clear();
        }
        return;
    }
    areaList_.assign(1, static_cast<uint32_t>(cityId_));
}

LinkRef SearchEngine::ChooseStreetPosition() {
    if (streetLinks_.empty()) return {};
    if (readers_.roads) {
        for (const LinkRef& link : streetLinks_) {
            if (readers_.roads->LoadTileForLink(WithSides(link, 0)) != 0) continue;
            const uint8_t a = readers_.roads->GetLinkAttrByte(link.index());
            // Ramps, roundabouts and the like do not stand for a street.
            if ((a & 0x08) || (a & 0x06) == 0x06 || (a & 0x10) || (a & 0x0F) == 1) continue;
            return link;
        }
    }
    return streetLinks_.front();
}

int SearchEngine::ReadAllStreetLinks(int ordinal, uint8_t cityKind, int32_t areaId, int32_t nameId,
                                     std::vector<LinkRef>* out) {
    out->clear();
    HouseNumberTable* table = readers_.streets;
    if (!table || !table->isOpen()) return 0;
    table->SelectPlaceStreets(RegionNumber(), cityKind != 1, areaId);
    if (ReadLinksOfStreet(*table, StreetIndexOfName(nameId), out) == 0) return 0;
    const uint32_t n = static_cast<uint32_t>(out->size());
    // Later areas keep what earlier ones took; a range that does not fit
    // this street would pair bits with the wrong links, so it is made anew.
    if (n > 0 && (ordinal == 0 || !streetBits_.HasRange() || streetBits_.Low() != 0 || streetBits_.High() != n - 1)) {
        streetBits_.SetRange(0, n - 1);
    }
    return static_cast<int>(n);
}

void SearchEngine::KeepLinksInArea(int selector, int layerType, int32_t areaId, const std::vector<LinkRef>& links,
                                   std::vector<LinkRef>* out) {
    LinkPlaceLayer* layer = layerType == 1 ? readers_.linkPlacesB : readers_.linkPlacesA;
    if (!layer) return;
    PlaceTable none;
    PlaceTable& places = readers_.places ? *readers_.places : none;
    for (size_t j = 0; j < links.size(); ++j) {
        const LinkRef& link = links[j];
        if (layer->LoadTile(link) != 0) continue;
        uint16_t sides = 0;
        if (layer->MatchPlace(places, selector, areaId, link.index(), &sides) != 1) continue;
        const uint32_t bit = static_cast<uint32_t>(j);
        if (streetBits_.Test(bit)) continue;
        out->push_back(WithSides(link, sides));
        streetBits_.Set(bit);
    }
}

int SearchEngine::CollectLinksOfArea(int ordinal, uint8_t cityKind, int32_t areaId, int32_t nameId,
                                     std::vector<LinkRef>* out) {
    out->clear();
    std::vector<LinkRef> all;
    if (ReadAllStreetLinks(ordinal, cityKind, areaId, nameId, &all) <= 0) return 0;
    if (areaId == -1) {
        for (const LinkRef& link : all) out->push_back(WithSides(link, link_sides::kBoth));
        for (uint32_t j = 0; j < all.size(); ++j) streetBits_.Set(j);
        return static_cast<int>(out->size());
    }
    if (cityKind == 1) {
        KeepLinksInArea(0, 1, areaId, all, out);
        return static_cast<int>(out->size());
    }
    AreaTable* areas = readers_.areas;
    if (!areas || !areas->isOpen()) return 0;
    const uint32_t reference = static_cast<uint32_t>(areaId);
    const int count = areas->GetPlaceCount(reference);
    if (count <= 0) return 0;
    std::vector<uint32_t> indexes(static_cast<size_t>(count));
    std::vector<uint8_t> kinds(static_cast<size_t>(count));
    const int n = areas->GetPlaces(reference, indexes.data(), kinds.data(), count);
    for (size_t e = 0; e < static_cast<size_t>(std::max(n, 0)); ++e) {
        const int32_t id = static_cast<int32_t>(indexes[e]);
        int selector = 0;
        if (kinds[e] == 0 && readers_.places) {
            uint8_t b = 0;
            readers_.places->GetByte(id, &b);
            selector = b & 7;
        }
        KeepLinksInArea(selector, kinds[e], id, all, out);
    }
    // The entries take their links one after the other; the area gives
    // them in the street's order.
    if (n > 1) {
        const auto ordered = InStreetOrder(*out, all);
        out->clear();
        for (const auto& item : ordered) out->push_back(item.second);
    }
    return static_cast<int>(out->size());
}

int SearchEngine::ReadStreetLinkList(int32_t nameId, std::vector<LinkRef>* out) {
    out->clear();
    HouseNumberTable* table = readers_.streets;
    if (!table || !table->isOpen() || table->SelectRegion(RegionNumber()) != 0) return 0;
    return ReadLinksOfStreet(*table, StreetIndexOfName(nameId), out);
}

void SearchEngine::OrderByStreet(std::vector<LinkRef>* links, const std::vector<LinkRef>& all) {
    const auto ordered = InStreetOrder(*links, all);
    links->clear();
    if (all.empty()) {
        streetBits_.SetRange(1, 0);
        return;
    }
    streetBits_.SetRange(0, static_cast<uint32_t>(all.size() - 1));
    for (const auto& [j, link] : ordered) {
        links->push_back(link);
        streetBits_.Set(j);
    }
}

int SearchEngine::CollectAllStreetLinks(uint8_t cityKind, int32_t nameId, std::vector<LinkRef>* out) {
    out->clear();
    streetBits_.ClearAll();
    std::vector<LinkRef> area;
    for (size_t k = 0; k < areaList_.size(); ++k) {
        CollectLinksOfArea(static_cast<int>(k), cityKind, static_cast<int32_t>(areaList_[k]), nameId, &area);
        out->insert(out->end(), area.begin(), area.end());
    }
    if (areaList_.size() > 1 && !out->empty()) {
        std::vector<LinkRef> all;
        ReadStreetLinkList(nameId, &all);
        OrderByStreet(out, all);
    }
    return static_cast<int>(out->size());
}

int SearchEngine::CollectStreetLinks() {
    // Nothing changes when the street has no link here: the bits go back
    // to the links they pair with.
    BitSet before;
    BitSet::Assign(&before, streetBits_);
    std::vector<LinkRef> links;
    if (CollectAllStreetLinks(cityKind_, street_.nameId, &links) <= 0) {
        BitSet::Assign(&streetBits_, before);
        return -1;
    }
    if (street_.partFlag) {
        uint16_t country = 0xFFFF;
        if (AreaMode() != 0) {
            country = CountryOfPlace(RegionNumber());
        } else if (region_ & kNoRegionChosen) {
            uint32_t index = 0;
            uint8_t kind = 0;
            if (!areaList_.empty() && readers_.areas &&
                readers_.areas->GetPlaces(areaList_.front(), &index, &kind, 1) >= 1) {
                country = CountryOfPlace(static_cast<int32_t>(index));
            }
        } else {
            country = CodeOfPlace(GetRegion());
        }
        if (country == 36 || country == 826) {
            KeepLinksOfPlace(street_.areaType, street_.areaId, &links);
        } else if (country == 840) {
            KeepLinksOfPostcode(street_.areaId, &links);
        } else {
            KeepLinksOfPlaceSides(street_.areaId, &links);
        }
        // The remembered part no longer holds a link of the street: no
        // position rather than the zero link.
        if (links.empty()) {
            BitSet::Assign(&streetBits_, before);
            return -1;
        }
    }
    streetLinks_ = std::move(links);
    result_ = ChooseStreetPosition();
    resultPercent_ = 50;
    resultSide_ = 3;
    return 0;
}

int SearchEngine::KeepLinksOfPlace(uint8_t areaType, int32_t areaId, std::vector<LinkRef>* links) {
    PlaceTable* places = readers_.places;
    auto passes = [&](const LinkRef& link) {
        if (areaType == 2) return true;
        if (areaType == 1) {
            LinkPlaceLayer* layer = readers_.linkPlacesB;
            if (!layer || layer->LoadTile(link) != 0) return false;
            int32_t first = -1, second = -1;
            layer->GetPlaces(link.index(), &first, &second);
            if (first == -1 && second == -1) return false;
            return ((link.direction() & link_sides::kFirst) ? first : second) == areaId;
        }
        return places && readers_.linkPlacesA && LinkSideHasValue(*places, *readers_.linkPlacesA, link, areaId);
    };
    return NarrowLinks(links, passes);
}

int SearchEngine::KeepLinksOfPlaceSides(int32_t areaId, std::vector<LinkRef>* links) {
    return KeepLinksOfPlace(0, areaId, links);
}

int SearchEngine::KeepLinksOfPostcode(int32_t areaId, std::vector<LinkRef>* links) {
    PlaceTable none;
    PlaceTable& places = readers_.places ? *readers_.places : none;
    auto passes = [&](const LinkRef& link) {
        LinkPlaceLayer* layer = readers_.linkPlacesA;
        if (!layer || layer->LoadTile(link) != 0) return false;
        uint16_t sides = 0;
        if (layer->MatchPlace(places, 0, areaId, link.index(), &sides) != 1) return false;
        return (sides & link.direction() & link_sides::kBoth) != 0;
    };
    return NarrowLinks(links, passes);
}

int SearchEngine::NarrowLinks(std::vector<LinkRef>* links, const std::function<bool(const LinkRef&)>& passes) {
    const std::vector<uint32_t> set = SetStreetBits(streetBits_);
    std::vector<LinkRef> kept;
    const size_t n = std::min(set.size(), links->size());
    for (size_t k = 0; k < n; ++k) {
        streetBits_.Clear(set[k]);
        if (!passes((*links)[k])) continue;
        streetBits_.Set(set[k]);
        kept.push_back((*links)[k]);
    }
    *links = std::move(kept);
    return static_cast<int>(links->size());
}

void SearchEngine::NarrowStreetBits(const std::vector<LinkRef>& keep) {
    const std::vector<uint32_t> set = SetStreetBits(streetBits_);
    const size_t n = std::min(set.size(), streetLinks_.size());
    for (size_t k = 0; k < n; ++k) {
        streetBits_.Clear(set[k]);
        const LinkRef& link = streetLinks_[k];
        if (std::any_of(keep.begin(), keep.end(), [&](const LinkRef& l) { return SameLink(l, link); })) {
            streetBits_.Set(set[k]);
        }
    }
}

}  // namespace nav::search
