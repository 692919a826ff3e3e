#include "nav/traffic/tmc_mgr.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "nav/core/sys_helpers.h"
#include "nav/mapdb/map_db.h"
#include "nav/sound/voice_player.h"

namespace nav {

TmcMgr* pgTmcMgr = nullptr;

namespace {

// The voice player's type of the traffic alert, and the time a refused
// alert waits before it asks again.
constexpr int kTmcAlertPromptType = 3;
constexpr uint32_t kTmcAlertRetryMs = 1000;
constexpr const char* kTmcAlertKey = "tmc_alert";
constexpr int kTmcNoStore = 255;

}  // namespace

TmcMgr::~TmcMgr() {
    // The alert thread goes first (it calls the player), then the database
    // (its expiry timer reads the readers), then the readers themselves.
    loop_.Stop();
    db_.reset();
}

int TmcMgr::Start(MapDb* map, VoicePlayer* voice) {
    PromptPlayer prompts;
    if (voice != nullptr) {
        prompts = [voice](int type, const char* key) {
            const char* const keys[] = {key};
            return voice->PlayPrompts(type, 1, keys);
        };
    }
    return Start(map, std::move(prompts));
}

int TmcMgr::Start(MapDb* map, PromptPlayer prompts, int32_t expiryPeriodMs) {
    if (db_ != nullptr) return 1;
    prompts_ = std::move(prompts);
    // A map without these layers leaves the reader closed: the service
    // list is then empty and every message is refused.
    if (map != nullptr) {
        roads_.Open(map);
        locations_.Open(map);
        texts_.Open(map);
    }
    db_ = std::make_unique<TmcMessageDb>();
    db_->Init(&locations_, &texts_, &roads_, expiryPeriodMs);
    loop_.Start([this] { AlertThread(); });
    return 1;
}

int TmcMgr::Wake() {
    ServiceLoop::Hold hold = loop_.Take();
    if (!alertPending_) {
        alertPending_ = true;
        loop_.NotifyAll();
    }
    return 1;
}

int TmcMgr::alertsPlayed() {
    ServiceLoop::Hold hold = loop_.Take();
    return alertsPlayed_;
}

bool TmcMgr::alertPending() {
    ServiceLoop::Hold hold = loop_.Take();
    return alertPending_;
}

void TmcMgr::AlertThread() {
    ServiceLoop::Hold hold = loop_.Take();
    while (!loop_.stopping()) {
        if (!alertPending_) {
            loop_.Wait(hold, [this] { return alertPending_ || loop_.stopping(); });
            continue;
        }
        if (!prompts_) {
            // Nothing to play it on: the request is answered, not counted.
            alertPending_ = false;
            continue;
        }
        hold.unlock();
        const int refused = prompts_(kTmcAlertPromptType, kTmcAlertKey);
        hold.lock();
        if (refused == 0) {
            alertPending_ = false;
            ++alertsPlayed_;
        } else {
            // A stronger prompt is playing: ask again later, unless the
            // manager goes away meanwhile.
            loop_.WaitFor(hold, kTmcAlertRetryMs, [this] { return loop_.stopping(); });
        }
    }
}

int TmcMgr::GetServiceTables(uint8_t* countries, uint8_t* tables, int capacity) {
    if (db_ == nullptr) return 0;
    std::lock_guard<std::mutex> guard(db_->lock());
    return db_->GetServiceTables(countries, tables, capacity);
}

std::vector<uint8_t> TmcMgr::GetServicePairs() {
    constexpr int kStep = 256;
    // A bound on the room: the answer never needs more than the map's
    // tables, and a manager that keeps asking for more gets no more.
    constexpr int kLimit = 1 << 16;
    int capacity = kStep;
    std::vector<uint8_t> countries(static_cast<size_t>(capacity));
    std::vector<uint8_t> tables(static_cast<size_t>(capacity));
    int n = GetServiceTables(countries.data(), tables.data(), capacity);
    while (n < 0 && capacity < kLimit) {
        capacity += kStep;
        countries.resize(static_cast<size_t>(capacity));
        tables.resize(static_cast<size_t>(capacity));
        n = GetServiceTables(countries.data(), tables.data(), capacity);
    }
    n = std::clamp(n, 0, capacity);
    std::vector<uint8_t> pairs;
    pairs.reserve(2 * static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) {
        pairs.push_back(countries[static_cast<size_t>(k)]);
        pairs.push_back(tables[static_cast<size_t>(k)]);
    }
    return pairs;
}

bool TmcMgr::AddRdsMessage(const GpsTmcEvent& record) { return AddRdsMessage(record, GetUnixTime(nullptr)); }

bool TmcMgr::AddRdsMessage(const GpsTmcEvent& record, uint32_t now) {
    if (db_ == nullptr) return false;
    std::lock_guard<std::mutex> guard(db_->lock());
    int position = 0;
    if (!db_->FindStore(record.country, record.table, &position)) return false;
    TmcMessage message;
    message.Clear();
    message.source = kTmcSourceDecoded;
    message.location = record.location;
    message.event = record.event;
    message.flags = (record.direction & 1u) | (uint32_t{record.extent} & 0x1Fu) << tmcflag::kExtentShift |
                    (uint32_t{record.duration} & 7u) << tmcflag::kDurationShift;
    return db_->AddMessage(position, now, message) == 1;
}

int TmcMgr::SelectService(int country, int table, int /*serviceId*/, uint32_t time, int count,
                          const TmcGroupRecord* groups) {
    if (db_ == nullptr) return 0;
    if (!cacheSet_ || country != cachedCountry_ || table != cachedTable_) {
        cacheSet_ = true;
        cachedCountry_ = country;
        cachedTable_ = table;
        std::lock_guard<std::mutex> guard(db_->lock());
        int position = 0;
        cachedStore_ = db_->FindStore(country, table, &position) ? position : kTmcNoStore;
    }
    // A service the map does not know: dropped without touching the
    // database, as the tuner may stay on it for long.
    if (cachedStore_ == kTmcNoStore) return 0;
    std::lock_guard<std::mutex> guard(db_->lock());
    return db_->AddRdsGroups(cachedStore_, time, count & 0xFF, groups);
}

std::vector<std::unique_ptr<TmcMessage>> TmcMgr::GetActiveMessages() {
    std::vector<std::unique_ptr<TmcMessage>> kept;
    if (db_ == nullptr) return kept;
    std::vector<std::unique_ptr<TmcMessage>> clones;
    {
        // StoreOf may make a store and every lookup moves the shared
        // location reader: all of it under the lock.
        std::lock_guard<std::mutex> guard(db_->lock());
        clones = db_->CollectClones();
        kept.reserve(clones.size());
        for (auto& clone : clones) {
            TmcMessageStore* store = db_->StoreOf(*clone);
            if (store != nullptr && store->GetLocationKind(*clone) == 0) kept.push_back(std::move(clone));
        }
    }
    return kept;
}

}  // namespace nav
