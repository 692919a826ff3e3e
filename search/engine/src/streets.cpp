// The street step: the city's street lists (recent streets first), the
// pages of the street worker, choosing a street and its position, and the
// street worker's life.
#include <algorithm>
#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include "nav/core/bit_set.h"
#include "nav/search/engine/result_view.h"
#include "nav/search/engine/search_engine.h"
#include "nav/search/highlight.h"
#include "nav/search/house_number_table.h"
#include "nav/search/name_table.h"
#include "nav/search/postcode_table.h"
#include "nav/search/workers/street_worker.h"
#include "nav/userdata/recent_searches.h"

namespace nav::search {
namespace {

// Fills the rows of the street lists, turns a chosen row into the selected street with its links
// and position, and manages the worker that answers typed text. The list methods and SelectStreet
// are tied together by rowIds_ and recentRows_: rows below recentRows_ hold name ids of recent
// streets, later rows hold street indexes that NameIdOfStreet must translate. A path that fills a
// list therefore has to keep both in step with what is on screen. areaList_ holds the areas whose
// streets are listed; CityHasStreets and LocateCity rebuild it, while CancelStreetList clears it
// unless the user chose a part.
constexpr int kRecentStreets = 3;

// Keeps `ids` ascending and at most `limit` long: when it is full a
// smaller index pushes the largest out. An index already held is not
// taken twice (a street of two areas of the city is one row).
void InsertSortedBounded(std::vector<int32_t>* ids, int32_t id, size_t limit) {
    if (limit == 0) return;
    const auto at = std::lower_bound(ids->begin(), ids->end(), id);
    if (at != ids->end() && *at == id) return;
    if (ids->size() >= limit) {
        // With limit 3 and {2, 5, 9} held, 12 changes nothing, while 4 drops the 9 and gives {2,
        // 4, 5}.
        if (at == ids->end()) return;
        ids->pop_back();
    }
    // Searched again because pop_back invalidates the earlier position when that was the last
    // element.
    ids->insert(std::lower_bound(ids->begin(), ids->end(), id), id);
}

// SelectStreet skips the split test for this region code, in either letter case, and chooses the
// street whole. The casts are needed because tolower is undefined for negative char values.
bool IsStreetSplitExemptCode(std::string_view code) {
    return code.size() == 2 && std::tolower(static_cast<unsigned char>(code[0])) == 'b' &&
           std::tolower(static_cast<unsigned char>(code[1])) == 'r';
}

// Cuts the name at kMaxText. The buffer is zeroed first so that no tail of a longer earlier name
// stays behind the new one.
void CopyStreetName(std::u16string_view text, StreetRecord* out) {
    std::fill(std::begin(out->name), std::end(out->name), u'\0');
    const size_t n = std::min(text.size(), static_cast<size_t>(StreetRecord::kMaxText));
    std::copy_n(text.begin(), n, out->name);
    out->nameLength = static_cast<uint8_t>(n);
}

// A null text or a length of zero or less becomes an empty view; a negative length would otherwise
// turn into a huge size_t.
std::u16string_view StreetTypedText(const char16_t* text, int length) {
    if (!text || length <= 0) return {};
    return {text, static_cast<size_t>(length)};
}

}  // namespace

// ---- Texts of the street rows ----

std::u16string SearchEngine::StreetAreaText(uint8_t areaType, int32_t areaId) const {
    // For type 1 the id is a number in the postcode table, for other types a name-table id read in
    // language_. A negative id or a missing table gives an empty text.
    std::u16string out;
    if (areaId < 0) return out;
    if (areaType == 1) {
        PostcodeTable* t = readers_.postcodes;
        if (!t || !t->isOpen()) return out;
        char16_t buf[StreetRecord::kMaxText] = {};
        const int len = t->GetNumberedCodeText(static_cast<uint32_t>(areaId), StreetRecord::kMaxText, buf);
        out.assign(buf, static_cast<size_t>(len));
        return out;
    }
    if (readers_.names) readers_.names->ReadName(static_cast<uint32_t>(areaId), language_, StreetRecord::kMaxText, &out);
    return out;
}

// Used both to draw a row and to choose it, so a row is selectable under the same conditions under
// which it was shown. key may already be filled when the answer is false.
bool SearchEngine::RecentStreetRow(int entry, RecentItemKey* key, std::u16string* text, std::u16string* name) {
    if (!store_ || entry < 0 || entry >= kRecentStreets) return false;
    if (!store_->GetEntry(cityKind_, cityId_, entry, key) || key->itemId < 0) return false;
    *name = RoadName(key->itemId, false);
    // A street the map no longer has cannot be shown or chosen again.
    if (name->empty()) return false;
    *text = *name;
    if (key->itemByte1 != 0) {
        const std::u16string second = StreetAreaText(key->itemByte2, key->itemValue);
        // Leaves two characters for the brackets within 255: a name of 200 takes a second text of
        // 53, while with 54 the row shows the name alone.
        if (name->size() + second.size() <= 253) {
            *text += u'(';
            *text += second;
            *text += u')';
        }
    }
    return true;
}

// Recent streets come first, then the lowest street indexes of the areas in areaList_, which must
// be built beforehand. Without a view the row ids are still filled.
void SearchEngine::FillRecentAndFirst(int child, int n) {
    ResultView* view = Top();
    if (view) view->SetRedraw(child, false);
    int written = 0;
    if (view) view->SetChildColours(child, colours_[1], colours_[1], colours_[1], colours_[3], colours_[4]);
    for (int i = 0; i < kRecentStreets && written < n && written < kMaxRows; ++i) {
        RecentItemKey key;
        std::u16string text, name;
        // Skipped entries leave no gap, so row and entry number can differ: if entry 0 is gone
        // from the map, entry 1 becomes row 0 and recentEntries_[0] is 1. SelectStreet needs that
        // to find the entry again.
        if (!RecentStreetRow(i, &key, &text, &name)) continue;
        if (view) view->SetChildText(child, text.data(), static_cast<int32_t>(text.size()), nullptr);
        recentEntries_[static_cast<size_t>(written)] = i;
        rowIds_[static_cast<size_t>(written)] = key.itemId;
        ++written;
    }
    recentRows_ = written;
    const int room = std::min(n, static_cast<int>(kMaxRows)) - written;
    HouseNumberTable* streets = readers_.streets;
    if (room > 0 && streets) {
        if (view) view->SetChildColours(child, colours_[0], colours_[1], colours_[2], colours_[3], colours_[4]);
        std::vector<int32_t> ids;
        ids.reserve(static_cast<size_t>(room) + 1);
        for (const uint32_t area : areaList_) {
            if (streets->SelectPlaceStreets(RegionNumber(), cityKind_ != 1, static_cast<int32_t>(area)) != 0) continue;
            // Counted afresh for each area, since a later area may hold lower indexes. With room
            // for 2, an area giving 4 and 9 and then one giving 1 and 6 end as {1, 4}.
            int taken = 0;
            int32_t start = 0;
            // Each street is met once; a street without a record is
            // passed over (its bit is cleared, so the scan moves on).
            for (uint32_t guard = 0; taken < room && guard <= streets->selectedCount() + 1;) {
                int32_t street = -1;
                if (streets->NextStreet(start, taken, &street) != 0) {
                    // A negative street means nothing more was found. A bit still set means the
                    // failure did not clear it, so the scan ends instead of going on.
                    if (street < 0 || streets->selection().Test(static_cast<uint32_t>(street))) break;
                    start = street + 1;
                    ++guard;
                    continue;
                }
                InsertSortedBounded(&ids, street, static_cast<size_t>(room));
                ++taken;
                start = street + 1;
            }
        }
        for (size_t k = 0; k < ids.size(); ++k) {
            const std::u16string text = StreetRowText(ids[k]);
            if (view) view->SetChildText(child, text.data(), static_cast<int32_t>(text.size()), nullptr);
            // Street indexes start right after the recent rows, which hold name ids; SelectStreet
            // tells the two apart by recentRows_.
            rowIds_[static_cast<size_t>(written) + k] = ids[k];
        }
    }
    if (view) view->SetRedraw(child, true);
}

// ---- Lists ----

bool SearchEngine::CityHasStreets() {
    // Callers rely on this rebuild: ListStreetsStart fills its rows from the areaList_ left here.
    BuildAreaList();
    HouseNumberTable* streets = readers_.streets;
    if (!streets) return false;
    // An area the street table does not know has no streets; the city's
    // other areas may still have some.
    for (const uint32_t area : areaList_) {
        if (streets->SelectPlaceStreets(RegionNumber(), cityKind_ != 1, static_cast<int32_t>(area)) != 0) continue;
        if (streets->selectedCount() != 0) return true;
    }
    return false;
}

void SearchEngine::ListStreetsStart() {
    // A city without streets leaves the list and the row ids as they were.
    if (!CityHasStreets()) return;
    if (ResultView* view = Top()) view->ClearList(0);
    recentRows_ = 0;
    // Rows that stay unfilled keep -1, which SelectStreet refuses.
    rowIds_.fill(-1);
    FillRecentAndFirst(0, kShortRows);
}

void SearchEngine::ListStreets(const char16_t* text, int length, uint32_t target, uint32_t messageType) {
    if (ResultView* view = Top()) view->ClearList(1);
    recentRows_ = 0;
    rowIds_.fill(-1);
    if (text && length > 0) {
        // Only the request goes out here. recentRows_ is already 0, so that rows arriving later
        // are read as street indexes and not as recent entries.
        if (streetWorker_) streetWorker_->PostListRequest(kMaxRows, length, text, target, messageType);
        return;
    }
    FillRecentAndFirst(1, kMaxRows);
}

int SearchEngine::MatchStreetInput(bool backspace, int rows, const char16_t* text, int length, uint32_t target,
                                   uint32_t messageType) {
    recentRows_ = 0;
    // Deleting the last character brings back the opening list in child 0; other input, even
    // empty, goes to the worker.
    if (backspace && length <= 0) {
        ListStreetsStart();
        return 0;
    }
    if (streetWorker_) streetWorker_->PostListRequest(rows, length, text, target, messageType);
    return 0;
}

int SearchEngine::ShowStreetPage(int child, const StreetPageMessage& page, const char16_t* text, int length) {
    ResultView* view = Top();
    if (!view) return 0;
    int start = 0;
    if (page.pass <= 1) {
        view->ClearList(child);
    } else {
        // Later passes append below the rows already shown: after 20 rows, the next page starts at
        // row 20.
        start = std::max(view->GetRowCount(child), 0);
    }
    view->SetChildColours(child, colours_[0], colours_[1], colours_[2], colours_[3], colours_[4]);
    const std::u16string_view typed = StreetTypedText(text, length);
    // The row ids end at row 69, and a page never holds more indexes than
    // it says nor says more than it holds.
    const int count = std::min({static_cast<int>(page.count), static_cast<int>(page.indexes.size()),
                                std::max(kMaxRows - start, 0)});
    // With 70 rows in all, a page of 15 starting at row 60 adds only 10, and one starting at row
    // 70 adds none.
    for (int i = 0; i < count; ++i) {
        const int32_t street = page.indexes[static_cast<size_t>(i)];
        const std::u16string rowText = StreetRowText(street);
        view->SetChildText(child, rowText.data(), static_cast<int32_t>(rowText.size()), nullptr);
        rowIds_[static_cast<size_t>(start + i)] = street;
        BitSet mask;
        HighlightTypedText(typed, rowText, &mask);
        view->SetRowHighlight(child, start + i, mask);
    }
    // Clears ids left by a longer earlier list, so that a row below the page cannot choose an old
    // street.
    for (int r = start + count; r < kMaxRows; ++r) rowIds_[static_cast<size_t>(r)] = -1;
    return 0;
}

// ---- Choosing a street ----

int SearchEngine::SelectStreet(int row) {
    // Answers -1 when the row has no usable street, 0 when the street is chosen, and 1 (in a city)
    // or 2 (in the whole region) when it splits and a part is still open.
    if (row < 0 || row >= kMaxRows) return -1;
    const int32_t id = rowIds_[static_cast<size_t>(row)];
    if (id == -1) return -1;
    // A recent street skips the split test, because its entry already carries the part and area it
    // was stored with.
    if (row < recentRows_) {
        RecentItemKey key;
        std::u16string text, name;
        if (!RecentStreetRow(recentEntries_[static_cast<size_t>(row)], &key, &text, &name)) return -1;
        StreetRecord record;
        record.nameId = key.itemId;
        record.partFlag = key.itemByte1;
        record.areaType = key.itemByte2;
        record.areaId = key.itemValue;
        CopyStreetName(name, &record);
        // Set before the links are collected and the street is recorded, as neither call is passed
        // the record.
        street_ = record;
        CollectStreetLinks();
        RecordStreet();
        return 0;
    }
    // Below the recent rows the id is a street index, not a name id.
    const int32_t nameId = NameIdOfStreet(id);
    if (nameId < 0) return -1;
    StreetRecord record;
    record.nameId = nameId;
    CopyStreetName(RoadName(nameId, false, StreetRecord::kMaxText), &record);
    street_ = record;

    if (cityKind_ == 0 && !IsStreetSplitExemptCode(regionCode())) {
        std::vector<LinkRef> links;
        if (StreetSplitsInCity(RegionNumber(), nameId, &links) != 0) {
            // A chosen city accepts the split as it stands; the whole region (cityId_ -1) also
            // needs links under different top places.
            if (cityId_ != -1 || LinksInSeveralPlaces(links)) {
                // The links go in before the position is chosen. RecordStreet is not called on
                // this path, unlike where the street is chosen whole.
                streetLinks_ = std::move(links);
                result_ = ChooseStreetPosition();
                resultPercent_ = 50;
                resultSide_ = 3;
                return cityId_ == -1 ? 2 : 1;
            }
            // In the whole region a split inside one place is no split:
            // the street is chosen whole, as below.
        }
    }
    std::vector<LinkRef> all;
    CollectAllStreetLinks(cityKind_, nameId, &all);
    streetLinks_ = std::move(all);
    result_ = ChooseStreetPosition();
    resultPercent_ = 50;
    resultSide_ = 3;
    RecordStreet();
    return 0;
}

// Hands out copies; either pointer may be null. Without a selected street both outputs stay
// untouched.
int SearchEngine::GetSelectedStreet(StreetRecord* out, std::vector<LinkRef>* links) {
    if (street_.nameId == -1) return -1;
    if (out) *out = street_;
    if (links) *links = streetLinks_;
    return 0;
}

int SearchEngine::GetStreetText(std::u16string* out) {
    if (street_.nameId == -1) return -1;
    // The stored lengths are held to the array sizes, so a record with too large a length is not
    // read past its end.
    const size_t nameLength = std::min(static_cast<size_t>(street_.nameLength), std::size(street_.name));
    std::u16string text(street_.name, nameLength);
    const size_t secondLength =
        std::min(static_cast<size_t>(street_.secondNameLength), std::size(street_.secondName));
    if (secondLength > 0) {
        // Name, "(", second name, ")" in at most kMaxText units: the
        // second name gives way.
        const size_t room = kMaxText - std::min(text.size() + 2, static_cast<size_t>(kMaxText));
        text += u'(';
        // If the limit were 100, a name of 90 would leave 100 - 92 = 8 characters for the second
        // name, and the text would come to exactly 100.
        text.append(street_.secondName, std::min(secondLength, room));
        text += u')';
    }
    if (out) *out = std::move(text);
    return 0;
}

int SearchEngine::GetStreetId(int32_t* id) {
    if (id) *id = street_.nameId;
    return street_.nameId == -1 ? -1 : 0;
}

// Takes over a street with a known position: no split test, no link collection and no recent
// entry. Both lengths are cut to kMaxText, and the position becomes the street's one link.
int SearchEngine::SetStreet(const StreetRecord& record, const LinkRef& position, uint8_t percent) {
    result_ = position;
    resultPercent_ = percent;
    resultSide_ = 3;
    StreetRecord copy = record;
    copy.nameLength = static_cast<uint8_t>(std::min<int>(record.nameLength, StreetRecord::kMaxText));
    copy.secondNameLength = static_cast<uint8_t>(std::min<int>(record.secondNameLength, StreetRecord::kMaxText));
    street_ = copy;
    streetLinks_.assign(1, position);
    if (street_.nameId != -1 && readers_.streets) {
        const int32_t street = StreetIndexOfName(street_.nameId);
        int32_t ordinal = -1;
        const int n = readers_.streets->FindLinkInStreet(RegionNumber(), street, position, &ordinal);
        if (n > 0) {
            // The bits cover the whole street although streetLinks_ holds one link: in a street of
            // 8 links with the position at ordinal 3, the range is 0 to 7 and bit 3 is set.
            streetBits_.SetRange(0, static_cast<uint32_t>(n - 1));
            if (ordinal >= 0 && ordinal < n) streetBits_.Set(static_cast<uint32_t>(ordinal));
        } else {
            streetBits_.SetRange(1, 0);
        }
    }
    return 0;
}

// Places the result on the link of the city's first area, leaving street_ alone. Answers 1 when a
// link was found; otherwise 0, with the earlier result kept.
int SearchEngine::LocateCity() {
    if (cityId_ == -1) return 0;
    BuildAreaList();
    HouseNumberTable* streets = readers_.streets;
    if (!streets || areaList_.empty()) return 0;
    const int32_t area = static_cast<int32_t>(areaList_.front());
    if (streets->SelectPlaceStreets(RegionNumber(), cityKind_ != 1, area) != 0) return 0;
    LinkRef link{};
    if (streets->GetPlaceLink(cityKind_ != 1, area, &link) != 0) return 0;
    // A link equal to a default one counts as no link and must not become the result.
    if (LinkRefEqual(link, LinkRef{})) return 0;
    streetLinks_.assign(1, link);
    result_ = link;
    resultPercent_ = 50;
    resultSide_ = 3;
    return 1;
}

// ---- The street worker ----

int SearchEngine::CancelStreetList() {
    // A part the user chose stays the city's area list: the street page
    // may open again for it.
    if (!cityPartChosen_) areaList_.clear();
    // An idle worker is left alone, and a cancelled one stays in place for the next request.
    if (streetWorker_ && streetWorker_->IsBusy()) return streetWorker_->Cancel();
    return 0;
}

int SearchEngine::StartStreetWorker() {
    // A worker still running belongs to a page that is gone.
    StopStreetWorker();
    streetWorker_ = std::make_unique<StreetWorker>();
    std::vector<uint32_t> areas;
    // The worker gets its own copy, so clearing areaList_ later does not touch its areas. Without
    // a chosen part the list is passed empty, beside the city's kind, region and id.
    if (cityPartChosen_) areas = areaList_;
    streetWorker_->Start(readers_.db, cityKind_, region_, cityId_, std::move(areas));
    return 0;
}

bool SearchEngine::IsStreetWorkerBusy() { return streetWorker_ && streetWorker_->IsBusy(); }

int SearchEngine::StopStreetWorker() {
    // Can be called repeatedly: once the worker is gone, the answer is 0. Stop comes before the
    // object is destroyed.
    if (!streetWorker_) return 0;
    streetWorker_->Stop();
    streetWorker_.reset();
    return 0;
}

// Unlike CancelStreetList, this passes the cancel on even to an idle worker and keeps the area
// list.
int SearchEngine::CancelStreetWorker() { return streetWorker_ ? streetWorker_->Cancel() : 0; }

}  // namespace nav::search
