// The constant collation tables: the default table and the tables of the
// languages with letters of their own. Each letter is listed once with its
// upper- and lower-case code; the sorted code ranges that CollateChar
// searches are built from these lists at compile time.
#include "collation_tables.h"

#include <array>
#include <cstddef>
#include <utility>

namespace nav::collation {
namespace {

struct Letter {
    char16_t upper;
    char16_t lower;  // the same as upper for a letter without case
    int8_t primary;
    int8_t secondary;
    int8_t tertiary;
};

// A letter that weighs as two letters (Æ as A then E).
struct ExpansionLetter {
    char16_t upper;
    char16_t lower;
    CollationElement first;
    CollationElement second;
};

constexpr char16_t AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? char16_t(c + 0x20) : char16_t(c);
}

constexpr Sequence2 Seq2(char a, char b, int8_t p, int8_t s, int8_t t) {
    return {{{char16_t(a), AsciiLower(a)}, {char16_t(b), AsciiLower(b)}}, {p, s, t}};
}

constexpr Sequence3 Seq3(char a, char b, char c, int8_t p, int8_t s, int8_t t) {
    return {{{char16_t(a), AsciiLower(a)}, {char16_t(b), AsciiLower(b)}, {char16_t(c), AsciiLower(c)}},
            {p, s, t}};
}

struct CodeRow {
    char16_t code;
    CollationElement elements[2];
};

template <size_t kCodes, size_t kPerCode>
struct RangeSet {
    std::array<CodeRange, kCodes> ranges{};
    size_t rangeCount = 0;
    std::array<CollationElement, kCodes * kPerCode> elements{};
    size_t codeCount = 0;
    bool distinct = true;  // no code listed twice

    constexpr std::span<const CodeRange> Ranges() const { return {ranges.data(), rangeCount}; }
    constexpr std::span<const CollationElement> Elements() const {
        return {elements.data(), codeCount * kPerCode};
    }
};

// Sorts the rows by code and merges runs of consecutive codes into ranges.
template <size_t kPerCode, size_t kCodes>
constexpr RangeSet<kCodes, kPerCode> BuildRanges(std::array<CodeRow, kCodes> rows, size_t count) {
    for (size_t i = 1; i < count; ++i) {
        for (size_t j = i; j > 0 && rows[j - 1].code > rows[j].code; --j) std::swap(rows[j - 1], rows[j]);
    }
    RangeSet<kCodes, kPerCode> set;
    for (size_t i = 0; i < count; ++i) {
        if (i > 0 && rows[i].code == rows[i - 1].code) set.distinct = false;
        if (set.rangeCount > 0 && rows[i].code == set.ranges[set.rangeCount - 1].last + 1) {
            set.ranges[set.rangeCount - 1].last = rows[i].code;
        } else {
            set.ranges[set.rangeCount++] = {rows[i].code, rows[i].code, static_cast<uint16_t>(i)};
        }
        for (size_t k = 0; k < kPerCode; ++k) set.elements[i * kPerCode + k] = rows[i].elements[k];
    }
    set.codeCount = count;
    return set;
}

template <size_t N>
constexpr auto Singles(const std::array<Letter, N>& letters) {
    std::array<CodeRow, 2 * N> rows{};
    size_t n = 0;
    for (const Letter& l : letters) {
        const CollationElement e{l.primary, l.secondary, l.tertiary};
        rows[n++] = {l.upper, {e, {}}};
        if (l.lower != l.upper) rows[n++] = {l.lower, {e, {}}};
    }
    return BuildRanges<1>(rows, n);
}

template <size_t N>
constexpr auto Expansions(const std::array<ExpansionLetter, N>& letters) {
    std::array<CodeRow, 2 * N> rows{};
    size_t n = 0;
    for (const ExpansionLetter& l : letters) {
        rows[n++] = {l.upper, {l.first, l.second}};
        if (l.lower != l.upper) rows[n++] = {l.lower, {l.first, l.second}};
    }
    return BuildRanges<2>(rows, n);
}

// ---------------------------------------------------------------------------
// Default table. Digits: primary 1, secondary digit + 2. A..Z: 2..27.
// Cyrillic: 28..54. Characters not listed have no entry.

constexpr auto kDefaultLetters = std::to_array<Letter>({
    {0x0030, 0x0030, 1, 2, 1},  // 0
    {0x0031, 0x0031, 1, 3, 1},  // 1
    {0x0032, 0x0032, 1, 4, 1},  // 2
    {0x0033, 0x0033, 1, 5, 1},  // 3
    {0x0034, 0x0034, 1, 6, 1},  // 4
    {0x0035, 0x0035, 1, 7, 1},  // 5
    {0x0036, 0x0036, 1, 8, 1},  // 6
    {0x0037, 0x0037, 1, 9, 1},  // 7
    {0x0038, 0x0038, 1, 10, 1},  // 8
    {0x0039, 0x0039, 1, 11, 1},  // 9
    {0x0041, 0x0061, 2, 1, 1},  // A a
    {0x0042, 0x0062, 3, 1, 1},  // B b
    {0x0043, 0x0063, 4, 1, 1},  // C c
    {0x0044, 0x0064, 5, 1, 1},  // D d
    {0x0045, 0x0065, 6, 1, 1},  // E e
    {0x0046, 0x0066, 7, 1, 1},  // F f
    {0x0047, 0x0067, 8, 1, 1},  // G g
    {0x0048, 0x0068, 9, 1, 1},  // H h
    {0x0049, 0x0069, 10, 1, 1},  // I i
    {0x004A, 0x006A, 11, 1, 1},  // J j
    {0x004B, 0x006B, 12, 1, 1},  // K k
    {0x004C, 0x006C, 13, 1, 1},  // L l
    {0x004D, 0x006D, 14, 1, 1},  // M m
    {0x004E, 0x006E, 15, 1, 1},  // N n
    {0x004F, 0x006F, 16, 1, 1},  // O o
    {0x0050, 0x0070, 17, 1, 1},  // P p
    {0x0051, 0x0071, 18, 1, 1},  // Q q
    {0x0052, 0x0072, 19, 1, 1},  // R r
    {0x0053, 0x0073, 20, 1, 1},  // S s
    {0x0054, 0x0074, 21, 1, 1},  // T t
    {0x0055, 0x0075, 22, 1, 1},  // U u
    {0x0056, 0x0076, 23, 1, 1},  // V v
    {0x0057, 0x0077, 24, 1, 1},  // W w
    {0x0058, 0x0078, 25, 1, 1},  // X x
    {0x0059, 0x0079, 26, 1, 1},  // Y y
    {0x005A, 0x007A, 27, 1, 1},  // Z z
    {0x00C0, 0x00E0, 2, 1, 2},  // À à
    {0x00C1, 0x00E1, 2, 1, 3},  // Á á
    {0x00C2, 0x00E2, 2, 1, 4},  // Â â
    {0x00C3, 0x00E3, 2, 1, 5},  // Ã ã
    {0x00C4, 0x00E4, 2, 1, 6},  // Ä ä
    {0x00C5, 0x00E5, 2, 1, 7},  // Å å
    {0x00C7, 0x00E7, 4, 1, 2},  // Ç ç
    {0x00C8, 0x00E8, 6, 1, 2},  // È è
    {0x00C9, 0x00E9, 6, 1, 3},  // É é
    {0x00CA, 0x00EA, 6, 1, 4},  // Ê ê
    {0x00CB, 0x00EB, 6, 1, 5},  // Ë ë
    {0x00CC, 0x00EC, 10, 1, 2},  // Ì ì
    {0x00CD, 0x00ED, 10, 1, 3},  // Í í
    {0x00CE, 0x00EE, 10, 1, 4},  // Î î
    {0x00CF, 0x00EF, 10, 1, 5},  // Ï ï
    {0x00D0, 0x00F0, 5, 1, 2},  // Ð ð
    {0x00D1, 0x00F1, 15, 1, 2},  // Ñ ñ
    {0x00D2, 0x00F2, 16, 1, 2},  // Ò ò
    {0x00D3, 0x00F3, 16, 1, 3},  // Ó ó
    {0x00D4, 0x00F4, 16, 1, 4},  // Ô ô
    {0x00D5, 0x00F5, 16, 1, 5},  // Õ õ
    {0x00D6, 0x00F6, 16, 1, 6},  // Ö ö
    {0x00D8, 0x00F8, 16, 1, 7},  // Ø ø
    {0x00D9, 0x00F9, 22, 1, 2},  // Ù ù
    {0x00DA, 0x00FA, 22, 1, 3},  // Ú ú
    {0x00DB, 0x00FB, 22, 1, 4},  // Û û
    {0x00DC, 0x00FC, 22, 1, 5},  // Ü ü
    {0x00DD, 0x00FD, 26, 1, 2},  // Ý ý
    {0x00DE, 0x00FE, 21, 1, 2},  // Þ þ
    {0x0100, 0x0101, 2, 1, 9},  // Ā ā
    {0x0102, 0x0103, 2, 1, 10},  // Ă ă
    {0x0104, 0x0105, 2, 1, 11},  // Ą ą
    {0x0106, 0x0107, 4, 1, 3},  // Ć ć
    {0x0108, 0x0109, 4, 1, 4},  // Ĉ ĉ
    {0x010A, 0x010B, 4, 1, 5},  // Ċ ċ
    {0x010C, 0x010D, 4, 1, 6},  // Č č
    {0x010E, 0x010F, 5, 1, 3},  // Ď ď
    {0x0110, 0x0111, 5, 1, 4},  // Đ đ
    {0x0112, 0x0113, 6, 1, 6},  // Ē ē
    {0x0114, 0x0115, 6, 1, 7},  // Ĕ ĕ
    {0x0116, 0x0117, 6, 1, 8},  // Ė ė
    {0x0118, 0x0119, 6, 1, 9},  // Ę ę
    {0x011A, 0x011B, 6, 1, 10},  // Ě ě
    {0x011C, 0x011D, 8, 1, 2},  // Ĝ ĝ
    {0x011E, 0x011F, 8, 1, 3},  // Ğ ğ
    {0x0120, 0x0121, 8, 1, 4},  // Ġ ġ
    {0x0122, 0x0123, 8, 1, 5},  // Ģ ģ
    {0x0124, 0x0125, 9, 1, 2},  // Ĥ ĥ
    {0x0126, 0x0127, 9, 1, 3},  // Ħ ħ
    {0x0128, 0x0129, 10, 1, 6},  // Ĩ ĩ
    {0x012A, 0x012B, 10, 1, 7},  // Ī ī
    {0x012C, 0x012D, 10, 1, 8},  // Ĭ ĭ
    {0x012E, 0x012F, 10, 1, 9},  // Į į
    {0x0130, 0x0130, 10, 1, 10},  // İ
    {0x0131, 0x0131, 10, 1, 11},  // ı
    {0x0134, 0x0135, 11, 1, 2},  // Ĵ ĵ
    {0x0136, 0x0137, 12, 1, 2},  // Ķ ķ
    {0x0138, 0x0138, 18, 1, 2},  // ĸ
    {0x0139, 0x013A, 13, 1, 2},  // Ĺ ĺ
    {0x013B, 0x013C, 13, 1, 3},  // Ļ ļ
    {0x013D, 0x013E, 13, 1, 4},  // Ľ ľ
    {0x013F, 0x0140, 13, 1, 5},  // Ŀ ŀ
    {0x0141, 0x0142, 13, 1, 6},  // Ł ł
    {0x0143, 0x0144, 15, 1, 3},  // Ń ń
    {0x0145, 0x0146, 15, 1, 4},  // Ņ ņ
    {0x0147, 0x0148, 15, 1, 5},  // Ň ň
    {0x0149, 0x0149, 15, 1, 6},  // ŉ
    {0x014C, 0x014D, 16, 1, 8},  // Ō ō
    {0x014E, 0x014F, 16, 1, 9},  // Ŏ ŏ
    {0x0150, 0x0151, 16, 1, 10},  // Ő ő
    {0x0154, 0x0155, 19, 1, 2},  // Ŕ ŕ
    {0x0156, 0x0157, 19, 1, 3},  // Ŗ ŗ
    {0x0158, 0x0159, 19, 1, 4},  // Ř ř
    {0x015A, 0x015B, 20, 1, 3},  // Ś ś
    {0x015C, 0x015D, 20, 1, 4},  // Ŝ ŝ
    {0x015E, 0x015F, 20, 1, 5},  // Ş ş
    {0x0160, 0x0161, 20, 1, 6},  // Š š
    {0x0162, 0x0163, 21, 1, 3},  // Ţ ţ
    {0x0164, 0x0165, 21, 1, 4},  // Ť ť
    {0x0166, 0x0167, 21, 1, 5},  // Ŧ ŧ
    {0x0168, 0x0169, 22, 1, 6},  // Ũ ũ
    {0x016A, 0x016B, 22, 1, 7},  // Ū ū
    {0x016C, 0x016D, 22, 1, 8},  // Ŭ ŭ
    {0x016E, 0x016F, 22, 1, 9},  // Ů ů
    {0x0170, 0x0171, 22, 1, 10},  // Ű ű
    {0x0172, 0x0173, 22, 1, 11},  // Ų ų
    {0x0174, 0x0175, 24, 1, 2},  // Ŵ ŵ
    {0x0176, 0x0177, 26, 1, 5},  // Ŷ ŷ
    {0x0178, 0x00FF, 26, 1, 3},  // Ÿ ÿ
    {0x0179, 0x017A, 27, 1, 2},  // Ź ź
    {0x017B, 0x017C, 27, 1, 3},  // Ż ż
    {0x017D, 0x017E, 27, 1, 4},  // Ž ž
    {0x017F, 0x017F, 20, 1, 7},  // ſ
    {0x0218, 0x0219, 20, 1, 8},  // Ș ș
    {0x021A, 0x021B, 21, 1, 6},  // Ț ț
    {0x0400, 0x0450, 33, 1, 2},  // Ѐ ѐ
    {0x0401, 0x0451, 33, 1, 3},  // Ё ё
    {0x0402, 0x0452, 32, 1, 2},  // Ђ ђ
    {0x0403, 0x0453, 31, 1, 3},  // Ѓ ѓ
    {0x0404, 0x0454, 33, 1, 7},  // Є є
    {0x0405, 0x0455, 35, 1, 5},  // Ѕ ѕ
    {0x0406, 0x0456, 36, 1, 5},  // І і
    {0x0407, 0x0457, 36, 1, 6},  // Ї ї
    {0x0408, 0x0458, 36, 8, 3},  // Ј ј
    {0x0409, 0x0459, 38, 1, 3},  // Љ љ
    {0x040A, 0x045A, 40, 1, 6},  // Њ њ
    {0x040B, 0x045B, 45, 1, 3},  // Ћ ћ
    {0x040C, 0x045C, 45, 1, 4},  // Ќ ќ
    {0x040D, 0x045D, 36, 1, 2},  // Ѝ ѝ
    {0x040E, 0x045E, 46, 1, 2},  // Ў ў
    {0x040F, 0x045F, 50, 1, 6},  // Џ џ
    {0x0410, 0x0430, 28, 1, 1},  // А а
    {0x0411, 0x0431, 29, 1, 1},  // Б б
    {0x0412, 0x0432, 30, 1, 1},  // В в
    {0x0413, 0x0433, 31, 1, 1},  // Г г
    {0x0414, 0x0434, 32, 1, 1},  // Д д
    {0x0415, 0x0435, 33, 1, 1},  // Е е
    {0x0416, 0x0436, 34, 1, 1},  // Ж ж
    {0x0417, 0x0437, 35, 1, 1},  // З з
    {0x0418, 0x0438, 36, 1, 1},  // И и
    {0x0419, 0x0439, 36, 8, 1},  // Й й
    {0x041A, 0x043A, 37, 1, 1},  // К к
    {0x041B, 0x043B, 38, 1, 1},  // Л л
    {0x041C, 0x043C, 39, 1, 1},  // М м
    {0x041D, 0x043D, 40, 1, 1},  // Н н
    {0x041E, 0x043E, 41, 1, 1},  // О о
    {0x041F, 0x043F, 42, 1, 1},  // П п
    {0x0420, 0x0440, 43, 1, 1},  // Р р
    {0x0421, 0x0441, 44, 1, 1},  // С с
    {0x0422, 0x0442, 45, 1, 1},  // Т т
    {0x0423, 0x0443, 46, 1, 1},  // У у
    {0x0424, 0x0444, 47, 1, 1},  // Ф ф
    {0x0425, 0x0445, 48, 1, 1},  // Х х
    {0x0426, 0x0446, 49, 1, 1},  // Ц ц
    {0x0427, 0x0447, 50, 1, 1},  // Ч ч
    {0x0428, 0x0448, 51, 1, 1},  // Ш ш
    {0x0429, 0x0449, 51, 2, 1},  // Щ щ
    {0x042A, 0x044A, 52, 1, 1},  // Ъ ъ
    {0x042B, 0x044B, 52, 2, 1},  // Ы ы
    {0x042C, 0x044C, 52, 3, 1},  // Ь ь
    {0x042D, 0x044D, 53, 1, 1},  // Э э
    {0x042E, 0x044E, 53, 2, 1},  // Ю ю
    {0x042F, 0x044F, 54, 1, 1},  // Я я
    {0x048A, 0x048B, 36, 8, 2},  // Ҋ ҋ
    {0x048C, 0x048D, 52, 3, 2},  // Ҍ ҍ
    {0x048E, 0x048F, 43, 1, 2},  // Ҏ ҏ
    {0x0490, 0x0491, 31, 1, 2},  // Ґ ґ
    {0x0492, 0x0493, 31, 1, 4},  // Ғ ғ
    {0x0494, 0x0495, 31, 1, 6},  // Ҕ ҕ
    {0x0496, 0x0497, 34, 1, 3},  // Җ җ
    {0x0498, 0x0499, 35, 1, 2},  // Ҙ ҙ
    {0x049A, 0x049B, 37, 1, 2},  // Қ қ
    {0x049C, 0x049D, 37, 1, 6},  // Ҝ ҝ
    {0x049E, 0x049F, 37, 1, 3},  // Ҟ ҟ
    {0x04A0, 0x04A1, 37, 1, 4},  // Ҡ ҡ
    {0x04A2, 0x04A3, 40, 1, 3},  // Ң ң
    {0x04A4, 0x04A5, 40, 1, 2},  // Ҥ ҥ
    {0x04A6, 0x04A7, 42, 1, 2},  // Ҧ ҧ
    {0x04A8, 0x04A9, 41, 1, 5},  // Ҩ ҩ
    {0x04AA, 0x04AB, 44, 1, 2},  // Ҫ ҫ
    {0x04AC, 0x04AD, 45, 1, 2},  // Ҭ ҭ
    {0x04AE, 0x04AF, 46, 1, 6},  // Ү ү
    {0x04B0, 0x04B1, 46, 1, 7},  // Ұ ұ
    {0x04B2, 0x04B3, 48, 1, 2},  // Ҳ ҳ
    {0x04B4, 0x04B5, 49, 1, 2},  // Ҵ ҵ
    {0x04B6, 0x04B7, 50, 1, 3},  // Ҷ ҷ
    {0x04B8, 0x04B9, 50, 1, 5},  // Ҹ ҹ
    {0x04BA, 0x04BB, 48, 1, 3},  // Һ һ
    {0x04BC, 0x04BD, 33, 1, 5},  // Ҽ ҽ
    {0x04BE, 0x04BF, 33, 1, 6},  // Ҿ ҿ
    {0x04C0, 0x04CF, 36, 1, 7},  // Ӏ ӏ
    {0x04C1, 0x04C2, 34, 1, 2},  // Ӂ ӂ
    {0x04C3, 0x04C4, 37, 1, 5},  // Ӄ ӄ
    {0x04C5, 0x04C6, 38, 1, 2},  // Ӆ ӆ
    {0x04C7, 0x04C8, 40, 1, 5},  // Ӈ ӈ
    {0x04C9, 0x04CA, 40, 1, 4},  // Ӊ ӊ
    {0x04CB, 0x04CC, 50, 1, 4},  // Ӌ ӌ
    {0x04CD, 0x04CE, 39, 1, 2},  // Ӎ ӎ
    {0x04D0, 0x04D1, 28, 1, 2},  // Ӑ ӑ
    {0x04D2, 0x04D3, 28, 1, 3},  // Ӓ ӓ
    {0x04D4, 0x04D5, 28, 1, 6},  // Ӕ ӕ
    {0x04D6, 0x04D7, 33, 1, 4},  // Ӗ ӗ
    {0x04D8, 0x04D9, 28, 1, 4},  // Ә ә
    {0x04DA, 0x04DB, 28, 1, 5},  // Ӛ ӛ
    {0x04DC, 0x04DD, 34, 1, 4},  // Ӝ ӝ
    {0x04DE, 0x04DF, 35, 1, 3},  // Ӟ ӟ
    {0x04E0, 0x04E1, 35, 1, 4},  // Ӡ ӡ
    {0x04E2, 0x04E3, 36, 1, 4},  // Ӣ ӣ
    {0x04E4, 0x04E5, 36, 1, 3},  // Ӥ ӥ
    {0x04E6, 0x04E7, 41, 1, 2},  // Ӧ ӧ
    {0x04E8, 0x04E9, 41, 1, 3},  // Ө ө
    {0x04EA, 0x04EB, 41, 1, 4},  // Ӫ ӫ
    {0x04EC, 0x04ED, 53, 1, 2},  // Ӭ ӭ
    {0x04EE, 0x04EF, 46, 1, 5},  // Ӯ ӯ
    {0x04F0, 0x04F1, 46, 1, 4},  // Ӱ ӱ
    {0x04F2, 0x04F3, 46, 1, 3},  // Ӳ ӳ
    {0x04F4, 0x04F5, 50, 1, 2},  // Ӵ ӵ
    {0x04F6, 0x04F7, 31, 1, 5},  // Ӷ ӷ
    {0x04F8, 0x04F9, 52, 2, 2},  // Ӹ ӹ
});

constexpr auto kDefaultExpansionLetters = std::to_array<ExpansionLetter>({
    {0x00C6, 0x00E6, {2, 1, 1}, {6, 1, 1}},  // Æ æ
    {0x00DF, 0x00DF, {20, 1, 1}, {20, 1, 1}},  // ß
    {0x0132, 0x0133, {10, 1, 1}, {11, 1, 1}},  // Ĳ ĳ
    {0x014A, 0x014B, {15, 1, 1}, {8, 1, 1}},  // Ŋ ŋ
    {0x0152, 0x0153, {16, 1, 1}, {6, 1, 1}},  // Œ œ
});

constexpr auto kDefaultSingles = Singles(kDefaultLetters);
constexpr auto kDefaultExpansions = Expansions(kDefaultExpansionLetters);
static_assert(kDefaultSingles.distinct && kDefaultExpansions.distinct);

constexpr Table kDefaultTable{{}, {}, kDefaultSingles.Ranges(), kDefaultSingles.Elements(),
                              kDefaultExpansions.Ranges(), kDefaultExpansions.Elements()};

// The direct index reads the default table as CollateChar does: a single
// element with a primary wins, else the expansion's pair.
constexpr std::array<DirectEntry, kDirectCodes> BuildDefaultDirect() {
    std::array<DirectEntry, kDirectCodes> direct{};
    for (const CodeRange& r : kDefaultSingles.Ranges()) {
        for (size_t c = r.first; c <= r.last; ++c) {
            direct[c].elements[0] = kDefaultSingles.elements[r.offset + (c - r.first)];
        }
    }
    for (const CodeRange& r : kDefaultExpansions.Ranges()) {
        for (size_t c = r.first; c <= r.last; ++c) {
            const size_t at = 2 * (r.offset + (c - r.first));
            if (direct[c].elements[0].primary != 0) continue;
            direct[c].elements[0] = kDefaultExpansions.elements[at];
            direct[c].elements[1] = kDefaultExpansions.elements[at + 1];
        }
    }
    return direct;
}

static_assert(kDefaultTable.sequences3.empty() && kDefaultTable.sequences2.empty());
static_assert(kDefaultSingles.Ranges().back().last < kDirectCodes &&
              kDefaultExpansions.Ranges().back().last < kDirectCodes);

// ---------------------------------------------------------------------------
// Language tables: only what differs from the default table.

// Basque, Galician, Spanish
constexpr auto kSpanishSingles = Singles(std::to_array<Letter>({
    {0x00D1, 0x00F1, 15, 2, 1},  // Ñ ñ
}));
static_assert(kSpanishSingles.distinct);
constexpr Table kSpanishTable{{}, {}, kSpanishSingles.Ranges(), kSpanishSingles.Elements(), {}, {}};

// Czech
constexpr auto kCzechSeq2 = std::to_array<Sequence2>({
    Seq2('C', 'H', 9, 2, 1),
});
constexpr auto kCzechSingles = Singles(std::to_array<Letter>({
    {0x010C, 0x010D, 4, 5, 6},  // Č č
    {0x0158, 0x0159, 19, 3, 4},  // Ř ř
    {0x0160, 0x0161, 20, 6, 6},  // Š š
    {0x017D, 0x017E, 27, 11, 4},  // Ž ž
}));
static_assert(kCzechSingles.distinct);
constexpr Table kCzechTable{{}, kCzechSeq2, kCzechSingles.Ranges(), kCzechSingles.Elements(), {}, {}};

// Danish, Norwegian
constexpr auto kDanishSeq2 = std::to_array<Sequence2>({
    Seq2('A', 'A', 27, 4, 2),
});
constexpr auto kDanishSingles = Singles(std::to_array<Letter>({
    {0x00C4, 0x00E4, 27, 2, 2},  // Ä ä
    {0x00C5, 0x00E5, 27, 4, 1},  // Å å
    {0x00C6, 0x00E6, 27, 2, 1},  // Æ æ
    {0x00D6, 0x00F6, 27, 3, 2},  // Ö ö
    {0x00D8, 0x00F8, 27, 3, 1},  // Ø ø
    {0x00DC, 0x00FC, 26, 1, 4},  // Ü ü
}));
static_assert(kDanishSingles.distinct);
constexpr Table kDanishTable{{}, kDanishSeq2, kDanishSingles.Ranges(), kDanishSingles.Elements(), {}, {}};

// Finnish, Swedish
constexpr auto kSwedishSingles = Singles(std::to_array<Letter>({
    {0x0057, 0x0077, 23, 1, 2},  // W w
    {0x00C4, 0x00E4, 27, 5, 1},  // Ä ä
    {0x00C5, 0x00E5, 27, 4, 1},  // Å å
    {0x00D5, 0x00F5, 27, 6, 2},  // Õ õ
    {0x00D6, 0x00F6, 27, 6, 1},  // Ö ö
    {0x00D8, 0x00F8, 27, 6, 3},  // Ø ø
    {0x00DC, 0x00FC, 26, 1, 4},  // Ü ü
}));
static_assert(kSwedishSingles.distinct);
constexpr Table kSwedishTable{{}, {}, kSwedishSingles.Ranges(), kSwedishSingles.Elements(), {}, {}};

// Hungarian
constexpr auto kHungarianSeq3 = std::to_array<Sequence3>({
    Seq3('D', 'Z', 'S', 5, 6, 1),
});
constexpr auto kHungarianSeq2 = std::to_array<Sequence2>({
    Seq2('C', 'S', 4, 3, 1),
    Seq2('D', 'Z', 5, 4, 1),
    Seq2('G', 'Y', 8, 4, 1),
    Seq2('L', 'Y', 13, 4, 1),
    Seq2('N', 'Y', 15, 4, 1),
    Seq2('S', 'Z', 20, 3, 1),
    Seq2('T', 'Y', 21, 3, 1),
    Seq2('Z', 'S', 27, 8, 1),
});
constexpr auto kHungarianSingles = Singles(std::to_array<Letter>({
    {0x00D6, 0x00F6, 16, 3, 6},  // Ö ö
    {0x00DC, 0x00FC, 22, 2, 5},  // Ü ü
    {0x0150, 0x0151, 16, 3, 10},  // Ő ő
    {0x0170, 0x0171, 22, 2, 10},  // Ű ű
}));
static_assert(kHungarianSingles.distinct);
constexpr Table kHungarianTable{kHungarianSeq3, kHungarianSeq2, kHungarianSingles.Ranges(), kHungarianSingles.Elements(), {}, {}};

// Slovak
constexpr auto kSlovakSeq2 = std::to_array<Sequence2>({
    Seq2('C', 'H', 9, 2, 1),
});
constexpr Table kSlovakTable{{}, kSlovakSeq2, {}, {}, {}, {}};

// Welsh
constexpr auto kWelshSeq2 = std::to_array<Sequence2>({
    Seq2('C', 'H', 4, 2, 1),
    Seq2('D', 'D', 5, 2, 1),
    Seq2('F', 'F', 7, 2, 1),
    Seq2('N', 'G', 8, 2, 1),
    Seq2('L', 'L', 13, 2, 1),
    Seq2('P', 'H', 17, 2, 1),
    Seq2('R', 'R', 19, 2, 1),
    Seq2('T', 'H', 21, 2, 1),
});
constexpr Table kWelshTable{{}, kWelshSeq2, {}, {}, {}, {}};

// Polish
constexpr auto kPolishSingles = Singles(std::to_array<Letter>({
    {0x00D3, 0x00F3, 16, 2, 3},  // Ó ó
    {0x0104, 0x0105, 2, 4, 11},  // Ą ą
    {0x0106, 0x0107, 4, 6, 3},  // Ć ć
    {0x0118, 0x0119, 6, 3, 9},  // Ę ę
    {0x0141, 0x0142, 13, 6, 6},  // Ł ł
    {0x0143, 0x0144, 15, 5, 3},  // Ń ń
    {0x015A, 0x015B, 20, 4, 3},  // Ś ś
    {0x0179, 0x017A, 27, 9, 2},  // Ź ź
    {0x017B, 0x017C, 27, 10, 3},  // Ż ż
}));
static_assert(kPolishSingles.distinct);
constexpr Table kPolishTable{{}, {}, kPolishSingles.Ranges(), kPolishSingles.Elements(), {}, {}};

// Lithuanian
constexpr auto kLithuanianSingles = Singles(std::to_array<Letter>({
    {0x0059, 0x0079, 10, 1, 25},  // Y y
    {0x010C, 0x010D, 4, 5, 6},  // Č č
    {0x0116, 0x0117, 6, 1, 20},  // Ė ė
    {0x0160, 0x0161, 20, 6, 6},  // Š š
    {0x016A, 0x016B, 22, 1, 20},  // Ū ū
    {0x017D, 0x017E, 27, 11, 4},  // Ž ž
}));
static_assert(kLithuanianSingles.distinct);
constexpr Table kLithuanianTable{{}, {}, kLithuanianSingles.Ranges(), kLithuanianSingles.Elements(), {}, {}};

// Latvian
constexpr auto kLatvianSingles = Singles(std::to_array<Letter>({
    {0x010C, 0x010D, 4, 5, 6},  // Č č
    {0x0122, 0x0123, 8, 6, 5},  // Ģ ģ
    {0x0136, 0x0137, 12, 2, 2},  // Ķ ķ
    {0x013B, 0x013C, 13, 5, 3},  // Ļ ļ
    {0x0145, 0x0146, 15, 6, 4},  // Ņ ņ
    {0x0160, 0x0161, 20, 6, 6},  // Š š
    {0x017D, 0x017E, 27, 11, 4},  // Ž ž
}));
static_assert(kLatvianSingles.distinct);
constexpr Table kLatvianTable{{}, {}, kLatvianSingles.Ranges(), kLatvianSingles.Elements(), {}, {}};

// Estonian
constexpr auto kEstonianSingles = Singles(std::to_array<Letter>({
    {0x0057, 0x0077, 23, 1, 2},  // W w
    {0x005A, 0x007A, 20, 20, 1},  // Z z
    {0x00C4, 0x00E4, 24, 11, 6},  // Ä ä
    {0x00D5, 0x00F5, 24, 10, 5},  // Õ õ
    {0x00D6, 0x00F6, 24, 12, 6},  // Ö ö
    {0x00DC, 0x00FC, 24, 13, 5},  // Ü ü
    {0x0160, 0x0161, 20, 6, 6},  // Š š
    {0x017D, 0x017E, 20, 21, 4},  // Ž ž
}));
static_assert(kEstonianSingles.distinct);
constexpr Table kEstonianTable{{}, {}, kEstonianSingles.Ranges(), kEstonianSingles.Elements(), {}, {}};

// Romanian
constexpr auto kRomanianSingles = Singles(std::to_array<Letter>({
    {0x00C2, 0x00E2, 2, 3, 4},  // Â â
    {0x00CE, 0x00EE, 10, 3, 4},  // Î î
    {0x0102, 0x0103, 2, 2, 10},  // Ă ă
    {0x015E, 0x015F, 20, 7, 15},  // Ş ş
    {0x0162, 0x0163, 21, 4, 13},  // Ţ ţ
    {0x0218, 0x0219, 20, 7, 8},  // Ș ș
    {0x021A, 0x021B, 21, 4, 6},  // Ț ț
}));
static_assert(kRomanianSingles.distinct);
constexpr Table kRomanianTable{{}, {}, kRomanianSingles.Ranges(), kRomanianSingles.Elements(), {}, {}};

// Slovenian
constexpr auto kSlovenianSingles = Singles(std::to_array<Letter>({
    {0x0106, 0x0107, 4, 5, 13},  // Ć ć
    {0x010C, 0x010D, 4, 5, 6},  // Č č
    {0x0160, 0x0161, 20, 6, 6},  // Š š
    {0x017D, 0x017E, 27, 11, 4},  // Ž ž
}));
static_assert(kSlovenianSingles.distinct);
constexpr Table kSlovenianTable{{}, {}, kSlovenianSingles.Ranges(), kSlovenianSingles.Elements(), {}, {}};

// By language index; nullptr: the default table alone.
constexpr std::array<const Table*, kNameLangCyrillic + 1> kLanguageTables = {
    nullptr,            // 0 English
    &kSpanishTable,     // 1 Basque
    nullptr,            // 2 Catalan
    &kCzechTable,       // 3 Czech
    &kDanishTable,      // 4 Danish
    nullptr,            // 5 Dutch
    &kSwedishTable,     // 6 Finnish
    nullptr,            // 7 French
    &kSpanishTable,     // 8 Galician
    nullptr,            // 9 German
    &kHungarianTable,   // 10 Hungarian
    nullptr,            // 11 Italian
    &kDanishTable,      // 12 Norwegian
    nullptr,            // 13 Portuguese
    &kSlovakTable,      // 14 Slovak
    &kSpanishTable,     // 15 Spanish
    &kSwedishTable,     // 16 Swedish
    &kWelshTable,       // 17 Welsh
    &kPolishTable,      // 18 Polish
    &kLithuanianTable,  // 19 Lithuanian
    &kLatvianTable,     // 20 Latvian
    &kEstonianTable,    // 21 Estonian
    &kRomanianTable,    // 22 Romanian
    &kSlovenianTable,   // 23 Slovenian
    nullptr,            // 24 Cyrillic names
};

}  // namespace

constinit const std::array<DirectEntry, kDirectCodes> kDefaultDirect = BuildDefaultDirect();

const Table& DefaultTable() { return kDefaultTable; }

const Table* LanguageTable(uint8_t language) {
    return language < kLanguageTables.size() ? kLanguageTables[language] : nullptr;
}

}  // namespace nav::collation
