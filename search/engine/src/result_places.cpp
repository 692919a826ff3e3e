// The places in which a house number or crossing of the street lies.
//
// A street that runs through several places can hold the same house number
// (or meet the same cross street) in more than one of them; these
// operations list those places so that the user can say which is meant.
#include <algorithm>
#include <array>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "nav/mapdb/link_names.h"
#include "nav/mapdb/link_places.h"
#include "nav/mapdb/map_queries.h"
#include "nav/mapdb/road_view.h"
#include "nav/search/engine/result_view.h"
#include "nav/search/engine/search_engine.h"
#include "nav/search/house_number_table.h"
#include "nav/search/name_table.h"
#include "nav/text/text.h"
#include "nav/userdata/recent_searches.h"
#include "link_sides.h"

namespace nav::search {

namespace {

constexpr uint16_t kRpFirstSideOnly = 0x4000;
constexpr uint16_t kRpSecondSideOnly = 0x8000;
constexpr uint8_t kRpStartNode = 10;
constexpr uint8_t kRpEndNode = 90;
// Names read per link.
constexpr int kRpMaxNames = 32;
// Bytes of a typed house number kept in the recent-search store.
constexpr size_t kRpStoredNumber = 20;

// The place on the side of the link its direction bits name: the first
// side for bit 0x4000, else the second; -1 when the link has none on
// either side or its tile does not load.
int32_t RpSidePlace(LinkPlaceLayer* layer, const LinkRef& link) {
    if (!layer || layer->LoadTile(link) != 0) return -1;
    int32_t first = -1, second = -1;
    layer->GetPlaces(link.index(), &first, &second);
    if (first < 0 && second < 0) return -1;
    return link_sides::SidePlace(link, first, second);
}

// Whether the named road of link carries the name id.
bool RpRoadCarries(LinkNameLayer& names, RoadView& roads, const LinkRef& link, uint32_t nameId) {
    LinkRef named{};
    if (FindNamedLink(names, roads, link, &named) <= 0) return false;
    if (names.LoadTile(named) != 0) return false;
    std::array<LinkName, kRpMaxNames> list{};
    const int n = names.GetNames(named.index(), list.data(), kRpMaxNames);
    for (int k = 0; k < n && k < kRpMaxNames; ++k) {
        if (list[static_cast<size_t>(k)].id == nameId) return true;
    }
    return false;
}

}  // namespace

int SearchEngine::CollectResultPlaces(int houseNumber) {
    FreeResultPlaces();
    LinkPlaceLayer* layerA = readers_.linkPlacesA;
    resultPlaces_.push_back(ResultPlace{static_cast<uint32_t>(RpSidePlace(layerA, result_)), -1, result_,
                                        resultPercent_});
    auto add = [this](int32_t place, const LinkRef& link, uint8_t percent) {
        const uint32_t key = static_cast<uint32_t>(place);
        const bool held = std::any_of(resultPlaces_.begin(), resultPlaces_.end(),
                                      [key](const ResultPlace& p) { return p.place == key; });
        if (!held) resultPlaces_.push_back(ResultPlace{key, -1, link, percent});
    };

    if (houseNumber == 1) {
        const std::string typed = Utf16ToUtf8String(typedNumber_);
        HouseNumberTable* table = readers_.streets;
        const int32_t street = StreetIndexOfName(street_.nameId);
        int32_t ordinal = -1;
        // The table reads numbers of the street it read last: read ours.
        const bool ready = !typed.empty() && table && readers_.linkNames && readers_.roads && street >= 0 &&
                           !streetLinks_.empty() &&
                           table->FindLinkInStreet(RegionNumber(), street, streetLinks_.front(), &ordinal) > 0;
        // The k-th set bit pairs with the k-th street link.
        std::vector<uint32_t> bits;
        if (ready && streetBits_.HasRange() && streetBits_.Lowest() != BitSet::kNoLow) {
            for (uint32_t j = streetBits_.Lowest(); j <= streetBits_.Highest(); ++j) {
                if (streetBits_.Test(j)) bits.push_back(j);
                if (j == streetBits_.Highest()) break;
            }
        }
        for (size_t k = 0; k < bits.size() && k < streetLinks_.size(); ++k) {
            const LinkRef link = streetLinks_[k];
            LinkRef named{};
            if (FindNamedLink(*readers_.linkNames, *readers_.roads, link, &named) <= 0) continue;
            LinkNumberBlock block;
            if (!table->ReadLinkNumbers(bits[k], &block)) continue;
            const uint16_t direction = link.direction();
            const int sets = std::min<int>(block.setCount, LinkNumberBlock::kMaxSets);
            for (int s = 0; s < sets; ++s) {
                std::array<const HouseNumberRange*, 2> ranges{};
                if (direction != kRpSecondSideOnly) ranges[0] = &block.firstSide[s];
                if (direction != kRpFirstSideOnly) ranges[1] = &block.secondSide[s];
                for (const HouseNumberRange* range : ranges) {
                    if (!range) continue;
                    int percent = 50;
                    int32_t distance = 0;
                    if (table->MatchNumber(typed.c_str(), *range, &percent, kMatchExact, &distance, nullptr) != 1) {
                        continue;
                    }
                    // The percent is measured along the street link whose
                    // numbers matched, so the entry keeps that link (the
                    // named link may be another piece of the road).
                    add(RpSidePlace(layerA, link), link, static_cast<uint8_t>(std::clamp(percent, 0, 100)));
                }
            }
        }
    } else if (chosenCrossing_ >= 0 && crossStreetNameId_ >= 0 && readers_.roads && readers_.linkNames) {
        RoadView& roads = *readers_.roads;
        const uint32_t crossName = static_cast<uint32_t>(crossStreetNameId_);
        for (const LinkRef& street : streetLinks_) {
            // A link already in the list (the result's own) adds nothing.
            const bool listed = std::any_of(resultPlaces_.begin(), resultPlaces_.end(),
                                            [&](const ResultPlace& p) { return link_sides::SameLink(p.link, street); });
            if (listed) continue;
            for (const bool atEnd : {false, true}) {
                if (roads.LoadTileForLink(LinkRef{street.column, street.row, street.index()}) != 0) break;
                // Travel from start to end: the arms where it began are
                // those at the start node, where it ends those at the end.
                const uint16_t word = static_cast<uint16_t>(street.index() | kRpSecondSideOnly);
                LinkStepRecord record;
                if (roads.NextRoadLink(word, atEnd, &record) != 0) continue;
                // A dead end or a plain node meets no other street.
                if (record.armCount < 2) continue;
                const int arms = std::min<int>(record.armCount, kMaxStepArms);
                bool meets = false;
                for (int a = 0; a < arms && !meets; ++a) {
                    LinkRef arm{record.column, record.row, record.arms[static_cast<size_t>(a)]};
                    if (link_sides::SameLink(arm, street)) continue;
                    meets = RpRoadCarries(*readers_.linkNames, roads, arm, crossName);
                }
                if (meets) add(RpSidePlace(layerA, street), street, atEnd ? kRpEndNode : kRpStartNode);
            }
        }
    }

    if (resultPlaces_.size() <= 1) {
        FreeResultPlaces();
        return 0;
    }
    return 1;
}

void SearchEngine::ShowResultPlaces() {
    // A name's place in the name table is its entry number.
    std::stable_sort(resultPlaces_.begin(), resultPlaces_.end(),
                     [](const ResultPlace& a, const ResultPlace& b) { return a.place < b.place; });
    ResultView* view = OpenStreetDetailList();
    if (!view) return;
    for (const ResultPlace& entry : resultPlaces_) {
        std::u16string name;
        if (readers_.names) readers_.names->ReadName(entry.place, language_, kMaxText, &name);
        view->SetChildText(1, name.data(), static_cast<int32_t>(name.size()), nullptr);
        if (!readers_.names || !readers_.places) continue;
        const int32_t parent = readers_.places->GetOptionalA(static_cast<int32_t>(entry.place));
        if (parent < 0) continue;
        std::u16string sub;
        readers_.names->ReadName(static_cast<uint32_t>(parent), language_, kMaxText, &sub);
        view->SetRowSubText(1, view->GetRowCount(1) - 1, sub.data(), static_cast<int32_t>(sub.size()));
    }
    view->SetRedraw(1, true);
}

int SearchEngine::SelectResultPlace(int row, const char16_t* text, int length) {
    if (row < 0 || static_cast<size_t>(row) >= resultPlaces_.size()) return -1;
    const ResultPlace entry = resultPlaces_[static_cast<size_t>(row)];
    street_.SetSecondName(text && length > 0 ? std::u16string_view(text, static_cast<size_t>(length))
                                             : std::u16string_view());
    result_ = entry.link;
    resultPercent_ = entry.percent;
    resultSide_ = 3;
    if (store_) {
        const RecentLink link{result_.column, result_.row, result_.word};
        if (!typedNumber_.empty() && chosenCrossing_ < 0) {
            std::string typed = Utf16ToUtf8String(typedNumber_);
            // Cut at a character boundary, never inside one.
            if (typed.size() > kRpStoredNumber) {
                size_t n = kRpStoredNumber;
                while (n > 0 && (static_cast<uint8_t>(typed[n]) & 0xC0) == 0x80) --n;
                typed.resize(n);
            }
            store_->AddSubEntry(cityKind_, StreetItemKey(), 1, typed, -1, link, resultPercent_, resultSide_);
        } else {
            store_->AddSubEntry(cityKind_, StreetItemKey(), 2, std::string_view(), crossStreetNameId_, link,
                                resultPercent_, 3);
        }
    }
    FreeResultPlaces();
    return 0;
}

void SearchEngine::FreeResultPlaces() { resultPlaces_.clear(); }

}  // namespace nav::search
