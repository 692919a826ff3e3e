// Every TMC message currently valid, one store per TMC service (country
// code << 6 | location table number) that the map knows. Messages come
// from RDS groups, from the receiver module and from traffic files; each
// is kept under the ALERT-C update rules (a new message replaces the one
// with the same location, direction and update class; silent events
// cancel), resolved through the map's location table into the road links
// it covers, recorded in the link index, and dropped when it expires
// (checked every 15 s on the expiry timer's thread).
//
// Point-location link data (per group, from a multiple of 4): u32 with
// bits 0-21 the tile, bits 22-23 and 24-31 the high and low bits of the
// 10-bit link count n; n u16 link words; n bits choosing list 0 or 1.
// List 1 holds the links driven from the positive neighbour towards the
// point, list 0 those from the negative neighbour.
//
// Thread: every call runs under lock(), which callers take (the manager
// around adds, the map screen and the pages around their reads, the
// expiry timer around each purge). The location table has one reader, so
// every location lookup, location texts included, needs the lock too.
// Clones handed out are independent and used outside the lock.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "nav/traffic/tmc_location_index.h"
#include "nav/traffic/tmc_message.h"
#include "nav/traffic/wait_timer.h"

namespace nav {

class RoadView;
class TmcLocationTable;
class TmcTextTable;

class TmcMessageStore final {
public:
    static constexpr int kBuckets = 4096;

    TmcMessageStore() = default;
    // Unindexes and deletes every message.
    ~TmcMessageStore();
    TmcMessageStore(const TmcMessageStore&) = delete;
    TmcMessageStore& operator=(const TmcMessageStore&) = delete;

    // Removes every message, keeps the readers and loads the service's
    // location codes: false when the map lacks the table or it is empty.
    bool Init(uint16_t serviceId, TmcLocationTable* table, RoadView* roads, TmcLocationIndex* index);

    // 1 stored or updated, 0 refused. Source-2 candidates carry an event
    // code, which becomes the index here.
    int Add(uint32_t now, TmcMessage& candidate);
    int Store(const TmcMessage& candidate);
    void Cancel(const TmcMessage& candidate);
    // Update class 0 removes every message.
    void Purge(int updateClass);
    void Expire(uint32_t now);

    int DecodeGroups(uint32_t now, int count, const TmcGroupRecord* groups);
    int DecodeSingleGroup(uint32_t now, const TmcGroupRecord& group);
    int DecodeMultiGroup(uint32_t now, int count, const TmcGroupRecord* groups);

    void ResolveLinks(TmcMessage* message, bool otherDirection);
    void ResolvePointLink(TmcMessage* message, int listBit);
    void Unindex(TmcMessage* message);

    // Clones of the messages, active buckets in list order, each chain
    // from its head, at most capacity.
    int CollectClones(std::vector<std::unique_ptr<TmcMessage>>* out, int capacity) const;

    // 0 point, 1 linear, 2 area; -1 when the table does not hold it.
    int GetLocationKind(const TmcMessage& message);
    // Location texts: the length written, -1 when the location is not in
    // the table (or has no such text).
    int GetLocationName(const TmcMessage& message, int language, std::u16string* out);
    int GetFarLocationName(const TmcMessage& message, int language, std::u16string* out);
    int GetLocationNameByType(const TmcMessage& message, int language, std::u16string* out);
    int GetNegNeighbourName(const TmcMessage& message, int language, std::u16string* out);
    int GetPosNeighbourName(const TmcMessage& message, int language, std::u16string* out);
    int GetRoadText(const TmcMessage& message, std::u16string* out);

    uint16_t serviceId() const { return serviceId_; }
    int messageCount() const { return messageCount_; }
    const std::vector<uint16_t>& activeBuckets() const { return activeBuckets_; }
    // The head of a bucket's chain (tests and tools).
    const TmcMessage* bucketHead(int bucket) const { return buckets_[static_cast<size_t>(bucket)]; }

private:
    // Locates a code in the service's table: true with it current.
    bool Locate(uint16_t code);
    // Unlinks and deletes; keeps the count and the active list right.
    void Remove(int bucket, TmcMessage* previous, TmcMessage* message);
    // Unindexes and deletes every message the predicate picks, recounts
    // and compacts the active list.
    template <class Pred>
    void RemoveIf(Pred doomed);
    void CompactActive();
    void AddGroup(TmcMessage* message, uint32_t tile, std::vector<uint16_t> words);

    uint16_t serviceId_ = 0;
    int messageCount_ = 0;
    TmcLocationTable* table_ = nullptr;
    RoadView* roads_ = nullptr;
    TmcLocationIndex* index_ = nullptr;
    std::vector<uint16_t> activeBuckets_;
    std::vector<uint16_t> codes_;
    std::vector<TmcMessage*> buckets_ = std::vector<TmcMessage*>(kBuckets, nullptr);
};

class TmcMessageDb final {
public:
    static constexpr int32_t kExpiryPeriodMs = 15000;

    TmcMessageDb() = default;
    // Stops the expiry timer first, then frees every store and message.
    ~TmcMessageDb();
    TmcMessageDb(const TmcMessageDb&) = delete;
    TmcMessageDb& operator=(const TmcMessageDb&) = delete;

    // Keeps the readers (any may be closed), publishes the text table for
    // ReadEventText, reads the service ids and starts the expiry timer
    // (expiryPeriodMs; tests shorten it, a negative one never fires).
    // Takes the lock itself; a second Init drops every store first.
    void Init(TmcLocationTable* table, TmcTextTable* texts, RoadView* roads,
              int32_t expiryPeriodMs = kExpiryPeriodMs);

    std::mutex& lock() { return lock_; }

    // ---- With the lock held ----
    // The position of a service (990 is looked up as 992); its store is
    // made on first use. False when the map has no such service.
    bool GetStore(uint16_t serviceId, int* position);
    bool FindStore(int country, int table, int* position);
    int AddMessage(int position, uint32_t now, TmcMessage& candidate);
    int AddRdsGroups(int position, uint32_t now, int count, const TmcGroupRecord* groups);
    // The store of the message's service (made when missing), or null.
    TmcMessageStore* StoreOf(const TmcMessage& message);
    TmcMessageStore* StoreAt(int position);
    void ExpireAll();
    void ExpireAll(uint32_t now);
    // Clones of every message of every used store.
    std::vector<std::unique_ptr<TmcMessage>> CollectClones();
    // -1 when capacity is below the service count.
    int GetServiceTables(uint8_t* countries, uint8_t* tables, int capacity) const;
    TmcLocationIndex& index() { return index_; }
    const std::vector<uint16_t>& serviceIds() const { return serviceIds_; }
    const std::vector<uint8_t>& usedStores() const { return usedStores_; }
    int messageCount() const;

private:
    static void OnExpiryTimer(void* self);
    // Every store with its messages, the service list and the index; with
    // the lock held.
    void FreeStores();

    TmcLocationTable* table_ = nullptr;
    TmcTextTable* texts_ = nullptr;
    RoadView* roads_ = nullptr;
    TmcLocationIndex index_;
    std::vector<uint8_t> usedStores_;
    std::vector<uint16_t> serviceIds_;
    std::vector<std::unique_ptr<TmcMessageStore>> stores_;
    std::mutex lock_;
    // Last: destroyed first, before anything its callback touches.
    std::unique_ptr<WaitTimer> expiryTimer_;
};

}  // namespace nav
