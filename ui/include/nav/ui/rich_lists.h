// Further lists on ListBox: IconList (check boxes, icons and texts),
// RichList (stops: numbered markers or check boxes, a right-aligned data
// column with durations, the text and a detail line, in ListCtrl's frame)
// and MatchList (the frameless result list under the keyboards, typed
// letters highlighted); and the coloured row they show.
#pragma once

#include <cstdint>

#include "nav/ui/list_ctrl.h"

namespace nav {

class PoiSetList;

// A row with a tick and three colours: normal, pressed, selected.
class ColourListItem : public ListItem {
public:
    ColourListItem(int32_t ticked, int32_t iconSet, int32_t iconFrame, const char* text,
                   uint16_t colour1, uint16_t colour2, uint16_t colour3);
    ColourListItem(int32_t ticked, int32_t iconSet, int32_t iconFrame, const char16_t* text,
                   int32_t length, uint16_t colour1, uint16_t colour2, uint16_t colour3);
    // Black, blue, black; no icon.
    static ColourListItem* ColourListItemEx(int32_t ticked, const char16_t* text, int32_t length);

    int32_t ticked = 0;

private:
    void Init(int32_t ticked, int32_t iconSet, int32_t iconFrame, uint16_t c1, uint16_t c2, uint16_t c3);
};

class IconList : public ListBox {
public:
    IconList(Widget* parent, int32_t x, int32_t y, int32_t width, int32_t height, int32_t imageSet,
             int32_t rowsPerPage, bool enabled);

    void DrawContent(int32_t x, int32_t y, int32_t w, int32_t h) override;
    void DrawRows(int32_t x, int32_t y, int32_t w, int32_t h);
    void DrawRow(int32_t x, int32_t y, int32_t w, int32_t h, ListItem* row);
    void DrawScrollBar(int32_t x, int32_t y, int32_t width);

    int32_t imageSet;
    int32_t upIconFrame = 156;
    int32_t downIconFrame = 158;
    int32_t iconGap = 4;
    const PoiSetList* iconSource = nullptr;
};

class RichList : public ListBox {
public:
    RichList(Widget* parent, int32_t x, int32_t y, int32_t width, int32_t height, int32_t imageSet,
             int32_t rowsPerPage, int32_t frameKind, bool withCloseButton, bool enabled);
    ~RichList() override;

    void SetFonts(const char* fontName, int32_t cellWidth, int32_t cellHeight, uint16_t colourA,
                  uint16_t colourB);
    // The same settings on a list control.
    static void SetFonts(ListCtrl* list, const char* fontName, int32_t cellWidth, int32_t cellHeight,
                         uint16_t colourA, uint16_t colourB);
    void SetDetailFont(const char* fontName, int32_t cellWidth, int32_t cellHeight, uint16_t colour);
    void SetDurationFontSize(int32_t cellWidth, int32_t cellHeight);

    // The scroll column of the framed lists (ListCtrl's as well).
    static void DrawScrollBar(ListBox* list, int32_t imageSet, int32_t upIconFrame,
                              int32_t downIconFrame, int32_t frameKind, int32_t x, int32_t y,
                              int32_t width);

    void DrawContent(int32_t x, int32_t y, int32_t w, int32_t h) override;
    void DrawRows(int32_t x, int32_t y, int32_t w, int32_t h);
    void DrawRow(int32_t index, int32_t x, int32_t y, int32_t w, int32_t h, ListItem* row);
    void DrawRowText(int32_t x, int32_t y, int32_t font, uint16_t colour, ListItem* row);

    // "( 1:01)" for 3600 s (minutes counted from 1), "(100 h)" from 100
    // hours on.
    static std::string FormatDuration(int32_t seconds);

    ImageButton* closeButton = nullptr;
    int32_t imageSet;
    int32_t frameKind;
    int32_t upIconFrame = 156;
    int32_t downIconFrame = 158;
    uint16_t partColourA = 0x0000;
    uint16_t partColourB = 0x0000;
    int32_t partFontA = -1;
    int32_t partFontB = -1;
    uint16_t detailColour = 0x0000;
    int32_t detailFont = -1;
    bool numbered = false;
    int32_t durationFont = -1;
    bool checkMode = false;
    bool selectionBox = true;
    bool lastRowMarker = false;
};

class MatchList : public ListBox {
public:
    MatchList(Widget* parent, int32_t x, int32_t y, int32_t width, int32_t height, int32_t imageSet,
              int32_t rowsPerPage, bool enabled);
    ~MatchList() override;

    void SetFonts(const char* fontName, int32_t cellWidth, int32_t cellHeight, uint16_t colourA,
                  uint16_t colourB);
    void SetHighlightMode(int32_t on, const char* fontName, int32_t cellWidth, int32_t cellHeight,
                          uint16_t colour);
    void SetHighlightColour(uint16_t colour) { highlightColour = colour; }

    void DrawContent(int32_t x, int32_t y, int32_t w, int32_t h) override;
    void DrawRows(int32_t x, int32_t y, int32_t w, int32_t h);
    void DrawRow(int32_t x, int32_t y, int32_t w, int32_t h, ListItem* row);
    void DrawRowText(int32_t x, int32_t y, int32_t font, uint16_t colour, ListItem* row);

    uint16_t partColourA = 0x0000;
    uint16_t partColourB = 0x0000;
    int32_t partFontA = -1;
    int32_t partFontB = -1;
    uint16_t highlightColour = 0x0000;
    int32_t highlightMode = 0;
    uint16_t subColour = 0x0000;
    int32_t subFont = -1;
    int32_t imageSet;
};

}  // namespace nav
