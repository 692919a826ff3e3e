/*
 * Lays out the widgets of list-style pages: a numeric keypad, an option list, a check list and a
 * titled list, and paints the panel beside the options. Each builder creates its children on the
 * given ListPage, places them by the global screen size, and leaves the pointers in the page's
 * fields for later use. Positions are fixed at build time, so a later change of screen size or row
 * height does not move them.
 */
#include "nav/ui/list_page.h"

#include <algorithm>
#include <cstring>

#include "nav/text/text_table.h"
#include "nav/ui/image_button.h"
#include "nav/ui/list_ctrl.h"
#include "nav/ui/rich_lists.h"
#include "nav/ui/text_entry.h"
#include "nav/ui/text_label.h"
#include "nav/ui/toolkit.h"
#include "page_look.h"

namespace nav {

namespace {

int DefaultRowHeight(int screenHeight) { return screenHeight == 480 ? 51 : 30; }

// Measured from image 13, which Page uses for its close button, so the result does not depend on
// whether this page has one.
int32_t CloseButtonWidth(Widget* page) {
    int32_t w = 0, h = 0;
    page->GetImageSize(gMenuImageSet, 13, &w, &h);
    return w;
}

void AddBottomBar(ListPage* page, int32_t bottomButtons, int32_t font) {
    const int32_t W = gScreenWidth, H = gScreenHeight;
    const int32_t R = gUiRowHeight(H);
    const int32_t w13 = CloseButtonWidth(page);
    if (bottomButtons == 2) {
        // The 3 is one pixel at the left, one between the buttons and one before the corner. With
        // W = 480 and an image 40 wide, bw = 437 / 2 = 218: the buttons cover 1-218 and 220-437,
        // and the corner starts at 440.
        const int32_t bw = (W - w13 - 3) / 2;
        page->secondButton = MakeStandardButton(page, 1, H - R, bw, R, 2, font);
        page->mainButton = MakeStandardButton(page, bw + 2, H - R, bw, R, 2, font);
    } else {
        page->mainButton = MakeStandardButton(page, 1, H - R, W - w13 - 2, R, 2, font);
    }
    page->mainButton->SetText(GetText(60), nullptr);
    if (page->secondButton != nullptr) page->secondButton->Show();
    page->mainButton->Show();
}

}  // namespace

// The builders call this unchecked, so a replacement must not be null.
int (*gUiRowHeight)(int screenHeight) = &DefaultRowHeight;

ListPage::ListPage(Widget* parent, bool withCloseButton, bool enabled)
    : Page(parent, withCloseButton, enabled) {}

ListPage::~ListPage() = default;

ImageButton* MakeStandardButton(Widget* parent, int32_t x, int32_t y, int32_t w, int32_t h,
                                int32_t frameStyle, int32_t fontSize) {
    auto* b = new ImageButton(parent, x, y, w, h, gMenuImageSet, frameStyle, true);
    b->SetImages(196, 204, 196, 196);
    b->SetTextColours(kBlack565, kBlack565, kBlack565, kBlack565);
    b->SetFont(kBold, fontSize, fontSize);
    b->captionColours[ImageButton::kNormal] = kWhite565;
    b->captionColours[ImageButton::kPressed] = kBlue565;
    b->captionColours[ImageButton::kFocused] = kWhite565;
    b->captionColours[ImageButton::kDisabled] = kGrey565;
    b->backgroundColour = kWhite565;
    return b;
}

void BuildNumericKeypad(ListPage* page, const char16_t* text, int32_t length, bool leaveCorner) {
    const bool wide = Wide();
    const int32_t W = gScreenWidth, H = gScreenHeight;

    auto* field = new EditField(page, 1, 1, W - 2, wide ? 50 : 29, nullptr, 0, true);
    field->SetFont(kBold, wide ? 24 : 14, wide ? 24 : 14);
    field->textColour = kBlack565;
    field->backgroundColour = kWhite565;
    field->SetMaxLength(32);
    field->SetTextW(text, length);
    field->Show();
    field->SetKeyboardMode(2);
    page->entryField = field;

    // Four keys a row: the 480-pixel key is too wide for smaller screens,
    // where the row takes the width there is.
    const int32_t keyW = wide ? 196 : W >= 480 ? 117 : (W - 13) / 4;
    // Three rows must end above the OK button. At H = 272 they end at 39 + 3 * 64 + 2 = 233, and
    // the button starts at 272 - 30 - 6 = 236 with the default row height.
    const int32_t keyH = wide ? 112 : H == 272 ? 64 : H == 240 ? 53 : H < 240 ? 52 : 64;
    const char* captions[10] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"};
    int32_t x = 5, y = wide ? 66 : 39;
    for (int i = 0; i < ListPage::kButtonCount; ++i) {
        // Key 10 fills the last two columns and the gap between them: 2 * 117 + 1 = 235.
        const int32_t w = i == 10 ? 2 * keyW + 1 : keyW;
        ImageButton* key = MakeStandardButton(page, x, y, w, keyH, 3, wide ? 32 : 22);
        key->backgroundColour = kBlack565;
        if (i < 10) {
            key->SetText(captions[i], nullptr);
        } else {
            key->SetIcon(49, 50);
        }
        key->Show();
        // The index is not the digit: buttons[0] is "1" and buttons[9] is "0".
        page->buttons[i] = key;
        x += w + 1;
        if (i == 3 || i == 7) {
            x = 5;
            y += keyH + 1;
        }
    }

    const int32_t R = gUiRowHeight(H);
    const int32_t bw = leaveCorner ? W - CloseButtonWidth(page) - 10 : W - 8;
    ImageButton* ok = MakeStandardButton(page, 5, H - R - 6, bw, R, 2, wide ? 28 : 18);
    ok->backgroundColour = kBlack565;
    ok->SetText(GetText(60), nullptr);
    ok->Show();
    page->mainButton = ok;
}

// Creates at most four option buttons, however large count is. textIds may be null, which leaves
// them without text; otherwise it needs count entries, because each one is measured.
void BuildOptionList(ListPage* page, int32_t count, const int32_t* textIds, int32_t bottomButtons) {
    const bool wide = Wide();
    const int32_t W = gScreenWidth, H = gScreenHeight;
    const int32_t firstY = wide ? 45 : H == 272 ? 25 : 8;
    const int32_t optH = wide ? 74 : 44;
    int32_t optW = wide ? 266 : W == 480 ? 160 : 90;
    const int32_t font = wide ? 24 : 14;
    const int32_t step = optH + (wide ? 11 : 4);

    if (count > 4) {
        // The options give up width for the scroll column. On a 480-pixel screen they shrink from
        // 160 to 134, and the column ends at 134 + 12 + 25 = 171, about where a full-width option
        // would (170).
        optW -= wide ? 36 : 26;
        const int32_t sw = wide ? 35 : 25;
        // Two options and the gap between them, 2 * 44 + 4 = 92, so "up" spans the first two rows
        // and "down" the last two.
        const int32_t sh = 2 * optH + (wide ? 7 : 0) + 4;
        page->upButton = MakeStandardButton(page, optW + 12, firstY, sw, sh, 3, font);
        page->upButton->SetIcon(156, 157);
        page->downButton =
            MakeStandardButton(page, optW + 12, firstY + sh + (wide ? 11 : 4), sw, sh, 3, font);
        page->downButton->SetIcon(158, 159);
        page->upButton->Show();
        page->downButton->Show();
    }

    int32_t cellW = font;
    if (textIds != nullptr) {
        page->SetFitBox(optW, optH);
        // The fit calls depend on this order. FitFontToText puts the full size back after each
        // text, so each starts equal and the smallest width serves all buttons: 14, 12 and 13 give
        // 12.
        page->SelectFitFont(kBold, font, font);
        for (int32_t i = 0; i < count; ++i) {
            const char* text = GetText(textIds[i]);
            int32_t w = font, h = font;
            page->FitFontToText(text, static_cast<int32_t>(std::strlen(text)), &w, &h);
            cellW = std::min(cellW, w);
        }
        page->ReleaseFitFont();
    }

    const int32_t indent = wide ? 20 : W == 480 ? 5 : 0;
    int32_t y = firstY;
    for (int32_t i = 0; i < std::min(count, 4); ++i) {
        ImageButton* b = MakeStandardButton(page, 10, y, optW, optH, 3, font);
        b->SetFont(kBold, cellW, font);
        if (textIds != nullptr) b->SetText(GetText(textIds[i]), nullptr);
        b->hAlign = 1;
        b->SetTextIndent(indent);
        if (wide) {
            b->SetSelectedMark(53, optW - 38, 15);
        } else {
            b->SetSelectedMark(53, optW - 24, 10);
        }
        b->Show();
        page->buttons[i] = b;
        y += step;
    }
    AddBottomBar(page, bottomButtons, font);
}

void BuildCheckList(ListPage* page, int32_t bottomButtons) {
    const bool wide = Wide();
    const int32_t W = gScreenWidth, H = gScreenHeight;
    const int32_t font = wide ? 24 : 14;

    auto* title = new TextLabel(page, wide ? 6 : 5, 6, wide ? W - 12 : W - 10, wide ? 50 : 25,
                                static_cast<const char*>(nullptr));
    title->SetFont(kBold, font, font);
    title->textColour = kBlack565;
    title->furtherColour = kGrey565;
    title->backgroundColour = kSilver565;
    title->align = 0;
    title->indentX = 0;
    title->offsetY = 0;
    title->Show();
    page->titleLabel = title;

    // Fixed numbers keep the bottom bar free: the list ends 58 pixels above the screen's bottom
    // when wide, else 36. A row height above these would overlap it.
    auto* list = new IconList(page, 6, wide ? 56 : 31, W - 6, wide ? H - 114 : H - 67, gMenuImageSet,
                              H < 272 ? 5 : 6, true);
    list->Show();
    list->rowHeight = H == 480 ? 58 : H == 272 ? 32 : 30;
    list->SetFontSize(font, font);
    page->iconList = list;

    AddBottomBar(page, bottomButtons, font);
}

void BuildTitledList(ListPage* page, int32_t titleWidth) {
    const bool wide = Wide();
    const int32_t W = gScreenWidth, H = gScreenHeight;
    const int32_t font = wide ? 24 : 14;

    auto* title = new TextLabel(page, 1, 1, titleWidth, wide ? 50 : 29,
                                static_cast<const char*>(nullptr));
    title->SetFont(kBold, font, font);
    title->textColour = kBlack565;
    title->furtherColour = kGrey565;
    title->backgroundColour = kWhite565;
    title->align = 1;
    title->indentX = 0;
    title->offsetY = 0;
    title->roundFrame = true;
    title->Show();
    page->titleLabel = title;

    // The list runs to the bottom edge; this layout has no bottom bar and leaves mainButton unset.
    const int32_t T = wide ? 52 : 30;
    auto* list = new ListCtrl(page, 0, T, W, H - T, gMenuImageSet, H == 480 ? 8 : 7, 0, true, true);
    list->Show();
    list->rowHeight = H == 480 ? 51 : H == 272 ? 33 : 27;
    list->SetFontSize(font, font);
    RichList::SetFonts(list, "VERA_SANS_IB", font, font, kGrey565, kGrey565);
    page->list = list;
}

void DrawListPanel(Page* page) {
    DrawSkinFrame(page, 0);
    const int32_t W = gScreenWidth, H = gScreenHeight;
    // At W = 480 the full-width options end at 170; the panel runs from 175 to 475, five pixels
    // clear on both sides.
    const int32_t x = W < 480 ? 105 : W / 3 + 15;
    const int32_t w = W < 480 ? W - 110 : W - W / 3 - 20;
    page->SetColour(kSilver565);
    page->FillRect(x, 6, w, H - (W == 800 ? 53 : 30) - 12);
}

}  // namespace nav
