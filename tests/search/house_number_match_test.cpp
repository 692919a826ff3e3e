// A typed house number against one range of a link side: whether it is a
// number of the range in the range's form, its position from the range's
// first end, whether it is an end number (distance 0), and in the nearest
// mode the closest number of the range as the driver reads it.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "nav/cardbuilder/street_table_writer.h"
#include "nav/search/code_page.h"
#include "nav/search/house_number_table.h"
#include "nav/search/house_numbers.h"
#include "nav/test/text_card.h"

namespace nav::search {
namespace {

using MatchRange = HouseNumberRange;

// The expected distance when the typed number is not written as an end of the range, and also when
// it doesn't match at all. It must stay apart from 0, which means an end was hit.
constexpr int32_t kOff = kNotAtEnd;
// The distance expected when the nearest number lies further below the typed one than 32 bits can
// tell: it is held at this limit instead of wrapping.
constexpr int32_t kMin32 = std::numeric_limits<int32_t>::min();

// Five numbers belong to the range: 1, 3, 5, 7 and 9. The position is (index + 1) x 100 / (count +
// 1) in whole numbers, so they sit at 16, 33, 50, 66 and 83 and a plain end never reaches 0 or
// 100.
const MatchRange kOdd{.form = 1, .parity = 1, .first = 1, .last = 9};
// The same numbers stored from 9 down to 1. Positions are taken from 100 after the ascending value
// is rounded: 1 is at 100 - 16 = 84 and 9 at 100 - 83 = 17.
const MatchRange kOddDown{.form = 1, .parity = 1, .first = 9, .last = 1};
// In nearest mode the distance is the found number minus the typed one: 13 goes to 10 with -3. An
// odd number inside lies equally far from two even ones and goes to the upper: 7 gives 8 with +1,
// at 4 x 100 / 6 = 66.
const MatchRange kEven{.form = 1, .parity = 2, .first = 2, .last = 10};
// Both odd and even numbers belong here, so 5 is the fifth of nine, at 5 x 100 / 10 = 50, and the
// other-side mode finds nothing.
const MatchRange kAll{.form = 1, .parity = 3, .first = 1, .last = 9};
// Parity 4 takes the two ends and nothing between them, yet the position still counts every number
// from 10 to 20: 1 x 100 / 12 = 8 and 11 x 100 / 12 = 91. Nearest mode doesn't match such a range.
const MatchRange kEndsOnly{.form = 1, .parity = 4, .first = 10, .last = 20};
// The number alone puts both 12 and 12A at 1 x 100 / 10 = 10. Only 12A is the first end as
// written, so it moves to 0 with distance 0, while 12 and 12B stay at 10. The last end has no
// mark, so plain 20 is enough for 100.
const MatchRange kMarked15{.form = 15, .parity = 3, .first = 12, .last = 20, .firstMark = 'A'};
// The mark and the number after it must both agree for an end: 12-4 has another part and 12/3
// another mark, so both still match as number 12 but not as the end.
const MatchRange kMarked13{.form = 13, .parity = 3, .first = 12, .last = 20, .firstMark = '-', .lastMark = 'B', .firstPart = 3};
// Typed 12A020 is read as 12020, the 11th of 25 numbers going up: 11 x 100 / 26 = 42, and 100 - 42
// = 58 because the range runs down. The part after the letter may not have four digits, or 11A1034
// would add up to 12034 as well.
const MatchRange kThousandsDown{.form = 17, .parity = 3, .first = 12034, .last = 12010, .letter = 'A', .sub = 7};
// Here K-5 is the end as written and moves from 16 to 0. K-5x still matches the number 5 but has
// text left over, so it keeps 16 and is not an end.
const MatchRange kLetterSep{.form = 16, .parity = 3, .first = 5, .last = 9, .letter = 'K', .sep = '-'};
// The end texts 5 and 12 are taken as numbers, eight in all, so B7 is at 3 x 100 / 9 = 33. An end
// keeps its counted position, 11 for B5, instead of moving to 0 as in forms 13 to 21.
const MatchRange kText0{.form = 22, .parity = 3, .fixedText = "B", .firstText = "5", .lastText = "12"};
// With letters as ends the scale runs from 0 to 100: BE is two of four steps from C to G, so 50.
// Stored from G to C, BD is three of four steps, so 75.
const MatchRange kLetters2{.form = 22, .parity = 3, .sub = 2, .fixedText = "B", .firstText = "C", .lastText = "G"};

// A row is one call of MatchNumber with what it should return and write. The expected position is
// 0 on rows that don't match, but it isn't compared there.
struct MatchCase {
    const char* name;
    MatchRange range;
    const char* typed;
    // 0 takes only numbers of the range, 1 takes a number of the opposite parity as its neighbour
    // in this range, and 2 takes the closest number of the range.
    int mode;
    bool match;
    int position;     // when it matches
    // 0 at an end and kOff elsewhere in modes 0 and 1. Nearest mode gives the signed difference
    // instead, so there 0 only says that the typed number itself is in the range: 6 in 2 to 10
    // gives 0 although it is no end.
    int32_t distance;
    // Null means not checked. It may be set in exact mode too, where the nearest number is the
    // typed one.
    const char* nearest;  // the nearest range's first end, when checked
};

// MatchNumber first reads the typed text by the form of the range, without regard to letter case,
// then places the number between the ends, and last compares the whole text with an end where the
// form has decorations. The rows follow these steps, so a failure in the plain rows at the top
// usually explains failures further down.
TEST(HouseNumberMatchTest, TypedNumbersAgainstRanges) {
    // In other-side mode an odd number pairs with the even one above it: 4 stands for 3 and 10 for
    // 9, but on an even range 3 stands for 4. Typed 0 has no partner below it and finds nothing.
    // Up to 15 digits are read, leading zeros included, so a 5 padded to 16 digits is refused.
    // Values past 32 bits must not be cut down to a number that happens to fit: 4294967301 is 2^32
    // + 5 and would turn into 5.
    const MatchCase cases[] = {
        // Plain numbers, positions counted from the first end.
        {"odd inside", kOdd, "5", 0, true, 50, kOff, "5"},
        {"odd wrong parity", kOdd, "4", 0, false, 0, kOff, nullptr},
        {"odd last end", kOdd, "9", 0, true, 83, 0, nullptr},
        {"odd first end", kOdd, "1", 0, true, 16, 0, nullptr},
        {"odd stored 9 to 1, 1", kOddDown, "1", 0, true, 84, 0, nullptr},
        {"odd stored 9 to 1, 9", kOddDown, "9", 0, true, 17, 0, nullptr},
        {"odd stored 9 to 1, 3", kOddDown, "3", 0, true, 67, kOff, nullptr},
        {"past the end", kOdd, "11", 0, false, 0, kOff, nullptr},
        {"ends only, first", kEndsOnly, "10", 0, true, 8, 0, nullptr},
        {"ends only, last", kEndsOnly, "20", 0, true, 91, 0, nullptr},
        {"ends only, between", kEndsOnly, "15", 0, false, 0, kOff, nullptr},
        {"zero padded", kAll, "0005", 0, true, 50, kOff, nullptr},
        {"15 digits", kAll, "000000000000005", 0, true, 50, kOff, nullptr},
        {"16 digits never", kAll, "0000000000000005", 0, false, 0, kOff, nullptr},
        // 2^32 x 100000 + 5 and 2^32 + 5 are not 5.
        {"64-bit group", kOdd, "429496729600005", 0, false, 0, kOff, nullptr},
        {"past 32 bits", kOdd, "4294967301", 0, false, 0, kOff, nullptr},
        {"letters on a plain range", kAll, "5A", 0, false, 0, kOff, nullptr},
        {"empty", kAll, "", 0, false, 0, kOff, nullptr},
        {"parity 0", {.form = 1, .parity = 0, .first = 1, .last = 9}, "5", 0, false, 0, kOff, nullptr},
        {"form 0", {.form = 0, .parity = 3, .first = 1, .last = 9}, "5", 0, false, 0, kOff, nullptr},
        // Other side of the street.
        {"other side 4 as 3", kOdd, "4", 1, true, 33, kOff, nullptr},
        {"other side 10 as 9", kOdd, "10", 1, true, 83, kOff, nullptr},
        {"other side own parity", kOdd, "5", 1, false, 0, kOff, nullptr},
        {"other side past the end", kOdd, "12", 1, false, 0, kOff, nullptr},
        {"other side 0", kOdd, "0", 1, false, 0, kOff, nullptr},
        {"other side of all", kAll, "4", 1, false, 0, kOff, nullptr},
        {"other side of even", kEven, "3", 1, true, 33, kOff, nullptr},
        {"other side descending", kOddDown, "4", 1, true, 67, kOff, nullptr},
        // Nearest.
        {"nearest 13 to 10", kEven, "13", 2, true, 83, -3, "10"},
        {"nearest 7 to 8", kEven, "7", 2, true, 66, 1, "8"},
        {"nearest 1 to 2", kEven, "1", 2, true, 16, 1, "2"},
        {"nearest itself", kEven, "6", 2, true, 50, 0, "6"},
        {"nearest of ends only", kEndsOnly, "13", 2, false, 0, kOff, nullptr},
        {"nearest of a huge number", kOdd, "429496729600005", 2, true, 83, kMin32, "9"},
        {"nearest keeps the form",
         {.form = 7, .parity = 2, .first = 2, .last = 10, .block = 12, .width = 2}, "12-13", 2, true, 83, -3,
         "12-10"},
        // Decorated forms.
        {"block dir", {.form = 2, .parity = 3, .first = 1, .last = 9, .block = 12, .dir = 'N'}, "12N5", 0, true, 50,
         kOff, nullptr},
        {"block dir lower case", {.form = 2, .parity = 3, .first = 1, .last = 9, .block = 12, .dir = 'N'}, "12n5", 0,
         true, 50, kOff, nullptr},
        {"block dir other block", {.form = 2, .parity = 3, .first = 1, .last = 9, .block = 12, .dir = 'N'}, "13N5", 0,
         false, 0, kOff, nullptr},
        {"block dir no number", {.form = 2, .parity = 3, .first = 1, .last = 9, .block = 12, .dir = 'N'}, "12N", 0,
         false, 0, kOff, nullptr},
        {"block dir other side", {.form = 2, .parity = 1, .first = 1, .last = 9, .block = 12, .dir = 'N'}, "12N4", 1,
         true, 33, kOff, nullptr},
        {"letter", {.form = 3, .parity = 3, .first = 1, .last = 9, .letter = 'B'}, "b5", 0, true, 50, kOff, nullptr},
        {"letter missing", {.form = 3, .parity = 3, .first = 1, .last = 9, .letter = 'B'}, "5", 0, false, 0, kOff,
         nullptr},
        {"grid", {.form = 4, .parity = 3, .first = 23800, .last = 23820, .block = 64, .dir = 'N', .dir2 = 'W'},
         "n64w23810", 0, true, 50, kOff, nullptr},
        {"suffix letter", {.form = 5, .parity = 3, .first = 1, .last = 9, .letter = 'E'}, "5e", 0, true, 50, kOff,
         nullptr},
        {"three digits", {.form = 6, .parity = 3, .first = 1, .last = 9}, "005", 0, true, 50, kOff, nullptr},
        {"block-house", {.form = 7, .parity = 3, .first = 1, .last = 9, .block = 12, .width = 2}, "12-5", 0, true, 50,
         kOff, nullptr},
        {"block-house zero fill", {.form = 7, .parity = 3, .first = 1, .last = 9, .block = 12, .width = 2}, "012-05", 0,
         true, 50, kOff, nullptr},
        {"block/house", {.form = 7, .parity = 3, .first = 1, .last = 9, .block = 12, .width = 2}, "12/5", 0, false, 0,
         kOff, nullptr},
        {"text", {.form = 8, .parity = 3, .first = 1, .last = 9, .textLength = 2, .text = "AB"}, "AB5", 0, true, 50,
         kOff, nullptr},
        {"text short", {.form = 8, .parity = 3, .first = 1, .last = 9, .textLength = 2, .text = "AB"}, "A5", 0, false,
         0, kOff, nullptr},
        {"text dash", {.form = 9, .parity = 3, .first = 1, .last = 9, .textLength = 2, .text = "AB"}, "AB-5", 0, true,
         50, kOff, nullptr},
        {"text dash missing", {.form = 9, .parity = 3, .first = 1, .last = 9, .textLength = 2, .text = "AB"}, "AB5", 0,
         false, 0, kOff, nullptr},
        {"form 10 never", {.form = 10, .parity = 3, .first = 1, .last = 9}, "5", 0, false, 0, kOff, nullptr},
        {"form 11 never", {.form = 11, .parity = 3, .first = 1, .last = 9}, "5", 2, false, 0, kOff, nullptr},
        {"form 12 never", {.form = 12, .parity = 3, .first = 1, .last = 9}, "5", 0, false, 0, kOff, nullptr},
        // Marks, refined at the ends: the first end is at 0, the last at 100.
        {"15: 12A is the first end", kMarked15, "12A", 0, true, 0, 0, nullptr},
        {"15: 12 is not written so", kMarked15, "12", 0, true, 10, kOff, nullptr},
        {"15: 20 is the last end", kMarked15, "20", 0, true, 100, 0, nullptr},
        {"15: 12B", kMarked15, "12B", 0, true, 10, kOff, nullptr},
        {"15: inside", kMarked15, "16", 0, true, 50, kOff, nullptr},
        {"15: one number", {.form = 15, .parity = 4, .first = 12, .last = 12, .firstMark = 'A', .lastMark = 'A'},
         "12A", 0, true, 50, 0, nullptr},
        {"13: 12-3", kMarked13, "12-3", 0, true, 0, 0, nullptr},
        {"13: 12-4", kMarked13, "12-4", 0, true, 10, kOff, nullptr},
        {"13: 12/3", kMarked13, "12/3", 0, true, 10, kOff, nullptr},
        {"13: 20B", kMarked13, "20B", 0, true, 100, 0, nullptr},
        {"14: nothing after the mark is 0", {.form = 14, .parity = 3, .first = 12, .last = 20, .firstMark = '/'},
         "12/", 0, true, 0, 0, nullptr},
        // Letters, separators, extra numbers.
        {"16/0 first end", kLetterSep, "K-5", 0, true, 0, 0, nullptr},
        {"16/0 last end", kLetterSep, "K-9", 0, true, 100, 0, nullptr},
        {"16/0 inside", kLetterSep, "K-7", 0, true, 50, kOff, nullptr},
        {"16/0 more after the end number", kLetterSep, "K-5x", 0, true, 16, kOff, nullptr},
        {"16/0 no separator", kLetterSep, "K5", 0, false, 0, kOff, nullptr},
        {"16/5", {.form = 16, .parity = 3, .first = 5, .last = 9, .letter = 'K', .sep = '-', .sub = 5, .extra = 7},
         "7-7K", 0, true, 50, kOff, nullptr},
        {"17/1", {.form = 17, .parity = 3, .first = 5, .last = 9, .letter = 'K', .sub = 1}, "KK7", 0, true, 50, kOff,
         nullptr},
        {"17/1 digits only", {.form = 17, .parity = 3, .first = 5, .last = 9, .letter = 'K', .sub = 1}, "7", 0, false,
         0, kOff, nullptr},
        {"17/7 descending inside", kThousandsDown, "12A020", 0, true, 58, kOff, nullptr},
        {"17/7 first end", kThousandsDown, "12A034", 0, true, 0, 0, nullptr},
        {"17/7 last end", kThousandsDown, "12A010", 0, true, 100, 0, nullptr},
        {"17/7 outside", kThousandsDown, "12A035", 0, false, 0, kOff, nullptr},
        // 11 thousand and 1034 is another number than 12A034.
        {"17/7 four digits after the letter", kThousandsDown, "11A1034", 0, false, 0, kOff, nullptr},
        {"18/0", {.form = 18, .parity = 3, .first = 5, .last = 9, .letter = 'K', .letter2 = 'L', .letter3 = 'M'},
         "KL7M", 0, true, 50, kOff, nullptr},
        {"19/2", {.form = 19, .parity = 3, .first = 1, .last = 20, .sep = '-', .sub = 2, .extra = 5}, "-5-12", 0, true,
         57, kOff, nullptr},
        {"19/2 last end", {.form = 19, .parity = 3, .first = 1, .last = 20, .sep = '-', .sub = 2, .extra = 5}, "-5-20",
         0, true, 100, 0, nullptr},
        {"19/2 other extra", {.form = 19, .parity = 3, .first = 1, .last = 20, .sep = '-', .sub = 2, .extra = 5},
         "-6-12", 0, false, 0, kOff, nullptr},
        {"20/0", {.form = 20, .parity = 3, .first = 1, .last = 20, .width = 4}, "0012", 0, true, 57, kOff, "0012"},
        {"20/10", {.form = 20, .parity = 3, .first = 1, .last = 9, .sep = '-', .width = 3, .sub = 10, .extra = 7},
         "-7-005", 0, true, 50, kOff, nullptr},
        {"20/10 ranges take no '~'",
         {.form = 20, .parity = 3, .first = 1, .last = 9, .sep = '-', .width = 3, .sub = 10, .extra = 7}, "~7~005", 0,
         false, 0, kOff, nullptr},
        {"21/3 grid",
         {.form = 21, .parity = 3, .first = 23800, .last = 23820, .dir = 'N', .dir2 = 'W', .sub = 3, .extra = 64},
         "N64W23810", 0, true, 50, kOff, nullptr},
        {"21/7 never", {.form = 21, .parity = 3, .first = 1, .last = 9, .sub = 7}, "5", 0, false, 0, kOff, nullptr},
        // Texts.
        {"22/0", kText0, "B7", 0, true, 33, kOff, nullptr},
        {"22/0 end", kText0, "B5", 0, true, 11, 0, nullptr},
        {"22/0 without the text", kText0, "7", 0, false, 0, kOff, nullptr},
        {"22/0 nearest", kText0, "B13", 2, true, 88, -1, nullptr},
        {"22/1", {.form = 22, .parity = 3, .sub = 1, .fixedText = "AB", .firstText = "5", .lastText = "12"}, "7AB", 0,
         true, 33, kOff, nullptr},
        {"22/1 text cut", {.form = 22, .parity = 3, .sub = 1, .fixedText = "AB", .firstText = "5", .lastText = "12"},
         "7A", 0, false, 0, kOff, nullptr},
        {"22/1 one-letter text needs two characters",
         {.form = 22, .parity = 3, .sub = 1, .fixedText = "A", .firstText = "5", .lastText = "12"}, "7A", 0, false, 0,
         kOff, nullptr},
        {"22/1 one-letter text and more",
         {.form = 22, .parity = 3, .sub = 1, .fixedText = "A", .firstText = "5", .lastText = "12"}, "7AX", 0, true, 33,
         kOff, nullptr},
        {"22/2 between", kLetters2, "BE", 0, true, 50, kOff, nullptr},
        {"22/2 first letter", kLetters2, "BC", 0, true, 0, 0, nullptr},
        {"22/2 last letter", kLetters2, "BG", 0, true, 100, 0, nullptr},
        {"22/2 outside", kLetters2, "BH", 0, false, 0, kOff, nullptr},
        {"22/2 two after", kLetters2, "BEE", 0, false, 0, kOff, nullptr},
        {"22/2 descending",
         {.form = 22, .parity = 3, .sub = 2, .fixedText = "B", .firstText = "G", .lastText = "C"}, "BD", 0, true, 75,
         kOff, nullptr},
        {"22/3", {.form = 22, .parity = 3, .sub = 3, .fixedText = "B", .firstText = "C", .lastText = "G"}, "EB", 0,
         true, 50, kOff, nullptr},
        {"22/3 without the text",
         {.form = 22, .parity = 3, .sub = 3, .fixedText = "B", .firstText = "C", .lastText = "G"}, "E", 0, false, 0,
         kOff, nullptr},
        {"22/3 one letter",
         {.form = 22, .parity = 3, .sub = 3, .fixedText = "B", .firstText = "C", .lastText = "C"}, "CB", 0, true, 0, 0,
         nullptr},
        {"22/4 first text", {.form = 22, .parity = 3, .sub = 4, .firstText = "12A", .lastText = "14"}, "12", 0, true,
         0, kOff, nullptr},
        {"22/4 last text", {.form = 22, .parity = 3, .sub = 4, .firstText = "12A", .lastText = "14"}, "14", 0, true,
         100, kOff, nullptr},
        {"22/4 neither", {.form = 22, .parity = 3, .sub = 4, .firstText = "12A", .lastText = "14"}, "13", 0, false, 0,
         kOff, nullptr},
        {"22/4 longer than the text",
         {.form = 22, .parity = 3, .sub = 4, .firstText = "12A", .lastText = "14"}, "12AB", 0, false, 0, kOff,
         nullptr},
    };
    // The table is never opened in this test. That is enough here because no row sets an
    // extension, so the answer comes from the range alone.
    HouseNumberTable table;
    for (const auto& c : cases) {
        // The same range and text appear with different modes, so the mode belongs in the trace as
        // well.
        SCOPED_TRACE(std::string(c.name) + " / " + c.typed + " mode " + std::to_string(c.mode));
        int position = -1;
        // Neither -1 nor 12345 is expected by any row, so an output that MatchNumber forgot to
        // write shows up as a mismatch.
        int32_t distance = 12345;
        MatchRange nearest{};
        const int got = table.MatchNumber(c.typed, c.range, &position, c.mode, &distance, &nearest);
        // The result is an int, 1 or 0. A wrong result ends the whole test at this row, since the
        // outputs checked below would have no meaning.
        ASSERT_EQ(got, c.match ? 1 : 0);
        // The distance is written on a mismatch too and must then be kNotAtEnd. For form 0, parity
        // 0 and an empty text it is left unchecked, so callers should not count on it there.
        if (c.range.form != 0 && c.range.parity != 0 && c.typed[0] != '\0') {
            EXPECT_EQ(distance, c.distance);
        }
        // From here on the outputs are defined only by a match.
        if (!c.match) continue;
        EXPECT_EQ(position, c.position);
        if (c.nearest != nullptr) {
            char a[64], b[64];
            // The nearest number comes back as a range of its own in the form of the searched one,
            // which is why it can be printed: 12-13 on a form 7 range gives 12-10 and not a bare
            // 10.
            ASSERT_TRUE(nearest.Format(a, b, sizeof a));
            EXPECT_STREQ(a, c.nearest);
            // The range found holds a single number, so both its ends must print the same text.
            EXPECT_STREQ(b, c.nearest);
        }
    }
}

// The number-only functions beneath MatchNumber, called without any text or form. They take the
// number, the parity and the two ends, and both the distance and the nearest number may be null.
TEST(HouseNumberMatchTest, LocateWithoutOptionalOutputs) {
    int position = -1;
    EXPECT_TRUE(LocateInRange(5, 1, 1, 9, &position, kMatchExact, nullptr, nullptr));
    EXPECT_EQ(position, 50);
    EXPECT_TRUE(LocateInRange(13, 2, 2, 10, &position, kMatchNearest, nullptr, nullptr));
    EXPECT_EQ(position, 83);
    // 3 is no known mode. It must fail, although 5 would match in exact mode.
    EXPECT_FALSE(LocateInRange(5, 1, 1, 9, &position, 3, nullptr, nullptr));
    // One number: in the middle, whichever way.
    int32_t distance = 7;
    uint64_t nearest = 0;
    // With a single number the position is 1 x 100 / 2 = 50, and the distance is 40 - 3 = 37.
    EXPECT_TRUE(LocateNearest(3, 3, 40, 40, &position, &distance, &nearest));
    EXPECT_EQ(position, 50);
    EXPECT_EQ(distance, 37);
    EXPECT_EQ(nearest, 40u);
    // Numbers at the top of 64 bits neither wrap nor overflow the distance.
    constexpr uint64_t kTop = std::numeric_limits<uint64_t>::max();
    // The true difference is far below the range of int32_t, so the distance stops at the minimum
    // while the nearest number is still exact.
    EXPECT_TRUE(LocateNearest(kTop, 2, 0, 10, &position, &distance, &nearest));
    EXPECT_EQ(nearest, 10u);
    EXPECT_EQ(distance, kMin32);
    // The largest 64-bit number is odd, so its partner would be one higher. Plain addition would
    // wrap that to 0, which lies in the range 0 to 10 and would be a false match.
    EXPECT_FALSE(LocateInRange(kTop, 2, 0, 10, &position, kMatchOtherSide, nullptr, nullptr));
    // The same limit in the other direction: the range starts more than 4 thousand million above
    // 0, so the distance stops at the maximum.
    EXPECT_TRUE(LocateNearest(0, 2, 0xFFFFFFF0u, 0xFFFFFFFFu, &position, &distance, &nearest));
    EXPECT_EQ(distance, std::numeric_limits<int32_t>::max());
    // The widest ends do not overflow the step arithmetic.
    EXPECT_TRUE(LocateExact(0xFFFFFFFFu, 3, 0, 0xFFFFFFFFu, &position, &distance));
    EXPECT_EQ(position, 99);
    EXPECT_EQ(distance, 0);
}

// RefineEndMatch corrects a result that was found by number alone. It reads the distance as input:
// 0 says that the number is an end, and the text then decides whether it is also written like that
// end. A caller has to fill in position and distance first.
TEST(HouseNumberMatchTest, RefineOnlyAfterAnExactEndMatch) {
    int position = 10;
    int32_t distance = 0;
    // The inputs are what the number search gives for 12 in this range: position 10, distance 0.
    // Refuting the end changes only the distance, because 12 is still a number of the range.
    RefineEndMatch(true, "12", 2, kMarked15, &position, kMatchExact, &distance);
    EXPECT_EQ(distance, kNotAtEnd);  // 12 is written 12A here
    EXPECT_EQ(position, 10);
    const struct {
        bool matched;
        int mode;
        // Each row breaks one of the three conditions: a match, exact mode and a distance of 0.
        // The text is the same 12 that was refuted above, so a missing condition would change the
        // distance or leave a trace in the position.
        int32_t distance;
    } skipped[] = {{false, kMatchExact, 0}, {true, kMatchNearest, 0}, {true, kMatchExact, kNotAtEnd}};
    for (const auto& s : skipped) {
        position = 10;
        distance = s.distance;
        RefineEndMatch(s.matched, "12", 2, kMarked15, &position, s.mode, &distance);
        EXPECT_EQ(distance, s.distance);
        EXPECT_EQ(position, 10);
    }
    // Forms outside 13 to 21 are left as they are.
    distance = 0;
    // This keeps the end result of form 22 as the number search gave it, which is why B5 stays at
    // 11 with distance 0 in the table of ranges above.
    RefineEndMatch(true, "5", 1, kText0, &position, kMatchExact, &distance);
    EXPECT_EQ(distance, 0);
    EXPECT_EQ(position, 10);
}

// A map type 2 card with one street of one link whose first side is the
// range 10 to 20 (all numbers) with an extension list of single numbers.
struct ExtensionCard {
    // Declared first and therefore destroyed last: page and table are both opened on this card's
    // database.
    test::TextCard card;
    CodePage page;
    HouseNumberTable table;

    // The constructor only puts the sections together; nothing is opened until Read. The side is
    // taken by value and moved on, so a test can build it step by step and hand it over.
    explicit ExtensionCard(cardbuilder::HouseRangeSpec firstSide) {
        cardbuilder::StreetTableSpec spec;
        spec.mapType = 2;
        spec.totalStreets = 1;
        cardbuilder::StreetRegionSpec region;
        cardbuilder::StreetSpec street;
        street.tiles.resize(1);
        street.tiles[0].links.push_back(0);
        cardbuilder::LinkNumbersSpec link;
        cardbuilder::HouseSetSpec set;
        set.firstSide = std::move(firstSide);
        // Parity 0 means no numbers on this side, so whatever matches comes from the first side.
        set.secondSide.parity = 0;
        link.sets.push_back(std::move(set));
        street.numbers.emplace_back(std::move(link));
        region.streets.push_back(std::move(street));
        spec.regions.push_back(std::move(region));
        cardbuilder::CodePageSpec codes = test::FixtureCodePage(4);
        codes.rowGroups.assign(2, 0);
        codes.tokens.assign(2, {{11}});
        // The map type is given twice, in the street table spec and in the card header, and the
        // two are kept equal.
        card.header.mapType = 2;
        card.header.codeProperties = {9, 0, 30, 34};
        card.SetSection(test::kSecCodePage, cardbuilder::BuildCodePageSection(codes));
        card.AddTile(0, 0, 1);
        card.SetSection(23, cardbuilder::BuildStreetTableSection(spec));  // the street table's slot here
    }
    // The link's first-side range as read from the card.
    bool Read(MatchRange* out) {
        // The order matters: the code page is opened on the card's database, and the table needs
        // both. These calls return 0 on success, unlike the reads below.
        if (card.Open() != 0 || page.Open(&card.db(), false) != 0) return false;
        if (table.Open(&card.db(), &page, 1) != 0 || table.SelectRegion(0) != 0) return false;
        StreetLinks links;
        LinkNumberBlock block;
        // The street's links are read before the numbers of link 0. Success looks different in the
        // two calls: 1 from the first, true from the second.
        if (table.ReadStreetLinks(0, &links) != 1 || !table.ReadLinkNumbers(0, &block)) return false;
        *out = block.firstSide[0];
        // The output is written only on this path, so after false the caller's range is unchanged.
        return true;
    }
};

// Sets just the form and the number. Marks, letters, widths and extra numbers are added by the
// caller, since each form uses other ones.
cardbuilder::HouseRangeSpec ExtensionItem(int form, uint32_t number) {
    cardbuilder::HouseRangeSpec item;
    item.form = static_cast<uint8_t>(form);
    item.first = number;
    return item;
}

// The items are compared before the range gets its say, and a hit counts as an end: distance 0,
// with a position from the item's place in the list and not from its number. Seven items give (i +
// 1) x 100 / 8, so the order of the push_back calls below decides the expected positions.
TEST(HouseNumberMatchTest, ExtensionItemsMatchExactlyEvenOutsideTheEnds) {
    cardbuilder::HouseRangeSpec side;
    side.form = 1;
    side.parity = 3;  // stored 3: the list follows; its head gives all numbers
    side.listParity = 2;
    side.first = 10;
    side.last = 20;
    side.items.push_back(ExtensionItem(1, 35));
    auto lettered = ExtensionItem(15, 40);
    lettered.firstMark = 'B';
    side.items.push_back(lettered);
    auto parted = ExtensionItem(14, 41);
    parted.firstMark = '/';
    parted.firstPart = 2;
    side.items.push_back(parted);
    auto grid = ExtensionItem(20, 5);
    grid.sub = 10;
    grid.extra = 7;
    grid.width = 3;
    side.items.push_back(grid);
    // The number is 0 because this form is found by its text: 7A matches and 7 alone does not.
    auto text = ExtensionItem(22, 0);
    text.firstText = "7A";
    side.items.push_back(text);
    auto thousands = ExtensionItem(17, 12034);
    thousands.sub = 7;
    thousands.letter = 'A';
    side.items.push_back(thousands);
    auto letterSep = ExtensionItem(16, 3);
    letterSep.letter = 'K';
    side.items.push_back(letterSep);
    ExtensionCard c(side);
    MatchRange range;
    ASSERT_TRUE(c.Read(&range));
    // Without a list all the item rows would fail for the same reason, so the test stops here if
    // the list wasn't found.
    ASSERT_NE(range.extensionPosition(), 0u);
    // The side was given listParity 2, and the range must come back with parity 3. The row with 15
    // depends on it, being odd in a range that starts at 10.
    ASSERT_EQ(range.parity, 3);

    // An item must agree in full. 40 misses the mark of 40B and is refused, while a form 15 range
    // would still accept a bare number between its ends. 15 and 20 are in no item and fall through
    // to the range, at 6 x 100 / 12 = 50 and 11 x 100 / 12 = 91. In nearest mode 35 goes to 20
    // with -15, although the list holds 35 itself.
    const struct {
        const char* typed;
        int mode;
        bool match;
        int position;
        int32_t distance;
    } cases[] = {
        {"35", 0, true, 12, 0},  // item 0 of 7: (0 + 1) x 100 / 8
        {"40B", 0, true, 25, 0},
        {"40", 0, false, 0, kOff},
        {"41/2", 0, true, 37, 0},
        {"41/3", 0, false, 0, kOff},
        {"41-2", 0, false, 0, kOff},
        {"-7-005", 0, true, 50, 0},  // the separator as ranges print it
        {"~7~005", 0, true, 50, 0},  // and as lists write it
        {"-7~005", 0, true, 50, 0},
        {"-8-005", 0, false, 0, kOff},
        {"7A", 0, true, 62, 0},
        {"7", 0, false, 0, kOff},
        {"12A034", 0, true, 75, 0},
        {"12A035", 0, false, 0, kOff},
        {"K-3", 0, true, 87, 0},
        {"15", 0, true, 50, kOff},  // the range itself
        {"20", 0, true, 91, 0},
        {"35", 2, true, 91, -15},  // lists are single numbers, not nearest candidates
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.typed) + " mode " + std::to_string(k.mode));
        int position = -1;
        int32_t distance = 12345;
        ASSERT_EQ(c.table.MatchNumber(k.typed, range, &position, k.mode, &distance, nullptr), k.match ? 1 : 0);
        // Checked on mismatches as well: after neither the list nor the range has matched, the
        // distance must be kNotAtEnd.
        EXPECT_EQ(distance, k.distance);
        if (k.match) {
            EXPECT_EQ(position, k.position);
        }
    }
    int position = -1;
    // Called directly, the list search needs only the text and the extension of the range, and
    // gives the same 87 as MatchNumber.
    EXPECT_TRUE(c.table.MatchExtension("K-3", range.extension, &position));
    EXPECT_EQ(position, 87);
    // An extension of 0 stands for no list, so it finds nothing even though the table is open.
    EXPECT_FALSE(c.table.MatchExtension("K-3", 0, &position));
}

// The same search with the items stored under one head instead of one each. All three lie outside
// 11 to 19, so a match can only come from the list.
TEST(HouseNumberMatchTest, ExtensionItemsUnderOneSharedHead) {
    cardbuilder::HouseRangeSpec side;
    side.form = 1;
    side.parity = 3;
    side.listParity = 1;
    side.first = 11;
    side.last = 19;
    side.sharedHead = true;
    // Three items give (i + 1) x 100 / 4, so 5 is at 50 and 300 at 75. 300 is there as a number
    // too large for one byte.
    for (uint32_t n : {3u, 5u, 300u}) side.items.push_back(ExtensionItem(1, n));
    ExtensionCard c(side);
    MatchRange range;
    ASSERT_TRUE(c.Read(&range));
    int position = -1;
    int32_t distance = 0;
    EXPECT_EQ(c.table.MatchNumber("5", range, &position, kMatchExact, &distance, nullptr), 1);
    EXPECT_EQ(position, 50);
    EXPECT_EQ(distance, 0);
    EXPECT_EQ(c.table.MatchNumber("300", range, &position, kMatchExact, &distance, nullptr), 1);
    EXPECT_EQ(position, 75);
    // 4 lies between the items 3 and 5 but is not one of them: a list holds single numbers and
    // does not span the gap.
    EXPECT_EQ(c.table.MatchNumber("4", range, &position, kMatchExact, &distance, nullptr), 0);
}

}  // namespace
}  // namespace nav::search
