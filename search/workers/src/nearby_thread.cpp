// The nearby worker: the points nearest to a centre whose names begin with
// the typed text, found on the worker's thread with readers of its own.
#include <memory>
#include <utility>
#include <vector>

#include "nav/mapdb/map_layer.h"
#include "nav/search/category_index.h"
#include "nav/search/code_page.h"
#include "nav/search/feature_table.h"
#include "nav/search/feature_tile_set.h"
#include "nav/search/name_index.h"
#include "nav/search/workers/list_workers.h"

namespace nav::search {
namespace {

// The radius steps of a request, in kilometres or miles.
constexpr int kNearbyThreadFirstStep = 10;
// The steps run 10, 20, 30, 40, 50, the last one included.
constexpr int kNearbyThreadLastStep = 50;

// Used on the worker's thread only (between the routine's open and close).
class NearbySearchThread final {
public:
    // Copies the parameters, since the routine uses them after the start call has returned. The
    // map database is held by pointer and must stay alive until Close.
    explicit NearbySearchThread(const ListWorkerParams& params) : params_(params) {}

    void Open();
    bool Search(const SearchRequest& request, SearchWorker& worker, WndMsg* result);
    void Close();

private:
    const ListWorkerParams params_;
    TileIndex tileIndex_;
    CodePage page_;
    NameIndex names_;
    FeatureTileSet tiles_;
    FeatureTable features_;
    CategoryIndex categories_;
    bool ready_ = false;
    uint16_t categoryCode_ = CategoryIndex::kNone;
    std::vector<uint16_t> categoryKeys_;
    NearbyFrame frame_;
    NearbyTileRange range_;
    NearbyNameFilter filter_;
    NearbyTilesDone done_;
    std::vector<NearbyRow> rows_;
};

// Prepares all that does not depend on the typed text, once for all requests. ready_ is set last,
// so a failure on the way leaves Search with empty answers.
void NearbySearchThread::Open() {
    MapDb* db = params_.mapDb;
    if (db == nullptr) return;
    const int type = params_.setB != 0 ? 1 : 0;
    CategoryValueTables tables;
    tables.l1 = static_cast<uint32_t>(params_.numbering[0]);
    tables.l2 = static_cast<uint32_t>(params_.numbering[1]);
    tables.split = static_cast<uint32_t>(params_.numbering[2]);
    tables.upper = static_cast<uint32_t>(params_.numbering[3]);
    // A reader that cannot be opened leaves every answer empty: the pages
    // then carry two -1 ids.
    if (tileIndex_.Open(db) != 0 || page_.Open(db, false) != 0 || names_.Open(db, type, &page_) != 0 ||
        tiles_.Open(db, &tileIndex_, type) != 0 || features_.Open(db, &tiles_, type) != 0 ||
        categories_.Load(db, type, tables) != 0) {
        return;
    }
    const TileBounds b = tileIndex_.GetBounds();
    range_ = NearbyTileRange{b.minColumn, b.minRow, b.maxColumn, b.maxRow};
    // The filter reads the region limits from the name index, so it can be prepared only after
    // names_ is open.
    filter_.Prepare(names_);
    done_.SetRange(range_);
    frame_ = NearbyFrame::At(MapPoint{params_.centreX, params_.centreY});
    // A negative key means no category. The key list worked out from it stays the same for all
    // requests.
    categoryCode_ = static_cast<uint16_t>(params_.categoryKey < 0 ? CategoryIndex::kNone : params_.categoryKey);
    categoryKeys_ = NearbyCategoryKeys(categories_, categoryCode_);
    ready_ = true;
}

// Widens the radius step by step until enough rows are found or the last step is done, then sends
// the nearest two.
bool NearbySearchThread::Search(const SearchRequest& request, SearchWorker& worker, WndMsg* result) {
    rows_.clear();
    // The capacity may exceed the two ids of the page; a larger one makes the search gather more
    // rows before it stops, though only the first two are sent.
    const int capacity = request.rows > 0 ? request.rows : 2;
    if (ready_) {
        // The text is set and then the filter cleared, because the filter remembers matches by
        // region. The tiles done go too: they were finished for the previous text and may hold
        // matches for this one.
        filter_.SetText(SearchLetters(request.Text()));
        filter_.Clear();
        done_.ClearAll();
        FeatureTileScan scan;
        scan.tiles = &tiles_;
        scan.features = &features_;
        scan.categories = &categories_;
        scan.names = &names_;
        scan.categoryKeys = &categoryKeys_;
        scan.categoryCode = categoryCode_;
        scan.skipCodeZero = true;
        scan.nameFilter = &filter_;
        scan.capacity = capacity;
        const CentreTile centre{params_.centreTileX, params_.centreTileY, 0};
        const auto keepGoing = [&worker] { return worker.StillWorking(); };
        NearbyAnnulus annulus;
        for (int step = kNearbyThreadFirstStep; step <= kNearbyThreadLastStep; step += kNearbyThreadFirstStep) {
            // The scan below narrows this same annulus as soon as the list is full, and the walk
            // reads it by reference, so the remaining rings are judged by the smaller radius.
            annulus.outer = NearbyRadiusMetres(step, params_.miles != 0);
            const bool whole = SpiralScanResumable(
                frame_, centre, range_, annulus, &done_,
                [&](int32_t x, int32_t y) { return ScanFeatureTile(scan, frame_, x, y, &annulus, &rows_); },
                keepGoing);
            // A cancelled walk may have missed nearer points, so its rows are not sent.
            if (!whole || !worker.StillWorking()) return false;
            // A full list cannot improve at a wider step, as new points would lie beyond the
            // present radius.
            if (static_cast<int>(rows_.size()) >= capacity) break;
            // Reached only when the list is not full, so outer is still the whole step: after 10
            // km the next pass covers 10 to 20 km.
            annulus.inner = annulus.outer;
        }
    }
    // This also covers the case where the readers never opened and no walk checked the worker.
    if (!worker.StillWorking()) return false;
    const int32_t first = rows_.size() > 0 ? rows_[0].id : -1;
    const int32_t second = rows_.size() > 1 ? rows_[1].id : -1;
    *result = MakeListPageMessage(static_cast<uint16_t>(request.target & 0xFFFF), request.messageType,
                                  request.Text(), first, second);
    return true;
}

void NearbySearchThread::Close() {
    // After this a search skips the readers and answers with -1 ids.
    ready_ = false;
    filter_.Reset();
    categories_.Close();
    features_.Close();
    tiles_.Close();
    names_.Close();
    page_.Close();
    tileIndex_.Close();
}

}  // namespace

// Returns -1 for a null worker or one of another kind, else what StartList returns. The lambdas
// share the thread object, which keeps it alive as long as the routine.
int32_t StartNearbySearchThread(SearchWorker* worker, const ListWorkerParams& params) {
    if (worker == nullptr || worker->kind() != WorkerKind::kNearby) return -1;
    auto thread = std::make_shared<NearbySearchThread>(params);
    ListRoutine routine;
    routine.open = [thread] { thread->Open(); };
    routine.search = [thread](const SearchRequest& request, SearchWorker& w, WndMsg* result) {
        return thread->Search(request, w, result);
    };
    routine.close = [thread] { thread->Close(); };
    return worker->StartList(params, std::move(routine));
}

}  // namespace nav::search
