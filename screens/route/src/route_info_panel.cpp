/*
 * Paints a route summary either as a one-line bar with road name and value, or as a panel that
 * stacks captions, name, distance and value; the mode is given at construction. Setters copy the
 * caller's bytes into fixed buffers, cut between characters, and painting reads those buffers
 * alone. The drawing routines share one set of font slots, so code that narrows a font to fit a
 * text must put its size back before the next text uses it. Some members record the cell sizes and
 * line breaks the last drawing chose.
 */
#include "nav/screens/route/route_info_panel.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "nav/text/text_table.h"
#include "nav/ui/surface.h"
#include "nav/ui/toolkit.h"

namespace nav {

namespace {
namespace route_panel {

// Slots of fonts_: "VERA_SANS_B" cells, then the two italic-bold ones.
enum FontSlot : size_t {
    kBold7x10 = 0,
    kBold10 = 1,
    kBold12 = 2,
    kBold14 = 3,
    kBold16 = 4,
    kBold22 = 5,
    kBold24 = 6,
    // The constructor gives every slot from this one on the italic-bold face, so a new upright
    // size has to be inserted before it, with its cell at the same place in kCells.
    kPrefixFont = 7,
    kSuffixFont = 8,
};

struct Cell {
    int32_t w, h;
};
// Indexed by FontSlot, so the order must match the enum. The constructor applies these sizes, and
// DrawBar reads the width of the suffix cell from here.
constexpr Cell kCells[9] = {{7, 10}, {10, 10}, {12, 12}, {14, 14}, {16, 16}, {22, 22}, {24, 24}, {14, 14}, {14, 14}};

// A narrowed name never goes below this cell width; a name that still does
// not fit breaks into two lines of this cell.
constexpr int32_t kSmallestNameCell = 9;

inline uint16_t White() { return PackRgb565(255, 255, 255); }
inline uint16_t Black() { return PackRgb565(0, 0, 0); }
inline uint16_t Grey() { return PackRgb565(128, 128, 128); }
inline uint16_t LightBlue() { return PackRgb565(82, 178, 252); }

// UTF-8 continuation bytes have the top bits 10. In the two-byte letter C3 A9, A9 masks to 80 and
// is one, while C3 masks to C0 and starts the character.
inline bool IsContinuation(char c) { return (static_cast<uint8_t>(c) & 0xC0) == 0x80; }

// The length of text cut to at most `limit` bytes without splitting a
// UTF-8 character; a negative or absent text counts as empty.
size_t CutLength(const char* text, int32_t length, size_t limit) {
    if (text == nullptr || length <= 0) return 0;
    size_t n = static_cast<size_t>(length);
    if (n <= limit) return n;
    // If the first byte left out is a continuation byte, the cut falls inside a character and
    // moves back to its start. With two ASCII letters followed by C3 A9 and a limit of 3, byte 3
    // is A9, so the result is 2.
    n = limit;
    while (n > 0 && IsContinuation(text[n])) --n;
    return n;
}

// Moves a cut back to the start of the character it falls in.
size_t BackToBoundary(const char* text, size_t n) {
    while (n > 0 && IsContinuation(text[n])) --n;
    return n;
}

// The standard caption texts: "%s" or "%s:" of a main-section text.
std::string Caption(int index, bool colon) {
    // A missing text gives an empty caption, though the colon is still added when asked for.
    const char* t = GetText(index);
    std::string s = t != nullptr ? t : "";
    if (colon) s += ':';
    return s;
}

// Stores no terminator, so readers must use the length with the buffer. An empty or null text only
// sets the length to zero, and the old bytes stay behind unread. The limit must not exceed N.
template <size_t N>
void CopyCut(std::array<char, N>& out, size_t& outLength, const char* text, int32_t length, size_t limit) {
    outLength = CutLength(text, length, limit);
    if (outLength > 0) std::memcpy(out.data(), text, outLength);
}

}  // namespace route_panel
}  // namespace


RouteInfoPanel::RouteInfoPanel(Widget* parent, int32_t x, int32_t y, int32_t width, int32_t height,
                               int32_t imageSet, int32_t mode)
    : Widget(parent, x, y, width, height, true), imageSet_(imageSet), mode_(mode) {
    using namespace route_panel;
    // Each slot gets its own handle, even where two slots have the same face and size, so resizing
    // one slot is done on its own handle. Only handles that are not negative are sized.
    for (size_t i = 0; i < fonts_.size(); ++i) {
        fonts_[i] = GetFont(i >= kPrefixFont ? "VERA_SANS_IB" : "VERA_SANS_B");
        if (fonts_[i] >= 0) SetFontSize(fonts_[i], kCells[i].w, kCells[i].h);
    }
}

RouteInfoPanel::~RouteInfoPanel() {
    for (int32_t& f : fonts_) {
        if (f >= 0) ReleaseFont(f);
        f = -1;
    }
}

// ---- Setters ------------------------------------------------------------------

void RouteInfoPanel::SetName(const char* text, int32_t length, const TextParts* parts) {
    using namespace route_panel;
    // The name is cut first and everything below works with the cut length. The terminator that
    // follows needs one byte beyond kNameLimit in the buffer.
    nameLength_ = CutLength(text, length, kNameLimit);
    if (nameLength_ > 0) std::memcpy(name_.data(), text, nameLength_);
    name_[nameLength_] = '\0';
    // The parts are copied, so the caller's struct may go away. An empty name drops them.
    parts_ = parts != nullptr && nameLength_ > 0 ? *parts : TextParts{};
    if (nameLength_ == 0) {
        mainStart_ = 0;
        mainLength_ = 0;
        return;
    }
    // Works out which stretch of the name is the main part, by taking the prefixes and the suffix
    // away. For 15 bytes with a prefix of 3 at 0 and a suffix of 4, the main part starts at 3 and
    // is 8 long.
    int32_t start = 0;
    int32_t length2 = static_cast<int32_t>(nameLength_);
    if (parts_.prefixLength != 0) {
        start = parts_.prefixStart + parts_.prefixLength;
        length2 -= parts_.prefixLength;
    }
    // A second prefix replaces the start found for the first, so it has to lie after it, with the
    // main part following directly.
    if (parts_.secondPrefixLength != 0) {
        start = parts_.secondPrefixStart + parts_.secondPrefixLength;
        length2 -= parts_.secondPrefixLength;
    }
    if (parts_.suffixLength != 0) length2 -= parts_.suffixLength;
    mainStart_ = start;
    // Parts that together exceed a cut name would give a negative length, so it stops at zero.
    mainLength_ = std::max(length2, 0);
}

void RouteInfoPanel::SetValueText(const char* text, int32_t length) {
    route_panel::CopyCut(value_, valueLength_, text, length, kShortLimit);
}
void RouteInfoPanel::SetNameCaption(const char* text, int32_t length) {
    route_panel::CopyCut(nameCaption_, nameCaptionLength_, text, length, kShortLimit);
}
void RouteInfoPanel::SetDistanceText(const char* text, int32_t length) {
    route_panel::CopyCut(distance_, distanceLength_, text, length, kShortLimit);
}
void RouteInfoPanel::SetDistanceUnitText(const char* text, int32_t length) {
    route_panel::CopyCut(unit_, unitLength_, text, length, kShortLimit);
}
// Shares its buffer with the first line of SetValueCaption, so whichever is called last wins. The
// bar draws this text as the suffix of the value, the panel as the first caption line above it.
void RouteInfoPanel::SetValueSuffix(const char* text, int32_t length) {
    route_panel::CopyCut(caption1_, caption1Length_, text, length, kCaptionLimit);
}
void RouteInfoPanel::SetDistanceCaption(const char* text, int32_t length) {
    route_panel::CopyCut(distanceCaption_, distanceCaptionLength_, text, length, kCaptionLimit);
}
void RouteInfoPanel::SetValueCaption(const char* line1, int32_t length1, const char* line2, int32_t length2) {
    route_panel::CopyCut(caption1_, caption1Length_, line1, length1, kCaptionLimit);
    route_panel::CopyCut(caption2_, caption2Length_, line2, length2, kCaptionLimit);
}

// Loads the captions from the text table. It also overwrites a suffix set earlier, because the
// first line of the value caption uses the same buffer.
void RouteInfoPanel::SetStandardCaptions() {
    using namespace route_panel;
    const std::string name = Caption(72, true);
    const std::string distance = Caption(73, true);
    // Some languages put the two words of the time caption the other way
    // round; the colon still ends the second line.
    const bool swapped = GetUiLanguage() == 7;
    const std::string line1 = Caption(swapped ? 75 : 74, false);
    const std::string line2 = Caption(swapped ? 74 : 75, true);
    SetNameCaption(name.data(), static_cast<int32_t>(name.size()));
    SetDistanceCaption(distance.data(), static_cast<int32_t>(distance.size()));
    SetValueCaption(line1.data(), static_cast<int32_t>(line1.size()), line2.data(),
                    static_cast<int32_t>(line2.size()));
}

// ---- Drawing ------------------------------------------------------------------

int32_t RouteInfoPanel::TextWidth(const char* text, size_t length, int32_t font) {
    if (length == 0 || font < 0) return 0;
    int32_t w = 0, h = 0;
    MeasureText(text, static_cast<int32_t>(length), font, &w, &h);
    return w;
}

void RouteInfoPanel::DrawNameFitted(int32_t x, int32_t y, int32_t boxWidth, int32_t boxHeight, uint16_t colour,
                                    int32_t font) {
    using namespace route_panel;
    // Tries one line first, narrowing the font a step at a time, and breaks the name into two
    // small lines only if that fails. The result is cleared at the start, so an early return
    // leaves no result from an earlier paint.
    lastFit_ = FitResult{};
    if (font < 0 || nameLength_ == 0) return;
    SetColour(colour);
    int32_t cw = 0, ch = 0;
    GetFontSize(font, &cw, &ch);
    const int32_t originalW = cw, originalH = ch;
    const char* text = name_.data();
    const size_t n = nameLength_;
    int32_t w = TextWidth(text, n, font);
    // Only the width shrinks, the height stays. A text exactly as wide as the box still counts as
    // too wide here, so a 14 cell may step through 13 down to 9 before the name is broken.
    while (w >= boxWidth && cw - 1 >= kSmallestNameCell) {
        --cw;
        SetFontSize(font, cw, ch);
        w = TextWidth(text, n, font);
    }
    if (w < boxWidth) {
        DrawTextInRect(x, y, boxWidth, boxHeight, text, static_cast<int32_t>(n), font);
        lastFit_.cellWidth = cw;
        lastFit_.line1.assign(text, n);
    } else {
        // The last space whose text before it fits, in the narrowed cell.
        size_t space = n;
        // Runs from the end to find the last usable space; the decrement inside the condition lets
        // the unsigned index reach 0 without wrapping. If "Long Street" fits but the whole of
        // "Long Street Name" does not, the space at 11 is chosen.
        for (size_t i = n; i-- > 0;) {
            if (text[i] == ' ' && TextWidth(text, i, font) <= boxWidth) {
                space = i;
                break;
            }
        }
        // Comes after the search for the space, and makes the height small too, so that the second
        // line can sit one cell below the first.
        SetFontSize(font, kSmallestNameCell, kSmallestNameCell);
        size_t firstLength = 0, secondStart = 0;
        if (space < n) {
            firstLength = space;
            // Skips the space itself: after a break at 11 the second line starts at 12.
            secondStart = space + 1;
        } else {
            // The longest prefix that fits, shortened whole characters at a
            // time, less two bytes; the cut backs off to a character start
            // so that no character is split across the lines.
            size_t fit = n;
            while (fit > 0 && TextWidth(text, fit, font) > boxWidth) fit = BackToBoundary(text, fit - 1);
            // With 20 ASCII bytes fitting, the first line takes 18 and the second starts at byte
            // 18, so nothing is lost between them.
            firstLength = fit >= 2 ? BackToBoundary(text, fit - 2) : 0;
            secondStart = firstLength;
        }
        DrawTextInRect(x, y, boxWidth, boxHeight, text, static_cast<int32_t>(firstLength), font);
        DrawTextInRect(x, y + kSmallestNameCell, boxWidth, boxHeight, text + secondStart,
                       static_cast<int32_t>(n - secondStart), font);
        lastFit_.cellWidth = kSmallestNameCell;
        lastFit_.line1.assign(text, firstLength);
        lastFit_.line2.assign(text + secondStart, n - secondStart);
    }
    // The font is one of the shared slots, so its first size must return before other text is
    // drawn with it.
    if (cw != originalW || lastFit_.cellWidth != originalW) SetFontSize(font, originalW, originalH);
}

void RouteInfoPanel::DrawNameParts(int32_t x, int32_t y, int32_t boxWidth, int32_t boxHeight) {
    using namespace route_panel;
    // Nothing is fitted on this path, so the record of the last fit is left empty.
    lastFit_ = FitResult{};
    const int32_t n = static_cast<int32_t>(nameLength_);
    // Parts come from the caller and may reach past a name cut to its
    // limit: each is clipped to the name.
    auto clip = [n](int32_t start, int32_t length, int32_t* s, int32_t* l) {
        *s = std::clamp(start, 0, n);
        *l = std::clamp(length, 0, n - *s);
    };
    // Draws one part and then moves x and narrows the box by its width, so the calls below must
    // follow reading order. With x 35 and a box of 200, a prefix 40 wide puts the next part at 75
    // with 160 left. Once the box is used up, later parts are skipped.
    auto drawPart = [&](int32_t start, int32_t length, int32_t font, uint16_t colour) {
        int32_t s = 0, l = 0;
        clip(start, length, &s, &l);
        if (l == 0 || font < 0 || boxWidth <= 0) return;
        SetColour(colour);
        DrawTextInRect(x, y, boxWidth, boxHeight, name_.data() + s, l, font);
        const int32_t w = TextWidth(name_.data() + s, static_cast<size_t>(l), font);
        x += w;
        boxWidth -= w;
    };
    if (parts_.prefixLength != 0)
        drawPart(parts_.prefixStart, parts_.prefixLength, fonts_[kPrefixFont], Grey());
    if (parts_.secondPrefixLength != 0)
        drawPart(parts_.secondPrefixStart, parts_.secondPrefixLength, fonts_[kPrefixFont], Grey());
    // The parts have fixed fonts and are not narrowed; the font handed to DrawName plays no role
    // here.
    drawPart(mainStart_, mainLength_, fonts_[kBold14], LightBlue());
    if (parts_.suffixLength != 0)
        drawPart(parts_.suffixStart, parts_.suffixLength, fonts_[kSuffixFont], Grey());
}

void RouteInfoPanel::DrawName(int32_t x, int32_t y, int32_t boxWidth, int32_t boxHeight, int32_t font) {
    using namespace route_panel;
    if (nameLength_ == 0) {
        lastFit_ = FitResult{};
        return;
    }
    // A main part as long as the name means that no prefix or suffix took anything away, so the
    // name can be fitted as one text. A name of 12 bytes with a prefix of 3 has a main part of 9
    // and is drawn in parts.
    if (mainLength_ == static_cast<int32_t>(nameLength_))
        DrawNameFitted(x, y, boxWidth, boxHeight, LightBlue(), font);
    else
        DrawNameParts(x, y, boxWidth, boxHeight);
}

void RouteInfoPanel::DrawBar() {
    using namespace route_panel;
    const bool wide = gScreenWidth == 800;
    const int32_t w = width();
    int32_t w61 = 0, h61 = 0, w62 = 0, h62 = 0, w63 = 0, h63 = 0, w64 = 0, h64 = 0, w65 = 0, h65 = 0;
    GetImageSize(imageSet_, 61, &w61, &h61);
    GetImageSize(imageSet_, 62, &w62, &h62);
    GetImageSize(imageSet_, 63, &w63, &h63);
    GetImageSize(imageSet_, 64, &w64, &h64);
    GetImageSize(imageSet_, 65, &w65, &h65);

    DrawImage(0, 0, imageSet_, 63);
    int32_t at = w63;
    if (w64 > 0) {
        // The count suits a middle image one pixel wide: with a bar of 480 and ends of 10 each,
        // 459 copies bring the right end to 469, and it finishes at 479.
        const int32_t copies = w - w63 - w65 - 1;
        // Copies beyond the bar's right edge would only be clipped away.
        for (int32_t i = 0; i < copies && at < w; ++i, at += w64) DrawImage(at, 0, imageSet_, 64);
    }
    DrawImage(at, 0, imageSet_, 65);

    // A suffix of four bytes or more (a longer AM or PM text) takes the
    // smaller font so that it stays inside the bar.
    const size_t suffixLength = caption1Length_;
    // The length is in bytes, not characters, so two letters of two bytes each already count as
    // long.
    const bool longSuffix = suffixLength >= 4;
    const size_t suffixSlot = longSuffix ? (wide ? kBold14 : kBold7x10) : (wide ? kBold16 : kBold10);
    if (wide) {
        DrawImage(7, 10, imageSet_, 61);
        DrawName(35, 10, w - w62 - 135, 22, fonts_[kBold22]);
        DrawImage(w - w62 - 120, 10, imageSet_, 62);
        SetColour(LightBlue());
        DrawTextInRect(w - 115, 9, 75, 22, value_.data(), static_cast<int32_t>(valueLength_), fonts_[kBold22]);
        SetColour(White());
        if (longSuffix)
            DrawTextInRect(w - 43, 15, 40, 14, caption1_.data(), static_cast<int32_t>(suffixLength),
                           fonts_[suffixSlot]);
        else
            DrawTextInRect(w - 41, 15, 36, 16, caption1_.data(), static_cast<int32_t>(suffixLength),
                           fonts_[suffixSlot]);
    } else {
        DrawImage(7, 6, imageSet_, 61);
        // The box ends where image 62 begins: with w 480 and an image 16 wide, it runs from 25 for
        // 354 pixels to 379, which is the image's left edge. The two offsets have to change
        // together.
        DrawName(25, 5, w - w62 - 110, 14, fonts_[kBold14]);
        DrawImage(w - w62 - 85, 6, imageSet_, 62);
        SetColour(LightBlue());
        DrawTextInRect(w - 85, 4, 55, 16, value_.data(), static_cast<int32_t>(valueLength_), fonts_[kBold16]);
        SetColour(White());
        if (longSuffix)
            DrawTextInRect(w - 30, 10, 30, 10, caption1_.data(), static_cast<int32_t>(suffixLength),
                           fonts_[suffixSlot]);
        else
            DrawTextInRect(w - 28, 10, 26, 10, caption1_.data(), static_cast<int32_t>(suffixLength),
                           fonts_[suffixSlot]);
    }
    // Records the cell width used for the suffix, or 0 when there was none.
    lastSuffixCell_ = suffixLength > 0 ? kCells[suffixSlot].w : 0;
}

// Narrows the font until both texts fit and returns the width reached. The font is left at that
// width so the caller can draw with it; the caller must save the size beforehand and restore it
// afterwards. The second text may be null.
int32_t RouteInfoPanel::NarrowToFit(int32_t font, int32_t boxWidth, const char* a, size_t aLength, const char* b,
                                    size_t bLength) {
    int32_t cw = 0, ch = 0;
    GetFontSize(font, &cw, &ch);
    auto widest = [&] {
        // The wider text decides, so that two caption lines come out in the same cell.
        return std::max(TextWidth(a, aLength, font), b != nullptr ? TextWidth(b, bLength, font) : 0);
    };
    int32_t w = widest();
    // The toolkit's smallest cell ends the loop for a text that fits no cell.
    while (w >= boxWidth && cw - 1 >= kSmallestCellWidth) {
        --cw;
        SetFontSize(font, cw, ch);
        w = widest();
    }
    return cw;
}

void RouteInfoPanel::DrawPanel() {
    using namespace route_panel;
    const int32_t w = width();
    // Clears the whole area first, since the texts below paint over it and may be shorter than at
    // the last paint.
    SetColour(Black());
    FillRect(0, 0, w, height());
    const bool wide = gScreenWidth == 800;
    // Chosen by the exact screen size, not by the panel's own. Any other size takes the last
    // layout, which still uses a few larger values on an 800 wide screen.
    const bool large = wide && gScreenHeight == 480;
    const bool medium = gScreenWidth == 480 && gScreenHeight == 272;

    // The lists below fill the fields by position, so a new or moved field must be changed in all
    // three. Fields ending in Top count from the panel's top, while the Below and Gap fields are
    // added to the caption top of their block: in the large layout the distance is at 133 + 25 =
    // 158 and its unit at 133 + 32 = 165.
    struct Layout {
        int32_t margin;
        size_t captionFont;
        int32_t nameCaptionTop, nameCaptionHeight;
        size_t nameFont;
        int32_t nameHeight;
        int32_t distanceCaptionTop, distanceCaptionHeight;
        size_t distanceFont;
        int32_t distanceBelow;
        size_t unitFont;
        int32_t unitBelow;
        int32_t valueCaptionTop, valueCaptionGap;
        size_t valueFont;
        int32_t valueTop, valueHeight;
    };
    Layout l;
    if (large)
        l = {20, kBold22, 25, 22, kBold22, 30, 133, 30, kBold24, 25, kBold16, 32, 230, 25, kBold24, 285, 30};
    else if (medium)
        l = {10, kBold14, 15, 14, kBold16, 16, 73, 14, kBold22, 15, kBold14, 22, 130, 16, kBold22, 166, 22};
    else
        l = {3, kBold12, 10, 12, kBold14, 14, 55, 12, wide ? kBold24 : kBold22, wide ? 25 : 15, kBold12, 24, 105,
             wide ? 25 : 16, kBold16, 141, 16};
    const int32_t captionBoxHeight = wide ? 27 : 18;
    const int32_t box = w - l.margin;
    const int32_t captionFont = fonts_[l.captionFont];

    auto drawNarrowed = [&](int32_t top, int32_t boxHeight, const char* text, size_t length) {
        if (length == 0 || captionFont < 0) return;
        int32_t cw = 0, ch = 0;
        GetFontSize(captionFont, &cw, &ch);
        const int32_t used = NarrowToFit(captionFont, box, text, length, nullptr, 0);
        SetColour(White());
        DrawTextInRect(l.margin, top, box, boxHeight, text, static_cast<int32_t>(length), captionFont);
        // Restoring matters at once: in the large layout the name is drawn with the same slot as
        // the captions.
        if (used != cw) SetFontSize(captionFont, cw, ch);
    };

    drawNarrowed(l.nameCaptionTop, l.nameCaptionHeight, nameCaption_.data(), nameCaptionLength_);
    DrawName(l.margin, l.nameCaptionTop + l.nameCaptionHeight + 3, box, l.nameHeight, fonts_[l.nameFont]);
    drawNarrowed(l.distanceCaptionTop, l.distanceCaptionHeight, distanceCaption_.data(), distanceCaptionLength_);

    const int32_t distanceFont = fonts_[l.distanceFont];
    const int32_t distanceTop = l.distanceCaptionTop + l.distanceBelow;
    // Stays zero without a distance text, and the unit then starts near the left margin.
    int32_t distanceWidth = 0;
    if (distanceLength_ > 0 && distanceFont >= 0) {
        int32_t dw = 0, dh = 0;
        GetFontSize(distanceFont, &dw, &dh);
        SetColour(LightBlue());
        DrawTextInRect(l.margin, distanceTop, box, dh + 8, distance_.data(), static_cast<int32_t>(distanceLength_),
                       distanceFont);
        // Measured in the font the number was drawn with, because the unit is placed right after
        // it.
        distanceWidth = TextWidth(distance_.data(), distanceLength_, distanceFont);
    }
    const int32_t unitFont = fonts_[l.unitFont];
    if (unitLength_ > 0 && unitFont >= 0) {
        int32_t cw = 0, ch = 0;
        GetFontSize(unitFont, &cw, &ch);
        // The wider the number, the less room the unit gets, so a long distance can narrow its
        // unit.
        const int32_t unitBox = w - distanceWidth;
        const int32_t used = NarrowToFit(unitFont, unitBox, unit_.data(), unitLength_, nullptr, 0);
        SetColour(White());
        DrawTextInRect(l.margin + distanceWidth + 2, l.distanceCaptionTop + l.unitBelow, unitBox, ch + 8,
                       unit_.data(), static_cast<int32_t>(unitLength_), unitFont);
        if (used != cw) SetFontSize(unitFont, cw, ch);
    }

    // One line is enough to enter. Both are narrowed together, and the width they ended up with is
    // recorded before the font is restored.
    if ((caption1Length_ > 0 || caption2Length_ > 0) && captionFont >= 0) {
        int32_t cw = 0, ch = 0;
        GetFontSize(captionFont, &cw, &ch);
        const int32_t used =
            NarrowToFit(captionFont, box, caption1_.data(), caption1Length_, caption2_.data(), caption2Length_);
        SetColour(White());
        DrawTextInRect(l.margin, l.valueCaptionTop, box, captionBoxHeight, caption1_.data(),
                       static_cast<int32_t>(caption1Length_), captionFont);
        DrawTextInRect(l.margin, l.valueCaptionTop + l.valueCaptionGap, box, captionBoxHeight, caption2_.data(),
                       static_cast<int32_t>(caption2Length_), captionFont);
        lastCaptionCell_ = used;
        if (used != cw) SetFontSize(captionFont, cw, ch);
    }

    if (valueLength_ > 0 && fonts_[l.valueFont] >= 0) {
        SetColour(LightBlue());
        DrawTextInRect(l.margin, l.valueTop, box, l.valueHeight, value_.data(), static_cast<int32_t>(valueLength_),
                       fonts_[l.valueFont]);
    }
}

// Any mode other than the two known ones paints nothing.
int32_t RouteInfoPanel::OnPaint(const WndMsg&) {
    if (mode_ == kBar)
        DrawBar();
    else if (mode_ == kPanel)
        DrawPanel();
    return 0;
}

}  // namespace nav
