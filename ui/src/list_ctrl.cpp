/*
 * Paints a list from numbered bitmap frames: a border, separators, rows in one of three layouts,
 * and a scroll column with two arrow buttons. DrawContent fills the background, has DrawRows paint
 * the border and visible rows, then adds the scroll bar. Row painters shrink the shared row font
 * until the text fits, draw, and restore its size, because the next row measures with the same
 * font. Selection, scroll and pressed state come from ListBox, colours from each row's
 * painterWords.
 */
#include "nav/ui/list_ctrl.h"

#include <algorithm>

#include "list_paint.h"
#include "nav/mapdb/poi_sets.h"
#include "nav/ui/image_button.h"
#include "nav/ui/toolkit.h"

namespace nav {

namespace list_paint {

// A further[0] of -2 marks an icon held in the table, with further[1] as its index. Null covers
// every unusable case, so callers need no checks of their own.
const PoiIcon* TableIcon(const ListItem& row, const PoiSetList* table) {
    if (table == nullptr || row.further[0] != -2 || row.further[1] < 0) return nullptr;
    if (row.further[1] >= table->count()) return nullptr;
    const PoiIcon& icon = table->icon(row.further[1]);
    // The pixel count must cover width times height, or the copy in DrawTextRow would read past
    // the end of the array.
    if (icon.present == 0 || icon.width == 0 || icon.height == 0 ||
        icon.pixels.size() < static_cast<size_t>(icon.width) * icon.height) {
        return nullptr;
    }
    return &icon;
}

void IconSize(Widget* w, const ListItem& row, const PoiSetList* table, int32_t* iw, int32_t* ih) {
    *iw = *ih = 0;
    // Both numbers must be non-negative for an image set icon, so the -2 marker falls through to
    // the table. With neither, the size stays 0 by 0.
    if (row.further[0] >= 0 && row.further[1] >= 0) {
        w->GetImageSize(row.further[0], row.further[1], iw, ih);
    } else if (const PoiIcon* icon = TableIcon(row, table)) {
        *iw = icon->width;
        *ih = icon->height;
    }
}

// Draws one UTF-16 unit at a time, since each may have its own colour, and returns the x after the
// last one so the caller can go on from there. A unit that starts at or before limit is drawn
// whole and may reach past it.
int32_t DrawMaskedChars(Widget* w, int32_t x, int32_t y, const ListItem& row, int32_t font,
                        uint16_t colour, uint16_t highlightColour, int32_t limit) {
    const char16_t* t = row.text();
    const int32_t n = row.length();
    const bool masked = row.highlight.HasRange();
    for (int32_t i = 0; i < n && x <= limit; ++i) {
        const bool lit = masked && row.highlight.Test(static_cast<uint32_t>(i));
        w->SetColour(lit ? highlightColour : colour);
        w->DrawTextW(x, y, t + i, 1, font);
        x += TextWidth(w, t + i, 1, font);
    }
    return x;
}

// Returns the width drawn, or 0 without data, so the caller can place text after it.
int32_t DrawDataLine(Widget* w, int32_t x, int32_t y, const ListItem& row, int32_t font,
                     int32_t cw, int32_t ch) {
    if (!row.HasData()) return 0;
    int32_t sw = 0, sh = 0;
    // The current size is read back rather than taken from cw and ch, because the caller may
    // already have shrunk the font.
    w->GetFontSize(font, &sw, &sh);
    w->SetFontSize(font, cw - 4, ch - 4);
    const int32_t width = Utf8Width(w, row.data, font);
    w->SetColour(kBlue565);
    w->DrawText(x, y, row.data.data(), static_cast<int32_t>(row.data.size()), font);
    w->SetFontSize(font, sw, sh);
    return width;
}

ImageButton* MakeCloseButton(Widget* list, int32_t width, int32_t height, int32_t imageSet) {
    int32_t w13 = 0, h13 = 0;
    list->GetImageSize(imageSet, 13, &w13, &h13);
    // The button is as large as frame 13 and fits into the bottom right corner: a width of 200 and
    // a frame of 40 put it at x 160.
    auto* button = new ImageButton(list, width - w13, height - h13, w13, h13, imageSet, 0, true);
    button->SetImages(13, 14, 13, 13);
    button->captionColours[ImageButton::kNormal] = kBlack565;
    button->captionColours[ImageButton::kPressed] = kBlue565;
    button->captionColours[ImageButton::kFocused] = kBlue565;
    button->captionColours[ImageButton::kDisabled] = kGrey565;
    button->backgroundColour = kWhite565;
    button->Show();
    return button;
}

}  // namespace list_paint

using namespace list_paint;

TextListItem::TextListItem(const char16_t* text, int32_t length) : ListItem(text, length) {}

// Sets the extra text, not the row's main text. Null or a length below 1 clears it, whereas
// SetSubTextW keeps the old text.
void TextListItem::SetText(const char16_t* text, int32_t length) {
    if (text == nullptr || length < 1) {
        extraText.clear();
        return;
    }
    extraText.assign(text, static_cast<size_t>(length));
}

// Only an exact screen height matches: 272 with kind 0 gives 105. A height not listed uses the
// last row, so 600 with kind 2 gives 61. Kinds other than 1 and 2 read the kind 0 column.
int32_t ListArrowHeight(int32_t screenHeight, int32_t frameKind) {
    // Columns: kind 1, kind 0, kind 2.
    struct Row {
        int32_t height, kind1, kind0, kind2;
    };
    static constexpr Row kTable[] = {
        {480, 214, 185, 125}, {272, 120, 105, 74}, {234, 101, 86, 59}, {0, 102, 88, 61}};
    // The fallback is picked by position, so this index must follow when rows are added to the
    // table.
    const Row* r = &kTable[3];
    for (const Row& row : kTable) {
        if (row.height == screenHeight) {
            r = &row;
            break;
        }
    }
    if (frameKind == 1) return r->kind1;
    if (frameKind == 2) return r->kind2;
    return r->kind0;
}

// Draws two buttons of height a with one pixel between them, 2 * a + 1 in all, which is the
// listAreaHeight that ArrowAt tests against.
void DrawListScrollBar(ListBox* list, int32_t set, int32_t upIcon, int32_t downIcon,
                       bool liftDownRow, int32_t x, int32_t y, int32_t c) {
    const int32_t a = list->upArrowHeight;
    int32_t fw = 0, fh = 0;  // the up button's first frame
    list->GetImageSize(set, 160, &fw, &fh);
    // Six frames in a row make up the edges: first to first + 2 for the top, the next three for
    // the bottom. A pressed button takes them from 172 instead.
    auto button = [&](int32_t top, int32_t first, bool pressed, int32_t icon, bool lift) {
        const int32_t f = pressed ? 172 : first;
        // Left piece, a middle frame repeated at every pixel, right piece. With c 41 and fw 6 the
        // middle covers 6 to 34 and the right piece starts at 35. The width fw is used for all
        // edge pieces, so they must be equally wide.
        auto edgeRow = [&](int32_t rowY, int32_t left) {
            list->DrawImage(x, rowY, set, left);
            int32_t j = fw;
            for (; j < c - fw; ++j) list->DrawImage(x + j, rowY, set, left + 1);
            list->DrawImage(x + j, rowY, set, left + 2);
        };
        edgeRow(top, f);
        list->SetColour(kBlack565);
        // Fills only between the two edge rows, each fh high.
        list->FillRect(x, top + fh, c, a - 2 * fh);
        if (pressed) {
            int32_t w4 = 0, h4 = 0;
            list->GetImageSize(set, f + 3, &w4, &h4);
            // The side frames are repeated on each pixel row between the edges, over the black
            // fill.
            for (int32_t row = top + fh; row < top + a - fh; ++row) {
                list->DrawImage(x, row, set, 178);
                list->DrawImage(x + c - w4, row, set, 179);
            }
        }
        edgeRow(top + a - fh - (lift ? 1 : 0), f + 3);
        // The pressed picture must directly follow the normal one in the image set.
        const int32_t frame = pressed ? icon + 1 : icon;
        int32_t iw = 0, ih = 0;
        list->GetImageSize(set, frame, &iw, &ih);
        list->DrawImage(x + (c - iw) / 2, top + (a - ih) / 2, set, frame);
    };
    button(y, 160, list->upPressed, upIcon, false);
    button(y + a + 1, 166, list->downPressed, downIcon, liftDownRow);
}

ListCtrl::ListCtrl(Widget* parent, int32_t x, int32_t y, int32_t width, int32_t height,
                   int32_t set, int32_t perPage, int32_t kind, bool withCloseButton, bool enabled)
    : ListBox(parent, x, y, width, height, enabled), imageSet(set), frameKind(kind) {
    // At least one row per page, or DrawRows would draw none.
    rowsPerPage = std::max(perPage, 1);
    headerHeight = 5;
    rightMargin = 0;
    topMargin = 1;
    // Read once here, so gScreenHeight must be set before a list is created.
    const int32_t a = ListArrowHeight(gScreenHeight, kind);
    scrollColumnWidth = width > 480 ? 71 : 41;
    upArrowHeight = downArrowHeight = a;
    // Both arrows and the one pixel gap: an arrow height of 105 gives 211. ArrowAt finds the down
    // arrow from this value.
    listAreaHeight = 2 * a + 1;
    if (withCloseButton) {
        closeButton = MakeCloseButton(this, width, height, imageSet);
    }
}

// Fonts stored in partFontA and partFontB are released here together with subFont, so they belong
// to the list once set. The row font is released by ListBox.
ListCtrl::~ListCtrl() {
    for (int32_t f : {partFontA, partFontB, subFont}) {
        if (f != -1) ReleaseFont(f);
    }
}

// A nonzero mode makes DrawTextRow use two lines, with data and sub text below the main text. The
// old sub font is released before its handle is overwritten.
void ListCtrl::SetHighlightMode(int32_t on, const char* fontName, int32_t cw, int32_t ch,
                                uint16_t colour) {
    highlightMode = on;
    if (subFont != -1) ReleaseFont(subFont);
    subFont = GetFont(fontName);
    Widget::SetFontSize(subFont, cw, ch);
    subColour = colour;
}

// The order matters: the fill would cover anything drawn before it. It stops short of the scroll
// column, and 8 pixels earlier when there is a close button.
void ListCtrl::DrawContent(int32_t x, int32_t y, int32_t w, int32_t h) {
    const int32_t c = ColumnWidth();
    SetColour(kWhite565);
    FillRect(x, y, closeButton != nullptr ? w - c - 8 : w - c, h);
    DrawRows(x, y, w, h);
    DrawListScrollBar(this, imageSet, upIconFrame, downIconFrame, frameKind == 0,
                      x + w - c - 1, y + topMargin, c);
}

void ListCtrl::DrawRows(int32_t x, int32_t y, int32_t w, int32_t h) {
    // The sizes are zeroed first, so a frame for which GetImageSize writes nothing counts as
    // empty.
    auto size = [&](int32_t set, int32_t frame, int32_t* fw, int32_t* fh) {
        *fw = *fh = 0;
        GetImageSize(set, frame, fw, fh);
    };
    int32_t w17, h17, w19, h19;
    size(imageSet, 17, &w17, &h17);
    size(imageSet, 19, &w19, &h19);
    // Top row.
    DrawImage(x, y, imageSet, 17);
    // After the loop, off is the place for the right corner, so it is declared outside.
    int32_t off = w17;
    for (; off < w - w19; ++off) DrawImage(x + off, y, imageSet, 18);
    DrawImage(x + off, y, imageSet, 19);

    // Kind 2 takes its sides and bottom from the menu image set, while the top row still comes
    // from the list's own set.
    const int32_t sideSet = frameKind == 2 ? gMenuImageSet : imageSet;
    int32_t w20, h20, w21, h21, w22, h22, w23, h23, w24, h24, w28, h28;
    size(sideSet, 20, &w20, &h20);
    size(sideSet, 21, &w21, &h21);
    size(sideSet, 22, &w22, &h22);
    size(sideSet, 23, &w23, &h23);
    size(sideSet, 24, &w24, &h24);
    size(sideSet, 28, &w28, &h28);
    if (frameKind == 0 && closeButton != nullptr) {
        // Open at the bottom right, where the close button sits.
        for (int32_t yy = y + h17; h20 > 0 && yy < h - h22 - 1; yy += h20) DrawImage(x, yy, sideSet, 20);
        // The loop steps by the frame's height, so a height of 0 would never end; the check skips
        // the side instead.
        for (int32_t yy = y + h17; h21 > 0 && yy < h - h28; yy += h21) {
            DrawImage(x + w - w21, yy, sideSet, 21);
        }
        DrawImage(x, h - h22 - 1, sideSet, 22);
        DrawImage(w - w28, h - h28, sideSet, 28);
        for (int32_t j = 0; j < w - w28 - w22; ++j) DrawImage(x + w22 + j, h - h23 - 1, sideSet, 23);
    } else if (frameKind == 0 || frameKind == 1) {
        // yy outlives the loop so that the bottom corners join directly below the last side piece.
        int32_t yy = y + h17;
        for (; h20 > 0 && yy < h - h22; yy += h20) {
            DrawImage(x, yy, sideSet, 20);
            DrawImage(x + w - w20, yy, sideSet, 21);
        }
        DrawImage(x, yy, sideSet, 22);
        int32_t j = 0;
        // Lines up the lower edges of strip and corner: with h22 10 and h23 2 the strip starts 8
        // below yy.
        for (; j < w - w24 - w22; ++j) DrawImage(x + w22 + j, yy + h22 - h23, sideSet, 23);
        DrawImage(x + w22 + j, yy, sideSet, 24);
    } else {
        for (int32_t yy = y + h17; h20 > 0 && yy < h; yy += h20) {
            DrawImage(x, yy, sideSet, 20);
            DrawImage(x + w - w20, yy, sideSet, 21);
        }
        // The sides ran the full height here, so the bottom row is painted over their ends.
        const int32_t b = h - w22;
        int32_t j = 0;
        for (; j < w - w24 - w22; ++j) DrawImage(x + 2 + j, b + h22 - h23, sideSet, 23);
        DrawImage(x + w22 + j, b, sideSet, 24);
    }

    const int32_t c = ColumnWidth();
    SetColour(kSeparatorGrey);
    // Separators depend on the page size, not on the row count, so a short list still shows them
    // all: three rows per page give two lines.
    for (int32_t j = 1; j < rowsPerPage; ++j) DrawHLine(x + 6, w - c - 10, y + 5 + rowHeight * j);

    const int32_t rowW = closeButton != nullptr ? w - c - 18 : w - c;
    // The offset of 5 equals the headerHeight set in the constructor, which RowAt subtracts;
    // changing one alone would shift pen hits against the drawn rows.
    int32_t top = y + 5;
    // firstVisible is -1 after Clear, hence the lower bound. Drawing ends at the last row, at a
    // full page, or at a row that would not fit whole.
    for (int32_t i = std::max(firstVisible, 0), drawn = 0;
         i < GetCount() && drawn < rowsPerPage && top + rowHeight <= y + h; ++i, ++drawn) {
        // A row that is not a ListItem is left blank but still takes up its height, which keeps
        // the later rows where RowAt expects them.
        auto* row = dynamic_cast<ListItem*>(GetItem(i));
        if (row != nullptr) {
            switch (rowPainter) {
                case 1: DrawIconRow(x + 6, top, rowW, rowHeight, row); break;
                case 2: DrawTwoTextRow(x + 6, top, rowW, rowHeight, row); break;
                default: DrawTextRow(x + 6, top, rowW, rowHeight, row); break;
            }
        }
        top += rowHeight;
    }
}

// Word 1 is the plain colour, word 2 that of the selected row while armed, and word 3 that of the
// selected row at rest if the caller asks for it.
ListCtrl::RowColours ListCtrl::ColoursOf(const ListItem* row, bool useSelectedColour) const {
    RowColours c{static_cast<uint16_t>(row->painterWords[1]), false};
    if (row->selected) {
        if (armed) {
            c.main = static_cast<uint16_t>(row->painterWords[2]);
            c.pressed = true;
        } else if (useSelectedColour) {
            c.main = static_cast<uint16_t>(row->painterWords[3]);
        }
    }
    return c;
}

// A part font of -1 falls back to f, the font of the main part.
void ListCtrl::DrawRowText(int32_t x, int32_t y, int32_t f, uint16_t colour, ListItem* row) {
    DrawPartedText(this, x, y, row->text(), row->length(), row->parts, row->mainPart,
                   {partFontA != -1 ? partFontA : f, partColourA}, {f, colour},
                   {partFontB != -1 ? partFontB : f, partColourB}, &row->highlight, highlightColour);
}

void ListCtrl::DrawTextRow(int32_t x, int32_t y, int32_t w, int32_t h, ListItem* row) {
    const RowColours colours = ColoursOf(row, selectionBox == 1);
    // While pressed, the sub text takes the main colour so the whole row changes together.
    const uint16_t sub = colours.pressed ? colours.main : subColour;
    // The box has to be painted before the text, or it would cover it.
    if (selectionBox == 1 && row->selected) {
        SetColour(kSelectionGrey);
        FillRect(x + 1, y + 2, w - 10, h - 4);
    }
    int32_t cw = 0, ch = 0;
    GetFontSize(font, &cw, &ch);
    int32_t iw = 0, ih = 0;
    IconSize(this, *row, highlightMode == 0 ? iconSource : nullptr, &iw, &ih);
    const bool withSub = row->HasSubText() && subFont != -1;
    // Sub text takes room from the main text only in the one-line layout; in the other it sits on
    // the second line.
    const int32_t subW =
        (highlightMode == 0 && withSub)
            ? TextWidth(this, row->subText.data(), static_cast<int32_t>(row->subText.size()), subFont)
            : 0;
    // May shrink the row font. A nonzero steps tells the end of this method to put cw and ch back.
    const FittedText fit = FitRowText(this, *row, font, cw, ch, w - 8, 4, iw + subW, y, h);
    const int32_t steps = fit.steps;
    const int32_t ty = fit.top;

    // A row with parts draws nothing but its parts: icon, data and sub text are left out.
    if (row->HasParts()) {
        DrawRowText(x + 4, ty, font, colours.main, row);
    } else if (highlightMode == 0) {
        int32_t cx = x + 4;
        if (row->further[0] >= 0 && row->further[1] >= 0) {
            DrawImage(cx, ty + 1, row->further[0], row->further[1]);
            // Icons narrower than 16 all advance by 18, so the texts of such rows line up; an icon
            // of 20 advances by 22.
            cx += iw < 16 ? 18 : iw + 2;
        } else if (const PoiIcon* icon = TableIcon(*row, iconSource)) {
            // An icon lower than the row is centred: height 24 in a row of 40 starts at y + 9. A
            // taller one starts at the row's top.
            CopyPixels(cx + 2, h > icon->height ? y + (h - icon->height) / 2 + 1 : y, 0, 0,
                       icon->width, icon->height, icon->pixels.data(), icon->width * 2);
            cx += icon->width < 16 ? 27 : icon->width + 6;
        }
        cx = DrawMaskedChars(this, cx, ty, *row, font, colours.main, highlightColour, x + w);
        if (withSub) {
            SetColour(sub);
            DrawTextInRectW(cx, ty + 4, w - cx, h, row->subText.data(),
                            static_cast<int32_t>(row->subText.size()), subFont);
        }
    } else {
        // Centres two lines: ch 14 in a row of 40 leaves 12, so the first starts 6 down. If two
        // lines do not fit, it starts 4 down.
        const int32_t y1 = 2 * ch < h ? y + (h - 2 * ch) / 2 : y + 4;
        int32_t cx = x + 4;
        int32_t iconAdvance = 0;
        if (row->further[0] >= 0 && row->further[1] >= 0) {
            DrawImage(cx, y1 + 1, row->further[0], row->further[1]);
            iconAdvance = iw < 16 ? 18 : iw + 2;
        }
        cx += iconAdvance;
        DrawMaskedChars(this, cx, y1, *row, font, colours.main, highlightColour, x + w);
        const int32_t y2 = y1 + ch + 2;
        int32_t dataW = DrawDataLine(this, cx, y2, *row, font, cw, ch);
        if (withSub) {
            // A space after the label, or the distance runs into the address.
            if (dataW > 0) dataW += 5;
            SetColour(sub);
            DrawTextInRectW(cx + dataW, y2 + 2, w - dataW - iw - 5, h, row->subText.data(),
                            static_cast<int32_t>(row->subText.size()), subFont);
        }
    }
    // Without this the next row would start its fitting from the reduced size.
    if (steps > 0) SetFontSize(font, cw, ch);
}

void ListCtrl::DrawIconRow(int32_t x, int32_t y, int32_t w, int32_t h, ListItem* row) {
    // The row may be a plain ListItem; item is then null and the extra fields take their defaults
    // below.
    auto* item = dynamic_cast<TextListItem*>(row);
    const RowColours colours = ColoursOf(row, true);
    const uint16_t second = colours.pressed ? colours.main : (item != nullptr ? item->colour : 0);
    // One arm is a temporary, so the expression yields a copy, which this reference keeps alive to
    // the end of the method.
    const std::u16string& extra = item != nullptr ? item->extraText : std::u16string();
    const int32_t set2 = item != nullptr ? item->extra[0] : -1;
    const int32_t before = item != nullptr ? item->extra[1] : -1;
    const int32_t after = item != nullptr ? item->extra[2] : -1;
    // A negative set or frame gives size 0, and the drawing code below takes a width of 0 as
    // nothing to draw.
    auto frameSize = [&](int32_t set, int32_t frame, int32_t* fw, int32_t* fh) {
        *fw = *fh = 0;
        if (set >= 0 && frame >= 0) GetImageSize(set, frame, fw, fh);
    };
    int32_t cw = 0, ch = 0;
    GetFontSize(font, &cw, &ch);
    int32_t iw, ih, bw, bh, aw, ah;
    frameSize(row->further[0], row->further[1], &iw, &ih);
    frameSize(set2, before, &bw, &bh);
    frameSize(set2, after, &aw, &ah);
    const int32_t n2 = static_cast<int32_t>(extra.size());
    // The callback adds up everything on the first line using the font's current size, so it must
    // be evaluated again after each size change.
    const int32_t steps = Shrink(this, font, cw, ch, w - 8, 4, [&] {
        return iw + bw + TextWidth(this, row->text(), row->length(), font) + aw +
               TextWidth(this, extra.data(), n2, font);
    });
    const int32_t y1 = 2 * ch < h ? y + (h - 2 * ch) / 2 : y + 4;
    int32_t b = x + 4;
    if (iw > 0) DrawImage(b, y1 + 1, row->further[0], row->further[1]);
    // The text starts at 22 for narrow icons and also for none, so rows with and without an icon
    // line up; an icon of 20 gives 26.
    b = iw < 16 ? x + 22 : x + iw + 6;
    if (bw > 0) {
        DrawImage(b, y1, set2, before);
        b += bw + 8;
    }
    int32_t th = 0;
    // Measured after Shrink, because the font may now be smaller than at the start.
    const int32_t tw = TextWidth(this, row->text(), row->length(), font, &th);
    SetColour(colours.main);
    DrawTextInRectW(b, y1, tw, th, row->text(), row->length(), font);
    int32_t d = b + tw + 8;
    // The trailing frame belongs to the main text and is left out when that is empty.
    if (row->length() > 0 && aw > 0) {
        DrawImage(d, y1 + 2, set2, after);
        d += aw + 8;
    }
    if (n2 > 0) {
        SetColour(colours.main);
        DrawTextW(d, y1, extra.data(), n2, font);
    }
    const int32_t line2 = y1 + ch + 6;
    // With sub text, the data shares its font and the sub text follows 5 pixels after it;
    // otherwise the data uses the reduced row font.
    if (row->HasSubText() && subFont != -1) {
        const int32_t dataW = Utf8Width(this, row->data, subFont);
        SetColour(kBlue565);
        if (row->HasData()) {
            DrawText(b, line2, row->data.data(), static_cast<int32_t>(row->data.size()), subFont);
        }
        SetColour(second);
        DrawTextInRectW(b + dataW + 5, line2, x + w - b - dataW - 5, h, row->subText.data(),
                        static_cast<int32_t>(row->subText.size()), subFont);
    } else {
        DrawDataLine(this, b, line2, *row, font, cw, ch);
    }
    if (steps > 0) SetFontSize(font, cw, ch);
}

// Draws the main text and up to two further lines, which only a ProfileListItem has and which need
// subFont.
void ListCtrl::DrawTwoTextRow(int32_t x, int32_t y, int32_t w, int32_t h, ListItem* row) {
    auto* item = dynamic_cast<ProfileListItem*>(row);
    const RowColours colours = ColoursOf(row, selectionBox == 1);
    if (selectionBox == 1 && row->selected) {
        SetColour(kSelectionGrey);
        FillRect(x + 1, y + 2, w - 10, h - 4);
    }
    const uint16_t extraColour =
        colours.pressed ? colours.main : (item != nullptr ? item->extraColour : 0);
    int32_t cw = 0, ch = 0;
    GetFontSize(font, &cw, &ch);
    // Only the main text is fitted; the two lines below use subFont, which is not resized.
    const int32_t steps = Shrink(this, font, cw, ch, w - 8, 4, [&] {
        return TextWidth(this, row->text(), row->length(), font);
    });
    // A third of the spare height goes above the first line: ch 14 in a row of 60 leaves 18, so it
    // starts 6 down.
    const int32_t y1 = 3 * ch < h ? y + (h - 3 * ch) / 3 : y + 4;
    int32_t th = 0;
    const int32_t tw = TextWidth(this, row->text(), row->length(), font, &th);
    SetColour(colours.main);
    DrawTextInRectW(x + 4, y1, tw, th, row->text(), row->length(), font);
    if (subFont != -1 && item != nullptr) {
        SetColour(extraColour);
        for (int k = 0; k < 2; ++k) {
            const std::u16string& t = item->texts[k];
            if (t.empty()) continue;
            // The line position comes from k, so an empty first text leaves a gap and the second
            // does not move up: with ch 14 they sit 20 and 40 below y1.
            DrawTextInRectW(x + 4, y1 + (k + 1) * (ch + 6), w - 5, h, t.data(),
                            static_cast<int32_t>(t.size()), subFont);
        }
    }
    if (steps > 0) SetFontSize(font, cw, ch);
}

}  // namespace nav
