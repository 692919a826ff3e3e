/*
 * Answers typed text with up to two matching ids, for the list kinds a SearchWorker can run. Each
 * start function checks the worker's kind and hands StartList a routine of open, search and close
 * that share one thread object. Open loads the readers, each search fills one page message, and
 * close releases the readers. A search that is no longer wanted returns false and leaves the
 * message unfilled, while readers that failed to open still lead to a page, with -1 for both ids.
 * The two feature lists share FeatureListReaders; the POI list keeps readers of its own.
 */
#include <algorithm>
#include <memory>
#include <utility>

#include "nav/core/bit_set.h"
#include "nav/mapdb/map_layer.h"
#include "nav/search/area_table.h"
#include "nav/search/category_index.h"
#include "nav/search/code_page.h"
#include "nav/search/feature_table.h"
#include "nav/search/feature_tile_set.h"
#include "nav/search/name_index.h"
#include "nav/search/poi_files.h"
#include "nav/search/workers/list_workers.h"

namespace nav::search {
namespace {

// A page holds the two best.
constexpr int kListPageIds = 2;
// Entries a source-0 search takes per area.
constexpr int kListSearchLimit = 80;
// Matches a POI run gives the short list.
constexpr int kListPerRun = 2;
// The extra file of the map's POI set.
constexpr int kNameListPoiFile = 0;

// The result is 1 or 2: a request for 0 rows still gets one match, and a request for 10 is cut to
// the two ids that a page can carry.
int PageCapacity(const SearchRequest& request) { return std::clamp(request.rows, 1, kListPageIds); }

// The cancel check of a search: the observer first, then the state.
bool NameListWanted(SearchWorker& worker, const ListCheckObserver& observer) {
    if (observer) observer();
    return worker.StillWorking();
}

// Only the low 16 bits of the target reach the message, so 0x12345 becomes 0x2345. The request's
// text goes back with the ids, so the receiver can tell which text the page answers.
void FillNamePage(const SearchRequest& request, int32_t first, int32_t second, WndMsg* result) {
    *result = MakeListPageMessage(static_cast<uint16_t>(request.target & 0xFFFF), request.messageType,
                                  request.Text(), first, second);
}

// The readers a feature-type list thread opens for itself: the character
// table, the areas of the city and the type's name index, tiles, table
// and categories. A reader that cannot be opened leaves the thread
// without matches: every request then posts a page of two -1 ids.
class FeatureListReaders {
public:
    // Settles the areas first, then opens the readers; open_ turns true only after the last one
    // succeeded, and Search relies on that flag alone.
    void Open(const ListWorkerParams& params, int type, const std::vector<int32_t>& areasGiven) {
        MapDb* db = params.mapDb;
        region_ = params.region & 0x7F;
        // The code page comes first because the area table and the name index are both opened on
        // it.
        if (db == nullptr || page_.Open(db, false) != 0) return;
        if (!areasGiven.empty()) {
            // Given areas win over the city. Without them, city -1 becomes the single area -1, and
            // another city becomes the areas that the table lists for its name.
            areas_ = areasGiven;
        } else if (params.cityId == -1) {
            areas_.assign(1, -1);
        } else {
            AreaTable table;
            std::vector<uint32_t> refs;
            // A failure here does not stop the opening. areas_ stays empty, the loop in Search
            // never runs, and the ids keep their -1.
            if (table.Open(db, &page_) == 0 && table.SelectRegion(region_) == 0 &&
                table.ListSameName(static_cast<uint32_t>(params.cityId), &refs) >= 0) {
                for (uint32_t ref : refs) areas_.push_back(static_cast<int32_t>(ref));
            }
        }
        page_.SelectRegion(region_);
        CategoryValueTables tables;
        tables.l1 = static_cast<uint32_t>(params.numbering[0]);
        tables.l2 = static_cast<uint32_t>(params.numbering[1]);
        tables.split = static_cast<uint32_t>(params.numbering[2]);
        tables.upper = static_cast<uint32_t>(params.numbering[3]);
        // The order matters: the tile set is opened on the tile index, and the feature table on
        // the tile set. The first failure ends the chain; readers that did open stay so until
        // Close.
        if (tileIndex_.Open(db) != 0 || tiles_.Open(db, &tileIndex_, type) != 0 ||
            features_.Open(db, &tiles_, type) != 0 || categories_.Load(db, type, tables) != 0 ||
            index_.Open(db, type, &page_) != 0) {
            index_.Close();
            return;
        }
        open_ = true;
    }

    void Close() {
        // Readers go in the reverse order of their opening, so none outlives one it was opened on.
        index_.Close();
        categories_.Close();
        features_.Close();
        tiles_.Close();
        tileIndex_.Close();
        page_.Close();
        setB_.SetRange(1, 0);
        open_ = false;
    }

    // Prepares the set-B bits over the region's entries: false when the
    // region has none.
    bool PrepareSetB() {
        uint32_t first = 0, count = 0;
        index_.GetRegionRange(region_, &first, &count);
        // The last entry is inclusive: first 100 and count 20 give 100 to 119. The count is tested
        // first because with 0 the last entry would fall below the first, or wrap around when
        // first is 0.
        return count > 0 && setB_.SetRange(first, first + count - 1);
    }

    // The match only points at the readers and the filter, so it must not be used after Close or
    // after the filter is gone.
    AreaMatch Match(uint16_t code, bool setB, const AttributeFilter* filter) {
        AreaMatch m;
        m.index = &index_;
        m.features = &features_;
        m.categories = &categories_;
        m.region = region_;
        m.code = code;
        // Class 3 is skipped only when no filter is given, so the guide list does not skip it.
        m.skipClass3 = filter == nullptr;
        m.searchLimit = kListSearchLimit;
        m.setB = setB && setB_.HasRange() ? &setB_ : nullptr;
        m.filter = filter;
        return m;
    }

    // The areas' matches of the text into the page's ids; false when the
    // request stopped being wanted (checked after each area).
    bool Search(const AreaMatch& m, const SearchRequest& request, SearchWorker& worker,
                const ListCheckObserver& observer, int32_t* ids) {
        const std::vector<CodedChar> typed = SearchLetters(request.Text());
        const int capacity = PageCapacity(request);
        NameRow rows[kListPageIds];
        int count = 0;
        for (size_t k = 0; k < areas_.size(); ++k) {
            // When set B was wanted but has no range, Match leaves the pointer null. Searching
            // then would run without the set and list unmarked entries, so the area is passed over
            // instead.
            if (open_ && !(m.setB == nullptr && setBWanted_)) {
                // rows and count carry over from area to area, so the page ends up with the
                // matches kept over all areas and not those of the last one. The k == 0 argument
                // marks the first area.
                count = MatchNamesInArea(m, areas_[k], typed, k == 0, capacity, count, rows);
            }
            if (!NameListWanted(worker, observer)) return false;
        }
        // The ids are written only after the last area, so a cancelled search leaves the caller's
        // array untouched, and slots without a match keep -1.
        for (int i = 0; i < count; ++i) ids[i] = rows[i].id;
        return true;
    }

    void WantSetB(bool wanted) { setBWanted_ = wanted; }

private:
    int region_ = 0;
    bool open_ = false;
    bool setBWanted_ = false;
    std::vector<int32_t> areas_;
    CodePage page_;
    TileIndex tileIndex_;
    FeatureTileSet tiles_;
    FeatureTable features_;
    CategoryIndex categories_;
    NameIndex index_;
    BitSet setB_;
};

// The feature name list: the selected category applies, set B walks the
// marked entries of the region.
class FeatureNameListThread final {
public:
    // The thread object keeps its own copies, as the routine runs after the start call's arguments
    // are gone. The map database is still held by plain pointer and must outlive the routine.
    FeatureNameListThread(const ListWorkerParams& params, std::vector<int32_t> areas, ListCheckObserver observer)
        : params_(params), areasGiven_(std::move(areas)), observer_(std::move(observer)) {}

    void Open() {
        readers_.Open(params_, params_.setB ? 1 : 0, areasGiven_);
        if (params_.setB) {
            readers_.WantSetB(true);
            // The result can be ignored: without a range, Search passes over every area because
            // WantSetB was called.
            readers_.PrepareSetB();
        }
    }
    void Close() { readers_.Close(); }

    bool Search(const SearchRequest& request, SearchWorker& worker, WndMsg* result) {
        // A key that does not fit 16 bits means no category limit. The test precedes the cast,
        // which would otherwise turn 70000 into the code 4464.
        const uint16_t code = params_.categoryKey < 0 || params_.categoryKey > 0xFFFF
                                  ? NameIndex::kAllCodes
                                  : static_cast<uint16_t>(params_.categoryKey);
        int32_t ids[kListPageIds] = {-1, -1};
        if (!readers_.Search(readers_.Match(code, params_.setB != 0, nullptr), request, worker, observer_, ids)) {
            return false;
        }
        FillNamePage(request, ids[0], ids[1], result);
        return true;
    }

private:
    const ListWorkerParams params_;
    const std::vector<int32_t> areasGiven_;
    const ListCheckObserver observer_;
    FeatureListReaders readers_;
};

// The guide name list: the guide's type, no category, the filter on each
// match.
class CategoryListThread final {
public:
    CategoryListThread(const ListWorkerParams& params, const AttributeFilter& filter, std::vector<int32_t> areas,
                       ListCheckObserver observer)
        : params_(params), filter_(filter), areasGiven_(std::move(areas)), observer_(std::move(observer)) {}

    // The filter's kind serves as the feature type for all readers, where the feature name list
    // chooses between 0 and 1.
    void Open() { readers_.Open(params_, filter_.kind, areasGiven_); }
    void Close() { readers_.Close(); }

    bool Search(const SearchRequest& request, SearchWorker& worker, WndMsg* result) {
        int32_t ids[kListPageIds] = {-1, -1};
        // WantSetB is never called here, so the null set B does not make Search pass over the
        // areas.
        if (!readers_.Search(readers_.Match(NameIndex::kAllCodes, false, &filter_), request, worker, observer_,
                             ids)) {
            return false;
        }
        FillNamePage(request, ids[0], ids[1], result);
        return true;
    }

private:
    const ListWorkerParams params_;
    const AttributeFilter filter_;
    const std::vector<int32_t> areasGiven_;
    const ListCheckObserver observer_;
    FeatureListReaders readers_;
};

// The POI name list over the POI set's own readers.
class PoiNameListThread final {
public:
    PoiNameListThread(const ListWorkerParams& params, ListCheckObserver observer)
        : db_(params.mapDb), observer_(std::move(observer)) {}

    void Open() {
        if (db_ == nullptr) return;
        // Each step runs only if the one before succeeded; the tile reader needs the index and the
        // file needs the tile reader. One failure leaves open_ false.
        open_ = details_.Open(db_, kNameListPoiFile) == 0 && index_.Open(db_, kNameListPoiFile) == 0 &&
                tiles_.Open(&index_, db_, kNameListPoiFile) == 0 && file_.Open(db_, kNameListPoiFile, &tiles_) == 0;
    }
    void Close() {
        file_.Close();
        tiles_.Close();
        index_.Close();
        details_.Close();
        open_ = false;
    }

    bool Search(const SearchRequest& request, SearchWorker& worker, WndMsg* result) {
        const int capacity = PageCapacity(request);
        int32_t ids[kListPageIds] = {-1, -1};
        int count = 0;
        if (open_) {
            // The first callback files each match through AddPoiId, which gives the new count; the
            // second is the cancel check that can end the run early.
            const bool finished = MatchPoiNames(
                details_, file_, request.Text(), kListPerRun,
                [&](int32_t position, int32_t) { count = AddPoiId(capacity, count, ids, position); },
                [&] { return NameListWanted(worker, observer_); });
            if (!finished) return false;
        } else if (!NameListWanted(worker, observer_)) {
            // Without readers nothing is matched, but the cancel check still runs once, so an
            // unwanted request does not get an empty page.
            return false;
        }
        FillNamePage(request, ids[0], ids[1], result);
        return true;
    }

private:
    MapDb* const db_;
    const ListCheckObserver observer_;
    bool open_ = false;
    PoiDetailFile details_;
    PoiTileIndex index_;
    PoiTileReader tiles_;
    PoiFile file_;
};

// Starts the worker on a thread object that lives as long as the
// worker's routine.
template <typename T>
int32_t StartNameListOn(SearchWorker& worker, const ListWorkerParams& params, std::shared_ptr<T> thread) {
    ListRoutine routine;
    // Each lambda holds its own shared pointer, so the object lives until the last part of the
    // routine is destroyed, even though this function returns at once.
    routine.open = [thread] { thread->Open(); };
    routine.search = [thread](const SearchRequest& request, SearchWorker& w, WndMsg* result) {
        return thread->Search(request, w, result);
    };
    routine.close = [thread] { thread->Close(); };
    return worker.StartList(params, std::move(routine));
}

}  // namespace

int32_t StartPoiNameList(SearchWorker& worker, const ListWorkerParams& params, ListCheckObserver observer) {
    // A worker of another kind is refused before anything is built; otherwise the caller gets
    // StartList's own result.
    if (worker.kind() != WorkerKind::kPoiNameList) return -1;
    return StartNameListOn(worker, params, std::make_shared<PoiNameListThread>(params, std::move(observer)));
}

int32_t StartFeatureNameList(SearchWorker& worker, const ListWorkerParams& params, std::vector<int32_t> areas,
                             ListCheckObserver observer) {
    if (worker.kind() != WorkerKind::kFeatureNameList) return -1;
    return StartNameListOn(worker, params,
                   std::make_shared<FeatureNameListThread>(params, std::move(areas), std::move(observer)));
}

int32_t StartCategoryList(SearchWorker& worker, const ListWorkerParams& params, const AttributeFilter& filter,
                          std::vector<int32_t> areas, ListCheckObserver observer) {
    if (worker.kind() != WorkerKind::kCategoryList) return -1;
    return StartNameListOn(worker, params,
                   std::make_shared<CategoryListThread>(params, filter, std::move(areas), std::move(observer)));
}

}  // namespace nav::search
