// The list box under the real user-interface loop: input posted as the main
// window posts it, events recorded in order.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "nav/ui/list_box.h"
#include "toolkit_fixture.h"

namespace nav::test {
namespace {

constexpr int32_t kLeft = 100, kTop = 50;  // the list on the screen
constexpr int32_t kRowH = 20;
constexpr int32_t kListW = 300, kListH = 100;  // five rows
constexpr int32_t kColumnW = 30;
constexpr int32_t kArrowH = 40;

// A list with fixed, round geometry, so that a test can work out by hand which row or arrow a
// point hits. Its paint only counts calls, which keeps the tests independent of pixels.
class PlainList : public ListBox {
public:
    explicit PlainList(Widget* parent)
        : ListBox(parent, kLeft, kTop, kListW, kListH, true) {
        rowHeight = kRowH;
        rowsPerPage = 5;
        scrollColumnWidth = kColumnW;
        upArrowHeight = kArrowH;
        downArrowHeight = kArrowH;
        // Two arrows of 40 and one pixel between them, 81 in all; the tests tap at y 10 for the
        // upper arrow and y 60 for the lower.
        listAreaHeight = 2 * kArrowH + 1;
    }
    void DrawContent(int32_t, int32_t, int32_t, int32_t) override { ++paints; }
    int paints = 0;
};

// Writes each event as name@selection, with the selection read while the event is being fired. One
// comparison of the vector therefore checks the order of the events and the state the handlers
// saw.
struct Recorder {
    std::vector<std::string> events;
    static void On(void* user, const char* name, void* payload, intptr_t) {
        // Both casts are unchecked: user must be the Recorder given to Watch, and the payload must
        // be the ListBox that fired the event.
        auto* r = static_cast<Recorder*>(user);
        r->events.push_back(std::string(name) + "@" +
                            std::to_string(static_cast<ListBox*>(payload)->selected));
    }
    void Watch(Widget* w) {
        for (const char* n : {"item_selchanged", "item_selected", "subitem_selected",
                              "list_area_pressed", "scrollbar_up_clicked", "scrollbar_dn_clicked",
                              "esc_clicked", "btn_pageup_clicked", "btn_pagedn_clicked"}) {
            // The widget gets a raw pointer to this recorder, so the recorder must live as long as
            // the widget can fire events.
            w->AddEventHandler(n, this, &Recorder::On, 0);
        }
    }
};

// One posted input: pen 'd'own, 'm'ove, 'u'p at a point of the list's
// own coordinates, or key 'k' down / 'K' up.
struct Input {
    char kind;
    // For a key, a holds the key code and b is unused.
    int32_t a = 0, b = 0;
};

class ListBoxTest : public ToolkitFixture {
protected:
    // Builds a focused list with rows named "Row 0", "Row 1" and so on, which lets a test tell
    // rows apart after their indexes move. A negative selection skips SetSelection and leaves what
    // adding the rows selected.
    PlainList* MakeList(int rows, int selected) {
        auto* list = new PlainList(nullptr);
        for (int i = 0; i < rows; ++i) list->AddItem(new ListItem(("Row " + std::to_string(i)).c_str()));
        list->Show();
        list->SetFocus();
        if (selected >= 0) list->SetSelection(selected);
        Pump();
        // Watching starts only after the pump, so nothing fired while the list is set up gets into
        // the record.
        recorder_.Watch(list);
        return list;
    }
    // Posts each input and a quit key, then runs the loop until the quit
    // (the queue would merge a move with the release behind it).
    void Run(const std::vector<Input>& inputs) {
        for (const Input& in : inputs) {
            switch (in.kind) {
                // The pen is posted in screen coordinates, so the list's own position is added to
                // each point.
                case 'd': mgr_->PostPen(1, 0, 0, kLeft + in.a, kTop + in.b); break;
                case 'm': mgr_->PostPen(1, 1, 0, kLeft + in.a, kTop + in.b); break;
                case 'u': mgr_->PostPen(0, 0, 0, kLeft + in.a, kTop + in.b); break;
                case 'k': mgr_->PostKey(1, 0, static_cast<uint32_t>(in.a)); break;
                case 'K': mgr_->PostKey(0, 0, static_cast<uint32_t>(in.a)); break;
            }
            mgr_->PostKey(1, 0, kKeyQuit);
            // A failed ASSERT returns from Run only; the calling test goes on with its own checks.
            ASSERT_EQ(RunMessageLoop(registry_.get()), 0);
        }
    }
    // The middle of a row when the view starts at row 0 and there is no header: row 2 gives 50.
    static int32_t RowY(int row) { return row * kRowH + kRowH / 2; }

    Recorder recorder_;
};

// Each case gives the inputs, the exact events and the state afterwards. Moving from row 2 to row
// 3 changes the selection without a second item_selchanged, while releasing on row 3 without a
// move leaves row 2 selected and fires no item_selected. Keys 20 and 1 fire item_selchanged even
// though the selection stays on row 4.
TEST_F(ListBoxTest, InputCasesFireTheirEventsInOrder) {
    using V = std::vector<std::string>;
    // The middle of the scroll column: 300 - 15 = 285.
    const int32_t arrowX = kListW - kColumnW / 2;
    struct Case {
        const char* name;
        int rows, selected;
        int setup;  // 1 sub-area on, 2 a 10-pixel header
        std::vector<Input> inputs;
        V events;
        int selectedAfter, firstAfter, scrollAfter;
    } cases[] = {
        {"tap on row 2", 10, 0, 0, {{'d', 50, RowY(2)}, {'u', 50, RowY(2)}},
         V{"item_selchanged@2", "list_area_pressed@2", "item_selected@2"}, 2, 0, 30},
        {"press row 2, release row 3", 10, 0, 0, {{'d', 50, RowY(2)}, {'u', 50, RowY(3)}},
         V{"item_selchanged@2", "list_area_pressed@2"}, 2, 0, 30},
        {"press row 2, move to row 3, release", 10, 0, false,
         {{'d', 50, RowY(2)}, {'m', 50, RowY(3)}, {'u', 50, RowY(3)}},
         V{"item_selchanged@2", "list_area_pressed@3", "item_selected@3"}, 3, 0, 30},
        {"release in the sub-area", 10, 0, 1, {{'d', 10, RowY(0)}, {'u', 10, RowY(0)}},
         V{"list_area_pressed@0", "subitem_selected@0"}, 0, 0, 0},
        {"down arrow, 20 rows, row 3", 20, 3, false,
         {{'d', arrowX, kArrowH + 20}, {'u', arrowX, kArrowH + 20}},
         V{"list_area_pressed@3", "scrollbar_dn_clicked@8"}, 8, 5, 45},
        {"up arrow back to the top", 20, 8, false,
         {{'d', arrowX, 10}, {'u', arrowX, 10}},
         V{"list_area_pressed@8", "scrollbar_up_clicked@3"}, 3, 0, 20},
        {"key 12 on the last row", 4, 3, 0, {{'k', kKeyDown}, {'K', kKeyDown}}, V{}, 3, 0, 0},
        {"key 10 on row 0", 4, 0, 0, {{'k', kKeyPrev}, {'K', kKeyPrev}}, V{}, 0, 0, 0},
        {"key 12 moves down", 4, 0, 0, {{'k', kKeyDown}, {'K', kKeyDown}},
         V{"item_selchanged@1"}, 1, 0, 50},
        {"key 20 down and up", 10, 4, 0, {{'k', kKeyPageUp}, {'K', kKeyPageUp}},
         V{"item_selchanged@4", "btn_pageup_clicked@4"}, 4, 0, 50},
        {"key 1 selects", 10, 4, 0, {{'k', kKeySelect}, {'K', kKeySelect}},
         V{"item_selchanged@4", "item_selected@4"}, 4, 0, 50},
        {"key 2 on an empty list", 0, -1, 0, {{'k', kKeyBack}, {'K', kKeyBack}},
         V{"esc_clicked@-1"}, -1, 0, 0},
        {"pen above the rows is no row", 10, 0, 2, {{'d', 50, 5}, {'u', 50, 5}},
         V{"list_area_pressed@0"}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The recorder is shared by the cases, so events from the list before must be dropped.
        recorder_.events.clear();
        PlainList* list = MakeList(c.rows, c.selected);
        // The header covers y 0 to 9, so the tap at y 5 is above the first row.
        if (c.setup == 2) list->headerHeight = 10;
        // The sub-area is the left 40 pixels of a row, one row high. The tap at (10, 10) falls
        // inside it and ends in subitem_selected in place of item_selected.
        if (c.setup == 1) {
            list->subAreaEnabled = true;
            list->subX = 0;
            list->subY = 0;
            list->subWidth = 40;
            list->subHeight = kRowH;
        }
        // The empty case expects selection -1 after Clear, whereas removing the only row with
        // RemoveItem leaves 0.
        if (c.rows == 0) list->Clear();
        Run(c.inputs);
        EXPECT_EQ(recorder_.events, c.events);
        EXPECT_EQ(list->selected, c.selectedAfter);
        if (c.rows > 0) {
            EXPECT_EQ(list->firstVisible, c.firstAfter);
            // Where the input updates it, the scroll position is (selected + 1) * 100 / rows: row
            // 8 of 20 gives 45. In the move case it stays at 30, the value for the pressed row 2,
            // and keys that change nothing leave it at 0.
            EXPECT_EQ(list->scrollPos, c.scrollAfter);
            // Exactly the selected row carries the mark.
            for (int i = 0; i < list->GetCount(); ++i) {
                EXPECT_EQ(list->GetItem(i)->selected, i == c.selectedAfter) << "row " << i;
            }
        }
        // After a complete press and release, nothing may stay armed for the next input.
        EXPECT_FALSE(list->armed);
        // The next list takes the same place on the screen, so this one has to go first.
        list->Destroy();
        Pump();
    }
}

TEST_F(ListBoxTest, KeyDownScrollsTheFirstVisibleRowWithTheSelection) {
    PlainList* list = MakeList(10, 3);
    Run({{'k', kKeyDown}, {'K', kKeyDown}, {'k', kKeyDown}, {'K', kKeyDown}});
    // Row 5 would end past the fifth row place: the view moved one down.
    EXPECT_EQ(list->selected, 5);
    EXPECT_EQ(list->firstVisible, 1);
    // Rows 1 to 5 are in view, so four steps up from row 5 end on row 1 without scrolling; only
    // the fifth step moves the view.
    Run({{'k', kKeyPrev}, {'K', kKeyPrev}, {'k', kKeyPrev}, {'K', kKeyPrev},
         {'k', kKeyPrev}, {'K', kKeyPrev}, {'k', kKeyPrev}, {'K', kKeyPrev}});
    EXPECT_EQ(list->selected, 1);
    EXPECT_EQ(list->firstVisible, 1);
    Run({{'k', kKeyPrev}, {'K', kKeyPrev}});
    EXPECT_EQ(list->selected, 0);
    EXPECT_EQ(list->firstVisible, 0);
}

TEST_F(ListBoxTest, AddingSelectsTheFirstRowWithoutAnEvent) {
    PlainList* list = MakeList(0, -1);
    for (int i = 0; i < 3; ++i) list->AddItem(new ListItem("x"));
    EXPECT_EQ(list->selected, 0);
    EXPECT_TRUE(list->GetItem(0)->selected);
    EXPECT_FALSE(list->GetItem(1)->selected);
    // The recorder was already watching when the rows were added, and pumping first lets any
    // queued event arrive before the check.
    Pump();
    EXPECT_TRUE(recorder_.events.empty());
}

TEST_F(ListBoxTest, RemovalKeepsTheSelectionOnItsRow) {
    PlainList* list = MakeList(10, 4);
    // The selected row: the row above takes the selection, no event.
    std::unique_ptr<TextItem> removed(list->GetItem(4));
    // RemoveItem gives the row back to the caller rather than deleting it. The pointer has to be
    // fetched beforehand, because index 4 names another row afterwards.
    EXPECT_EQ(list->RemoveItem(4), 4);
    EXPECT_EQ(list->selected, 3);
    EXPECT_FALSE(removed->selected);
    // A row below the selection: the selection stays on row 3.
    std::unique_ptr<TextItem> below(list->GetItem(7));
    list->RemoveItem(7);
    EXPECT_EQ(list->selected, 3);
    EXPECT_EQ(list->GetItem(3)->textString(), u"Row 3");
    // A row above it: the same row, one index up.
    std::unique_ptr<TextItem> above(list->GetItem(0));
    list->RemoveItem(0);
    // The selection follows the row, not the index: "Row 3" moves from index 3 to index 2.
    EXPECT_EQ(list->selected, 2);
    EXPECT_TRUE(list->GetItem(2)->selected);
    EXPECT_EQ(list->GetItem(2)->textString(), u"Row 3");
    // Outside the rows: refused, nothing read.
    EXPECT_EQ(list->RemoveItem(7), -1);
    EXPECT_EQ(list->RemoveItem(-1), -1);
    EXPECT_EQ(list->GetItem(7), nullptr);
    EXPECT_EQ(list->GetItem(-1), nullptr);
    auto* spare = new ListItem("spare");
    EXPECT_EQ(list->SetItem(7, spare), -1);
    delete spare;  // refused: still the caller's
    Pump();
    EXPECT_TRUE(recorder_.events.empty());

    // The only row: the list empties with selection 0 and one event.
    PlainList* one = MakeList(1, -1);
    std::unique_ptr<TextItem> only(one->GetItem(0));
    one->RemoveItem(0);
    EXPECT_EQ(one->GetCount(), 0);
    // Selection 0 does not prove that a row exists, so code that uses it must check the count as
    // well.
    EXPECT_EQ(one->selected, 0);
    EXPECT_EQ(recorder_.events, std::vector<std::string>{"item_selchanged@0"});
}

TEST_F(ListBoxTest, SwapKeepsTheSelectedIndexAndReplacingMarksTheNewRow) {
    PlainList* list = MakeList(5, 1);
    TextItem* second = list->GetItem(2);
    // The swap exchanges the items but leaves the selected index at 1, so the mark has to pass to
    // the item that arrives there.
    EXPECT_EQ(list->SwapItems(1, 2), 0);
    EXPECT_EQ(list->selected, 1);
    EXPECT_EQ(list->GetItem(1), second);
    EXPECT_TRUE(second->selected);
    EXPECT_FALSE(list->GetItem(2)->selected);
    EXPECT_EQ(list->SwapItems(1, 5), -1);
    EXPECT_EQ(list->SetItem(1, new ListItem("new")), 1);
    // The replacement takes over the mark, although the new item was created without it.
    EXPECT_TRUE(list->GetItem(1)->selected);
    EXPECT_EQ(list->GetItem(1)->textString(), u"new");
}

TEST_F(ListBoxTest, ClonesCopyEverythingAndLongSecondTextsAreCut) {
    ListItem item(u"Hello", 5);
    const TextParts parts{0, 2, 0, 0, 0, 0};
    item.SetTextParts(&parts);
    item.SetData("12 km", 7);
    item.highlight.SetRange(0, 4);
    item.highlight.Set(1);
    item.SetSubTextW(u"sub", 3);
    item.further[0] = 3;
    item.painterWords[1] = 0x1234;
    std::unique_ptr<ListItem> copy = item.Clone();
    EXPECT_EQ(copy->textString(), u"Hello");
    EXPECT_EQ(copy->mainPart.start, 2);
    // The parts gave a start of 2 and no length, so the main part runs to the end of the text: 5 -
    // 2 = 3.
    EXPECT_EQ(copy->mainPart.length, 3);
    EXPECT_EQ(copy->data, "12 km");
    EXPECT_EQ(copy->tag, 7);
    EXPECT_TRUE(copy->highlight.Test(1));
    EXPECT_EQ(copy->subText, u"sub");
    EXPECT_EQ(copy->further[0], 3);
    // This slot was never set, so the copy must carry over its -1 as well.
    EXPECT_EQ(copy->further[1], -1);
    EXPECT_EQ(copy->painterWords[1], 0x1234);

    // 256 units: the first 255 are kept, not "256 modulo 256" = nothing.
    const std::u16string longText(256, u'x');
    item.SetSubTextW(longText.data(), 256);
    EXPECT_EQ(item.subText.size(), 255u);
    // A length of 0 leaves the old text in place; it does not clear it.
    item.SetSubTextW(u"kept", 0);
    EXPECT_EQ(item.subText.size(), 255u);
}

TEST_F(ListBoxTest, AHundredThousandRowsPageWithTheSelectionVisible) {
    PlainList* list = MakeList(0, -1);
    // Repainting is off while the rows are added, so 100000 additions do not each ask for a
    // repaint.
    list->SetAutoRepaint(false);
    for (int i = 0; i < 100000; ++i) list->AddItem(new ListItem("row"));
    list->SetAutoRepaint(true);
    // The page answers the page-down event with a page scroll, as list
    // screens do.
    list->AddEventHandler("btn_pagedn_clicked", list,
                          [](void* l, const char*, void*, intptr_t) {
                              // The key only fires its event, so this handler does the paging; the
                              // arrow in the scroll column pages by itself and needs no handler.
                              static_cast<ListBox*>(l)->PageScroll(2);
                          }, 0);
    const int32_t arrowX = kListW - kColumnW / 2;
    int32_t last = 0;
    // Key and arrow take turns, and each must advance by exactly one page of five, so 400 steps
    // end on row 2000.
    for (int step = 0; step < 400; ++step) {
        if (step % 2 == 0) {
            Run({{'k', kKeyPageDown}, {'K', kKeyPageDown}});
        } else {
            Run({{'d', arrowX, kArrowH + 20}, {'u', arrowX, kArrowH + 20}});
        }
        EXPECT_EQ(list->selected, last + 5);
        last = list->selected;
        // The first step that loses the selection from view ends the test, which avoids hundreds
        // of repeated failures.
        ASSERT_GE(list->selected, list->firstVisible);
        ASSERT_LT(list->selected, list->firstVisible + 5);
    }
    list->SetSelection(99999);
    // PageScroll(0) keeps the selection and brings the view and scroll position up to date: 100000
    // * 100 / 100000 = 100.
    list->PageScroll(0);
    EXPECT_EQ(list->selected, 99999);
    EXPECT_GE(99999, list->firstVisible);
    EXPECT_LT(99999, list->firstVisible + 5);
    EXPECT_EQ(list->scrollPos, 100);
}

}  // namespace
}  // namespace nav::test
