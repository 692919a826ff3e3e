// Writer of the street table (slot 138): the streets of each region with
// their links tile by tile, the house numbers along the links, the streets
// of each place with its position link, and the street-name tries.
//
// The descriptions hold what the bytes say, field by field; the encoders
// lay the bytes out from the format. The OSM builder fills the plain
// cases (map type 4, forms 1 and 15); tests fill the rest by hand: every
// tile coding, wide link counts and deltas, map types 1 and 2 with their
// set bytes, extension lists and second bitmaps, and all 22 number forms.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "nav/cardbuilder/search_writers.h"

namespace nav::cardbuilder {

// ---- House numbers ----

// One range of house numbers on one side of a link, or one item of an
// extension list (an item uses first as its number, firstMark and
// firstPart as its mark and part).
struct HouseRangeSpec {
    uint8_t form = 1;    // 1 to 22 (head byte values above 22 for damage tests)
    // The stored parity code, 1 to 3 (0: no range on this side). Map type
    // 2 maps it after reading: 1 odd or even by the first number, 2 all,
    // 3 an extension list follows.
    uint8_t parity = 3;
    // V, the bytes of each varying number (1 to 3); 0: the smallest that
    // holds first and last.
    uint8_t size = 0;
    // Form 1 without a head byte takes its coding from the size code: V 1
    // two bytes, V 2 a count and a word, V 3 a byte f and a delta and a
    // base. head forces a head byte (as every other form has).
    bool head = false;
    enum class Form1 {
        kPlain,     // the coding of V as above
        kRelative,  // V 3, f 0x80-0xBF: second side, from the first side's ends
        kZero,      // V 3, f 0xC0: both ends 0
    };
    Form1 form1 = Form1::kPlain;
    // kRelative: the offsets (0 to 3) and their signs, first then last.
    int relativeFirst = 0, relativeLast = 0;

    uint32_t first = 0, last = 0;
    uint16_t block = 0;
    char letter = 0, letter2 = 0, letter3 = 0;
    char dir = 0, dir2 = 0;  // N, S, E, W
    uint8_t width = 0, width2 = 0;
    uint8_t flag = 0;
    uint8_t sub = 0;
    uint32_t extra = 0;
    std::string text;                       // forms 8 and 9 (the stored length is its size)
    char firstMark = 0, lastMark = 0;       // forms 13 to 15: 'A'-'Z', '-', '/', ' ' or 0
    uint32_t firstPart = 0, lastPart = 0;
    std::string fixedText, firstText, lastText;  // form 22: digits, A-Z, '-', '/', ' '

    // Map type 2, stored parity 3: the extension list's head parity code
    // (bits 7-6) and its items; sharedHead writes one item head for all
    // (they must share form and size).
    uint8_t listParity = 2;
    bool sharedHead = false;
    std::vector<HouseRangeSpec> items;
};

// One number set: a range per side.
struct HouseSetSpec {
    uint8_t kind = 0;   // map types 1 and 4 with set-kind bytes: 0 to 4, each kind once, ascending
    uint8_t flags = 0;  // map type 2 with a set-count byte: 4 flag bits
    HouseRangeSpec firstSide, secondSide;
};

// The number data of one link.
struct LinkNumbersSpec {
    std::vector<HouseSetSpec> sets;
    // Map type 2: the link begins with a set-count byte (its bit in the
    // second bitmap); countOverride, when 0 to 7, is written as the count.
    bool countByte = false;
    int countOverride = -1;
    // When not empty, written as it stands in place of the sets (the
    // format's own sample strings, damaged data).
    std::vector<uint8_t> raw;
};

// The bytes of one link's number sets at a section position (extension
// positions are absolute). setKindByte: map types 1 and 4 with F bit 7.
std::vector<uint8_t> EncodeLinkNumbers(const LinkNumbersSpec& link, int mapType, bool setKindByte, uint32_t at);
// The bytes of one range pair.
std::vector<uint8_t> EncodeRangePair(const HouseRangeSpec& firstSide, const HouseRangeSpec& secondSide, int mapType,
                                     uint32_t at);
// The code bytes of a form-22 text.
std::vector<uint8_t> EncodeNumberText(const std::string& text);

// ---- Streets and places ----

struct StreetTileSpec {
    int16_t column = 0, row = 0;
    std::vector<uint16_t> links;  // link numbers, ascending
};

struct StreetSpec {
    bool present = true;  // false: the street has no record
    std::vector<StreetTileSpec> tiles;
    // -1 the smallest that fits; else forced (coding 0 needs one tile, the
    // region's origin).
    int tileCoding = -1;
    int countBytes = -1;      // bytes of the tile count, 0 to 3 (0: one tile)
    int linkCountBytes = -1;  // 1 or 2
    bool wideDeltas = false;  // every link delta as two bytes
    // The number data per link of the street in order (S entries, or empty
    // for a street without numbers); a link without numbers is nullopt.
    std::vector<std::optional<LinkNumbersSpec>> numbers;
    // Map types 1 and 4: set-kind bytes on every flagged link; -1 when
    // some link has more than one set or a kind other than 0.
    int setKindBytes = -1;
};

struct StreetRegionSpec {
    bool hasBlock = true;
    // The origin tile; the lowest tile of the region's streets when not
    // given.
    std::optional<std::pair<int16_t, int16_t>> origin;
    uint32_t firstStreet = 0;
    // Streets firstStreet, firstStreet + 1, ...; streets of the region past
    // the end of the list have no record.
    std::vector<StreetSpec> streets;
    // The region's street-name trie; entries counted from firstStreet.
    std::vector<NameTrieEntry> trie;
};

struct StreetPlaceSpec {
    bool hasPosition = false;
    int16_t column = 0, row = 0;
    uint16_t link = 0;
    std::vector<uint32_t> streets;  // street indexes (any order, no repeats)
};

struct StreetTableSpec {
    std::string name = "streets";
    int mapType = 4;
    // The number of street indexes (the road-name layer's name count): the
    // last region's streets run to it.
    uint32_t totalStreets = 0;
    std::vector<StreetRegionSpec> regions;
    std::vector<StreetPlaceSpec> cities, postcodes;
    int largestTiles = -1;  // T; -1 the most tiles of any street
};

std::vector<uint8_t> BuildStreetTableSection(const StreetTableSpec& spec);

}  // namespace nav::cardbuilder
