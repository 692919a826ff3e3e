// The page base of the list screens and the builders that lay out a whole
// screen of standard controls on it, sized per screen variant (800x480,
// 480x272, 320x240 and 320x234).
#pragma once

#include <cstdint>

#include "nav/ui/page.h"

namespace nav {

class EditField;
class IconList;
class ImageButton;
class ListCtrl;
class TextLabel;

// Row height of the list screens by screen height; the application points
// it at its own rule before the first page is built.
extern int (*gUiRowHeight)(int screenHeight);

class ListPage : public Page {
public:
    static constexpr int kButtonCount = 11;

    ListPage(Widget* parent, bool withCloseButton, bool enabled);
    ~ListPage() override;

    // Filled by the builders, read by the derived screens; the controls
    // are children of the page's window and go with it.
    EditField* entryField = nullptr;
    ImageButton* buttons[kButtonCount] = {};
    ImageButton* upButton = nullptr;
    ImageButton* downButton = nullptr;
    ImageButton* mainButton = nullptr;
    ImageButton* secondButton = nullptr;
    IconList* iconList = nullptr;
    TextLabel* titleLabel = nullptr;
    ListCtrl* list = nullptr;
};

// The standard button of the builders (and the message boxes): "MENU"
// frames 196/204, white caption, blue while pressed; not yet shown.
ImageButton* MakeStandardButton(Widget* parent, int32_t x, int32_t y, int32_t w, int32_t h,
                                int32_t frameStyle, int32_t fontSize);

// Entry field, ten digit keys and a backspace key, and a bottom button;
// leaveCorner keeps room for the page's close button.
void BuildNumericKeypad(ListPage* page, const char16_t* text, int32_t length, bool leaveCorner);
// Up to four option buttons (scroll buttons beyond four) captioned from
// the text ids (null: no captions), and one or two bottom buttons.
void BuildOptionList(ListPage* page, int32_t count, const int32_t* textIds, int32_t bottomButtons);
void BuildCheckList(ListPage* page, int32_t bottomButtons);
void BuildTitledList(ListPage* page, int32_t titleWidth);
// The grey panel behind such a screen; from the page's OnPaint.
void DrawListPanel(Page* page);

}  // namespace nav
