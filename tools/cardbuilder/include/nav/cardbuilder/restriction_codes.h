// The vehicle restriction lists of a road level: the 32-bit codes the map
// keeps per link and direction of travel, and the restriction dictionary
// of a level block that holds them.
//
// A code: bits 0-3 kind; bit 4 imperial units; bit 5 time-dependent (its
// second value, a time domain, in the dictionary's key table); bits 6 and
// 7 applicability (6 alone: a ban for the vehicle class, as the route
// search and the warner read it); bits 8-15 a sub-type (kind 12: the
// warning sign; bits 12-15 the sub-kind, 1 for a posted limit that the
// map draws as a sign); bits 16-29 the value; bits 30-31 a qualifier of
// kind 0.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "nav/cardbuilder/road_block_writer.h"

namespace nav::cardbuilder {

enum RestrictionKind : uint8_t {
    kRestrictHeight = 0,     // centimetres (bit 4: hundredths of feet)
    kRestrictWeight = 1,     // tens of kilograms
    kRestrictAxleLoad = 2,
    kRestrictWidth = 3,
    kRestrictLength = 4,
    kRestrictHazmat = 5,     // hazardous-goods class, 0 every class
    kRestrictBan = 6,
    kRestrictSign = 12,      // warning sign, its type in bits 8-15
    kRestrictNone = 13,      // a record that restricts nothing
};

inline constexpr uint32_t kCodeImperial = 0x10;
inline constexpr uint32_t kCodeTimed = 0x20;
inline constexpr uint32_t kCodeApplies = 0x40;
inline constexpr uint32_t kCodeWarnOnly = 0x80;
inline constexpr uint32_t kCodePosted = 0x1000;  // sub-kind 1
inline constexpr uint32_t kMaxCodeValue = 0x3FFF;

// Warning-sign types of kind 12.
enum WarningSignType : uint8_t {
    kSignCurves = 2,
    kSignAnimals = 3,
    kSignClimb = 6,    // a steep climb ahead, the grade in hundredths of a percent
    kSignDescent = 7,  // a steep descent ahead
    kSignFallingRocks = 8,
    kSignSideWinds = 10,
    kSignSlippery = 11,
};

// The fields of a code; each must fit its bits.
struct RestrictionFields {
    uint32_t kind = 0;       // 0..15
    uint32_t flags = 0;      // bits 4-7 as the mask 0xF0
    uint32_t subType = 0;    // 0..255, bits 8-15 (sub-kind in its high four bits)
    uint32_t value = 0;      // 0..16383
    uint32_t qualifier = 0;  // 0..3, bits 30-31
};

// False (and *code untouched) when a field does not fit.
bool MakeRestrictionCode(const RestrictionFields& f, uint32_t* code);
// The codes the card builder writes from OSM.
uint32_t PostedLimitCode(RestrictionKind kind, uint32_t value);  // applies, sub-kind 1
uint32_t VehicleBanCode();                                        // kind 6, applies, sub-kind 1
uint32_t WarningSignCode(WarningSignType type, uint32_t value);   // kind 12, no applicability bits

// One record of a link's list: the code and, for a time-dependent code,
// its second value (must be 0 for others: the map keeps none for them).
struct RestrictionRecord {
    uint32_t code = 0;
    uint16_t value = 0;
    bool operator==(const RestrictionRecord& o) const { return code == o.code && value == o.value; }
};

// A link's lists, in the order a reader gets them, for travel from its
// start to its end and back. The run of records both lists begin with is
// stored once for both directions, the rest of each for its own.
struct LinkRestrictions {
    uint16_t link = 0;  // tile-wide link index
    std::vector<RestrictionRecord> along;
    std::vector<RestrictionRecord> against;
};

// Writes the lists into a level block: its restriction dictionary (one
// entry per link and direction group, equal lists shared) and its
// restriction bit set. firstLink is the tile-wide index of the level's
// first link; the block's links must be in place (lengths). Links may come
// in any order, each once. False with a message when an index lies outside
// the level or the dictionary outgrows its counts.
bool SetLevelRestrictions(std::vector<LinkRestrictions> links, uint16_t firstLink, NetLevelBlock* b,
                          std::string* error);

}  // namespace nav::cardbuilder
