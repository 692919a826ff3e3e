// Language-aware order of place, street and point-of-interest names.
//
// Each character (or a language's two- or three-letter sequence) maps to
// one or two collation elements of three weights: the primary is the base
// letter (digits 1, A..Z 2..27, Cyrillic 28..54), the secondary a separate
// letter on that base (Czech Č, Danish Å, Hungarian CS ...), the tertiary
// the accent. Upper and lower case weigh the same; characters without an
// entry (space, punctuation, symbols) are skipped.
//
// Pure functions over constant tables: any thread may call them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace nav {

// Language of a name, as the search index entries and the street-type
// tables number them. Languages without a table of their own, and any
// value above kNameLangCyrillic, use the default collation.
enum NameLanguage : uint8_t {
    kNameLangEnglish = 0,
    kNameLangBasque = 1,
    kNameLangCatalan = 2,
    kNameLangCzech = 3,
    kNameLangDanish = 4,
    kNameLangDutch = 5,
    kNameLangFinnish = 6,
    kNameLangFrench = 7,
    kNameLangGalician = 8,
    kNameLangGerman = 9,
    kNameLangHungarian = 10,
    kNameLangItalian = 11,
    kNameLangNorwegian = 12,
    kNameLangPortuguese = 13,
    kNameLangSlovak = 14,
    kNameLangSpanish = 15,
    kNameLangSwedish = 16,
    kNameLangWelsh = 17,
    kNameLangPolish = 18,
    kNameLangLithuanian = 19,
    kNameLangLatvian = 20,
    kNameLangEstonian = 21,
    kNameLangRomanian = 22,
    kNameLangSlovenian = 23,
    kNameLangCyrillic = 24,
};

struct CollationElement {
    int8_t primary = 0;  // 0: no element (ends a list)
    int8_t secondary = 0;
    int8_t tertiary = 0;

    friend bool operator==(const CollationElement&, const CollationElement&) = default;
};

// Room for the one or two elements of a character plus the zero primary
// that ends the list.
using CollationElements = std::array<CollationElement, 3>;

// Levels of CompareNamesAtLevel.
inline constexpr int kCollateLetters = 1;  // primary and secondary weights
inline constexpr int kCollateAccents = 2;  // the tertiary weights too

// Collates the character ch, followed in its text by c1 and c2 (0 beyond
// the end), under `language`: the language's own table first, then the
// default. Writes one or two elements followed by a zero primary (a zero
// first primary when the character has no entry) and answers the number of
// characters consumed: 1, or 2 or 3 for a sequence.
int CollateChar(uint8_t language, char16_t ch, char16_t c1, char16_t c2, CollationElements& out);

// Compares the collation elements of two names, each under its own
// language: primary and secondary weights at kCollateLetters, tertiary too
// at kCollateAccents. Negative, 0 or positive.
int CompareNamesAtLevel(std::u16string_view a, uint8_t languageA, std::u16string_view b,
                        uint8_t languageB, int level);

// The full order: letters, then accents, then the shorter name, then the
// first differing UTF-16 unit (so upper case before lower). 0 only when
// both are the same units.
int CompareNames(std::u16string_view a, uint8_t languageA, std::u16string_view b,
                 uint8_t languageB);

// --- Matching what the driver types ---------------------------------------------

// One reading of a typed character: up to three elements followed by a zero
// primary. A tertiary of 0 matches any tertiary (any accent).
using MatchWay = std::array<CollationElement, 4>;
inline constexpr int kMaxMatchWays = 5;
using MatchWays = std::array<MatchWay, kMaxMatchWays>;
using MatchWayLengths = std::array<int, kMaxMatchWays>;

// The ways in which the typed character ch, followed in the typed text by
// c1 and c2 (0 beyond its end), may be read under `language`, and the typed
// characters each consumes. The first way is the table's own reading (a
// plain single letter then matches any accented form); the language adds
// its special letters and digraphs built on ch (a Czech C also reads as Č
// and CH). Answers the number of ways, 1 to kMaxMatchWays; a character
// without an entry gives one way with a zero primary.
int GetMatchAlternatives(uint8_t language, char16_t ch, char16_t c1, char16_t c2, MatchWays& ways,
                         MatchWayLengths& consumed);

// 0 when `typed` matches the beginning of `name` under the name's
// language: every element of the typed text, in one of its ways, matches
// the name's elements in order; characters without an entry count on
// neither side. Otherwise negative or positive as the first difference
// lies (positive also when the typed text is longer than the name).
int MatchNamePrefix(std::u16string_view typed, std::u16string_view name, uint8_t language);

// Search key flag: every way that gave the key's primary is a letter of its
// own (secondary other than 1), not the plain base letter.
inline constexpr uint8_t kSearchKeyOwnLetter = 0x80;
inline constexpr uint8_t kSearchKeyPrimaryMask = 0x7F;

// The primaries that the first letter of `typed` can have in any language,
// in ascending order, each with kSearchKeyOwnLetter as above. Writes at most
// keys.size() keys (the smallest ones) and answers how many it wrote; no
// key for a text without a collated character.
size_t GetSearchKeys(std::u16string_view typed, std::span<uint8_t> keys);

}  // namespace nav
