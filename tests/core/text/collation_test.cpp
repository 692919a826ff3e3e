/*
 * Pins down how names are weighed, ordered and matched against typed text per language. The tests
 * build up in layers: CollateChar turns a character and its followers into weights,
 * CompareNamesAtLevel and CompareNames turn weights into an order, and GetMatchAlternatives,
 * MatchNamePrefix and GetSearchKeys serve text typed so far. Weights are written as
 * primary.secondary.tertiary and compared as strings through Show. OrderCases holds sorted name
 * lists that the sorting, mixed-list and prefix tests share, so a new name there is checked by all
 * three. A comparison built from the levels is the reference for CompareNames on generated names.
 */
#include "nav/text/collation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "compare_sign.h"
#include "nav/text/text.h"

namespace nav {
namespace {

using test::Sign;

// Converts text for traces and failure messages. Three bytes per unit are enough: a unit outside
// the surrogates takes at most three, and a surrogate pair takes four for its two units. The added
// byte keeps the buffer from being empty for an empty name, and the resize cuts it to the count
// that Utf16ToUtf8 returns.
std::string Utf8(std::u16string_view s) {
    std::string out(s.size() * 3 + 1, '\0');
    out.resize(Utf16ToUtf8(s, out));
    return out;
}

CollationElement E(int p, int s, int t) {
    return {int8_t(p), int8_t(s), int8_t(t)};
}

std::string Show(const CollationElement& e) {
    return std::to_string(e.primary) + "." + std::to_string(e.secondary) + "." + std::to_string(e.tertiary);
}

// --- CollateChar ---------------------------------------------------------------

struct CollateCase {
    const char* name;
    uint8_t language;
    // c1 and c2 are the two units that follow ch, with 0 where the name has ended.
    char16_t ch, c1, c2;
    // Units taken up by the reading, from 1 to 3. A character without an entry still takes 1, so a
    // caller that advances by this count moves on.
    int consumed;
    CollationElement first;
    CollationElement second;  // primary 0: a single element
};

// The longest sequence wins, and it must start at the first unit: in Hungarian D, Z, S takes three
// units and D, Z, A takes two, but D, S, Z takes one, because D and S form no letter even though a
// Z follows. A surrogate pair has no entry and is stepped through one unit at a time.
TEST(CollateChar, TablesSequencesAndFallback) {
    const CollateCase cases[] = {
        {"digit", kNameLangEnglish, u'7', 0, 0, 1, E(1, 9, 1), {}},
        {"plain letter", kNameLangEnglish, u'q', 0, 0, 1, E(18, 1, 1), {}},
        {"no entry", kNameLangEnglish, u' ', u'A', u'B', 1, {}, {}},
        {"symbol no entry", kNameLangEnglish, 0x00D7, 0, 0, 1, {}, {}},
        {"surrogate no entry", kNameLangEnglish, 0xD83D, 0xDE00, 0, 1, {}, {}},
        {"default accent", kNameLangEnglish, 0x00E9, 0, 0, 1, E(6, 1, 3), {}},
        {"dotted capital I", kNameLangEnglish, 0x0130, 0, 0, 1, E(10, 1, 10), {}},
        {"comma-below s", kNameLangEnglish, 0x0219, 0, 0, 1, E(20, 1, 8), {}},
        {"cyrillic short i", kNameLangCyrillic, 0x0439, 0, 0, 1, E(36, 8, 1), {}},
        {"palochka lower", kNameLangCyrillic, 0x04CF, 0, 0, 1, E(36, 1, 7), {}},
        {"expansion AE", kNameLangEnglish, 0x00C6, u'B', 0, 1, E(2, 1, 1), E(6, 1, 1)},
        {"expansion sharp s", kNameLangGerman, 0x00DF, 0, 0, 1, E(20, 1, 1), E(20, 1, 1)},
        {"expansion oe lower", kNameLangFrench, 0x0153, 0, 0, 1, E(16, 1, 1), E(6, 1, 1)},
        {"Danish AE is a letter", kNameLangDanish, 0x00E6, 0, 0, 1, E(27, 2, 1), {}},
        {"Czech CH", kNameLangCzech, u'C', u'H', 0, 2, E(9, 2, 1), {}},
        {"Czech cH", kNameLangCzech, u'c', u'H', u'x', 2, E(9, 2, 1), {}},
        {"Czech C alone", kNameLangCzech, u'C', u'Z', 0, 1, E(4, 1, 1), {}},
        {"Czech C-caron", kNameLangCzech, 0x010D, 0, 0, 1, E(4, 5, 6), {}},
        {"Czech default letter", kNameLangCzech, 0x00E1, 0, 0, 1, E(2, 1, 3), {}},
        {"Slovak CH", kNameLangSlovak, u'c', u'h', 0, 2, E(9, 2, 1), {}},
        {"Slovak C-caron default", kNameLangSlovak, 0x010C, 0, 0, 1, E(4, 1, 6), {}},
        {"Hungarian DZS", kNameLangHungarian, u'd', u'z', u's', 3, E(5, 6, 1), {}},
        {"Hungarian DZ at end", kNameLangHungarian, u'D', u'Z', 0, 2, E(5, 4, 1), {}},
        {"Hungarian DZ then A", kNameLangHungarian, u'D', u'Z', u'A', 2, E(5, 4, 1), {}},
        {"Hungarian D then S", kNameLangHungarian, u'D', u'S', u'Z', 1, E(5, 1, 1), {}},
        {"Hungarian o-double-acute", kNameLangHungarian, 0x0151, 0, 0, 1, E(16, 3, 10), {}},
        {"Welsh NG", kNameLangWelsh, u'N', u'g', 0, 2, E(8, 2, 1), {}},
        {"Welsh LL", kNameLangWelsh, u'l', u'L', u'a', 2, E(13, 2, 1), {}},
        {"Spanish N-tilde", kNameLangSpanish, 0x00D1, 0, 0, 1, E(15, 2, 1), {}},
        {"Basque N-tilde", kNameLangBasque, 0x00F1, 0, 0, 1, E(15, 2, 1), {}},
        {"Catalan N-tilde default", kNameLangCatalan, 0x00D1, 0, 0, 1, E(15, 1, 2), {}},
        {"Swedish W", kNameLangSwedish, u'w', 0, 0, 1, E(23, 1, 2), {}},
        {"Estonian Z", kNameLangEstonian, u'Z', 0, 0, 1, E(20, 20, 1), {}},
        {"Lithuanian Y", kNameLangLithuanian, u'y', 0, 0, 1, E(10, 1, 25), {}},
        {"Romanian s-cedilla", kNameLangRomanian, 0x015E, 0, 0, 1, E(20, 7, 15), {}},
        {"language above the table", 200, 0x00D1, 0, 0, 1, E(15, 1, 2), {}},
        {"language above the table, no CH", 99, u'C', u'H', 0, 1, E(4, 1, 1), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CollationElements out;
        // The filler 99 stands in every element beforehand, so an element that CollateChar fails
        // to write cannot pass for the zero that ends a reading.
        out.fill(E(99, 99, 99));
        EXPECT_EQ(CollateChar(c.language, c.ch, c.c1, c.c2, out), c.consumed);
        EXPECT_EQ(Show(out[0]), Show(c.first));
        if (c.first.primary != 0) {
            EXPECT_EQ(Show(out[1]), Show(c.second));
        }
        // Even a two-element expansion such as AE ends in a zero primary at index 2, so a loop
        // over the elements can stop on the zero alone.
        EXPECT_EQ(out[2].primary, 0);
    }
}

// Upper and lower case weigh the same in every language: every code unit
// collates like its lower-case form (the dotted capital I aside, whose lower
// case is the plain i).
TEST(CollateChar, CaseFormsWeighTheSameInEveryLanguage) {
    for (int language = 0; language <= kNameLangCyrillic; ++language) {
        for (char32_t c = 1; c <= 0xFFFF; ++c) {
            if (c == 0x0130) continue;
            const char32_t lower = ToLowerCodePoint(c);
            if (lower == c) continue;
            CollationElements a{};
            CollationElements b{};
            CollateChar(uint8_t(language), char16_t(c), 0, 0, a);
            CollateChar(uint8_t(language), char16_t(lower), 0, 0, b);
            // Both elements take part, so that expanding letters such as Æ and æ are compared in
            // full. ASSERT stops at the first mismatch instead of reporting each code unit of each
            // language.
            ASSERT_EQ(Show(a[0]) + " " + Show(a[1]), Show(b[0]) + " " + Show(b[1]))
                << "language " << language << " U+" << std::hex << uint32_t(c);
        }
    }
}

// The default table covers exactly its letters: 10 digits, 52 ASCII letters,
// 199 further letters in both cases (5 of them without case) and 9 codes
// that expand.
TEST(CollateChar, DefaultTableHasExactlyItsEntries) {
    int withEntry = 0;
    for (char32_t c = 0; c <= 0xFFFF; ++c) {
        CollationElements out{};
        CollateChar(kNameLangEnglish, char16_t(c), 0, 0, out);
        // A nonzero test also lets a negative primary through, which the lower bound of 1 then
        // catches.
        if (out[0].primary != 0) {
            ++withEntry;
            EXPECT_GE(out[0].primary, 1);
            EXPECT_LE(out[0].primary, 54);
        }
    }
    // 199 letters in both cases give 398 codes, less 5 that have a single form, plus 10 digits, 52
    // ASCII letters and 9 expanding codes: 464 in all. A letter added to the default table must be
    // counted here.
    EXPECT_EQ(withEntry, 10 + 52 + 2 * 199 - 5 + 9);
}

// --- Levels ----------------------------------------------------------------------

struct LevelCase {
    std::u16string a;
    std::u16string b;
    uint8_t language;
    // Expected sign with letters alone, where primary and secondary both count: in Czech C is 4.1
    // and Č is 4.5, so CVIKOV comes before ČESKÁ although V follows E.
    int level1;
    // Expected sign once the tertiary weights count as well. ÅRHUS and AARHUS tie on letters in
    // Danish, then 27.4.1 against 27.4.2 gives -1.
    int level2;
    // Expected sign of the whole order, where length and then code units settle what the levels
    // leave tied. ABC against abc ties on length too, and 0x41 below 0x61 gives -1.
    int full;
};

// Skipped characters weigh nothing at either level but still count in the length: MAIN-STREET has
// 11 units and MAINSTREET 10, so the tie breaks to 1. An expansion ties the same way, with ÆBLE at
// 4 units before aeble at 5. Digits are compared one by one and not as a number, so 10 comes
// before 9.
TEST(CompareNamesAtLevel, LettersAccentsAndSkippedCharacters) {
    const LevelCase cases[] = {
        {u"ABC", u"abc", kNameLangEnglish, 0, 0, -1},
        {u"AB", u"Ab", kNameLangEnglish, 0, 0, -1},
        {u"MAIN-STREET", u"MAINSTREET", kNameLangEnglish, 0, 0, 1},
        {u"ÉCOLE", u"ECOLE", kNameLangEnglish, 0, 1, 1},
        {u"ECOLE", u"ÉCOLES", kNameLangEnglish, -1, -1, -1},
        {u"ABC.", u"ABC", kNameLangEnglish, 0, 0, 1},
        {u"", u"...", kNameLangEnglish, 0, 0, -1},
        {u"", u"A", kNameLangEnglish, -1, -1, -1},
        {u"A", u" - ", kNameLangEnglish, 1, 1, 1},
        {u"ÆBLE", u"aeble", kNameLangEnglish, 0, 0, -1},
        {u"STRAßE", u"STRASSE", kNameLangEnglish, 0, 0, -1},
        {u"HUSTOPEČE", u"CHODOV", kNameLangCzech, -1, -1, -1},
        {u"CVIKOV", u"ČESKÁ", kNameLangCzech, -1, -1, -1},
        {u"LYNN", u"LLAN", kNameLangWelsh, -1, -1, -1},
        {u"ZEALAND", u"AARHUS", kNameLangDanish, -1, -1, -1},
        {u"ÆRØ", u"AARHUS", kNameLangDanish, -1, -1, -1},
        {u"ÅRHUS", u"AARHUS", kNameLangDanish, 0, -1, -1},
        {u"10", u"9", kNameLangEnglish, -1, -1, -1},
        {u"ȘTEFAN", u"ŞTEFAN", kNameLangRomanian, 0, -1, -1},
        {std::u16string(u"a\0b", 3), u"ab", kNameLangEnglish, 0, 0, 1},  // a zero unit is skipped, not an end
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf8(c.a) + " | " + Utf8(c.b));
        EXPECT_EQ(Sign(CompareNamesAtLevel(c.a, c.language, c.b, c.language, kCollateLetters)), c.level1);
        EXPECT_EQ(Sign(CompareNamesAtLevel(c.a, c.language, c.b, c.language, kCollateAccents)), c.level2);
        EXPECT_EQ(Sign(CompareNames(c.a, c.language, c.b, c.language)), c.full);
        EXPECT_EQ(Sign(CompareNames(c.b, c.language, c.a, c.language)), -c.full);
    }
}

// A name's weights come from its own language alone, so names of different languages can be
// compared directly. CHODOV opens with 9.2 under Czech, past the 4.1 that opens CVIKOV under
// English.
TEST(CompareNames, EachNameUnderItsOwnLanguage) {
    // CH is a letter after H in Czech, C then H in English.
    EXPECT_GT(CompareNames(u"CHODOV", kNameLangCzech, u"CVIKOV", kNameLangEnglish), 0);
    EXPECT_LT(CompareNames(u"CHODOV", kNameLangEnglish, u"CVIKOV", kNameLangCzech), 0);
    // The same text under two languages whose weights agree is equal.
    EXPECT_EQ(CompareNames(u"BRNO", kNameLangCzech, u"BRNO", kNameLangEnglish), 0);
    EXPECT_EQ(CompareNames(u"abc", kNameLangEnglish, u"abc", kNameLangEnglish), 0);
}

// --- Orders per language ----------------------------------------------------------

struct OrderCase {
    const char* name;
    // Each language listed must give the very same order. The number 99 in the first case has no
    // letters of its own and falls back to the default weights.
    std::vector<uint8_t> languages;
    // Strictly ascending: no two neighbours may compare equal, since the sorting test expects a
    // minus sign between them and a single possible result.
    std::vector<std::u16string> sorted;
};

// A name added here must stand at its exact place, and its beginnings must also find it through
// MatchNamePrefix. Names that tie on letters and accents go by length, then by code units:
// MAINSTREET with 10 units comes before MAIN STREET with 11, and the space, 0x20, puts that one
// before MAIN-STREET, whose hyphen is 0x2D.
std::vector<OrderCase> OrderCases() {
    return {
        {"default: digits, accents tertiary, case last, punctuation skipped, shorter first",
         {kNameLangEnglish, kNameLangGerman, kNameLangFrench, 99},
         {u"10", u"9", u"AB", u"Ab", u"ABC", u"abc", u"ÆBLE", u"AEBLE", u"ARHUS", u"ÅRHUS", u"ČÁSLAV",
          u"ČESKÁ", u"CVIKOV", u"ECOLE", u"ÉCOLE", u"ECOLES", u"MAINSTREET", u"MAIN STREET",
          u"MAIN-STREET", u"MAINSTREETS", u"NADA", u"ÑANDÚ", u"NUBE", u"STRAßE", u"STRASSE",
          u"STRASSEN", u"ZOO"}},
        {"Czech: CH after H, C-caron after every C word",
         {kNameLangCzech},
         {u"CVIKOV", u"ČÁSLAV", u"ČESKÁ", u"HUSTOPEČE", u"CHODOV", u"CHRUDIM", u"Chrudim",
          u"IVANČICE", u"RUDNÁ", u"ŘÍČANY", u"SEDLEC", u"SVITAVY", u"ŠUMPERK", u"TÁBOR", u"ZNOJMO",
          u"ŽATEC"}},
        {"Slovak: CH after H, C-caron only an accent",
         {kNameLangSlovak},
         {u"ČADCA", u"CESTA", u"HRONEC", u"CHOPOK", u"ILAVA"}},
        {"Danish and Norwegian: AE, O-slash, A-ring and AA after Z",
         {kNameLangDanish, kNameLangNorwegian},
         {u"ANHOLT", u"ZEALAND", u"ÄNGELHOLM", u"ÆRØ", u"ØSTER", u"ÅBENRÅ", u"AARHUS", u"Aarhus"}},
        {"Swedish and Finnish: W with V, A-ring, A-umlaut, O-umlaut after Z",
         {kNameLangSwedish, kNameLangFinnish},
         {u"AXEL", u"UMEÅ", u"WALL", u"VASA", u"VÄXJÖ", u"YSTAD", u"ZETA", u"ÅSA", u"ÄLV", u"ÖREBRO"}},
        {"Hungarian: CS, DZ, DZS, GY, SZ, TY, ZS letters; O-umlaut, U-umlaut",
         {kNameLangHungarian},
         {u"CUKOR", u"CSALÁD", u"DOB", u"DZÉTA", u"DZSUNGEL", u"EGER", u"GULYÁS", u"GYŐR", u"HATVAN",
          u"OTTÓ", u"ÖRS", u"ŐZ", u"PÉCS", u"SOPRON", u"SZEGED", u"TATA", u"TYÚK", u"UDVAR", u"ÜRÖM",
          u"ZUGLÓ", u"ZSÁMBÉK"}},
        {"Spanish, Basque, Galician: N-tilde after N",
         {kNameLangSpanish, kNameLangBasque, kNameLangGalician},
         {u"NADA", u"NUBE", u"ÑANDÚ", u"OCHO"}},
        {"Polish: letters with marks after their base",
         {kNameLangPolish},
         {u"LEGNICA", u"LUBLIN", u"ŁAŃCUT", u"ŁÓDŹ", u"MALBORK", u"OPOLE", u"OSTRÓDA", u"ÓW", u"PŁOCK",
          u"SOPOT", u"SZCZECIN", u"ŚWIDNICA", u"TORUŃ", u"ZABRZE", u"ŹRÓDŁO", u"ŻAGAŃ"}},
        {"Welsh: CH, DD, FF, NG, LL, PH, TH letters",
         {kNameLangWelsh},
         {u"CYMRU", u"CHWILOG", u"DINAS", u"DDOL", u"FOEL", u"FFLINT", u"GWYN", u"NGHYMRU", u"HARLECH",
          u"LYNN", u"LLAN", u"MAEN", u"PWLL", u"PHIL", u"TYWYN", u"THOMAS"}},
        {"Estonian: S-caron, Z, Z-caron before T; O-tilde, A-, O-, U-umlaut after W",
         {kNameLangEstonian},
         {u"SAAR", u"ŠAHH", u"ZOO", u"ŽÜRII", u"TALLINN", u"VALGA", u"WALTER", u"ÕISU", u"ÄKSI",
          u"ÖÖBIK", u"ÜLENURME", u"XAVER", u"YLA"}},
        {"Lithuanian: Y with I, C-caron after C",
         {kNameLangLithuanian},
         {u"CIRKAS", u"ČIURLIONIS", u"IGNALINA", u"IKI", u"YLA", u"JONAVA"}},
        {"Latvian: K-cedilla, L-cedilla after their base",
         {kNameLangLatvian},
         {u"KULDĪGA", u"ĶEKAVA", u"LIEPĀJA", u"ĻAUDONA"}},
        {"Romanian: A-breve, A-circumflex, I-circumflex, S and T comma below",
         {kNameLangRomanian},
         {u"AVRIG", u"ĂLA", u"ÂNCA", u"BACĂU", u"IAȘI", u"ÎNALT", u"SUCEAVA", u"ȘTEFAN", u"ŞTEFAN",
          u"TULCEA", u"ȚĂNDĂREI"}},
        {"Slovenian: C-caron and C-acute one letter after C",
         {kNameLangSlovenian},
         {u"CELJE", u"ČAS", u"ĆEVAP", u"DOMŽALE"}},
        {"Cyrillic: Yo with Ye, Shcha after Sha",
         {kNameLangCyrillic},
         {u"Аня", u"Борис", u"Ґанок", u"Гора", u"Ёлка", u"Ель", u"Жук", u"Шуба", u"Щука", u"Юг",
          u"Яблоко"}},
    };
}

// Checks neighbours first, so that a wrong pair is named in the failure, and then whole sorts,
// which also compare names that stand far apart.
TEST(CompareNames, SortsEachLanguagesNamesInItsOrder) {
    for (const auto& c : OrderCases()) {
        for (uint8_t language : c.languages) {
            SCOPED_TRACE(std::string(c.name) + ", language " + std::to_string(language));
            for (size_t i = 0; i + 1 < c.sorted.size(); ++i) {
                EXPECT_LT(CompareNames(c.sorted[i], language, c.sorted[i + 1], language), 0)
                    << Utf8(c.sorted[i]) << " before " << Utf8(c.sorted[i + 1]);
            }
            const auto less = [language](const std::u16string& a, const std::u16string& b) {
                return CompareNames(a, language, b, language) < 0;
            };
            std::vector<std::u16string> names(c.sorted.rbegin(), c.sorted.rend());
            std::sort(names.begin(), names.end(), less);
            EXPECT_EQ(names, c.sorted);
            std::mt19937 rng(12345);
            for (int round = 0; round < 3; ++round) {
                std::shuffle(names.begin(), names.end(), rng);
                std::sort(names.begin(), names.end(), less);
                EXPECT_EQ(names, c.sorted);
            }
        }
    }
}

// A sort key must be a strict weak order even when names of different
// languages meet in one list.
TEST(CompareNames, AntisymmetricAndTransitiveOverAMixedList) {
    struct Named {
        std::u16string text;
        uint8_t language;
    };
    std::vector<Named> all;
    for (const auto& c : OrderCases()) {
        for (const auto& n : c.sorted) all.push_back({n, c.languages.front()});
    }
    // These texts read differently from one language to the next, weigh nothing, or tie until the
    // code units decide. Under five languages each, the ten texts add 50 entries.
    for (const char16_t* extra : {u"", u".-", u"ch", u"CH", u"aa", u"Aa", u"dzs", u"ß", u"SS", u"ss"}) {
        for (uint8_t language : {kNameLangEnglish, kNameLangCzech, kNameLangDanish, kNameLangHungarian, kNameLangWelsh}) {
            all.push_back({extra, language});
        }
    }
    const size_t n = all.size();
    // Row i, column j holds the sign of name i against name j, so the triple loop further down
    // only looks signs up and compares no names again.
    std::vector<int> cmp(n * n);
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = 0; j < n; ++j) {
            cmp[i * n + j] = Sign(CompareNames(all[i].text, all[i].language, all[j].text, all[j].language));
        }
    }
    for (size_t i = 0; i < n; ++i) {
        ASSERT_EQ(cmp[i * n + i], 0) << Utf8(all[i].text);
        for (size_t j = 0; j < n; ++j) {
            ASSERT_EQ(cmp[i * n + j], -cmp[j * n + i]) << Utf8(all[i].text) << " / " << Utf8(all[j].text);
            // Equal only for the same units.
            if (cmp[i * n + j] == 0) {
                // The reverse need not hold: ch opens with 9.2 in Czech and with 4.1 in English,
                // so the same text can compare unequal under two languages.
                ASSERT_EQ(all[i].text, all[j].text);
            }
        }
    }
    // Each chain a <= b <= c must give a <= c. Ties are let through as well as minus signs,
    // because a strict weak order also needs equivalence to carry over; std::sort has undefined
    // behaviour without it.
    for (size_t a = 0; a < n; ++a) {
        for (size_t b = 0; b < n; ++b) {
            if (cmp[a * n + b] > 0) continue;
            for (size_t c = 0; c < n; ++c) {
                if (cmp[b * n + c] > 0) continue;
                ASSERT_LE(cmp[a * n + c], 0)
                    << Utf8(all[a].text) << " <= " << Utf8(all[b].text) << " <= " << Utf8(all[c].text);
            }
        }
    }
}

// CompareNames walks both names once and reads most characters from a
// direct index; it must answer exactly what the order is defined as:
// letters, then accents, then the shorter name, then the code units.
int CompareNamesByDefinition(std::u16string_view a, uint8_t languageA, std::u16string_view b,
                             uint8_t languageB) {
    if (const int r = CompareNamesAtLevel(a, languageA, b, languageB, kCollateLetters)) return r;
    if (const int r = CompareNamesAtLevel(a, languageA, b, languageB, kCollateAccents)) return r;
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    for (size_t i = 0; i < a.size(); ++i) {
        // Returns the difference itself, widened to int so that it cannot wrap: A against a gives
        // 65 - 97 = -32. The test below compares this number and not just its sign, so
        // CompareNames has to return the same value.
        if (a[i] != b[i]) return int(a[i]) - int(b[i]);
    }
    return 0;
}

// Runs CompareNames against CompareNamesByDefinition over all ordered pairs. The generator makes
// 120 base names in 4 variants and 2 fixed names follow, so 482 names give 232324 pairs.
TEST(CompareNames, AnswersAsTheLevelsDefineOverGeneratedNames) {
    // Each family spells one letter (or run of letters) in ways that mostly
    // agree on the letter and differ in accent, case, a language's own
    // letters and sequences, so that many names tie on letters and the
    // accents, lengths or units decide. The last families have no entry, or
    // lie at the edge of the direct index.
    const std::vector<std::vector<std::u16string>> families = {
        {u"a", u"A", u"á", u"Ä", u"å", u"Å", u"ą", u"ă", u"â"},
        {u"aa", u"AA", u"Aa", u"å", u"ae", u"Æ", u"æ"},
        {u"c", u"C", u"č", u"Č", u"ç", u"ć", u"ch", u"CH", u"cH", u"čh", u"cs", u"CS"},
        {u"d", u"D", u"ď", u"đ", u"ð", u"dd", u"dz", u"DZS", u"dzs", u"dž"},
        {u"e", u"E", u"é", u"ě", u"ę", u"ė", u"Ё", u"ë"},
        {u"g", u"gy", u"GY", u"ģ", u"ng", u"NG"},
        {u"l", u"ll", u"LL", u"ł", u"ļ", u"ly", u"Ľ"},
        {u"n", u"ñ", u"Ñ", u"ń", u"ņ", u"ny", u"ŋ"},
        {u"o", u"ö", u"ő", u"ø", u"õ", u"ó", u"Œ", u"oe", u"Ö"},
        {u"s", u"S", u"š", u"ś", u"ş", u"ș", u"ß", u"ss", u"sz", u"ſ", u"SZ"},
        {u"t", u"ţ", u"ț", u"th", u"ty", u"TH", u"þ"},
        {u"u", u"ü", u"ű", u"ū", u"ů", u"Ü"},
        {u"w", u"W", u"v", u"y", u"Y", u"ý", u"i", u"ı", u"İ", u"î", u"ĳ"},
        {u"z", u"Z", u"ž", u"ź", u"ż", u"zs", u"ZS"},
        {u"1", u"10", u"9", u"0", u"01"},
        {u"щ", u"Щ", u"ш", u"й", u"Й", u"ӹ", u"Ӹ", u"ё"},
        {u"α", u"Ω", u"ή", u"Ά"},
        {u"\u04FF", u"\u0500", u"\u04F9", u"中", u"😀", u"×", u"\uFFFF"},
    };
    // Half of the eight entries are empty, so neighbouring spellings often touch and may form a
    // sequence across the join, such as d and then z in Hungarian. The zero unit needs the count
    // and character constructor, as a string made from a literal would end at it.
    const std::vector<std::u16string> separators = {u"", u"", u"", u"",
                                                    u" ", u"-", u".", std::u16string(1, u'\0')};
    const std::vector<uint8_t> languages = {
        0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 200};

    struct Named {
        std::u16string text;
        uint8_t language;
    };
    // The seed is fixed, so a failure can be repeated. The distribution is left to the standard
    // library, so another library may generate other names and other counts for the thresholds at
    // the end.
    std::mt19937 rng(20240601);
    const auto pick = [&rng](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
    std::vector<Named> names;
    for (int base = 0; base < 120; ++base) {
        // Variants of one name change a third of its spellings.
        std::vector<std::pair<size_t, size_t>> spellings(1 + pick(6));
        // f picks the family and m the spelling within it; f has to be drawn first, as it sets the
        // range for m.
        for (auto& [f, m] : spellings) {
            f = pick(families.size());
            m = pick(families[f].size());
        }
        const uint8_t baseLanguage = languages[pick(languages.size())];
        for (int variant = 0; variant < 4; ++variant) {
            Named n{u"", pick(2) == 0 ? baseLanguage : languages[pick(languages.size())]};
            for (const auto& [f, m] : spellings) {
                n.text += separators[pick(separators.size())];
                n.text += families[f][pick(3) == 0 ? pick(families[f].size()) : m];
            }
            names.push_back(std::move(n));
        }
    }
    names.push_back({u"", kNameLangEnglish});
    // Neither of these two names has any weight, so they tie at both levels and length, 0 against
    // 3, decides.
    names.push_back({u" .-", kNameLangCzech});

    // Pairs are counted in both orders, so a count above 200 means more than 100 distinct pairs.
    int decidedByAccents = 0;
    int decidedByUnits = 0;
    int mismatches = 0;
    for (const Named& a : names) {
        for (const Named& b : names) {
            const int want = CompareNamesByDefinition(a.text, a.language, b.text, b.language);
            const int got = CompareNames(a.text, a.language, b.text, b.language);
            // The increment runs on each difference, so the count stays complete while just the
            // first five are printed.
            if (got != want && ++mismatches <= 5) {
                ADD_FAILURE() << Utf8(a.text) << " (" << int(a.language) << ") vs " << Utf8(b.text) << " ("
                              << int(b.language) << "): " << got << ", want " << want;
            }
            // The address check leaves out a name met with itself, which would tie and swell the
            // second counter without testing anything. Separate names count even if they hold the
            // same text.
            if (&a != &b && CompareNamesAtLevel(a.text, a.language, b.text, b.language, kCollateLetters) == 0) {
                // The conditional picks which counter to increment. decidedByUnits also takes the
                // pairs that length decides.
                ++(CompareNamesAtLevel(a.text, a.language, b.text, b.language, kCollateAccents) != 0
                       ? decidedByAccents
                       : decidedByUnits);
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
    // The names do reach the accent level and the final tie-breaks.
    EXPECT_GT(decidedByAccents, 200);
    EXPECT_GT(decidedByUnits, 200);
}

// --- Typed text: ways, prefix match, search keys ---------------------------------

// The ways as "p.s.t·p.s.t(consumed)" joined by "; ", consumed shown when not 1.
std::string ShowWays(uint8_t language, std::u16string_view typed) {
    // Missing followers are passed as 0. typed itself must hold at least one unit, because
    // typed[0] is read without a check.
    const char16_t c1 = typed.size() > 1 ? typed[1] : 0;
    const char16_t c2 = typed.size() > 2 ? typed[2] : 0;
    MatchWays ways;
    MatchWayLengths lengths;
    const int n = GetMatchAlternatives(language, typed[0], c1, c2, ways, lengths);
    std::string out;
    for (int i = 0; i < n; ++i) {
        if (i > 0) out += "; ";
        const MatchWay& way = ways[size_t(i)];
        for (size_t e = 0; e < way.size() && way[e].primary != 0; ++e) {
            if (e > 0) out += "·";
            out += Show(way[e]);
        }
        // A skipped character still has one way, whose first primary is 0; it is shown as none so
        // that it differs from no ways at all.
        if (way[0].primary == 0) out += "none";
        if (lengths[size_t(i)] != 1) {
            out += '(';
            out += std::to_string(lengths[size_t(i)]);
            out += ')';
        }
    }
    return out;
}

// The order of the ways counts. A plain letter such as C has tertiary 0 here where CollateChar
// gives 1, which leaves the accent open, while É keeps its 3. What follows narrows the ways:
// Hungarian DZ at the end of the text may still grow into DZS and lists 5.6.0, but DZA drops it.
// Under Danish, AE can also be read as the one letter 27.2.0, with both units taken up.
TEST(GetMatchAlternatives, OwnReadingThenTheLanguagesWaysInContext) {
    const struct {
        uint8_t language;
        std::u16string typed;  // the character and what follows it
        const char* ways;
    } cases[] = {
        {kNameLangEnglish, u"C", "4.1.0"},
        {kNameLangEnglish, u"cH", "4.1.0"},
        {kNameLangEnglish, u"É", "6.1.3"},
        {kNameLangEnglish, u"Æ", "2.1.1·6.1.1"},
        {kNameLangEnglish, u" A", "none"},
        {kNameLangCzech, u"C", "4.1.0; 9.2.0; 4.5.0"},
        {kNameLangCzech, u"cH", "9.2.1(2); 4.1.0·9.1.0(2); 4.5.0·9.1.0(2); 4.5.0"},
        {kNameLangCzech, u"Ca", "4.1.0; 4.5.0"},
        {kNameLangCzech, u"C.", "4.1.0; 4.5.0"},
        {kNameLangCzech, u"Č", "4.5.6"},
        {kNameLangCzech, u"r", "19.1.0; 19.3.0"},
        {kNameLangDanish, u"A", "2.1.0; 27.2.1; 27.2.2; 27.4.1"},
        {kNameLangNorwegian, u"aA", "27.4.2(2); 2.1.0·2.1.0(2); 27.2.2; 27.4.1"},
        {kNameLangDanish, u"AE", "2.1.0; 27.2.0(2); 27.2.2; 27.4.1"},
        {kNameLangDanish, u"AB", "2.1.0; 27.2.2; 27.4.1"},
        {kNameLangDanish, u"U", "22.1.0; 26.1.4"},
        {kNameLangSwedish, u"A", "2.1.0; 27.5.0; 27.4.0"},
        {kNameLangSwedish, u"W", "23.1.2"},
        {kNameLangHungarian, u"D", "5.1.0; 5.4.0; 5.6.0"},
        {kNameLangHungarian, u"dzs",
         "5.6.1(3); 5.4.0·20.1.0(3); 5.1.0·27.8.0(3); 5.1.0·27.1.0·20.1.0(3); 5.1.0·27.1.0(2)"},
        {kNameLangHungarian, u"DZ", "5.4.1(2); 5.6.0(2); 5.1.0·27.1.0(2)"},
        {kNameLangHungarian, u"DZA", "5.4.1(2); 5.1.0·27.1.0(2)"},
        {kNameLangHungarian, u"DA", "5.1.0"},
        {kNameLangHungarian, u"CS", "4.3.1(2); 4.1.0·20.1.0(2)"},
        {kNameLangHungarian, u"CA", "4.1.0"},
        {kNameLangSlovak, u"C", "4.1.0; 9.2.0"},
        {kNameLangSlovak, u"CH", "9.2.1(2); 4.1.0·9.1.0(2)"},
        {kNameLangWelsh, u"L", "13.1.0; 13.2.1"},
        {kNameLangWelsh, u"LL", "13.2.1(2); 13.1.0·13.1.0(2)"},
        {kNameLangWelsh, u"NG", "8.2.1(2); 15.1.0·8.1.0(2)"},
        {kNameLangWelsh, u"LA", "13.1.0"},
        {kNameLangSpanish, u"n", "15.1.0; 15.2.0"},
        {kNameLangPolish, u"Z", "27.1.0; 27.9.0; 27.10.0"},
        {kNameLangEstonian, u"O", "16.1.0; 24.10.0; 24.12.0"},
        {kNameLangEstonian, u"Z", "20.20.0; 27.1.0; 20.21.0"},
        {kNameLangEstonian, u"W", "23.1.2; 24.1.0"},
        {kNameLangLithuanian, u"Y", "10.1.25; 26.1.0"},
        {kNameLangRomanian, u"a", "2.1.0; 2.2.0; 2.3.0"},
        {kNameLangCyrillic, u"Ш", "51.1.0"},
        {99, u"C", "4.1.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("language " + std::to_string(c.language) + " typed " + Utf8(c.typed));
        EXPECT_EQ(ShowWays(c.language, c.typed), c.ways);
    }
}

// Whatever the language and what follows: 1 to 5 ways, each ended by a
// zero primary, none consuming characters that are not there, and a letter
// read alike in either case.
TEST(GetMatchAlternatives, WaysAreBoundedAndCaseBlind) {
    const char16_t next[] = {0, u'.', u'A', u'a', u'E', u'H', u'h', u'S', u's', u'Y',
                             u'Z', u'z', u'L', u'D', u'F', u'G', u'R'};
    for (int language = 0; language <= 30; ++language) {
        for (char16_t upper = u'A'; upper <= u'Z'; ++upper) {
            for (char16_t c1 : next) {
                for (char16_t c2 : next) {
                    // 0 marks the end of the typed text, so nothing can follow it.
                    if (c1 == 0 && c2 != 0) continue;
                    MatchWays ways;
                    MatchWayLengths lengths;
                    // Fills each way with nonzero primaries, so that the zero checked below must
                    // come from the call.
                    for (MatchWay& w : ways) w.fill(E(99, 99, 99));
                    const int n = GetMatchAlternatives(uint8_t(language), upper, c1, c2, ways, lengths);
                    ASSERT_GE(n, 1);
                    ASSERT_LE(n, kMaxMatchWays);
                    // The typed character plus the followers that exist, 1 to 3. A way may stand
                    // for a longer letter than was typed, as 5.6.0 does for a lone Hungarian D,
                    // but its length still counts typed units only.
                    const int available = 1 + (c1 != 0) + (c2 != 0);
                    for (int i = 0; i < n; ++i) {
                        // A zero at index 3 leaves room for three elements, which dzs read letter
                        // by letter uses up: 5.1.0, 27.1.0, 20.1.0.
                        ASSERT_EQ(ways[size_t(i)][3].primary, 0);
                        ASSERT_GE(lengths[size_t(i)], 1);
                        ASSERT_LE(lengths[size_t(i)], available)
                            << "language " << language << " " << char(upper) << char(c1) << char(c2);
                    }
                    const char16_t lower = char16_t(upper + 0x20);
                    // The arrays have no terminator and may hold zeros, so the views below give
                    // the length 3 themselves. ShowWays treats a zero unit like a missing one, so
                    // the padding changes nothing.
                    const char16_t typed[] = {upper, c1, c2};
                    const char16_t typedLower[] = {lower, c1, c2};
                    ASSERT_EQ(ShowWays(uint8_t(language), std::u16string_view(typed, 3)),
                              ShowWays(uint8_t(language), std::u16string_view(typedLower, 3)));
                }
            }
        }
    }
}

// The sign tells where the typed text lies against the beginning of the name: B before CAT gives
// -1, D after it gives 1. Typed letters left over when the name has run out give 1, as MAINS
// against MAIN, while text without weights matches. A lone Danish A offers 27.4.1 but not the
// 27.4.2 of the AA letter, so it misses AARHUS.
TEST(MatchNamePrefix, TypedTextAgainstTheBeginningOfAName) {
    const struct {
        std::u16string typed;
        std::u16string name;
        uint8_t language;
        int sign;  // 0: a match
    } cases[] = {
        {u"C", u"CHRUDIM", kNameLangCzech, 0},
        {u"C", u"ČÁSLAV", kNameLangCzech, 0},
        {u"CH", u"CHRUDIM", kNameLangCzech, 0},
        {u"CH", u"CVIKOV", kNameLangCzech, 1},
        {u"Č", u"CVIKOV", kNameLangCzech, 1},
        {u"C", u"ČÁSLAV", kNameLangEnglish, 0},
        {u"C", u"CHRUDIM", kNameLangEnglish, 0},
        {u"E", u"ÉCOLE", kNameLangEnglish, 0},
        {u"ecol", u"ÉCOLE", kNameLangEnglish, 0},
        {u"É", u"ECOLE", kNameLangEnglish, 1},  // a typed accent must be there
        {u"A", u"ÅRHUS", kNameLangDanish, 0},
        {u"A", u"AARHUS", kNameLangDanish, -1},  // no way of a lone A reads the AA letter
        {u"AA", u"AARHUS", kNameLangDanish, 0},
        {u"aa", u"Aarhus", kNameLangNorwegian, 0},
        {u"AE", u"ÆRØ", kNameLangDanish, 0},
        {u"A", u"ANHOLT", kNameLangDanish, 0},
        {u"L", u"LLAN", kNameLangWelsh, 0},
        {u"LL", u"LLAN", kNameLangWelsh, 0},
        {u"LLA", u"LLAN", kNameLangWelsh, 0},
        {u"LA", u"LLAN", kNameLangWelsh, -1},
        {u"MAIN.", u"MAIN STREET", kNameLangEnglish, 0},
        {u"MAINS", u"MAIN STREET", kNameLangEnglish, 0},
        {u"MAINS", u"MAIN", kNameLangEnglish, 1},
        {u"MAIN", u"MAIN", kNameLangEnglish, 0},
        {u"", u"MAIN", kNameLangEnglish, 0},
        {u".-", u"MAIN", kNameLangEnglish, 0},
        {u"A", u"", kNameLangEnglish, 1},
        {u"B", u"CAT", kNameLangEnglish, -1},
        {u"D", u"CAT", kNameLangEnglish, 1},
        {u"D", u"DZSUNGEL", kNameLangHungarian, 0},
        {u"DZ", u"DZSUNGEL", kNameLangHungarian, 0},
        {u"DZS", u"DZSUNGEL", kNameLangHungarian, 0},
        {u"dzsu", u"DZSUNGEL", kNameLangHungarian, 0},
        {u"DZ", u"DZÉTA", kNameLangHungarian, 0},
        {u"DZS", u"DZÉTA", kNameLangHungarian, 1},
        {u"D", u"DOB", kNameLangHungarian, 0},
        {u"DS", u"DZSUNGEL", kNameLangHungarian, -1},
        {u"C", u"CSALÁD", kNameLangHungarian, 0},
        {u"CS", u"CUKOR", kNameLangHungarian, 1},  // read as the letter CS, after C
        {u"Z", u"ZABRZE", kNameLangPolish, 0},
        {u"Z", u"ŹRÓDŁO", kNameLangPolish, 0},
        {u"z", u"ŻAGAŃ", kNameLangPolish, 0},
        {u"Z", u"ŹRÓDŁO", kNameLangEnglish, 0},
        {u"O", u"OTEPÄÄ", kNameLangEstonian, 0},
        {u"O", u"ÕISU", kNameLangEstonian, 0},
        {u"o", u"ÖÖBIK", kNameLangEstonian, 0},
        {u"O", u"ÄKSI", kNameLangEstonian, 1},  // read as Ö, after Ä
        {u"Z", u"ZOO", kNameLangEstonian, 0},
        {u"Z", u"ŽÜRII", kNameLangEstonian, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("language " + std::to_string(c.language) + ": " + Utf8(c.typed) + " | " + Utf8(c.name));
        EXPECT_EQ(Sign(MatchNamePrefix(c.typed, c.name, c.language)), c.sign);
    }
}

// Whatever the driver has typed of a name so far finds it, even when the
// text stops inside one of the language's digraphs. The one exception is
// the Danish and Norwegian AA: a lone A does not read as that letter.
TEST(MatchNamePrefix, EveryBeginningOfANameFindsIt) {
    for (const auto& c : OrderCases()) {
        for (uint8_t language : c.languages) {
            const bool aaLetter = language == kNameLangDanish || language == kNameLangNorwegian;
            for (const auto& name : c.sorted) {
                for (size_t n = 1; n <= name.size(); ++n) {
                    const auto isA = [](char16_t ch) { return ch == u'A' || ch == u'a'; };
                    // Skips just the beginning that stops between two As: for AARHUS that is n =
                    // 1, while n = 2 is tested.
                    if (aaLetter && n < name.size() && isA(name[n - 1]) && isA(name[n])) continue;
                    const std::u16string typed = name.substr(0, n);
                    EXPECT_EQ(MatchNamePrefix(typed, name, language), 0)
                        << "language " << int(language) << ": " << Utf8(typed) << " | " << Utf8(name);
                }
                // One letter past the end must give a plus sign, as the name has run out while
                // typed text remains.
                EXPECT_GT(MatchNamePrefix(name + u"Q", name, language), 0) << Utf8(name);
            }
        }
    }
}

// Keeps only as many bytes as GetSearchKeys says it wrote, and turns them into ints to match the
// expected lists.
std::vector<int> Keys(std::u16string_view typed, size_t room = 28) {
    std::vector<uint8_t> out(room);
    const size_t n = GetSearchKeys(typed, out);
    return std::vector<int>(out.begin(), out.begin() + std::ptrdiff_t(n));
}

// Skipped characters in front are passed over and the letters after the first add no keys here, so
// A, aarhus and an A behind a space and a dot all give the same list. Text without a letter or
// digit gives none. Keys ascend by primary, flag aside.
TEST(GetSearchKeys, PrimariesOfTheFirstLetterInAnyLanguage) {
    // The flag is joined to the primary by OR. In these cases it marks a primary that the typed
    // character reaches only with a secondary other than 1: C has the plain reading 4.1.0, so 4 is
    // unmarked, while 9 comes from the Czech CH at 9.2.0.
    const int own = kSearchKeyOwnLetter;
    const struct {
        std::u16string typed;
        std::vector<int> keys;
    } cases[] = {
        {u"A", {2, 24 | own, 27 | own}},
        {u"aarhus", {2, 24 | own, 27 | own}},
        {u" .A", {2, 24 | own, 27 | own}},
        {u"1", {1 | own}},
        {u"", {}},
        {u".-", {}},
        {u"C", {4, 9 | own}},
        {u"Z", {20 | own, 27}},  // Estonian Z sorts with S; Z itself is plain elsewhere
        {u"W", {23, 24}},
        {u"Å", {2, 27 | own}},
        {u"Ш", {51}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf8(c.typed));
        EXPECT_EQ(Keys(c.typed), c.keys);
    }
}

// The keys never run past the room given; what fits are the smallest keys,
// each with the flag it has when all of them fit.
TEST(GetSearchKeys, WritesNoMoreThanTheRoomGiven) {
    const int own = kSearchKeyOwnLetter;
    // A has three keys, so the rooms 0 to 3 run from nothing at all to an exact fit, and the count
    // must equal the room each time.
    for (size_t room = 0; room <= 3; ++room) {
        SCOPED_TRACE("room " + std::to_string(room));
        std::array<uint8_t, 8> buffer;
        // The buffer is longer than any room tried, so a write past the span lands in filled bytes
        // that the last loop checks.
        buffer.fill(0xEE);
        const size_t n = GetSearchKeys(u"A", std::span<uint8_t>(buffer.data(), room));
        ASSERT_EQ(n, room);
        const std::vector<int> all = {2, 24 | own, 27 | own};
        for (size_t i = 0; i < room; ++i) EXPECT_EQ(buffer[i], all[i]);
        for (size_t i = room; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], 0xEE) << "written past the room at " << i;
    }
    // With room for one key, 20 stays with its flag and 27 is dropped, though 27 is the plain Z
    // outside Estonian.
    EXPECT_EQ(Keys(u"Z", 1), (std::vector<int>{20 | own}));
}

}  // namespace
}  // namespace nav
