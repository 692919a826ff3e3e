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
#include <cstdint>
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

}  // namespace nav
