// The fold table: texts to their base letters.
#include <gtest/gtest.h>

#include "nav/search/fold.h"

namespace nav::search {
namespace {

// One character can give two letters, as ß gives SS, so the buffer has twice the text's length and
// is then cut to the length FoldText returns. "Straße" gets 12 units and keeps 7.
std::u16string Fold(std::u16string_view text) {
    std::u16string out(text.size() * 2, u'\0');
    out.resize(FoldText(text, out.data()));
    return out;
}

// Characters without a base letter, such as spaces, dots and apostrophes, drop out without leaving
// a gap. Cyrillic letters go to the Latin letters they look like, not the ones they sound like,
// hence MOCKBA.
TEST(Fold, Texts) {
    struct Row {
        std::u16string in;
        std::u16string out;
    } rows[] = {
        {u"Straße", u"STRASSE"},
        {u"STRAßE", u"STRASSE"},
        {u"St. Pölten", u"STPOLTEN"},
        {u"12a", u"12A"},
        {u"d'Arc", u"DARC"},
        {u"\u041C\u041E\u0421\u041A\u0412\u0410", u"MOCKBA"},
        {u"\u038F", u"\u03A9"},
        {u"\u03C9", u"\u03A9"},
        {u"\u0492\u0404", u""},
        {u"Æsir ĳssel Œuvre", u"AESIRIJSSELOEUVRE"},
        {u"Łódź Ħal Ŧ ſ ı ĸ", u"LODZHALTSIK"},
        {u"\u0218\u021B", u"ST"},
        {u"àÁâÃäÅ çÇ ðÞþ ÿ", u"AAAAAACCDTTY"},
        {u"[\\]^_`{}", u""},
        {u"×÷", u""},
    };
    for (const Row& r : rows) EXPECT_EQ(Fold(r.in), r.out);
}

TEST(Fold, CharactersOutsideTheRanges) {
    char16_t letters[2];
    // Starts at a value no call should leave behind, so the check for 0 proves that a refused
    // character still sets the count.
    int count = 7;
    EXPECT_FALSE(FoldChar(u'€', letters, &count));
    EXPECT_EQ(count, 0);
    EXPECT_FALSE(FoldChar(u' ', letters, &count));
    EXPECT_TRUE(FoldChar(u'\u0410', letters, &count));
    EXPECT_EQ(count, 1);
    EXPECT_EQ(letters[0], u'A');
    // True with a count of 0 differs from false: the character is inside a range but folds to
    // nothing, so callers must look at the count too.
    EXPECT_TRUE(FoldChar(u'\u04F9', letters, &count));  // range 7: no letters
    EXPECT_EQ(count, 0);
}

TEST(Fold, SearchLetters) {
    struct Row {
        char16_t c;
        bool letter;
    } rows[] = {
        {u'0', true},       {u'9', true},       {u'a', true},       {u'Z', true},       {u'\u00C6', true},
        {u'\u0386', true}, {u'\u0410', true}, {u' ', false},      {u'-', false},      {u'\'', false},
        {u'(', false},      {u'.', false},      {u'_', false},      {u'\u00D7', false}, {u'\u0404', false},
        {u'\u0492', false}, {u'\u0387', false}, {u'\u20AC', false}, {u'\u0180', false}, {u'\u04FA', false},
    };
    for (const Row& r : rows) EXPECT_EQ(IsSearchLetter(r.c), r.letter) << static_cast<int>(r.c);
}

TEST(Fold, EntriesKeepTheCharacterAndSkipNonLetters) {
    FoldEntry out[16];
    ASSERT_EQ(FoldToEntries(u"d'Aß 1-\u0492", out), 4u);
    const FoldEntry want[] = {
        {u'd', 1, {u'D', 0}}, {u'A', 1, {u'A', 0}}, {u'ß', 2, {u'S', u'S'}},
        {u'1', 1, {u'1', 0}},
    };
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(out[k].ch, want[k].ch) << k;
        EXPECT_EQ(out[k].count, want[k].count) << k;
        EXPECT_EQ(out[k].letters[0], want[k].letters[0]) << k;
        // An entry with one letter must have 0 in its second place, not a leftover value.
        EXPECT_EQ(out[k].letters[1], want[k].letters[1]) << k;
    }
    // The room given bounds the entries.
    EXPECT_EQ(FoldToEntries(u"Straße", std::span<FoldEntry>(out, 3)), 3u);
    // The entry keeps the character as written, here a small r, while its letters hold the folded
    // form.
    EXPECT_EQ(out[2].ch, u'r');
}

TEST(Fold, Comparisons) {
    // Exactly as many letters as a comparison looks at. With one taken off by substr(1), the next
    // letter is the 128th and still counts; ß there adds only its first S, so it equals "sx".
    const std::u16string a128(128, u'a');
    struct Row {
        std::u16string a;
        std::u16string b;
        int folded;  // CompareFolded(a, b)
        // Gives 0 when a, once folded, is a prefix of b: "Ber" matches "Berlin", but "Berlin"
        // against "Ber" gives 1.
        int prefix;  // CompareFoldedPrefix(a, b)
    } rows[] = {
        {u"Straße", u"STRASSE", 0, 0},
        {u"Strasse", u"STRAßE", 0, 0},
        {u"St. Pölten", u"STPOLTEN", 0, 0},
        {u"12a", u"12 A", 0, 0},
        {u"d'Arc", u"DARC", 0, 0},
        {u"\u041C\u041E\u0421\u041A\u0412\u0410", u"MOCKBA", 0, 0},
        {u"\u038F", u"\u03A9", 0, 0},
        {u"\u0492\u0404", u"", 0, 0},
        {u"Ber", u"Berlin", -1, 0},
        {u"Berlin", u"Ber", 1, 1},
        {u"", u"A", -1, 0},
        {u"Bern", u"Berlin", 1, 1},
        {u"Berlin", u"Bern", -1, -1},
        // Letters compare as unsigned units: Greek after Latin, Cyrillic after Greek.
        {u"\u03A9", u"Z", 1, 1},
        {u"\u0411", u"\u03A9", 1, 1},
        {u"9", u"A", -1, -1},
        // Only the first 128 folded letters count.
        {a128 + u"b", a128 + u"c", 0, 0},
        {a128 + u"b", a128, 0, 0},
        {a128.substr(1) + u"b", a128.substr(1) + u"c", -1, -1},
        {a128.substr(1) + u"ß", a128.substr(1) + u"sx", 0, 0},
        {a128.substr(1) + u"b", a128, 1, 1},
    };
    for (const Row& r : rows) {
        // The lengths are printed because the rows around the 128 letter limit differ mainly
        // there.
        EXPECT_EQ(CompareFolded(r.a, r.b), r.folded) << r.a.size() << " " << r.b.size();
        EXPECT_EQ(CompareFoldedPrefix(r.a, r.b), r.prefix) << r.a.size() << " " << r.b.size();
    }
}

}  // namespace
}  // namespace nav::search
