// Text buttons and the list-page builders on each screen variant.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nav/ui/image_button.h"
#include "nav/ui/list_ctrl.h"
#include "nav/ui/list_page.h"
#include "nav/ui/rich_lists.h"
#include "nav/ui/text_button.h"
#include "nav/ui/text_entry.h"
#include "nav/ui/text_label.h"
#include "toolkit_fixture.h"

namespace nav::test {
namespace {

// Checks what the page builders and text buttons put on screen, using tables of expected values
// for several screen sizes. The list-page tests restart the toolkit at each size through Screen,
// open a page with NewPage, run one builder on it and compare the widgets it stored in the page
// with expected rectangles. The panel and button tests judge the drawn result instead: they show a
// widget, call Pump and read single pixels back with At. A pixel check therefore needs a Pump
// after the last change.
struct Rect {
    int32_t x, y, w, h;
    bool operator==(const Rect&) const = default;
};
Rect RectOf(const Widget* w) { return {w->x(), w->y(), w->width(), w->height()}; }
// Lets a failed EXPECT_EQ print both rectangles as numbers; googletest finds it by argument
// lookup, so it has to stay in Rect's namespace.
std::ostream& operator<<(std::ostream& os, const Rect& r) {
    return os << "(" << r.x << "," << r.y << " " << r.w << "x" << r.h << ")";
}

class ListPageTest : public ToolkitFixture {
protected:
    // The page is already shown when a builder fills it. The caller doesn't delete it; pages still
    // open are popped by the next Screen call.
    ListPage* NewPage() {
        auto* page = new ListPage(nullptr, true, true);
        page->Show();
        return page;
    }
    // Pages are popped while the toolkit that holds them is still up, then the toolkit is
    // restarted at the new size. The explicit TearDown pairs with the fixture's own start, and
    // googletest's final TearDown pairs with the last SetUpScreen. Page pointers from an earlier
    // case must not be used after this call.
    void Screen(int32_t w, int32_t h) {
        while (GetPageCount() > 0) PopPage();
        TearDown();
        SetUpScreen(w, h);
    }
};

TEST_F(ListPageTest, NumericKeypadPerVariant) {
    // The eleventh button has index 10, so it sits in the third row and third column and spans two
    // columns with their gap. At 800 pixels that gives x = 5 + 2 * 197 = 399 and width 2 * 196 + 1
    // = 393, ending at 792.
    struct Case {
        int32_t w, h;
        Rect field, first, eleventh, bottom;
    } cases[] = {
        {800, 480, {1, 1, 798, 50}, {5, 66, 196, 112}, {5 + 2 * 197, 66 + 2 * 113, 393, 112},
         {5, 480 - 51 - 6, 800 - 30 - 10, 51}},
        {480, 272, {1, 1, 478, 29}, {5, 39, 117, 64}, {5 + 2 * 118, 39 + 2 * 65, 235, 64},
         {5, 272 - 30 - 6, 480 - 30 - 10, 30}},
        // Below 480 pixels the four keys of a row share the width.
        {320, 240, {1, 1, 318, 29}, {5, 39, 76, 53}, {5 + 2 * 77, 39 + 2 * 54, 153, 53},
         {5, 240 - 30 - 6, 320 - 30 - 10, 30}},
        {320, 234, {1, 1, 318, 29}, {5, 39, 76, 52}, {5 + 2 * 77, 39 + 2 * 53, 153, 52},
         {5, 234 - 30 - 6, 320 - 30 - 10, 30}},
    };
    for (const Case& c : cases) {
        Screen(c.w, c.h);
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        ListPage* page = NewPage();
        BuildNumericKeypad(page, u"1234", 4, true);
        EXPECT_EQ(RectOf(page->entryField), c.field);
        EXPECT_EQ(page->entryField->maxLength(), 32);
        EXPECT_EQ(page->entryField->GetLength(), 4);
        EXPECT_EQ(RectOf(page->buttons[0]), c.first);
        EXPECT_EQ(RectOf(page->buttons[10]), c.eleventh);
        EXPECT_EQ(RectOf(page->mainButton), c.bottom);
        // Rows of four: key 5 starts the second row, key 9 the third.
        EXPECT_EQ(page->buttons[4]->x(), 5);
        // Keys are one pixel apart in both directions, so the pitch is the key size plus 1.
        EXPECT_EQ(page->buttons[4]->y(), c.first.y + c.first.h + 1);
        EXPECT_EQ(page->buttons[3]->x(), 5 + 3 * (c.first.w + 1));
        // Reads every slot, so a keypad that left one of them null would crash here rather than
        // fail an expectation.
        for (int32_t i = 0; i < ListPage::kButtonCount; ++i) {
            EXPECT_LE(page->buttons[i]->x() + page->buttons[i]->width(), c.w) << i;
        }
        EXPECT_EQ(page->buttons[9]->text(), u"0");
        EXPECT_EQ(page->buttons[10]->iconFrame, 49);
        EXPECT_EQ(page->buttons[10]->pressedIconFrame, 50);
        EXPECT_TRUE(page->buttons[10]->text().empty());
        EXPECT_EQ(page->buttons[0]->backgroundColour, kBlack565);
        // Without the corner left free the button nearly spans the screen.
        ListPage* other = NewPage();
        // Also covers an empty start value, a null text with length 0. At 800 pixels the button
        // grows from 760 to 792 wide.
        BuildNumericKeypad(other, nullptr, 0, false);
        EXPECT_EQ(other->mainButton->width(), c.w - 8);
    }
}

TEST_F(ListPageTest, OptionListsPerVariantAndCount) {
    // bottom is the number of buttons in the bottom row, and buttons is how many option buttons
    // must exist, 4 at most. An empty rectangle marks a widget that the case doesn't have and that
    // is not compared. With six options at 800 pixels the column narrows from 266 to 230 to make
    // room for the arrows, each as high as two buttons and their gap: 2 * 74 + 11 = 159.
    struct Case {
        int32_t w, h, count, bottom;
        Rect first, up, down, main, second;
        int32_t buttons;
    } cases[] = {
        {800, 480, 3, 1, {10, 45, 266, 74}, {}, {}, {1, 429, 800 - 30 - 2, 51}, {}, 3},
        {800, 480, 6, 2, {10, 45, 230, 74}, {242, 45, 35, 159}, {242, 45 + 159 + 11, 35, 159},
         {(800 - 33) / 2 + 2, 429, (800 - 33) / 2, 51}, {1, 429, (800 - 33) / 2, 51}, 4},
        {480, 272, 6, 1, {10, 25, 134, 44}, {146, 25, 25, 92}, {146, 25 + 92 + 4, 25, 92},
         {1, 242, 480 - 32, 30}, {}, 4},
        {320, 240, 2, 2, {10, 8, 90, 44}, {}, {}, {(320 - 33) / 2 + 2, 210, (320 - 33) / 2, 30},
         {1, 210, (320 - 33) / 2, 30}, 2},
    };
    for (const Case& c : cases) {
        Screen(c.w, c.h);
        SCOPED_TRACE(std::to_string(c.w) + " count " + std::to_string(c.count));
        ListPage* page = NewPage();
        BuildOptionList(page, c.count, nullptr, c.bottom);
        EXPECT_EQ(RectOf(page->buttons[0]), c.first);
        int made = 0;
        // Slots without a button stay null, so counting the others gives the number built.
        for (ImageButton* b : page->buttons) made += b != nullptr ? 1 : 0;
        EXPECT_EQ(made, c.buttons);
        if (c.count > 4) {
            // An assertion, because the lines below dereference the arrows.
            ASSERT_NE(page->upButton, nullptr);
            EXPECT_EQ(RectOf(page->upButton), c.up);
            EXPECT_EQ(RectOf(page->downButton), c.down);
            EXPECT_EQ(page->upButton->iconFrame, 156);
            EXPECT_EQ(page->downButton->iconFrame, 158);
        } else {
            EXPECT_EQ(page->upButton, nullptr);
        }
        EXPECT_EQ(RectOf(page->mainButton), c.main);
        if (c.bottom == 2) {
            ASSERT_NE(page->secondButton, nullptr);
            EXPECT_EQ(RectOf(page->secondButton), c.second);
            EXPECT_TRUE(page->secondButton->text().empty());
        } else {
            EXPECT_EQ(page->secondButton, nullptr);
        }
        // Distance from one option's top to the next, height plus gap: 85 on 800-wide screens, 48
        // on the others.
        const int32_t step = c.w == 800 ? 74 + 11 : 44 + 4;
        if (c.buttons > 1) {
            EXPECT_EQ(page->buttons[1]->y(), c.first.y + step);
        }
        EXPECT_EQ(page->buttons[0]->selectedMarkFrame, 53);
        // The mark is placed from the button's right edge, so it follows the narrowing: 266 - 38 =
        // 228 without arrows, 230 - 38 = 192 with them.
        EXPECT_EQ(page->buttons[0]->selectedMarkX, c.first.w - (c.w == 800 ? 38 : 24));
        EXPECT_EQ(page->buttons[0]->hAlign, 1);
        EXPECT_EQ(page->buttons[0]->captionIndent, c.w == 800 ? 20 : c.w == 480 ? 5 : 0);
    }
}

TEST_F(ListPageTest, CheckAndTitledListsPerVariant) {
    // The check list stops short of the screen's bottom, where the main button goes, while the
    // titled list runs right down to it: 52 + 428 = 480. Rows are whole, so some height may be
    // left over, as with 6 * 58 = 348 of 366.
    struct Case {
        int32_t w, h;
        Rect title, list;
        int32_t rows, rowHeight;
        Rect titled, titledList;
        int32_t titledRows, titledRowHeight;
    } cases[] = {
        {800, 480, {6, 6, 788, 50}, {6, 56, 794, 366}, 6, 58, {1, 1, 300, 50}, {0, 52, 800, 428}, 8, 51},
        {480, 272, {5, 6, 470, 25}, {6, 31, 474, 205}, 6, 32, {1, 1, 300, 29}, {0, 30, 480, 242}, 7, 33},
        {320, 234, {5, 6, 310, 25}, {6, 31, 314, 167}, 5, 30, {1, 1, 300, 29}, {0, 30, 320, 204}, 7, 27},
    };
    for (const Case& c : cases) {
        Screen(c.w, c.h);
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        ListPage* page = NewPage();
        BuildCheckList(page, 1);
        EXPECT_EQ(RectOf(page->titleLabel), c.title);
        EXPECT_EQ(page->titleLabel->backgroundColour, 0xC618);
        EXPECT_EQ(RectOf(page->iconList), c.list);
        EXPECT_EQ(page->iconList->rowsPerPage, c.rows);
        EXPECT_EQ(page->iconList->rowHeight, c.rowHeight);
        ASSERT_NE(page->mainButton, nullptr);

        ListPage* titled = NewPage();
        // The second argument is the title's width, the same 300 on each screen.
        BuildTitledList(titled, 300);
        EXPECT_EQ(RectOf(titled->titleLabel), c.titled);
        EXPECT_TRUE(titled->titleLabel->roundFrame);
        EXPECT_EQ(RectOf(titled->list), c.titledList);
        EXPECT_EQ(titled->list->rowsPerPage, c.titledRows);
        EXPECT_EQ(titled->list->rowHeight, c.titledRowHeight);
        EXPECT_NE(titled->list->closeButton, nullptr);
    }
}

class PanelPage : public ListPage {
public:
    PanelPage() : ListPage(nullptr, false, true) {}

protected:
    // The panel is drawn after the base class has painted, so that the page's own painting can't
    // cover it.
    int32_t OnPaint(const WndMsg& msg) override {
        ListPage::OnPaint(msg);
        DrawListPanel(this);
        return 0;
    }
};

TEST_F(ListPageTest, ListPanelSitsRightOfTheThirdOrAt105) {
    // At 800 pixels x is 266 + 15 = 281 and the width 800 - 266 - 20 = 514, which leaves 5 pixels
    // at the right. At 320 the same sum would give 121, but the panel starts at 105.
    for (auto [w, h, x, width, height] : std::vector<std::array<int32_t, 5>>{
             {800, 480, 800 / 3 + 15, 800 - 800 / 3 - 20, 480 - 53 - 12},
             {320, 240, 105, 210, 240 - 30 - 12}}) {
        Screen(w, h);
        auto* page = new PanelPage();
        page->Show();
        Pump();
        EXPECT_EQ(At(x, 6), 0xC618);
        // The last pixel inside is at start plus size minus 1; the probes below step just outside
        // the left, right and bottom edges.
        EXPECT_EQ(At(x + width - 1, 6 + height - 1), 0xC618);
        EXPECT_NE(At(x - 1, 20), 0xC618);
        EXPECT_NE(At(x + width, 20), 0xC618);
        EXPECT_NE(At(x + 5, 6 + height), 0xC618);
    }
}

TEST_F(ListPageTest, TextButtonLooks) {
    const uint16_t kFace = 0x1111, kSelFace = 0x2222, kFrame110 = FrameColour(110),
                   kFrame120 = FrameColour(120);
    struct Case {
        const char* name;
        bool imageA, imageB, selected;
        // Wider than a 16-bit colour so that -1 can mean "keep the normal face" without taking up
        // a real colour value.
        int32_t selectedBackground;
        uint16_t centre;  // the pixel at the middle
        uint16_t corner;  // (2, 2)
    } cases[] = {
        {"both images draw A", true, true, false, -1, kFrame110, kFace},
        {"B alone", false, true, false, -1, kFrame120, kFace},
        {"nothing: only the face", false, false, false, -1, kFace, kFace},
        {"selected keeps the face with -1", false, false, true, -1, kFace, kFace},
        {"selected face", false, false, true, kSelFace, kSelFace, kSelFace},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* b = new TextButton(nullptr, 100, 100, 60, 40, static_cast<const char*>(nullptr), true);
        b->backgroundColour = kFace;
        b->selectedBackgroundColour = c.selectedBackground;
        if (c.imageA) b->centredImageA = {gMenuImageSet, 110};
        if (c.imageB) b->centredImageB = {gMenuImageSet, 120};
        b->SetSelected(c.selected);
        b->Show();
        Pump();
        // The button covers 60 x 40 from (100, 100), so (130, 120) is its middle, where a centred
        // image shows, and (102, 102) shows the face beside the image.
        EXPECT_EQ(At(130, 120), c.centre);
        EXPECT_EQ(At(102, 102), c.corner);
        // The next case puts its button in the same place, so this one has to be gone from the
        // screen first.
        b->Destroy();
        Pump();
    }
}

TEST_F(ListPageTest, SelectedTextButtonUsesTheSelectedCaptionColour) {
    auto* b = new TextButton(nullptr, 100, 100, 200, 40, "MMMM", true);
    b->SetFont("VERA_SANS_B", 20, 20);
    b->selectedCaptionColour = kRed565;
    b->Show();
    Pump();
    // Counts exact matches over the button's whole 200 x 40 area. Blended edge pixels don't match,
    // so the checks ask only for more than none, or for none at all.
    auto count = [&](uint16_t colour) {
        int n = 0;
        for (int32_t y = 100; y < 140; ++y) {
            for (int32_t x = 100; x < 300; ++x) n += At(x, y) == colour ? 1 : 0;
        }
        return n;
    };
    EXPECT_GT(count(kBlack565), 0);
    EXPECT_EQ(count(kRed565), 0);
    b->SetSelected(true);
    Pump();
    EXPECT_GT(count(kRed565), 0);
    EXPECT_EQ(count(kWhite565) > 0, true);  // the normal face stays
    // Painting suspended: nothing changes.
    b->painting = false;
    // The button is no longer selected, yet the red caption must still be on screen, since no
    // repaint may happen while painting is off.
    b->SetSelected(false);
    Pump();
    EXPECT_GT(count(kRed565), 0);
}

TEST_F(ListPageTest, OutlineStyleShowsItsImageOnlyWhileSelected) {
    auto* b = new TextButton(nullptr, 100, 100, 60, 40, "X", true);
    b->SetOutlineStyle(gMenuImageSet, 110);
    b->Show();
    Pump();
    // The image is set but the button isn't selected, so the middle must still show white; the
    // same pixel takes the frame's colour after selection.
    EXPECT_EQ(At(130, 120), kWhite565);
    b->SetSelected(true);
    Pump();
    EXPECT_EQ(At(130, 120), FrameColour(110));
}

}  // namespace
}  // namespace nav::test
