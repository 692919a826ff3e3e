// The ALERT-C event list (ISO 14819-2) as the program carries it: one
// 6-byte record per known event code, sorted by code. Stored messages keep
// the record's position (the event index, 0..1519), not the code, and ask
// every later question of the record. Event texts are not built in: they
// come from the map's TMC text table, one block of texts per language in
// the order of this table.
//
// Record (bytes 2 to 5 as bit fields):
//   0-1 u16 code (little-endian)
//   2   bits 0-5 update class 1..39, bits 6-7 nature (1 information,
//       2 forecast, 3 silent)
//   3   bits 0-3 quantifier type (+1, 0 none), bits 4-6 duration flags
//       (bit 4 dynamic, 5 longer-lasting, 6 not spoken)
//   4   bits 0-1 directionality (1 one, 2 both), bits 2-3 urgency, bits
//       4-6 symbol class, bit 7 closure
//   5   bit 0 restriction, bits 1-3 speed band (1..7 for events 70..76)
//
// Thread: the tables are constant. ReadEventText reads the text table
// published with SetTmcTextTable under a lock of its own, so it may be
// called from any thread while the table is published.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace nav {

class TmcTextTable;

inline constexpr size_t kAlertCEventCount = 1520;
inline constexpr uint16_t kNoEvent = 0xFFFF;

struct AlertCEventRecord {
    std::array<uint8_t, 6> bytes{};

    uint16_t code() const { return static_cast<uint16_t>(bytes[0] | bytes[1] << 8); }
    int updateClass() const { return bytes[2] & 0x3F; }
    int nature() const { return bytes[2] >> 6; }
    int quantifierType() const { return bytes[3] & 0x0F; }
    // Bits 4-6 of byte 3 as 0..7 (1 dynamic, 2 longer-lasting, 4 not
    // spoken), as they go into flag bits 11-13 of a message.
    int durationFlags() const { return (bytes[3] >> 4) & 7; }
    int directionality() const { return bytes[4] & 3; }
    int urgency() const { return (bytes[4] >> 2) & 3; }
    int symbolClass() const { return (bytes[4] >> 4) & 7; }
    bool closure() const { return (bytes[4] & 0x80) != 0; }
    bool restriction() const { return (bytes[5] & 1) != 0; }
    int speedBand() const { return (bytes[5] >> 1) & 7; }
};

struct AlertCDelayRecord {
    std::array<uint8_t, 4> bytes{};  // u16 code, delay class, 0

    uint16_t code() const { return static_cast<uint16_t>(bytes[0] | bytes[1] << 8); }
    uint8_t delayClass() const { return bytes[2]; }
};

// The 1520 records, ascending by code.
std::span<const AlertCEventRecord, kAlertCEventCount> AlertCEventTable();
// 2048 records indexed by event code.
std::span<const AlertCDelayRecord, 2048> AlertCDelayTable();

// The record of an event index; index must be below kAlertCEventCount.
const AlertCEventRecord& EventRecord(uint16_t index);

// Binary search by code: true with the index written, false (nothing
// written) for a code the list does not hold.
bool FindAlertCEvent(uint16_t code, uint16_t* index);
// The fixed set of slow-traffic events (a predicate on the code).
bool IsSlowTrafficEvent(uint16_t code);
// 0 other, 1 accidents and incidents, 2 roadworks, 3 lane restrictions,
// 4 closures, 5 obstructions, 6 heavy, 7 medium, 8 light congestion.
int ClassifyEventCategory(uint16_t index);
// 0 low, 1 medium, 2 high.
int ClassifyEventSeverity(uint16_t index);
// 0, 2, 4, 6 or 8 (the heaviest); 0 for codes above 2047.
uint8_t GetEventDelayClass(uint16_t code);

// The text table ReadEventText reads; null withdraws it. The caller keeps
// the table open while it is published.
void SetTmcTextTable(TmcTextTable* table);
TmcTextTable* GetTmcTextTable();

// The event's text in the language (a name-language code; one the table
// does not list gives its default block) into out as zero-terminated
// UTF-8, with its quantifier phrase (the first bracket holding a "Q")
// removed: the length, 0 (empty out) when the map has no text, -1 when it
// does not fit in size bytes.
int ReadEventText(uint8_t language, char* out, int size, uint16_t index);

}  // namespace nav
