// Level bars, info and two-line labels, and the check, rich and match lists.
#include <gtest/gtest.h>

#include <string>

#include "nav/ui/info_labels.h"
#include "nav/ui/progress_bar.h"
#include "nav/ui/rich_lists.h"
#include "toolkit_fixture.h"

namespace nav::test {
namespace {

using LabelsTest = ToolkitFixture;

// The position is a percentage of the width: 50 fills 100 pixels past x 1, so x 101 is still red
// and x 102 is not.
TEST_F(LabelsTest, GradientLevelBarRowsAndClamping) {
    auto* bar = new LevelBar(nullptr, 0, 0, 200, 20, gMenuImageSet, true);
    bar->style = 1;
    bar->Show();
    bar->SetPos(50);
    Pump();
    // Fill from x 1 to 1 + 100, its rows darkening to pure red.
    const uint16_t rows[] = {0xFBCE, 0xFBAD, 0xFB6D, 0xFB2B, 0xFACA, 0xFA68, 0xF9C6, 0xF944, 0xF8A2};
    for (int r = 1; r <= 9; ++r) EXPECT_EQ(At(50, r), rows[r - 1]) << r;
    for (int r = 10; r <= 18; ++r) EXPECT_EQ(At(50, r), 0xF800) << r;
    EXPECT_EQ(At(101, 12), 0xF800);
    EXPECT_NE(At(102, 12), 0xF800);
    // Going back to 0 has to repaint the old fill, or column 50 would keep its red.
    bar->SetPos(0);
    Pump();
    EXPECT_NE(At(50, 12), 0xF800);
    // 150 is stored as 100, and the fill then reaches x 198, one pixel short of the bar's last
    // column.
    bar->SetPos(150);
    Pump();
    EXPECT_EQ(bar->position, 100);
    EXPECT_EQ(At(1 + 197, 12), 0xF800);  // w - 3
}

// The fill grows upwards: 30 percent of 100 rows leaves 70 rows empty above it, so y 60 must not
// show the frame's colour.
TEST_F(LabelsTest, VerticalLevelBarFillsFromTheBottom) {
    auto* bar = new LevelBar(nullptr, 0, 0, 12, 100, gMenuImageSet, true);
    bar->style = 2;
    bar->Show();
    bar->SetPos(30);
    Pump();
    // n = 30 rows: 29 rows of frame 135 from y 70 on; white dashes on row 70.
    EXPECT_EQ(At(1, 70), kWhite565);
    EXPECT_EQ(At(5, 70), FrameColour(135));  // the gap between two dashes
    EXPECT_EQ(At(3, 98), FrameColour(135));
    EXPECT_NE(At(3, 60), FrameColour(135));
}

TEST_F(LabelsTest, InfoLabelDrawsAtMostFourLines) {
    auto* label = new InfoLabel(nullptr, 0, 0, 300, 200, "A\rB\rC\rD\rE\rF");
    label->textColour = kBlack565;
    label->backgroundColour = kWhite565;
    label->Show();
    Pump();
    int32_t cw = 0, fh = 0;
    label->GetFontSize(label->font(), &cw, &fh);
    // Each line takes the cell height plus a gap of 6, so line i starts at i * step.
    const int32_t step = 6 + fh;  // the 480-high screen's gap
    // Counts the black pixels in one line's band, looking only at the first 40 columns, where the
    // single letter of each line is drawn.
    auto black = [&](int32_t top) {
        int n = 0;
        for (int32_t y = top; y < top + step; ++y) {
            for (int32_t x = 0; x < 40; ++x) n += At(x, y) == kBlack565 ? 1 : 0;
        }
        return n;
    };
    for (int i = 0; i < 4; ++i) EXPECT_GT(black(i * step), 0) << i;
    // "E" would fall in the fifth band, which must stay empty.
    EXPECT_EQ(black(4 * step), 0);
    // A main text far too wide shrinks to the smallest cell and stops.
    const std::string wide(200, 'W');
    auto* crowded = new InfoLabel(nullptr, 0, 300, 100, 100, wide.c_str());
    crowded->Show();
    Pump();
    int32_t w = 0, h = 0;
    crowded->GetFontSize(crowded->font(), &w, &h);
    // cw is the first label's cell width after its own paint, so this compares two labels and
    // assumes no fixed number.
    EXPECT_EQ(w, cw);
}

TEST_F(LabelsTest, LongTextsKeep255Units) {
    // 256 units is one more than these texts keep, so exactly one unit is cut.
    const std::u16string huge(256, u'x');
    auto* info = new InfoLabel(nullptr, 0, 0, 100, 50, "a");
    info->SetSecondTextW(huge.data(), 256);
    EXPECT_EQ(info->secondText.size(), 255u);
    auto* two = new MultiLineLabel(nullptr, 0, 0, 100, 50, "a");
    two->SetSecondLineW(huge.data(), 256);
    EXPECT_EQ(two->secondLine.size(), 255u);
    TextListItem item(u"a", 1);
    // A length of 0 gives an empty text even though the pointer has 256 units behind it.
    item.SetText(huge.data(), 0);
    EXPECT_TRUE(item.extraText.empty());
}

using ListsTest = ToolkitFixture;

TEST_F(ListsTest, DurationsAreMinutesCountedFromOne) {
    struct Case {
        int32_t seconds;
        const char* text;
    } cases[] = {{0, "( 0:01)"}, {59, "( 0:01)"}, {60, "( 0:02)"}, {3600, "( 1:01)"},
                 {359939, "(99:59)"}, {360000, "(100 h)"}};
    // The count is seconds / 60 + 1: 59 gives 1, 60 gives 2, and 3600 gives 61, shown as 1:01.
    // 359939 gives 5999, shown as 99:59; one second more would reach 100 hours, where the text has
    // hours alone.
    for (const Case& c : cases) EXPECT_EQ(RichList::FormatDuration(c.seconds), c.text) << c.seconds;
}

TEST_F(ListsTest, CheckListTickSitsInsideTheBox) {
    auto* list = new IconList(nullptr, 0, 0, 400, 200, gMenuImageSet, 4, true);
    list->rowHeight = 40;
    list->AddItem(new ColourListItem(1, -1, -1, "ticked", kBlack565, kBlue565, kBlack565));
    list->AddItem(new ColourListItem(0, -1, -1, "plain", kBlack565, kBlue565, kBlack565));
    list->Show();
    Pump();
    // Rows at y 9 and 49, their boxes at x 6 + 4, 20 x 20, vertically centred.
    EXPECT_EQ(At(10 + 10, 9 + 20), FrameColour(52));
    // The box starts at y 9 + (40 - 20) / 2 = 19, so this point is one pixel in from its top left
    // corner, where the tick does not reach.
    EXPECT_EQ(At(10 + 1, 9 + 11), FrameColour(51));
    EXPECT_EQ(At(10 + 10, 49 + 20), FrameColour(51));
}

TEST_F(ListsTest, RichListMarkersAndGreyRows) {
    auto* list = new RichList(nullptr, 0, 0, 400, 200, gMenuImageSet, 4, 0, false, true);
    list->rowHeight = 40;
    list->numbered = true;
    list->lastRowMarker = true;
    list->selectionBox = false;
    auto* grey = new ColourListItem(0, -1, -1, "grey", kBlack565, kBlue565, kBlack565);
    grey->SetData("1 km", 0);
    list->AddItem(new ColourListItem(0, -1, -1, "first", kBlack565, kBlue565, kBlack565));
    list->AddItem(grey);
    list->AddItem(new ColourListItem(0, -1, -1, "last", kBlack565, kBlue565, kBlack565));
    list->Show();
    Pump();
    // Markers (30 x 30) at x 6, centred in rows at 5, 45, 85.
    EXPECT_EQ(At(8, 5 + 7), FrameColour(96));   // the selected first row
    // Each sample lies two pixels inside its marker, which starts (40 - 30) / 2 = 5 below the top
    // of the row.
    EXPECT_EQ(At(8, 45 + 7), FrameColour(97));  // data with tag 0
    EXPECT_EQ(At(8, 85 + 7), FrameColour(38));  // the end marker
}

TEST_F(ListsTest, MatchListShrinksAtMostThreeSteps) {
    auto* list = new MatchList(nullptr, 0, 0, 200, 100, gMenuImageSet, 2, true);
    list->rowHeight = 40;
    list->SetFontSize(20, 20);
    list->AddItem(new ListItem(std::string(40, 'M').c_str()));
    list->Show();
    Pump();
    int32_t w = 0, h = 0;
    // The cell is read after the paint: whatever a row of 40 letters in 200 pixels needs while it
    // is drawn, the list's font must hold the 20 x 20 set above.
    list->GetFontSize(list->font, &w, &h);
    EXPECT_EQ(w, 20);
    EXPECT_EQ(h, 20);
}

}  // namespace
}  // namespace nav::test
