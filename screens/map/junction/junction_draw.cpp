// The drawing steps of the junction view.
#include <algorithm>
#include <string>

#include "nav/screens/map/junction/junction_view.h"
#include "nav/text/text.h"

namespace nav {

// The one image that the painter draws on and CopyToWindow sends out: 16-bit RGB565 pixels, row
// after row without padding. Its surface draws text and lines into the same pixels.
JunctionBitmap gJunctionBitmap;
// Owned here: whoever replaces it calls FreeJunctionTemplates first and then deletes it. Null
// until a view has needed it.
JunctionTemplateSet* gJunctionTemplates = nullptr;

// A size of zero or less returns false and leaves the present buffers alone. The surface is given
// the address of the pixels, so it is attached after they are assigned, and resizing them needs a
// new Attach.
bool CreateJunctionViewBuffers(int32_t width, int32_t height, TextContext* context) {
    if (width <= 0 || height <= 0) return false;
    gJunctionBitmap.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    gJunctionBitmap.width = width;
    gJunctionBitmap.height = height;
    gJunctionBitmap.surface.Attach(context, gJunctionBitmap.pixels.data(), width, height, width * 2, 0, 0);
    return true;
}

// The surface goes first because it was attached to the pixels released after it.
void FreeJunctionViewBuffers() {
    gJunctionBitmap.surface.Free();
    gJunctionBitmap.surface = Surface{};
    gJunctionBitmap.pixels = {};
    gJunctionBitmap.width = gJunctionBitmap.height = 0;
    if (gJunctionTemplates) {
        FreeJunctionTemplates(gJunctionTemplates);
        delete gJunctionTemplates;
        gJunctionTemplates = nullptr;
    }
}

namespace {

uint16_t ColourOf(const JunctionTextStyle& s) { return PackRgb565(s.red, s.green, s.blue); }

// The byte length of the UTF-8 character at text[at], never past the end;
// a byte that begins no character counts alone.
size_t CharLength(std::string_view text, size_t at) {
    const auto lead = static_cast<uint8_t>(text[at]);
    size_t n = 1;
    if (lead >= 0xF0 && lead < 0xF8) {
        n = 4;
    } else if (lead >= 0xE0) {
        // Bytes from 0xF8 up also reach this branch; they begin no character and count as one
        // byte.
        n = lead < 0xF0 ? 3 : 1;
    } else if (lead >= 0xC0) {
        n = 2;
    }
    n = std::min(n, text.size() - at);
    for (size_t k = 1; k < n; ++k) {
        // A broken sequence ends before the first byte that does not continue it: C3 41 gives 1.
        // The result is at least 1, so a loop that steps by it moves on.
        if ((static_cast<uint8_t>(text[at + k]) & 0xC0) != 0x80) return k;
    }
    return n;
}

// Indexed by the language number of the sign's texts, so the order must not change.
// DrawSignpostTexts uses entry 0 for numbers past the end.
const char* const kLanguageCodes[25] = {"ENG", "BAQ", "CAT", "CZE", "DAN", "DUT", "FIN", "FRE", "GLG",
                                        "GER", "HUN", "ITA", "NOR", "POR", "SLO", "SPA", "SWE", "WEL",
                                        "POL", "LIT", "LAV", "EST", "RUM", "SLV", "RUS"};

std::string ToUtf8(const std::u16string& text) {
    char buffer[257];
    const size_t n = Utf16ToUtf8(text, buffer);
    return std::string(buffer, n);
}

// The points (x + sx * t, y + sy * t), t from 0 below n, that lie on the
// surface: a corner far larger than the picture costs no more than the
// picture's own size.
void DrawDiagonal(Surface& sf, int32_t x, int32_t y, int32_t sx, int32_t sy, int32_t n, uint16_t colour) {
    // lo and hi bound the t that stay on the surface; clip narrows them once for each axis. Going
    // right from x = -3, t starts at 3. Steps must be 1 or -1, since a step of 0 would be treated
    // as -1. With no point on the surface lo reaches hi and nothing is drawn.
    int64_t lo = 0, hi = n;
    auto clip = [&](int64_t p, int32_t step, int32_t size) {
        if (step > 0) {
            lo = std::max<int64_t>(lo, -p);
            hi = std::min<int64_t>(hi, size - p);
        } else {
            lo = std::max<int64_t>(lo, p - (size - 1));
            hi = std::min<int64_t>(hi, p + 1);
        }
    };
    clip(x, sx, sf.width);
    clip(y, sy, sf.height);
    for (int64_t t = lo; t < hi; ++t) {
        SetBitmapPixel(sf, static_cast<int32_t>(x + sx * t), static_cast<int32_t>(y + sy * t), colour);
    }
}

}  // namespace

JunctionPainter::JunctionPainter(const JunctionViewScreen& screen, const JunctionTemplateSet& set,
                                 const SignpostInfo& sign)
    : screen_(screen), set_(set), sign_(sign) {}

// Follows the width of the bitmap being drawn on, which during a PictureCanvas is the picture's
// width and not the screen's.
int32_t JunctionPainter::margin() const { return gJunctionBitmap.width == 800 ? 4 : 2; }

int32_t JunctionPainter::FontOf(const JunctionTextStyle& style) const {
    return style.weight == 1 ? screen_.boldFont : screen_.normalFont;
}

// The stored length is capped at the buffer's size, so an oversized one does not read past it.
// Item 0 of list 0 is the route number, list 1 holds the text rows, and item 0 of list 2 is the
// text for shields of type 1.
std::u16string JunctionPainter::ItemText(int list, int item) const {
    const auto& t = sign_.texts;
    const size_t n = std::min<size_t>(t.length[static_cast<size_t>(list)][static_cast<size_t>(item)],
                                      kSignpostItemChars);
    const auto& buf = t.text[static_cast<size_t>(list)][static_cast<size_t>(item)];
    return std::u16string(buf.data(), n);
}

// Nothing is blended: a pixel with alpha 0 is skipped and any other alpha is drawn opaque. Parts
// outside the bitmap are cut off, so x and y may be negative.
void JunctionPainter::BlitJunctionPicture(int32_t x, int32_t y, const JunctionPicture& p) const {
    JunctionBitmap& b = gJunctionBitmap;
    if (b.empty() || p.pixels.empty() || (p.channels != 3 && p.channels != 4)) return;
    const int32_t c = p.channels;
    for (int32_t i = 0; i < p.height; ++i) {
        const int32_t by = y + i;
        if (by < 0 || by >= b.height) continue;
        const uint8_t* row = p.pixels.data() + static_cast<size_t>(i) * p.rowBytes;
        for (int32_t j = 0; j < p.width; ++j) {
            const int32_t bx = x + j;
            if (bx < 0 || bx >= b.width) continue;
            const uint8_t* s = row + static_cast<size_t>(j) * c;
            if (c == 4 && s[3] == 0) continue;
            b.pixels[static_cast<size_t>(by) * b.width + bx] = PackRgb565(s[0], s[1], s[2]);
        }
    }
}

std::string JunctionPainter::CfgPicturePath(std::string_view name) const {
    if (!IsSafeJunctionName(set_.country) || !IsSafeJunctionName(name)) return {};
    return screen_.folder + "\\cfg\\GMS_" + set_.country + "." + std::string(name) + ".png";
}

bool JunctionPainter::LoadCfgPicture(std::string_view name, JunctionPicture* picture) const {
    const std::string path = CfgPicturePath(name);
    return !path.empty() && LoadPngPicture(path, picture) == 1;
}

// Adds the offset of a w x h box to the panel's corner in x and y. For a panel of 300 x 120 with
// stroke 3 and margin 4, a box of 60 x 40 at the bottom right gets 300 - 3 - 4 - 60 = 233 and 120
// - 3 - 4 - 40 = 73. An unknown position leaves the corner itself.
void JunctionPainter::PlaceInPanel(uint8_t position, const JunctionPanel& panel, int32_t w, int32_t h, int32_t* x,
                                   int32_t* y) const {
    const int32_t pw = panel.width, ph = panel.height;
    const int32_t m = margin();
    const int32_t s = panel.rect.present ? panel.rect.strokeWidth : 0;
    int32_t dx = 0, dy = 0;
    switch (position) {
        case kPosCentreCentre: dx = (pw - w) / 2; dy = (ph - h) / 2; break;
        case kPosTopCentre: dx = (pw - w) / 2; dy = m + s; break;
        case kPosBottomCentre: dx = (pw - w) / 2; dy = ph - s - m - h; break;
        case kPosCentreRight: dx = pw - s - m - w; dy = (ph - h) / 2; break;
        case kPosTopRight: dx = pw - s - m - w; dy = m + s; break;
        case kPosBottomRight: dx = pw - s - m - w; dy = ph - s - m - h; break;
        case kPosCentreLeft: dx = s + m; dy = (ph - h) / 2; break;
        case kPosTopLeft: dx = m + s; dy = m + s; break;
        case kPosBottomLeft: dx = s + m; dy = ph - s - m - h; break;
        default: break;
    }
    *x += dx;
    *y += dy;
}

void JunctionPainter::DrawJunctionRect(int32_t x, int32_t y, const JunctionRect& r) {
    Surface& sf = gJunctionBitmap.surface;
    const int32_t x0 = x + r.x, y0 = y + r.y, w = r.width, h = r.height;
    const uint16_t fill = PackRgb565(r.fillRed, r.fillGreen, r.fillBlue);
    const uint16_t stroke = PackRgb565(r.strokeRed, r.strokeGreen, r.strokeBlue);
    sf.FillRect(x0, y0, w, h, fill);
    // Sides too short for two corners and a pixel between them get a plain outline: rx 10 needs a
    // width of 21.
    if (w < 2 * r.rx + 1 || h < 2 * r.ry + 1) {
        sf.DrawRect(x0, y0, w, h, stroke);
        return;
    }
    const int32_t d = std::min(r.rx, r.ry);
    for (int32_t k = 0; k < r.strokeWidth; ++k) {
        sf.DrawHLine(x0 + k + r.rx, x0 + w - k - r.rx - 1, y0 + k, stroke);
        sf.DrawHLine(x0 + k + r.rx, x0 + w - k - r.rx - 1, y0 + h - 1 - k, stroke);
        sf.DrawVLine(x0 + k, y0 + k + r.ry, y0 + h - k - r.ry - 1, stroke);
        sf.DrawVLine(x0 + w - 1 - k, y0 + k + r.ry, y0 + h - k - r.ry - 1, stroke);
        // Corners are cut at 45 degrees. With rx and ry 4 at the origin, ring 0 runs through
        // (1,3), (2,2), (3,1) and (4,0), joining the left line that starts at y 4 to the top line
        // that starts at x 4.
        const int32_t left = x0 + k + 1, right = x0 + w - k - 2;
        const int32_t top = y0 + k + r.ry - 1, bottom = y0 + h - k - r.ry;
        DrawDiagonal(sf, left, top, 1, -1, d, stroke);
        DrawDiagonal(sf, right, top, -1, -1, d, stroke);
        DrawDiagonal(sf, left, bottom, 1, 1, d, stroke);
        DrawDiagonal(sf, right, bottom, -1, 1, d, stroke);
        // Each ring lies one pixel further in on both axes, so its diagonal is two steps away from
        // the last. This second diagonal fills the gap: x + y is 4 for ring 0 and 6 for ring 1,
        // and 5 is drawn here.
        if (r.rx > 1) {
            DrawDiagonal(sf, left, top + 1, 1, -1, d, stroke);
            DrawDiagonal(sf, right, top + 1, -1, -1, d, stroke);
            DrawDiagonal(sf, left, bottom - 1, 1, 1, d, stroke);
            DrawDiagonal(sf, right, bottom - 1, -1, 1, d, stroke);
        }
    }
}

// The picture is loaded first because its size decides the place. On failure out is not written,
// so an element cleared by StartSignposts keeps its empty rectangle and takes no room from the
// rows.
bool JunctionPainter::DrawPictureElement(std::string_view icon, uint8_t position, int32_t x, int32_t y,
                                         const JunctionPanel& panel, JunctionRectOut* out,
                                         JunctionPicture* picture) {
    if (!LoadCfgPicture(icon, picture)) return false;
    PlaceInPanel(position, panel, picture->width, picture->height, &x, &y);
    BlitJunctionPicture(x, y, *picture);
    if (out) *out = {x, y, picture->width, picture->height};
    return true;
}

void JunctionPainter::DrawDirectionArrows(int32_t x, int32_t y, const JunctionPanel& panel, JunctionRectOut* out) {
    JunctionPicture p;
    DrawPictureElement(panel.arrowsIcon, panel.arrowsPosition, x, y, panel, out, &p);
}

void JunctionPainter::DrawLaneArrows(int32_t x, int32_t y, const JunctionPanel& panel, JunctionRectOut* out) {
    JunctionPicture p;
    DrawPictureElement(panel.lanesIcon, panel.lanesPosition, x, y, panel, out, &p);
}

// Without an exit text no plate is drawn and out is left alone. The text is placed within the
// plate's own rectangle, not the panel's.
void JunctionPainter::DrawExitPlate(int32_t x, int32_t y, const JunctionPanel& panel, JunctionRectOut* out) {
    if (sign_.texts.exitLength == 0) return;
    JunctionPicture p;
    JunctionRectOut placed;
    if (!DrawPictureElement(panel.exitIcon, panel.exitPosition, x, y, panel, &placed, &p)) return;
    if (out) *out = placed;
    DrawSignpostTexts(0, placed.x, placed.y, placed.width, placed.height, nullptr, panel.exitStyle);
}

void JunctionPainter::DrawJunctionText(int32_t x, int32_t y, int32_t width, int32_t height,
                                       const JunctionTextStyle& style, const char16_t* text, int32_t length,
                                       int32_t* outWidth, int32_t* outHeight) {
    Surface& sf = gJunctionBitmap.surface;
    const int32_t size = style.size;
    const int32_t font = FontOf(style);
    int32_t ty = y + style.y;
    if (style.y > 0) ty -= size;  // the style's y is then a baseline
    int32_t tx = x + style.x;
    sf.SetFontSize(font, size, size);
    int32_t tw = 0, th = 0;
    sf.MeasureTextW(text, length, font, tw, th);
    // If either style offset is below 1 the anchor refers to the field: a text 80 wide in a field
    // of 200 is centred by moving it 60. With both positive, the style's x is the anchor point
    // itself, so x 100 with anchor 1 starts that text at 60.
    if (style.x < 1 || style.y < 1) {
        if (style.anchor == 1 && width > 0 && tw < width) tx += (width - tw) / 2;
        if (style.anchor == 2) tx = x + width - tw;
    } else {
        if (style.anchor == 1) tx -= tw / 2;
        if (style.anchor == 2) tx -= tw;
    }
    // A text too wide for its field starts at the left edge, so its beginning is kept.
    tx = std::max(tx, x);
    // A field of no size is the text's own.
    sf.DrawTextInRectW(tx, ty, width > 0 ? width : tw, height > 0 ? height : th, text, length, font,
                       ColourOf(style));
    if (outWidth) *outWidth = tw;
    if (outHeight) *outHeight = th;
}

void JunctionPainter::DrawJunctionTextWithIcon(int32_t x, int32_t y, int32_t width, int32_t height,
                                               const JunctionTextStyle& style, std::string_view text,
                                               int32_t position, int32_t length, std::string_view icon,
                                               int32_t* outWidth, int32_t* outHeight) {
    // position and length count bytes of the UTF-8 text, not characters; a range outside it draws
    // nothing.
    if (position < 0 || length < 0 || static_cast<size_t>(position) + static_cast<size_t>(length) > text.size()) {
        return;
    }
    JunctionPicture picture;
    if (!LoadCfgPicture(icon, &picture)) return;
    Surface& sf = gJunctionBitmap.surface;
    const int32_t size = style.size;
    const int32_t font = FontOf(style);
    sf.SetFontSize(font, size, size);
    const std::string_view before = text.substr(0, static_cast<size_t>(position));
    const std::string_view after = text.substr(static_cast<size_t>(position + length));
    // Whole characters, never a part of one.
    struct Piece {
        std::string_view bytes;
        int32_t w, h;
    };
    int32_t lastHeight = 0;
    // Measures character by character, so that drawing can stop between two characters at the
    // field's edge.
    auto measure = [&](std::string_view part) {
        std::vector<Piece> pieces;
        for (size_t at = 0; at < part.size();) {
            const size_t n = CharLength(part, at);
            Piece p{part.substr(at, n), 0, 0};
            sf.MeasureText(p.bytes.data(), static_cast<int32_t>(n), font, p.w, p.h);
            lastHeight = p.h;
            pieces.push_back(p);
            at += n;
        }
        return pieces;
    };
    const std::vector<Piece> head = measure(before);
    const std::vector<Piece> tail = measure(after);
    int32_t total = picture.width;
    for (const Piece& p : head) total += p.w;
    for (const Piece& p : tail) total += p.w;
    const int32_t lineHeight = std::max(lastHeight, picture.height);
    if (outWidth) *outWidth = total;
    if (outHeight) *outHeight = lineHeight;

    int32_t tx = x + style.x;
    if (style.anchor == 1 && width > 0 && total < width) tx += (width - total) / 2;
    if (style.anchor == 2) tx = x + width - total;
    // A line wider than its field would begin left of it: 130 in a field of 100 with anchor 2
    // starts at x - 30. It goes back to the plain start.
    if (tx < x) tx = x + style.x;
    int32_t ty = y + style.y;
    if (style.y > 0) ty -= size;
    const int32_t limit = x + width + style.x;
    const uint16_t colour = ColourOf(style);
    for (const Piece& p : head) {
        // The first piece that does not fit ends the line. The sizes reported above are those of
        // the full line, so the next row is placed the same way.
        if (tx + p.w > limit) return;
        sf.DrawTextInRect(tx, ty, p.w, p.h, p.bytes.data(), static_cast<int32_t>(p.bytes.size()), font, colour);
        tx += p.w;
    }
    if (tx + picture.width > limit) return;
    BlitJunctionPicture(tx, ty, picture);
    tx += picture.width;
    for (const Piece& p : tail) {
        if (tx + p.w > limit) return;
        sf.DrawTextInRect(tx, ty, p.w, p.h, p.bytes.data(), static_cast<int32_t>(p.bytes.size()), font, colour);
        tx += p.w;
    }
    (void)height;
}

void JunctionPainter::DrawSignpostTexts(int mode, int32_t x, int32_t y, int32_t width, int32_t height,
                                        const JunctionRectOut* previous, const JunctionTextStyle& style) {
    const SignpostTexts& t = sign_.texts;
    if (mode == 0) {
        const int32_t n = std::min<int32_t>(t.exitLength, kSignpostExitChars);
        if (n > 0) DrawJunctionText(x, y, width, height, style, t.exit.data(), n, nullptr, nullptr);
        return;
    }
    if (mode != 3) return;
    const int32_t g = gJunctionBitmap.width == 800 ? 2 : 1;
    const size_t langIndex = t.language < 25 ? t.language : 0;
    int32_t rowY = y;
    for (int d = 0; d < kSignpostItems; ++d) {
        const std::u16string text = ItemText(1, d);
        // The first empty item ends the list, even if later ones hold text.
        if (text.empty()) break;
        int32_t rowX = x, rowW = width;
        // Only the first row stands beside the shield. With width 200, a shield of 40 and gap 2 it
        // starts at x + 42 and is 158 wide.
        if (d == 0 && previous && previous->width > 0) {
            rowX = x + previous->width + g;
            rowW = std::max(0, width - previous->width - g);
        }
        const std::string utf8 = ToUtf8(text);
        int32_t at = 0, len = 0;
        int32_t tw = 0, th = 0;
        const std::string* icon = FindReplacementIcon(set_, utf8, kLanguageCodes[langIndex], &at, &len);
        if (icon) {
            DrawJunctionTextWithIcon(rowX, rowY, rowW, height - (rowY - y), style, utf8, at, len, *icon, &tw, &th);
        } else {
            DrawJunctionText(rowX, rowY, rowW, height - (rowY - y), style, text.data(),
                             static_cast<int32_t>(text.size()), &tw, &th);
        }
        rowY += th + g;
        // Tested after drawing, so the first row appears even in an area too low for it. In a
        // height of 50 with size 16 and steps of 20, rows stand at 0 and 20; the next would need
        // 40 + 16 = 56.
        if (rowY + style.size > y + height) break;
    }
}

const RouteNumberStyle* JunctionPainter::FindRouteShield() const {
    const std::u16string number = ItemText(0, 0);
    if (number.empty()) return nullptr;
    return MatchRouteNumber(set_, ToUtf8(number));
}

void JunctionPainter::DrawShieldText(int kind, int32_t x, int32_t y, int32_t width, int32_t height,
                                     bool parenthesised, const JunctionTextStyle& style) {
    std::u16string text = ItemText(kind == 1 ? 0 : 2, 0);
    if (text.empty()) return;
    if (parenthesised) text = u"(" + text + u")";
    DrawJunctionText(x, y, width, height, style, text.data(), static_cast<int32_t>(text.size()), nullptr, nullptr);
}

// Returns 0 without touching out when the shield does not apply or its picture is missing, which
// lets DrawShields try the next one.
int JunctionPainter::DrawShield(bool allowTo, int32_t x, int32_t y, const JunctionPanel& panel,
                                const JunctionShield& shield, int placement, JunctionRectOut* out) {
    if (shield.type == 1 && !allowTo) return 0;
    const int kind = shield.type == 1 ? 2 : 1;
    const int32_t x0 = x;
    const int32_t pw = panel.width;
    int32_t w = 0, h = 0;
    // Needs w and h, so it runs after measuring. A placement of -1 replaces x but keeps the y of
    // the panel's position: in a panel 300 wide a shield of 60 starts at 150 - 30 - 60 = 60 from
    // the left.
    auto place = [&]() {
        if (placement == 10) return;
        PlaceInPanel(panel.shieldsPosition, panel, w, h, &x, &y);
        if (placement < 0) x = x0 + pw / 2 - w / 2 - w;
        if (placement > 0) x = x0 + pw / 2 + w / 2 + w;
    };
    const bool parenthesised = shield.icon == "()";
    // The icon's text merely says that a picture is wanted; the route number selects which picture
    // and text style are used. The icon "()" asks for parentheses instead.
    if (!shield.icon.empty() && !parenthesised) {
        const RouteNumberStyle* rep = FindRouteShield();
        if (!rep) return 0;
        JunctionPicture picture;
        if (!LoadCfgPicture(rep->shield, &picture)) return 0;
        w = picture.width;
        h = picture.height;
        place();
        BlitJunctionPicture(x, y, picture);
        DrawShieldText(kind, x, y, w, h, false, rep->style);
    } else if (kind == 1) {
        std::u16string text = ItemText(0, 0);
        if (parenthesised) text = u"(" + text + u")";
        Surface& sf = gJunctionBitmap.surface;
        const int32_t font = FontOf(shield.style);
        sf.SetFontSize(font, shield.style.size, shield.style.size);
        sf.MeasureTextW(text.data(), static_cast<int32_t>(text.size()), font, w, h);
        place();
        DrawShieldText(kind, x, y, w, h, parenthesised, shield.style);
    } else {
        // Not placed in the panel: the style's own offsets from x, y position the text. The size
        // stays 0, so the rows give up no room for it.
        DrawShieldText(kind, x, y, 0, 0, parenthesised, shield.style);
    }
    if (out) *out = {x, y, w, h};
    return 1;
}

// Draws the first shield that can be drawn and stops, so the order in the template is the order of
// preference.
int JunctionPainter::DrawShields(bool allowTo, int32_t x, int32_t y, const JunctionPanel& panel, int placement,
                                 JunctionRectOut* out) {
    for (const JunctionShield& s : panel.shields) {
        if (s.present && DrawShield(allowTo, x, y, panel, s, placement, out) == 1) return 1;
    }
    return 0;
}

}  // namespace nav
