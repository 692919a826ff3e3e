// The framed list control: geometry by screen and frame kind, separators,
// highlighted letters, font shrinking and real glyphs in its rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nav/ui/link_ref_list.h"
#include "nav/ui/list_ctrl.h"
#include "nav/ui/text_entry.h"
#include "toolkit_fixture.h"

namespace nav::test {
namespace {

using ListCtrlTest = ToolkitFixture;

TEST_F(ListCtrlTest, ArrowHeightsAndScrollColumnByScreenAndKind) {
    struct Case {
        // The columns run kind 1, kind 0, kind 2, so the values are not in the order of the kind
        // numbers.
        int32_t screenHeight, kind1, kind0, kind2;
    } cases[] = {{480, 214, 185, 125}, {272, 120, 105, 74}, {234, 101, 86, 59}, {240, 102, 88, 61}};
    for (const Case& c : cases) {
        EXPECT_EQ(ListArrowHeight(c.screenHeight, 1), c.kind1) << c.screenHeight;
        EXPECT_EQ(ListArrowHeight(c.screenHeight, 0), c.kind0) << c.screenHeight;
        EXPECT_EQ(ListArrowHeight(c.screenHeight, 2), c.kind2) << c.screenHeight;
    }
    // The constructor takes its geometry from this global, so it must be set before the list is
    // created.
    gScreenHeight = 272;
    auto* narrow = new ListCtrl(nullptr, 0, 0, 480, 200, gMenuImageSet, 5, 0, false, true);
    EXPECT_EQ(narrow->scrollColumnWidth, 41);
    EXPECT_EQ(narrow->upArrowHeight, 105);
    EXPECT_EQ(narrow->downArrowHeight, 105);
    // Two arrows of 105 and one pixel: 2 * 105 + 1 = 211.
    EXPECT_EQ(narrow->listAreaHeight, 211);
    EXPECT_EQ(narrow->headerHeight, 5);
    EXPECT_EQ(narrow->topMargin, 1);
    // This list differs from the first in two ways: it is one pixel wider, and it asks for a close
    // button.
    auto* wide = new ListCtrl(nullptr, 0, 0, 481, 200, gMenuImageSet, 5, 0, true, true);
    EXPECT_EQ(wide->scrollColumnWidth, 71);
    // The close button of frame 13's size in the bottom-right corner.
    ASSERT_NE(wide->closeButton, nullptr);
    EXPECT_EQ(wide->closeButton->x(), 481 - 30);
    EXPECT_EQ(wide->closeButton->y(), 200 - 26);
    EXPECT_EQ(narrow->closeButton, nullptr);
}

// Helpers for tests that read the painted screen. The rows' text is black and the highlight red,
// so counting exact colours in a rectangle tells which part of a row was drawn how.
class PaintedList : public ListCtrlTest {
protected:
    static constexpr uint16_t kRowColour = 0x0000;
    ListCtrl* MakeList(int32_t x, int32_t y, int32_t w, int32_t h, int32_t perPage, int32_t rowH) {
        auto* list = new ListCtrl(nullptr, x, y, w, h, gMenuImageSet, perPage, 0, false, true);
        list->rowHeight = rowH;
        list->SetHighlightColour(kRed565);
        list->Show();
        return list;
    }
    // Adds the row and returns it, so a test can go on changing it; such a change needs an
    // Invalidate before it shows on the screen.
    ListItem* Row(ListCtrl* list, const std::u16string& text) {
        auto* row = new ListItem(text.data(), static_cast<int32_t>(text.size()));
        row->painterWords[1] = kRowColour;
        list->AddItem(row);
        return row;
    }
    // The right and lower bounds are exclusive, so neighbouring rectangles can share an edge
    // without counting a pixel twice.
    int Count(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint16_t colour) {
        int n = 0;
        for (int32_t y = y0; y < y1; ++y) {
            for (int32_t x = x0; x < x1; ++x) n += At(x, y) == colour ? 1 : 0;
        }
        return n;
    }
    // Copies the pixels row by row, so two crops of equal size match only if every pixel agrees,
    // wherever they were taken.
    std::vector<uint16_t> Crop(int32_t x0, int32_t y0, int32_t w, int32_t h) {
        std::vector<uint16_t> out;
        for (int32_t y = y0; y < y0 + h; ++y) {
            for (int32_t x = x0; x < x0 + w; ++x) out.push_back(At(x, y));
        }
        return out;
    }
};

TEST_F(PaintedList, SeparatorsBetweenTheRowPlaces) {
    ListCtrl* list = MakeList(0, 0, 400, 200, 4, 40);
    Row(list, u"a");
    Pump();
    const int32_t c = list->scrollColumnWidth;
    // The list has a single row, yet all three lines between its four places must be there, at y
    // 45, 85 and 125. Each ends ten pixels before the scroll column, and none follows the last
    // place.
    for (int j = 1; j < 4; ++j) {
        const int32_t y = 5 + 40 * j;
        EXPECT_EQ(At(6, y), 0xCE79) << j;
        EXPECT_EQ(At(400 - c - 10, y), 0xCE79) << j;
        EXPECT_NE(At(400 - c - 9, y), 0xCE79) << j;
    }
    EXPECT_NE(At(6, 5 + 40 * 4), 0xCE79);
}

TEST_F(PaintedList, HighlightedLettersTakeTheHighlightColour) {
    ListCtrl* list = MakeList(0, 0, 400, 100, 2, 40);
    list->SetFontSize(20, 20);
    ListItem* row = Row(list, u"HHHHHH");
    row->highlight.SetRange(0, 5);
    // The range covers all six letters, but only the two set here are to be coloured.
    row->highlight.Set(0);
    row->highlight.Set(1);
    list->Invalidate();
    Pump();
    const int32_t a = CharWidth(20);
    // The text starts four pixels inside the row, which itself begins at x 6.
    const int32_t x0 = 6 + 4;
    // Each letter has a slot of one character width, so letter i lies between x0 + i * a and the
    // next slot. A slot must hold one colour only, which also shows that the highlight does not
    // spill onto a neighbour.
    for (int i = 0; i < 6; ++i) {
        const int red = Count(x0 + i * a, 5, x0 + (i + 1) * a, 45, kRed565);
        const int black = Count(x0 + i * a, 5, x0 + (i + 1) * a, 45, kBlack565);
        if (i < 2) {
            EXPECT_GT(red, 0) << i;
            EXPECT_EQ(black, 0) << i;
        } else {
            EXPECT_EQ(red, 0) << i;
            EXPECT_GT(black, 0) << i;
        }
    }
}

TEST_F(PaintedList, RowsShrinkAtMostFourSteps) {
    // A list narrow enough to shrink against one wide enough to draw at the
    // expected cell as it is: the row pixels agree.
    const std::u16string text = u"ABCDEFGHIJ";
    // The width of the ten letters at the unshrunk cell.
    const int32_t tw = 10 * CharWidth(20);
    struct Case {
        int32_t tooWide;
        int32_t cw, ch;
    } cases[] = {{4, 19, 20}, {100, 16, 18}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tooWide);
        // The row is the list's width less the 41-pixel scroll column.
        const int32_t rowW = tw + 8 + c.tooWide - 2 * c.tooWide;
        // The row width works out to tw + 8 - tooWide, and 8 of it is margin, so the text
        // overshoots the space it has by exactly tooWide pixels.
        ListCtrl* narrow = MakeList(0, 0, rowW + 41, 60, 1, 50);
        narrow->SetFontSize(20, 20);
        Row(narrow, text);
        ListCtrl* reference = MakeList(0, 200, 700, 60, 1, 50);
        reference->SetFontSize(c.cw, c.ch);
        Row(reference, text);
        Pump();
        // The reference list stands 200 lower, hence y 205 against y 5. The crop is as wide as the
        // narrow row's text space, so the wider list's remaining area is not compared.
        EXPECT_EQ(Crop(6, 5, rowW - 8, 50), Crop(6, 205, rowW - 8, 50));
        // The font is back at its cell.
        int32_t cw = 0, ch = 0;
        narrow->GetFontSize(narrow->font, &cw, &ch);
        EXPECT_EQ(cw, 20);
        EXPECT_EQ(ch, 20);
        // Both lists go before the next case, which creates its own at the same places.
        narrow->Destroy();
        reference->Destroy();
        Pump();
    }
}

TEST_F(PaintedList, LatinCyrillicAndGreekRowsDrawRealGlyphs) {
    ListCtrl* list = MakeList(0, 0, 400, 60, 1, 50);
    list->SetFontSize(24, 24);
    Row(list, u"\uE000");  // a private-use character: the missing-glyph image
    Pump();
    // This image is the reference: any letter that draws the same pixels has no glyph in the font.
    const std::vector<uint16_t> missing = Crop(6, 5, 60, 50);
    // The entry field the same way, below the list.
    auto* field = new EditField(nullptr, 0, 300, 200, 50, nullptr, 0, true);
    field->SetFont("VERA_SANS_N", 24, 24);
    field->Show();
    field->SetTextW(u"\uE000", 1);
    field->Invalidate();
    Pump();
    const std::vector<uint16_t> fieldMissing = Crop(3, 303, 40, 44);
    for (const std::u16string& letters : {std::u16string(u"ÀÉÎÕÜßý"), std::u16string(u"ЖЩЯЁЉЂ"),
                                          std::u16string(u"ΘΞΨΩς")}) {
        for (char16_t ch : letters) {
            // The text is a single unit with no terminator, so its length must be passed.
            list->SetItem(0, new ListItem(&ch, 1));
            field->SetTextW(&ch, 1);
            field->Invalidate();
            Pump();
            const std::vector<uint16_t> drawn = Crop(6, 5, 60, 50);
            // The code unit is printed as a number, so a failure names the letter.
            EXPECT_NE(drawn, missing) << static_cast<int>(ch);
            // A blank row would also differ from the missing-glyph image, so some black pixels are
            // required as well.
            EXPECT_GT(Count(6, 5, 66, 55, kBlack565), 0) << static_cast<int>(ch);
            EXPECT_NE(Crop(3, 303, 40, 44), fieldMissing) << "field " << static_cast<int>(ch);
        }
    }
}

TEST_F(PaintedList, ProfileAndTwoTextRowsDrawTheirExtraLines) {
    ListCtrl* list = MakeList(0, 0, 400, 200, 2, 90);
    list->SetFontSize(16, 16);
    list->SetHighlightMode(0, "VERA_SANS_N", 12, 12, kBlack565);
    // The painter decides which lines a row draws: 2 draws the main text and the profile's extra
    // texts below it.
    list->rowPainter = 2;
    auto* profile = new ProfileListItem(u"Caravan", 7);
    profile->painterWords[1] = kBlack565;
    profile->extraColour = kRed565;
    profile->texts[0] = u"7.5 t";
    profile->texts[1] = u"12 m";
    list->AddItem(profile);
    Pump();
    // Line 1 black at the top of the row, the extra lines red below it.
    const int32_t y1 = 5 + (90 - 3 * 16) / 3;
    // The three lines of 16 leave 90 - 48 = 42 pixels, a third of which goes above, so y1 is 19.
    // The lines follow every 22 pixels, at 19, 41 and 63.
    EXPECT_GT(Count(10, y1, 200, y1 + 16, kBlack565), 0);
    EXPECT_EQ(Count(10, y1, 200, y1 + 16, kRed565), 0);
    EXPECT_GT(Count(10, y1 + 22, 200, y1 + 38, kRed565), 0);
    EXPECT_GT(Count(10, y1 + 44, 200, y1 + 60, kRed565), 0);

    // Painter 1: the text, the row's extra text after it, the data below in blue.
    list->rowPainter = 1;
    auto* two = new TextListItem(u"A 81", 4);
    two->painterWords[1] = kBlack565;
    two->SetText(u"Exit 12", 7);
    two->SetData("3 km", 0);
    // This replaces the profile row, so the profile pointer must not be used from here on.
    list->SetItem(0, two);
    Pump();
    const int32_t l1 = 5 + (90 - 2 * 16) / 2;
    EXPECT_GT(Count(22, l1, 300, l1 + 16, kBlack565), 0);
    EXPECT_GT(Count(22, l1 + 22, 300, l1 + 40, kBlue565), 0);
}

// ---- Link reference list -----------------------------------------------------------

TEST(LinkRefListTest, AssignCopiesAndEmpties) {
    const LinkRef refs[5] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}, {13, 14, 15}};
    LinkRefList list;
    list.Assign(5, refs);
    ASSERT_EQ(list.count(), 5);
    // The list must hold its own array, so the caller's may change or go away afterwards.
    EXPECT_NE(list.items(), refs);
    EXPECT_TRUE(LinkRefEqual(list.items()[4], refs[4]));
    // A copy has its own array.
    LinkRefList copy = list;
    EXPECT_NE(copy.items(), list.items());
    EXPECT_TRUE(LinkRefEqual(copy.items()[2], refs[2]));
    list.Assign(3, refs + 2);
    EXPECT_EQ(list.count(), 3);
    EXPECT_TRUE(LinkRefEqual(list.items()[0], refs[2]));
    // Assigning to the original must leave the copy at its five entries.
    EXPECT_EQ(copy.count(), 5);
    // From its own array.
    list.Assign(2, list.items() + 1);
    // The source lies inside the array being replaced, so the old array must survive until its
    // entries are copied. The list held refs 2 to 4, and from the second entry on these are refs 3
    // and 4.
    EXPECT_EQ(list.count(), 2);
    EXPECT_TRUE(LinkRefEqual(list.items()[0], refs[3]));
    // A count of zero or less empties the list and leaves a null array, even with a valid source.
    for (int32_t n : {0, -4}) {
        list.Assign(n, refs);
        EXPECT_EQ(list.count(), 0);
        EXPECT_EQ(list.items(), nullptr);
    }
    // A null source empties the list too, whatever the count says.
    list.Assign(3, nullptr);
    EXPECT_EQ(list.count(), 0);
}

}  // namespace
}  // namespace nav::test
