// The button bar on the real loop: its pages (full, partly full and empty
// last pages), the item a button of a later page selects, the arrows by
// pen with the tighter bounds of a pen that comes back, and the items it
// answers for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nav/screens/destination/button_bar.h"
#include "nav/ui/image_button.h"
#include "nav/ui/page.h"
#include "nav/ui/rich_lists.h"
#include "nav/ui/toolkit.h"
#include "toolkit_fixture.h"

namespace nav::test {
namespace {
namespace buttonbar {

struct Events {
    std::vector<std::string> names;
    static void On(void* self, const char* name, void*, intptr_t) {
        static_cast<Events*>(self)->names.emplace_back(name);
    }
};

class ButtonBarTest : public ToolkitFixture {
protected:
    // A bar of n items over most of an 800x480 page, shown; its pen
    // coordinates are the screen's (the bar sits at the page's origin).
    ButtonBar* Make(int32_t items, int32_t perPage = 8) {
        page_ = new Page(nullptr, false, true);
        bar_ = new ButtonBar(page_, 0, 0, width_, BarHeight(), gMenuImageSet, perPage, true);
        for (int32_t i = 0; i < items; ++i) {
            bar_->AddItem(new ColourListItem(0, -1, -1, ("Item " + std::to_string(i)).c_str(), kBlack565, kBlue565,
                                             kBlack565));
        }
        for (const char* e : {"bb_item_selected", "bb_scrollbar_up_clicked", "bb_scrollbar_dn_clicked"}) {
            bar_->AddEventHandler(e, &events_, &Events::On, 0);
        }
        page_->Show();
        bar_->Show();
        bar_->SetRepaint(true);
        Pump();
        return bar_;
    }

    int32_t ColumnX() const { return width_ - bar_->scrollBarWidth() / 2; }
    int32_t UpY() const { return 1 + bar_->arrowHeight() / 2; }
    int32_t DownY() const { return 1 + bar_->arrowHeight() + 1 + bar_->arrowHeight() / 2; }

    int32_t ShownButtons() const {
        int32_t n = 0;
        for (int32_t i = 0; i < bar_->itemsPerPage(); ++i) n += bar_->button(i)->IsShown() ? 1 : 0;
        return n;
    }

    int32_t BarHeight() const { return height_ == 480 ? 440 : 220; }
    Page* page_ = nullptr;
    ButtonBar* bar_ = nullptr;
    Events events_;
};

struct PagingCase {
    int32_t items;
    int32_t downs;      // presses of the down arrow
    int32_t page;       // the page they reach
    int32_t shown;      // buttons that page shows
};

TEST_F(ButtonBarTest, DownStopsAtTheLastPageAndShowsOnlyItsItems) {
    const PagingCase cases[] = {
        {16, 1, 1, 8}, {16, 2, 1, 8},            // a full last page: down on it stays
        {17, 1, 1, 8}, {17, 2, 2, 1}, {17, 5, 2, 1},  // one item on the third page
        {0, 0, 0, 0}, {0, 3, 0, 0},              // an empty bar stays on page 0
        {8, 2, 0, 8}, {3, 1, 0, 3},
    };
    for (const PagingCase& c : cases) {
        SCOPED_TRACE("items " + std::to_string(c.items) + " downs " + std::to_string(c.downs));
        Make(c.items);
        for (int32_t i = 0; i < c.downs; ++i) Tap(ColumnX(), DownY());
        EXPECT_EQ(bar_->currentPage(), c.page);
        EXPECT_EQ(bar_->ButtonsShown(), c.shown);
        EXPECT_EQ(ShownButtons(), c.shown);
        EXPECT_EQ(events_.names, std::vector<std::string>(static_cast<size_t>(c.downs), "bb_scrollbar_dn_clicked"));
        page_->Destroy();
        Pump();
        events_.names.clear();
    }
}

TEST_F(ButtonBarTest, UpGoesBackAndStopsAtTheFirstPage) {
    Make(17);
    Tap(ColumnX(), DownY());
    Tap(ColumnX(), DownY());
    ASSERT_EQ(bar_->currentPage(), 2);
    Tap(ColumnX(), UpY());
    EXPECT_EQ(bar_->currentPage(), 1);
    EXPECT_EQ(ShownButtons(), 8);
    Tap(ColumnX(), UpY());
    Tap(ColumnX(), UpY());
    EXPECT_EQ(bar_->currentPage(), 0);
    EXPECT_EQ(events_.names.back(), "bb_scrollbar_up_clicked");
}

TEST_F(ButtonBarTest, TheSecondButtonOfPageOneSelectsItemNine) {
    Make(17);
    EXPECT_EQ(bar_->selectedIndex(), -1);
    Tap(ColumnX(), DownY());
    events_.names.clear();
    ImageButton* second = bar_->button(1);
    // The second column, first row.
    EXPECT_GT(second->x(), bar_->button(0)->x());
    EXPECT_EQ(second->y(), bar_->button(0)->y());
    Tap(second->x() + second->width() / 2, second->y() + second->height() / 2);
    EXPECT_EQ(bar_->selectedIndex(), 9);
    EXPECT_EQ(events_.names, std::vector<std::string>{"bb_item_selected"});
    EXPECT_EQ(second->text(), u"Item 9");
}

// The bounds of a pen pressed down and of one that left and comes back:
// the lower edge of each box is one pixel higher for the pen coming back.
TEST_F(ButtonBarTest, APenComingBackIsTakenOnePixelShortOfEachBoxBottom) {
    Make(17);
    const int32_t a = bar_->arrowHeight();
    const int32_t b = 2 * a + 1;
    struct Case {
        int32_t y;
        bool downUp, downDown;    // pressed down there
        bool enterUp, enterDown;  // coming back there
    } cases[] = {
        {1, false, false, false, false},      // the bar's top row
        {2, true, false, true, false},
        {a - 1, true, false, true, false},
        {a, true, false, false, false},       // the up box's last row
        {a + 1, false, false, false, false},  // between the boxes
        {a + 2, false, false, false, false},
        {a + 3, false, true, false, true},
        {b - 1, false, true, false, true},
        {b, false, true, false, false},       // the down box's last row
        {b + 1, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("y " + std::to_string(c.y));
        PenDown(ColumnX(), c.y);
        EXPECT_EQ(bar_->upPressed(), c.downUp);
        EXPECT_EQ(bar_->downPressed(), c.downDown);
        // Out of the bar (onto the page below it) and back.
        PenMove(ColumnX(), BarHeight() + 10);
        EXPECT_FALSE(bar_->upPressed());
        EXPECT_FALSE(bar_->downPressed());
        PenMove(ColumnX(), c.y);
        EXPECT_EQ(bar_->upPressed(), c.enterUp);
        EXPECT_EQ(bar_->downPressed(), c.enterDown);
        // Released off the bar: no page changes.
        PenMove(ColumnX(), BarHeight() + 10);
        PenUp(ColumnX(), BarHeight() + 10);
    }
    EXPECT_EQ(bar_->currentPage(), 0);
    EXPECT_TRUE(events_.names.empty());
}

// On a 320-wide screen the two columns of the 480-wide layout would cover
// the scroll column; they narrow instead, and the arrows still page.
class ButtonBarSmallTest : public ButtonBarTest {
protected:
    void SetUp() override { SetUpScreen(320, 240); }
};

TEST_F(ButtonBarSmallTest, TheColumnsLeaveTheScrollColumnFree) {
    Make(17);
    ImageButton* right = bar_->button(1);
    EXPECT_EQ(bar_->button(0)->x(), 7);
    EXPECT_LT(right->x() + right->width(), width_ - bar_->scrollBarWidth());
    EXPECT_EQ(right->x() - bar_->button(0)->x() - bar_->button(0)->width(), 3);
    Tap(ColumnX(), DownY());
    EXPECT_EQ(bar_->currentPage(), 1);
}

TEST_F(ButtonBarTest, TheLayoutOfTheWideScreenIsKept) {
    Make(8);
    EXPECT_EQ(bar_->button(0)->x(), 14);
    EXPECT_EQ(bar_->button(0)->y(), 20);
    EXPECT_EQ(bar_->button(0)->width(), 350);
    EXPECT_EQ(bar_->button(0)->height(), 78);
    EXPECT_EQ(bar_->button(1)->x(), 14 + 356);
    EXPECT_EQ(bar_->button(2)->y(), 20 + 78 + 6);
}

TEST_F(ButtonBarTest, OnlyTheScrollColumnPressesAnArrow) {
    Make(17);
    // Strictly inside the column: its left edge and the bar's right edge
    // are outside.
    PenDown(width_ - bar_->scrollBarWidth(), UpY());
    EXPECT_FALSE(bar_->upPressed());
    PenUp(width_ - bar_->scrollBarWidth(), UpY());
    PenDown(width_ - bar_->scrollBarWidth() + 1, UpY());
    EXPECT_TRUE(bar_->upPressed());
    PenUp(width_ - bar_->scrollBarWidth() + 1, UpY());
    EXPECT_FALSE(bar_->upPressed());
}

TEST_F(ButtonBarTest, ItemsAreAnsweredOnlyInsideTheListAndGrowByThirty) {
    Make(0);
    EXPECT_EQ(bar_->GetItem(0), nullptr);
    EXPECT_EQ(bar_->GetItem(-1), nullptr);
    EXPECT_EQ(bar_->itemCapacity(), 30);
    for (int32_t i = 0; i < 31; ++i) {
        auto* item = new ColourListItem(1, -1, -1, "x", kBlack565, kBlue565, kBlack565);
        item->SetSelected(true);
        EXPECT_EQ(bar_->AddItem(item), i + 1);
        EXPECT_FALSE(item->selected);  // the list's selection is cleared; the tick stays
    }
    EXPECT_EQ(bar_->itemCapacity(), 60);
    EXPECT_NE(bar_->GetItem(30), nullptr);
    EXPECT_EQ(bar_->GetItem(31), nullptr);
    EXPECT_EQ(bar_->GetItem(-1), nullptr);
    EXPECT_TRUE(bar_->button(0)->selected);  // the tick shows as the selected mark
}

}  // namespace buttonbar
}  // namespace
}  // namespace nav::test
