// Full-screen pages and the stack of open pages.
//
// A page is a panel the size of the screen that sits on one global stack
// while it exists: screens remember GetPageCount when they open a chain of
// sub-pages and close everything above that depth with PopPage. A page may
// carry a close button (frames 13 and 14 of "MENU") in its bottom-right
// corner; it, or the back key on a child added with Page::AddChild,
// destroys the page. The opener learns of the close through a MSG_DESTROY
// hook and reads closedByUser there.
//
// User-interface thread only; the stack has no lock.
#pragma once

#include <cstdint>

#include "nav/ui/panel.h"

namespace nav {

class ImageButton;

class Page : public Panel {
public:
    // Under the root window when parent is null; at (0, 0) with the
    // screen's size (gScreenWidth, gScreenHeight). Pushed on the stack.
    Page(Widget* parent, bool withCloseButton, bool enabled);
    // Takes the page off the stack when it is still there.
    ~Page() override;

    // Into the focus list, and the back key on the child closes the page.
    void AddChild(Widget* child);
    void SetCloseButtonState(bool on);

    // The text-fitting service of the layout builders (UTF-8 texts with
    // byte lengths).
    void SetFitBox(int32_t width, int32_t height);
    void SelectFitFont(const char* key, int32_t cellWidth, int32_t cellHeight);
    // The larger of the text's width and the box width, and the box height.
    void MeasureFitText(const char* text, int32_t length, int32_t* width, int32_t* height);
    // The cell (width, height) at which every line of the text is narrower
    // than the box; the width goes no lower than kSmallestCellWidth.
    void FitFontToText(const char* text, int32_t length, int32_t* width, int32_t* height);
    void ReleaseFitFont();

    ImageButton* closeButton() const { return closeButton_; }

    int32_t fitWidth = 0;
    int32_t fitHeight = 0;
    int32_t fitFontWidth = 0;
    int32_t fitFontHeight = 0;
    int32_t fitFont = -1;
    bool closedByUser = false;
    // x of the divider of skin frame style 9.
    int32_t dividerX = 0;

protected:
    // The paint of the framed pages: the panel background, then skin frame
    // style 0.
    int32_t OnPaintFramed(const WndMsg& msg);

private:
    static int32_t OnChildKey(void* page, const WndMsg& msg, intptr_t extra);
    static void OnCloseClicked(void* page, const char* name, void* payload, intptr_t extra);

    ImageButton* closeButton_ = nullptr;
};

// Takes the top page off the stack and destroys its window (the page is
// deleted when its destroy message is dispatched); the new count. On an
// empty stack nothing changes and the answer is 0.
int PopPage();
int GetPageCount();
Page* GetTopPage();
Page* GetPageBelowTop();
// The slots of the stack's array (0 while it is empty).
int GetPageCapacity();
// The page at a depth, 0 the bottom; null outside the stack.
Page* GetPageAt(int index);
// The busy indicator a page shows while it builds or applies: frame 0 of
// the "COMMON" set at the indicator's own place.
void ShowPageBusy(bool on);
// Whether the page is on the stack. Only the pointer is compared, so a
// close hook may ask about an opener that a popped chain already deleted.
bool IsPageOnStack(const Page* page);

// The skin frame of "MENU" frames 13 to 28 around the widget, in styles 0,
// 1, 2, 5, 7, 8, 9 (pages only: it reads the divider) and 10; any other
// style draws nothing.
void DrawSkinFrame(Widget* widget, int32_t style);

// Has a control that changed its content drawn again (nothing while it is
// hidden).
void RepaintWidget(Widget* widget);

}  // namespace nav
