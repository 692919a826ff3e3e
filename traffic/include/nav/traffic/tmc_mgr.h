// The one entry point of the TMC traffic function: owns the map readers
// TMC needs (roads, location table, event texts) and the message
// database, takes messages from the RDS decoder, the receiver module and
// traffic files, lists the map's services, hands out the current messages
// and plays "tmc_alert" when the map screen finds new events on the route.
//
// Thread: SelectService from the tuner's thread (its cached service only
// there); AddRdsMessage and GetServiceTables from the main window's;
// GetActiveMessages, GetDatabase and Wake from the user interface; the
// alert thread; the database's expiry timer. The database lock serialises
// every database access; the manager's own lock guards only the quit and
// pending flags and is never held with the database lock or while the
// voice player is called.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "nav/core/service_loop.h"
#include "nav/mapdb/road_view.h"
#include "nav/mapdb/tmc_tables.h"
#include "nav/traffic/tmc_message.h"
#include "nav/traffic/tmc_message_db.h"

namespace nav {

class MapDb;
class VoicePlayer;

// The service every traffic file's incidents belong to.
inline constexpr int kAlertCFileCountry = 12;
inline constexpr int kAlertCFileTable = 10;

class TmcMgr {
public:
    // Plays a one-key prompt sequence: 0 accepted, nonzero refused
    // (VoicePlayer::PlayPrompts' answer).
    using PromptPlayer = std::function<int(int type, const char* key)>;

    TmcMgr() = default;
    // Ends the alert thread (at once, also in a refused prompt's retry
    // wait), then frees the database and the readers.
    virtual ~TmcMgr();
    TmcMgr(const TmcMgr&) = delete;
    TmcMgr& operator=(const TmcMgr&) = delete;

    // Opens the readers on the map (missing layers leave them closed and
    // the service list empty), makes the database and starts the alert
    // thread. 1. The voice player may be null (no prompts).
    virtual int Start(MapDb* map, VoicePlayer* voice);
    // The same with a prompt player of the caller's (tests, tools), and
    // the database's expiry period.
    int Start(MapDb* map, PromptPlayer prompts, int32_t expiryPeriodMs = TmcMessageDb::kExpiryPeriodMs);
    // Asks for one "tmc_alert"; a request while one is pending adds none.
    virtual int Wake();
    // Imports a gzip AlertC traffic file into service (12, 10): the
    // incidents stored.
    virtual int ImportAlertC(std::string_view devicePath);
    virtual int ImportAlertC(std::string_view devicePath, uint32_t now);
    virtual int GetServiceTables(uint8_t* countries, uint8_t* tables, int capacity);
    // The map's services as (country, LTN) byte pairs, asked of
    // GetServiceTables with room grown 256 entries at a time.
    std::vector<uint8_t> GetServicePairs();
    virtual bool AddRdsMessage(const GpsTmcEvent& record);
    bool AddRdsMessage(const GpsTmcEvent& record, uint32_t now);
    // A message's groups (1 to 5, first first) received on a service: 1
    // when the store took it, 0 when not (the decoder ignores the answer).
    virtual int SelectService(int country, int table, int serviceId, uint32_t time, int count,
                              const TmcGroupRecord* groups);
    // Clones of the messages on point locations (the caller owns them).
    virtual std::vector<std::unique_ptr<TmcMessage>> GetActiveMessages();
    TmcMessageDb* GetDatabase() { return db_.get(); }
    RoadView& roads() { return roads_; }
    TmcLocationTable& locationTable() { return locations_; }

    // Prompts accepted so far, and whether one waits to be accepted
    // (tests and tools).
    int alertsPlayed();
    bool alertPending();

private:
    void AlertThread();

    PromptPlayer prompts_;
    RoadView roads_;
    TmcLocationTable locations_;
    TmcTextTable texts_;
    std::unique_ptr<TmcMessageDb> db_;
    // SelectService's thread only.
    int cachedCountry_ = 0, cachedTable_ = 0;
    int cachedStore_ = 255;
    bool cacheSet_ = false;
    // Under loop_'s lock.
    bool alertPending_ = false;
    int alertsPlayed_ = 0;
    ServiceLoop loop_;
};

// The program's manager; null without the traffic feature.
extern TmcMgr* pgTmcMgr;

// Whether the list and the map show an event: extremely urgent always;
// otherwise by the settings' category flags (a set flag hides; categories
// 7 and 8 use flag 6).
bool IsTmcEventShown(const TmcMessage& message);
// Whether a link entry of the index matters for the route: point
// messages and links without bit 15 always; otherwise not for links whose
// geometry attribute kind is 1 or has bit 1 or bit 3 set.
bool IsTmcLinkRelevant(RoadView& view, int32_t tile, const TmcLocationIndex::LinkEntry& entry);

}  // namespace nav
