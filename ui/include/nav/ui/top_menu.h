// The main menu's controls: a tab bar of three tabs and a close icon that
// fires "topmenu_selected", and a paged grid of icon items with captions
// of up to two lines, paged by an arrow item, each item calling its own
// action when tapped.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "nav/text/text.h"
#include "nav/ui/widget.h"

namespace nav {

class TopMenuTabBar : public Widget {
public:
    static constexpr int kTabs = 3;
    static constexpr int kClose = 3;
    static constexpr size_t kLineBytes = 63;

    TopMenuTabBar(Widget* parent, int32_t x, int32_t y, int32_t w, int32_t h, int32_t imageSet,
                  int32_t fontWidth, int32_t fontHeight, bool enabled);
    ~TopMenuTabBar() override;

    // Up to the first line break on line 1, the rest (to a further break)
    // on line 2, each cut to 63 bytes on a character boundary. An empty
    // text changes nothing.
    void SetTabText(int32_t tab, const char* text);
    const std::string& line(int32_t tab, int32_t n) const { return lines_[tab][n]; }
    const WndRect& hitRect(int32_t i) const { return rects_[i]; }

    // 0 to 2 a tab, 3 the close icon, -1 none; the owner reads and sets it.
    int32_t current = -1;
    bool pressed = false;
    int32_t imageSet;

protected:
    int32_t OnPaint(const WndMsg& msg) override;
    int32_t OnPenDown(const WndMsg& msg) override;
    int32_t OnPenUp(const WndMsg& msg) override;
    int32_t OnPenMove(const WndMsg& msg) override;
    int32_t OnPenLeave(const WndMsg& msg) override;
    int32_t OnPenEnter(const WndMsg& msg) override;

private:
    int32_t HitTest(int32_t x, int32_t y) const;
    void Press(const WndMsg& msg, bool withClick);
    void DrawTabs(int32_t x, int32_t y, int32_t w, int32_t h);

    int32_t font_ = -1;
    std::string lines_[kTabs][2];
    WndRect rects_[4] = {};
};

class IconGrid;
struct IconGridItem;
// action(owner, extra, item)
using IconGridAction = void (*)(void* owner, int32_t extra, IconGridItem* item);

struct IconGridItem {
    static constexpr size_t kLineBytes = 19;

    // Stores the fields, state 0, then wraps the caption.
    void Init(int32_t imageSet, int32_t frame, int32_t pressedFrame, int32_t thirdFrame,
              int32_t fourthFrame, const char* caption, int32_t x, int32_t y, int32_t w, int32_t h,
              uint16_t windowId, int32_t font, void* owner, IconGridAction action, int32_t extra);
    // At most two lines of at most 19 bytes, measured in the font.
    void WrapCaption(const char* caption, uint16_t windowId, int32_t font);

    int32_t state = 0;  // 0 normal, 1 disabled
    int32_t imageSet = -1;
    int32_t frame = -1;
    int32_t pressedFrame = -1;
    int32_t thirdFrame = -1;
    int32_t fourthFrame = -1;
    int32_t x = 0, y = 0, w = 0, h = 0;
    int32_t lineCount = 0;
    std::string lines[2];
    WndRect lineRects[2] = {{-1, -1, -1, -1}, {-1, -1, -1, -1}};
    void* owner = nullptr;
    int32_t extra = 0;
    IconGridAction action = nullptr;
};

class IconGrid : public Widget {
public:
    IconGrid(Widget* parent, int32_t x, int32_t y, int32_t w, int32_t h, int32_t itemsPerPage,
             int32_t fontWidth, int32_t fontHeight, bool enabled);
    ~IconGrid() override;

    // Appends at the position of the last page (0, 1, ... itemsPerPage - 1,
    // then 0 again on a new page).
    void AddItem(int32_t position, int32_t imageSet, int32_t frame, int32_t pressedFrame,
                 int32_t thirdFrame, int32_t fourthFrame, const char* caption, void* owner,
                 IconGridAction action, int32_t extra);
    // 1, or 0 for a page or index outside the grid.
    int32_t SetItem(int32_t page, int32_t index, int32_t imageSet, int32_t frame,
                    int32_t pressedFrame, int32_t thirdFrame, int32_t fourthFrame,
                    const char* caption);
    int32_t SetItemState(int32_t page, int32_t index, int32_t state);
    void NextPage();
    void ActivateItem();

    int32_t pageCount() const { return static_cast<int32_t>(pages_.size()); }
    int32_t itemsPerPage() const { return itemsPerPage_; }
    int32_t itemCount(int32_t page) const { return pages_[page].count; }
    const IconGridItem& item(int32_t page, int32_t index) const { return pages_[page].items[index]; }
    const IconGridItem& arrow(int32_t page) const { return pages_[page].arrow; }
    // The arrow cell and the item positions of this screen.
    static void ItemPosition(int32_t position, int32_t itemsPerPage, int32_t* x, int32_t* y);
    static void ArrowPosition(int32_t* x, int32_t* y);

    int32_t currentPage = 0;
    bool smallFont = false;
    bool pressed = false;
    int32_t pressedIndex = -1;
    int32_t startIndex = -1;

protected:
    int32_t OnHide(const WndMsg& msg) override;
    int32_t OnPaint(const WndMsg& msg) override;
    int32_t OnPenDown(const WndMsg& msg) override;
    int32_t OnPenUp(const WndMsg& msg) override;
    int32_t OnPenMove(const WndMsg& msg) override;

private:
    struct PageRecord {
        int32_t count = 0;
        std::vector<IconGridItem> items;
        IconGridItem arrow;
    };
    void NewPage(int32_t w, int32_t h, bool arrowEnabled);
    int32_t HitTest(int32_t x, int32_t y) const;
    void CheckSmallFont();
    void DrawItems(int32_t x, int32_t y, int32_t w, int32_t h);

    int32_t font_ = -1;
    int32_t itemsPerPage_;
    std::vector<PageRecord> pages_;
};

}  // namespace nav
