// The TMC location tables of the covered countries (slot 147) and the TMC
// text table (slot 148), read by the TMC manager on its own thread, and the
// locale table that turns a language and country into a voice language.
//
// Location-table section (little-endian):
//    0 name (16)  16 u16 version 0x2000 or 0x2002
//  512 u32 string table A entries  516 u32 string table B entries
//  520 u32 B count  524 u16 A count  526 byte T tables  528 u16 point-data
//  buffer size  530 u16 point-data length of the last point of the last
//  table  536 T x 12-byte descriptors sorted by table code (u16 code, u16
//  points P, u16 linear N, u16 areas R, u32 data position).
// String tables: u32 entries (bits 0-23 offset from the end of the entry
// array, bits 24-31 length), then UTF-8 strings; A road numbers, B names.
// Table data: byte (bits 0-1 languages - 1, bits 2-3 default language),
// language codes; from an even position the P + N + R codes ascending;
// from a multiple of 4 one u32 per code (bits 16-17 kind: 0 point, 1
// linear, 2 area; bits 0-15 number in kind); R x 8-byte areas, N x 24-byte
// linear records, P x 32-byte points.
// Name reference: bits 0-23 index in B of the first present language's
// string (0xFFFFFF none), bit 7 - k of bits 24-31: language k present.
// Point data (point word: 0x2002 bits 24-31 groups, bits 0-23 position / 4;
// 0x2000 bits 25-31 groups, bits 0-24 position): from the next multiple of
// 4, up to the next point's data (the next table's data for a table's last
// point, the header length for the very last), lengths modulo 65536; per
// group at a multiple of 4: u32 (bits 0-21 tile, bits 22-23 and 24-31 the
// 10-bit link count c), c x u16 link words, ceil(c / 8) direction bytes.
//
// Text-table section: 0 name (16), 16 u16 version 0x2000, 512 u16 C texts
// per slot, 514 byte L slots, 515 L - 1 language bytes (bits 0-4 language,
// bit 7 character table); the C u16 codes from the next even position;
// from the next multiple of 4: L x C x u32 text entries, M x 1024 bytes of
// character tables (M = 1 + languages with bit 7), text data.
//
// Thread: each object belongs to one thread (the TMC manager's).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "nav/mapdb/map_db.h"

namespace nav {

inline constexpr int kTmcNotFound = -2;
inline constexpr uint16_t kTmcNone = 0xFFFF;

struct TmcTableDescriptor {
    uint16_t code = 0;
    uint16_t points = 0;
    uint16_t linears = 0;
    uint16_t areas = 0;
    uint32_t dataAt = 0;
    uint32_t locations = 0;  // P + N + R
};

// A linear record (24 bytes) taken apart.
struct TmcLinear {
    uint16_t value0 = 0, value2 = 0;
    uint16_t parent = kTmcNone;
    uint16_t value6 = 0;
    uint8_t byte8 = 0, byte9 = 0;
    uint16_t roadNumber = kTmcNone;  // index in string table A
    uint32_t roadName = 0xFFFFFFFFu;
    uint32_t firstName = 0xFFFFFFFFu;
    uint32_t secondName = 0xFFFFFFFFu;
};

// One link group of a point's data.
struct TmcPointGroup {
    uint32_t tile = 0;
    std::vector<uint16_t> words;
    std::vector<uint8_t> directions;  // one 0/1 per link
};

// The current location after FindLocation.
struct TmcLocation {
    uint16_t code = 0;
    int32_t index = -1;
    uint32_t descriptor = 0;
    int kind = -1;  // 0 point, 1 linear, 2 area
    uint16_t number = 0;
    // Point.
    uint16_t negative = kTmcNone, positive = kTmcNone;
    uint32_t value8 = 0, value12 = 0;  // the point's map position: x, y
    uint32_t firstName = 0xFFFFFFFFu, secondName = 0xFFFFFFFFu;
    uint8_t byte24 = 0, byte25 = 0;
    uint16_t linear1 = kTmcNone, linear2 = kTmcNone, value30 = 0;
    uint8_t groupCount = 0;
    std::vector<uint8_t> pointData;
    // Linear location.
    TmcLinear linear;
    // Area.
    uint16_t areaParent = kTmcNone;
    uint8_t areaByte2 = 0, areaByte3 = 0;
    uint32_t areaName = 0xFFFFFFFFu;
};

class TmcLocationTable final {
public:
    TmcLocationTable() = default;
    ~TmcLocationTable() { Close(); }
    TmcLocationTable(const TmcLocationTable&) = delete;
    TmcLocationTable& operator=(const TmcLocationTable&) = delete;

    // 0, -105, -101 or -104.
    int Open(MapDb* db);
    void Close();

    uint16_t version() const { return version_; }
    const std::vector<TmcTableDescriptor>& tables() const { return tables_; }

    // 0 or -2 (no such table).
    int SelectTable(uint16_t tableCode);
    // The table's location count and, when asked, its codes in order.
    int GetCodes(uint16_t tableCode, uint32_t* count, std::vector<uint16_t>* codes);
    // 0 with the location current, or -2. With a sorted code list (as
    // GetCodes gives it) the search runs in memory, else in the section.
    int FindLocation(uint16_t tableCode, uint16_t code, std::span<const uint16_t> sortedCodes = {});
    const TmcLocation& current() const { return loc_; }

    // 1 with linear record n of the current table, 0 when n is not below N.
    int ReadEntry(uint16_t linear, TmcLinear* out);
    // The text of a name reference in a language code (or the table's
    // default language): its length, or -1 when it has none.
    int GetText(uint32_t nameRef, int language, std::u16string* out);
    int GetPrimaryName(int language, std::u16string* out);
    int GetLinearFirstName(int language, std::u16string* out);
    int GetLinearSecondName(int language, std::u16string* out);
    // Up the parents while the road name is empty: length or -1.
    int GetLinearRoadName(int language, std::u16string* out);
    // Up the parents while a linear location has no road number.
    int GetRoadNumber(std::string* out);
    // Byte length, 0 when the index is not below the count or the length
    // is not below the capacity.
    int GetStringA(uint32_t index, char* buffer, int capacity);
    int GetStringB(uint32_t index, char* buffer, int capacity);
    // The link groups of the current point (empty for other kinds or a
    // point without data).
    std::vector<TmcPointGroup> LinkGroups() const;

private:
    int GetString(uint32_t entriesAt, uint32_t count, uint32_t index, char* buffer, int capacity);
    int ReadPointData();
    // The linear record a point refers to (first, else second), or the
    // current linear location: 1, or 0 (area, none).
    int LinearOf(bool preferSecond, TmcLinear* out);
    int TextOf(uint32_t ref, int language, std::u16string* out) { return GetText(ref, language, out); }

    std::unique_ptr<MapStream> stream_;
    uint64_t sectionBytes_ = 0;
    uint16_t version_ = 0;
    uint32_t aAt_ = 0, bAt_ = 0, bCount_ = 0;
    uint16_t aCount_ = 0;
    uint16_t bufferSize_ = 0, lastLength_ = 0;
    std::vector<TmcTableDescriptor> tables_;
    // The current table.
    int32_t table_ = -1;
    std::vector<uint8_t> languages_;
    int defaultLanguage_ = 0;
    uint64_t codesAt_ = 0, descriptorsAt_ = 0, areasAt_ = 0, linearsAt_ = 0, pointsAt_ = 0;
    TmcLocation loc_;
};

class TmcTextTable final {
public:
    // 0, -105, -101 or -104.
    int Open(MapDb* db);
    void Close();

    uint16_t textsPerSlot() const { return c_; }
    uint8_t slotCount() const { return l_; }
    const std::vector<uint8_t>& languageBytes() const { return languages_; }
    const std::vector<uint16_t>& codes() const { return codes_; }
    uint32_t entriesAt() const { return entriesAt_; }
    uint32_t characterTablesAt() const { return charTablesAt_; }
    uint32_t textDataAt() const { return dataAt_; }
    int currentSlot() const { return slot_; }
    uint8_t currentLanguage() const { return language_; }

    // The block of a language code (the low 5 bits of a listed language
    // byte): position + 1 in the list, else the default block 0, which
    // also resets the cached language to none (255).
    int SelectLanguage(uint8_t code);
    // String n of the index into buffer, zero-terminated: its byte length,
    // 0 when n is outside the index, the length is not below size or the
    // bytes cannot be read.
    int ReadString(uint32_t n, char* buffer, int size);
    // String index + block x C of the language: the length, or -1 for an
    // index outside 0..C-1, an empty string or one that does not fit.
    int GetEventText(uint8_t language, int index, char* buffer, int size);

private:
    std::unique_ptr<MapStream> stream_;
    uint16_t c_ = 0;
    uint8_t l_ = 0;
    std::vector<uint8_t> languages_;
    std::vector<uint16_t> codes_;
    uint32_t entriesAt_ = 0, charTablesAt_ = 0, dataAt_ = 0;
    int slot_ = 0;
    uint8_t language_ = 255;
};

// The voice-language index (0 to 20) of a language and country pair,
// compared without regard to case; 0 when no row matches.
int LookupLocaleIndex(const char* language, const char* country);

}  // namespace nav
