// Highlighting what the user typed in result rows.
#include "nav/search/highlight.h"

#include <gtest/gtest.h>

#include <string>

namespace nav::search {
namespace {

// One character per name position: '^' marked, '.' not.
std::string Marks(std::u16string_view typed, std::u16string_view name) {
    BitSet set;
    HighlightTypedText(typed, name, &set);
    std::string marks;
    for (size_t p = 0; p < name.size(); ++p) marks += set.Test(static_cast<uint32_t>(p)) ? '^' : '.';
    return marks;
}

TEST(Highlight, Rows) {
    struct Row {
        std::u16string typed;
        std::u16string name;
        std::string marks;
    } rows[] = {
        {u"MAIN ST", u"Main Street", "^^^^.^^...."},
        {u"MAINST", u"Main Street", "^^^^.^^...."},
        // The whole text fails; each word is found on its own.
        {u"ST MAIN", u"Main Street", "^^^^.^^...."},
        {u"EE", u"Street", "...^^."},
        {u"SS", u"Straße", "....^."},
        {u"strasse", u"Straße", "^^^^^^"},
        // The scan never moves back: the run starting at the second A fails
        // at the third, which restarts the typed text but not the first.
        {u"AAB", u"AAAB", "...."},
        // A later word may not reuse what an earlier one took.
        {u"O O", u"Oslo", "^..^"},
        {u"ST ST", u"Main Street St", ".....^^.....^^"},
        {u"   ", u"Main", "...."},
        {u"-", u"Main", "...."},
        {u"", u"Main", "...."},
        // An entry is marked only when all its letters are matched.
        {u"A", u"\u00C6", "."},
        {u"AE", u"\u00C6", "^"},
        {u"X", u"Main", "...."},
        // Punctuation and spaces of the name are skipped and never marked.
        {u"STP", u"St. Pölten", "^^..^....."},
        {u"pol", u"St. Pölten", "....^^^..."},
        {u"d arc", u"d'Arc", "^.^^^"},
        {u"MOCKBA", u"\u041C\u043E\u0441\u043A\u0432\u0430", "^^^^^^"},
        {u"12a", u"Hauptstraße 12 a", "............^^.^"},
        // The letters stand for a word's beginning when one begins with
        // them, else for the first run anywhere.
        {u"L", u"Mill Lane", ".....^..."},
        {u"la", u"Mill Lane", ".....^^.."},
        {u"ILL", u"Mill Lane", ".^^^....."},
        {u"MERITX", u"Avinguda Meritxell", ".........^^^^^^..."},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(Marks(r.typed, r.name), r.marks) << std::string(r.typed.begin(), r.typed.end());
    }
}

// A typed double letter (ß, Æ, Œ) that spans two name letters marks both.
TEST(Highlight, TypedDoubleLetterSpansTwoNameLetters) {
    EXPECT_EQ(Marks(u"Straße", u"Strasse"), "^^^^^^^");
    EXPECT_EQ(Marks(u"\u0152uvre", u"Oeuvre"), "^^^^^^");
    EXPECT_EQ(Marks(u"\u00C6", u"Aerø"), "^^..");
}

// A typed letter that matches only the first half of a name's double letter
// must not retry that letter for ever.
TEST(Highlight, FailureInsideADoubleLetterMovesOn) {
    EXPECT_EQ(Marks(u"SA", u"Straße"), "......");
    EXPECT_EQ(Marks(u"AB", u"\u00C6"), ".");
    EXPECT_EQ(Marks(u"OX", u"\u0152\u0152 ox"), "...^^");
}

TEST(Highlight, RangeFollowsTheName) {
    BitSet set;
    HighlightTypedText(u"main", u"Main Street", &set);
    HighlightTypedText(u"x", u"Oslo", &set);  // a reused set is cleared
    ASSERT_TRUE(set.HasRange());
    EXPECT_EQ(set.Low(), 0u);
    EXPECT_EQ(set.High(), 3u);
    for (uint32_t p = 0; p < 4; ++p) EXPECT_FALSE(set.Test(p));

    HighlightTypedText(u"main", u"", &set);
    EXPECT_FALSE(set.HasRange());
}

// Letters of the name beyond the 128th are never matched.
TEST(Highlight, OnlyTheFirst128NameLettersTakePart) {
    const std::u16string name = std::u16string(127, u'x') + u" yz";
    std::string want(128, '.');
    want += "^.";
    EXPECT_EQ(Marks(u"yz", name), std::string(130, '.'));
    EXPECT_EQ(Marks(u"y", name), want);
}

TEST(Highlight, MatchFoldedRunAddsTheRun) {
    FoldEntry entries[kHighlightEntries];
    const size_t n = FoldToEntries(u"Oslo", entries);
    const std::span<const FoldEntry> name(entries, n);
    BitSet matched;
    matched.SetRange(0, static_cast<uint32_t>(n - 1));
    EXPECT_TRUE(MatchFoldedRun(u"o", name, &matched, false));
    EXPECT_TRUE(matched.Test(0));
    EXPECT_TRUE(MatchFoldedRun(u"o", name, &matched, true));
    EXPECT_TRUE(matched.Test(3));
    // Both O are taken now.
    EXPECT_FALSE(MatchFoldedRun(u"o", name, &matched, true));
    EXPECT_TRUE(MatchFoldedRun(u" ", name, &matched, true));
    EXPECT_FALSE(MatchFoldedRun(u"osx", name, &matched, false));
    EXPECT_FALSE(matched.Test(1));
}

}  // namespace
}  // namespace nav::search
