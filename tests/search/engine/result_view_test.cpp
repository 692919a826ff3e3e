// The result view on the toolkit's real list, field button and label, and
// the stack of views.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nav/core/bit_set.h"
#include "nav/search/engine/result_view.h"
#include "nav/ui/list_box.h"
#include "nav/ui/rich_lists.h"
#include "nav/ui/text_button.h"
#include "nav/ui/text_label.h"
#include "toolkit_fixture.h"

namespace nav::search {
namespace {

// ---- The stack ------------------------------------------------------------

// An operation on the stack: push or remove view v (-1: a null view).
struct StackOp {
    bool push;
    // Index into the six views each case creates, so it must stay within -1 to 5. View 5 also
    // serves as the one never pushed.
    int v;
};

// One row of the table: the ops run in order on a fresh stack, and only the state after the last
// op is compared.
struct StackCase {
    const char* name;
    std::vector<StackOp> ops;
    // Bottom to top, as view numbers, after the ops.
    std::vector<int> order;
    // Room in the stack's array, not its count: 5 for up to five views, 10 once the sixth is
    // pushed.
    int32_t capacity;
    // The answer of the last op.
    int32_t lastAnswer;
};

// Runs each table row on its own stack and views. In every row the last answer equals the
// resulting count, also where the op changed nothing, so Push and Remove both report the count and
// not success.
TEST(ResultViewStackTest, PushAndRemoveKeepTheOrderAndTheCapacity) {
    // In the first row, pushes of 0, 1 and 2 give 0 1 2; pushing 1 again takes it from the middle
    // and puts it on top, giving 0 2 1. The count stays 3, as a view is held once.
    const StackCase cases[] = {
        {"second from the top becomes the top",
         {{true, 0}, {true, 1}, {true, 2}, {true, 1}}, {0, 2, 1}, 5, 3},
        {"the bottom of three becomes the top",
         {{true, 0}, {true, 1}, {true, 2}, {true, 0}}, {1, 2, 0}, 5, 3},
        {"pushing the top again changes nothing", {{true, 0}, {true, 1}, {true, 1}}, {0, 1}, 5, 2},
        {"a sixth view grows the capacity to 10",
         {{true, 0}, {true, 1}, {true, 2}, {true, 3}, {true, 4}, {true, 5}},
         {0, 1, 2, 3, 4, 5}, 10, 6},
        {"removing a view not in the stack changes nothing",
         {{true, 0}, {true, 1}, {false, 5}}, {0, 1}, 5, 2},
        {"removing from the middle closes the gap",
         {{true, 0}, {true, 1}, {true, 2}, {false, 1}}, {0, 2}, 5, 2},
        {"removing the top leaves the one below on top",
         {{true, 0}, {true, 1}, {false, 1}}, {0}, 5, 1},
        {"a removed view may be pushed again as a new one",
         {{true, 0}, {false, 0}, {true, 1}}, {1}, 5, 1},
        {"a null view changes nothing", {{true, 0}, {true, -1}, {false, -1}}, {0}, 5, 1},
    };
    for (const StackCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ResultView*> views(6);
        // Tracks who must delete a view. Without it a view would be deleted both by the stack and
        // by the loop at the end, or by neither.
        std::vector<bool> owned(6, false);  // given to the stack (it deletes them)
        for (ResultView*& v : views) v = new ResultView();
        ResultViewStack stack;
        int32_t answer = -1;
        for (const StackOp& op : c.ops) {
            ResultView* v = op.v >= 0 ? views[static_cast<size_t>(op.v)] : nullptr;
            if (op.push) {
                answer = stack.Push(v);
                // Set again without harm when a view is pushed twice, since the stack still holds
                // it once.
                if (op.v >= 0) owned[static_cast<size_t>(op.v)] = true;
            } else {
                answer = stack.Remove(v);
                // A view found is deleted: the next push of that slot is a
                // new view.
                if (op.v >= 0 && owned[static_cast<size_t>(op.v)]) {
                    // The old pointer is dead after the removal, so the slot gets a fresh view. A
                    // view that was never pushed skips this: Remove did not delete it and the test
                    // still owns it.
                    views[static_cast<size_t>(op.v)] = new ResultView();
                    owned[static_cast<size_t>(op.v)] = false;
                }
            }
        }
        EXPECT_EQ(answer, c.lastAnswer);
        // Asserted, not just expected, because the loop below asks for a view at each of these
        // positions.
        ASSERT_EQ(stack.Count(), static_cast<int32_t>(c.order.size()));
        for (size_t n = 0; n < c.order.size(); ++n) {
            EXPECT_EQ(stack.At(static_cast<int32_t>(n)), views[static_cast<size_t>(c.order[n])])
                << "position " << n;
        }
        // Needs at least one view left: back() on an empty order would be undefined. A new row
        // that ends with an empty stack needs its own check here.
        EXPECT_EQ(stack.Top(), views[static_cast<size_t>(c.order.back())]);
        EXPECT_EQ(stack.Capacity(), c.capacity);
        // The freed entries above the count are empty.
        EXPECT_EQ(stack.At(stack.Count()), nullptr);
        // Deletes only what the stack never took or no longer holds, including the replacements
        // made after a removal.
        for (size_t n = 0; n < views.size(); ++n) {
            if (!owned[n]) delete views[n];
        }
    }
}

TEST(ResultViewStackTest, ClearDeletesEveryViewAndFreesTheArray) {
    // The views' deletion is watched by the leak checker of the sanitizer
    // build: none of the three is deleted here.
    ResultViewStack stack;
    for (int n = 0; n < 3; ++n) stack.Push(new ResultView());
    // Clear also gives up the array, so the capacity falls to 0 and not back to the starting 5.
    stack.Clear();
    EXPECT_EQ(stack.Count(), 0);
    EXPECT_EQ(stack.Capacity(), 0);
    EXPECT_EQ(stack.Top(), nullptr);
    // Usable again after a clear.
    auto* again = new ResultView();
    // The push has to allocate the array anew. The stack owns this view too, so the test does not
    // delete it.
    EXPECT_EQ(stack.Push(again), 1);
    EXPECT_EQ(stack.Top(), again);
}

// ---- The view on real controls ---------------------------------------------

std::u16string U(const char* s) {
    std::u16string out;
    // Widens byte by byte, which is right for ASCII only: a UTF-8 letter of two bytes would become
    // two units. Texts with such letters use u"" literals or the Utf8 calls instead.
    for (const char* p = s; *p != '\0'; ++p) out.push_back(static_cast<char16_t>(*p));
    return out;
}

// Gives each test one view with three real controls: a list at index 0, a button at 1 and a label
// at 2. The tests write through the view and read the results straight from the controls.
class ResultViewTest : public test::ToolkitFixture {
protected:
    void SetUp() override {
        ToolkitFixture::SetUp();
        list_ = new MatchList(nullptr, 0, 0, 300, 200, gMenuImageSet, 5, true);
        button_ = new TextButton(nullptr, 0, 210, 300, 40, "field", true);
        label_ = new TextLabel(nullptr, 0, 260, 300, 30, "detail");
        view_.ClearState();
        // AddChild answers the count after adding, so the child's index is the answer less one.
        // The order of these three calls is what makes kList, kButton and kLabel right.
        ASSERT_EQ(view_.AddChild(kResultList, list_), 1);
        ASSERT_EQ(view_.AddChild(kResultButton, button_), 2);
        ASSERT_EQ(view_.AddChild(kResultLabel, label_), 3);
    }

    // Gives null for an item that is not a ListItem. The tests use the result unchecked, so ask
    // only for rows already added.
    ListItem* Row(int32_t row) { return dynamic_cast<ListItem*>(list_->GetItem(row)); }
    // Each text becomes a new row at the end of the list. A failed assertion leaves only this
    // helper, and the calling test goes on.
    void AddRows(std::initializer_list<const char*> texts) {
        for (const char* t : texts) {
            const std::u16string s = U(t);
            ASSERT_EQ(view_.SetChildText(kList, s.c_str(), static_cast<int32_t>(s.size()), nullptr),
                      0);
        }
    }
    std::u16string RowText(int32_t row) {
        const char16_t* t = view_.GetChildText(kList, row);
        return t != nullptr ? std::u16string(t, view_.GetChildTextLength(kList, row)) : u"<none>";
    }

    static constexpr int32_t kList = 0, kButton = 1, kLabel = 2;
    MatchList* list_ = nullptr;
    TextButton* button_ = nullptr;
    TextLabel* label_ = nullptr;
    ResultView view_;
};

TEST_F(ResultViewTest, ColoursGoToRowsAddedAfterwardsAndToTheFields) {
    view_.SetChildColours(kList, 1, 2, 3, 4, 5);
    AddRows({"first"});
    view_.SetChildColours(kList, 11, 12, 13, 14, 15);
    AddRows({"second"});
    // Words 1 to 5 of a row take the five colours in order. The first row keeps 1 to 5 after the
    // second call, because colours are stored for later rows and not applied to existing ones.
    EXPECT_EQ(std::vector<int32_t>(Row(0)->painterWords + 1, Row(0)->painterWords + 6),
              (std::vector<int32_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(std::vector<int32_t>(Row(1)->painterWords + 1, Row(1)->painterWords + 6),
              (std::vector<int32_t>{11, 12, 13, 14, 15}));

    EXPECT_EQ(view_.SetChildColours(kButton, 0x10, 0x20, 0x30, 0x40, 0x50), 0);
    EXPECT_EQ(std::vector<uint16_t>(button_->captionColours, button_->captionColours + 4),
              (std::vector<uint16_t>{0x10, 0x20, 0x30, 0x40}));
    EXPECT_EQ(button_->backgroundColour, 0x50);

    EXPECT_EQ(view_.SetChildColours(kLabel, 0x11, 0x22, 0x33, 0x44, 0x55), 0);
    // A label uses the first, fourth and fifth colour of the call; a button uses the first four
    // for its caption and the fifth as background.
    EXPECT_EQ(label_->textColour, 0x11);
    EXPECT_EQ(label_->furtherColour, 0x44);
    EXPECT_EQ(label_->backgroundColour, 0x55);

    // Index 3 is the first past the three children; both it and -1 are refused.
    EXPECT_EQ(view_.SetChildColours(3, 1, 1, 1, 1, 1), -1);
    EXPECT_EQ(view_.SetChildColours(-1, 1, 1, 1, 1, 1), -1);
    // Resets the remembered row colours to 0 but keeps children and rows, which is why "third"
    // lands at row 2.
    view_.ClearState();
    AddRows({"third"});
    EXPECT_EQ(Row(2)->painterWords[1], 0);
}

TEST_F(ResultViewTest, TextsGoToANewRowTheCaptionAndTheLabel) {
    TextParts parts;
    parts.prefixStart = 0;
    parts.prefixLength = 2;
    const std::u16string rowText = u"St Anna";
    ASSERT_EQ(view_.SetChildText(kList, rowText.c_str(), 7, &parts), 0);
    ASSERT_EQ(view_.SetChildTextUtf8(kList, "Zürich", nullptr), 0);
    EXPECT_EQ(view_.GetRowCount(kList), 2);
    EXPECT_EQ(RowText(0), u"St Anna");
    EXPECT_EQ(Row(0)->parts.prefixLength, 2);
    EXPECT_EQ(RowText(1), u"Zürich");
    EXPECT_FALSE(Row(1)->HasParts());

    const std::u16string caption = u"Vaduz";
    EXPECT_EQ(view_.SetChildText(kButton, caption.c_str(), 5, &parts), 0);
    EXPECT_EQ(button_->text(), u"Vaduz");
    EXPECT_EQ(button_->parts.prefixLength, 2);
    EXPECT_EQ(view_.SetChildTextUtf8(kLabel, "Schaan · 9494", nullptr), 0);
    EXPECT_EQ(label_->text(), u"Schaan · 9494");
    // The fields hold one text, so the row number has no effect on them: row 7 of the label still
    // gives its text.
    EXPECT_EQ(view_.GetChildTextLength(kButton, 0), 5);
    EXPECT_EQ(std::u16string(view_.GetChildText(kLabel, 7)), u"Schaan · 9494");

    // An empty field gets the empty text.
    EXPECT_EQ(view_.SetChildTextUtf8(kButton, "", nullptr), 0);
    EXPECT_EQ(button_->length(), 0);

    EXPECT_EQ(view_.SetChildText(3, caption.c_str(), 5, nullptr), -1);
    EXPECT_EQ(view_.GetChildText(3, 0), nullptr);
    EXPECT_EQ(view_.GetChildTextLength(3, 0), 0);
    // The list has two rows, so row 2 is the first one missing: null text and length 0.
    EXPECT_EQ(view_.GetChildText(kList, 2), nullptr);
    EXPECT_EQ(view_.GetChildTextLength(kList, 2), 0);
}

// Each row write on the list, and the same write on the two fields, which
// it leaves as they were.
TEST_F(ResultViewTest, RowWritesChangeListRowsOnly) {
    AddRows({"a", "b", "c"});
    BitSet mask;
    // SetRange only gives the set its bounds and sets no bit: position 0 still tests false in the
    // row's copy below.
    mask.SetRange(0, 3);
    mask.Set(1);

    EXPECT_EQ(view_.SwapRows(kList, 0, 2), 0);
    EXPECT_EQ(RowText(0), u"c");
    EXPECT_EQ(RowText(2), u"a");
    EXPECT_EQ(view_.SwapRows(kList, 0, 3), -1);

    EXPECT_EQ(view_.SetRowImages(kList, 1, 4, 7), 0);
    EXPECT_EQ(Row(1)->further[0], 4);
    EXPECT_EQ(Row(1)->further[1], 7);
    // An image below 0 leaves both as they were.
    EXPECT_EQ(view_.SetRowImages(kList, 1, -1, 9), -1);
    EXPECT_EQ(Row(1)->further[1], 7);

    EXPECT_EQ(view_.SetRowData(kList, 1, "id:42"), 0);
    EXPECT_EQ(Row(1)->data, "id:42");
    EXPECT_EQ(Row(1)->tag, 0);
    // Empty data is refused and the earlier data stays, so a row's data cannot be cleared this
    // way.
    EXPECT_EQ(view_.SetRowData(kList, 1, ""), -1);
    EXPECT_EQ(Row(1)->data, "id:42");

    const std::u16string sub = u"Triesen";
    EXPECT_EQ(view_.SetRowSubText(kList, 1, sub.c_str(), 7), 0);
    EXPECT_EQ(Row(1)->subText, u"Triesen");
    // Length 0 leaves the second text as it was.
    EXPECT_EQ(view_.SetRowSubText(kList, 1, u"x", 0), -1);
    EXPECT_EQ(Row(1)->subText, u"Triesen");

    EXPECT_EQ(view_.SetRowHighlight(kList, 1, mask), 0);
    EXPECT_TRUE(Row(1)->highlight.Test(1));
    EXPECT_FALSE(Row(1)->highlight.Test(0));
    mask.Set(0);  // a copy: the caller's later changes do not reach the row
    EXPECT_FALSE(Row(1)->highlight.Test(0));
    EXPECT_EQ(view_.SetRowHighlight(kList, 5, mask), -1);

    view_.SetListMarkFlag(kList, 1);
    EXPECT_EQ(list_->markFlag, 1);

    for (const int32_t field : {kButton, kLabel}) {
        SCOPED_TRACE(field);
        // Even a swap of row 0 with itself is refused, as the answer depends on the kind of the
        // child and not on the rows.
        EXPECT_EQ(view_.SwapRows(field, 0, 0), -1);
        EXPECT_EQ(view_.SetRowImages(field, 0, 1, 1), -1);
        EXPECT_EQ(view_.SetRowData(field, 0, "x"), -1);
        EXPECT_EQ(view_.SetRowSubText(field, 0, u"x", 1), -1);
        EXPECT_EQ(view_.SetRowHighlight(field, 0, mask), -1);
        EXPECT_EQ(view_.GetRowCount(field), 0);
        // These two calls have no answer to compare; that they did nothing shows in the unchanged
        // texts after the loop.
        view_.ClearList(field);
        view_.SetListMarkFlag(field, 1);
    }
    EXPECT_EQ(button_->text(), u"field");
    EXPECT_EQ(label_->text(), u"detail");

    view_.ClearList(kList);
    EXPECT_EQ(view_.GetRowCount(kList), 0);
    EXPECT_EQ(list_->GetCount(), 0);
}

TEST_F(ResultViewTest, RedrawSwitchesTheListAndTheButtonOnly) {
    view_.SetRedraw(kList, false);
    EXPECT_FALSE(list_->autoRepaint);
    view_.SetRedraw(kButton, false);
    EXPECT_FALSE(button_->painting);
    // A label has no such switch, so there is nothing to compare; the call just has to return. The
    // same goes for index 9 at the end.
    view_.SetRedraw(kLabel, false);
    view_.SetRedraw(kList, true);
    EXPECT_TRUE(list_->autoRepaint);
    view_.SetRedraw(kButton, true);
    EXPECT_TRUE(button_->painting);
    view_.SetRedraw(9, false);
}

TEST_F(ResultViewTest, AControlNotOfItsKindIsNeverWritten) {
    ResultView view;
    // Adding does not check the control against the kind: the label is accepted as a list and
    // takes index 0. The mismatch shows only when the child is used, where writes answer -1 and
    // reads give null.
    EXPECT_EQ(view.AddChild(kResultList, label_), 1);
    EXPECT_EQ(view.AddChild(kResultButton, button_), 2);
    EXPECT_EQ(view.ChildKind(0), kResultList);
    EXPECT_EQ(view.SetChildTextUtf8(0, "x", nullptr), -1);
    EXPECT_EQ(view.GetChildText(0, 0), nullptr);
    EXPECT_EQ(label_->text(), u"detail");
    // The next child keeps its index.
    EXPECT_EQ(view.SetChildTextUtf8(1, "y", nullptr), 0);
    EXPECT_EQ(button_->text(), u"y");
}

}  // namespace
}  // namespace nav::search
