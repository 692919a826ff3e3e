// Writes the per-tile blocks of the road levels and the map header, field
// by field, from plain descriptions. The OSM builder fills these from a
// road graph; tests fill them by hand to reach the format variants real
// maps rarely use (one-byte forms, flags2 variants, large shape counts).
//
// Road-network level block (little-endian): u16 flags, u16 flags2, group
// node counts, length words, start and end node entries, attribute bytes,
// the optional bit arrays, tile-edge entries, per group arm and turn
// tables, the restriction dictionary, the link code table with table C,
// link sequences with table D, time-domain table K, value tables A, B, P.
// Road-geometry level block: u16 w0, u16 w1, extra attribute bytes, bit
// array A, shape offsets, 3-byte node positions, 2-byte shape steps.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace nav::cardbuilder {

// One node of a group: group 0 has the edge entry, groups 2 and more the
// arm entries (link index with flag bits 14 and 15) and g(g - 1) turn
// nibbles, the move from arm i into arm j at i(g - 1) + j (j < i) or
// i(g - 1) + j - 1 (j > i).
struct NetNode {
    uint16_t edgeEntry = 0;
    std::vector<uint16_t> arms;
    std::vector<uint8_t> turns;
};

struct NetValueTable {
    bool present = false;
    uint8_t single = 0;            // when absent: the value of every link
    std::vector<uint8_t> values;   // at most 31
    uint8_t indexWidth = 0;        // 0 to 3 bits
    std::vector<uint32_t> index;   // per link
};

struct NetDictionary {
    std::vector<uint16_t> linkNumbers;   // sorted; direction in bits 14-15
    uint16_t classes = 1;                // A
    std::vector<uint32_t> classOf;       // per entry (A >= 2)
    std::vector<uint32_t> classFirst;    // per class (A >= 2)
    std::vector<uint32_t> records;       // C restriction codes
    std::vector<std::pair<uint16_t, uint16_t>> keys;  // record -> value
    bool hasConditions = false;
    std::vector<uint32_t> conditionOf;   // per record; count = none
    std::vector<std::array<uint8_t, 3>> conditions;
};

struct NetCodeTable {
    std::vector<uint16_t> linkNumbers;   // sorted
    std::vector<uint16_t> codes;
    std::vector<std::pair<uint16_t, uint16_t>> tableC;  // sorted keys
    bool withTableC = false;
};

struct NetSequenceStep {
    int8_t dColumn = 0;
    int8_t dRow = 0;
    uint16_t word = 0;
};

struct NetSequences {
    std::vector<uint16_t> values;          // per sequence
    std::vector<uint16_t> firstStep;       // per sequence
    std::vector<NetSequenceStep> steps;
    bool withValues = false;               // bit array + F values (types 1, 4)
    std::vector<uint8_t> valueBit;         // per sequence
    std::vector<std::pair<uint16_t, uint32_t>> values32;  // sorted keys
    std::vector<std::pair<uint16_t, uint16_t>> tableD;    // sorted keys
    bool withTableD = false;
};

struct NetTimeRecord {
    uint32_t start = 0;
    uint32_t end = 0;
    uint32_t invalid = 0;
};

struct NetTimeTable {
    std::vector<uint16_t> words;
    std::vector<NetTimeRecord> records;
};

struct NetLevelBlock {
    bool oneByteLinkNumbers = false;  // flags2 bit 0
    bool oneByteNodes = false;        // flags2 bit 1
    bool oneByteArms = false;         // flags2 bit 2
    bool levelFlag = false;           // flags2 bit 3
    uint8_t levelBitDefault = 0;      // flags bit 7
    std::vector<uint16_t> lengths;    // per link: length | permissions
    std::vector<uint16_t> startNodes; // per link: node | extra bits 14-15
    std::vector<uint16_t> endNodes;
    std::vector<uint8_t> attrs;
    std::vector<std::vector<NetNode>> groups;  // index = group, at least 1
    // Optional per-link bits (empty = absent).
    std::vector<uint8_t> bitB, bitD, bitE, levelBits, bitF, bitG, bitH;
    std::vector<uint8_t> twoBitG, twoBitM;  // with bitG / on their own
    bool groupByte = false;  // write the group byte even with nothing in it
    std::optional<NetDictionary> dictionary;  // needs bitF (group byte bit 7)
    std::optional<NetCodeTable> codes;
    std::optional<NetSequences> sequences;
    std::optional<NetTimeTable> timeTable;
    NetValueTable valueA;
    NetValueTable valueB;
    std::optional<std::pair<std::vector<uint16_t>, std::vector<uint32_t>>> valueP;
};

std::vector<uint8_t> BuildNetLevelBlock(const NetLevelBlock& b, int mapType);

struct GeomLevelBlock {
    std::vector<uint8_t> attrBytes;          // the first X links
    std::vector<uint8_t> bitA;               // per link, empty = absent
    std::vector<std::vector<std::pair<int8_t, int8_t>>> shapes;  // per link
    std::vector<std::pair<uint16_t, uint16_t>> nodes;  // 12-bit x, y
};

std::vector<uint8_t> BuildGeomLevelBlock(const GeomLevelBlock& b);

// The section-specific header words at offset 256.
std::vector<uint8_t> NetLevelHeader(uint16_t w0 = 0, uint16_t w1 = 0, uint16_t w2 = 0, uint8_t b = 0);
std::vector<uint8_t> GeomLevelHeader(uint16_t maxShapePoints);

struct HeaderZone {
    int16_t offsetMinutes = 0;
    bool hasRule = false;
    int16_t shiftMinutes = 60;
    uint32_t startRule = 0;
    uint32_t endRule = 0;
};

// A daylight-saving rule word: month 1-12, type (8 fixed day, else
// weekday + 1 with 0 = Sunday), day or week (6 = last), minute of the day.
uint32_t ZoneRuleWord(int month, int type, int dayOrWeek, int minute);

struct HeaderCodeLists {
    std::vector<uint16_t> descriptors;  // L + 1: count << 12 | first, or 0xFFFF
    std::vector<uint32_t> codes;
    bool hasConditions = false;
    std::vector<uint32_t> conditionOf;  // per code
    std::vector<std::array<uint8_t, 3>> conditions;
};

struct MapHeaderFields {
    std::string name = "map";
    uint8_t mapType = 4;
    uint8_t flags = 0;
    uint8_t nameForm = 0;
    uint32_t featureFlags = 0;
    std::vector<uint8_t> codeProperties;
    std::vector<HeaderZone> zones;
    bool extended = false;                  // flags bit 6 part
    std::optional<HeaderCodeLists> codeLists;
};

std::vector<uint8_t> BuildMapHeader(const MapHeaderFields& header);

// The 3-byte condition record of three decoded values.
std::array<uint8_t, 3> ConditionRecord(uint8_t first, uint8_t second, uint16_t third);

}  // namespace nav::cardbuilder
