// The restriction logic shared by the route search, the join of its two
// directions and the re-check of finished routes: link-code entries at
// junctions, vehicle dimension/weight/hazard limits (restriction formats 1
// and 4) and traffic signs (format 2).
//
// Pure functions of the map's words, the profile and the caller's state;
// any thread.
#pragma once

#include <cstdint>

#include "nav/userdata/settings.h"
#include "nav/mapdb/road_net_level.h"
#include "nav/routing/link_set.h"
#include "nav/routing/search_params.h"

namespace nav {

// Restriction word of formats 1 and 4.
inline constexpr uint32_t kLimitKindMask = 0x0F;
inline constexpr uint32_t kLimitImperial = 0x10;
inline constexpr uint32_t kLimitWaivable = 0x20;
inline constexpr uint32_t kLimitApplies = 0x40;
inline constexpr uint32_t kLimitWarnOnly = 0x80;
inline uint32_t LimitClassGroup(uint32_t w) { return (w >> 8) & 0xF; }
inline uint32_t LimitValue(uint32_t w) { return (w >> 16) & 0x3FFF; }

// Restriction-state bits.
inline constexpr uint8_t kStatePassedOnce = 0x01;
inline constexpr uint8_t kStatePassAllowed = 0x02;
inline constexpr uint8_t kStateArmPending = 0x10;

// Link-code word: bits 0-7 vehicle mask, 8-11 class, 12-14 kind, 15 timed.
inline int CodeClass(uint16_t c) { return (c >> 8) & 0xF; }
inline int CodeKind(uint16_t c) { return (c >> 12) & 0x7; }
inline bool CodeTimed(uint16_t c) { return (c & 0x8000) != 0; }

// The second record of a format-2 sign entry (its 3-byte condition):
// first = sign type, second = comparison code (bits 0-2) and second unit
// code (bits 3-5), third = class (bits 0-4) and the second value in tens
// (bits 5-14).
struct SignRecord {
    uint8_t type = 0;
    uint8_t comparison = 0;
    uint8_t secondUnit = 0;
    uint8_t signClass = 0;
    uint32_t secondValue = 0;  // already x 10
};
SignRecord DecodeSignRecord(const RestrictionCondition& c);
// The condition's four code bytes as a RestrictionHit keeps them.
void SignCodeBytes(const RestrictionCondition& c, uint8_t out[4]);

// Marks written for an arm.
struct ArmMarks {
    bool entryAllowed = false;
    bool accessFlag = false;
    bool heavyOneWay = false;
    bool kind4 = false;
    bool againstSign = false;
    bool againstSignLow = false;
    bool alongSign = false;
    bool alongSignLow = false;
};

// 1 when the domain could be evaluated (format-4 maps, time not 0); inside
// tells whether the zone's local time lies in it.
int IsTimeDomainActive(const RoadNetLevel* level, int valueA, uint32_t domain, uint32_t time,
                       int* inside, int timeArgument);
int IsEntryTimeActive(const RoadNetLevel* level, int valueA, uint32_t entryPosition,
                      uint32_t time, int* inside, int timeArgument);

// One restriction entry of formats 1/4 against the profile: 1 allowed.
int CheckVehicleLimit(const RestrictionEntry& entry, const MetricVehicleProfile& profile,
                      uint8_t* restrictionState, bool timeCheck, const RoadNetLevel* level,
                      int valueA, uint32_t time, int timeArgument);
// 1 when no entry forbids (second direction: only entries with bit 6 and
// without bit 7 count).
int CheckVehicleLimits(int count, const RestrictionEntry* entries,
                       const MetricVehicleProfile& profile, uint8_t* restrictionState,
                       bool secondDirection, bool timeCheck, const RoadNetLevel* level, int valueA,
                       uint32_t time);

// 0 when the sign applies to the vehicle, else 1, 2 or 3.
int CheckSign(int kind, int unitCode, uint32_t value, const SignRecord& record,
              const MetricVehicleProfile& profile);
// 1..4 decided (deciding kind in *kind), 5 none.
int CheckSigns(int count, const RestrictionEntry* entries, const RestrictionCondition* records,
               const MetricVehicleProfile& profile, int* kind);
// 1 passes; 0 blocked with the entry's index in *index (-1 when none).
int CheckSignsWithExemptions(int count, const RestrictionEntry* entries,
                             const RestrictionCondition* records,
                             const MetricVehicleProfile& profile, const SearchParams* params,
                             int* index);
int ExemptionMatches(const RestrictionHit& exemption, const RestrictionEntry& entry,
                     const RestrictionCondition& record);

// The link-code part of an arm check on a level (formats 1/4 and 2). The
// attributes are the arm link's; travelDir its direction bits. Writes the
// marks and answers 1 allowed, 0 not.
struct ArmContext {
    const RoadNetLevel* level = nullptr;
    const LinkAttributes* attrs = nullptr;
    uint16_t travelDir = 0;
    uint16_t linkIndex = 0;
    uint32_t time = 0;  // Unix seconds, 0 = none
    int valueA = 0;
};
int CheckJunctionEntries(const SearchParams& params, const ArmContext& arm, int costMode,
                         ArmMarks* marks, uint8_t* restrictionState);
int CheckJunctionEntriesF2(const SearchParams& params, const ArmContext& arm, int costMode,
                           ArmMarks* marks);

// The whole check of an arm: link codes by format, then for heavy cost
// modes the vehicle restrictions. A blocking sign (format 2) is recorded in
// params.hit once per search; params.hitLink names the arm (tile and link).
int CheckArmRestrictions(SearchParams& params, const ArmContext& arm, bool forward,
                         uint32_t distance, uint8_t* restrictionState, ArmMarks* marks);

inline constexpr int kMaxLinkRestrictions = 50;

}  // namespace nav
