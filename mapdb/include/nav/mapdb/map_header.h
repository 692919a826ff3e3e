// The map header (section 0 of the main map): map type, flags, per-code
// properties, the time zones with their daylight-saving rules, and the code
// lists of the route search. Loaded by MapDb::Open through the part
// factory (RegisterMapHeaderPart) and read-only afterwards, so any thread
// may read it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "nav/core/byte_reader.h"
#include "nav/core/local_time.h"
#include "nav/mapdb/map_db.h"
#include "nav/mapdb/road_net_level.h"

namespace nav {

inline constexpr uint16_t kMapHeaderVersion = 0x2000;

// A daylight-saving rule word taken apart.
struct ZoneRule {
    uint8_t month = 0;      // 1-12
    uint8_t type = 0;       // 8 = fixed day, else weekday type - 1 (0 = Sunday)
    uint8_t dayOrWeek = 0;  // day of the month, or week 1-5 (6 = last)
    uint16_t minute = 0;    // minute of the day of the change
};
ZoneRule DecodeZoneRule(uint32_t word);

// A time zone of the header: offsets in minutes (east of UTC positive).
struct ZoneTimeDomain {
    int16_t offsetMinutes = 0;
    int16_t shiftMinutes = 0;
    bool hasRule = false;
    uint32_t startWord = 0;
    uint32_t endWord = 0;
    ZoneRule start;
    ZoneRule end;
};

class MapHeader final : public MapDbPart {
public:
    MapHeader() = default;
    ~MapHeader() override { Free(); }

    // 0, -105 (no header section), -101 (version or a truncated header)
    // or -104.
    int Load(MapDb& db) override;
    // The same over header bytes at hand (tools, tests): the container's
    // region and edition select the fix-up mode.
    int LoadBytes(const uint8_t* data, size_t size, const char* region = "",
                  const char* edition = "");
    void Free();

    int mapType() const { return mapType_; }
    uint8_t flags() const { return flags_; }
    uint8_t nameForm() const { return nameForm_; }
    uint32_t featureFlags() const { return featureFlags_; }
    int codeCount() const { return codeCount_; }
    int zoneCount() const { return zoneCount_; }
    int ruleCount() const { return ruleCount_; }
    int fixupMode() const { return fixupMode_; }
    const char* name() const { return name_; }

    // 0, or -1 for a zone not below the zone count.
    int GetTimeDomain(int zone, ZoneTimeDomain* out) const;
    // The zone as the local-time code takes it. 0 or -1.
    int GetLocalTimeRecord(int zone, TimeDomainRecord* out) const;
    int CodeHasExtraPart(int code) const;
    uint8_t CodeProperty(int code) const;
    int codeListCount() const { return hasCodeLists_ ? listCount_ + 1 : 0; }
    // Entries of code list k; each with its condition when asked.
    int GetCodeList(int list, int maxCount, RestrictionEntry* entries,
                    RestrictionCondition* conditions) const;
    void GetCondition(uint32_t entry, RestrictionCondition* out) const;

private:
    int Parse(const uint8_t* data, size_t size, const char* region, const char* edition);
    // Takes the parts after the fixed fields from r: 0, -1 when a count
    // byte of the code lists is missing, -2 when the parts overrun.
    int LayParts(ByteReader& r);
    void ClearParts();

    std::vector<uint8_t> bytes_;
    char name_[17] = {};
    int mapType_ = 0;
    uint8_t flags_ = 0;
    uint8_t nameForm_ = 0;
    int codeCount_ = 0;
    int zoneCount_ = 0;
    int ruleCount_ = 0;
    uint32_t featureFlags_ = 0;
    // Views into bytes_.
    LeArray<uint8_t> props_;      // per code
    LeArray<uint8_t> zoneRules_;  // first rule of each zone
    LeArray<int16_t> offsets_;    // per zone, minutes
    LeArray<int16_t> shifts_;     // per rule, minutes
    LeArray<uint32_t> starts_, ends_;
    bool hasCodeLists_ = false;
    int listCount_ = 0;       // L
    uint32_t entryCount_ = 0;
    bool hasConditions_ = false;
    LeArray<uint16_t> descriptors_;  // L + 1
    LeArray<uint32_t> codes_;
    PackedArray conditionOf_;        // per entry
    RecordArray conditions_;         // 3 bytes each
    uint8_t conditionCount_ = 0;
    int fixupMode_ = 0;
};

// Fills the global layer numbering for the map this header describes
// (the optional groups from its feature flags). Answers NumberMapLayers'.
int NumberMapLayersFor(LayerNumbering& out, const MapHeader& header, bool extended);
// Whether the header's feature flags announce any optional feature group.
// Such a map carries the TMC tables too, ahead of the groups: a reader of
// the groups numbers its layers extended.
bool HasOptionalFeatureGroups(const MapHeader& header);

// The name language (NameLanguage of nav/text/collation.h, which numbers
// the collation and street-type tables) of a language slot: cards write
// the slots' language codes in that numbering. 255 (no language with a
// table) for a code beyond it and without a header.
uint8_t NameLanguageOfSlot(const MapHeader* header, int slot);

// Registers MapHeader as the map-header part that MapDb::Open loads.
void RegisterMapHeaderPart();
// The loaded header of a database, or null.
const MapHeader* GetMapHeader(const MapDb* db);

}  // namespace nav
