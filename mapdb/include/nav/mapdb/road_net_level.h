// One road-network level of one tile: link lengths and travel permissions,
// end nodes, classes, node groups with their arm and turn tables, and the
// optional attribute, restriction, code, sequence, time-domain and value
// tables. The block is parsed in place; every count is checked against the
// block, so a damaged block is refused when it loads.
//
// Link and node indexes given to the accessors are tile-wide (numbered
// across the levels); stored node indexes are tile-wide as well, so a link
// may end at a node kept by a more important level.
//
// Thread: a level reader belongs to the view that owns it, one thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "nav/core/byte_reader.h"
#include "nav/mapdb/map_layer.h"
#include "nav/mapdb/road_level_layer.h"
#include "nav/mapdb/tile_grid.h"

namespace nav {

class MapHeader;

inline constexpr int kMaxNodeGroups = 15;
inline constexpr uint16_t kRoadLayerVersion = 0x2000;

struct LinkAttributes {
    uint16_t lengthWord = 0;   // length in bits 0-13, permissions in 14-15
    uint16_t endNodeBits = 0;  // importance (types 1 and 4) or raw bits (type 2)
    uint8_t attrByte = 0;      // class in bits 5-7, flags in bits 0 and 2
    uint8_t levelBit = 0;      // driving side: 0 right-hand, 1 left-hand
    uint8_t bitD = 0;
    uint8_t bitE = 0;
};

struct RestrictionEntry {
    uint32_t code = 0;
    uint32_t value = 0;
};

// Decoded 3-byte condition record; an entry without one reads 255, 255, 0.
struct RestrictionCondition {
    uint8_t first = 255;   // bits 21-23
    uint8_t second = 255;  // bits 15-20
    uint16_t third = 0;    // bits 0-14
};
RestrictionCondition DecodeCondition(const uint8_t* record3);

// Time-domain record of table K.
struct TimeDomainWords {
    uint32_t start = 0;
    uint32_t end = 0;
    uint32_t invalid = 0;
};

class RoadNetLevel final : public RoadLevelLayer {
public:
    RoadNetLevel();
    ~RoadNetLevel() override;

    // 0, -105 or -101. Takes the map type from the database's map header
    // (none: type 0) and installs the map fix-ups of the edition.
    int Open(MapDb* db, uint32_t section);
    void Reset();
    void ResetTile() override { Reset(); }

    int mapType() const { return mapType_; }
    const MapHeader* header() const { return header_; }
    uint16_t flags() const { return flags_; }
    uint16_t flags2() const { return flags2_; }
    std::array<uint16_t, 3> headerWords() const { return headWords_; }
    uint8_t headerByte() const { return headByte_; }

    // Per link (tile-wide index; 0 for a link this level does not hold).
    uint16_t LengthWord(uint32_t i) const;
    uint16_t StartNodeEntry(uint32_t i) const;  // widened: extra bits in 14-15
    uint16_t EndNodeEntry(uint32_t i) const;
    uint16_t StartNode(uint32_t i) const { return StartNodeEntry(i) & nodeMask(); }
    uint16_t EndNode(uint32_t i) const { return EndNodeEntry(i) & nodeMask(); }
    uint16_t GetFerryBits(uint32_t i) const { return StartNodeEntry(i) & kDirMask; }
    // The link's one-way bits (kDirStartToEnd, kDirEndToStart, both or
    // none); a link with any of them is drawn as a one-way road.
    uint16_t GetDirectionBits(uint32_t i) const { return LengthWord(i) & kDirMask; }
    uint8_t AttrByte(uint32_t i) const;
    int BitB(uint32_t i) const { return Bit(bitB_, i); }
    int BitD(uint32_t i) const { return Bit(bitD_, i); }
    int BitE(uint32_t i) const { return Bit(bitE_, i); }
    int BitF(uint32_t i) const { return Bit(bitF_, i); }
    int BitG(uint32_t i) const { return Bit(bitG_, i); }
    int BitH(uint32_t i) const { return Bit(bitH_, i); }
    // The two 2-bit group arrays: the one stored with bit set G, and the
    // one of group-byte bit 5 (0 for a link without one).
    int TwoBitG(uint32_t i) const { return Bit(twoBitG_, i); }
    int TwoBitM(uint32_t i) const { return Bit(twoBitM_, i); }
    bool HasBitSetB() const { return bitB_.present(); }
    int GetLinkLevelBit(uint32_t i) const;

    // Nodes (tile-wide index).
    int GetNodeGroup(uint32_t n) const;
    uint16_t groupCount() const { return groupCount_; }
    uint16_t GroupNodeCount(int g) const { return g >= 0 && g <= groupCount_ ? groupNodes_[g] : 0; }
    // The k-th arm entry of a node of group g (link index and flag bits).
    uint16_t GetNodeArmEntry(uint32_t n, int g, int k) const;
    uint16_t GetNodeLinkAt(uint32_t n, int g, int k) const {
        return GetNodeArmEntry(n, g, k) & kLinkIndexMask;
    }
    // The node's g arm entries widened to words in a scratch list; null
    // for a group outside 2..14 or a node outside the level.
    const uint16_t* GetNodeLinks(uint32_t n, int g);
    // The tile-edge entry of a group-0 node, 0xFFFF when there is none.
    uint32_t GetTileEdgeEntry(uint32_t n) const;
    // The node's g(g - 1) turn nibbles, two per byte; null when absent.
    const uint8_t* GetTurnTable(uint32_t n, int g) const;

    // Attributes, values and restrictions (link words carry directions).
    void GetLinkAttributes(uint32_t i, LinkAttributes* out) const;
    int GetLinkValueA(uint16_t word) const { return ValueOf(valueA_, word); }
    // Bit 7 of the link's byte in value table A (a link that enters a
    // fork); 0 beyond the table or without one.
    int GetLinkValueAFlag(uint32_t i) const;
    int GetLinkValueB(uint16_t word) const { return ValueOf(valueB_, word); }
    // Value table P (0 when absent).
    uint16_t GetLinkValueP(uint32_t i) const;
    int GetLinkRestrictions(uint16_t word, int maxCount, RestrictionEntry* entries,
                            RestrictionCondition* conditions) const;
    int GetRestrictionClass(uint32_t entry) const;
    void GetRestrictionCondition(uint32_t record, RestrictionCondition* out) const;
    uint32_t restrictionEntryCount() const { return dict_.entries; }
    // Codes of a link in the link code table: count, and the first index.
    int GetLinkCodes(uint32_t i, int* first) const;
    // Entry n of the link code table: link word and code word. False when
    // n is outside the table.
    bool GetRestrictionEntry(uint32_t n, uint16_t* linkWord, uint16_t* code) const;
    uint32_t linkCodeCount() const { return codes_.count; }
    uint16_t GetTableCValue(uint16_t key) const;
    uint16_t GetTableDValue(uint16_t key) const;
    // The next link sequence after position *pos whose first step (forward)
    // or last step (backward) is this link. Writes up to maxRefs other
    // steps; 1 when one was found, else 0.
    int FindLinkEntries(uint16_t word, bool forward, int* stepCount, LinkRef* refs, int maxRefs,
                        uint32_t* value32, uint16_t* value16, int* pos) const;
    uint32_t sequenceCount() const { return seq_.count; }
    // Links in the longest link sequence of the tile's table (0 without
    // one): callers size their step buffers by it.
    int LongestSequence() const;

    // Time domains of table K.
    uint32_t timeRecordCount() const { return timeK_.records; }
    uint32_t timeWordCount() const { return static_cast<uint32_t>(timeK_.words.size()); }
    bool GetTimeRecord(uint32_t index, TimeDomainWords* out) const;
    // Expression word at an index, 0 when outside the table.
    uint16_t GetTimeWord(uint32_t index) const;
    // Type 4 maps only: the zone's local time of utcSeconds, evaluated
    // against the expression. 1 evaluated (active tells), else 0.
    int IsTimeRestrictionActive(int zone, uint32_t expression, int64_t utcSeconds,
                                int toleranceMinutes, int* active) const;
    // Text length, 0, -1 (zone missing) or -2 (time not convertible).
    int FormatTimeRestrictionEx(int zone, uint32_t expression, int64_t utcSeconds,
                                int toleranceMinutes, char* text, size_t length) const;

    // Map fix-ups chosen at open, for tests.
    bool hasCodeFixup() const { return codeFixup_ != FixupKind::kNone; }
    bool hasRestrictionFixup() const { return restrictionFixup_ != FixupKind::kNone; }

private:
    // Link or node numbers stored as words, or as bytes whose bits 6-7
    // widen to 14-15 (the direction bits).
    struct NumberTable {
        bool oneByte = false;
        LeArray<uint16_t> words;
        LeArray<uint8_t> bytes;
        uint16_t operator[](size_t k) const {
            if (!oneByte) return words[k];
            const uint8_t b = bytes[k];
            return static_cast<uint16_t>((b & 0x3F) | ((b & 0xC0) << 8));
        }
    };
    struct ValueTable {
        bool present = false;
        uint8_t single = 0;
        LeArray<uint8_t> values;
        uint8_t length = 0;
        PackedArray index;
    };
    struct Dictionary {
        bool present = false;
        uint32_t entries = 0;       // E
        uint16_t classes = 0;       // A
        uint16_t records = 0;       // C
        NumberTable links;
        PackedArray classOf;        // E values
        PackedArray firstRecord;    // A values
        LeArray<uint32_t> codes;    // C records
        LeArray<uint16_t> keys;
        LeArray<uint16_t> keyValues;
        bool hasConditions = false;
        uint8_t conditionCount = 0;  // D2
        PackedArray conditionOf;     // C values
        RecordArray conditionRecords;
    };
    struct CodeTable {
        uint32_t count = 0;
        NumberTable links;
        LeArray<uint16_t> codes;
        LeArray<uint16_t> keys;
        LeArray<uint16_t> values;
    };
    struct SequenceTable {
        uint32_t count = 0;  // L
        uint32_t steps = 0;  // P
        LeArray<uint16_t> values;
        LeArray<uint16_t> firstStep;
        RecordArray stepRecords;  // i8 column step, i8 row step, u16 link word
        PackedArray valueBits;
        LeArray<uint16_t> valueKeys;  // F
        LeArray<uint32_t> values32;
        LeArray<uint16_t> keys;  // K3
        LeArray<uint16_t> keyValues;
    };
    struct TimeTable {
        LeArray<uint16_t> words;
        uint32_t records = 0;
        RecordArray recordBytes;  // 12 bytes: u32 start, end, invalid
    };
    enum class FixupKind { kNone, kTile, kGeneral };

    int Parse() override;
    static NumberTable TakeNumbers(ByteReader& r, uint64_t count, bool oneByte);
    // Bit of a tile-wide link in a per-link bit set; 0 when absent.
    int Bit(const PackedArray& bits, uint32_t i) const {
        return i < levelRange_.firstLink ? 0 : static_cast<int>(bits[i - levelRange_.firstLink]);
    }
    int ValueOf(const ValueTable& t, uint16_t word) const;
    uint16_t nodeMask() const { return oneByteNodes_ ? 0x3F : kLinkIndexMask; }
    uint32_t LocalNode(uint32_t n) const { return n - levelRange_.firstNode; }
    void InstallFixups();

    int mapType_ = 0;
    const MapHeader* header_ = nullptr;
    std::array<uint16_t, 3> headWords_{};
    uint8_t headByte_ = 0;
    FixupKind codeFixup_ = FixupKind::kNone;
    FixupKind restrictionFixup_ = FixupKind::kNone;
    int16_t codeFixupColumn_ = 0, codeFixupRow_ = 0;
    int16_t restrictionFixupColumn_ = 0, restrictionFixupRow_ = 0;

    uint16_t flags_ = 0;
    uint16_t flags2_ = 0;
    bool oneByteLinks_ = false;
    bool oneByteNodes_ = false;
    bool oneByteArms_ = false;
    uint8_t levelBitDefault_ = 0;
    uint16_t groupCount_ = 0;
    std::array<uint16_t, kMaxNodeGroups + 1> groupNodes_{};
    std::array<uint32_t, kMaxNodeGroups + 1> groupFirst_{};
    std::array<NumberTable, kMaxNodeGroups + 1> armTables_{};
    std::array<LeArray<uint8_t>, kMaxNodeGroups + 1> turnTables_{};
    LeArray<uint16_t> lengths_;
    NumberTable startNodes_;
    NumberTable endNodes_;
    LeArray<uint8_t> attrs_;
    uint8_t groupByte_ = 0;
    // Per-link bit sets (and two 2-bit sets), present when the flags say.
    PackedArray bitF_, bitG_, twoBitG_, twoBitM_, bitH_, bitD_, levelBits_;
    LeArray<uint16_t> edgeEntries_;
    PackedArray bitB_, bitE_;
    Dictionary dict_;
    CodeTable codes_;
    SequenceTable seq_;
    TimeTable timeK_;
    ValueTable valueA_;
    ValueTable valueB_;
    uint8_t valuePCount_ = 0;
    LeArray<uint16_t> valuesP_;
    PackedArray valuePIndex_;
    std::array<uint16_t, kMaxStepArms + 1> scratch_{};
};

// Order two link numbers by their link index, without direction bits.
int CompareLinkNumber16(uint16_t a, uint16_t b);
int CompareLinkNumber8(uint8_t a, uint8_t b);

// bits(x) and width(x) of the block format.
int PackedBitsFor(uint32_t x);
int PackedWidthFor(uint32_t x);

}  // namespace nav
