// The fold table: texts to their base letters.
#include <gtest/gtest.h>

#include "nav/search/fold.h"

namespace nav::search {
namespace {

std::u16string Fold(std::u16string_view text) {
    std::u16string out(text.size() * 2, u'\0');
    out.resize(FoldText(text, out.data()));
    return out;
}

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
    int count = 7;
    EXPECT_FALSE(FoldChar(u'€', letters, &count));
    EXPECT_EQ(count, 0);
    EXPECT_FALSE(FoldChar(u' ', letters, &count));
    EXPECT_TRUE(FoldChar(u'\u0410', letters, &count));
    EXPECT_EQ(count, 1);
    EXPECT_EQ(letters[0], u'A');
    EXPECT_TRUE(FoldChar(u'\u04F9', letters, &count));  // range 7: no letters
    EXPECT_EQ(count, 0);
}

}  // namespace
}  // namespace nav::search
