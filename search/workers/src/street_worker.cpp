#include "nav/search/workers/street_worker.h"

#include <algorithm>
#include <utility>

#include "nav/core/bit_set.h"
#include "nav/mapdb/link_names.h"
#include "nav/search/area_table.h"
#include "nav/search/code_page.h"
#include "nav/search/fold.h"
#include "nav/search/house_number_table.h"
#include "nav/ui/wnd_mgr.h"

namespace nav::search {

std::unique_ptr<StreetPageMessage> TakeStreetPage(WndMsg* msg) { return TakeParcel<StreetPageMessage>(msg); }

// The thread's readers, the city's areas and the three street sets; used
// on the worker's thread only (between the routine's open and close).
class StreetListThread final {
public:
    StreetListThread(MapDb* db, uint8_t cityKind, uint8_t region, int32_t cityId, std::vector<uint32_t> areas,
                     std::function<void(int32_t)> areaObserver)
        : db_(db),
          cityKind_(cityKind),
          region_(region),
          cityId_(cityId),
          areasGiven_(std::move(areas)),
          areaObserver_(std::move(areaObserver)) {}

    void Open();
    bool Search(const SearchRequest& request, SearchWorker& worker, WndMsg* result);
    void Close();

private:
    using Key = std::vector<CodedChar>;

    // Adds the streets of every area matching the key to `result`; false
    // when the request stopped being wanted (checked after each area).
    bool SearchAreas(SearchWorker& worker, int kind, const Key& key, int limit, BitSet* result,
                     const BitSet* filter);
    // The page of a pass: the first set indexes of the match set, at most
    // `limit` and a page's rows.
    std::unique_ptr<StreetPageMessage> MakePage(uint8_t pass, int32_t limit, const SearchRequest& request) const;

    MapDb* const db_;
    const uint8_t cityKind_;
    const uint8_t region_;
    const int32_t cityId_;
    const std::vector<uint32_t> areasGiven_;
    const std::function<void(int32_t)> areaObserver_;

    CodePage page_;
    RoadNameLayer roads_;
    HouseNumberTable table_;
    std::vector<int32_t> areas_;
    BitSet match_, posted_, intersection_;
};

void StreetListThread::Open() {
    if (db_ == nullptr) return;
    // A reader that cannot be opened leaves the search without streets:
    // every request then posts empty pages, which clear the list.
    if (page_.Open(db_, false) != 0) return;
    if (cityKind_ == 1 || cityId_ == -1) {
        areas_.assign(1, cityId_);
    } else {
        AreaTable areaTable;
        if (areaTable.Open(db_, &page_) == 0 &&
            areaTable.SelectRegion((region_ & 0x80) != 0 ? AreaTable::kAllRegions : region_) == 0) {
            // The city's areas are the references of the entries that share
            // its name (its parts), the street table's place numbers; a part
            // the user chose stands alone.
            std::vector<uint32_t> refs;
            if (!areasGiven_.empty()) {
                refs = areasGiven_;
            } else if (areaTable.ListSameName(static_cast<uint32_t>(cityId_), &refs) < 0) {
                refs.clear();
            }
            for (uint32_t ref : refs) areas_.push_back(static_cast<int32_t>(ref));
        }
    }
    if (roads_.Open(db_) != 0) return;
    if (table_.Open(db_, &page_, roads_.nameCount()) != 0) return;
    if (table_.SelectRegion(region_ & 0x7F) != 0) return;
    int32_t first = 0, count = 0;
    if (table_.GetRegionStreets(&first, &count) != 0 || count <= 0) return;
    const auto low = static_cast<uint32_t>(first);
    const auto high = static_cast<uint32_t>(first + count - 1);
    match_.SetRange(low, high);
    posted_.SetRange(low, high);
    intersection_.SetRange(low, high);
}

void StreetListThread::Close() {
    table_.Close();
    roads_.Close();
    areas_.clear();
    match_.SetRange(1, 0);
    posted_.SetRange(1, 0);
    intersection_.SetRange(1, 0);
}

bool StreetListThread::SearchAreas(SearchWorker& worker, int kind, const Key& key, int limit, BitSet* result,
                                   const BitSet* filter) {
    const bool searchable = table_.isOpen() && result->HasRange() && !key.empty();
    for (size_t k = 0; k < areas_.size(); ++k) {
        if (searchable && table_.SelectPlaceStreets(region_ & 0x7F, cityKind_ != 1, areas_[k]) == 0) {
            table_.FindStreetsByName(roads_, kind, static_cast<int>(key.size()), key.data(), limit, result, filter,
                                     nullptr);
        }
        if (areaObserver_) areaObserver_(static_cast<int32_t>(k));
        if (!worker.StillWorking()) return false;
    }
    return true;
}

std::unique_ptr<StreetPageMessage> StreetListThread::MakePage(uint8_t pass, int32_t limit,
                                                              const SearchRequest& request) const {
    auto page = std::make_unique<StreetPageMessage>();
    page->pass = pass;
    page->textLength = request.textLength;
    page->text.assign(request.Text());
    const int32_t wanted = std::clamp(limit, 0, kStreetPageRows);
    // The count is what the set yields, not what the searches reported: a
    // page never names more streets than it holds.
    if (wanted > 0 && match_.HasRange()) {
        for (uint32_t i = match_.Lowest(); i <= match_.Highest(); ++i) {
            if (!match_.Test(i)) continue;
            page->indexes.push_back(static_cast<int32_t>(i));
            if (static_cast<int32_t>(page->indexes.size()) == wanted) break;
        }
    }
    page->count = static_cast<uint8_t>(page->indexes.size());
    return page;
}

namespace {

// Posts a page while its request is still wanted; a page that is not
// posted (or that the queue refuses) is freed here.
void PostStreetPage(SearchWorker& worker, const SearchRequest& request, std::unique_ptr<StreetPageMessage> page) {
    if (!page || !worker.StillWorking()) return;
    WndMsg msg;
    msg.type = request.messageType;
    msg.windowId = static_cast<uint16_t>(request.target & 0xFFFF);
    msg.SetPayload(static_cast<WorkerParcel*>(page.release()));
    if (WmPostMessage(&msg) == 0) FreeWorkerParcel(msg);
}

// Adds the page's streets to a set.
void AddIndexes(const StreetPageMessage& page, BitSet* set) {
    for (int32_t i : page.indexes) set->Set(static_cast<uint32_t>(i));
}

}  // namespace

bool StreetListThread::Search(const SearchRequest& request, SearchWorker& worker, WndMsg* result) {
    const std::u16string_view text = request.Text();
    // The page lists without the worker for an empty text.
    if (text.empty()) return false;

    Key key;
    bool multiWord = false;
    std::vector<Key> words(1);
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (IsSearchLetter(c)) {
            CodedChar cc;
            cc.ch = c;
            key.push_back(cc);
            words.back().push_back(cc);
        } else if (i + 1 < text.size()) {
            multiWord = true;
            // Separators in a row (or a leading one) start no word: an
            // empty word would match nothing and empty the intersection.
            if (!words.back().empty()) words.emplace_back();
        }
    }
    if (words.back().empty()) words.pop_back();

    const int32_t rows = std::clamp(request.rows, 0, kStreetPageRows);
    int32_t posted = 0;
    posted_.ClearAll();
    intersection_.ClearAll();

    // The page of the pass last run: posted when the next pass begins, the
    // last one handed back to the worker, which posts it unless the request
    // was given up meanwhile.
    std::unique_ptr<StreetPageMessage> page;
    for (uint8_t pass = 1; pass <= 2; ++pass) {
        if (pass == 2 && posted >= rows) break;
        PostStreetPage(worker, request, std::move(page));
        match_.ClearAll();
        if (!SearchAreas(worker, pass, key, rows - posted, &match_, nullptr)) return false;
        page = MakePage(pass, rows - posted, request);
        posted += page->count;
        if (multiWord) AddIndexes(*page, &posted_);
    }

    if (posted < rows && multiWord && !words.empty()) {
        PostStreetPage(worker, request, std::move(page));
        for (size_t w = 0; w + 1 < words.size(); ++w) {
            match_.ClearAll();
            if (!SearchAreas(worker, 0, words[w], -1, &match_, w == 0 ? nullptr : &intersection_)) return false;
            if (w == 0) {
                BitSet::Assign(&intersection_, match_);
            } else {
                for (uint32_t i = intersection_.Lowest(); i <= intersection_.Highest(); ++i) {
                    if (intersection_.Test(i) && !match_.Test(i)) intersection_.Clear(i);
                }
            }
        }
        match_.ClearAll();
        if (!SearchAreas(worker, 0, words.back(), -1, &match_, words.size() > 1 ? &intersection_ : nullptr)) {
            return false;
        }
        for (uint32_t i = match_.Lowest(); i <= match_.Highest(); ++i) {
            if (posted_.Test(i)) match_.Clear(i);
        }
        page = MakePage(3, rows - posted, request);
    }

    if (!page) return false;
    result->SetPayload(static_cast<WorkerParcel*>(page.release()));
    return true;
}

StreetWorker::StreetWorker() = default;

StreetWorker::~StreetWorker() { worker_.Stop(); }

void StreetWorker::SetAreaObserver(std::function<void(int32_t area)> observer) {
    areaObserver_ = std::move(observer);
}

int32_t StreetWorker::Start(MapDb* db, uint8_t cityKind, uint8_t region, int32_t cityId,
                            std::vector<uint32_t> areas) {
    if (thread_) return -1;
    db_ = db;
    cityKind_ = cityKind;
    region_ = region;
    cityId_ = cityId;
    thread_ = std::make_unique<StreetListThread>(db, cityKind, region, cityId, std::move(areas), areaObserver_);
    ListWorkerParams params;
    params.mapDb = db;
    params.region = region;
    params.cityId = cityId;
    StreetListThread* t = thread_.get();
    ListRoutine routine;
    routine.open = [t] { t->Open(); };
    routine.search = [t](const SearchRequest& request, SearchWorker& worker, WndMsg* result) {
        return t->Search(request, worker, result);
    };
    routine.close = [t] { t->Close(); };
    return worker_.StartList(params, std::move(routine));
}

}  // namespace nav::search
