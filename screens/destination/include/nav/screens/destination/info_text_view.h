// The building blocks of the guide detail pages: a column of headed text
// lines with optional icon rows, word wrap and a "more" arrow that pages
// through what does not fit (InfoTextView); a full-screen picture shown
// from an open picture archive until the first tap (PictureCtrl); and the
// page that shows a club site's summary and long description with two
// scroll boxes (PoiDescriptionPage, page target "PoiDescriptionPage").
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "nav/ui/page.h"
#include "nav/ui/text_controls.h"

namespace nav {

class ImageButton;
class TextLabel;

class InfoTextView : public StaticText {
public:
    enum class LineKind : uint8_t { kHeading, kText, kBlank };

    struct Item {
        int32_t font = -1;
        LineKind kind = LineKind::kText;
        std::u16string text;
    };
    // One piece of an item: units [start, start + length) of its text.
    struct Piece {
        int32_t start = 0;
        int32_t length = 0;
    };
    // What the last layout pass put on screen, top to bottom.
    struct LaidOutLine {
        LineKind kind = LineKind::kText;
        std::u16string text;
        int32_t y = 0;
    };

    static constexpr int32_t kMaxPieces = 50;
    static constexpr int32_t kMaxLineUnits = 2500;  // a line must stay shorter
    static constexpr int32_t kMaxHeadingUnits = 255;
    static constexpr int32_t kArrowFrame = 74;
    static constexpr int32_t kArrowPressedFrame = 75;

    InfoTextView(Widget* parent, int32_t x, int32_t y, int32_t w, int32_t h);
    ~InfoTextView() override;

    void SetHeadingFont(const char* name, int32_t cellWidth, int32_t cellHeight);
    void SetBodyFont(const char* name, int32_t cellWidth, int32_t cellHeight);
    // The own font draws nothing: its cell sets the height of blank lines.
    void SetBlankCell(int32_t cellWidth, int32_t cellHeight) { StaticText::SetFontSize(cellWidth, cellHeight); }

    void AddHeading(const char* text);
    void AddLine(const char* label, const char16_t* text, int32_t length);
    void AddLineUtf8(const char* label, const char* text);
    void AddBlankLine();
    void AddMarkup(const char16_t* text, int32_t length);

    void SetIconSet(int32_t set) { iconSet = set; }
    // placement < 0: icons before the text, > 0 after it, 0 none; -1
    // frames are skipped.
    void SetIcons(int32_t placement, int32_t count, const int32_t* frames);
    void SetPaging(bool on) { paging = on ? 1 : 0; }
    void SetWordWrap(bool on) { wordWrap = on ? 1 : 0; }
    void ClearNextPage();
    void PageBack();
    void PageForward();

    // One pass over the rectangle (the view's own coordinates): draws and
    // records the lines and icons, and sets the page marks.
    void Layout(int32_t x, int32_t y, int32_t w, int32_t h);
    // The item's pieces at width w in its font.
    std::vector<Piece> CutPieces(const Item& item, int32_t w);
    // The text with its markup handled, as AddMarkup adds it.
    static std::u16string StripMarkup(const char16_t* text, int32_t length);

    const std::vector<Item>& items() const { return items_; }
    const std::vector<LaidOutLine>& laidOut() const { return laidOut_; }
    const std::vector<int32_t>& drawnIcons() const { return drawnIcons_; }
    const std::vector<int32_t>& icons() const { return icons_; }
    // Whether the last pass drew the more arrow.
    bool arrowShown() const { return arrowShown_; }

    // ---- State ----
    uint16_t textColour = 0x0000;
    uint16_t backColour = 0xFFFF;
    int32_t headingFont = -1;
    int32_t bodyFont = -1;
    int32_t nextItem = 0, nextPiece = 0;
    int32_t prevItem = 0, prevPiece = 0;
    int32_t topItem = 0, topPiece = 0;
    uint8_t arrowPressed = 0;
    uint8_t paging = 0;
    uint8_t atEnd = 1;
    uint8_t atTop = 1;
    uint8_t wordWrap = 0;
    int32_t iconSet = -1;
    int32_t iconPlacement = 0;

protected:
    int32_t OnPaint(const WndMsg& msg) override;
    int32_t OnPenDown(const WndMsg& msg) override;
    int32_t OnPenUp(const WndMsg& msg) override;

private:
    void TakeFont(int32_t* slot, const char* name, int32_t cellWidth, int32_t cellHeight);
    void AddItem(int32_t font, LineKind kind, std::u16string text);
    int32_t CellHeight(int32_t font);
    // Draws the icon flow from (x, *y) within width w; *y ends below the
    // last row (2 pixels) when anything was drawn.
    void DrawIcons(int32_t x, int32_t* y, int32_t w);
    bool InArrowBox(int32_t px, int32_t py) const;
    void ClearToBack();

    std::vector<Item> items_;
    std::vector<int32_t> icons_;
    std::vector<LaidOutLine> laidOut_;
    std::vector<int32_t> drawnIcons_;
    bool stopped_ = false;
    bool arrowShown_ = false;
};

// A picture of an open archive file, decoded at construction and shown
// centred on black over the whole screen; a tap destroys it.
class PictureCtrl : public Widget {
public:
    // The decoder refuses pictures above this many pixels before it
    // allocates; a damaged header cannot ask for more.
    static constexpr int64_t kMaxPicturePixels = int64_t{2048} * 2048;

    // The file is positioned at a JPEG stream of at most entryBytes bytes
    // (0: up to the end of the file).
    PictureCtrl(Widget* parent, std::FILE* file, int64_t entryBytes = 0);
    ~PictureCtrl() override;

    bool decoded() const { return pixels_ != nullptr; }
    int32_t pictureWidth = 0, pictureHeight = 0;
    int32_t shownWidth = 0, shownHeight = 0;
    uint8_t scaled = 0;

protected:
    int32_t OnPaint(const WndMsg& msg) override;
    int32_t OnPenDown(const WndMsg& msg) override;

private:
    std::unique_ptr<uint16_t[]> pixels_;
};

// The display size of a pw x ph picture on a W x H control: stretched
// into the control when larger, enlarged into the centre box (keeping its
// aspect) when smaller than it, else its own size.
void PictureDisplaySize(int32_t pw, int32_t ph, int32_t W, int32_t H, int32_t* w, int32_t* h, bool* scaled);

class PoiDescriptionPage : public Page {
public:
    PoiDescriptionPage(Widget* parent, const char16_t* title, int32_t titleLength);
    ~PoiDescriptionPage() override;

    void SetTexts(const char16_t* summary, int32_t summaryLength, const char16_t* description,
                  int32_t descriptionLength);

    InfoTextView* view = nullptr;
    TextLabel* titleLabel = nullptr;
    ImageButton* bottomButton = nullptr;
    int32_t barWidth = 0;
    int32_t barTop = 1;
    int32_t boxHeight = 0;
    int32_t barHeight = 0;
    uint8_t upPressed = 0;
    uint8_t downPressed = 0;

protected:
    int32_t OnPaint(const WndMsg& msg) override;
    int32_t OnPenDown(const WndMsg& msg) override;
    int32_t OnPenUp(const WndMsg& msg) override;

private:
    void DrawBox(int32_t x, int32_t y, bool up, bool pressed);
};

// Registers "PoiDescriptionPage": PageRequest::data a PoiDescriptionRequest.
struct PoiDescriptionRequest {
    std::u16string title;
    std::u16string summary;
    std::u16string description;
};
void RegisterPoiDescriptionPage();

}  // namespace nav
