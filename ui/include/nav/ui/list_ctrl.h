// The framed, scrollable list of most list screens: a ListBox painting a
// skin-style frame from an image set, grey separators, two arrow buttons
// in a scroll column at its right edge, and its rows with one of three
// row painters (0 text rows, 1 rows with two texts and icons, 2 rows with
// two extra text lines). Painters shrink a row's font by up to four steps
// when it is too wide and draw typed letters (the row's highlight mask) in
// the highlight colour.
#pragma once

#include <cstdint>
#include <string>

#include "nav/ui/image_button.h"
#include "nav/ui/list_box.h"

namespace nav {

class PoiSetList;

// The row of painter 1: a second text, the colour of the second line and a
// second icon (image set, frame before the text, frame after it).
class TextListItem : public ListItem {
public:
    TextListItem(const char16_t* text, int32_t length);
    // Nothing kept for length < 1.
    void SetText(const char16_t* text, int32_t length);

    std::u16string extraText;
    uint16_t colour = 0x0000;
    int32_t extra[3] = {-1, -1, -1};
};

// The row of painter 2: a colour for its extra lines and three texts (the
// painter shows the first two).
class ProfileListItem : public ListItem {
public:
    using ListItem::ListItem;

    uint16_t extraColour = 0x0000;
    std::u16string texts[3];
};

// The scroll column of the framed lists: two arrow buttons of frames 160
// to 179 of the image set, pressed looks from the list's arrow flags.
// liftDownRow: the down button's bottom row one pixel higher.
void DrawListScrollBar(ListBox* list, int32_t imageSet, int32_t upIconFrame,
                       int32_t downIconFrame, bool liftDownRow, int32_t x, int32_t y,
                       int32_t width);

// The arrow height of a framed list by screen height and frame kind.
int32_t ListArrowHeight(int32_t screenHeight, int32_t frameKind);

class ListCtrl : public ListBox {
public:
    ListCtrl(Widget* parent, int32_t x, int32_t y, int32_t width, int32_t height, int32_t imageSet,
             int32_t rowsPerPage, int32_t frameKind, bool withCloseButton, bool enabled);
    ~ListCtrl() override;

    void SetHighlightMode(int32_t on, const char* fontName, int32_t cellWidth, int32_t cellHeight,
                          uint16_t colour);
    void SetHighlightColour(uint16_t colour) { highlightColour = colour; }

    void DrawContent(int32_t x, int32_t y, int32_t width, int32_t height) override;
    void DrawRows(int32_t x, int32_t y, int32_t width, int32_t height);
    void DrawTextRow(int32_t x, int32_t y, int32_t width, int32_t height, ListItem* row);
    void DrawIconRow(int32_t x, int32_t y, int32_t width, int32_t height, ListItem* row);
    void DrawTwoTextRow(int32_t x, int32_t y, int32_t width, int32_t height, ListItem* row);
    // The text part by part, highlighted letters in the highlight colour;
    // no width limit.
    void DrawRowText(int32_t x, int32_t y, int32_t font, uint16_t colour, ListItem* row);

    ImageButton* closeButton = nullptr;
    int32_t imageSet;
    int32_t frameKind;
    int32_t upIconFrame = 156;
    int32_t downIconFrame = 158;
    uint16_t partColourA = 0x0000;
    uint16_t partColourB = 0x0000;
    int32_t partFontA = -1;
    int32_t partFontB = -1;
    uint16_t highlightColour = 0x0000;
    int32_t highlightMode = 0;
    uint16_t subColour = 0x0000;
    int32_t subFont = -1;
    uint8_t rowPainter = 0;
    uint8_t selectionBox = 0;
    const PoiSetList* iconSource = nullptr;

private:
    struct RowColours {
        uint16_t main;
        bool pressed;  // selected while the list is armed
    };
    RowColours ColoursOf(const ListItem* row, bool useSelectedColour) const;
    int32_t ColumnWidth() const { return scrollColumnWidth; }
};

}  // namespace nav
