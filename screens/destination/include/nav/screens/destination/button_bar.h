// A paged bar of check buttons in two columns with an up/down scroll bar
// at its right edge. It holds any number of items (ColourListItem, owned by
// the bar), shows one page of 6 or 8 of them, keeps the selected index and
// fires "bb_item_selected" (the index is set first), and, after the page
// has changed, "bb_scrollbar_up_clicked" or "bb_scrollbar_dn_clicked"; all
// with a null payload.
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "nav/ui/widget.h"

namespace nav {

class ColourListItem;
class ImageButton;

class ButtonBar : public Widget {
public:
    static constexpr int32_t kGrowth = 30;
    static constexpr int32_t kUpIcon = 156;
    static constexpr int32_t kDownIcon = 158;
    static constexpr int32_t kButtonFrame = 212;
    static constexpr int32_t kButtonPressedFrame = 220;
    static constexpr int32_t kBadgeFrame = 228;
    static constexpr int32_t kSelectedMarkFrame = 229;

    ButtonBar(Widget* parent, int32_t x, int32_t y, int32_t width, int32_t height, int32_t imageSet,
              int32_t itemsPerPage, bool enabled);
    ~ButtonBar() override;

    // Takes the item (its check mark cleared); the new count.
    int32_t AddItem(ColourListItem* item);
    // Null outside the list.
    ColourListItem* GetItem(int32_t index) const;
    // On: adding an item repaints at once; setting it refreshes the page.
    void SetRepaint(bool on);

    // 1 up, 2 down; the page is shown again either way.
    void ScrollPage(int32_t direction);
    // Shows the buttons of the current page that hold an item.
    void ShowPage();
    // The buttons' captions, colours and marks from the page's items.
    void UpdateButtons();
    void OnItemClicked(int32_t indexOnPage);

    int32_t itemCount() const { return static_cast<int32_t>(items_.size()); }
    int32_t itemCapacity() const { return capacity_; }
    int32_t currentPage() const { return page_; }
    int32_t itemsPerPage() const { return perPage_; }
    int32_t selectedIndex() const { return selected_; }
    // Buttons of the page shown now.
    int32_t ButtonsShown() const;
    ImageButton* button(int32_t i) const;
    bool upPressed() const { return upPressed_; }
    bool downPressed() const { return downPressed_; }
    int32_t scrollBarWidth() const { return scrollWidth_; }
    int32_t arrowHeight() const { return arrowHeight_; }

protected:
    int32_t OnPaint(const WndMsg& msg) override;
    int32_t OnPenDown(const WndMsg& msg) override;
    int32_t OnPenUp(const WndMsg& msg) override;
    int32_t OnPenLeave(const WndMsg& msg) override;
    int32_t OnPenEnter(const WndMsg& msg) override;

private:
    void BuildButtons();
    // 1 up, 2 down, 0 neither; entering answers one pixel tighter.
    int32_t ArrowAt(int32_t px, int32_t py, bool entering) const;
    void DrawArrowBox(int32_t x, int32_t top, bool down, bool pressed);
    static void OnButtonClicked(void* bar, const char* name, void* payload, intptr_t indexOnPage);

    int32_t perPage_;
    bool pressed_ = false;
    int32_t marginX_ = 0;
    int32_t marginY_ = 1;
    int32_t scrollWidth_;
    int32_t scrollHeight_;
    bool upPressed_ = false;
    bool downPressed_ = false;
    int32_t upWidth_, upHeight_;
    int32_t downWidth_, downHeight_;
    int32_t arrowHeight_;
    int32_t upIcon_ = kUpIcon;
    int32_t downIcon_ = kDownIcon;
    int32_t imageSet_;
    std::vector<ImageButton*> buttons_;  // child windows, destroyed with the bar's
    int32_t page_ = 0;
    int32_t capacity_ = kGrowth;
    int32_t selected_ = -1;
    std::vector<std::unique_ptr<ColourListItem>> items_;
    bool repaint_ = false;
};

}  // namespace nav
