/*
 * Lists the features that pass an attribute filter, area by area, in a short list (child 0) or a
 * long one (child 1), and manages the workers behind them. StartCategorySearch has to come first,
 * as it stores the filter that later listings and the list worker use. While the user types,
 * requests go to the list worker, and ShowCategoryPage draws a page of ids. The address worker is
 * a separate one with its own hold, resume and quit.
 */
#include <algorithm>
#include <string_view>
#include <vector>

#include "nav/search/engine/search_engine.h"
#include "nav/search/feature_table.h"
#include "nav/search/name_index.h"
#include "nav/search/workers/list_workers.h"

namespace nav::search {
namespace {

// Text beyond kMaxText is cut off, and the view still points into the caller's buffer.
std::u16string_view GuideTypedText(const char16_t* text, int length) {
    if (text == nullptr || length <= 0) return {};
    return {text, static_cast<size_t>(std::min(length, SearchEngine::kMaxText))};
}

}  // namespace

int SearchEngine::StartCategorySearch(const AttributeFilter& filter) {
    nameRowIds_.fill(-1);
    filter_ = filter;
    BuildNameAreas();
    NameRow rows[kShortRows];
    int count = 0;
    AreaMatch m = NameAreaMatch(attachedFeatures_, false, &filter_);
    for (size_t k = 0; k < nameAreas_.size(); ++k) {
        // count runs on through the areas: each call gets the number of rows filled so far and
        // returns the new total, so later areas add to what earlier ones found.
        count = ListFirstInArea(m, nameAreas_[k], k == 0, kShortRows, count, rows);
    }
    WriteFeatureNameRows(0, attachedFeatures_, rows, count, {}, true, true);
    rememberedIds_ = {-1, -1};
    // These ids let MatchCategoryInput bring the first list back without a search when the text
    // has been emptied.
    for (int i = 0; i < count; ++i) rememberedIds_[static_cast<size_t>(i)] = rows[i].id;
    return count;
}

void SearchEngine::ListCategoryNames(int length, const char16_t* text, uint32_t target, uint32_t messageType) {
    const std::u16string_view typed = GuideTypedText(text, length);
    std::vector<NameRow> rows(static_cast<size_t>(kMaxRows));
    int count = 0;
    // CancelCategorySearch empties the areas, so they are built again when missing.
    if (nameAreas_.empty()) BuildNameAreas();
    AreaMatch m = NameAreaMatch(attachedFeatures_, false, &filter_);
    if (typed.empty()) {
        for (size_t k = 0; k < nameAreas_.size(); ++k) {
            count = ListFirstInArea(m, nameAreas_[k], k == 0, kMaxRows, count, rows.data());
        }
        WriteFeatureNameRows(1, attachedFeatures_, rows.data(), count, typed, true, true);
    } else {
        // Typed matches of a guide keep every class.
        m.skipClass3 = false;
        const std::vector<CodedChar> letters = SearchLetters(typed);
        for (size_t k = 0; k < nameAreas_.size(); ++k) {
            count = MatchNamesInArea(m, nameAreas_[k], letters, k == 0, kMaxRows, count, rows.data());
        }
        WriteFeatureNameRows(1, attachedFeatures_, rows.data(), count, typed, false, true);
    }
    // Slots past the last row stay -1, and the index of an item is its row number. The vector is
    // moved, leaving the worker its own data.
    std::vector<int32_t> items(static_cast<size_t>(kMaxRows), -1);
    for (int i = 0; i < count; ++i) items[static_cast<size_t>(i)] = rows[static_cast<size_t>(i)].item;
    StartAddressWorker(WorkerKind::kCategoryAddress, std::move(items), target, messageType);
}

void SearchEngine::CancelCategorySearch() {
    nameAreas_.clear();
    if (categoryWorker_ && categoryWorker_->IsBusy()) categoryWorker_->Cancel();
}

void SearchEngine::MatchCategoryInput(int keyKind, const char16_t* text, int length, uint32_t target,
                                      uint32_t messageType) {
    const std::u16string_view typed = GuideTypedText(text, length);
    if (keyKind == 1 && typed.empty()) {
        NameRow rows[kShortRows];
        const int n = NameRowsOfIds(&attachedFeatures_, rememberedIds_.data(), kShortRows, rows);
        WriteFeatureNameRows(0, attachedFeatures_, rows, n, {}, true, true);
        return;
    }
    // Without a worker the input is dropped.
    if (categoryWorker_) {
        categoryWorker_->PostListRequest(kShortRows, static_cast<int32_t>(typed.size()), typed.data(), target,
                                         messageType);
    }
}

// A page brings the ids; the rows are built from them again before drawing.
void SearchEngine::ShowCategoryPage(const ListPage& page, const char16_t* text, int length) {
    NameRow rows[kShortRows];
    const int n = NameRowsOfIds(&attachedFeatures_, page.ids, kShortRows, rows);
    WriteFeatureNameRows(0, attachedFeatures_, rows, n, GuideTypedText(text, length), true, true);
}

// An earlier worker is stopped and dropped before a new one is made. A non-zero result means the
// start failed.
int SearchEngine::StartCategoryWorker() {
    if (categoryWorker_) {
        categoryWorker_->Stop();
        categoryWorker_.reset();
    }
    ListWorkerParams params;
    params.mapDb = readers_.db;
    params.region = static_cast<uint8_t>(RegionNumber());
    params.cityId = cityId_;
    for (size_t i = 0; i < 4; ++i) params.numbering[i] = categoryNumbering_[i];
    if (nameAreas_.empty()) BuildNameAreas();
    categoryWorker_ = std::make_unique<SearchWorker>(WorkerKind::kCategoryList);
    const int32_t started = StartCategoryList(*categoryWorker_, params, filter_, nameAreas_);
    // A worker that failed to start is dropped, so the busy test and MatchCategoryInput treat it
    // as absent.
    if (started != 0) categoryWorker_.reset();
    return started;
}

bool SearchEngine::IsCategoryWorkerBusy() { return categoryWorker_ != nullptr && categoryWorker_->IsBusy(); }

int SearchEngine::StopCategoryWorker() {
    if (categoryWorker_) {
        categoryWorker_->Stop();
        categoryWorker_.reset();
    }
    return 0;
}

bool SearchEngine::IsCategoryListBusy() {
    return categoryAddressWorker_ != nullptr && categoryAddressWorker_->IsBusy();
}

int SearchEngine::QuitCategoryWorker() {
    if (categoryAddressWorker_) {
        // Quit and StopAddresses come before reset, which destroys the object.
        categoryAddressWorker_->Quit();
        categoryAddressWorker_->StopAddresses();
        categoryAddressWorker_.reset();
    }
    return 0;
}

// Without an address worker there is no page to hold or go on with: the
// list pages call these as they hide and show, whether a worker runs or not.
int SearchEngine::ResumeCategoryAddresses() {
    if (categoryAddressWorker_) categoryAddressWorker_->Resume();
    return 0;
}

int SearchEngine::HoldCategoryAddresses() {
    if (categoryAddressWorker_) categoryAddressWorker_->Hold();
    return 0;
}

}  // namespace nav::search
