/*
 * Keeps a list of owned rows and turns pen and key input into selection changes, scrolling and
 * named events. Pen and key presses set flags (armed, upPressed, downPressed); the matching
 * release reads and clears them and decides which event goes out, so a release without its press
 * selects nothing. The selected index and the mark on the row object are stored separately, so
 * code that changes one must change the other through Mark. Drawing goes through DrawContent,
 * which reads the same selection, scroll and pressed state.
 */
#include "nav/ui/list_box.h"

#include <algorithm>
#include <cstring>

#include "nav/ui/toolkit.h"

namespace nav {

namespace {

// Division rounding towards minus infinity: a pen just above the rows is
// above them, not on the first one.
int32_t FloorDiv(int32_t a, int32_t b) {
    int32_t q = a / b;
    // C++ division truncates towards zero, so -3 / 40 gives 0; the remainder is nonzero and the
    // signs differ, so q drops to -1.
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

}  // namespace

// Null text or a length below 1 leaves the item empty.
TextItem::TextItem(const char16_t* text, int32_t length) {
    if (text != nullptr && length > 0) text_.assign(text, static_cast<size_t>(length));
}

TextItem::TextItem(const char* text) : text_(Utf8ToControlText(text)) {}

// Clears what a painter reads besides the main text; the text, the selected mark and the highlight
// bits stay. The -1 pair in further means the row has no icon.
void ListItem::Reset() {
    mainPart = MainPartOf(nullptr, length());
    parts = TextParts{};
    data.clear();
    tag = 0;
    subText.clear();
    further[0] = further[1] = -1;
    std::fill(std::begin(painterWords), std::end(painterWords), 0);
}

// Null goes back to default parts. mainPart is derived from the parts and the text length, so both
// must be set together.
void ListItem::SetTextParts(const TextParts* p) {
    parts = p != nullptr ? *p : TextParts{};
    mainPart = MainPartOf(p, length());
}

// The bytes are copied up to the first NUL, and null empties the data.
void ListItem::SetData(const char* bytes, int32_t t) {
    data = bytes != nullptr ? std::string(bytes, std::strlen(bytes)) : std::string();
    tag = t;
}

// Null or empty input leaves the earlier sub text in place; Reset is what clears it.
void ListItem::SetSubTextW(const char16_t* text, int32_t n) {
    if (n <= 0 || text == nullptr) return;
    // The painters keep the length in a byte: longer texts keep their
    // first 255 units rather than wrapping to a short or empty one.
    subText.assign(text, static_cast<size_t>(std::min(n, kMaxSubText)));
}

// Builds a plain ListItem, so fields that a derived row adds are not copied here. The selected
// mark is copied too, but AddItem and SetItem set it afresh.
std::unique_ptr<ListItem> ListItem::Clone() const {
    auto copy = std::make_unique<ListItem>(text(), length());
    copy->selected = selected;
    std::copy(std::begin(painterWords), std::end(painterWords), copy->painterWords);
    copy->mainPart = mainPart;
    copy->parts = parts;
    copy->data = data;
    copy->tag = tag;
    BitSet::Assign(&copy->highlight, highlight);
    copy->subText = subText;
    copy->further[0] = further[0];
    copy->further[1] = further[1];
    return copy;
}

ListBox::ListBox(Widget* parent, int32_t x, int32_t y, int32_t width, int32_t height,
                 bool enabled)
    : Widget(parent, x, y, width, height, enabled) {
    rows_.reserve(kRowStep);
    font = GetFont("VERA_SANS_B");
    Widget::SetFontSize(font, 14, 14);
    set_feedback(true);
}

// Destroys the rows the list still owns, then gives back the font taken in the constructor; -1
// means there is none.
ListBox::~ListBox() {
    rows_.clear();
    if (font != -1) ReleaseFont(font);
}

// Doubles as the range check for the other methods: null means the index is outside the list.
TextItem* ListBox::GetItem(int32_t index) const {
    if (index < 0 || index >= GetCount()) return nullptr;
    return rows_[static_cast<size_t>(index)].get();
}

// An index outside the list is ignored, so callers may unmark selected even when it is -1 after
// Clear.
void ListBox::Mark(int32_t index, bool on) {
    if (TextItem* row = GetItem(index)) row->SetSelected(on);
}

// Takes ownership of the row and returns the new count, not the row's index. The first row added
// becomes the selected one, which also ends the -1 state left by Clear.
int32_t ListBox::AddItem(TextItem* row) {
    if (row == nullptr) return GetCount();
    // Room is made before the raw pointer is handed over, so emplace_back need not reallocate
    // while nobody owns the row.
    if (rows_.size() == rows_.capacity()) rows_.reserve(rows_.capacity() + kRowStep);
    row->SetSelected(false);
    rows_.emplace_back(row);
    if (rows_.size() == 1) {
        firstVisible = 0;
        selected = 0;
        row->SetSelected(true);
    }
    Repaint();
    return GetCount();
}

// On success the list owns the new row and destroys the old one. On -1 nothing has changed and the
// caller still owns the row it passed.
int32_t ListBox::SetItem(int32_t index, TextItem* row) {
    if (row == nullptr || index < 0 || index >= GetCount()) return -1;
    row->SetSelected(index == selected);
    rows_[static_cast<size_t>(index)].reset(row);
    Repaint();
    return index;
}

int32_t ListBox::SwapItems(int32_t i, int32_t j) {
    if (GetItem(i) == nullptr || GetItem(j) == nullptr) return -1;
    std::swap(rows_[static_cast<size_t>(i)], rows_[static_cast<size_t>(j)]);
    // The mark stays with the index, not the row object.
    if (selected == i || selected == j) {
        // Both marks are cleared first, so the order of i and j does not matter.
        Mark(i, false);
        Mark(j, false);
        Mark(selected, true);
    }
    Repaint();
    return 0;
}

// Hands the row back without destroying it. Only the index is returned, so the caller needs the
// pointer from GetItem beforehand.
int32_t ListBox::RemoveItem(int32_t index) {
    if (GetItem(index) == nullptr) return -1;
    rows_[static_cast<size_t>(index)]->SetSelected(false);
    rows_[static_cast<size_t>(index)].release();  // the caller owns it again
    rows_.erase(rows_.begin() + index);
    // The selection stays on its row: it moves up only when the removed
    // row was above it, or was the selected row itself (then the row above
    // takes it).
    if (index <= selected) selected = std::max(selected - 1, 0);
    // Removing the last remaining row is the one case here that fires item_selchanged.
    if (rows_.empty()) {
        selected = 0;
        firstVisible = 0;
        PageScroll(0);
        FireEvent("item_selchanged", this);
    } else {
        if (selected >= GetCount()) selected = GetCount() - 1;
        // If rows 4 was both first visible and selected and is removed, selected becomes 3 and the
        // view follows, or the selection would lie above it.
        if (firstVisible > selected) firstVisible = selected;
        Mark(selected, true);
    }
    Repaint();
    return index;
}

// Destroys all rows and sets both indexes to -1 until AddItem is called again. It neither redraws
// nor fires an event.
void ListBox::Clear() {
    rows_.clear();
    rows_.shrink_to_fit();
    rows_.reserve(kRowStep);
    firstVisible = -1;
    selected = -1;
    scrollPos = 0;
}

// Moves the selection from code and fires no event. An index outside the list, or the one already
// selected, changes nothing.
void ListBox::SetSelection(int32_t index) {
    if (GetItem(index) == nullptr || index == selected) return;
    WndRect r;
    GetRect(&r);
    Mark(selected, false);
    selected = index;
    // A page of 0 would keep the scrolling loops below from moving. With rows of 40 in a height of
    // 200 and a page of 5, going from first row 0 to index 7 makes firstVisible 5.
    const int32_t page = std::max(rowsPerPage, 1);
    if (firstVisible < 0) firstVisible = 0;
    auto top = [&] { return r.y + rowHeight * (index - firstVisible); };
    if (top() < 0) {
        while (top() < 0 && firstVisible > 0) firstVisible = std::max(firstVisible - page, 0);
    } else {
        while (top() + rowHeight > r.y + r.height && firstVisible < index) firstVisible += page;
    }
    Mark(index, true);
    Invalidate();
}

// Kind 1 goes a page up and kind 2 a page down; other values only recompute the scroll position.
// Events are left to the caller.
void ListBox::PageScroll(int32_t kind) {
    const int32_t count = GetCount();
    if (count > 0) {
        if (kind == 1) SetSelection(std::max(selected - rowsPerPage, 0));
        if (kind == 2) SetSelection(std::min(selected + rowsPerPage, count - 1));
    }
    int32_t percent = 0;
    // With 8 rows, index 3 gives 400 / 8 = 50 and index 7 gives 100. The first row at the top is
    // forced to 0, as the formula would give 12.
    if (count > 0 && !(selected == 0 && firstVisible == 0)) percent = (selected * 100 + 100) / count;
    SetScrollPos(percent);
}

void ListBox::SetScrollPos(int32_t percent) {
    scrollPos = std::clamp(percent, 0, 100);
    Invalidate();
}

void ListBox::SetAutoRepaint(bool on) {
    autoRepaint = on;
    if (on) Invalidate();
}

void ListBox::SetFontSize(int32_t cellWidth, int32_t cellHeight) {
    Widget::SetFontSize(font, cellWidth, cellHeight);
}

// The area moves with the selected row: with subY 10, rows of 40, selected 5 and first visible 3,
// its top is 90. All four edges count as inside.
bool ListBox::HitSubArea(int32_t x, int32_t y) const {
    if (!subAreaEnabled) return false;
    const int32_t rowTop = subY + rowHeight * (selected - firstVisible);
    return x >= subX && x <= subX + subWidth && y >= rowTop && y <= rowTop + subHeight;
}

int32_t ListBox::OnPaint(const WndMsg&) {
    WndRect r;
    GetRect(&r);
    DrawContent(r.x, r.y, r.width, r.height);
    return 0;
}

// Returns -1 when no row is there. With r.y 20, header 5, margin 1, rows of 40 and first visible
// 3, a pen at 70 is 44 into the rows, so it hits row 4.
int32_t ListBox::RowAt(int32_t py, const WndRect& r) const {
    if (rowHeight <= 0) return -1;
    const int32_t row = FloorDiv(py - headerHeight - topMargin - r.y, rowHeight) + firstVisible;
    return row >= 0 && row < GetCount() ? row : -1;
}

bool ListBox::InScrollColumn(int32_t px, const WndRect& r) const {
    return px > r.x + r.width - rightMargin - scrollColumnWidth && px < r.x + r.width;
}

// Returns 1 for the up arrow, 2 for the down arrow and 0 for neither. With move set, the lower
// edges leave out topMargin: at r.y 0, margin 1 and arrow height 105, the up arrow ends at 104
// instead of 105.
int32_t ListBox::ArrowAt(int32_t py, const WndRect& r, bool move) const {
    const int32_t base = topMargin + r.y;
    const int32_t upBottom = move ? r.y + upArrowHeight : base + upArrowHeight;
    if (base < py && py < upBottom) return 1;
    const int32_t downBottom = move ? r.y + listAreaHeight : base + listAreaHeight;
    if (listAreaHeight - downArrowHeight + base < py && py < downBottom) return 2;
    return 0;
}

// The scroll column is tested first, so a press there never changes the selection. Otherwise the
// row under the pen is selected and the list is armed for OnPenUp.
void ListBox::PenOnList(const WndMsg& msg, bool enter) {
    WndRect r;
    GetRect(&r);
    if (InScrollColumn(msg.x, r)) {
        const int32_t arrow = ArrowAt(msg.y, r, enter);
        if (arrow == 1) upPressed = true;
        if (arrow == 2) downPressed = true;
        if (arrow != 0) Invalidate();
        return;
    }
    const int32_t rel = msg.y - r.y;
    const bool inBand = enter || (topMargin < rel && rel < r.height + r.y - 2 * topMargin);
    const int32_t row = inBand ? RowAt(msg.y, r) : -1;
    if (row < 0) {
        SetFocus();
        return;
    }
    if (row != selected) {
        Mark(selected, false);
        selected = row;
        Mark(row, true);
        PageScroll(0);
        // Sent before armed is set, and only when the row really changed.
        FireEvent("item_selchanged", this);
    }
    SetFocus();
    armed = true;
    OnRowPressed(msg.x, msg.y);
    Invalidate();
}

int32_t ListBox::OnPenDown(const WndMsg& msg) {
    InputFeedback(msg);
    PenOnList(msg, false);
    return 0;
}

int32_t ListBox::OnPenEnter(const WndMsg& msg) {
    PenOnList(msg, true);
    return 0;
}

int32_t ListBox::OnPenMove(const WndMsg& msg) {
    WndRect r;
    GetRect(&r);
    if (InScrollColumn(msg.x, r) && (upPressed || downPressed)) {
        // The flags are worked out again on each move. Once the pen slides off both arrows they
        // stay false, and sliding back does not press one again.
        upPressed = downPressed = false;
        const int32_t arrow = ArrowAt(msg.y, r, true);
        if (arrow == 1) upPressed = true;
        if (arrow == 2) downPressed = true;
        if (arrow != 0) Invalidate();
        return 0;
    }
    if (!armed) return 0;
    const int32_t row = RowAt(msg.y, r);
    if (row < 0) {
        SetFocus();
        return 0;
    }
    if (row != selected) {
        // Dragging over rows calls OnSelectionChanging before the index changes and fires no
        // item_selchanged.
        OnSelectionChanging();
        Mark(selected, false);
        selected = row;
        Mark(row, true);
    }
    OnRowPressed(msg.x, msg.y);
    Invalidate();
    return 0;
}

int32_t ListBox::OnPenLeave(const WndMsg&) {
    // After this a pen release can no longer select a row or scroll.
    armed = false;
    upPressed = downPressed = false;
    OnSelectionChanging();
    Invalidate();
    return 0;
}

int32_t ListBox::OnPenUp(const WndMsg& msg) {
    FireEvent("list_area_pressed", this);
    if (upPressed || downPressed) {
        // The direction is saved first because the flags must be cleared before the repaint, the
        // scroll and the event.
        const bool up = upPressed;
        const int32_t first = firstVisible;
        upPressed = downPressed = false;
        Invalidate();
        PageScroll(up ? 1 : 2);
        // True when the page step left the first visible row where it was.
        repeat = firstVisible == first;
        FireEvent(up ? "scrollbar_up_clicked" : "scrollbar_dn_clicked", this);
        return 0;
    }
    WndRect r;
    GetRect(&r);
    const int32_t row = RowAt(msg.y, r);
    const bool wasArmed = armed;
    armed = false;
    Invalidate();
    // A row counts as chosen only if the list was armed and the pen is lifted on the selected row.
    if (row >= 0 && row == selected && wasArmed) {
        FireEvent(IsSubItemHit(msg.x, msg.y) ? "subitem_selected" : "item_selected", this);
    }
    return 0;
}

int32_t ListBox::OnKeyDown(const WndMsg& msg) {
    InputFeedback(msg);
    const uint32_t key = msg.param2;
    const int32_t count = GetCount();
    if (count == 0) {
        // An empty list still arms for Back, so that OnKeyUp can fire esc_clicked.
        if (key == kKeyBack) armed = true;
        return 0;
    }
    // At either end the key is dropped before armed is set, and no event is sent.
    if ((key == kKeyDown && selected >= count - 1) || (key == kKeyPrev && selected <= 0)) return 0;
    WndRect r;
    GetRect(&r);
    if (key == kKeyPrev) {
        if (selected == firstVisible) --firstVisible;
        Mark(selected, false);
        --selected;
        Mark(selected, true);
    } else if (key == kKeyDown) {
        // Tests the bottom of the next row: with rows of 40, a height of 200, first 0 and selected
        // 4, 40 * 6 = 240 does not fit, so the view moves by one.
        if (rowHeight * (selected - firstVisible + 2) > r.height) ++firstVisible;
        Mark(selected, false);
        ++selected;
        Mark(selected, true);
    }
    // Only kKeyPrev and kKeyDown moved the selection above; the other keys listed refresh the
    // scroll position and send the event with the selection unchanged.
    switch (key) {
        case kKeySelect:
        case kKeyPrev:
        case kKeyNext:
        case kKeyDown:
        case kKeyUp:
        case kKeyPageUp:
        case kKeyPageDown:
            PageScroll(0);
            FireEvent("item_selchanged", this);
            break;
        default: break;
    }
    armed = true;
    Invalidate();
    return 0;
}

// Acts only if OnKeyDown armed the list. The page keys just fire their events; the list does not
// scroll itself here.
int32_t ListBox::OnKeyUp(const WndMsg& msg) {
    Invalidate();
    const uint32_t key = msg.param2;
    const bool wasArmed = armed;
    armed = false;
    if (!wasArmed) return 0;
    if (GetCount() == 0) {
        if (key == kKeyBack) FireEvent("esc_clicked", this);
        return 0;
    }
    switch (key) {
        case kKeySelect: FireEvent("item_selected", this); break;
        case kKeyBack: FireEvent("esc_clicked", this); break;
        case kKeyPageUp: FireEvent("btn_pageup_clicked", this); break;
        case kKeyPageDown: FireEvent("btn_pagedn_clicked", this); break;
        default: break;
    }
    return 0;
}

}  // namespace nav
