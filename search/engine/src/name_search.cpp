/*
 * Fills the name lists of the search form from one of two sources: the POI file when source is 1,
 * otherwise the active feature set. NameRow entries are gathered first, then written by one of two
 * row writers, which also record the row ids that SelectNameRow and later GetNamePosition rely on.
 * Child 0 takes the short lists and child 1 the full list, whose rows are then handed to an
 * address worker. A typed text for the short list goes to a list worker, which StartNameWorker has
 * to set up beforehand; ShowNamePage draws a page of ids into that list.
 */
#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "nav/mapdb/road_texts.h"
#include "nav/search/category_index.h"
#include "nav/search/engine/result_view.h"
#include "nav/search/engine/search_engine.h"
#include "nav/search/feature_table.h"
#include "nav/search/highlight.h"
#include "nav/search/name_index.h"
#include "nav/search/poi_files.h"
#include "nav/search/workers/list_workers.h"

namespace nav::search {
namespace {

// A row text with what is appended stays within this many characters.
constexpr size_t kNameRowText = 63;
constexpr int kNameFullList = SearchEngine::kMaxRows;
constexpr int kNameShortList = SearchEngine::kShortRows;

// Null text or a length of zero or less gives an empty view, which the callers take as "nothing
// typed". The view borrows the caller's buffer, so it must not outlive it.
std::u16string_view PointTypedText(const char16_t* text, int length) {
    if (text == nullptr || length <= 0) return {};
    return {text, static_cast<size_t>(std::min(length, SearchEngine::kMaxText))};
}

// The list's items (feature indexes or POI records) for the address
// worker: one place per possible row, -1 where there is none.
std::vector<int32_t> PointRowItems(const NameRow* rows, int count) {
    // Sized by kMaxRows whatever the count, so an index into the result is a row number and unused
    // places stay -1.
    std::vector<int32_t> items(static_cast<size_t>(SearchEngine::kMaxRows), -1);
    for (int i = 0; i < count && i < SearchEngine::kMaxRows; ++i) items[static_cast<size_t>(i)] = rows[i].item;
    return items;
}

// " <second>" or " (first)" behind the name when all fits.
void AppendPointSuffix(std::u16string* text, char16_t open, std::u16string_view inner, char16_t close) {
    // The 3 stands for the space and the two brackets. With a name of 50 characters an inner text
    // of 10 just fits (63); one of 11 is dropped whole, since a cut suffix would lack its closing
    // bracket.
    if (inner.empty() || text->size() + inner.size() + 3 > kNameRowText) return;
    text->push_back(u' ');
    text->push_back(open);
    text->append(inner);
    text->push_back(close);
}

}  // namespace

void SearchEngine::BuildNameAreas() {
    nameAreas_.clear();
    // Without a city the list holds the single area -1, so the loops over the areas still run
    // once. An empty list would search nothing, and ListNames and StartNameWorker read it as "not
    // built yet".
    if (cityId_ == -1) {
        nameAreas_.assign(1, -1);
        return;
    }
    BuildAreaList();
    for (uint32_t area : areaList_) nameAreas_.push_back(static_cast<int32_t>(area));
}

// Gathers what the area searches need from one feature set. The pointers are borrowed, so the set
// and the filter must outlive the match. A filter replaces the category key: with one, entries of
// all codes are let through to it.
AreaMatch SearchEngine::NameAreaMatch(const FeatureSet& set, bool setB, const AttributeFilter* filter) {
    AreaMatch m;
    m.index = set.names;
    m.features = set.features;
    m.categories = set.categories;
    m.region = RegionNumber();
    m.code = filter ? NameIndex::kAllCodes : categoryKey_;
    m.skipClass3 = true;
    m.searchLimit = kMaxRows;
    m.filter = filter;
    if (setB && set.names && set.names->isOpen()) {
        uint32_t first = 0, count = 0;
        set.names->GetRegionRange(m.region, &first, &count);
        // The range is inclusive: first 100 and count 20 give 100 to 119. A count of 0 has to be
        // ruled out before the subtraction, which would wrap. The match points at the shared
        // nameSetB_, so a later call for set B changes what an earlier match sees.
        if (count > 0 && nameSetB_.SetRange(first, first + count - 1)) m.setB = &nameSetB_;
    }
    return m;
}

// Common start of both row writers. The ids are recorded before the view is looked up, so they are
// replaced even when there is no view to draw in. Redraw is left off here; the writer turns it on
// again once its rows are in.
ResultView* SearchEngine::StartNameRows(int child, const FeatureSet* set, const NameRow* rows, int count) {
    nameListSet_ = set;
    nameRowCount_ = count;
    // Clears the ids of a longer earlier list, so that a row past the new end cannot be selected.
    nameRowIds_.fill(-1);
    for (int i = 0; i < count; ++i) nameRowIds_[static_cast<size_t>(i)] = rows[i].id;
    ResultView* view = Top();
    if (!view) return nullptr;
    view->ClearList(child);
    view->SetRedraw(child, false);
    view->SetChildColours(child, colours_[0], colours_[1], colours_[2], colours_[3], colours_[4]);
    return view;
}

// Folds the text in its own buffer first, because the highlight mask has to be matched against the
// characters shown. The row count read before the text is added is the index of the new row.
int SearchEngine::AddNameRow(ResultView* view, int child, std::u16string* text, std::u16string_view typed) {
    FoldRoadName(text->data(), text->size(), false);
    const int row = view->GetRowCount(child);
    view->SetChildText(child, text->data(), static_cast<int32_t>(text->size()), nullptr);
    if (!typed.empty()) {
        BitSet mask;
        HighlightTypedText(typed, *text, &mask);
        view->SetRowHighlight(child, row, mask);
    }
    return row;
}

// Writes one row for each entry, even when its name cannot be read, so that view rows and
// nameRowIds_ keep the same numbering. With guide set, the second name and the category icon are
// left out.
void SearchEngine::WriteFeatureNameRows(int child, const FeatureSet& set, const NameRow* rows, int count,
                                        std::u16string_view typed, bool roadTexts, bool guide) {
    ResultView* view = StartNameRows(child, &set, rows, count);
    if (!view) return;
    FeatureTable* features = set.features;
    std::array<char16_t, 256> name{}, second{};
    for (int i = 0; i < count && features; ++i) {
        const NameRow& r = rows[i];
        const auto feature = static_cast<uint32_t>(r.item);
        int length = 0, language = 0, entryClass = 0, secondLength = 0;
        if (guide) {
            features->GetEntryName(static_cast<uint32_t>(r.id), &length, name.data(), &language, &entryClass);
        } else {
            features->GetEntryName(static_cast<uint32_t>(r.id), &length, name.data(), &language, &entryClass,
                                   &secondLength, second.data(), static_cast<int>(second.size()));
        }
        // The clamp turns a negative length into an empty text and keeps the copy within the
        // 256-character buffer.
        std::u16string text(name.data(), static_cast<size_t>(std::clamp(length, 0, 255)));
        uint32_t entryFeature = 0;
        int placement = 0, storedClass = 0;
        // The class that decides on the bracketed name comes from the entry itself; if the entry
        // cannot be read, 0 means no such suffix.
        if (features->GetEntry(static_cast<uint32_t>(r.id), &entryFeature, &placement, &storedClass) != 1) {
            storedClass = 0;
        }
        // A second name takes precedence. Without one, an entry of class 1 or 2 gets the feature's
        // name number 0 in round brackets, so the user sees which feature the entry belongs to.
        if (secondLength > 0) {
            AppendPointSuffix(&text, u'<', std::u16string_view(second.data(), static_cast<size_t>(secondLength)), u'>');
        } else if (storedClass == 1 || storedClass == 2) {
            int firstLength = 0;
            std::array<char16_t, 256> first{};
            if (features->GetName(feature, 0, &firstLength, first.data()) >= 0 && firstLength > 0) {
                AppendPointSuffix(&text, u'(',
                             std::u16string_view(first.data(), static_cast<size_t>(std::min(firstLength, 255))),
                             u')');
            }
        }
        const int row = AddNameRow(view, child, &text, typed);
        if (!guide && set.categories) {
            const uint16_t icon = set.categories->GetCodeValue(features->ReadCode(feature));
            // 0xFFFF is the 16-bit "no icon" value. Cast directly it would become image 65535, so
            // it is turned into -1.
            view->SetRowImages(child, row, rowIcon_, icon == 0xFFFF ? -1 : static_cast<int32_t>(icon));
        }
        if (roadTexts) {
            LinkRef link{};
            // Success is 0 here, unlike GetEntry above, which returns 1. A row without a position
            // or road text simply gets no second line.
            if (features->GetPosition(feature, &link.column, &link.row, &link.word) == 0) {
                const std::u16string road = GetRoadTextOfLink(1, link);
                if (!road.empty()) {
                    view->SetRowSubText(child, row, road.data(), static_cast<int32_t>(road.size()));
                }
            }
        }
    }
    view->SetRedraw(child, true);
}

// The null set passed on marks the list as POI rows, which makes GetNamePosition refuse them. As
// with features, an unreadable name still takes up a row.
void SearchEngine::WritePoiNameRows(int child, const NameRow* rows, int count, std::u16string_view typed) {
    ResultView* view = StartNameRows(child, nullptr, rows, count);
    if (!view) return;
    std::array<char16_t, kPoiNameMax + 1> name{};
    for (int i = 0; i < count; ++i) {
        uint8_t length = 0;
        std::u16string text;
        if (poi_.file && poi_.file->GetListName(static_cast<uint32_t>(rows[i].id), &length, name, 255) == 1) {
            text.assign(name.data(), std::min<size_t>(length, kPoiNameMax));
        }
        AddNameRow(view, child, &text, typed);
    }
    view->SetRedraw(child, true);
}

// Turns stored ids back into rows; a null set means POI list positions. The first -1 ends the
// list, while an unreadable id is skipped and the gap closed: for 7, 9, -1 with 7 unreadable, the
// result is one row for 9. The caller's rows need room for n entries.
int SearchEngine::NameRowsOfIds(const FeatureSet* set, const int32_t* ids, int n, NameRow* rows) {
    int count = 0;
    for (int i = 0; i < n && ids[i] != -1; ++i) {
        NameRow row;
        row.id = ids[i];
        if (set) {
            if (!set->features) break;
            uint32_t feature = 0, first = 0;
            int placement = 0, entryClass = 0;
            if (set->features->GetEntry(static_cast<uint32_t>(ids[i]), &feature, &placement, &entryClass) != 1) {
                continue;
            }
            row.item = static_cast<int32_t>(feature);
            // A failed placement leaves nameRef at its default but keeps the row, since its id and
            // item are known.
            if (set->features->GetPlacement(feature, placement, &first) == 1) row.nameRef = static_cast<int32_t>(first);
        } else {
            uint32_t record = 0;
            if (!poi_.file || poi_.file->GetListRecord(static_cast<uint32_t>(ids[i]), &record) != 1) continue;
            row.item = static_cast<int32_t>(record);
        }
        rows[count++] = row;
    }
    return count;
}

// Fills the short list shown before anything is typed and remembers its ids, so MatchNameInput can
// bring it back without a new search.
int SearchEngine::StartNameSearch(int source, int32_t rowIcon) {
    nameRowIds_.fill(-1);
    rowIcon_ = rowIcon;
    NameRow rows[kNameShortList];
    int count = 0;
    if (source == 1) {
        if (poi_.details && poi_.file) {
            ListFlaggedPois(
                *poi_.details, *poi_.file,
                [&](int32_t position, int32_t record) {
                    // The count goes in and comes back updated; the second callback reads it to
                    // end the walk once the short list is full.
                    count = AddPoiNameRow(kNameShortList, count, rows, position, record);
                },
                [&] { return count < kNameShortList; });
        }
        WritePoiNameRows(0, rows, count, {});
    } else {
        BuildNameAreas();
        const FeatureSet& set = ActiveSet();
        const AreaMatch m = NameAreaMatch(set, false, nullptr);
        for (size_t k = 0; k < nameAreas_.size(); ++k) {
            // The count carries over from area to area, so later areas add behind the rows of
            // earlier ones, up to the same limit.
            count = ListFirstInArea(m, nameAreas_[k], k == 0, kNameShortList, count, rows);
        }
        WriteFeatureNameRows(0, set, rows, count, {}, true, false);
    }
    // Reset first, so a shorter list ends in -1: a single row with id 42 leaves 42, -1, and
    // NameRowsOfIds stops there.
    rememberedIds_ = {-1, -1};
    for (int i = 0; i < count; ++i) rememberedIds_[static_cast<size_t>(i)] = rows[i].id;
    return count;
}

// Fills the full list in child 1. The address worker starts after the rows are written and gets
// their items in row order; with no hits it gets a list of -1 only.
void SearchEngine::ListNames(int source, int length, const char16_t* text, uint32_t target, uint32_t messageType) {
    const std::u16string_view typed = PointTypedText(text, length);
    std::vector<NameRow> rows(static_cast<size_t>(kNameFullList));
    int count = 0;
    if (source == 1) {
        if (poi_.details && poi_.file) {
            const auto add = [&](int32_t position, int32_t record) {
                count = AddPoiNameRow(kNameFullList, count, rows.data(), position, record);
            };
            if (typed.empty()) {
                ListFlaggedPois(*poi_.details, *poi_.file, add, [&] { return count < kNameFullList; });
            } else {
                MatchPoiNames(*poi_.details, *poi_.file, typed, kNameFullList, add);
            }
        }
        WritePoiNameRows(1, rows.data(), count, typed);
        StartAddressWorker(WorkerKind::kPoiAddress, PointRowItems(rows.data(), count), target, messageType);
        return;
    }
    const FeatureSet& set = ActiveSet();
    // Reuses the areas of the running search. CancelNameSearch empties them, which forces a
    // rebuild here.
    if (nameAreas_.empty()) BuildNameAreas();
    // The untyped list ignores set B and shows road texts; the typed one honours set B and leaves
    // the road texts out.
    if (typed.empty()) {
        const AreaMatch m = NameAreaMatch(set, false, nullptr);
        for (size_t k = 0; k < nameAreas_.size(); ++k) {
            count = ListFirstInArea(m, nameAreas_[k], k == 0, kNameFullList, count, rows.data());
        }
        WriteFeatureNameRows(1, set, rows.data(), count, typed, true, false);
    } else {
        const std::vector<CodedChar> letters = SearchLetters(typed);
        const AreaMatch m = NameAreaMatch(set, setB_ != 0, nullptr);
        // Set B walks the region's entries: without them nothing matches.
        if (setB_ == 0 || m.setB != nullptr) {
            for (size_t k = 0; k < nameAreas_.size(); ++k) {
                count = MatchNamesInArea(m, nameAreas_[k], letters, k == 0, kNameFullList, count, rows.data());
            }
        }
        WriteFeatureNameRows(1, set, rows.data(), count, typed, false, false);
    }
    StartAddressWorker(WorkerKind::kFeatureAddress, PointRowItems(rows.data(), count), target, messageType);
}

// Answers a change of the typed text in the short list. Key kind 1 with nothing left to match
// restores the remembered rows at once; other input is posted to the list worker, and without a
// worker the rows stay as they are.
void SearchEngine::MatchNameInput(int source, int keyKind, const char16_t* text, int length, uint32_t target,
                                  uint32_t messageType) {
    const std::u16string_view typed = PointTypedText(text, length);
    if (keyKind == 1 && typed.empty()) {
        NameRow rows[kNameShortList];
        if (source == 1) {
            const int n = NameRowsOfIds(nullptr, rememberedIds_.data(), kNameShortList, rows);
            WritePoiNameRows(0, rows, n, {});
        } else {
            const FeatureSet& set = ActiveSet();
            const int n = NameRowsOfIds(&set, rememberedIds_.data(), kNameShortList, rows);
            WriteFeatureNameRows(0, set, rows, n, {}, true, false);
        }
        return;
    }
    SearchWorker* worker = nameListWorker(source);
    if (worker) {
        worker->PostListRequest(kNameShortList, static_cast<int32_t>(typed.size()), typed.data(), target,
                                messageType);
    }
}

// A row outside the list, or one without an id, also drops the earlier selection, so
// GetNamePosition cannot answer for a row chosen before.
int SearchEngine::SelectNameRow(int row) {
    if (row < 0 || row >= nameRowCount_ || row >= kMaxRows || nameRowIds_[static_cast<size_t>(row)] == -1) {
        selectedRowId_ = -1;
        return -1;
    }
    selectedRowId_ = nameRowIds_[static_cast<size_t>(row)];
    return 0;
}

// Reads through the set the rows were written from, not the currently active one, because the row
// id is an entry number of that set. Fails for a POI list, which has no set.
int SearchEngine::GetNamePosition(FeatureRecord* out) {
    if (selectedRowId_ == -1 || out == nullptr || nameListSet_ == nullptr || !nameListSet_->features) return -1;
    FeatureTable& features = *nameListSet_->features;
    uint32_t feature = 0;
    int placement = 0, entryClass = 0;
    if (features.GetEntry(static_cast<uint32_t>(selectedRowId_), &feature, &placement, &entryClass) != 1) return -1;
    return features.ReadRecord(feature, placement, out) < 0 ? -1 : 0;
}

// Cancels the current job but keeps the worker for further requests. For features the areas go
// too, so the next search builds them for the city then chosen.
void SearchEngine::CancelNameSearch(int source) {
    if (source != 1) nameAreas_.clear();
    SearchWorker* worker = nameListWorker(source);
    if (worker && worker->IsBusy()) worker->Cancel();
}

// Draws a page of found ids. The ids are looked up again here, so one that no longer reads is left
// out and the rows below move up.
void SearchEngine::ShowNamePage(int source, const ListPage& page, const char16_t* text, int length) {
    const std::u16string_view typed = PointTypedText(text, length);
    NameRow rows[kNameShortList];
    if (source == 1) {
        const int n = NameRowsOfIds(nullptr, page.ids, kNameShortList, rows);
        WritePoiNameRows(0, rows, n, typed);
    } else {
        const FeatureSet& set = ActiveSet();
        const int n = NameRowsOfIds(&set, page.ids, kNameShortList, rows);
        WriteFeatureNameRows(0, set, rows, n, typed, true, false);
    }
}

// Replaces the list worker of the source. City, category, region and set choice are copied at this
// moment, so after a change to them the worker has to be started again.
int SearchEngine::StartNameWorker(int source) {
    std::unique_ptr<SearchWorker>& slot = source == 1 ? poiNameWorker_ : featureNameWorker_;
    if (slot) {
        slot->Stop();
        slot.reset();
    }
    ListWorkerParams params;
    params.mapDb = readers_.db;
    params.region = static_cast<uint8_t>(RegionNumber());
    params.cityId = cityId_;
    params.categoryKey = categoryKey_;
    params.setB = setB_;
    for (size_t i = 0; i < 4; ++i) params.numbering[i] = categoryNumbering_[i];
    int32_t started = -1;
    if (source == 1) {
        slot = std::make_unique<SearchWorker>(WorkerKind::kPoiNameList);
        started = StartPoiNameList(*slot, params);
    } else {
        slot = std::make_unique<SearchWorker>(WorkerKind::kFeatureNameList);
        if (nameAreas_.empty()) BuildNameAreas();
        started = StartFeatureNameList(*slot, params, nameAreas_);
    }
    // A worker that failed to start is dropped, so the slot holds none that could not take
    // requests.
    if (started != 0) slot.reset();
    return started;
}

// Asks the list worker, which matches names; IsNameListBusy asks the address worker.
bool SearchEngine::IsNameWorkerBusy(int source) {
    SearchWorker* worker = nameListWorker(source);
    return worker != nullptr && worker->IsBusy();
}

int SearchEngine::StopNameWorker(int source) {
    std::unique_ptr<SearchWorker>& slot = source == 1 ? poiNameWorker_ : featureNameWorker_;
    if (slot) {
        slot->Stop();
        slot.reset();
    }
    return 0;
}

bool SearchEngine::IsNameListBusy(int source) {
    SearchWorker* worker = nameAddressWorker(source);
    return worker != nullptr && worker->IsBusy();
}

// Ends the address worker, not the list worker that StopNameWorker handles. It is told to quit and
// its addresses are stopped before the object is destroyed.
int SearchEngine::QuitNameWorker(int source) {
    std::unique_ptr<SearchWorker>& slot = AddressWorkerOf(source == 1 ? WorkerKind::kPoiAddress
                                                                      : WorkerKind::kFeatureAddress);
    if (slot) {
        slot->Quit();
        slot->StopAddresses();
        slot.reset();
    }
    return 0;
}

// Counterpart of HoldNameAddresses. Both return 0 even when there is no address worker to act on.
int SearchEngine::ResumeNameAddresses(int source) {
    if (SearchWorker* worker = nameAddressWorker(source)) worker->Resume();
    return 0;
}

int SearchEngine::HoldNameAddresses(int source) {
    if (SearchWorker* worker = nameAddressWorker(source)) worker->Hold();
    return 0;
}

}  // namespace nav::search
