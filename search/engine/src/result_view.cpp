/*
 * Lets the search code fill and read a screen's list, button and label controls through one child
 * index, and keeps the screens in a stack. Adding a child sorts its control by kind once; later
 * calls fetch that entry and branch on which typed pointer is set. Colours given to a list are
 * held in the view and copied into a row when the row is made, so they must be set before the
 * text. The stack owns its views: a view pushed again moves to the top, and removing one or
 * clearing the stack deletes it.
 */
#include "nav/search/engine/result_view.h"

#include <algorithm>

#include "nav/core/bit_set.h"
#include "nav/ui/list_box.h"
#include "nav/ui/text_controls.h"

namespace nav::search {

// Only the remembered row colours go back to zero; rows already in a list keep the colours they
// were made with.
int32_t ResultView::ClearState() {
    std::fill(std::begin(rowColours_), std::end(rowColours_), 0u);
    return 0;
}

// A control that does not match its kind leaves the typed pointer null, yet the entry is stored,
// so later children keep their positions. The result is the new count, not the index: the first
// child returns 1 and is addressed as 0.
int32_t ResultView::AddChild(int32_t kind, Widget* control) {
    ChildEntry e;
    e.control = control;
    e.kind = kind;
    switch (kind) {
        case kResultList: e.list = dynamic_cast<ListBox*>(control); break;
        case kResultButton: e.button = dynamic_cast<Button*>(control); break;
        case kResultLabel: e.label = dynamic_cast<Label*>(control); break;
        default: break;
    }
    children_.push_back(e);
    return ChildCount();
}

// Entries with no typed pointer count as missing here, so a caller that has ruled out list and
// button may use the label without a test.
const ResultView::ChildEntry* ResultView::Entry(int32_t i) const {
    if (i < 0 || i >= ChildCount()) return nullptr;
    const ChildEntry& e = children_[static_cast<size_t>(i)];
    if (e.list == nullptr && e.button == nullptr && e.label == nullptr) return nullptr;
    return &e;
}

ListBox* ResultView::List(int32_t i) const {
    const ChildEntry* e = Entry(i);
    return e != nullptr ? e->list : nullptr;
}

// Reads the stored entry directly, so it also answers for a child that Entry() turns away.
int32_t ResultView::ChildKind(int32_t i) const {
    if (i < 0 || i >= ChildCount()) return -1;
    return children_[static_cast<size_t>(i)].kind;
}

Widget* ResultView::Child(int32_t i) const {
    if (i < 0 || i >= ChildCount()) return nullptr;
    return children_[static_cast<size_t>(i)].control;
}

ListItem* ResultView::Row(int32_t i, int32_t row) const {
    ListBox* list = List(i);
    return list != nullptr ? dynamic_cast<ListItem*>(list->GetItem(row)) : nullptr;
}

int32_t ResultView::SetChildColours(int32_t i, uint32_t c1, uint32_t c2, uint32_t c3,
                                    uint32_t c4, uint32_t c5) {
    const ChildEntry* e = Entry(i);
    if (e == nullptr) return -1;
    const uint32_t c[kRowColours] = {c1, c2, c3, c4, c5};
    if (e->list != nullptr) {
        // One set of row colours serves every list of the view, and only rows added from now on
        // take it.
        std::copy(std::begin(c), std::end(c), std::begin(rowColours_));
    } else if (e->button != nullptr) {
        // Controls hold 16-bit colours, so the upper half of each value is dropped: 0x00012345
        // becomes 0x2345.
        for (int n = 0; n < 4; ++n) e->button->captionColours[n] = static_cast<uint16_t>(c[n]);
        e->button->backgroundColour = static_cast<uint16_t>(c5);
    } else {
        // A label has no use for the second and third colours; they are ignored.
        e->label->textColour = static_cast<uint16_t>(c1);
        e->label->furtherColour = static_cast<uint16_t>(c4);
        e->label->backgroundColour = static_cast<uint16_t>(c5);
    }
    return 0;
}

int32_t ResultView::SetChildText(int32_t i, const char16_t* text, int32_t length,
                                 const TextParts* parts) {
    const ChildEntry* e = Entry(i);
    if (e == nullptr) return -1;
    if (e->list != nullptr) {
        // For a list the text becomes a further row and replaces nothing; a button or label has
        // its text overwritten.
        auto* row = new ListItem(text, length);
        for (int n = 0; n < kRowColours; ++n) {
            // Colours fill the words from 1 on; word 0 is not touched here.
            row->painterWords[n + 1] = static_cast<int32_t>(rowColours_[n]);
        }
        if (parts != nullptr) row->SetTextParts(parts);
        e->list->AddItem(row);
    } else if (e->button != nullptr) {
        e->button->SetTextW(text, length, parts);
    } else {
        e->label->SetTextW(text, length, parts);
    }
    return 0;
}

int32_t ResultView::SetChildTextUtf8(int32_t i, const char* text, const TextParts* parts) {
    const ChildEntry* e = Entry(i);
    if (e == nullptr) return -1;
    if (e->list != nullptr) {
        const std::u16string units = Utf8ToControlText(text != nullptr ? text : "");
        // Going through SetChildText() gives the row the remembered colours, as for UTF-16 text.
        return SetChildText(i, units.c_str(), static_cast<int32_t>(units.size()), parts);
    }
    if (e->button != nullptr) {
        e->button->SetText(text != nullptr ? text : "", parts);
    } else {
        e->label->SetText(text != nullptr ? text : "", parts);
    }
    return 0;
}

int32_t ResultView::SwapRows(int32_t i, int32_t rowA, int32_t rowB) {
    ListBox* list = List(i);
    if (list == nullptr) return -1;
    return list->SwapItems(rowA, rowB) == 0 ? 0 : -1;
}

int32_t ResultView::SetRowImages(int32_t i, int32_t row, int32_t image1, int32_t image2) {
    ListItem* item = Row(i, row);
    // Both images are checked before either is stored, so a refused call leaves the row as it was.
    if (item == nullptr || image1 < 0 || image2 < 0) return -1;
    item->further[0] = image1;
    item->further[1] = image2;
    return 0;
}

int32_t ResultView::SetRowData(int32_t i, int32_t row, const char* text) {
    ListItem* item = Row(i, row);
    if (item == nullptr || text == nullptr || text[0] == '\0') return -1;
    item->SetData(text, 0);
    return 0;
}

int32_t ResultView::SetRowSubText(int32_t i, int32_t row, const char16_t* text, int32_t length) {
    ListItem* item = Row(i, row);
    if (item == nullptr || text == nullptr || length <= 0) return -1;
    item->SetSubTextW(text, length);
    return 0;
}

int32_t ResultView::SetRowHighlight(int32_t i, int32_t row, const BitSet& mask) {
    ListItem* item = Row(i, row);
    if (item == nullptr) return -1;
    BitSet::Assign(&item->highlight, mask);
    return 0;
}

void ResultView::ClearList(int32_t i) {
    if (ListBox* list = List(i)) list->Clear();
}

// Labels have no such switch, so the call does nothing for them.
void ResultView::SetRedraw(int32_t i, bool on) {
    const ChildEntry* e = Entry(i);
    if (e == nullptr) return;
    if (e->list != nullptr) {
        e->list->SetAutoRepaint(on);
    } else if (e->button != nullptr) {
        e->button->painting = on;
    }
}

void ResultView::SetListMarkFlag(int32_t i, int32_t flag) {
    if (ListBox* list = List(i)) list->SetMarkFlag(flag);
}

// The row matters only for a list. A missing child or row gives length 0 here and a null pointer
// from GetChildText().
int32_t ResultView::GetChildTextLength(int32_t i, int32_t row) const {
    const ChildEntry* e = Entry(i);
    if (e == nullptr) return 0;
    if (e->list != nullptr) {
        const TextItem* item = e->list->GetItem(row);
        return item != nullptr ? item->length() : 0;
    }
    return e->button != nullptr ? e->button->length() : e->label->length();
}

const char16_t* ResultView::GetChildText(int32_t i, int32_t row) const {
    const ChildEntry* e = Entry(i);
    if (e == nullptr) return nullptr;
    if (e->list != nullptr) {
        const TextItem* item = e->list->GetItem(row);
        return item != nullptr ? item->text() : nullptr;
    }
    return e->button != nullptr ? e->button->text().c_str() : e->label->text().c_str();
}

int32_t ResultView::GetRowCount(int32_t i) const {
    ListBox* list = List(i);
    return list != nullptr ? list->GetCount() : 0;
}

int32_t ResultViewStack::Push(ResultView* view) {
    if (view == nullptr) return count_;
    for (int32_t n = 0; n < count_; ++n) {
        if (items_[static_cast<size_t>(n)] != view) continue;
        // A view already held moves to the top and is not entered twice, which would make Clear()
        // delete it twice. With A, B, C held, pushing A gives B, C, A and the count stays 3.
        std::rotate(items_.begin() + n, items_.begin() + n + 1, items_.begin() + count_);
        return count_;
    }
    if (count_ == Capacity()) items_.resize(items_.size() + kGrowStep, nullptr);
    items_[static_cast<size_t>(count_++)] = view;
    return count_;
}

int32_t ResultViewStack::Remove(ResultView* view) {
    if (view == nullptr) return count_;
    for (int32_t n = count_ - 1; n >= 0; --n) {
        if (items_[static_cast<size_t>(n)] != view) continue;
        // The caller's pointer is dead after this. A view that is not in the stack is left alone
        // and not deleted.
        delete view;
        // Closes the gap and keeps the order: removing A from A, B, C leaves B, C and a null third
        // slot.
        std::move(items_.begin() + n + 1, items_.begin() + count_, items_.begin() + n);
        items_[static_cast<size_t>(--count_)] = nullptr;
        return count_;
    }
    return count_;
}

ResultView* ResultViewStack::Top() const {
    return count_ > 0 ? items_[static_cast<size_t>(count_ - 1)] : nullptr;
}

ResultView* ResultViewStack::At(int32_t index) const {
    if (index < 0 || index >= count_) return nullptr;
    return items_[static_cast<size_t>(index)];
}

void ResultViewStack::Clear() {
    for (int32_t n = 0; n < count_; ++n) delete items_[static_cast<size_t>(n)];
    count_ = 0;
    std::vector<ResultView*>().swap(items_);
}

}  // namespace nav::search
