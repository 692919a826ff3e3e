#include "nav/text/collation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "compare_sign.h"
#include "nav/text/text.h"

namespace nav {
namespace {

using test::Sign;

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
    char16_t ch, c1, c2;
    int consumed;
    CollationElement first;
    CollationElement second;  // primary 0: a single element
};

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
        out.fill(E(99, 99, 99));
        EXPECT_EQ(CollateChar(c.language, c.ch, c.c1, c.c2, out), c.consumed);
        EXPECT_EQ(Show(out[0]), Show(c.first));
        if (c.first.primary != 0) {
            EXPECT_EQ(Show(out[1]), Show(c.second));
        }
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
        if (out[0].primary != 0) {
            ++withEntry;
            EXPECT_GE(out[0].primary, 1);
            EXPECT_LE(out[0].primary, 54);
        }
    }
    EXPECT_EQ(withEntry, 10 + 52 + 2 * 199 - 5 + 9);
}

// --- Levels ----------------------------------------------------------------------

struct LevelCase {
    std::u16string a;
    std::u16string b;
    uint8_t language;
    int level1;
    int level2;
    int full;
};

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
    std::vector<uint8_t> languages;
    std::vector<std::u16string> sorted;
};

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
    for (const char16_t* extra : {u"", u".-", u"ch", u"CH", u"aa", u"Aa", u"dzs", u"ß", u"SS", u"ss"}) {
        for (uint8_t language : {kNameLangEnglish, kNameLangCzech, kNameLangDanish, kNameLangHungarian, kNameLangWelsh}) {
            all.push_back({extra, language});
        }
    }
    const size_t n = all.size();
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
                ASSERT_EQ(all[i].text, all[j].text);
            }
        }
    }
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

}  // namespace
}  // namespace nav
