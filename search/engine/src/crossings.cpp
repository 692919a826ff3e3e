// Crossing streets of the selected street: the named streets that meet one
// of its links at a junction inside the chosen city, their lists (short,
// full and filtered by typed text) and the crossing chosen as the result.
#include <algorithm>
#include <numeric>

#include "nav/mapdb/link_names.h"
#include "nav/mapdb/link_places.h"
#include "nav/mapdb/map_queries.h"
#include "nav/mapdb/road_view.h"
#include "nav/search/area_table.h"
#include "nav/search/code_page.h"
#include "nav/search/engine/result_view.h"
#include "nav/search/engine/search_engine.h"
#include "nav/search/fold.h"
#include "nav/search/highlight.h"
#include "nav/search/house_number_table.h"
#include "nav/userdata/recent_searches.h"

namespace nav::search {
namespace {

// The search ends with the crossing that passes this many.
constexpr int kCrossingLimit = 2040;
// The node codes double as percentages along the street's link: SelectCrossing copies them into
// resultPercent_, so 10 lies near its start and 90 near its end.
constexpr uint8_t kCrossingAtStart = 10;
constexpr uint8_t kCrossingAtEnd = 90;
// The sub-entry kind of a crossing in the recent-search store.
constexpr uint8_t kCrossingDetail = 2;
// Arms tried at a node too large for a step record: the walk ends at the
// first ordinal without a link.
constexpr int kMaxCrossingArms = 255;
// Street indexes without a bit take this key, so they sort last.
constexpr uint32_t kNoCrossingStreet = 0xFFFFFFFFu;

struct CrossingArm {
    LinkRef link;
    uint8_t node = 0;
};

// The other links at the start (atEnd false) or end node of a link of the
// view's current tile, in the node's order. Plain nodes (tile edges) and
// dead ends give none.
void CollectCrossingArms(RoadView& view, uint16_t index, bool atEnd, std::vector<CrossingArm>* out) {
    const auto word = static_cast<uint16_t>(index | kDirStartToEnd);
    LinkStepRecord step;
    const int rc = view.NextRoadLink(word, atEnd, &step);
    int group = 0;
    if (rc == 0) {
        group = step.armCount;
    } else if (rc == kErrTooManyArms) {
        group = kMaxCrossingArms;
    } else {
        return;
    }
    if (group < 2) return;
    const uint8_t node = atEnd ? kCrossingAtEnd : kCrossingAtStart;
    for (int k = 0; k < group; ++k) {
        LinkRef arm;
        if (view.NextRoadLinkEx(word, atEnd, k, &arm) != 0) {
            // With an exact arm count one unreadable arm is skipped and the rest still tried; with
            // the guessed count the first failure marks the end.
            if (rc == kErrTooManyArms) break;
            continue;
        }
        out->push_back({arm, node});
    }
}

// The view points into the caller's buffer. Null or a length of zero or less gives an empty view,
// which the list methods take as nothing typed.
std::u16string_view CrossingText(const char16_t* text, int length) {
    if (!text || length <= 0) return {};
    return std::u16string_view(text, static_cast<size_t>(length));
}

}  // namespace

// Tests whether the link belongs to one of the places in areaList_, which has to be filled
// beforehand. Without a chosen city the answer is yes; a missing layer or an unloadable tile
// answers no.
bool SearchEngine::LinkInCity(const LinkRef& link) {
    if (cityId_ == -1) return true;
    LinkPlaceLayer* placesA = readers_.linkPlacesA;
    LinkPlaceLayer* placesB = readers_.linkPlacesB;
    if (!placesA || !placesB || !readers_.places) return false;
    if (placesB->LoadTile(link) != 0 || placesA->LoadTile(link) != 0) return false;
    PlaceTable& places = *readers_.places;
    const uint32_t index = link.index();
    uint16_t sides = 0;
    std::vector<uint32_t> ids;
    std::vector<uint8_t> kinds;
    for (uint32_t area : areaList_) {
        // For city kind 1 the list holds place ids that layer B can match directly. For other
        // kinds each entry refers to a group in the area table, whose members are matched one by
        // one: kind 1 against layer B, the rest against layer A.
        if (cityKind_ == 1) {
            if (placesB->MatchPlace(places, 0, static_cast<int32_t>(area), index, &sides)) return true;
            continue;
        }
        if (!readers_.areas) return false;
        const int n = readers_.areas->GetPlaceCount(area);
        if (n <= 0) continue;
        ids.assign(static_cast<size_t>(n), 0);
        kinds.assign(static_cast<size_t>(n), 0);
        const int got = readers_.areas->GetPlaces(area, ids.data(), kinds.data(), n);
        for (int k = 0; k < got; ++k) {
            const auto id = static_cast<int32_t>(ids[static_cast<size_t>(k)]);
            if (kinds[static_cast<size_t>(k)] == 1) {
                if (placesB->MatchPlace(places, 0, id, index, &sides)) return true;
            } else {
                uint8_t placeByte = 0;
                places.GetByte(id, &placeByte);
                if (placesA->MatchPlace(places, placeByte & 7, id, index, &sides)) return true;
            }
        }
    }
    return false;
}

// Fills crossingLinks_ and crossingNodes_ as parallel lists and crossingStreets_ as the set of
// street indexes found. After the sort the k-th set bit belongs to the k-th entry; the listing and
// selecting methods depend on that.
void SearchEngine::FindCrossings() {
    // Freeing comes first because it may empty areaList_, which BuildAreaList then fills and
    // LinkInCity reads for the arms.
    FreeCrossings();
    BuildAreaList();
    crossingStreets_.SetRange(1, 0);
    HouseNumberTable* table = readers_.streets;
    int32_t first = 0, count = 0;
    if (table && table->isOpen() && table->SelectRegion(RegionNumber()) == 0 &&
        table->GetRegionStreets(&first, &count) == 0 && count > 0) {
        const auto low = static_cast<uint32_t>(first);
        crossingStreets_.SetRange(low, low + static_cast<uint32_t>(count) - 1);
    }
    if (!readers_.roads || !readers_.linkNames || !readers_.roadNames) return;
    RoadView& view = *readers_.roads;
    LinkNameLayer& linkNames = *readers_.linkNames;
    RoadNameLayer& roadNames = *readers_.roadNames;

    std::vector<uint32_t> streets;
    std::vector<CrossingArm> arms;
    std::vector<LinkName> names;
    bool full = false;
    for (const LinkRef& s : streetLinks_) {
        if (full) break;
        // The tile is loaded anew for each street link, as the name look-ups for the one before
        // may have left the view elsewhere.
        if (view.LoadTile(s.column, s.row) != 0) continue;
        // Both nodes' arms are read before the names are looked up: the
        // look-up moves the view to other tiles.
        arms.clear();
        CollectCrossingArms(view, s.index(), false, &arms);
        CollectCrossingArms(view, s.index(), true, &arms);
        for (const CrossingArm& arm : arms) {
            if (full) break;
            const LinkRef& l = arm.link;
            if (l.column == s.column && l.row == s.row && l.index() == s.index()) continue;
            LinkRef named;
            // Names and city are judged by the link FindNamedLink returns, which need not be the
            // arm itself.
            const int n = FindNamedLink(linkNames, view, l, &named);
            if (n <= 0) continue;
            names.assign(static_cast<size_t>(n), LinkName{});
            const int got = linkNames.GetNames(named.index(), names.data(), n);
            if (got <= 0 || !LinkInCity(named)) continue;
            for (int k = 0; k < got; ++k) {
                const LinkName& name = names[static_cast<size_t>(k)];
                // A label's word holds its text or number, not a road name.
                if (name.label || name.id == kNoNameId || name.kind == 1) continue;
                const auto nameId = static_cast<int32_t>(name.id);
                if (nameId == street_.nameId) continue;
                int32_t street = StreetIndexOfName(nameId);
                // A street the region's range does not hold could take no
                // bit: it goes with the names without a street.
                if (street >= 0 && (!crossingStreets_.HasRange() ||
                                    static_cast<uint32_t>(street) < crossingStreets_.Low() ||
                                    static_cast<uint32_t>(street) > crossingStreets_.High())) {
                    street = -1;
                }
                // A street met at several junctions is listed once, at the first one found. Names
                // without a street have no bit to test and can appear repeatedly.
                if (street >= 0 && crossingStreets_.Test(static_cast<uint32_t>(street))) continue;
                // ReadAt must come first, since the two class tests look at the record it read.
                roadNames.ReadAt(name.id);
                if (IsNameClass2(roadNames) || IsNameClass3(roadNames)) continue;
                // The bit is set only once the name has passed the class tests and its entry is
                // certain, so set bits and entries with a street stay equal in number.
                if (street >= 0) crossingStreets_.Set(static_cast<uint32_t>(street));
                streets.push_back(street >= 0 ? static_cast<uint32_t>(street) : kNoCrossingStreet);
                // The stored link is the selected street's own, not the arm: the result is a point
                // on that street near the junction.
                crossingLinks_.push_back(s);
                crossingNodes_.push_back(arm.node);
                // The test follows the push, so the list can reach 2041 entries.
                if (static_cast<int>(crossingLinks_.size()) > kCrossingLimit) {
                    full = true;
                    break;
                }
            }
        }
    }

    // Ascending street index, the crossings without a street last, in the
    // order found among equals.
    std::vector<size_t> order(streets.size());
    std::iota(order.begin(), order.end(), size_t{0});
    // Streets found as 512, none, 503 end as 503, 512, none with ordinals 0, 1, 2. Sorting
    // positions instead of the lists lets the loop below move links and nodes by the same order.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return streets[a] < streets[b]; });
    std::vector<LinkRef> links(order.size());
    std::vector<uint8_t> nodes(order.size());
    for (size_t k = 0; k < order.size(); ++k) {
        links[k] = crossingLinks_[order[k]];
        nodes[k] = crossingNodes_[order[k]];
    }
    crossingLinks_ = std::move(links);
    crossingNodes_ = std::move(nodes);
}

// Finds the street of an entry by counting set bits. An ordinal past the last bit gives -1; that
// is the case of the crossings without a street.
int32_t SearchEngine::CrossingStreet(int32_t ordinal) const {
    if (ordinal < 0 || !crossingStreets_.HasRange()) return -1;
    int32_t seen = 0;
    for (uint32_t i = crossingStreets_.Lowest(); i <= crossingStreets_.Highest(); ++i) {
        if (!crossingStreets_.Test(i)) continue;
        if (seen == ordinal) return static_cast<int32_t>(i);
        ++seen;
    }
    return -1;
}

// The row count before the add is the new row's number. crossingRows_ must already be sized by the
// caller, as a row beyond its end is shown but not recorded and cannot be selected.
void SearchEngine::WriteCrossingRow(ResultView* view, int child, int32_t ordinal, int32_t street,
                                    std::u16string_view typed) {
    const int row = view->GetRowCount(child);
    const std::u16string name = RoadName(street, true);
    view->SetChildText(child, name.data(), static_cast<int32_t>(name.size()), nullptr);
    if (!typed.empty()) {
        BitSet mask;
        HighlightTypedText(typed, name, &mask);
        view->SetRowHighlight(child, row, mask);
    }
    if (row >= 0 && static_cast<size_t>(row) < crossingRows_.size()) crossingRows_[static_cast<size_t>(row)] = ordinal;
}

void SearchEngine::WriteCrossingRows(ResultView* view, int child, int rowLimit) {
    // The crossings without a street sort last and have no name to show:
    // the rows are the set bits, in order.
    if (!crossingStreets_.HasRange()) return;
    int32_t ordinal = 0;
    for (uint32_t i = crossingStreets_.Lowest(); i <= crossingStreets_.Highest() && ordinal < rowLimit; ++i) {
        if (!crossingStreets_.Test(i)) continue;
        WriteCrossingRow(view, child, ordinal, static_cast<int32_t>(i), {});
        ++ordinal;
    }
}

void SearchEngine::ShowCrossings() {
    const int count = crossingCount();
    // Rows start as -1, which SelectCrossing refuses, and there are at least kShortRows of them,
    // so rows left empty choose nothing.
    crossingRows_.assign(static_cast<size_t>(std::max(count, kShortRows)), -1);
    if (count == 0) return;
    ResultView* view = Top();
    if (!view) return;
    view->ClearList(0);
    view->SetChildColours(0, colours_[0], colours_[1], colours_[2], colours_[3], colours_[4]);
    WriteCrossingRows(view, 0, kShortRows);
}

// Fills the full list, child 1, while ShowCrossings and MatchCrossingInput serve the short one,
// child 0. Both share crossingRows_, so SelectCrossing answers for the list written last.
void SearchEngine::ListCrossings(const char16_t* text, int length) {
    const int count = crossingCount();
    if (!CrossingText(text, length).empty()) {
        FilterCrossings(1, count, text, length);
        return;
    }
    crossingRows_.assign(static_cast<size_t>(std::max(count, kShortRows)), -1);
    ResultView* view = Top();
    if (!view) return;
    view->ClearList(1);
    view->SetRedraw(1, false);
    view->SetChildColours(1, colours_[0], colours_[1], colours_[2], colours_[3], colours_[4]);
    WriteCrossingRows(view, 1, count);
    view->SetRedraw(1, true);
}

void SearchEngine::MatchCrossingInput(bool, const char16_t* text, int length) {
    if (CrossingText(text, length).empty()) {
        ShowCrossings();
        return;
    }
    FilterCrossings(0, kShortRows, text, length);
}

// Searches the street table for the typed letters, area by area, and shows those hits that are
// crossings. The rows follow street index, not quality of match.
void SearchEngine::FilterCrossings(int child, int rowLimit, const char16_t* text, int length) {
    const int count = crossingCount();
    crossingRows_.assign(static_cast<size_t>(std::max(count, kShortRows)), -1);
    ResultView* view = Top();
    if (view) {
        view->ClearList(child);
        view->SetRedraw(child, false);
        view->SetChildColours(child, colours_[0], colours_[1], colours_[2], colours_[3], colours_[4]);
    }
    const std::u16string_view typed = CrossingText(text, length);
    std::vector<CodedChar> key;
    for (char16_t c : typed) {
        // Only search letters go into the key. Input made solely of other characters leaves the
        // key empty, and the list then stays empty.
        if (!IsSearchLetter(c)) continue;
        CodedChar coded;
        coded.ch = c;
        key.push_back(coded);
    }
    BitSet matched;
    HouseNumberTable* table = readers_.streets;
    if (!key.empty() && table && table->isOpen() && readers_.roadNames && crossingStreets_.HasRange()) {
        const uint32_t low = crossingStreets_.Low(), high = crossingStreets_.High();
        matched.SetRange(low, high);
        BitSet match;
        // The two name kinds are searched separately and their hits united in matched; match gets
        // a fresh range for each.
        for (int kind = 1; kind <= 2; ++kind) {
            match.SetRange(low, high);
            int added = 0;
            for (uint32_t area : areaList_) {
                const auto place = static_cast<int32_t>(area);
                if (table->SelectPlaceStreets(RegionNumber(), cityKind_ != 1, place) != 0) continue;
                const int n = table->FindStreetsByName(*readers_.roadNames, kind, static_cast<int>(key.size()),
                                                       key.data(), -1, &match, &crossingStreets_, nullptr);
                if (n > 0) added += n;
            }
            if (added == 0) continue;
            for (uint32_t i = match.Lowest(); i <= match.Highest(); ++i) {
                if (match.Test(i)) matched.Set(i);
            }
        }
    }
    if (!view) return;
    int rows = 0;
    if (matched.HasRange()) {
        int32_t ordinal = 0;
        for (uint32_t i = crossingStreets_.Lowest(); i <= crossingStreets_.Highest() && rows < rowLimit; ++i) {
            if (!crossingStreets_.Test(i)) continue;
            if (matched.Test(i)) {
                WriteCrossingRow(view, child, ordinal, static_cast<int32_t>(i), typed);
                ++rows;
            }
            // The ordinal also counts crossings that do not match, so it stays an index into
            // crossingLinks_: with bits 503, 507 and 512 and only 512 matching, row 0 records 2.
            ++ordinal;
        }
    }
    view->SetRedraw(child, true);
}

// Turns a row of the list written last into the search result: the street's link, the position
// near the junction, and the crossing street's name. The choice is also added to the recent
// searches if a store is attached.
int SearchEngine::SelectCrossing(int row) {
    if (row < 0 || static_cast<size_t>(row) >= crossingRows_.size()) return -1;
    const int32_t ordinal = crossingRows_[static_cast<size_t>(row)];
    // An empty row chooses nothing.
    if (ordinal < 0 || ordinal >= crossingCount()) return -1;
    chosenCrossing_ = ordinal;
    crossStreetNameId_ = NameIdOfStreet(CrossingStreet(ordinal));
    street_.SetSecondName({});
    const auto at = static_cast<size_t>(ordinal);
    result_ = crossingLinks_[at];
    resultPercent_ = crossingNodes_[at];
    resultSide_ = 3;
    if (store_) {
        const RecentLink link{result_.column, result_.row, result_.word};
        store_->AddSubEntry(cityKind_, StreetItemKey(), kCrossingDetail, {}, crossStreetNameId_, link, resultPercent_,
                            resultSide_);
    }
    return 0;
}

int SearchEngine::GetCrossingResult(LinkRef* out, std::u16string* name) {
    if (chosenCrossing_ < 0 || chosenCrossing_ >= crossingCount()) return -1;
    if (out) *out = crossingLinks_[static_cast<size_t>(chosenCrossing_)];
    // With false RoadName takes a name id; WriteCrossingRow passes true with a street index.
    if (name) *name = RoadName(crossStreetNameId_, false);
    return 0;
}

// The chosen ordinal is reset along with the lists because it is an index into them. shrink_to_fit
// asks for the memory back, which clear alone keeps.
void SearchEngine::FreeCrossings() {
    chosenCrossing_ = -1;
    crossStreetNameId_ = -1;
    crossingLinks_.clear();
    crossingLinks_.shrink_to_fit();
    crossingNodes_.clear();
    crossingNodes_.shrink_to_fit();
    crossingRows_.clear();
    // A part the user chose stays the city's area until the city changes.
    if (!cityPartChosen_) areaList_.clear();
}

}  // namespace nav::search
