/*
 * Draws a column of equal-height items from image frames and turns pen input into selection
 * events. AddItem copies items into a fixed number of slots and grows the box that painting and
 * hit tests share, so itemWidth and itemHeight have to be set before it is called. Pen down picks
 * the current item and sets pressing_, pen move lights or dims that item, and pen up reports it.
 * Positions are measured from the origin, taken from the owner or from SetOrigin.
 */
#include "nav/ui/popup_menu.h"

#include <algorithm>

#include "nav/ui/text_controls.h"
#include "nav/ui/toolkit.h"

namespace nav {

// Resets the whole item first, so frames and flags have to be set after the text. Null or
// zero-length text leaves the item with no text.
PopupMenuItem& PopupMenuItem::SetTextW(const char16_t* t, int32_t length) {
    *this = PopupMenuItem();
    if (t != nullptr && length > 0) text.emplace(t, t + length);
    return *this;
}

PopupMenuItem& PopupMenuItem::SetText(const char* t) {
    if (t == nullptr) return SetTextW(nullptr, 0);
    const std::u16string units = Utf8ToControlText(t);
    return SetTextW(units.data(), static_cast<int32_t>(units.size()));
}

void PopupMenuItem::Assign(const PopupMenuItem& other) {
    text = other.text;
    imageSet = other.imageSet;
    normalFrame = other.normalFrame;
    pressedFrame = other.pressedFrame;
    spareFrame = other.spareFrame;
    disabledFrame = other.disabledFrame;
    enabled = other.enabled;
    pressed = other.pressed;
}

PopupMenu::PopupMenu(Widget* owner, int32_t capacity)
    : Widget(owner, 0, 0, owner != nullptr ? owner->width() : gScreenWidth,
             owner != nullptr ? owner->height() : gScreenHeight, true),
      items_(static_cast<size_t>(std::max(capacity, 0))),
      capacity_(std::max(capacity, 0)) {
    if (owner != nullptr) {
        WndRect r;
        owner->GetRect(&r);
        originX_ = r.x;
        originY_ = r.y;
    }
    set_feedback(true);
}

PopupMenu::~PopupMenu() {
    if (font_ != -1) ReleaseFont(font_);
}

void PopupMenu::SetOrigin(int32_t x, int32_t y) {
    originX_ = x;
    originY_ = y;
}

void PopupMenu::SetFont(const char* key, int32_t cellWidth, int32_t cellHeight) {
    if (font_ != -1) ReleaseFont(font_);
    font_ = GetFont(key);
    if (font_ != -1) SetFontSize(font_, cellWidth, cellHeight);
}

int32_t PopupMenu::AddItem(const PopupMenuItem& item) {
    // When full, nothing is changed. On success the return value is the new count, so the item's
    // index is one less.
    if (count_ >= capacity_) return -1;
    if (count_ == 0) current_ = 0;
    boxWidth_ = std::max(boxWidth_, itemWidth);
    boxHeight_ += itemHeight;
    items_[static_cast<size_t>(count_)].Assign(item);
    return ++count_;
}

void PopupMenu::Reset() {
    // The full capacity again, whatever its size.
    items_.assign(static_cast<size_t>(capacity_), PopupMenuItem());
    boxWidth_ = 0;
    boxHeight_ = 0;
    count_ = 0;
    current_ = -1;
}

void PopupMenu::DrawFrame(const PopupMenuItem& item, uint16_t window, int32_t x, int32_t y,
                          int32_t w, int32_t h, int32_t font) {
    int32_t first = item.normalFrame;
    uint16_t colour = kWhite565;
    if (item.enabled == 0) {
        first = item.disabledFrame;
        colour = kGrey565;
    } else if (item.pressed) {
        first = item.pressedFrame;
        colour = kBlue565;
    }
    const int32_t set = item.imageSet;
    auto size = [&](int32_t frame, int32_t* fw, int32_t* fh) {
        *fw = 0;
        *fh = 0;
        WmGetImageSize(window, set, frame, fw, fh);
    };
    if (set != -1 && first != -1) {
        int32_t w0, h0, w3, h3, w5, h5;
        size(first, &w0, &h0);
        size(first + 3, &w3, &h3);
        size(first + 5, &w5, &h5);
        // Eight consecutive frames make the box: first to first + 2 are the top row, + 3 and + 4
        // the sides, + 5 to + 7 the bottom row. With w 100 and a corner 6 wide, the one-pixel
        // steps cover columns 6 to 93 and the right corner starts at 94.
        WmDrawImage(window, x, y, set, first);
        int32_t col = w0;
        for (; col < w - w0; ++col) WmDrawImage(window, x + col, y, set, first + 1);
        WmDrawImage(window, x + col, y, set, first + 2);
        WmSetColour(window, kBlack565);
        // The fill reaches the lower edge of the box, so the bottom frames have to be drawn after
        // it.
        WmFillRect(window, x + w3, y + h0, w - 2 * w3, h - h0);
        for (int32_t row = y + h0; row < y + h - h5; ++row) {
            WmDrawImage(window, x, row, set, first + 3);
            WmDrawImage(window, x + w - w3, row, set, first + 4);
        }
        const int32_t by = y + h - h5;
        WmDrawImage(window, x, by, set, first + 5);
        col = w5;
        for (; col < w - w5; ++col) WmDrawImage(window, x + col, by, set, first + 6);
        WmDrawImage(window, x + col, by, set, first + 7);
    }
    if (!item.HasText() || font == -1) return;
    int32_t cellW = 0, cellH = 0;
    WmGetFontSize(window, font, &cellW, &cellH);
    const int32_t savedW = cellW;
    int32_t tw = 0, th = 0;
    WmMeasureTextW(window, item.text->data(), item.length(), font, &tw, &th);
    // Narrower until it fits, but never below the smallest cell.
    while (tw >= w && cellW > kSmallestCellWidth) {
        --cellW;
        WmSetFontSize(window, font, cellW, cellH);
        WmMeasureTextW(window, item.text->data(), item.length(), font, &tw, &th);
    }
    WmSetColour(window, colour);
    WmDrawTextInRectW(window, x + (w - tw) / 2, th < h ? y + (h - th) / 2 : y, w, h,
                      item.text->data(), item.length(), font);
    // The items share this font, so the next one would start narrow if the width were not put
    // back.
    if (cellW != savedW) WmSetFontSize(window, font, savedW, cellH);
}

int32_t PopupMenu::OnPaint(const WndMsg& msg) {
    for (int32_t i = 0; i < count_; ++i) {
        const int32_t top = originY_ + i * itemHeight;
        if (top + itemHeight > originY_ + boxHeight_) break;
        DrawFrame(items_[static_cast<size_t>(i)], msg.windowId != 0 ? msg.windowId : windowId(),
                  originX_, top, boxWidth_, itemHeight, font_);
    }
    return 0;
}

// The bottom edge itself can count as inside: with three items of 40, a point 120 below the origin
// then passes, but ItemAt gives 3 for it, which is no item.
bool PopupMenu::InsideBox(int32_t x, int32_t y, bool bottomInclusive) const {
    if (x < originX_ || x > originX_ + boxWidth_ || y < originY_) return false;
    return bottomInclusive ? y <= originY_ + boxHeight_ : y < originY_ + boxHeight_;
}

int32_t PopupMenu::ItemAt(int32_t y) const {
    // Needs a point that InsideBox accepts: division truncates towards zero, so 5 pixels above the
    // origin would also give item 0. With height 40, 95 below the origin gives 2.
    return itemHeight > 0 ? (y - originY_) / itemHeight : -1;
}

int32_t PopupMenu::OnPenDown(const WndMsg& msg) {
    if (!InsideBox(msg.x, msg.y, false)) return 0;
    const int32_t under = ItemAt(msg.y);
    if (under != current_ && under >= 0 && under < count_) {
        if (current_ >= 0 && current_ < count_) items_[static_cast<size_t>(current_)].pressed = false;
        current_ = under;
        items_[static_cast<size_t>(current_)].pressed = true;
        // The index travels in the pointer value itself, so item 0 arrives as a null pointer.
        FireEvent("menu_selchanged", reinterpret_cast<void*>(static_cast<intptr_t>(current_)));
    } else if (under == current_ && current_ >= 0) {
        items_[static_cast<size_t>(current_)].pressed = true;
    }
    SetFocus();
    pressing_ = true;
    Invalidate();
    InputFeedback(msg);
    return 0;
}

int32_t PopupMenu::OnPenMove(const WndMsg& msg) {
    if (!pressing_ || current_ < 0 || current_ >= count_) return 0;
    // current_ stays put while the pen is dragged: leaving the item dims it and coming back lights
    // it again.
    items_[static_cast<size_t>(current_)].pressed =
        InsideBox(msg.x, msg.y, true) && ItemAt(msg.y) == current_;
    Invalidate();
    return 0;
}

int32_t PopupMenu::OnPenUp(const WndMsg& msg) {
    if (!pressing_) return 0;
    // Lifting the pen elsewhere cancels the choice without an event.
    if (InsideBox(msg.x, msg.y, true) && ItemAt(msg.y) == current_ && current_ >= 0) {
        FireEvent("menu_selected", reinterpret_cast<void*>(static_cast<intptr_t>(current_)));
    }
    pressing_ = false;
    return 0;
}

int32_t PopupMenu::OnHide(const WndMsg& msg) {
    // A choice leaves its item lit, so the flag is cleared here before the menu is shown again.
    if (current_ >= 0 && current_ < count_) items_[static_cast<size_t>(current_)].pressed = false;
    return Widget::OnHide(msg);
}

}  // namespace nav
