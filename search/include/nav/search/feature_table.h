// The feature table of a feature type (slot G(t) + 1 of the main map, or
// section 2 of extra file 0 for the POI set of type 128): the searchable
// points of the type, each with its tile group, road link and side, its
// category code, its name placements, a short code text, a packed phone
// number and, for the guide types 2, 3, 5, 6 and 7 on maps of type 4, a
// detail record of many texts.
//
// Section: 0 identifier (16), 16 u16 magic 0x2000 (type 1 also 0x2002),
//  18 title (16, ASCII), 512 u32 N features, 516 u32 X placement-list
//  words, 520 u32 M placements, 524 u32 Y pairs, 528 u32 name characters,
//  532 u32 phone bytes, 536 u32 code bytes, 540 u32 longest name / phone /
//  code (bits 24-31 / 16-23 / 8-15), 544 u32 P groups, 548 P x u32 group
//  starts; N x u32 code references, N x u32 phone starts, N x u32
//  placement words (bits 28-31 count c, 0-27 placement or first list
//  word), N x u16 category codes, N x u16 link words (bits 0-13 link,
//  14-15 side); four-aligned: X x u32 placement lists, 2Y x u32 pairs,
//  M x u32 entries (bits 0-25 feature, 26-27 class, 28-31 placement
//  number), M x 6 bytes placements (slot and class, length, u32 first
//  character); the characters (1 byte, or 2 and even-aligned for 16-bit
//  names); code area; phone area; on maps of type 2 for types 1 and 128
//  a tail of N x u16 and a byte; on maps of type 4 for the guide types,
//  four-aligned, the type's detail block (u32, fixed fields F, records D,
//  UTF-8 text area T).
//
// Every derived position is checked against the section when opening (a
// table whose fixed parts do not fit is refused); every count, text and
// detail offset read later is checked against its table: damage reads as
// no data, never as a read or write outside.
//
// Thread: one thread at a time; each worker opens its own table with its
// own FeatureTileSet.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "nav/mapdb/map_text.h"

namespace nav {
class MapHeader;
}

namespace nav::search {

class CodePage;
class FeatureTileSet;

// A detail text converted into at most N UTF-16 units.
template <int N, typename Length = uint8_t>
struct DetailText {
    Length length = 0;
    std::array<char16_t, N> text{};
    std::u16string_view view() const { return {text.data(), length}; }
};

struct FeatureRecord {
    int16_t tileX = 0, tileY = 0;
    uint16_t link = 0;
    int16_t pointX = 0, pointY = 0;
    uint8_t side = 0;
    uint8_t codeLength = 0;
    std::array<char16_t, 16> code{};
    uint8_t phoneLength = 0;
    uint8_t nameLength = 0;
    std::array<char16_t, 20> phone{};
    std::array<char16_t, 256> name{};
};

struct ShortFeatureRecord {
    int16_t tileX = 0, tileY = 0;
    uint16_t link = 0;
    int16_t pointX = 0, pointY = 0;
    uint8_t side = 0;
    uint8_t nameLength = 0;
    std::array<char16_t, 256> name{};
};

struct Type2Detail {
    uint8_t first = 0;                    // record byte 4
    std::array<DetailText<64>, 6> texts{};  // 64, 32, 32, 32, 64, 64 units
    uint8_t byte11 = 0;
    uint16_t word12 = 0, word14 = 0;
    uint8_t byte16 = 0;
    std::array<DetailText<32>, 9> more{};  // texts 7 to 15
};

struct Type3Detail {
    uint8_t zero = 0;
    std::array<DetailText<100>, 12> texts{};
};

struct Type6Detail {
    uint8_t zero = 0;
    std::array<DetailText<100>, 11> texts{};
};

// The texts of one language; an empty string for an empty text.
struct Type5Detail {
    uint8_t language = 0;
    std::array<uint8_t, 21> lengths{};
    std::array<std::u16string, 21> texts{};
};

struct Type7Detail {
    uint8_t zero = 0;
    std::array<DetailText<100>, 13> texts{};  // texts 1 to 13
    DetailText<255> text14;
    std::array<DetailText<100>, 4> later{};  // texts 15 to 18
    DetailText<2500, uint16_t> text19;
    DetailText<400, uint16_t> text20;
};

class FeatureTable final {
public:
    static constexpr uint16_t kMagic = 0x2000;
    static constexpr uint16_t kMagicType1 = 0x2002;
    static constexpr int kPoiSetType = 128;
    static constexpr uint16_t kNoCode = 0xFFFF;
    static constexpr int kMaxPlacements = 15;
    static constexpr int kMaxCode = 16;
    static constexpr int kMaxPhone = 20;

    // Out of line: the owned CodePage is complete only there.
    FeatureTable();
    ~FeatureTable();
    FeatureTable(const FeatureTable&) = delete;
    FeatureTable& operator=(const FeatureTable&) = delete;

    // Types 0 to 3, 5 to 7 and 128 (the POI set of extra file 0, which
    // opens its own CodePage). The tile set is borrowed (it may be null:
    // then position reads fail). 0, -105 (no section, another type),
    // -101 (magic, or fixed parts outside the section) or -104; the
    // CodePage's own answer when that fails.
    int Open(MapDb* db, FeatureTileSet* tiles, int type);
    void Close();
    bool isOpen() const { return stream_ != nullptr; }

    int type() const { return type_; }
    uint32_t featureCount() const { return n_; }
    uint32_t placementCount() const { return m_; }
    uint32_t groupCount() const { return p_; }
    uint16_t magic() const { return magic_; }
    int longestName() const { return longestName_; }
    bool hasDetail() const { return detailAt_ != kAbsent; }
    // Bytes per stored name character (1 or 2).
    int charWidth() const { return width_; }

    // The 16-byte title.
    void CopyId(char* out16) const;

    int GetTileGroup(uint32_t a, uint32_t* group, uint32_t* first);
    int GetLinkWord(uint32_t a, uint16_t* link, uint8_t* side);
    int GetPlacementCount(uint32_t a);
    int64_t GetPlacementIndex(uint32_t a, int n);
    // out holds 15 indexes. The count written, or -1.
    int GetPlacements(uint32_t a, uint32_t* out);
    // The class (0 to 3), 255 when a or n is out of range.
    int GetPlacementTag(uint32_t a, int n, int* languageCode);
    int GetEntry(uint32_t e, uint32_t* feature, int* placement, int* entryClass);
    int GetPlacement(uint32_t a, int n, uint32_t* firstChar);
    // out holds longestName() units (at most 255). A second text is read
    // only with both second outs and a slot whose language carries one;
    // its length is cut to secondRoom.
    int GetName(uint32_t a, int n, int* length, char16_t* out, int* secondLength = nullptr,
                char16_t* secondOut = nullptr, int secondRoom = 0);
    int GetEntryName(uint32_t e, int* length, char16_t* out, int* languageCode, int* entryClass,
                     int* secondLength = nullptr, char16_t* secondOut = nullptr, int secondRoom = 0);
    int GetTilePosition(uint32_t a, int16_t* tileX, int16_t* tileY, int16_t* pointX, int16_t* pointY);
    int GetPosition(uint32_t a, int16_t* tileX, int16_t* tileY, uint16_t* link);
    // out holds 16 / 20 units.
    int GetCode(uint32_t a, int* length, char16_t* out);
    int GetPhone(uint32_t a, int* length, char16_t* out);
    // The category code of a feature; 0xFFFF beyond N.
    uint16_t ReadCode(uint32_t a);

    int ReadRecord(uint32_t a, int n, FeatureRecord* out);
    int ReadShortRecord(uint32_t a, int n, ShortFeatureRecord* out);

    // The fixed bytes (12, 8, 8, 1 or 4) into out.
    int GetType2Fields(uint32_t a, uint8_t* out);
    int GetType3Fields(uint32_t a, uint8_t* out);
    int GetType5Fields(uint32_t a, uint8_t* out);
    int GetType6Fields(uint32_t a, uint8_t* out);
    int GetType7Fields(uint32_t a, uint8_t* out);
    int GetType2Detail(uint32_t a, Type2Detail* out);
    int GetType3Detail(uint32_t a, Type3Detail* out);
    int GetType5Detail(int language, uint32_t a, Type5Detail* out);
    int GetType6Detail(uint32_t a, Type6Detail* out);
    int GetType7Detail(uint32_t a, Type7Detail* out);

private:
    static constexpr uint64_t kAbsent = ~uint64_t{0};

    bool ReadU32(uint64_t at, uint32_t* v);
    bool ReadU16(uint64_t at, uint16_t* v);
    int Fields(int type, uint32_t a, uint8_t* out);
    // The record of a and the text area's end: false without one.
    bool DetailRecord(int type, uint32_t a, uint8_t* record, size_t size);
    // Converts the stored text at *offset (advanced by length) into at
    // most room units: the units written.
    int DetailTextAt(uint64_t* offset, uint32_t length, char16_t* out, int room);
    void Decode(const uint8_t* bytes, int count, int slot, char16_t* out) const;
    int ReadNameAt(uint32_t placement, int* length, char16_t* out, int* slot, int* placementClass,
                   int* secondLength, char16_t* secondOut, int secondRoom);

    std::unique_ptr<MapStream> stream_, placementStream_, nameStream_;
    std::unique_ptr<CodePage> ownPage_;
    const NameCharacters* chars_ = nullptr;
    const MapHeader* header_ = nullptr;
    FeatureTileSet* tiles_ = nullptr;
    int type_ = -1;
    int width_ = 1;
    uint16_t magic_ = 0;
    std::array<char, 16> title_{};
    uint64_t sectionBytes_ = 0;
    uint32_t n_ = 0, x_ = 0, m_ = 0, y_ = 0, nameChars_ = 0, phoneBytes_ = 0, codeBytes_ = 0, p_ = 0;
    int longestName_ = 0, longestPhone_ = 0, longestCode_ = 0;
    std::vector<uint32_t> groupStarts_;
    uint64_t codeRefsAt_ = 0, phoneStartsAt_ = 0, placementWordsAt_ = 0, codesAt_ = 0, linksAt_ = 0;
    uint64_t listsAt_ = kAbsent, pairsAt_ = kAbsent, entriesAt_ = 0, placementsAt_ = 0, charsAt_ = 0;
    uint64_t codeAreaAt_ = 0, phoneAreaAt_ = 0, tailAt_ = kAbsent, detailAt_ = kAbsent;
    uint64_t fixedAt_ = 0, recordsAt_ = 0, textAt_ = 0;
    std::vector<uint8_t> nameBuffer_;
};

}  // namespace nav::search
