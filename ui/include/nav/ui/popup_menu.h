// A vertical column of framed text items popped over the widget that owns
// it (the map-browsing control's context menus). A press on an item
// highlights it and fires "menu_selchanged"; lifting the pen on the same
// item fires "menu_selected" with the item's index as payload (also the
// menu's current item).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "nav/ui/widget.h"

namespace nav {

struct PopupMenuItem {
    PopupMenuItem() = default;
    // A copy of the text (none when null or empty) and the defaults.
    PopupMenuItem& SetTextW(const char16_t* text, int32_t length);
    // At most 255 units of the UTF-8 text; null gives no text.
    PopupMenuItem& SetText(const char* text);
    void Assign(const PopupMenuItem& other);

    bool HasText() const { return text.has_value(); }
    int32_t length() const { return text ? static_cast<int32_t>(text->size()) : 0; }

    std::optional<std::u16string> text;
    int32_t imageSet = -1;
    // First frames of the eight-frame item frames.
    int32_t normalFrame = -1;
    int32_t pressedFrame = -1;
    int32_t spareFrame = -1;
    int32_t disabledFrame = -1;
    int32_t enabled = 1;
    bool pressed = false;
};

class PopupMenu : public Widget {
public:
    // Covers the owner's rectangle, under the owner's window.
    PopupMenu(Widget* owner, int32_t capacity);
    ~PopupMenu() override;

    void SetOrigin(int32_t x, int32_t y);
    // Releases the font set before.
    void SetFont(const char* key, int32_t cellWidth, int32_t cellHeight);
    // The new count, or -1 when the menu is full (nothing changes).
    int32_t AddItem(const PopupMenuItem& item);
    void Reset();

    // One item through the flat window API.
    static void DrawFrame(const PopupMenuItem& item, uint16_t window, int32_t x, int32_t y,
                          int32_t w, int32_t h, int32_t font);

    const PopupMenuItem* item(int32_t i) const {
        return i >= 0 && i < count_ ? &items_[static_cast<size_t>(i)] : nullptr;
    }
    int32_t capacity() const { return capacity_; }
    int32_t count() const { return count_; }
    int32_t current() const { return current_; }
    bool pressing() const { return pressing_; }
    int32_t originX() const { return originX_; }
    int32_t originY() const { return originY_; }
    int32_t boxWidth() const { return boxWidth_; }
    int32_t boxHeight() const { return boxHeight_; }
    int32_t menuFont() const { return font_; }

    // Set by the owner before items are added.
    int32_t itemWidth = -1;
    int32_t itemHeight = -1;

protected:
    int32_t OnHide(const WndMsg& msg) override;
    int32_t OnPaint(const WndMsg& msg) override;
    int32_t OnPenDown(const WndMsg& msg) override;
    int32_t OnPenUp(const WndMsg& msg) override;
    int32_t OnPenMove(const WndMsg& msg) override;

private:
    bool InsideBox(int32_t x, int32_t y, bool bottomInclusive) const;
    int32_t ItemAt(int32_t y) const;

    std::vector<PopupMenuItem> items_;
    int32_t capacity_;
    int32_t count_ = 0;
    int32_t current_ = -1;
    bool pressing_ = false;
    int32_t originX_ = 0;
    int32_t originY_ = 0;
    int32_t boxWidth_ = 0;
    int32_t boxHeight_ = 0;
    int32_t font_ = -1;
};

}  // namespace nav
