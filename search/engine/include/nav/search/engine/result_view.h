// The controls a destination form lets the search engine write into, and
// the stack of such sets the engine writes through.
//
// A form registers its lists, field buttons and labels in a ResultView,
// each with its kind; the engine then addresses them only by their index
// in the view (child 0, 1, ...) and never learns their classes. A form may
// attach several views (a page of its own over the form); the engine keeps
// them in a ResultViewStack and always writes into the top one.
//
// Conventional children: 0 the short list (also the region list), 1 the
// full list or the city field, 2 the street field (the category field in
// point-of-interest forms), 3 a detail label.
//
// The view is not a widget: it needs no window, painting or input.
//
// Threads: user-interface thread only.
#pragma once

#include <cstdint>
#include <vector>

namespace nav {
class BitSet;
class Button;
class Label;
class ListBox;
class ListItem;
class Widget;
struct TextParts;
}  // namespace nav

namespace nav::search {

// The kind a child is registered with.
enum ResultChildKind : int32_t {
    kResultList = 0,    // ListBox
    kResultButton = 1,  // Button, shown as a field with a caption
    kResultLabel = 2,   // Label
};

class ResultView final {
public:
    static constexpr int32_t kRowColours = 5;

    // No children; row colours 0.
    ResultView() = default;
    // The children belong to the form; only the view's own arrays go.
    ~ResultView() = default;
    ResultView(const ResultView&) = delete;
    ResultView& operator=(const ResultView&) = delete;

    // Row colours all 0. Returns 0.
    int32_t ClearState();
    // Appends a child (not owned); returns the new child count. A control
    // that is not of the kind's class still takes an index (so later
    // indexes stay where the form expects them) but is never written or
    // read: every operation treats its index as a bad one.
    int32_t AddChild(int32_t kind, Widget* control);

    // ---- Writes: a bad index (negative, at or above the child count) is
    // ignored and answered with -1 where a result is given. "List"
    // operations do nothing for a child of another kind. ---------------

    // List: the row colours for rows added from now on (existing rows keep
    // theirs). Button: its four caption colours (normal, pressed, focused,
    // disabled) become c1..c4 and its background c5. Label: its text,
    // further and background colours become c1, c4, c5. 0 or -1.
    int32_t SetChildColours(int32_t i, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                            uint32_t c5);
    // List: appends a row with the text, the view's five row colours and
    // the parts when given. Button or label: its text (and parts). 0 or -1.
    int32_t SetChildText(int32_t i, const char16_t* text, int32_t length,
                         const TextParts* parts);
    // The same for a UTF-8 text (at most 255 UTF-16 units after
    // conversion, as the controls take it).
    int32_t SetChildTextUtf8(int32_t i, const char* text, const TextParts* parts);
    // List: swaps two rows. 0, or -1 for a bad index or a row outside.
    int32_t SwapRows(int32_t i, int32_t rowA, int32_t rowB);
    // List: the row's two image indexes, only when both are 0 or more.
    // 0, or -1 when nothing was written.
    int32_t SetRowImages(int32_t i, int32_t row, int32_t image1, int32_t image2);
    // List: the row's data text with tag 0, only for a non-empty text.
    // 0, or -1 when nothing was written.
    int32_t SetRowData(int32_t i, int32_t row, const char* text);
    // List: the row's second text (at most 255 units kept), only for a
    // length above 0; otherwise the row keeps the second text it has.
    // 0, or -1 when nothing was written.
    int32_t SetRowSubText(int32_t i, int32_t row, const char16_t* text, int32_t length);
    // List: the row's highlight mask becomes a copy of `mask` (the typed
    // letters drawn in the highlight colour). 0, or -1.
    int32_t SetRowHighlight(int32_t i, int32_t row, const BitSet& mask);
    // List: deletes every row.
    void ClearList(int32_t i);
    // List: automatic repainting (switching it on repaints once). Button:
    // its paint-enabled flag (a button with the flag off draws nothing).
    // Label: nothing.
    void SetRedraw(int32_t i, bool on);
    // List: the list's mark flag.
    void SetListMarkFlag(int32_t i, int32_t flag);

    // ---- Reads ---------------------------------------------------------

    // List: the row's text length (0 for a row outside). Button or label:
    // the length of its text. 0 for a bad index.
    int32_t GetChildTextLength(int32_t i, int32_t row) const;
    // List: the row's text. Button or label: its text. Null for a bad
    // index or a row outside. Valid until the control changes.
    const char16_t* GetChildText(int32_t i, int32_t row) const;
    // List: the number of rows; otherwise 0.
    int32_t GetRowCount(int32_t i) const;

    int32_t ChildCount() const { return static_cast<int32_t>(children_.size()); }
    // The kind registered for child i; -1 for a bad index.
    int32_t ChildKind(int32_t i) const;
    // The control registered as child i; null for a bad index.
    Widget* Child(int32_t i) const;
    // The row of list child i (a ListItem); null otherwise.
    ListItem* Row(int32_t i, int32_t row) const;
    uint32_t RowColour(int32_t n) const { return rowColours_[n]; }

private:
    struct ChildEntry {
        Widget* control = nullptr;
        int32_t kind = -1;
        // The control as its kind's class; null when it is not one.
        ListBox* list = nullptr;
        Button* button = nullptr;
        Label* label = nullptr;
    };

    const ChildEntry* Entry(int32_t i) const;
    ListBox* List(int32_t i) const;

    std::vector<ChildEntry> children_;
    uint32_t rowColours_[kRowColours] = {0, 0, 0, 0, 0};
};

// The views attached to an engine; owns them.
class ResultViewStack final {
public:
    static constexpr int32_t kGrowStep = 5;

    ResultViewStack() = default;
    // Deletes every view still in the stack.
    ~ResultViewStack() { Clear(); }
    ResultViewStack(const ResultViewStack&) = delete;
    ResultViewStack& operator=(const ResultViewStack&) = delete;

    // A view already in the stack moves to the top (those above it move
    // down one); otherwise it is appended and owned from now on, the array
    // growing by kGrowStep entries when it is full. Returns the count. A
    // null view changes nothing.
    int32_t Push(ResultView* view);
    // Searches from the top down; when found, deletes the view and closes
    // the gap. Returns the count (unchanged for a view not in the stack).
    int32_t Remove(ResultView* view);
    // The top view; null when the stack is empty.
    ResultView* Top() const;
    // Deletes every view and frees the array.
    void Clear();

    int32_t Count() const { return count_; }
    int32_t Capacity() const { return static_cast<int32_t>(items_.size()); }
    // The view at a position from the bottom; null outside.
    ResultView* At(int32_t index) const;

private:
    // Sized to the capacity; entries at and above count_ are null.
    std::vector<ResultView*> items_;
    int32_t count_ = 0;
};

}  // namespace nav::search
