/*
 * Serves pages of one main container file and any number of extra files out of two block caches.
 * Opening sizes the main cache, creates and loads the registered parts, and only then lays the
 * extra files end to end in one shared key range. Both sides fetch through the same routine, which
 * holds the cache lock for bookkeeping but lets go of it while a page is read. A fetched page
 * stays pinned until the release call of the same side gives it back. Closing drops the parts
 * before the caches and the main file they were loaded from.
 */
#include "nav/mapdb/map_db.h"

#include <atomic>
#include <mutex>
#include <new>

#include "nav/mapdb/container_file.h"
#include "nav/mapdb/mapdb_errors.h"

namespace nav {

namespace {

// One slot per part kind; a slot left null makes Open skip that kind. Atomic, so a factory can be
// registered while another thread opens a map.
std::atomic<MapDbPartFactory> gPartFactories[kMapDbPartKinds];

// Level-0 tiles per degree; header coordinates are in 1e-5 degree.
constexpr double kTilesPerDegree = 25.0;

void TileOffset(int32_t extraValue, int32_t mainValue, int32_t* out) {
    const double d = (double(extraValue) - double(mainValue)) * 1e-5 * kTilesPerDegree;
    if (d > 0) {
        *out = static_cast<int32_t>(d + 0.1);
    } else if (d < 0) {
        *out = static_cast<int32_t>(d - 0.1);
    }
}

}  // namespace

void SetMapDbPartFactory(MapDbPartKind kind, MapDbPartFactory factory) {
    gPartFactories[static_cast<int>(kind)].store(factory);
}

MapDb::MapDb() = default;

MapDb::~MapDb() { Close(); }

// An error return does not undo the steps already done: main_ and the parts created so far stay
// until Close or the next Open.
int MapDb::Open(ContainerFile* main, uint32_t budgetBytes, int extraCount,
                ContainerFile* const* extras) {
    Close();
    if (!main || !main->isOpen()) return kMapErrMissing;
    main_ = main;
    // The budget is turned into a number of blocks: 1 MiB with 4096-byte pages gives 256.
    if (!mainCache_.cache.Init(main->pageShift(), budgetBytes / main->pageSize(),
                               main->SpannedPageCount())) {
        return kMapErrNoMemory;
    }
    // Parts load in order of kind and before the extra files are attached, so a part's Load can
    // use the main file and parts of lower kinds only.
    for (int k = 0; k < kMapDbPartKinds; ++k) {
        const MapDbPartFactory factory = gPartFactories[k].load();
        if (!factory) continue;
        parts_[k] = factory();
        if (!parts_[k]) return kMapErrNoMemory;
        const int err = parts_[k]->Load(*this);
        if (err != 0) return err;
    }
    if (extraCount <= 0 || !extras) return kMapOk;

    try {
        extras_.assign(extras, extras + extraCount);
        extraBases_.assign(static_cast<size_t>(extraCount), 0);
    } catch (const std::bad_alloc&) {
        return kMapErrNoMemory;
    }
    // Files of 100 and 50 pages get bases 0 and 100 and a key range of 150. A null or closed file
    // adds nothing and shares its base with the next one, which is harmless because Fetch refuses
    // such a file. The sum is 64-bit so that the range check below can see an overflow.
    uint64_t base = 0;
    for (int i = 0; i < extraCount; ++i) {
        extraBases_[static_cast<size_t>(i)] = static_cast<uint32_t>(base);
        if (extras_[static_cast<size_t>(i)] && extras_[static_cast<size_t>(i)]->isOpen()) {
            base += extras_[static_cast<size_t>(i)]->SpannedPageCount();
        }
    }
    // The extra cache takes its block size from the first extra file.
    ContainerFile* first = extras_[0];
    if (!first || !first->isOpen()) return kMapErrMissing;
    // Keys are 32-bit: extra files together may not span more pages.
    if (base > 0xFFFFFFFFu) return kMapErrNoMemory;
    if (!extraCache_.cache.Init(first->pageShift(), (budgetBytes / 8) / first->pageSize(),
                                static_cast<uint32_t>(base))) {
        return kMapErrNoMemory;
    }
    return kMapOk;
}

// Replaces all extra files by this one, with key base 0. A null or closed file leaves the map
// without extra files and returns kMapErrMissing.
int MapDb::SetExtraFile(ContainerFile* file, uint32_t budgetBytes) {
    std::lock_guard<platform::CriticalSection> lock(extraCache_.lock);
    extras_.clear();
    extraBases_.clear();
    extraCache_.cache.Free();
    if (!file || !file->isOpen()) return kMapErrMissing;
    try {
        extras_.push_back(file);
        extraBases_.push_back(0);
    } catch (const std::bad_alloc&) {
        extras_.clear();
        extraBases_.clear();
        return kMapErrNoMemory;
    }
    if (!extraCache_.cache.Reset(file->pageShift(), (budgetBytes / 8) / file->pageSize(),
                                 file->SpannedPageCount())) {
        return kMapErrNoMemory;
    }
    return kMapOk;
}

void MapDb::Close() {
    for (auto& part : parts_) part.reset();
    extras_.clear();
    extraBases_.clear();
    mainCache_.cache.Free();
    extraCache_.cache.Free();
    main_ = nullptr;
}

ContainerFile* MapDb::extraFile(int index) const {
    if (index < 0 || index >= extraCount()) return nullptr;
    return extras_[static_cast<size_t>(index)];
}

uint8_t* MapDb::Fetch(PageCache& pc, ContainerFile* file, uint32_t section, uint32_t page,
                      uint32_t keyBase, const uint8_t* hint, bool* isNew) {
    *isNew = true;
    if (!file || !file->isOpen()) return nullptr;
    const auto& sections = file->header().sections;
    // Only pages that exist have keys inside the cache's key range, and a
    // page larger than a block would overrun it.
    if (section >= sections.size() || page >= sections[section].pageCount ||
        file->pageShift() != pc.cache.shift()) {
        return nullptr;
    }
    const uint32_t key = keyBase + sections[section].firstPage + page;

    std::unique_lock<platform::CriticalSection> lock(pc.lock);
    // The hint is a page the caller still holds. If it is the wanted page, isNew false tells the
    // caller to go on with the hold it has instead of releasing an old page for a new one.
    if (hint) {
        uint32_t hintKey = 0;
        uint8_t* held = pc.cache.GetBlockOf(hint, &hintKey);
        if (held && hintKey == key && pc.cache.IsValid(held)) {
            *isNew = false;
            return held;
        }
    }
    uint8_t* block = nullptr;
    BlockCache::AcquireResult r;
    // Another thread may be reading this very page. After the wait its block may have failed or
    // been taken over for another key, so it counts as a hit only if it can be pinned under the
    // same key; otherwise the search starts again.
    for (;;) {
        r = pc.cache.Acquire(key, &block);
        if (r != BlockCache::kBeingFilled) break;
        pc.filled.wait(lock, [&] { return !pc.cache.IsFilling(block); });
        if (pc.cache.PinIfKey(key, block)) {
            r = BlockCache::kHit;
            break;
        }
    }
    if (r == BlockCache::kNone) return nullptr;
    if (r == BlockCache::kHit) return block;

    // The read runs without the lock so that fetches of other pages go on; those that want this
    // page wait in the loop above until it is marked.
    lock.unlock();
    const bool ok = file->ReadSectionPage(section, page, 1, block) == 1;
    lock.lock();
    // A failed read must not leave its block looking like the page: the
    // block keeps the key but is filled again by the next fetch.
    if (ok) {
        pc.cache.MarkFilled(block);
    } else {
        pc.cache.MarkFailed(block);
    }
    // Waiters are woken after a failed read too, or they would sleep on a block nobody is filling
    // any more.
    pc.filled.notify_all();
    return ok ? block : nullptr;
}

void MapDb::Release(PageCache& pc, const uint8_t* p) {
    if (!p) return;
    std::lock_guard<platform::CriticalSection> lock(pc.lock);
    pc.cache.Unpin(p);
}

uint8_t* MapDb::FetchMainPage(uint32_t section, uint32_t page, const uint8_t* hint, bool* isNew) {
    return Fetch(mainCache_, main_, section, page, 0, hint, isNew);
}

uint8_t* MapDb::FetchExtraPage(int extraIndex, uint32_t section, uint32_t page,
                               const uint8_t* hint, bool* isNew) {
    *isNew = true;
    ContainerFile* file = extraFile(extraIndex);
    if (!file) return nullptr;
    return Fetch(extraCache_, file, section, page, extraBases_[static_cast<size_t>(extraIndex)],
                 hint, isNew);
}

void MapDb::ReleaseMainPage(const uint8_t* p) { Release(mainCache_, p); }

void MapDb::ReleaseExtraPage(const uint8_t* p) { Release(extraCache_, p); }

uint8_t MapDb::MainUseCount(const uint8_t* p) {
    std::lock_guard<platform::CriticalSection> lock(mainCache_.lock);
    return mainCache_.cache.UseCount(p);
}

uint8_t MapDb::ExtraUseCount(const uint8_t* p) {
    std::lock_guard<platform::CriticalSection> lock(extraCache_.lock);
    return extraCache_.cache.UseCount(p);
}

// Leaves x and y as they were when either file is not there, and also for an axis on which both
// maps start at the same coordinate.
void MapDb::GetExtraFileOffset(int extraIndex, int32_t* x, int32_t* y) const {
    const ContainerFile* extra = extraFile(extraIndex);
    if (!extra || !extra->isOpen() || !main_) return;
    TileOffset(extra->header().lowerLeftLon, main_->header().lowerLeftLon, x);
    TileOffset(extra->header().lowerLeftLat, main_->header().lowerLeftLat, y);
}

}  // namespace nav
