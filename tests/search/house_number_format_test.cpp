// How each end of a house-number range prints for every number form, which
// ranges differ only in their numbers, and the range's ends.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "nav/search/house_numbers.h"

namespace nav::search {
namespace {

using FormatRange = HouseNumberRange;

// One row gives a range, the expected return of Format and the text expected for each end. The two
// ends go to separate buffers, so a row can show that a decoration belongs to one end only, as the
// marks of form 13 do.
struct Printed {
    const char* name;
    FormatRange range;
    // The return value and the texts are separate expectations. Form 16 with sub 6 or 7 returns
    // true and still prints two empty texts, so a caller can't take true to mean that there is
    // something to show.
    bool ok;
    // On a row with ok false this is empty, and so is last: Format has to clear both buffers even
    // when it refuses the range.
    const char* first;
    const char* last;
};

// Format picks the layout from form and, from form 16 on, also from sub, then writes the same
// fixed parts around each end number. Parity takes part only through 0, which makes even a form 1
// range unprintable. Forms 10 to 12 and the values 0 and 23, just outside the known forms, are
// refused too.
TEST(HouseNumberFormatTest, EveryFormAndSubKindPrintsItsEnds) {
    // Fill rules worth tracing: form 3 with flag 1 pads the shorter end to the digits of the
    // longer one, so 9 beside 123 gives B009, whichever end is the longer. Form 6 keeps a leading
    // zero even on 123, giving 0123. Form 7 with flag 1 puts a zero before block 12 but not before
    // block 9. Form 17 with sub 7 splits at the thousands: 12034 is 12, the letter, then 034, and
    // 5 becomes 0A005. In form 21, width pads the number and width2 the extra number.
    const Printed cases[] = {
        {"plain", {.form = 1, .parity = 1, .first = 1, .last = 9}, true, "1", "9"},
        {"plain descending", {.form = 1, .parity = 3, .first = 20, .last = 16}, true, "20", "16"},
        {"block dir", {.form = 2, .parity = 3, .first = 5, .last = 7, .block = 12, .dir = 'N'}, true, "12N5", "12N7"},
        {"letter zero-filled", {.form = 3, .parity = 3, .first = 9, .last = 123, .letter = 'B', .flag = 1}, true,
         "B009", "B123"},
        {"letter zero-filled last", {.form = 3, .parity = 3, .first = 123, .last = 9, .letter = 'B', .flag = 1},
         true, "B123", "B009"},
        {"letter no fill", {.form = 3, .parity = 3, .first = 9, .last = 123, .letter = 'B'}, true, "B9", "B123"},
        {"grid", {.form = 4, .parity = 3, .first = 23810, .last = 23850, .block = 64, .dir = 'N', .dir2 = 'W'},
         true, "N64W23810", "N64W23850"},
        {"suffix letter", {.form = 5, .parity = 3, .first = 5, .last = 7, .letter = 'E'}, true, "5E", "7E"},
        {"three digits", {.form = 6, .parity = 3, .first = 5, .last = 123}, true, "005", "0123"},
        {"block width 2", {.form = 7, .parity = 3, .first = 5, .last = 7, .block = 12, .width = 2}, true, "12-05",
         "12-07"},
        {"block width 1", {.form = 7, .parity = 3, .first = 5, .last = 7, .block = 12, .width = 1}, true, "12-5",
         "12-7"},
        {"block leading zero", {.form = 7, .parity = 3, .first = 5, .last = 7, .block = 12, .width = 2, .flag = 1},
         true, "012-05", "012-07"},
        {"block leading zero width 0", {.form = 7, .parity = 3, .first = 5, .last = 7, .block = 12, .flag = 1}, true,
         "012-5", "012-7"},
        {"small block no leading zero", {.form = 7, .parity = 3, .first = 5, .last = 7, .block = 9, .width = 2,
                                         .flag = 1},
         true, "9-05", "9-07"},
        {"text", {.form = 8, .parity = 3, .first = 1, .last = 3, .textLength = 2, .text = "AB"}, true, "AB1", "AB3"},
        {"text dash", {.form = 9, .parity = 3, .first = 1, .last = 3, .textLength = 2, .text = "AB"}, true, "AB-1",
         "AB-3"},
        {"no numbers 10", {.form = 10, .parity = 3, .first = 1, .last = 3}, false, "", ""},
        {"no numbers 11", {.form = 11, .parity = 3}, false, "", ""},
        {"no numbers 12", {.form = 12, .parity = 3}, false, "", ""},
        {"marks 13",
         {.form = 13, .parity = 3, .first = 12, .last = 20, .firstMark = '-', .lastMark = 'B', .firstPart = 3}, true,
         "12-3", "20B"},
        {"marks 14", {.form = 14, .parity = 3, .first = 12, .last = 20, .firstMark = '/', .firstPart = 4}, true,
         "12/4", "20"},
        {"marks 15", {.form = 15, .parity = 3, .first = 12, .last = 20, .firstMark = 'A'}, true, "12A", "20"},
        {"space mark", {.form = 14, .parity = 3, .first = 12, .last = 20, .lastMark = ' ', .lastPart = 1}, true,
         "12", "20 1"},
        {"16/0", {.form = 16, .parity = 3, .first = 5, .last = 9, .letter = 'K', .sep = '-'}, true, "K-5", "K-9"},
        {"16/1", {.form = 16, .parity = 3, .first = 5, .last = 9, .letter = 'K', .sep = '-', .sub = 1}, true, "KK-5",
         "KK-9"},
        {"16/2", {.form = 16, .parity = 3, .first = 5, .last = 9, .letter = 'K', .letter2 = 'L', .sep = '-', .sub = 2},
         true, "KL-5", "KL-9"},
        {"16/3", {.form = 16, .parity = 3, .first = 5, .last = 9, .letter = 'K', .sep = '-', .sub = 3, .extra = 7},
         true, "K7-5", "K7-9"},
        {"16/4", {.form = 16, .parity = 3, .first = 5, .last = 9, .letter = 'K', .sep = '-', .sub = 4, .extra = 7},
         true, "7K-5", "7K-9"},
        {"16/5", {.form = 16, .parity = 3, .first = 5, .last = 9, .letter = 'K', .sep = '-', .sub = 5, .extra = 7},
         true, "5-7K", "9-7K"},
        {"16/6", {.form = 16, .parity = 3, .first = 5, .last = 9, .letter = 'K', .sep = '-', .sub = 6}, true, "", ""},
        {"16/7", {.form = 16, .parity = 3, .first = 5, .last = 9, .letter = 'K', .sep = '-', .sub = 7}, true, "", ""},
        {"17/0", {.form = 17, .parity = 3, .first = 5, .last = 9, .letter = 'K'}, true, "K5", "K9"},
        {"17/1", {.form = 17, .parity = 3, .first = 5, .last = 9, .letter = 'K', .sub = 1}, true, "KK5", "KK9"},
        {"17/2", {.form = 17, .parity = 3, .first = 5, .last = 9, .letter = 'K', .letter2 = 'L', .sub = 2}, true,
         "KL5", "KL9"},
        {"17/3", {.form = 17, .parity = 3, .first = 5, .last = 9, .letter = 'K', .letter2 = 'L', .sub = 3}, true,
         "5KL", "9KL"},
        {"17/4", {.form = 17, .parity = 3, .first = 5, .last = 9, .letter = 'K', .letter2 = 'L', .sub = 4}, true,
         "K5L", "K9L"},
        {"17/5", {.form = 17, .parity = 3, .first = 5, .last = 9, .letter = 'K', .sub = 5, .extra = 7}, true, "7K5",
         "7K9"},
        {"17/6", {.form = 17, .parity = 3, .first = 5, .last = 9, .letter = 'K', .letter2 = 'L', .sub = 6, .extra = 7},
         true, "7KL5", "7KL9"},
        {"17/7", {.form = 17, .parity = 3, .first = 12034, .last = 5, .letter = 'A', .sub = 7}, true, "12A034",
         "0A005"},
        {"18/0", {.form = 18, .parity = 3, .first = 5, .last = 9, .letter = 'K', .letter2 = 'L', .letter3 = 'M'},
         true, "KL5M", "KL9M"},
        {"18/1",
         {.form = 18, .parity = 3, .first = 5, .last = 9, .letter = 'K', .letter2 = 'L', .letter3 = 'M', .sub = 1},
         true, "KLM5", "KLM9"},
        {"19/0", {.form = 19, .parity = 3, .first = 5, .last = 9, .sep = '-'}, true, "-5", "-9"},
        {"19/1", {.form = 19, .parity = 3, .first = 5, .last = 9, .letter = 'K', .sep = '-', .sub = 1}, true, "-K5",
         "-K9"},
        {"19/2", {.form = 19, .parity = 3, .first = 5, .last = 9, .sep = '-', .sub = 2, .extra = 7}, true, "-7-5",
         "-7-9"},
        {"19/3", {.form = 19, .parity = 3, .first = 5, .last = 9, .sep = '-', .sub = 3, .extra = 300}, true,
         "-300-5", "-300-9"},
        {"19/4", {.form = 19, .parity = 3, .first = 5, .last = 9, .sep = '-', .sub = 4}, true, "", ""},
        {"20/0", {.form = 20, .parity = 3, .first = 5, .last = 12, .width = 4}, true, "0005", "0012"},
        {"20/0 width 0", {.form = 20, .parity = 3, .first = 5, .last = 12}, true, "5", "12"},
        {"20/1", {.form = 20, .parity = 3, .first = 5, .last = 12, .dir = 'N', .width = 3, .sub = 1}, true, "N005",
         "N012"},
        {"20/5", {.form = 20, .parity = 3, .first = 5, .last = 12, .dir = 'N', .width = 3, .sub = 5, .extra = 7},
         true, "7N005", "7N012"},
        {"20/9", {.form = 20, .parity = 3, .first = 5, .last = 12, .sep = '-', .width = 3, .sub = 9}, true, "-005",
         "-012"},
        {"20/10", {.form = 20, .parity = 3, .first = 5, .last = 12, .sep = '-', .width = 3, .sub = 10, .extra = 7},
         true, "-7-005", "-7-012"},
        {"20/11", {.form = 20, .parity = 3, .first = 5, .last = 12, .sep = '-', .dir = 'N', .width = 3, .sub = 11},
         true, "-N005", "-N012"},
        {"20/15", {.form = 20, .parity = 3, .first = 5, .last = 12, .sep = '-', .width = 3, .sub = 15, .extra = 7},
         true, "7-005", "7-012"},
        {"21/0", {.form = 21, .parity = 3, .first = 5, .last = 12, .letter = 'K', .width = 3}, true, "K005", "K012"},
        {"21/1",
         {.form = 21, .parity = 3, .first = 5, .last = 12, .letter = 'K', .width = 3, .width2 = 2, .sub = 1,
          .extra = 7},
         true, "07K005", "07K012"},
        {"21/2", {.form = 21, .parity = 3, .first = 5, .last = 12, .letter = 'K', .letter2 = 'L', .width = 2, .sub = 2},
         true, "KL05", "KL12"},
        {"21/3 grid",
         {.form = 21, .parity = 3, .first = 23810, .last = 23850, .dir = 'N', .dir2 = 'W', .sub = 3, .extra = 64},
         true, "N64W23810", "N64W23850"},
        {"21/6",
         {.form = 21, .parity = 3, .first = 5, .last = 12, .dir = 'N', .dir2 = 'W', .width = 2, .width2 = 3, .sub = 6,
          .extra = 64},
         true, "N064W05", "N064W12"},
        {"21/7", {.form = 21, .parity = 3, .first = 5, .last = 12, .sub = 7}, true, "", ""},
        {"22/0", {.form = 22, .parity = 3, .fixedText = "B", .firstText = "5", .lastText = "12"}, true, "B5", "B12"},
        {"22/1", {.form = 22, .parity = 3, .sub = 1, .fixedText = "B", .firstText = "5", .lastText = "12"}, true,
         "5B", "12B"},
        {"22/2", {.form = 22, .parity = 3, .sub = 2, .fixedText = "B", .firstText = "C", .lastText = "G"}, true,
         "BC", "BG"},
        {"22/3", {.form = 22, .parity = 3, .sub = 3, .fixedText = "B", .firstText = "C", .lastText = "G"}, true,
         "CB", "GB"},
        {"22/4", {.form = 22, .parity = 3, .sub = 4, .firstText = "5", .lastText = "03"}, true, "5", "03"},
        {"22/7", {.form = 22, .parity = 3, .sub = 7, .firstText = "12A", .lastText = "12C"}, true, "12A", "12C"},
        {"parity 0", {.form = 1, .parity = 0, .first = 1, .last = 9}, false, "", ""},
        {"form 0", {.form = 0, .parity = 3, .first = 1, .last = 9}, false, "", ""},
        {"form 23", {.form = 23, .parity = 3, .first = 1, .last = 9}, false, "", ""},
    };
    // The rows don't depend on each other, and the checks below are EXPECTs, so one wrong layout
    // doesn't hide the results of the rows after it.
    for (const auto& c : cases) {
        // All rows fail on the same source lines, so without the row name a failure would not tell
        // which form it came from.
        SCOPED_TRACE(c.name);
        // Stale text in the callers' buffers must not show through.
        char a[64] = "stale", b[64] = "stale";
        // One size serves both buffers, so they must be equally long; passing the size of the
        // larger of two unequal buffers would allow a write past the smaller one.
        EXPECT_EQ(c.range.Format(a, b, sizeof a), c.ok);
        EXPECT_STREQ(a, c.first);
        EXPECT_STREQ(b, c.last);
    }
}

// The size counts the terminator, so a buffer of n bytes gets at most n - 1 characters. Cutting is
// not an error: Format still returns true, and a caller that needs the whole text has to bring
// enough room.
TEST(HouseNumberFormatTest, TextsAreCutToSizeAndTerminated) {
    // Whole, the ends would print as N64W23810 and N64W9. They differ only after the W, so a short
    // buffer makes them look the same.
    const FormatRange grid{.form = 4, .parity = 3, .first = 23810, .last = 9, .block = 64, .dir = 'N', .dir2 = 'W'};
    char a[16], b[16];
    // Four bytes leave room for three characters, and both ends shrink to N64. ASSERT is used
    // because the texts mean nothing if the call failed.
    ASSERT_TRUE(grid.Format(a, b, 4));
    EXPECT_STREQ(a, "N64");
    EXPECT_STREQ(b, "N64");
    // With one byte only the terminator fits. The buffers still hold N64 from the call before, so
    // the empty texts show that it really was written.
    ASSERT_TRUE(grid.Format(a, b, 1));
    EXPECT_STREQ(a, "");
    EXPECT_STREQ(b, "");
    // The zero fill is made on the whole texts before they are cut.
    const FormatRange filled{.form = 3, .parity = 3, .first = 9, .last = 123456, .letter = 'B', .flag = 1};
    // The longer end has six digits, so 9 is filled to B000009 and then cut to B000. Filling after
    // the cut would compare B9 with B123 and give B009 instead.
    ASSERT_TRUE(filled.Format(a, b, 5));
    EXPECT_STREQ(a, "B000");
    EXPECT_STREQ(b, "B123");
    // Form 22 at its longest: two full texts.
    FormatRange texts{.form = 22, .parity = 3};
    // Fifteen characters and the terminator take 16 bytes in each text field. The check for
    // fifteen + fifteen below fails if a field is shorter, as snprintf would then cut the copy.
    std::string fifteen(15, 'X');
    std::snprintf(texts.fixedText, sizeof texts.fixedText, "%s", fifteen.c_str());
    std::snprintf(texts.firstText, sizeof texts.firstText, "%s", fifteen.c_str());
    char wide[64], wide2[64];
    // The 64 bytes hold the 30 characters with room to spare, so this call shows the uncut text.
    // Only the first end is checked, since lastText is not filled in.
    ASSERT_TRUE(texts.Format(wide, wide2, sizeof wide));
    EXPECT_EQ(std::string(wide), fifteen + fifteen);
    // Here the size is 16, so the 15 characters of the fixed text use up all the room and nothing
    // of firstText is left.
    ASSERT_TRUE(texts.Format(a, b, sizeof a));
    EXPECT_EQ(std::string(a), std::string(15, 'X'));
}

// SameForm ignores the end numbers, and the first row shows that it ignores parity as well. What
// has to agree are the parts printed around the numbers. Width is treated by form: two form 7
// ranges with different widths are the same, while in form 20 the width counts. Forms 10, 13, 14,
// 15 and 22 give false even for two equal ranges, so the function is no test for equality.
TEST(HouseNumberFormatTest, SameFormComparesTheFixedPartsOfItsForm) {
    // Where a row expects false for a fixed part, the two ranges differ in that part, so the
    // result can be put down to it. The rows named never hold equal ranges instead.
    const struct {
        const char* name;
        FormatRange a, b;
        bool same;
    } cases[] = {
        {"form 1 whatever the numbers", {.form = 1, .parity = 1, .first = 1, .last = 9},
         {.form = 1, .parity = 2, .first = 100, .last = 2}, true},
        {"forms differ", {.form = 1, .parity = 3}, {.form = 6, .parity = 3}, false},
        {"form 6", {.form = 6, .parity = 3, .first = 5}, {.form = 6, .parity = 3, .first = 9}, true},
        {"form 2 block", {.form = 2, .block = 12, .dir = 'N'}, {.form = 2, .block = 13, .dir = 'N'}, false},
        {"form 2 dir", {.form = 2, .block = 12, .dir = 'N'}, {.form = 2, .block = 12, .dir = 'S'}, false},
        {"form 2 same", {.form = 2, .first = 1, .block = 12, .dir = 'N'}, {.form = 2, .first = 3, .block = 12,
                                                                         .dir = 'N'},
         true},
        {"form 3 letter", {.form = 3, .letter = 'A'}, {.form = 3, .letter = 'B'}, false},
        {"form 4 dir2", {.form = 4, .block = 1, .dir = 'N', .dir2 = 'W'}, {.form = 4, .block = 1, .dir = 'N',
                                                                          .dir2 = 'E'},
         false},
        {"form 5 letter", {.form = 5, .letter = 'E'}, {.form = 5, .letter = 'E'}, true},
        {"form 7 block", {.form = 7, .block = 12}, {.form = 7, .block = 12, .width = 3}, true},
        {"form 8 text", {.form = 8, .textLength = 2, .text = "AB"}, {.form = 8, .textLength = 2, .text = "AC"},
         false},
        {"form 9 text length", {.form = 9, .textLength = 2, .text = "AB"}, {.form = 9, .textLength = 1, .text = "A"},
         false},
        {"form 9 same", {.form = 9, .textLength = 2, .text = "AB"}, {.form = 9, .textLength = 2, .text = "AB"},
         true},
        {"form 10 never", {.form = 10}, {.form = 10}, false},
        {"form 13 never", {.form = 13, .first = 1}, {.form = 13, .first = 1}, false},
        {"form 14 never", {.form = 14, .first = 1, .last = 3}, {.form = 14, .first = 1, .last = 3}, false},
        {"form 15 never", {.form = 15}, {.form = 15}, false},
        {"form 16 extra", {.form = 16, .letter = 'K', .sep = '-', .sub = 3, .extra = 7},
         {.form = 16, .letter = 'K', .sep = '-', .sub = 3, .extra = 8}, false},
        {"form 17 letter2", {.form = 17, .letter = 'K', .letter2 = 'L', .sub = 2},
         {.form = 17, .letter = 'K', .letter2 = 'M', .sub = 2}, false},
        {"form 18 letter3", {.form = 18, .letter3 = 'A'}, {.form = 18, .letter3 = 'B'}, false},
        {"form 19 same", {.form = 19, .first = 1, .sep = '-', .sub = 2, .extra = 5},
         {.form = 19, .first = 9, .sep = '-', .sub = 2, .extra = 5}, true},
        {"form 20 width", {.form = 20, .width = 3}, {.form = 20, .width = 4}, false},
        {"form 21 width2", {.form = 21, .width2 = 3, .sub = 1}, {.form = 21, .width2 = 2, .sub = 1}, false},
        {"form 21 sub", {.form = 21, .sub = 3}, {.form = 21, .sub = 4}, false},
        {"form 22 never", {.form = 22, .firstText = "5"}, {.form = 22, .firstText = "5"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FormatRange::SameForm(c.a, c.b), c.same);
        // The answer must not depend on the order of the arguments, so each pair is also asked the
        // other way round.
        EXPECT_EQ(FormatRange::SameForm(c.b, c.a), c.same);
    }
}

// Reading and setting the ends fall into three groups. Numbered forms return true and use first
// and last. Form 22 returns true but touches nothing, as its ends are texts. The other values
// return false and touch nothing.
TEST(HouseNumberFormatTest, EndsAreReadAndSetOnNumberedForms) {
    // The loop runs one past form 22 and starts at 0, so the values just outside the known forms
    // are covered as well.
    for (int form = 0; form <= 23; ++form) {
        SCOPED_TRACE(form);
        // The ends are stored descending, 20 to 10, so that the sorting done by GetEnds can be
        // seen. The cast is needed because braces don't allow narrowing from a non-constant int.
        FormatRange r{.form = static_cast<uint8_t>(form), .parity = 3, .first = 20, .last = 10};
        const bool numbered = (form >= 1 && form <= 9) || (form >= 13 && form <= 21);
        // 77 is neither end, so finding it afterwards proves that GetEnds left the outputs alone.
        // A caller must therefore not rely on them for form 22, even though the call returns true.
        uint32_t lower = 77, upper = 77;
        EXPECT_EQ(r.GetEnds(&lower, &upper), numbered || form == 22);
        // The lower number comes out first although it is stored in last, so the direction of the
        // range can't be learned from GetEnds.
        EXPECT_EQ(lower, numbered ? 10u : 77u);
        EXPECT_EQ(upper, numbered ? 20u : 77u);
        EXPECT_EQ(r.SetEnds(3, 4), numbered || form == 22);
        // The values are stored in the order given. The range ran downwards before, and after
        // SetEnds(3, 4) it runs upwards.
        EXPECT_EQ(r.first, numbered ? 3u : 20u);
        EXPECT_EQ(r.last, numbered ? 4u : 10u);
    }
}

}  // namespace
}  // namespace nav::search
