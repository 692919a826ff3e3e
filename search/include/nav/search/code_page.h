// The map's character table (the CodePage sub-file): one-byte name codes
// to UTF-16 through per-language decode tables, typed UTF-16 characters to
// the 9-bit search codes of the name indexes, and each region's search
// tokens.
//
// Section (slot 116 of the main map, or section 0 of extra file 0):
//    0 identifier (16)  16 u16 magic 0x2000  18 u16 C keys  20 u16 H
//   22 byte J  23 byte (bits 0-5 X expansion codes)  24 byte R (rows 0..R)
//   25 byte Q groups  26 u32 not read
//   30 decode tables when the map's name character form is 1: u16 total,
//      L + 1 u16 starts (L = the map's language slots), total u16
//      characters; table 0 is shared, table s + 1 belongs to slot s
//    A R + 1 group bytes (the group of each region row)
//    D = even(A + R + 1): Q u16 group starts (a group ends where the next
//      starts, the last at C)
//   K1 = D + 2Q: C u16 keys (ascending within a group), C u16 values,
//      C u16 descriptors (bits 0-8 first code, 9-13 expansion index,
//      14-15 further codes)
//    E = K1 + 6C: X u16 expansion codes; R + 1 u16 token counts
//    W = four(E + 2X + 2(R + 1)): u32 token descriptors, row after row
//      (bits 0-23 offset in the token area, 24-26 length)
//      then H + 1 and J + 1 u16 values (not read)
//    T token area: one byte per token code.
// Every start, offset and index is checked against the section and the
// tables it points into.
//
// Thread: one thread at a time; decoding changes no state. The MapDb's
// own table is only decoded through; searches open their own.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "nav/mapdb/map_text.h"

namespace nav::search {

// A typed character with its search codes.
struct CodedChar {
    char16_t ch = 0;
    uint8_t count = 0;  // 1 to 4
    uint8_t unused = 0;
    std::array<uint16_t, 10> codes{};
};

// Tokens of the selected row that fit the start of typed text.
struct TokenMatch {
    static constexpr int kMax = 127;
    uint8_t count = 0;
    std::array<uint8_t, kMax> consumed{};  // codes of the typed text
    std::array<uint16_t, kMax> tokens{};
};

class CodePage final : public NameCharacters {
public:
    static constexpr uint16_t kMagic = 0x2000;
    static constexpr int kNoRow = 255;

    CodePage() = default;
    ~CodePage() override { Close(); }

    // MapDb::Open's load: the main map's table.
    int Load(MapDb& db) override { return Open(&db, false); }
    // 0, -105, -101 or -104.
    int Open(MapDb* db, bool fromPoiSet);
    void Close();

    void Decode(std::span<const uint8_t> codes, std::span<char16_t> out, int slot) const override;

    // 0, or -1 for a row beyond R (255 selects row R).
    int SelectRegion(int row);
    int selectedRow() const { return row_; }
    // Fills the codes of n characters: 0, or -1 (n is 0, no row, an empty
    // group, or a character that cannot be encoded).
    int EncodeChars(CodedChar* chars, int n) const;
    // 0 (also with no match) or -1 as EncodeChars.
    int MatchTokens(const CodedChar* chars, int n, TokenMatch* out) const;
    // The token walk on a code sequence of s codes (only the first
    // min(s, 8) are read): 0 (also with no match), or -1 when s is not
    // positive or no row is selected. A token of no codes never matches.
    int MatchTokenCodes(const uint16_t* codes, int s, TokenMatch* out) const;
    // The codes of token i of the selected row: their number, 255 when i
    // is not below the row's token count.
    int GetToken(int i, uint16_t* codes) const;

    int languageSlots() const { return static_cast<int>(tables_.size()) - 1; }
    uint8_t rowCount() const { return static_cast<uint8_t>(r_ + 1); }

private:
    struct Token {
        uint8_t length = 0;
        std::array<uint8_t, 8> codes{};
    };
    // Codes of one character into out (at most 4): their number, 0 when
    // it cannot be encoded.
    int EncodeOne(char16_t c, uint16_t* out) const;

    std::unique_ptr<MapStream> stream_;
    uint64_t sectionBytes_ = 0;
    uint16_t c_ = 0, h_ = 0;
    uint8_t j_ = 0, x_ = 0, r_ = 0, q_ = 0;
    std::vector<std::vector<char16_t>> tables_;  // 0 shared, s + 1 slot s
    std::vector<uint8_t> rowGroups_;
    std::vector<uint16_t> groupStarts_;
    std::vector<uint16_t> expansion_;
    std::vector<uint16_t> tokenCounts_;
    uint64_t k1_ = 0, k2_ = 0, w_ = 0, t_ = 0;
    int row_ = kNoRow;
    std::vector<uint16_t> keys_, values_, descriptors_;
    size_t groupSize_ = 0;
    std::vector<Token> tokens_;
};

// Registers CodePage as the MapDb part of kind kCodePage. The database's
// layer numbering must name the table's section before MapDb::Open.
void RegisterCodePagePart();

}  // namespace nav::search
