#include "nav/screens/destination/nearby_collector.h"

#include <algorithm>
#include <cstdio>

#include "nav/mapdb/link_names.h"
#include "nav/mapdb/link_places.h"
#include "nav/mapdb/map_queries.h"
#include "nav/mapdb/road_texts.h"
#include "nav/mapdb/road_view.h"
#include "nav/mapdb/tile_grid.h"
#include "nav/routing/navi_engine.h"
#include "nav/routing/route.h"
#include "nav/routing/route_request.h"
#include "nav/routing/route_search.h"
#include "nav/routing/routing_errors.h"
#include "nav/search/category_index.h"
#include "nav/search/engine/result_view.h"
#include "nav/search/feature_table.h"
#include "nav/search/name_table.h"
#include "nav/ui/wnd_mgr.h"
#include "nav/ui/wnd_msg.h"

namespace nav {

namespace {
namespace nearby_collector_count {

// Workers running in the process, for a caller on another thread that
// waits until every collection has ended.
std::atomic<int> gBusy{0};

}  // namespace nearby_collector_count
}  // namespace

NearbyCollector* pgNearbyCollector = nullptr;

namespace {
namespace nearby_collector_detail {

// The list child the rows go to.
constexpr int32_t kRowList = 0;
constexpr double kMilesPerMetre = 0.000621388;

}  // namespace nearby_collector_detail
}  // namespace

NearbyCollector::NearbyCollector() : views_(std::make_unique<search::ResultViewStack>()) {}

NearbyCollector::~NearbyCollector() {
    EndWorker(kQuit);
    views_->Clear();
}

void NearbyCollector::EndWorker(int32_t endState) {
    {
        platform::CsLock hold(lock_);
        state_ = endState;
        // A paused worker waits on the condition: the new state wakes it,
        // and its callback then answers the cancel.
        wake_.NotifyAll();
    }
    if (thread_.running()) thread_.Join();
}

int NearbyCollector::Init(const std::array<uint16_t, 5>& colours, int32_t iconSet, uint16_t categoryCode, MapDb* db,
                          search::FeatureTable* features, search::CategoryIndex* categories,
                          const RouteCostTables* costTables, NaviEngine* engine, MemArena* arenaA, MemArena* arenaB,
                          uint16_t windowId, uint32_t messageType) {
    colours_ = colours;
    iconSet_ = iconSet;
    db_ = db;
    features_ = features;
    categories_ = categories;
    costTables_ = costTables;
    engine_ = engine;
    arenaA_ = arenaA;
    arenaB_ = arenaB;
    windowId_ = windowId;
    messageType_ = messageType;
    rows_.clear();
    codes_.clear();
    if (categories_ == nullptr) return 0;
    const uint16_t key = categories_->FindKey(categoryCode);
    if (key == search::CategoryIndex::kNone) return 0;
    // The key itself first, then every key below it.
    std::vector<uint16_t> keys{key};
    keys.resize(static_cast<size_t>(std::max(categories_->CollectSubtree(key, 1, &keys), 1)));
    for (const uint16_t k : keys) {
        uint16_t count = 0, first = 0;
        if (categories_->GetItemRange(k, &count, &first) != 0) continue;
        for (uint32_t i = 0; i < count; ++i) codes_.push_back(static_cast<uint16_t>(first + i));
    }
    return 0;
}

void NearbyCollector::Start() {
    if (busy_.load()) return;
    // A worker that has ended is still to be joined before the next.
    if (thread_.running()) thread_.Join();
    {
        platform::CsLock hold(lock_);
        state_ = kRunning;
        done_ = false;
        busy_.store(true);
    }
    nearby_collector_count::gBusy.fetch_add(1);
    if (!thread_.Start(&NearbyCollector::WorkerMain, this)) {
        // No thread: nothing runs, and nothing will clear the flag.
        platform::CsLock hold(lock_);
        state_ = kIdle;
        busy_.store(false);
        nearby_collector_count::gBusy.fetch_sub(1);
    }
}

bool NearbyCollector::AnyBusy() { return nearby_collector_count::gBusy.load() > 0; }

void NearbyCollector::Restart() {
    // A run still going is cancelled first: two workers never post into
    // one list.
    if (thread_.running()) EndWorker(kCancel);
    rows_.clear();
    rows_.shrink_to_fit();
    Start();
}

int NearbyCollector::AttachView(search::ResultView* view) { return views_->Push(view); }

int NearbyCollector::DetachView(search::ResultView* view) { return views_->Remove(view); }

int NearbyCollector::ReadRecord(int32_t row, search::FeatureRecord* out) {
    if (row < 0 || row >= rowCount() || features_ == nullptr || out == nullptr) return -1;
    const int32_t f = rows_[static_cast<size_t>(row)].feature;
    return features_->ReadRecord(static_cast<uint32_t>(f), 0, out) == 1 ? 0 : -1;
}

int NearbyCollector::Cancel() { return Stop(); }

int NearbyCollector::Stop() {
    platform::CsLock hold(lock_);
    if (state_ == kIdle || state_ == kQuit) return -1;
    if (state_ == kRunning) {
        state_ = kCancel;
        wake_.NotifyAll();
    }
    return 0;
}

void NearbyCollector::Pause() {
    if (!busy_.load()) return;
    platform::CsLock hold(lock_);
    if (state_ != kRunning) return;
    state_ = kPaused;
    wake_.NotifyAll();
}

void NearbyCollector::Resume() {
    if (!busy_.load()) return;
    platform::CsLock hold(lock_);
    if (state_ != kPaused) return;
    state_ = kRunning;
    wake_.NotifyAll();
}

bool NearbyCollector::IsDone() {
    platform::CsLock hold(lock_);
    return done_;
}

bool NearbyCollector::IsBusy() { return busy_.load(); }

int32_t NearbyCollector::state() {
    platform::CsLock hold(lock_);
    return state_;
}

bool NearbyCollector::waiting() {
    platform::CsLock hold(lock_);
    return waiting_;
}

NearbyHit NearbyCollector::row(int32_t i) const {
    return i >= 0 && i < rowCount() ? rows_[static_cast<size_t>(i)] : NearbyHit{};
}

// ---- The worker --------------------------------------------------------------

uint32_t NearbyCollector::WorkerMain(void* self) {
    auto* c = static_cast<NearbyCollector*>(self);
    bool searched = false;
    c->RunSearch(&searched);
    platform::CsLock hold(c->lock_);
    c->done_ = searched && c->state_ != kCancel && c->state_ != kQuit;
    c->busy_.store(false);
    nearby_collector_count::gBusy.fetch_sub(1);
    return 0;
}

void NearbyCollector::RunSearch(bool* searched) {
    *searched = false;
    // Without codes the category has no items: an unfiltered search would
    // list every place instead of none.
    if (engine_ == nullptr || db_ == nullptr || codes_.empty()) return;
    // The search opens its own tile index, road view and place layer on
    // the database: nothing it reads belongs to the user-interface thread.
    std::unique_ptr<RouteSearch> search;
    RouteSearch::CreatePrepared(db_, 0, static_cast<int>(codes_.size()), codes_.data(), kDistanceLimitM, kTableCount,
                                costTables_, arenaA_, arenaB_, &search);
    if (!search) return;

    RouteTileBox box;
    const Route* route = engine_->GetCurrentRoute(&box);
    if (route == nullptr) {
        engine_->ReleaseRoute();
        return;
    }
    int32_t current = 0, remaining = 0;
    engine_->GetGuidanceCursor(&current, &remaining);
    current = std::max(current, 0);
    RouteRequestPtr request(RouteRequest::Create());
    const int32_t n = route->linkCount() - current;
    if (!request || n <= 0 || route->instructions.size() < route->links.size()) {
        engine_->ReleaseRoute();
        return;
    }
    const RouteRequest* old = route->request.get();
    // The route's last link is not a start: the places there are the
    // destination's own.
    const auto count = static_cast<size_t>(n - 1);
    std::vector<LinkRef> links(count);
    std::vector<int32_t> costs(count);
    for (size_t i = 0; i < count; ++i) {
        const size_t at = static_cast<size_t>(current) + i;
        links[i] = route->links[at];
        costs[i] = route->instructions[at].length;
    }
    if (count > 0 && remaining > 0) costs[0] = remaining;
    if (old != nullptr) {
        request->SetOptions(old->routeType, old->flaggedLinkPenalty, old->classBit0Penalty, 0, 1, 0,
                            old->refusedFerryBits, 0, old->scaleVehicleFactors, 1, 1);
        request->SetVehicleProfile(old->vehicleProfile);
    } else {
        request->SetOptions(0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1);
    }
    engine_->ReleaseRoute();
    request->AddOriginCandidates(static_cast<int>(count), links.data(), costs.data());
    *searched = search->RunGuarded(*request, &NearbyCollector::OnTargetReached, this, false) == 0;
}

int NearbyCollector::OnTargetReached(void* self, int32_t place, uint32_t distanceM, const LinkRef*) {
    auto* c = static_cast<NearbyCollector*>(self);
    platform::CsLock hold(c->lock_);
    // Links without places come often: they only look for a cancel, so
    // that closing the page never waits for a long search.
    if (place < 0) return c->state_ == kCancel || c->state_ == kQuit ? kRouteCancelled : 0;
    while (c->state_ == kPaused) {
        c->waiting_ = true;
        c->wake_.Wait(c->lock_);
    }
    c->waiting_ = false;
    if (c->state_ == kCancel || c->state_ == kQuit) return kRouteCancelled;
    // Posted under the lock, so that once Pause returns nothing more
    // arrives until Resume.
    WndMsg msg;
    msg.type = c->messageType_;
    msg.windowId = c->windowId_;
    msg.param1 = static_cast<uint32_t>(place);
    msg.param2 = distanceM;
    WmPostMessage(&msg);
    return 0;
}

// ---- Rows --------------------------------------------------------------------

int NearbyCollector::AddRow(const NearbyRowReaders& readers, int language, bool imperial, const NearbyHit& hit) {
    if (rowCount() >= kMaxRows) {
        EndRun();
        return 1;
    }
    if (features_ == nullptr || hit.feature < 0 || static_cast<uint32_t>(hit.feature) >= features_->featureCount())
        return 1;
    // Only a pause made here is undone here: a worker the page paused (a
    // position page open) stays paused.
    const bool held = HoldForRow();
    const bool listed = std::any_of(rows_.begin(), rows_.end(),
                                    [&](const NearbyHit& r) { return r.feature == hit.feature; });
    // A place without a name (the map draws its symbol) would be a row
    // the driver cannot tell from any other.
    std::array<char16_t, 256> name{};
    int nameLength = 0;
    const bool named =
        features_->GetName(static_cast<uint32_t>(hit.feature), 0, &nameLength, name.data()) == 1 && nameLength > 0;
    if (named && !listed && !(!rows_.empty() && IsSamePlace(rows_.back().feature, hit.feature))) {
        if (rows_.size() == rows_.capacity()) rows_.reserve(rows_.size() + 10);
        rows_.push_back(hit);
        WriteRow(readers, language, imperial, hit);
    } else {
        if (held) ReleaseRow();
        return 1;
    }
    if (held) ReleaseRow();
    // The list is full: nothing the worker finds later could be shown.
    if (rowCount() >= kMaxRows) EndRun();
    return 0;
}

bool NearbyCollector::HoldForRow() {
    if (!busy_.load()) return false;
    platform::CsLock hold(lock_);
    if (state_ != kRunning) return false;
    state_ = kPaused;
    return true;
}

void NearbyCollector::ReleaseRow() {
    platform::CsLock hold(lock_);
    if (state_ != kPaused) return;
    state_ = kRunning;
    wake_.NotifyAll();
}

void NearbyCollector::EndRun() {
    platform::CsLock hold(lock_);
    // A paused worker is ended too: with the list full it has nothing left
    // to wait for.
    if (state_ != kRunning && state_ != kPaused) return;
    state_ = kCancel;
    wake_.NotifyAll();
}

void NearbyCollector::WriteRow(const NearbyRowReaders& readers, int language, bool imperial, const NearbyHit& hit) {
    search::ResultView* view = views_->Top();
    if (view == nullptr) return;
    constexpr int32_t list = nearby_collector_detail::kRowList;
    const auto f = static_cast<uint32_t>(hit.feature);
    view->SetChildColours(list, colours_[0], colours_[1], colours_[2], colours_[3], colours_[4]);
    std::array<char16_t, 256> name{};
    int length = 0;
    if (features_->GetName(f, 0, &length, name.data()) != 1) length = 0;
    view->SetChildText(list, name.data(), std::clamp(length, 0, 255), nullptr);
    const int32_t r = view->GetRowCount(list) - 1;
    if (r < 0) return;
    view->SetRowData(list, r, DistanceLabel(hit.distanceM, imperial).c_str());
    if (categories_ != nullptr && categories_->isOpen()) {
        // Features keep their category code; its key's first item gives
        // the symbol.
        const uint16_t icon = categories_->GetCodeValue(features_->ReadCode(f));
        if (icon != search::CategoryIndex::kNone) view->SetRowImages(list, r, iconSet_, icon);
    }
    int16_t tileX = 0, tileY = 0;
    uint16_t link = 0;
    if (features_->GetPosition(f, &tileX, &tileY, &link) == 0) {
        std::u16string line;
        const size_t n = BuildAddressLine(readers, language, tileX, tileY, static_cast<uint16_t>(link & kLinkIndexMask),
                                          &line);
        if (n > 0) view->SetRowSubText(list, r, line.data(), static_cast<int32_t>(n));
    }
}

bool NearbyCollector::IsSamePlace(int32_t a, int32_t b) {
    if (features_ == nullptr || a < 0 || b < 0) return false;
    const auto fa = static_cast<uint32_t>(a), fb = static_cast<uint32_t>(b);
    uint32_t ra = 0, rb = 0;
    if (features_->GetPlacement(fa, 0, &ra) <= 0 || features_->GetPlacement(fb, 0, &rb) <= 0 || ra != rb) return false;
    int16_t ax = 0, ay = 0, apx = 0, apy = 0, bx = 0, by = 0, bpx = 0, bpy = 0;
    if (features_->GetTilePosition(fa, &ax, &ay, &apx, &apy) != 0 ||
        features_->GetTilePosition(fb, &bx, &by, &bpx, &bpy) != 0)
        return false;
    return ax == bx && ay == by && apx == bpx && apy == bpy;
}

std::string NearbyCollector::DistanceLabel(uint32_t metres, bool imperial) {
    char buffer[48];
    if (imperial) {
        const double miles = metres * nearby_collector_detail::kMilesPerMetre;
        const auto whole = static_cast<long long>(miles);
        if (whole == 0) {
            std::snprintf(buffer, sizeof buffer, "[%.1fmile]", miles);
        } else {
            std::snprintf(buffer, sizeof buffer, "[ %lldmile ]", whole);
        }
    } else if (metres / 1000 == 0) {
        std::snprintf(buffer, sizeof buffer, "[0.%ukm]", metres / 100);
    } else {
        std::snprintf(buffer, sizeof buffer, "[ %ukm ]", metres / 1000);
    }
    return buffer;
}

size_t NearbyCollector::BuildAddressLine(const NearbyRowReaders& readers, int language, int16_t tileX, int16_t tileY,
                                         uint16_t link, std::u16string* out) {
    out->clear();
    if (readers.roads == nullptr || readers.linkNames == nullptr) return 0;
    const LinkRef start{tileX, tileY, static_cast<uint16_t>(link & kLinkIndexMask)};
    LinkRef named = start;
    const int count = FindNamedLink(*readers.linkNames, *readers.roads, start, &named);
    if (count > 0 && readers.roadNames != nullptr && readers.linkNames->LoadTile(named) == 0) {
        std::vector<LinkName> names(static_cast<size_t>(count));
        const int n = readers.linkNames->GetNames(named.index(), names.data(), count);
        for (int k = 0; k < n; ++k) {
            const LinkName& name = names[static_cast<size_t>(k)];
            if (name.label || name.kind == 1) continue;
            char16_t text[kAddressMax];
            const int length = GetRoadNameText(*readers.roadNames, true, false, false, name.id, text,
                                               static_cast<int>(kAddressMax));
            out->assign(text, static_cast<size_t>(std::clamp(length, 0, static_cast<int>(kAddressMax))));
            break;
        }
    }
    if (count <= 0) named = start;
    if (readers.linkPlaces == nullptr || readers.places == nullptr || readers.placeNames == nullptr ||
        readers.linkPlaces->LoadTile(named) != 0)
        return out->size();
    int32_t first = -1, second = -1;
    readers.linkPlaces->GetPlaces(named.index(), &first, &second);
    if (first < 0 && second < 0) return out->size();
    PlaceTable& places = *readers.places;
    bool skip = false;
    int32_t place = (named.word & kDirEndToStart) ? first : second;
    // A damaged table whose parents form a cycle ends after its place count.
    for (uint32_t step = 0; place >= 0 && step <= places.placeCount(); ++step) {
        const int32_t entry = places.GetValue32(place);
        const int32_t parent = places.GetParent(place);
        uint16_t flags = 0;
        places.GetValue16(entry, &flags);
        uint8_t kind = 0;
        places.GetByte(places.GetIndirect(entry), &kind);
        if (!skip && !(flags & 0x40)) {
            place = parent;
            continue;
        }
        if (kind & 0x10) {
            skip = true;
            place = parent;
            continue;
        }
        skip = false;
        std::u16string name;
        if (entry >= 0 &&
            readers.placeNames->ReadName(static_cast<uint32_t>(entry), language, static_cast<int>(kAddressMax), &name) >
                0) {
            // The name is cut to the room the line has left; a name cut to
            // nothing adds no separator either, so the line stays within
            // its buffer.
            const auto room = static_cast<int64_t>(kAddressMax) - 2 - static_cast<int64_t>(out->size());
            if (static_cast<int64_t>(out->size()) + 2 + static_cast<int64_t>(name.size()) >=
                static_cast<int64_t>(kAddressMax))
                name.resize(static_cast<size_t>(std::max<int64_t>(room, 0)));
            if (!name.empty()) {
                if (!out->empty()) *out += u", ";
                *out += name;
            }
        }
        place = parent;
    }
    return out->size();
}

}  // namespace nav
