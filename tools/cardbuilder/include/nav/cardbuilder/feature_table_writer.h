// Writer of a feature type's feature table section (the searchable points
// of the type, their names, codes, phones and, for the guide types on
// maps of type 4, their detail blocks). Takes a plain description and
// lays the bytes out from the format; the OSM builder fills it, tests fill
// it by hand for what OSM never produces.
//
// Section: 0 name (16), 16 u16 magic, 18 title (16), 512 N, X, M, Y, name
//  characters, phone bytes, code bytes, longest (name << 24 | phone << 16
//  | code << 8), P; P group starts; N code references, N phone starts, N
//  placement words, N u16 codes, N u16 link words; four-aligned X list
//  words, Y + Y pair words, M entries, M x 6 placements; the characters
//  (even-aligned when 2 bytes wide); code area; phone area; the tail
//  (u16 x N and a byte) when asked; four-aligned the detail block (u32,
//  fixed fields, records, UTF-8 texts) of a guide type on a map of type 4.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace nav::cardbuilder {

// One name placement: its stored characters (width bytes each) and, for
// a slot whose language carries one, a second text stored after it as a
// length character and its characters.
struct FeatureNameSpec {
    uint8_t slot = 0;       // language slot (6 bits)
    uint8_t nameClass = 0;  // 0 to 3
    std::vector<uint8_t> chars;
    bool hasSecond = false;
    std::vector<uint8_t> second;
};

struct FeatureSpec {
    uint32_t group = 0;  // tile number; features go by ascending group
    uint16_t category = 0;
    uint16_t link = 0;  // 14 bits
    uint8_t side = 0;   // 0 to 3
    std::string code;   // ASCII; not kept on maps of type 2 but for type 0
    // Characters of "0123456789- ()+"; packed two a byte, low half first.
    std::string phone;
    std::vector<FeatureNameSpec> names;  // at most 15
    // Guide types on maps of type 4: the fixed fields (of the type's size)
    // and the record's texts (UTF-8) in the order of their lengths in the
    // record, every variant of a five-language text counted (types 2 15,
    // 3 12, 5 85, 6 11, 7 20 texts; missing ones are empty).
    std::vector<uint8_t> fixed;
    std::vector<std::string> texts;
    // Type 2 only: the record's bytes 4, 11 and 16 and words 12 and 14.
    uint8_t byte4 = 0, byte11 = 0, byte16 = 0;
    uint16_t word12 = 0, word14 = 0;
    uint16_t tailValue = 0;  // the tail's value, when a tail is written
};

struct FeatureTableSpec {
    std::string name = "features";
    std::string title = "points";
    int type = 0;  // 0 to 3, 5 to 7 or 128
    int mapType = 4;
    uint16_t magic = 0x2000;  // type 1 may use 0x2002
    int width = 1;            // bytes per name character
    uint32_t groupCount = 0;  // P, at least the last group + 1
    std::vector<FeatureSpec> features;
    // The entry order as (feature, placement number); empty: feature by
    // feature.
    std::vector<std::pair<uint32_t, uint8_t>> entryOrder;
    std::vector<std::pair<uint32_t, uint32_t>> pairs;  // Y pairs
    // The longest name in the header; 0: the longest stored one.
    int longestName = 0;
    // Written on maps of type 2 for types 1 and 128.
    uint8_t tailFlags = 0;
    uint32_t detailHead = 0;
};

// Where the parts of a written section begin (for tests that damage them).
struct FeatureTableLayout {
    size_t listsAt = 0, entriesAt = 0, placementsAt = 0, charsAt = 0, codeAreaAt = 0, phoneAreaAt = 0;
    size_t detailAt = 0, recordsAt = 0, textAt = 0;
};

std::vector<uint8_t> BuildFeatureTableSection(const FeatureTableSpec& spec, FeatureTableLayout* layout = nullptr);

// The number of stored texts of a guide type's record (0 for other types).
int FeatureDetailTextCount(int type);

}  // namespace nav::cardbuilder
