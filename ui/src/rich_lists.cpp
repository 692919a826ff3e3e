/*
 * Paints the rows of three list boxes: with check box and icon, with a number or check box and a
 * data column, or with matching characters picked out in colour. In each, DrawContent clears the
 * background and calls DrawRows, which walks the visible items and hands them to DrawRow. Text
 * colours come from the item's painterWords, which ColourListItem fills. DrawRow may narrow the
 * list's font for a long text and restores its size before returning, as the rows share it.
 * RichList and MatchList hold extra fonts, with -1 for none.
 */
#include "nav/ui/rich_lists.h"

#include <algorithm>
#include <cstdio>

#include "list_paint.h"
#include "nav/mapdb/poi_sets.h"
#include "nav/ui/toolkit.h"
#include "page_look.h"

namespace nav {

using namespace list_paint;

namespace {

constexpr uint16_t kDataGrey = 0x632C;  // 102, 102, 102
// The tag-0 data column narrows down to this cell width and no further.
constexpr int32_t kSmallestDataCell = kSmallestCellWidth;

void ImageSize(Widget* w, int32_t set, int32_t frame, int32_t* fw, int32_t* fh) {
    *fw = *fh = 0;
    // A negative set or frame leaves 0 by 0, so a row without an icon takes no room for one.
    if (set >= 0 && frame >= 0) w->GetImageSize(set, frame, fw, fh);
}

// Normal, selected (word 3) or, while armed, pressed (word 2).
uint16_t RowColour(const ListBox& list, const ListItem& row, bool useSelected) {
    if (!row.selected) return static_cast<uint16_t>(row.painterWords[1]);
    if (list.armed) return static_cast<uint16_t>(row.painterWords[2]);
    // RichList passes its selectionBox as useSelected, so without the box a selected row that is
    // not pressed keeps its normal colour.
    return static_cast<uint16_t>(useSelected ? row.painterWords[3] : row.painterWords[1]);
}

int32_t Ticked(const ListItem& row) {
    auto* c = dynamic_cast<const ColourListItem*>(&row);
    // Only the low byte counts, so 0x100 reads as not ticked, and so does an item that is no
    // ColourListItem.
    return c != nullptr ? (c->ticked & 0xFF) : 0;
}

// The check box of frame 51 with the tick of frame 52 centred in it.
int32_t DrawCheck(Widget* w, int32_t set, int32_t x, int32_t y, int32_t h, bool ticked) {
    int32_t w51, h51, w52, h52;
    ImageSize(w, set, 51, &w51, &h51);
    ImageSize(w, set, 52, &w52, &h52);
    const int32_t by = y + (h - h51) / 2;
    w->DrawImage(x + 4, by, set, 51);
    if (ticked) w->DrawImage(x + (w51 - w52) / 2 + 4, by + (h51 - h52) / 2, set, 52);
    // The width returned leaves out the 4-pixel inset on the left.
    return w51;
}

}  // namespace

// ---- ColourListItem -------------------------------------------------------------

void ColourListItem::Init(int32_t t, int32_t set, int32_t frame, uint16_t c1, uint16_t c2, uint16_t c3) {
    ticked = t;
    // Image set and frame of the icon; -1 in either means the row names no icon of its own.
    further[0] = set;
    further[1] = frame;
    // Words 1 to 3 are the ones RowColour reads: normal, pressed and selected.
    painterWords[1] = c1;
    painterWords[2] = c2;
    painterWords[3] = c3;
    painterWords[4] = kGrey565;
    painterWords[5] = kWhite565;
}

ColourListItem::ColourListItem(int32_t t, int32_t set, int32_t frame, const char* text, uint16_t c1,
                               uint16_t c2, uint16_t c3)
    : ListItem(text) {
    Init(t, set, frame, c1, c2, c3);
}

ColourListItem::ColourListItem(int32_t t, int32_t set, int32_t frame, const char16_t* text, int32_t length,
                               uint16_t c1, uint16_t c2, uint16_t c3)
    : ListItem(text, length) {
    Init(t, set, frame, c1, c2, c3);
}

// Makes an item without an icon, black and turning blue while pressed. It comes from new, so the
// caller receives the ownership and has to pass it on or delete it.
ColourListItem* ColourListItem::ColourListItemEx(int32_t t, const char16_t* text, int32_t length) {
    return new ColourListItem(t, -1, -1, text, length, kBlack565, kBlue565, kBlack565);
}

// ---- IconList -----------------------------------------------------------------------

IconList::IconList(Widget* parent, int32_t x, int32_t y, int32_t width, int32_t height, int32_t set,
                   int32_t perPage, bool enabled)
    : ListBox(parent, x, y, width, height, enabled), imageSet(set) {
    // A page size of 0 would end the DrawRows loop before its first row.
    rowsPerPage = std::max(perPage, 1);
    headerHeight = 8;
    topMargin = 1;
    rightMargin = 0;
    scrollColumnWidth = width <= 480 ? 41 : 71;
    // Height 241 gives two arrows of 122 and a list area of 245, which is both arrows plus 1; the
    // odd pixel drops out in the division.
    upArrowHeight = downArrowHeight = height / 2 + 2;
    listAreaHeight = (height / 2) * 2 + 5;
}

void IconList::DrawContent(int32_t x, int32_t y, int32_t w, int32_t h) {
    const int32_t c = scrollColumnWidth;
    SetColour(kWhite565);
    FillRect(x, y, w - c, h);
    DrawRows(x, y, w, h);
    DrawScrollBar(x + w - c - 1, y + topMargin, c);
}

void IconList::DrawScrollBar(int32_t x, int32_t y, int32_t width) {
    DrawListScrollBar(this, imageSet, upIconFrame, downIconFrame, false, x, y, width);
}

void IconList::DrawRows(int32_t x, int32_t y, int32_t w, int32_t h) {
    const int32_t c = scrollColumnWidth;
    SetColour(kSeparatorGrey);
    // The separators follow the page size, not the item count, so a short or empty list shows them
    // too. With rowHeight 50 the first is at y + 58, one pixel above the row that starts at y +
    // 59.
    for (int32_t i = 1; i < rowsPerPage; ++i) DrawHLine(x + 6, w - c - 10, y + 8 + rowHeight * i);
    int32_t top = y + 9;
    // Stops after the last item, at a full page or at a row that would not fit whole: with
    // rowHeight 50 and h 208, rows start at 9, 59 and 109, and one at 159 would end at 209.
    for (int32_t i = std::max(firstVisible, 0), n = 0;
         i < GetCount() && n < rowsPerPage && top + rowHeight <= y + h; ++i, ++n, top += rowHeight) {
        // Another kind of item is not drawn but still uses up its slot.
        if (auto* row = dynamic_cast<ListItem*>(GetItem(i))) DrawRow(x + 6, top, w - c, rowHeight, row);
    }
}

void IconList::DrawRow(int32_t x, int32_t y, int32_t w, int32_t h, ListItem* row) {
    const int32_t w51 = DrawCheck(this, gMenuImageSet, x, y, h, Ticked(*row) != 0);
    // m is where the next piece starts: 4 pixels of inset, the box and 4 pixels of gap, then the
    // icon, if there is one, with a gap of its own.
    int32_t m = x + w51 + 8;
    // The row's own frame wins over an icon found through iconSource.
    if (row->further[0] >= 0 && row->further[1] >= 0) {
        int32_t iw, ih;
        ImageSize(this, row->further[0], row->further[1], &iw, &ih);
        DrawImage(m, ih < h ? y + (h - ih) / 2 : y, row->further[0], row->further[1]);
        m += iconGap + iw;
    } else if (const PoiIcon* icon = TableIcon(*row, iconSource)) {
        CopyPixels(m, y + (h - icon->height) / 2, 0, 0, icon->width, icon->height, icon->pixels.data(),
                   icon->width * 2);
        m += icon->width + 6;
    }
    int32_t cw = 0, ch = 0;
    GetFontSize(font, &cw, &ch);
    int32_t th = 0;
    int32_t tw = TextWidth(this, row->text(), row->length(), font, &th);
    int32_t steps = 0;
    // At most five steps of one pixel, so a cell of 20 goes down to 15 at the narrowest, whether
    // the text then fits or not.
    while (tw > w - m && steps < 5) {
        ++steps;
        SetFontSize(font, cw - steps, ch);
        tw = TextWidth(this, row->text(), row->length(), font, &th);
    }
    SetColour(RowColour(*this, *row, true));
    DrawTextInRectW(m, th < h ? y + (h - th) / 2 : y, w - m, h, row->text(), row->length(), font);
    // DrawRow reads its starting width from the font itself, so without this the narrowing would
    // add up from row to row.
    if (steps > 0) SetFontSize(font, cw, ch);
}

// ---- RichList -------------------------------------------------------------------------

RichList::RichList(Widget* parent, int32_t x, int32_t y, int32_t width, int32_t height, int32_t set,
                   int32_t perPage, int32_t kind, bool withCloseButton, bool enabled)
    : ListBox(parent, x, y, width, height, enabled), imageSet(set), frameKind(kind) {
    rowsPerPage = std::max(perPage, 1);
    headerHeight = 5;
    topMargin = 1;
    rightMargin = 0;
    // For height 240, kind 1 gives arrows of 119 and a list area of 239, the other kinds 120 and
    // 241.
    const int32_t a = height / 2 - (kind == 1 ? 1 : 0);
    scrollColumnWidth = width < 481 ? 41 : 71;
    upArrowHeight = downArrowHeight = a;
    listAreaHeight = 2 * a + 1;
    durationFont = GetFont("VERA_SANS_N");
    Widget::SetFontSize(durationFont, 14, 14);
    if (withCloseButton) {
        closeButton = MakeCloseButton(this, width, height, imageSet);
    }
}

RichList::~RichList() {
    for (int32_t f : {partFontA, partFontB, detailFont, durationFont}) {
        if (f != -1) ReleaseFont(f);
    }
}

void RichList::SetFonts(const char* name, int32_t cw, int32_t ch, uint16_t a, uint16_t b) {
    // Each handle is released on its own, so both get a GetFont of their own although name and
    // size are the same.
    for (int32_t* f : {&partFontA, &partFontB}) {
        if (*f != -1) ReleaseFont(*f);
        *f = GetFont(name);
        Widget::SetFontSize(*f, cw, ch);
    }
    partColourA = a;
    partColourB = b;
}

// Makes the same exchange in the given ListCtrl; the handles are taken from and released through
// that control, not through a RichList.
void RichList::SetFonts(ListCtrl* list, const char* name, int32_t cw, int32_t ch, uint16_t a, uint16_t b) {
    for (int32_t* f : {&list->partFontA, &list->partFontB}) {
        if (*f != -1) list->ReleaseFont(*f);
        *f = list->GetFont(name);
        list->SetFontSize(*f, cw, ch);
    }
    list->partColourA = a;
    list->partColourB = b;
}

// Sub text appears only after a font is set here, because DrawRow skips it while detailFont is -1.
void RichList::SetDetailFont(const char* name, int32_t cw, int32_t ch, uint16_t colour) {
    if (detailFont != -1) ReleaseFont(detailFont);
    detailFont = GetFont(name);
    Widget::SetFontSize(detailFont, cw, ch);
    detailColour = colour;
}

void RichList::SetDurationFontSize(int32_t cw, int32_t ch) { Widget::SetFontSize(durationFont, cw, ch); }

void RichList::DrawScrollBar(ListBox* list, int32_t set, int32_t up, int32_t down, int32_t kind,
                             int32_t x, int32_t y, int32_t width) {
    DrawListScrollBar(list, set, up, down, kind == 0, x, y, width);
}

std::string RichList::FormatDuration(int32_t seconds) {
    // One is added even to an exact minute: 59 seconds give 1, 60 give 2, and 5340 give 90, shown
    // as ( 1:30).
    const int32_t minutes = seconds / 60 + 1;
    const int32_t hours = minutes / 60;
    char text[32];
    if (hours < 100) {
        std::snprintf(text, sizeof text, "(%2d:%02d)", hours, minutes % 60);
    } else {
        // From 100 hours on the minutes are dropped, so 359940 seconds give (100 h).
        std::snprintf(text, sizeof text, "(%d h)", hours);
    }
    return text;
}

void RichList::DrawContent(int32_t x, int32_t y, int32_t w, int32_t h) {
    const int32_t c = scrollColumnWidth;
    SetColour(kWhite565);
    FillRect(x, y, closeButton != nullptr ? w - c - 8 : w - c, h);
    DrawRows(x, y, w, h);
    // Comes last, because DrawRows lays the frame's top edge across the full width, the scroll
    // column included.
    DrawScrollBar(this, imageSet, upIconFrame, downIconFrame, frameKind, x + w - c - 1, y + topMargin, c);
}

void RichList::DrawRows(int32_t x, int32_t y, int32_t w, int32_t h) {
    int32_t w17 = 0, h17 = 0, w19 = 0, h19 = 0;
    GetImageSize(imageSet, 17, &w17, &h17);
    GetImageSize(imageSet, 19, &w19, &h19);
    DrawImage(x, y, imageSet, 17);
    int32_t off = w17;
    for (; off < w - w19; ++off) DrawImage(x + off, y, imageSet, 18);
    DrawImage(x + off, y, imageSet, 19);
    if (frameKind == 0 || frameKind == 1) {
        int32_t w20 = 0, h20 = 0, w22 = 0, h22 = 0, w23 = 0, h23 = 0, w24 = 0, h24 = 0;
        GetImageSize(imageSet, 20, &w20, &h20);
        GetImageSize(imageSet, 22, &w22, &h22);
        GetImageSize(imageSet, 23, &w23, &h23);
        GetImageSize(imageSet, 24, &w24, &h24);
        int32_t yy = y + h17;
        // A side frame of height 0 would never move yy on, hence the test on h20.
        for (; h20 > 0 && yy < h - h22; yy += h20) {
            DrawImage(x, yy, imageSet, 20);
            DrawImage(x + w - w20, yy, imageSet, 21);
        }
        // yy is where the side tiles ended, so the bottom joins them even when h20 does not divide
        // the height.
        DrawImage(x, yy, imageSet, 22);
        int32_t j = 0;
        for (; j < w - w24 - w22; ++j) DrawImage(x + w22 + j, yy + h22 - h23, imageSet, 23);
        DrawImage(x + w22 + j, yy, imageSet, 24);
    }
    const int32_t c = scrollColumnWidth;
    SetColour(kSeparatorGrey);
    // Each separator lies on the first pixel line of the row below it, which the selection box in
    // DrawRow leaves clear by starting 2 pixels down.
    for (int32_t j = 1; j < rowsPerPage; ++j) DrawHLine(x + 6, w - c - 10, y + 5 + rowHeight * j);
    const int32_t rowW = closeButton != nullptr ? w - c - 18 : w - c;
    int32_t top = y + 5;
    for (int32_t i = std::max(firstVisible, 0), n = 0;
         i < GetCount() && n < rowsPerPage && top + rowHeight <= y + h; ++i, ++n, top += rowHeight) {
        if (auto* row = dynamic_cast<ListItem*>(GetItem(i))) DrawRow(i, x + 6, top, rowW, rowHeight, row);
    }
}

void RichList::DrawRowText(int32_t x, int32_t y, int32_t f, uint16_t colour, ListItem* row) {
    // While the part fonts are still -1, the row's font stands in for them.
    DrawPartedText(this, x, y, row->text(), row->length(), row->parts, row->mainPart,
                   {partFontA != -1 ? partFontA : f, partColourA}, {f, colour},
                   {partFontB != -1 ? partFontB : f, partColourB});
}

void RichList::DrawRow(int32_t index, int32_t x, int32_t y, int32_t w, int32_t h, ListItem* row) {
    const bool wide = Wide();
    // Data with tag 0 has no duration: the row goes grey with marker 97, even when selected or
    // pressed.
    const bool greyed = row->HasData() && row->tag == 0;
    if (selectionBox && row->selected) {
        SetColour(kSelectionGrey);
        FillRect(x + 1, y + 2, w - 10, h - 4);
    }
    uint16_t colour = RowColour(*this, *row, selectionBox);
    int32_t markerFrame = row->selected ? 96 : 95;
    if (greyed) {
        colour = kDataGrey;
        markerFrame = 97;
    }
    int32_t r = 0;
    // Numbers win when checkMode is set as well.
    if (numbered) {
        const bool end = lastRowMarker && index == GetCount() - 1;
        const int32_t frame = end ? 38 : markerFrame;
        int32_t mw, mh;
        ImageSize(this, imageSet, frame, &mw, &mh);
        const int32_t my = y + (h - mh) / 2;
        DrawImage(x, my, imageSet, frame);
        r = mw + 15;
        if (!end) {
            char number[16];
            std::snprintf(number, sizeof number, "%d", index + 1);
            SetColour(colour);
            DrawText(wide ? x + 35 : x + 20, wide ? my + 15 : my + 8, number,
                     static_cast<int32_t>(std::char_traits<char>::length(number)), font);
        }
    } else if (checkMode) {
        r = DrawCheck(this, imageSet, x, y, h, Ticked(*row) != 0);
    }
    // Width of the data column, or just a small gap before the text when the row has no data.
    const int32_t d = row->HasData() ? (wide ? 150 : 90) : (wide ? 7 : 4);
    int32_t cw = 0, ch = 0;
    GetFontSize(font, &cw, &ch);
    if (row->HasData()) {
        // The data ends 10 pixels short of the text, so on the wide screen the column has 140
        // pixels for it.
        const int32_t right = x + r + d - 10;
        const int32_t n = static_cast<int32_t>(row->data.size());
        if (row->tag != 0) {
            // Two lines, both flush right: the data and, below it, the tag read as seconds.
            // Neither is narrowed.
            const int32_t dw = Utf8Width(this, row->data, font);
            SetColour(colour);
            DrawText(right - dw, y + 8, row->data.data(), n, font);
            const std::string duration = FormatDuration(row->tag);
            int32_t uw = 0, uh = 0;
            MeasureText(duration.data(), static_cast<int32_t>(duration.size()), durationFont, &uw, &uh);
            DrawText(right - uw, y + 10 + uh, duration.data(), static_cast<int32_t>(duration.size()),
                     durationFont);
        } else {
            // Narrowed to fit the column, down to the smallest cell.
            int32_t sw = cw;
            int32_t dw = 0, dh = 0;
            MeasureText(row->data.data(), n, font, &dw, &dh);
            // Tested before the step, so the cell does not go below the limit.
            while (dw > d - 10 && sw - 1 >= kSmallestDataCell) {
                --sw;
                SetFontSize(font, sw, ch);
                MeasureText(row->data.data(), n, font, &dw, &dh);
            }
            SetColour(colour);
            DrawText(right - dw, dh < h ? y + (h - dh) / 2 : y, row->data.data(), n, font);
            // Back to cw before the main text is fitted with the same font.
            if (sw != cw) SetFontSize(font, cw, ch);
        }
    }
    const int32_t tx = x + r + d;
    const FittedText fit = FitRowText(this, *row, font, cw, ch, w - r - d, 4, 0, y, h);
    const int32_t steps = fit.steps;
    const int32_t ty = fit.top;
    const int32_t th = fit.height;
    // Parts come first, so a row that has them shows no sub text; sub text in turn needs
    // detailFont.
    if (row->HasParts()) {
        DrawRowText(tx, ty, font, colour, row);
    } else if (row->HasSubText() && detailFont != -1) {
        const int32_t line = y + (wide ? 15 : 8);
        SetColour(colour);
        DrawTextInRectW(tx, line, w - d, th, row->text(), row->length(), font);
        SetColour(detailColour);
        DrawTextInRectW(tx, line + ch + 4, w - d, h, row->subText.data(),
                        static_cast<int32_t>(row->subText.size()), detailFont);
    } else {
        SetColour(colour);
        DrawTextInRectW(tx, ty, w - d, th, row->text(), row->length(), font);
    }
    if (steps > 0) SetFontSize(font, cw, ch);
}

// ---- MatchList ----------------------------------------------------------------------

MatchList::MatchList(Widget* parent, int32_t x, int32_t y, int32_t width, int32_t height, int32_t set,
                     int32_t perPage, bool enabled)
    : ListBox(parent, x, y, width, height, enabled), imageSet(set) {
    rowsPerPage = std::max(perPage, 1);
}

MatchList::~MatchList() {
    for (int32_t f : {partFontA, partFontB, subFont}) {
        if (f != -1) ReleaseFont(f);
    }
}

void MatchList::SetFonts(const char* name, int32_t cw, int32_t ch, uint16_t a, uint16_t b) {
    for (int32_t* f : {&partFontA, &partFontB}) {
        if (*f != -1) ReleaseFont(*f);
        *f = GetFont(name);
        Widget::SetFontSize(*f, cw, ch);
    }
    partColourA = a;
    partColourB = b;
}

void MatchList::SetHighlightMode(int32_t on, const char* name, int32_t cw, int32_t ch, uint16_t colour) {
    highlightMode = on;
    // subFont is loaded whatever the value of on, and the one-line layout needs it too before it
    // can show sub text.
    if (subFont != -1) ReleaseFont(subFont);
    subFont = GetFont(name);
    Widget::SetFontSize(subFont, cw, ch);
    subColour = colour;
}

void MatchList::DrawContent(int32_t x, int32_t y, int32_t w, int32_t h) {
    SetColour(kWhite565);
    FillRect(x, y, w, h);
    DrawRows(x, y, w, h);
}

void MatchList::DrawRows(int32_t x, int32_t y, int32_t w, int32_t h) {
    int32_t top = y + 2;
    // With rowHeight 50, h 202 holds four rows, starting at 2, 52, 102 and 152, while h 201 holds
    // three.
    for (int32_t i = std::max(firstVisible, 0), n = 0;
         i < GetCount() && n < rowsPerPage && top + rowHeight <= y + h; ++i, ++n, top += rowHeight) {
        if (auto* row = dynamic_cast<ListItem*>(GetItem(i))) DrawRow(x + 6, top, w - 8, rowHeight, row);
    }
}

void MatchList::DrawRowText(int32_t x, int32_t y, int32_t f, uint16_t colour, ListItem* row) {
    DrawPartedText(this, x, y, row->text(), row->length(), row->parts, row->mainPart,
                   {partFontA != -1 ? partFontA : f, partColourA}, {f, colour},
                   {partFontB != -1 ? partFontB : f, partColourB}, &row->highlight, highlightColour);
}

void MatchList::DrawRow(int32_t x, int32_t y, int32_t w, int32_t h, ListItem* row) {
    const uint16_t colour = RowColour(*this, *row, true);
    const bool pressed = row->selected && armed;
    // While a row is pressed its sub text takes the row's pressed colour, so both change together.
    const uint16_t sub = pressed ? colour : subColour;
    int32_t cw = 0, ch = 0;
    GetFontSize(font, &cw, &ch);
    int32_t iw, ih;
    ImageSize(this, row->further[0], row->further[1], &iw, &ih);
    const bool withSub = row->HasSubText() && subFont != -1;
    // In the one-line layout the sub text follows the main text, so its width is reserved along
    // with the icon's when the text is fitted. In the two-line layout it sits on the second line
    // and counts as 0.
    const int32_t subW =
        (highlightMode == 0 && withSub)
            ? TextWidth(this, row->subText.data(), static_cast<int32_t>(row->subText.size()), subFont)
            : 0;
    const FittedText fit = FitRowText(this, *row, font, cw, ch, w - 8, 3, iw + subW, y, h);
    const int32_t steps = fit.steps;
    const int32_t ty = fit.top;
    if (row->HasParts()) {
        DrawRowText(x, ty, font, colour, row);
    } else if (highlightMode == 0) {
        int32_t cx = x;
        if (iw > 0) {
            DrawImage(x, ty + 1, row->further[0], row->further[1]);
            cx += iw;
        }
        // cx becomes the end of the main text, where the sub text starts.
        cx = DrawMaskedChars(this, cx, ty, *row, font, colour, highlightColour, x + w);
        if (withSub) {
            SetColour(sub);
            DrawTextInRectW(cx, ty + 4, w - cx, h, row->subText.data(),
                            static_cast<int32_t>(row->subText.size()), subFont);
        }
    } else {
        int32_t cx = x;
        if (iw > 0) {
            DrawImage(x, y + 5, row->further[0], row->further[1]);
            cx += iw;
        }
        DrawMaskedChars(this, cx, y + 4, *row, font, colour, highlightColour, x + w);
        // The second line holds the data first and then the sub text, moved right by the width of
        // the data. With ch 20 they are placed at y + 26 and y + 28.
        const int32_t dataW = DrawDataLine(this, cx, y + ch + 6, *row, font, cw, ch);
        if (withSub) {
            SetColour(sub);
            DrawTextInRectW(cx + dataW, y + ch + 8, w - dataW - 5, h, row->subText.data(),
                            static_cast<int32_t>(row->subText.size()), subFont);
        }
    }
    if (steps > 0) SetFontSize(font, cw, ch);
}

}  // namespace nav
