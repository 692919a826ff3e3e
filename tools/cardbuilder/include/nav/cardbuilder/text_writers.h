// Writers of the map's text sections, written from their formats: the
// character table, road names and link names, link places and link
// references, the place table and the name table, the auxiliary section,
// guidance information and the TMC tables. Each takes a plain description
// of what a section or tile block holds and lays out its bytes (counts,
// offsets, alignments, bit widths); the OSM builder fills the
// descriptions, tests fill them by hand for what OSM never produces.
//
// Stored characters: a text is given as its stored bytes, one byte per
// character (name codes of the character table) or two (16-bit names,
// little-endian), with its character count.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace nav::cardbuilder {

// ---- Character table (CodePage) ----

struct CodePageKey {
    char16_t ch = 0;
    uint16_t value = 0;       // parallel value (not read by the search)
    uint16_t descriptor = 0;  // CodeDescriptor
};

struct CodePageSpec {
    std::string name = "codepage";
    // Decode tables: [0] shared, [s + 1] language slot s (at most 255
    // characters each). Written only with decodeTables set (maps whose
    // names are one-byte codes through the table).
    bool decodeTables = true;
    std::vector<std::vector<char16_t>> tables{{}};
    std::vector<uint8_t> rowGroups{0};           // R + 1 rows: group of each
    std::vector<std::vector<CodePageKey>> groups{{}};  // Q groups, keys ascending
    std::vector<uint16_t> expansion;             // X (at most 63) codes
    // Per row its tokens (each 0 to 7 codes), in ascending order.
    std::vector<std::vector<std::vector<uint8_t>>> tokens{{}};
    std::vector<uint16_t> hValues{0};            // H + 1 values
    std::vector<uint16_t> jValues{0};            // J + 1 values
};

// A code descriptor: first search code (9 bits), index of the further
// codes in the expansion table (5 bits), their number (0 to 3).
uint16_t CodeDescriptor(uint16_t firstCode, unsigned expansionIndex = 0, unsigned furtherCodes = 0);
std::vector<uint8_t> BuildCodePageSection(const CodePageSpec& spec);

// ---- Road names ----

// The street index a name has in one region (a word of the region table).
struct RoadNameRegion {
    uint8_t region = 0;        // 0 to 127
    uint32_t streetIndex = 0;  // below the street count
};

struct RoadNameRecord {
    std::vector<uint8_t> text;  // length x width bytes
    int length = 0;
    uint8_t prefix = 0x40;      // bits 0-5 length, bit 6 no separator after it
    uint8_t suffix = 0x40;      // bits 0-5 length, bit 6 no separator before it
    uint8_t affixes = 0;        // bits 4-7 leading, 0-3 trailing code
    uint8_t codePage = 0;       // bits 0-5 language slot, 6-7 name class
    bool hasSecondPart = false; // the slot's language carries one
    std::vector<uint8_t> secondPart;  // count x width bytes
    int secondCount = 0;
    // The name's entries in the region table; when there are any, the
    // writer makes the lead word from them (count << 25 | first index).
    std::vector<RoadNameRegion> regions;
    uint32_t lead = 0;          // the four bytes before the record, as given
};

struct RoadNameSection {
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> offsets;  // section offset (name id) of each record
    uint32_t regionTable = 0;       // section offset of the region table
};

// One street per record, street index k being record k.
RoadNameSection BuildRoadNameSection(const std::vector<RoadNameRecord>& records, int width,
                                     const std::string& name = "roadnames");
// Streets given by the record each street index names (a record may stand
// for several streets, or for none); the region entries' street indexes
// count in this list.
RoadNameSection BuildRoadNameSection(const std::vector<RoadNameRecord>& records,
                                     const std::vector<uint32_t>& streetRecords, int width,
                                     const std::string& name = "roadnames");

// ---- Link names (one block per tile) ----

struct LinkNameEntry {
    uint32_t id = 0x3FFFFFFF;  // name id (record offset)
    uint8_t attributes = 0;    // ordinary entry: direction, flags, kind
    bool hasNibble = false;
    uint8_t nibble = 0;        // high and low direction codes
    bool label = false;        // a label entry
    uint8_t labelKind = 0;
    bool poolText = false;     // label text in the pool, else the number
    std::string text;          // pool text (at most 63 bytes)
    uint32_t number = 0;       // label number (21 bits)
};

// Attribute byte of an ordinary entry.
uint8_t NameAttributes(int kind, bool flag3, int direction = 0, bool flag4 = false);

struct LinkNameTile {
    // One list per link of the tile (the sum of its level counts); an
    // empty list reads as "no name". Links with equal lists share them.
    std::vector<std::vector<LinkNameEntry>> links;
    std::vector<uint8_t> trailing;  // written as the trailing part when set
};

std::vector<uint8_t> BuildLinkNameBlock(const LinkNameTile& tile);
// The layer-specific header: the largest number of names of one link.
std::vector<uint8_t> LinkNameLayerHeader(uint8_t maxNames);

// ---- Link places and link references (one block per tile) ----

inline constexpr uint32_t kPlaceFirstSide = 1u << 29;
inline constexpr uint32_t kPlaceSecondSide = 1u << 30;
inline constexpr uint32_t kNoPlaceId = 0xFFFFFF;

// Entries per link; equal lists share their entries and an empty list
// points at a none entry. With chained (places) the writer sets bit 31 on
// all but a link's last entry; references are written as they are, one
// per link.
std::vector<uint8_t> BuildLinkEntryBlock(const std::vector<std::vector<uint32_t>>& links, uint32_t noneEntry,
                                         bool chained = true);

// ---- Place table ----

struct PlaceCountry {
    uint16_t code = 0;      // ISO 3166-1 numeric
    uint16_t dialling = 0;
    uint16_t flags = 0;     // bits 10-11 speed unit (2 mph); 2, 3, 12 address
};

struct PlaceTableSpec {
    std::string name = "places";
    uint16_t version = 0x2000;
    std::vector<PlaceCountry> countries;  // K: places 0 to K - 1
    std::vector<uint16_t> nameFlags;      // A name entries
    std::vector<uint32_t> groupIndex;     // A
    std::vector<uint32_t> groups;         // G: a place each
    bool withRelated = false;
    std::vector<uint32_t> related;        // A (0x2000) or A + X (0x2002)
    bool withValues = false;
    std::vector<uint32_t> values;         // A
    std::vector<uint32_t> placeNames;     // P: name entry of each place
    std::vector<uint32_t> parents;        // P: 0xFFFFFFFF = top
    std::vector<uint8_t> placeBytes;      // P: bits 0-2 level
};

std::vector<uint8_t> BuildPlaceTableSection(const PlaceTableSpec& spec);

// ---- Name table ----

struct NameTableText {
    std::vector<uint8_t> chars;   // length x width bytes
    int length = 0;
    bool hasSecond = false;       // the slot's language carries a second text
    std::vector<uint8_t> second;  // count x width bytes
    int secondLength = 0;
};

struct NameTableVariant {
    uint8_t nameClass = 0;  // 0 to 3
    uint8_t slot = 0;       // language slot
    uint32_t text = 0;      // index in texts
};

struct NameTableSpec {
    std::string name = "names";
    int width = 1;
    std::vector<std::vector<NameTableVariant>> names;
    std::vector<NameTableText> texts;
};

std::vector<uint8_t> BuildNameTableSection(const NameTableSpec& spec);

// ---- Postcode table ----

// The road link of a set-0 code: level-0 tile column and row and the
// link word.
struct PostcodeLinkSpec {
    uint16_t word = 0;
    int16_t column = 0;
    int16_t row = 0;
};

// One set of a region: codes in ascending order (of their stored units).
// Numeric codes are given as their printed texts (digits, with the
// separator between the two parts when digits2 is set) and stored as
// numbers; other codes as texts (one byte a character, or two
// little-endian bytes for width 2).
struct PostcodeSetSpec {
    bool numeric = false;
    int digits1 = 0;  // 1..15 for numeric sets
    int digits2 = 0;  // 0 (one part) .. 7
    std::vector<std::string> codes;
    // Set 0 only: a position per code (zeros when empty).
    std::vector<std::pair<uint32_t, uint32_t>> positions;
    // Set 0 only: none, or a road link per code (the region's records in
    // the link table).
    std::vector<PostcodeLinkSpec> links;
};

struct PostcodeRegionSpec {
    uint8_t flags = 0x01;  // bit 0 shown, bit 7 "-" joins two parts
    PostcodeSetSpec sets[2];
};

struct PostcodeTableSpec {
    std::string name = "postcodes";
    int width = 1;
    std::vector<PostcodeRegionSpec> regions;  // at most 255
    // The link table is written when this is set or any region has links;
    // regions without links get a word with bit 31 clear.
    bool linkTable = false;
};

std::vector<uint8_t> BuildPostcodeTableSection(const PostcodeTableSpec& spec);

// ---- Auxiliary section ----

std::vector<uint8_t> BuildNaviAuxSection(uint16_t version = 0x2000, uint32_t value = 0, uint8_t byte = 0);

// ---- Guidance information (one block per tile) ----

struct GuidanceTurnPair {
    uint16_t inWord = 0;
    uint16_t outWord = 0;
    uint8_t byte = 0;
};

struct SignItem {
    std::vector<uint8_t> text;  // length x width bytes
    int length = 0;             // at most 63
    uint8_t high = 0;           // bits 6-7 of the length byte
    bool third = false;         // the item's bit in the bit array (groups 2, 4)
};

struct Signpost {
    uint16_t linkAfter = 0;     // link index in this tile
    int8_t columnOffset = 0;    // tile of the link before
    int8_t rowOffset = 0;
    uint16_t wordBefore = 0;
    uint32_t recordWord = 0;
    uint8_t codePage = 0;
    std::array<std::vector<SignItem>, 4> groups;
};

struct LaneDirectionRecord {
    uint32_t laneMask = 0;      // bits 0-27
    uint8_t directions = 0;     // bits 30-31 of the record (1 = 0x4000, 2 = 0x8000)
    uint8_t slotMask = 0;
};

struct LaneConnectionLink {
    int8_t columnOffset = 0;
    int8_t rowOffset = 0;
    uint16_t word = 0;
};

struct LaneConnection {
    uint32_t laneMask = 0;
    std::vector<LaneConnectionLink> links;  // at most 15
};

struct LaneEntry {
    uint16_t word = 0;                    // link index and the directions it applies to
    std::vector<uint32_t> values;         // one per lane (widened form)
    std::vector<LaneDirectionRecord> directions;
    std::vector<LaneConnection> connections;
};

struct GuidanceConditionSpec {
    uint16_t link = 0;
    uint16_t descriptor = 0;  // kind bits 12-13, subtype bits 7-9 (bits 14-15 set by the writer)
    uint8_t valueA = 0;
    uint8_t valueB = 0;
    int timeDomain = -1;      // expression of the level's table K, -1 none
};

// A junction view of a link before a junction: 22 bytes (map types 1 and
// 4) or 20 (type 2), given raw.
struct JunctionViewRecord {
    uint16_t linkBefore = 0;
    std::vector<uint8_t> raw;
};

struct GuidanceTile {
    uint32_t links = 0;  // the tile's link count
    bool withIndexArray = false;
    std::vector<uint16_t> indexArray;
    std::vector<GuidanceTurnPair> pairs;
    // Speed limits: value pairs (0x8000, 0x4000) and per link its pair
    // (-1 none); written when any link has one.
    std::vector<std::array<uint8_t, 2>> speedPairs;
    std::vector<int> speedOf;
    std::vector<Signpost> signposts;  // sorted by the writer
    bool withRecordWords = false;
    std::vector<LaneEntry> lanes;     // sorted by the writer
    bool withLaneTail = false;
    std::vector<JunctionViewRecord> views;
    std::vector<uint8_t> viewData;    // type 2 data area
    std::vector<GuidanceConditionSpec> conditions;
};

// version 0x2000, 0x2002 or 0x2004; width 1 or 2; mapType 1, 2 or 4.
std::vector<uint8_t> BuildGuidanceBlock(const GuidanceTile& tile, uint16_t version, int width, int mapType);
// The 16-bit stored form of a lane value (versions before 0x2004).
uint16_t NarrowLaneValue(uint32_t value);

// ---- TMC ----

struct TmcArea {
    uint16_t code = 0;
    uint16_t parent = 0xFFFF;
    uint8_t byte2 = 0, byte3 = 0;
    uint32_t name = 0xFFFFFFFF;
};

struct TmcLinearSpec {
    uint16_t code = 0;
    std::array<uint8_t, 24> raw{};  // as stored; TmcLinearRecord fills it
};

struct TmcPointLinks {
    uint32_t tile = 0;
    std::vector<uint16_t> words;
    std::vector<bool> directions;
};

struct TmcPointSpec {
    uint16_t code = 0;
    uint16_t negative = 0xFFFF, positive = 0xFFFF;
    uint32_t value8 = 0, value12 = 0;
    uint32_t firstName = 0xFFFFFFFF, secondName = 0xFFFFFFFF;
    uint8_t byte24 = 0, byte25 = 0;
    uint16_t linear1 = 0xFFFF, linear2 = 0xFFFF, value30 = 0;
    std::vector<TmcPointLinks> groups;
};

struct TmcTableSpec {
    uint16_t code = 0;
    std::vector<uint8_t> languages{0};  // 1 to 4 language codes
    int defaultLanguage = 0;
    std::vector<TmcArea> areas;
    std::vector<TmcLinearSpec> linears;
    std::vector<TmcPointSpec> points;
};

struct TmcSpec {
    std::string name = "tmc";
    uint16_t version = 0x2002;
    std::vector<std::string> stringsA;  // road numbers (UTF-8, < 256 bytes)
    std::vector<std::string> stringsB;  // names
    std::vector<TmcTableSpec> tables;   // sorted by code by the writer
};

std::array<uint8_t, 24> TmcLinearRecord(uint16_t parent, uint16_t roadNumber, uint32_t roadName, uint32_t firstName,
                                        uint32_t secondName);
// A name reference: the first present language's string in B and the
// presence bits (bit 7 - k for language k).
uint32_t TmcNameRef(uint32_t firstString, uint8_t presence);
std::vector<uint8_t> BuildTmcLocationSection(const TmcSpec& spec);

struct TmcTextSpec {
    std::string name = "tmctext";
    std::vector<uint16_t> codes;          // C
    std::vector<uint8_t> slotLanguages;   // slots 1 .. L - 1 (language | 0x80 with a table)
    std::vector<std::vector<std::string>> texts;  // per slot, C texts (may be empty)
};

std::vector<uint8_t> BuildTmcTextSection(const TmcTextSpec& spec);

}  // namespace nav::cardbuilder
