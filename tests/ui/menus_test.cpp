// Pop-up menus, the main menu's tab bar and icon grid, driven by the pen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nav/ui/popup_menu.h"
#include "nav/ui/top_menu.h"
#include "toolkit_fixture.h"

namespace nav::test {
namespace {

// Collects events as "name:payload" strings, so a whole pen sequence can be compared with one
// list. The payload pointer carries a plain number here: item 1 being chosen is recorded as
// "menu_selected:1".
struct Events {
    std::vector<std::string> seen;
    static void On(void* user, const char* name, void* payload, intptr_t) {
        static_cast<Events*>(user)->seen.push_back(
            std::string(name) + ":" + std::to_string(reinterpret_cast<intptr_t>(payload)));
    }
    // Hands the widget a raw pointer to this object, so it has to outlive every event the widget
    // can still fire.
    void Watch(Widget* w, const char* name) { w->AddEventHandler(name, this, &Events::On, 0); }
};

class MenusTest : public ToolkitFixture {
protected:
    Widget* Owner() {
        auto* owner = new Widget(nullptr, 0, 0, width_, height_, true);
        owner->Show();
        return owner;
    }
    // The three items cover y 50 to 89, 90 to 129 and 130 to 169, from the origin (100, 50) and a
    // height of 40. The pen positions in the tests below rely on these ranges: 95 hits the second
    // item, 135 the third, and 170 is the line just past the last one.
    PopupMenu* ThreeItemMenu(Widget* owner, int32_t capacity = 3) {
        auto* menu = new PopupMenu(owner, capacity);
        menu->itemWidth = 200;
        menu->itemHeight = 40;
        menu->SetFont("VERA_SANS_B", 20, 20);
        for (const char* text : {"First", "Second", "Third"}) {
            PopupMenuItem item;
            item.SetText(text);
            item.imageSet = gMenuImageSet;
            // Only the pressed frame differs from the others, so the colour of one pixel tells
            // whether an item is drawn pressed.
            item.normalFrame = item.spareFrame = item.disabledFrame = 196;
            item.pressedFrame = 204;
            EXPECT_GT(menu->AddItem(item), 0);
        }
        menu->SetOrigin(100, 50);
        menu->Show();
        // The handlers go on after the items have been added, so events fired by filling the menu
        // are not recorded.
        events_.Watch(menu, "menu_selchanged");
        events_.Watch(menu, "menu_selected");
        Pump();
        return menu;
    }
    Events events_;
};

TEST_F(MenusTest, MenuAddsUpToItsCapacity) {
    PopupMenu* menu = ThreeItemMenu(Owner());
    EXPECT_EQ(menu->count(), 3);
    EXPECT_EQ(menu->current(), 0);
    EXPECT_EQ(menu->boxWidth(), 200);
    EXPECT_EQ(menu->boxHeight(), 120);
    PopupMenuItem extra;
    extra.SetText("Fourth");
    // AddItem returns the new item count, or -1 when the menu is full. The refused item must leave
    // both the count and the box height of 3 * 40 = 120 as they were.
    EXPECT_EQ(menu->AddItem(extra), -1);
    EXPECT_EQ(menu->count(), 3);
    EXPECT_EQ(menu->boxHeight(), 120);
    // Reset gives back the whole capacity, even beyond 255.
    auto* big = new PopupMenu(menu, 300);
    big->itemWidth = 10;
    big->itemHeight = 1;
    for (int i = 0; i < 300; ++i) {
        PopupMenuItem item;
        ASSERT_EQ(big->AddItem(item), i + 1);
    }
    big->Reset();
    EXPECT_EQ(big->count(), 0);
    // An empty menu has no current item, shown as -1, whereas the filled one above starts at 0.
    EXPECT_EQ(big->current(), -1);
    for (int i = 0; i < 300; ++i) {
        PopupMenuItem item;
        ASSERT_EQ(big->AddItem(item.SetText("x")), i + 1);
    }
    PopupMenuItem one;
    EXPECT_EQ(big->AddItem(one), -1);
}

TEST_F(MenusTest, PressSlideAndReleaseFireTheirEvents) {
    struct Case {
        const char* name;
        std::vector<std::array<int32_t, 3>> pen;  // kind (0 down, 1 move, 2 up), y
        std::vector<std::string> events;
        // The current item changes on the press and not on the release. Pressing at 95 and lifting
        // at 135 therefore leaves it at 1, without a menu_selected.
        int32_t current;
    } cases[] = {
        {"press and release on the second", {{0, 95, 0}, {2, 95, 0}},
         {"menu_selchanged:1", "menu_selected:1"}, 1},
        {"press the second, slide to the third, release",
         {{0, 95, 0}, {1, 135, 0}, {2, 135, 0}}, {"menu_selchanged:1"}, 1},
        {"slide away and back", {{0, 95, 0}, {1, 135, 0}, {1, 100, 0}, {2, 100, 0}},
         {"menu_selchanged:1", "menu_selected:1"}, 1},
        {"press on the current item", {{0, 60, 0}, {2, 60, 0}}, {"menu_selected:0"}, 0},
        {"press on the bottom line is outside", {{0, 170, 0}, {2, 170, 0}}, {}, 0},
        {"release on the bottom line is inside, on no item",
         {{0, 135, 0}, {2, 170, 0}}, {"menu_selchanged:2"}, 2},
        {"press outside", {{0, 20, 0}, {2, 20, 0}}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Widget* owner = Owner();
        PopupMenu* menu = ThreeItemMenu(owner);
        // ThreeItemMenu pumps with the handlers already attached, so the list is emptied to leave
        // only what the pen causes.
        events_.seen.clear();
        for (const auto& p : c.pen) {
            if (p[0] == 0) PenDown(150, p[1]);
            if (p[0] == 1) PenMove(150, p[1]);
            if (p[0] == 2) PenUp(150, p[1]);
        }
        EXPECT_EQ(events_.seen, c.events);
        EXPECT_EQ(menu->current(), c.current);
        // The menu is a child of this owner. Destroying the owner and pumping clears the screen
        // before the next case builds its own menu in the same place.
        owner->Destroy();
        Pump();
    }
}

TEST_F(MenusTest, SlidingOffShowsTheItemUnpressed) {
    PopupMenu* menu = ThreeItemMenu(Owner());
    PenDown(150, 95);
    EXPECT_TRUE(menu->item(1)->pressed);
    PenMove(150, 135);
    EXPECT_FALSE(menu->item(1)->pressed);
    // 99 is back inside the second item's 90 to 129, and the pen never left the screen, so the
    // item is pressed again without a new PenDown.
    PenMove(150, 99);
    EXPECT_TRUE(menu->item(1)->pressed);
    // The pressed frame is drawn while pressed.
    EXPECT_EQ(At(100, 90), FrameColour(204));
    EXPECT_EQ(At(100, 50), FrameColour(196));
    // The menu is hidden with the pen still down: no release will come to clear the pressed flag,
    // so hiding has to do it.
    menu->Hide();
    Pump();
    EXPECT_FALSE(menu->item(1)->pressed);
}

TEST_F(MenusTest, WideCaptionsShrinkButNotBelowTheSmallestCell) {
    PopupMenu* menu = ThreeItemMenu(Owner());
    PopupMenuItem wide;
    wide.SetText(std::string(300, 'W').c_str());
    // SetText keeps at most 255 bytes of the 300 given.
    EXPECT_EQ(wide.length(), 255);
    // The fixture's menu is already at its capacity of 3, so it must be emptied before the wide
    // item can go in.
    menu->Reset();
    menu->AddItem(wide);
    menu->Invalidate();
    Pump();  // would spin without a floor
    int32_t w = 0, h = 0;
    menu->GetFontSize(menu->menuFont(), &w, &h);
    // Drawing narrows the menu's own font to fit the caption, so the old cell width has to be put
    // back afterwards.
    EXPECT_EQ(w, 20);  // restored
}

class TabBarTest : public MenusTest {};

TEST_F(TabBarTest, RectanglesFollowTheScreenWidth) {
    // Each row holds a screen size, then the tab width m and the gap g expected on it.
    for (auto [w, h, m, g] : std::vector<std::array<int32_t, 4>>{
             {800, 480, 230, 12}, {480, 272, 135, 7}, {320, 240, 86, 3}}) {
        // A screen is already up at this point, so it is closed before the next size is opened.
        // The last one opened is left for the fixture's final TearDown.
        TearDown();
        SetUpScreen(w, h);
        auto* bar = new TopMenuTabBar(nullptr, 0, 0, w, 80, gMenuImageSet, 20, 20, true);
        for (int i = 0; i < 4; ++i) {
            // Tabs repeat every m + g pixels from x = 7. At 800 wide, tab 1 starts at (230 + 12) *
            // 1 + 7 = 249 and the close icon, index 3, at 733.
            EXPECT_EQ(bar->hitRect(i).x, (m + g) * i + 7);
            EXPECT_EQ(bar->hitRect(i).y, 9);
        }
        EXPECT_EQ(bar->hitRect(0).width, m);
        bar->Destroy();
        Pump();
    }
}

TEST_F(TabBarTest, DraggingAcrossTabsFiresOnEveryMoveAndCloseOnlyOnRelease) {
    auto* bar = new TopMenuTabBar(nullptr, 0, 0, 800, 80, gMenuImageSet, 20, 20, true);
    bar->Show();
    Pump();
    std::vector<int32_t> currents;
    // Stores the bar's current index at the moment the event fires, which shows that current is
    // already updated when handlers run.
    struct Rec {
        TopMenuTabBar* bar;
        std::vector<int32_t>* out;
        static void On(void* u, const char*, void*, intptr_t) {
            auto* r = static_cast<Rec*>(u);
            r->out->push_back(r->bar->current);
        }
    } rec{bar, &currents};
    bar->AddEventHandler("topmenu_selected", &rec, &Rec::On, 0);
    // Two pixels inside the rectangle. For tab 1 that is 251, so at(1) + 5 is still on the same
    // tab.
    auto at = [&](int i) { return bar->hitRect(i).x + 2; };
    // With the top at y = 9, a height of 40 puts the pen's y of 20 inside the rectangles.
    ASSERT_EQ(bar->hitRect(0).height, 40);
    bar->current = 0;
    PenDown(at(1), 20);  // fires at once
    EXPECT_EQ(currents, std::vector<int32_t>{1});
    PenMove(at(1) + 5, 20);
    PenMove(at(2), 20);
    // Tab 2 starts at 491 and tab 1 ends before 479, so 493 - 7 = 486 lies in the gap.
    PenMove(at(2) - 7, 20);   // between tabs: nothing
    PenMove(at(3), 20);       // the close icon: not yet
    // The second 1 comes from the move within tab 1: the event repeats even though the current tab
    // stays the same.
    EXPECT_EQ(currents, (std::vector<int32_t>{1, 1, 2}));
    EXPECT_EQ(bar->current, 3);
    PenUp(at(0), 20);  // lifted on a tab: no close
    EXPECT_EQ(currents, (std::vector<int32_t>{1, 1, 2}));
    // The release still moves current to the tab under the pen, though it fires nothing.
    EXPECT_EQ(bar->current, 0);
    currents.clear();
    PenDown(at(3), 20);
    EXPECT_TRUE(currents.empty());
    PenUp(at(3), 20);
    EXPECT_EQ(currents, std::vector<int32_t>{3});
    // The handler points at rec on this stack frame, so the bar is destroyed and pumped away
    // before the test returns.
    bar->Destroy();
    Pump();
}

class IconGridTest : public MenusTest {
protected:
    // The owner pointer given to AddItem is the result vector itself, and extra is the item's
    // running number, so acted_ lists the items in the order they ran.
    static void Act(void* owner, int32_t extra, IconGridItem*) {
        static_cast<std::vector<int32_t>*>(owner)->push_back(extra);
    }
    IconGrid* Grid(int32_t items) {
        auto* grid = new IconGrid(nullptr, 0, 60, width_, height_ - 60, 7, 14, 14, true);
        for (int32_t i = 0; i < items; ++i) {
            // The first argument is the item's place on its page. Item 7 gets 7 % 7 = 0 and so
            // opens the second page.
            grid->AddItem(i % 7, gMenuImageSet, 95, 96, 95, 95,
                          i == 2 ? "Two\nlines" : "Item", &acted_, &IconGridTest::Act, i);
        }
        grid->currentPage = 0;
        grid->Show();
        Pump();
        return grid;
    }
    // Index 7 stands for the page's arrow, which is kept apart from the items. Item positions are
    // relative to the grid, so its top of 60 is added to reach screen coordinates.
    void TapItem(IconGrid* grid, int32_t index) {
        const IconGridItem& it = index == 7 ? grid->arrow(grid->currentPage)
                                            : grid->item(grid->currentPage, index);
        Tap(it.x + 5, 60 + it.y + 5);
    }
    std::vector<int32_t> acted_;
};

TEST_F(IconGridTest, EightItemsMakeTwoPagesWithArrows) {
    IconGrid* seven = Grid(7);
    EXPECT_EQ(seven->pageCount(), 1);
    // State 1 is the value SetItemState uses for a disabled item: with a single page the arrow has
    // nowhere to go.
    EXPECT_EQ(seven->arrow(0).state, 1);
    seven->Destroy();
    Pump();

    IconGrid* grid = Grid(8);
    ASSERT_EQ(grid->pageCount(), 2);
    EXPECT_EQ(grid->arrow(0).state, 0);
    EXPECT_EQ(grid->arrow(1).state, 0);
    EXPECT_EQ(grid->itemCount(1), 1);
    // Positions on 800x480: columns 44, 248, 452, 656; rows 25 and 187.
    EXPECT_EQ(grid->item(0, 3).x, 656);
    // Four items fill the first row, so item 4 wraps to the first column of the second. The arrow
    // takes the eighth place, at the end of that row.
    EXPECT_EQ(grid->item(0, 4).x, 44);
    EXPECT_EQ(grid->item(0, 4).y, 187);
    EXPECT_EQ(grid->arrow(0).x, 656);
    EXPECT_EQ(grid->arrow(0).y, 187);
    EXPECT_EQ(grid->item(0, 2).lineCount, 2);
    EXPECT_EQ(grid->item(0, 2).lineRects[1].y, 25 + 30 + 14);

    TapItem(grid, 1);
    EXPECT_EQ(acted_, std::vector<int32_t>{1});
    TapItem(grid, 7);  // the arrow
    EXPECT_EQ(grid->currentPage, 1);
    TapItem(grid, 0);
    EXPECT_EQ(acted_, (std::vector<int32_t>{1, 7}));
    // On the last page the arrow wraps round to the first, so one arrow is enough to reach both
    // pages.
    TapItem(grid, 7);  // back to the first page
    EXPECT_EQ(grid->currentPage, 0);
}

TEST_F(IconGridTest, DisabledItemsEmptySpaceAndSlidingOff) {
    IconGrid* grid = Grid(5);
    // SetItemState returns 1 when the item exists and 0 when the page or index is out of range.
    EXPECT_EQ(grid->SetItemState(0, 1, 1), 1);
    TapItem(grid, 1);
    EXPECT_TRUE(acted_.empty());
    EXPECT_EQ(grid->pressedIndex, -1);
    EXPECT_EQ(grid->SetItemState(0, 1, 0), 1);
    TapItem(grid, 1);
    EXPECT_EQ(acted_, std::vector<int32_t>{1});
    // Empty space presses nothing.
    Tap(700, 400);
    // Five items end at the first column of the second row, so nothing lies under (700, 400).
    EXPECT_EQ(acted_.size(), 1u);
    // Press, slide off, release: nothing; slide back: it runs.
    const IconGridItem& it = grid->item(0, 0);
    PenDown(it.x + 5, 60 + it.y + 5);
    PenMove(700, 400);
    EXPECT_EQ(grid->pressedIndex, -1);
    PenUp(700, 400);
    EXPECT_EQ(acted_.size(), 1u);
    PenDown(it.x + 5, 60 + it.y + 5);
    PenMove(700, 400);
    // Sliding off clears pressedIndex but the grid still remembers which item was pressed, so
    // coming back presses it again.
    PenMove(it.x + 6, 60 + it.y + 6);
    EXPECT_EQ(grid->pressedIndex, 0);
    PenUp(it.x + 6, 60 + it.y + 6);
    EXPECT_EQ(acted_, (std::vector<int32_t>{1, 0}));
    // Outside the grid: 0.
    EXPECT_EQ(grid->SetItemState(1, 0, 1), 0);
    EXPECT_EQ(grid->SetItemState(0, 7, 1), 0);
    EXPECT_EQ(grid->SetItem(-1, 0, gMenuImageSet, 95, 96, 95, 95, "x"), 0);
    EXPECT_EQ(grid->SetItem(0, 0, gMenuImageSet, 95, 96, 95, 95, "New"), 1);
    EXPECT_EQ(grid->item(0, 0).lines[0], "New");
}

TEST_F(IconGridTest, CaptionsAreCutOnLetterBoundariesToTwoLines) {
    struct Case {
        const char* caption;
        const char* line1;
        const char* line2;
        int32_t lines;
    } cases[] = {
        {"abcdefghijklmnopqrstuvwxy", "abcdefghijklmnopqrs", "", 1},
        {"abcdefghijklmnopqré", "abcdefghijklmnopqr", "", 1},  // é would end at byte 20
        {"one\ntwo\nthree", "one", "two", 2},
        {"Ölmühle", "Ölmühle", "", 1},
    };
    // A line holds at most 19 bytes, not letters. Text beyond that is dropped instead of moving to
    // the second line, which only a newline can start; a third line is dropped too.
    for (const Case& c : cases) {
        IconGridItem item;
        item.Init(gMenuImageSet, 95, 96, 95, 95, c.caption, 10, 10, 30, 30, 0, -1, nullptr, nullptr, 0);
        EXPECT_EQ(item.lines[0], c.line1) << c.caption;
        EXPECT_EQ(item.lines[1], c.line2) << c.caption;
        EXPECT_EQ(item.lineCount, c.lines) << c.caption;
    }
    // The third byte is the first half of a two-byte letter, so the cut falls back to two bytes.
    // With a limit of 4 the letter fits whole.
    EXPECT_EQ(CutUtf8("ab\xC3\xA9", 3), "ab");
    EXPECT_EQ(CutUtf8("ab\xC3\xA9", 4), "ab\xC3\xA9");
}

TEST_F(TabBarTest, TabTextsSplitAndCutAt63Bytes) {
    auto* bar = new TopMenuTabBar(nullptr, 0, 0, 800, 80, gMenuImageSet, 20, 20, true);
    std::string longLine(62, 'a');
    bar->SetTabText(0, (longLine + "é tail\nsecond\nthird").c_str());
    // The é would take bytes 63 and 64. Keeping 63 bytes would split it, so the line ends after
    // the 62 letters.
    EXPECT_EQ(bar->line(0, 0), longLine);
    EXPECT_EQ(bar->line(0, 1), "second");
    bar->SetTabText(0, "");
    EXPECT_EQ(bar->line(0, 1), "second");  // an empty text changes nothing
    bar->SetTabText(3, "x");                // no such tab
    bar->Destroy();
    Pump();
}

}  // namespace
}  // namespace nav::test
