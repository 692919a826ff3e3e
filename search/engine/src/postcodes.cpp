// The postcode step: the short list of recent and first postcodes, the
// full list and the type-ahead list with its page stack, selecting a code
// by text or by row, locating a code on the road network, and the address
// at a located code.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "nav/core/bit_set.h"
#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/link_names.h"
#include "nav/mapdb/link_places.h"
#include "nav/mapdb/map_queries.h"
#include "nav/mapdb/road_view.h"
#include "nav/search/engine/result_view.h"
#include "nav/search/engine/search_engine.h"
#include "nav/search/highlight.h"
#include "nav/search/house_number_table.h"
#include "nav/search/name_table.h"
#include "nav/search/postcode_table.h"
#include "nav/text/text.h"
#include "nav/userdata/recent_searches.h"

namespace nav::search {
namespace {

// The city kind of a postcode area.
constexpr uint8_t kPostcodeCityKind = 1;
// Also the number of recent entries asked for, so a short list with room for more still takes at
// most three recent codes.
constexpr int kPostcodeRecentRows = 3;
// Countries whose codes get special handling: codes written "1234 AB",
// and the one code known by its position rather than by the table.
constexpr uint16_t kSpacedCodeCountry = 528;
constexpr uint16_t kFixedCodeCountry = 752;
// Compared with the whole typed text, the space included; a part of it or a spelling without the
// space does not select it.
constexpr std::u16string_view kFixedCodeText = u"151 87";
constexpr double kFixedCodeLon = 17.63127777777778;
constexpr double kFixedCodeLat = 59.182472222222216;
// The link word's side bit: set for the first side.
constexpr uint16_t kPostcodeFirstSideBit = 0x4000;

// Null and zero or negative lengths become an empty view, which the callers test for. The view
// points into the caller's buffer and is not cut, so whoever stores it limits the length.
std::u16string_view PostcodeTyped(const char16_t* text, int length) {
    if (!text || length <= 0) return {};
    return std::u16string_view(text, static_cast<size_t>(length));
}

bool IsPostcodeDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Code i of the table's current set; empty when it reads as none.
std::u16string CodeTextAt(PostcodeTable& table, uint32_t i) {
    // Reads from whichever set was selected last, so SelectSet has to come before it, with no
    // other selection in between.
    char16_t buf[PostcodeTable::kMaxCodeText] = {};
    const int n = table.GetCodeText(i, PostcodeTable::kMaxCodeText, buf);
    return n > 0 ? std::u16string(buf, static_cast<size_t>(n)) : std::u16string();
}

// The text of a postcode area number (over set 1 of all regions) as a
// code of the given region; empty when the number is none or belongs to
// another region.
std::u16string AreaCodeText(PostcodeTable& table, int region, int32_t area) {
    // Area numbers run through the set 1 codes of the regions one after another. This undoes that
    // numbering for one region and leaves set 1 selected in the table, which matters to a caller
    // working in set 0.
    if (area < 0 || region < 0 || region >= table.regionCount()) return {};
    const PostcodeTable::Region& r = table.region(region);
    const auto n = static_cast<uint32_t>(area);
    // With 1000 codes before the region and 200 in it, area 1050 is its code 50, while 1200
    // belongs to a later region. The first test keeps the unsigned subtraction from wrapping.
    if (n < r.before[1] || n - r.before[1] >= r.count(1)) return {};
    if (table.SelectSet(1, region) != 0) return {};
    return CodeTextAt(table, n - r.before[1]);
}

// The text may be longer than the code: "1234 AB" begins with area code "1234". An empty code has
// to be refused, since comparing zero units would count as a match.
bool BeginsWithCode(std::u16string_view text, const std::u16string& code) {
    return !code.empty() && CompareUtf16N(text, code, code.size()) == 0;
}

// Whether a link lies in the postcode area of a code text: 0 when one of
// its sides carries the code (the first side asked first), 1 when it lies
// in other areas, -1 when its sides carry no area (or cannot be read).
int PostcodeOfLink(LinkPlaceLayer* areas, PostcodeTable& table, int region, std::u16string_view text,
                   const LinkRef& link) {
    // A missing layer or unreadable tile gives -1 and not 1, so the caller can tell "unknown" from
    // "in another area".
    if (!areas || areas->LoadTile(link) != 0) return -1;
    int32_t first = -1, second = -1;
    areas->GetPlaces(link.index(), &first, &second);
    if (first < 0 && second < 0) return -1;
    if (BeginsWithCode(text, AreaCodeText(table, region, first))) return 0;
    // Both sides carry the same area, which has just failed to match, so the second lookup is
    // spared.
    if (first == second) return 1;
    return BeginsWithCode(text, AreaCodeText(table, region, second)) ? 0 : 1;
}

// The view must not be null; callers test it. An empty typed text leaves the row without
// highlight.
void WriteCodeRow(ResultView* view, int child, std::u16string_view code, std::u16string_view typed) {
    view->SetChildText(child, code.data(), static_cast<int32_t>(code.size()), nullptr);
    if (typed.empty()) return;
    BitSet mask;
    HighlightTypedText(typed, code, &mask);
    view->SetRowHighlight(child, view->GetRowCount(child) - 1, mask);
}

}  // namespace

int SearchEngine::PostcodeRegion() const { return region_ == kNoRegion ? -1 : RegionNumber(); }

// Number of set 1 codes in the regions before this one. City ids of postcodes are this base plus
// the code's index within the region. It is 0 both for the first region and when there is no
// usable table, so PostcodeCount has to tell the two apart.
uint32_t SearchEngine::PostcodeBase() const {
    PostcodeTable* t = readers_.postcodes;
    const int r = PostcodeRegion();
    if (!t || !t->isOpen() || r < 0 || r >= t->regionCount()) return 0;
    return t->region(r).before[1];
}

uint32_t SearchEngine::PostcodeCount() const {
    PostcodeTable* t = readers_.postcodes;
    const int r = PostcodeRegion();
    if (!t || !t->isOpen() || r < 0 || r >= t->regionCount()) return 0;
    return t->region(r).count(1);
}

bool SearchEngine::SelectPostcodeSet(int kind) {
    PostcodeTable* t = readers_.postcodes;
    return t && t->isOpen() && PostcodeRegion() >= 0 && t->SelectSet(kind, PostcodeRegion()) == 0;
}

uint16_t SearchEngine::PostcodeCountry() {
    return CodeOfPlace(AreaMode() != 0 ? RegionNumber() : GetRegion());
}

// Code -1 marks a row as empty, and GetPostcodeEntry refuses it. Without this, rows of a longer
// earlier list would stay selectable.
void SearchEngine::ClearPostcodeRows() {
    for (PostcodeRow& row : postcodeRows_) row = PostcodeRow{kPostcodeCityKind, -1};
}

int SearchEngine::AddRecentPostcodes(ResultView* view, int child, int limit) {
    const uint32_t base = PostcodeBase(), count = PostcodeCount();
    int n = 0;
    // The loop has no increment of its own: the position comes back from GetRecentPostcode, and
    // the search goes on behind it. n counts the rows written and can stay behind i when codes of
    // other regions are passed over.
    for (int i = 0; i < kPostcodeRecentRows && n < limit;) {
        int32_t id = -1;
        std::u16string text;
        const int at = GetRecentPostcode(i, &id, &text);
        if (at < 0) break;
        i = at + 1;
        // Without a chosen region a recent code of another region may
        // come back: it has no row in this region's list.
        if (id < 0 || static_cast<uint32_t>(id) < base || static_cast<uint32_t>(id) - base >= count) continue;
        if (view) WriteCodeRow(view, child, text, {});
        // The row stores the index within the region and not the city id: with base 1000, id 1012
        // becomes 12. GetPostcodeEntry adds the base again.
        postcodeRows_[static_cast<size_t>(n)] = {kPostcodeCityKind, static_cast<int32_t>(static_cast<uint32_t>(id) - base)};
        ++n;
    }
    return n;
}

bool SearchEngine::RegionHasPostcodes() {
    PostcodeTable* t = readers_.postcodes;
    const int r = PostcodeRegion();
    return t && t->isOpen() && r >= 0 && r < t->regionCount() && t->region(r).count(0) > 0;
}

void SearchEngine::ResetPostcodes() {
    // One start per typed character on top of the first page's 0: the
    // stack grows with the text, however long.
    pageStack_.assign(1, 0);
    // Count, selected set and base are taken from the current region together; after a change of
    // region this has to run before codes are listed or matched.
    codeCount_ = PostcodeCount();
    SelectPostcodeSet(1);
    regionBase_ = PostcodeBase();
    ClearPostcodeRows();
}

void SearchEngine::ListRecentPostcodes(int) {
    ResetPostcodes();
    ResultView* view = Top();
    if (view) {
        view->ClearList(0);
        view->SetRedraw(0, false);
        view->SetChildColours(0, colours_[1], colours_[1], colours_[1], colours_[3], colours_[4]);
    }
    // Recent codes come first in their own colours, and the table's codes from the start of the
    // region fill the rows left.
    int n = AddRecentPostcodes(view, 0, kShortRows);
    if (n < kShortRows && SelectPostcodeSet(1)) {
        if (view) view->SetChildColours(0, colours_[0], colours_[1], colours_[2], colours_[3], colours_[4]);
        for (uint32_t i = 0; i < codeCount_ && n < kShortRows; ++i) {
            const std::u16string code = CodeTextAt(*readers_.postcodes, i);
            if (code.empty()) continue;
            if (view) WriteCodeRow(view, 0, code, {});
            // n advances just for codes that were written, so the rows of the list and
            // postcodeRows_ keep the same numbering.
            postcodeRows_[static_cast<size_t>(n++)] = {kPostcodeCityKind, static_cast<int32_t>(i)};
        }
    }
    if (view) view->SetRedraw(0, true);
}

void SearchEngine::ListPostcodes(const char16_t* text, int length) {
    ResultView* view = Top();
    if (view) {
        view->ClearList(1);
        view->SetRedraw(1, false);
    }
    ClearPostcodeRows();
    if (pageStack_.empty()) pageStack_.assign(1, 0);
    int n = 0;
    // Recent codes are shown while the stack holds nothing but the first page's start, that is
    // before a character has been typed.
    if (pageStack_.size() == 1) {
        if (view) view->SetChildColours(1, colours_[1], colours_[1], colours_[1], colours_[3], colours_[4]);
        n = AddRecentPostcodes(view, 1, kPostcodeRecentRows);
    }
    const std::u16string_view typed = PostcodeTyped(text, length);
    codeCount_ = PostcodeCount();
    if (SelectPostcodeSet(1)) {
        if (view) view->SetChildColours(1, colours_[0], colours_[1], colours_[2], colours_[3], colours_[4]);
        // Starts at the last match of the type-ahead and runs on through the table up to kMaxRows.
        // The typed text marks letters in the rows but does not end the list where the codes stop
        // matching.
        for (uint32_t i = pageStack_.back(); i < codeCount_ && n < kMaxRows; ++i) {
            const std::u16string code = CodeTextAt(*readers_.postcodes, i);
            if (code.empty()) continue;
            if (view) WriteCodeRow(view, 1, code, typed);
            postcodeRows_[static_cast<size_t>(n++)] = {kPostcodeCityKind, static_cast<int32_t>(i)};
        }
    }
    if (view) view->SetRedraw(1, true);
}

// Keeps one page start per typed character. From {0}, typing "1" with a match at 40 gives {0, 40},
// and "12" with a match at 55 gives {0, 40, 55}. Deleting the "2" drops 55 and searches "1" again
// from 40. It must be called once per typed or deleted character, or the stack no longer fits the
// text.
void SearchEngine::MatchPostcodeInput(bool deletion, const char16_t* text, int length) {
    postcodePositionFlag_ = 0;
    const std::u16string_view typed = PostcodeTyped(text, length);
    if (deletion && typed.empty()) {
        ListRecentPostcodes(0);
        return;
    }
    if (pageStack_.empty()) pageStack_.assign(1, 0);
    // The first page's start stays whatever is deleted.
    if (deletion && pageStack_.size() > 1) pageStack_.pop_back();
    // Read after the pop, so a deletion searches from the start that belongs to the shorter text.
    const uint32_t start = pageStack_.back();
    codeCount_ = PostcodeCount();
    uint32_t found[2] = {};
    int n = 0;
    if (!typed.empty() && SelectPostcodeSet(1)) {
        n = readers_.postcodes->FindCodes(PostcodeTable::kFindPrefix, start, typed.data(),
                                          static_cast<int>(typed.size()), 2, found, PostcodeTable::kTextIsPrefix);
    }
    // A mismatch repeats the page start, so that typing on searches from
    // where the last match was.
    if (!deletion) pageStack_.push_back(n > 0 ? found[0] : start);
    ClearPostcodeRows();
    ResultView* view = Top();
    if (view) view->ClearList(0);
    if (n <= 0) return;
    uint32_t rows[2] = {found[0], found[1]};
    int count = n;
    // A single match is followed by the next code of the table, whether or not that code matches
    // the text, so that two rows are shown. At the end of the table one row remains.
    if (n == 1 && found[0] + 1 < codeCount_) {
        rows[1] = found[0] + 1;
        count = 2;
    }
    if (view) view->SetChildColours(0, colours_[0], colours_[1], colours_[2], colours_[3], colours_[4]);
    for (int k = 0; k < count; ++k) {
        const std::u16string code = CodeTextAt(*readers_.postcodes, rows[k]);
        if (view) WriteCodeRow(view, 0, code, typed);
        postcodeRows_[static_cast<size_t>(k)] = {kPostcodeCityKind, static_cast<int32_t>(rows[k])};
    }
}

// Makes the code in a listed row the chosen city. Returns -1 and changes nothing for a row out of
// bounds or an empty one.
int SearchEngine::GetPostcodeEntry(int row, const char16_t* text, int length) {
    if (row < 0 || row >= kMaxRows) return -1;
    const PostcodeRow& r = postcodeRows_[static_cast<size_t>(row)];
    if (r.code < 0) return -1;
    cityKind_ = r.kind;
    cityPartChosen_ = false;
    // The base comes from the region chosen now, so the rows must have been listed for that same
    // region.
    cityId_ = static_cast<int32_t>(PostcodeBase() + static_cast<uint32_t>(r.code));
    // A code picked from the list has no position of its own.
    postcodePositionFlag_ = 0;
    const std::u16string_view shown = PostcodeTyped(text, length);
    cityText_.assign(shown.substr(0, std::min<size_t>(shown.size(), kMaxText)));
    if (store_) store_->TouchPlaceDefault(cityKind_, cityId_);
    return 0;
}

// Chooses the first code that begins with the typed text, searching from the start of the region
// whatever the page stack holds. The one fixed code is tried when the table has no match.
int SearchEngine::SelectPostcode(const char16_t* text, int length) {
    postcodePositionFlag_ = 0;
    const std::u16string_view typed = PostcodeTyped(text, length);
    uint32_t index = 0;
    if (!typed.empty() && SelectPostcodeSet(1) &&
        readers_.postcodes->FindCodes(PostcodeTable::kFindPrefix, 0, typed.data(), static_cast<int>(typed.size()),
                                      1, &index, PostcodeTable::kTextIsPrefix) > 0) {
        regionBase_ = PostcodeBase();
        cityKind_ = kPostcodeCityKind;
        cityPartChosen_ = false;
        cityId_ = static_cast<int32_t>(regionBase_ + index);
        // The full code from the table replaces the typed part: if "12" finds "1200" first, the
        // city text becomes "1200".
        cityText_ = CodeTextAt(*readers_.postcodes, index);
        if (store_) store_->TouchPlaceDefault(kPostcodeCityKind, cityId_);
        return 0;
    }
    postcodeRows_[0].code = -1;
    if (AreaMode() != 0) return -1;
    if (typed != kFixedCodeText || PostcodeCountry() != kFixedCodeCountry || !readers_.roads) return -1;
    MapPoint point;
    DegreesToMap(kFixedCodeLon, kFixedCodeLat, &point);
    LinkRef link;
    // The fixed code is given in degrees, so it is converted to map units and tied to the nearest
    // link; without one the selection fails.
    if (NearestLinkToPoint(*readers_.roads, point, NearestTie::kKeepEarlier, &link) != 0) return -1;
    regionBase_ = PostcodeBase();
    cityKind_ = kPostcodeCityKind;
    cityPartChosen_ = false;
    // The fixed code has no index in the table, so the region's base stands in as its id. The
    // position flag below shows that the position counts here.
    cityId_ = static_cast<int32_t>(regionBase_);
    cityText_.assign(typed);
    postcodePositionFlag_ = 1;
    postcodePosition_ = link;
    return 0;
}

// Returns 0 when the code is found and tied to a link, -2 when just its area is known and was
// selected without a position, and -1 otherwise. On -1 the chosen city stays as it was, but the
// position flag has been cleared.
int SearchEngine::LocatePostcode(const char16_t* text, int length) {
    const std::u16string_view typed = PostcodeTyped(text, length);
    if (typed.empty()) return -1;
    postcodePositionFlag_ = 0;
    std::u16string code(typed.substr(0, std::min<size_t>(typed.size(), kMaxText)));
    if (PostcodeCountry() == kSpacedCodeCountry) {
        // "1234AB" is stored as "1234 AB": a space goes after the last
        // digit unless the text already has one after it. The text stays
        // within its bound.
        for (size_t k = code.size(); k-- > 0;) {
            // Walking back from the end, "1234AB" passes B and A, finds the 4 at index 3 and
            // inserts at 4. In "1234 AB" the space is met first and the text stays as it is.
            if (code[k] == u' ') break;
            if (!IsPostcodeDigit(code[k])) continue;
            if (code.size() < static_cast<size_t>(kMaxText)) code.insert(k + 1, 1, u' ');
            break;
        }
    }
    PostcodeTable* t = readers_.postcodes;
    const int len = static_cast<int>(code.size());
    uint32_t k = 0;
    // Set 0 is asked for the exact code first. The area lookup in set 1 is the fallback, and it
    // changes the selected set, so k is valid just while set 0 remains selected.
    const bool exact = SelectPostcodeSet(0) &&
                       t->FindCodes(PostcodeTable::kFindExact, 0, code.data(), len, 1, &k, 0) > 0;
    if (!exact) {
        uint32_t index = 0;
        // Here the stored code may be the shorter one: "1234 XY" without an entry of its own still
        // finds area "1234".
        if (!SelectPostcodeSet(1) || t->FindCodes(PostcodeTable::kFindPrefix, 0, code.data(), len, 1, &index,
                                                  PostcodeTable::kCodeIsPrefix) <= 0) {
            return -1;
        }
        regionBase_ = PostcodeBase();
        cityKind_ = kPostcodeCityKind;
        cityPartChosen_ = false;
        cityId_ = static_cast<int32_t>(regionBase_ + index);
        cityText_ = CodeTextAt(*t, index);
        return -2;
    }
    uint32_t x = 0, y = 0;
    if (t->GetCodePosition(k, &x, &y) != 0) return -1;
    // Read before PostcodeOfLink is called, because that selects set 1 and index k would then name
    // another code.
    const std::u16string stored = CodeTextAt(*t, k);
    LinkRef link;
    int16_t column = 0, row = 0;
    uint16_t word = 0;
    // A link stored with the code is taken as it is. The nearest-road search and its area check
    // below serve tables without a link for the code.
    if (t->hasLinkTable() && t->GetCodeLink(k, &column, &row, &word) == 0) {
        link = LinkRef{column, row, word};
    } else {
        if (!readers_.roads) return -1;
        const MapPoint point{static_cast<int32_t>(x), static_cast<int32_t>(y)};
        if (NearestLinkToPoint(*readers_.roads, point, NearestTie::kKeepEarlier, &link) != 0) return -1;
        const int ofLink = PostcodeOfLink(readers_.linkPlacesB, *t, PostcodeRegion(), stored, link);
        // The road's area is unknown, so it cannot be shown to belong to the code, and the search
        // gives up rather than accept it.
        if (ofLink < 0) return -1;
        if (ofLink == 1) {
            // The nearest road lies in a neighbouring area: the nearest
            // one close by that lies in the code's own area.
            std::vector<LinkRef> near;
            if (LinksNearPoint(*readers_.roads, point, &near) != 0) return -1;
            // Takes the first link, in the order LinksNearPoint gives them, that lies in the
            // code's own area.
            const auto own = std::find_if(near.begin(), near.end(), [&](const LinkRef& l) {
                return PostcodeOfLink(readers_.linkPlacesB, *t, PostcodeRegion(), stored, l) == 0;
            });
            if (own == near.end()) return -1;
            link = *own;
        }
    }
    // The city id numbers postcode areas the way every other postcode
    // step and the links' postcode layer do: over set 1 of all regions.
    // Set 0 is a different list, so its index is no such number.
    uint32_t index = 0;
    // Looks up the same text again in set 1 to get the index that city ids are built from. A code
    // that set 1 does not list exactly fails here, before the chosen city is touched.
    if (stored.empty() || !SelectPostcodeSet(1) ||
        t->FindCodes(PostcodeTable::kFindExact, 0, stored.data(), static_cast<int>(stored.size()), 1, &index, 0) <=
            0) {
        return -1;
    }
    regionBase_ = PostcodeBase();
    cityKind_ = kPostcodeCityKind;
    cityPartChosen_ = false;
    cityId_ = static_cast<int32_t>(regionBase_ + index);
    // Keeps the typed code with its inserted space and not the stored text. The string is moved
    // out, so code must not be used after this.
    cityText_ = std::move(code);
    postcodePositionFlag_ = 1;
    postcodePosition_ = link;
    return 0;
}

// Returns -1 and leaves the outputs alone when no city is chosen. The position is to be used when
// the flag is 1: clearing the flag elsewhere does not clear postcodePosition_, which may still
// hold an earlier link.
int SearchEngine::GetPostcodePosition(uint8_t* kind, int32_t* id, uint8_t* positionFlag, LinkRef* position) {
    if (cityId_ == -1) return -1;
    GetSelectedCity(kind, id);
    if (positionFlag) *positionFlag = postcodePositionFlag_;
    if (position) *position = postcodePosition_;
    return 0;
}

// Fills the city and street fields from the located link, so a position must have been set before.
// Returns 1 when the road has a name and 0 when the fallback text took its place.
int SearchEngine::ShowAddressAtPosition(const char* fallback) {
    const LinkRef position = postcodePosition_;
    LinkPlaceLayer* places = readers_.linkPlacesA;
    if (places && places->LoadTile(position) == 0) {
        int32_t first = -1, second = -1;
        places->GetPlaces(position.index(), &first, &second);
        // The side bit of the link word chooses between the places of the two sides, and the other
        // side is not tried if this one has none.
        const int32_t place = (position.word & kPostcodeFirstSideBit) ? first : second;
        if (place >= 0 && CountryOfPlace(place) == kSpacedCodeCountry && readers_.names && readers_.places) {
            const int32_t entry = readers_.places->GetValue32(place);
            std::u16string name;
            if (entry >= 0 && readers_.names->ReadName(static_cast<uint32_t>(entry), language_, kMaxText, &name) >= 0 &&
                !name.empty()) {
                cityText_ += u" [";
                cityText_ += name;
                cityText_ += u']';
                // Cut after the place is added: a long place name loses its end and the closing
                // bracket, while the code in front stays whole.
                if (cityText_.size() > static_cast<size_t>(kMaxText)) cityText_.resize(kMaxText);
            }
        }
    }
    WriteField(1, cityText_);

    street_ = StreetRecord{};
    // The street consists of this one link for now, and the result points to it as well, so both
    // are set even if no road name is found below.
    streetLinks_.assign(1, position);
    result_ = position;
    resultPercent_ = 50;
    resultSide_ = 3;

    LinkRef named;
    int32_t nameId = -1;
    if (readers_.linkNames && readers_.roads && FindNamedLink(*readers_.linkNames, *readers_.roads, position, &named) > 0 &&
        readers_.linkNames->LoadTile(named) == 0) {
        // At least one element is allocated, so GetNames gets a real buffer even if the layer
        // reports 0 names.
        std::vector<LinkName> names(std::max<size_t>(readers_.linkNames->maxNames(), 1));
        const int n = readers_.linkNames->GetNames(named.index(), names.data(), static_cast<int>(names.size()));
        for (int k = 0; k < n; ++k) {
            const LinkName& name = names[static_cast<size_t>(k)];
            // Road numbers (kind 1) and labels are no street.
            if (name.kind == 1 || name.label) continue;
            nameId = static_cast<int32_t>(name.id);
            break;
        }
    }
    if (nameId < 0) {
        const std::u16string text = Utf8ToUtf16String(fallback ? fallback : "");
        // The name is cut to the record's limit and its length stored beside it; field 2 shows the
        // same cut text, so field and record agree. A null fallback counts as an empty text.
        const size_t n = std::min(text.size(), static_cast<size_t>(StreetRecord::kMaxText));
        std::copy_n(text.begin(), n, street_.name);
        street_.nameLength = static_cast<uint8_t>(n);
        WriteField(2, text.substr(0, n));
        return 0;
    }

    const std::u16string road = RoadName(nameId, false, kMaxText);
    WriteField(2, road);
    street_.nameId = nameId;
    const size_t nameLength = std::min(road.size(), static_cast<size_t>(StreetRecord::kMaxText));
    std::copy_n(road.begin(), nameLength, street_.name);
    street_.nameLength = static_cast<uint8_t>(nameLength);

    int32_t area = -1;
    LinkPlaceLayer* areas = readers_.linkPlacesB;
    if (areas && areas->LoadTile(position) == 0) {
        int32_t first = -1, second = -1;
        areas->GetPlaces(position.index(), &first, &second);
        // The first side's area is preferred and the second used when the first has none. With
        // neither, the function returns with the street set but leaves the chosen city and
        // streetBits_ as they were.
        area = first >= 0 ? first : second;
    }
    if (area < 0) return 1;
    int32_t ordinal = -1;
    const int32_t street = StreetIndexOfName(nameId);
    const int count = readers_.streets && street >= 0
                          ? readers_.streets->FindLinkInStreet(RegionNumber(), street, position, &ordinal)
                          : 0;
    if (count > 0) {
        // For a street of 5 links with this one at ordinal 2, the range is 0 to 4 and bit 2 is
        // set. Ordinals outside the range are not marked.
        streetBits_.SetRange(0, static_cast<uint32_t>(count - 1));
        if (ordinal >= 0 && ordinal < count) streetBits_.Set(static_cast<uint32_t>(ordinal));
    } else {
        // A range whose end lies below its start stands for no links, used when the street or the
        // link in it is not found.
        streetBits_.SetRange(1, 0);
    }
    cityKind_ = kPostcodeCityKind;
    cityPartChosen_ = false;
    // The area read from the link replaces the earlier city id. Both use the numbering over set 1
    // of all regions, so later steps can take it like a code chosen from the list.
    cityId_ = area;
    return 1;
}

}  // namespace nav::search
