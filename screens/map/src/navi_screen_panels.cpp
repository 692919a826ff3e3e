// The painters of the guidance panel, the street box and the next-stop box.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <span>
#include <vector>
#include <string>

#include "nav/screens/map/navi_screen.h"
#include "nav/screens/map/panel_rules.h"
#include "nav/core/shared_state.h"
#include "nav/shell/app_globals.h"
#include "nav/shell/display.h"
#include "nav/text/text.h"
#include "nav/text/text_table.h"
#include "nav/text/units.h"

namespace nav {
namespace {

constexpr uint16_t kPanelWhite = Display::PackColour(255, 255, 255);
constexpr uint16_t kPanelBlack = Display::PackColour(0, 0, 0);
constexpr uint16_t kPanelBlue = Display::PackColour(82, 178, 252);
// Limit on narrowing for the sign texts; a text still too wide after it goes on two lines, unless
// it is the header.
constexpr int kPanelTextSteps = 4;
// Night grounds: the light panel grounds would glare beside the night map,
// so the panels keep their layout and white texts on dark grey instead.
constexpr uint16_t kPanelNightGradient = Display::PackColour(64, 68, 78);
constexpr uint16_t kPanelNightFlat = Display::PackColour(36, 40, 48);

// Without shared state the panels take their day colours.
bool PanelsAtNight() { return pgSharedState != nullptr && pgSharedState->dayFlag.load() == 0; }

}  // namespace

// Also leaves the font at the measured shape, and callers rely on that to draw directly
// afterwards. Size 30 narrowed by 4 sets a cell 26 wide and 30 high; the width is kept at 1 or
// more.
int32_t NaviScreen::Measure(std::u16string_view text, int32_t font, int32_t size, int32_t narrow) {
    SetFontSize(font, std::max(1, size - narrow), size);
    int32_t w = 0, h = 0;
    MeasureTextW(text.data(), static_cast<int32_t>(text.size()), font, &w, &h);
    return w;
}

void NaviScreen::DrawCentred(const std::u16string& text, int32_t font, int32_t size, int32_t narrow,
                             int32_t left, int32_t width, int32_t y, int32_t minLeft) {
    const int32_t w = Measure(text, font, size, narrow);
    // A text wider than its box would start left of it: with left 10, width 100 and a text of 120
    // the centred start is 0, which minLeft then raises.
    const int32_t x = std::max(left + (width - w) / 2, minLeft);
    DrawTextW(x, y, text.data(), static_cast<int32_t>(text.size()), font);
    // Undoes the narrowing, so the next text in this font does not inherit it.
    SetFontSize(font, size, size);
}

// Lays the ground for one part of the guidance panel: 0 for the sign texts, 1 for the far arrow, 2
// for the far distance and 3 for the near arrow. Other kinds draw nothing. Kind 2 is black already
// and needs no night colour.
void NaviScreen::FillPanelBox(int kind, int32_t x, int32_t y, int32_t w, int32_t h) {
    const bool night = PanelsAtNight();
    switch (kind) {
        case 0:
            SetColour(night ? kPanelNightGradient : Display::PackColour(210, 210, 210));
            FillGradientAlpha(x, y, w, h, kPanelBlack, 3, 85, 100);
            break;
        case 1:
            SetColour(night ? kPanelNightFlat : Display::PackColour(235, 235, 235));
            FillRectAlpha(x, y, w, h, 75, 100);
            break;
        case 2:
            SetColour(kPanelBlack);
            FillRectAlpha(x, y, w, h, 80, 100);
            break;
        case 3:
            SetColour(night ? kPanelNightGradient : kPanelWhite);
            FillGradientAlpha(x, y, w, h, kPanelBlack, 3, 85, 100);
            break;
        default:
            break;
    }
}

void NaviScreen::DrawStreetBoxFrame(const StreetBoxLayout& box) {
    SetColour(kPanelBlack);
    FillRectAlpha(box.x, box.y, box.w, box.h, 70, 100);
    SetColour(kPanelWhite);
    DrawRect(box.x, box.y, box.w, box.h);
    for (const int32_t row : box.separators) DrawHLine(box.x, box.x + box.w - 1, row);
}

// Paints the first manoeuvre in one of two forms chosen by distance. The far form stacks arrow,
// distance and up to two sign texts at the side; the near form enlarges the arrow area and moves
// texts and distance into a band at the top of the screen. Grounds go down before the images and
// texts that lie on them.
void NaviScreen::DrawGuidancePanel() {
    const ManeuverView& m = maneuvers[0];
    if (m.icon < 0 || boldFont < 0) return;
    const bool wide = width() == 800;
    const PanelLayout l = PanelLayoutFor(width());
    const int32_t W = width();
    const int32_t X = PanelLeft(W, l);
    const int32_t Y = PanelTop(height(), l);
    const int32_t D = l.panelWidth;
    const int32_t N = D - 10;
    // This value only picks the form and the lit segments; the printed distance is formatted from
    // the unconverted m.distance.
    const int32_t d = PanelDistance(m.distance, options_.distanceUnit);
    const bool near = NearForm(d);
    const int32_t s = near ? l.nearArrowShift : 0;
    const int32_t y0 = l.originY;

    if (near) {
        // Both forms end on the same row. With an arrow height of 150, a text height of 47 and a
        // shift of 10, the near box starts at Y + 30 and is 160 high, ending at Y + 190; the far
        // arrow and distance boxes add up to 150 + 40 as well.
        FillPanelBox(3, X, Y + (l.textHeight - 7) - l.nearShiftUp, D, l.arrowHeight + l.nearShiftUp);
    } else {
        FillPanelBox(1, X, Y, D, l.arrowHeight);
    }
    // The base under the arrow.
    const int32_t set = gPanelIconSet >= 0 ? gPanelIconSet : gServiceIconSet;
    // Which icon range gets the ring depends on sideBit: 28 to 44 when it is set, 46 to 62 when it
    // is clear. An icon from the range that does not match gets no base at all.
    const bool ring = (m.sideBit && m.icon >= 28 && m.icon <= 44) || (!m.sideBit && m.icon >= 46 && m.icon <= 62);
    int32_t px = 0, py = 0;
    if (ring) {
        PanelBaseAt(kPanelRingBaseFrame, W, l, &px, &py);
        DrawImage(X - 7 + px, Y + py + s, set, kPanelRingBaseFrame);
        for (int i = 0; i < m.armCount && i < kRoundaboutArmPlaces; ++i) {
            int32_t dir = m.arms[static_cast<size_t>(i)];
            // With sideBit clear the arms are mirrored, so direction 4 becomes 12. Zero is its own
            // mirror image and must be left out, or 16 - 0 would select frame 81 instead of 65.
            if (!m.sideBit && dir > 0) dir = 16 - dir;
            if (PanelArmAt(dir, W, &px, &py)) DrawImage(X - 7 + px, Y + py + s, set, 65 + dir);
        }
    } else if ((m.icon >= 2 && m.icon <= 17) || m.icon == 64) {
        // The road base has a frame of its own for the near form, so it is placed without the
        // shift s that the ring, arms and arrow take.
        const int32_t base = near ? kPanelNearBaseFrame : kPanelRoadBaseFrame;
        PanelBaseAt(base, W, l, &px, &py);
        DrawImage(X - 7 + px, Y + py, set, base);
    }
    // Drawn after the base so that the arrow lies on top of it.
    if (PanelArrowAt(m.icon, W, &px, &py)) DrawImage(X - 7 + px, Y + py + s, set, m.icon);

    // The distance bar.
    const int lit = LitSegments(d);
    const int32_t unlitFrame = near ? 86 : 84;
    int32_t segW = 0, segH = 0;
    GetImageSize(set, unlitFrame, &segW, &segH);
    const int32_t barX = DistanceBarX(W, l, near, segW);
    const int32_t barY = near ? l.nearBarY : l.barY;
    for (int k = 0; k < kDistanceSegments; ++k) {
        // The segments light from the bottom: with two lit, only the last two rows use the lit
        // frame, which follows the unlit one in the set.
        const bool on = k >= kDistanceSegments - lit;
        DrawImage(barX, barY + k * (segH + l.segmentGap) + Y + y0 + 11, set, unlitFrame + (on ? 1 : 0));
    }

    // Keeps an out-of-range setting within the unit systems the cast can name.
    const UnitSystem units = static_cast<UnitSystem>(std::min<uint8_t>(options_.distanceUnit, 2));
    std::string number, unit;
    const int kind = FormatDistance(m.distance, units, false, m.exitFlag != 0, &number, &unit);
    if (!near) {
        FillPanelBox(2, X, Y + l.arrowHeight, D, l.textHeight - 7);
        SetColour(kPanelWhite);
        // For a near distance the number string is already the whole text, so no unit is added and
        // the word font is used.
        const bool word = kind == kDistanceNear;
        const std::u16string text = Utf8ToUtf16String(word ? number : number + " " + unit);
        const int32_t size = word ? l.wordFont : l.numberFont;
        // Unlimited, but a font never narrows below a pixel.
        const int32_t narrow = NarrowToFit(text, N, -1, size, [&](std::u16string_view t, int32_t n) {
            return Measure(t, boldFont, size, n);
        });
        // Measuring again is not just for the width: the search may have left the font at another
        // narrowing, and this call sets the one to draw with.
        const int32_t w = Measure(text, boldFont, size, narrow);
        const int32_t tx = X + (N - w) / 2 + (word ? 8 : 10);
        const int32_t ty = Y + l.arrowHeight + (word ? 0 : (wide ? 8 : 2));
        DrawTextW(tx, ty, text.data(), static_cast<int32_t>(text.size()), boldFont);
        SetFontSize(boldFont, size, size);
    }

    // The texts: a header line, then the others, two lines at most.
    std::vector<std::u16string> texts;
    bool header = false;
    // Stops at the first empty line, so texts[i] and m.splits[i] still belong to the same line
    // further down.
    for (int i = 0; i < kManeuverTexts && texts.size() < 2; ++i) {
        const uint8_t n = m.lengths[static_cast<size_t>(i)];
        if (n == 0) break;
        // A first line of kind 1 or 2 is a header, which keeps to one line even when it is too
        // wide.
        if (i == 0 && (m.kinds[0] == 1 || m.kinds[0] == 2)) header = true;
        texts.emplace_back(m.texts[static_cast<size_t>(i)].data(), n);
    }
    if (near) {
        // The texts and the distance in the band at the top; the distance
        // alone when there are no texts.
        std::vector<std::u16string> all;
        // Unlike the far form, the band takes all lines up to the first empty one, not just two.
        for (int i = 0; i < kManeuverTexts; ++i) {
            const uint8_t n = m.lengths[static_cast<size_t>(i)];
            if (n == 0) break;
            all.emplace_back(m.texts[static_cast<size_t>(i)].data(), n);
        }
        const std::u16string dist = Utf8ToUtf16String(kind == kDistanceNear ? number : number + " " + unit);
        const int32_t size = l.bandFont;
        const NearBand band = FitNearBand(all, dist, W - 28, size, [&](std::u16string_view t, int32_t n) {
            return Measure(t, boldFont, size, n);
        });
        const std::u16string& line = band.line;
        // Leaves the font at the band's narrowing for the draw below. The cap bounds the ground
        // when the line is still too wide: w is at most W - 28, so with 14 pixels of padding the
        // band keeps 7 pixels free on either side.
        const int32_t w = std::min(Measure(line, boldFont, size, band.narrow), W - 28);
        const int32_t bx = (W - w - 14) / 2;
        SetColour(PanelsAtNight() ? kPanelNightGradient : kPanelWhite);
        FillGradientAlpha(bx, 1, w + 14, l.bandHeight, kPanelBlack, 3, 75, 100);
        SetColour(kPanelWhite);
        DrawTextW(bx + 7, wide ? 18 : 11, line.data(), static_cast<int32_t>(line.size()), boldFont);
        // Later painters expect the font unnarrowed, so it is restored before leaving.
        SetFontSize(boldFont, size, size);
        return;
    }
    if (texts.empty()) return;
    const int32_t signSize = l.signFont;
    auto measureSign = [&](std::u16string_view t, int32_t n) { return Measure(t, boldFont, signSize, n); };
    int notFitting = 0;
    std::vector<int32_t> narrows;
    for (const std::u16string& t : texts) {
        const int32_t n = NarrowToFit(t, N, kPanelTextSteps, signSize, measureSign);
        narrows.push_back(n);
        // The count, header included, goes to PanelTextBoxFor along with the line numbers.
        if (measureSign(t, n) > N) ++notFitting;
    }

    // Which texts wrap: those too wide for a line, but for the header.
    std::vector<int> lines;
    for (size_t i = 0; i < texts.size(); ++i)
        lines.push_back(measureSign(texts[i], narrows[i]) <= N || (header && i == 0) ? 1 : 2);
    // The line counts must be settled first, since the box height and the rows in lineTops follow
    // from them. The index line then walks through those rows, a wrapped text taking two: a header
    // and one wrapped text use three.
    const PanelTextBox box = PanelTextBoxFor(Y, l, wide, lines, notFitting, BoldCell(signSize));
    FillPanelBox(0, X, box.y, D, box.h);
    SetColour(kPanelWhite);
    size_t line = 0;
    for (size_t i = 0; i < texts.size(); ++i) {
        const std::u16string& t = texts[i];
        if (lines[i] == 1) {
            DrawCentred(t, boldFont, signSize, narrows[i], X + 4, N, box.lineTops[line++], X + 4);
            continue;
        }
        const TextSplit split = WrapText(t, m.splits[i], N, kPanelTextSteps, measureSign);
        DrawCentred(split.first, boldFont, signSize, split.narrow, X + 4, N, box.lineTops[line++], X + 4);
        DrawCentred(split.second, boldFont, signSize, split.narrow, X + 4, N, box.lineTops[line++], X + 4);
    }
}

// Paints the next street name and the distance in a box that is laid out upwards from its bottom
// edge. The name may be missing; the distance then stands alone.
void NaviScreen::DrawStreetBox(bool lifted) {
    const ManeuverView& m = maneuvers[0];
    if (m.icon < 0 || boldFont < 0) return;
    const bool wide = width() == 800;
    const PanelLayout l = PanelLayoutFor(width());
    const int32_t f = wide ? 170 : 100;
    const int32_t x = width() - f - 1;
    const int32_t steps = wide ? 22 : 12;
    int32_t bottom = height() - l.barHeight - 1;
    // Makes room for the next-stop box below, using the height that OnCreate took from the
    // measured layout.
    if (lifted) bottom -= nextStopHeight + 2;

    const int32_t textSize = wide ? 30 : 20;
    const int32_t numberSize = wide ? 50 : 40;
    const int32_t unitSize = wide ? 30 : 16;
    // Measuring a cell resizes the font, so all three are taken before anything is drawn.
    const int32_t nameCell = BoldCell(textSize);
    const int32_t numberCell = BoldCell(numberSize);
    const int32_t unitCell = BoldCell(unitSize);
    auto measure = [&](std::u16string_view t, int32_t n) { return Measure(t, boldFont, textSize, n); };

    const std::u16string name(m.texts[0].data(), m.lengths[0]);
    int32_t narrow = 0;
    int nameLines = 0;
    if (!name.empty()) {
        narrow = NarrowToFit(name, f - 4, steps, textSize, measure);
        // Narrowing aims at f - 4 but up to f is accepted on one line. On the wide screen a name
        // that ends up at 168 pixels misses the goal of 166, yet still fits in 170 and is not
        // wrapped.
        nameLines = measure(name, narrow) <= f ? 1 : 2;
    }
    const StreetBoxLayout box = StreetBoxFor(width(), bottom, nameLines, nameCell, numberCell, unitCell);
    DrawStreetBoxFrame(box);
    SetColour(kPanelWhite);
    if (nameLines == 1) {
        const int32_t w = measure(name, narrow);
        SetFontSize(boldFont, std::max(1, textSize - narrow), textSize);
        DrawTextW(x + (f - w) / 2 + 1, box.lineTops[0], name.data(), static_cast<int32_t>(name.size()), boldFont);
    } else if (nameLines == 2) {
        const TextSplit split = WrapText(name, m.splits[0], f - 4, steps, measure);
        DrawCentred(split.first, boldFont, textSize, split.narrow, x, f, box.lineTops[0], x + 1);
        DrawCentred(split.second, boldFont, textSize, split.narrow, x, f, box.lineTops[1], x + 1);
    }
    SetFontSize(boldFont, textSize, textSize);

    const UnitSystem units = static_cast<UnitSystem>(std::min<uint8_t>(options_.distanceUnit, 2));
    std::string number, unit;
    const int kind = FormatDistance(m.distance, units, false, m.exitFlag != 0, &number, &unit);
    if (number.empty()) return;
    const std::u16string text = Utf8ToUtf16String(number);
    auto measureNumber = [&](std::u16string_view t, int32_t n) { return Measure(t, boldFont, numberSize, n); };
    const int32_t numberNarrow = NarrowToFit(text, f, steps, numberSize, measureNumber);
    SetColour(kPanelWhite);
    DrawCentred(text, boldFont, numberSize, numberNarrow, x, f, box.numberTop, x);
    // Only a plain number has a separate unit row; the near word is complete by itself.
    if (kind == kDistanceNumber && !unit.empty()) {
        DrawCentred(Utf8ToUtf16String(unit), boldFont, unitSize, 0, x, f, box.unitTop, x);
    }
}

// Height of a line in the bold face at this size, from a capital and a letter with a descender.
// Leaves the font set to that size, and boldFont must be open.
int32_t NaviScreen::BoldCell(int32_t size) {
    int32_t cw = 0, ch = 0;
    SetFontSize(boldFont, size, size);
    MeasureTextW(u"Qy", 2, boldFont, &cw, &ch);
    return ch;
}

// OnCreate and DrawNextStopBox share this layout, so the stored box matches the painted one. It
// resizes the bold font three times; set the size again before drawing.
NextStopBoxLayout NaviScreen::NextStopBox() {
    const bool wide = width() == 800;
    return NextStopBoxFor(width(), height(), PanelLayoutFor(width()).barHeight, options_.distanceUnit == 0,
                          BoldCell(wide ? 22 : 12), BoldCell(wide ? 30 : 20), BoldCell(wide ? 20 : 12));
}

void NaviScreen::DrawNextStopBox(int32_t stop, int32_t stops, int32_t localHour, int32_t localMinute) {
    if (boldFont < 0) return;
    const bool wide = width() == 800;
    const NextStopBoxLayout b = NextStopBox();
    SetColour(kPanelBlack);
    FillRect(b.x, b.y, b.w, b.h);

    char caption[96];
    const char* word = GetText(194);
    // The stop index counts from zero, so stop 0 of 3 reads 1/3. A missing word gives an empty
    // string, and a caption too long for the buffer is cut short.
    std::snprintf(caption, sizeof caption, "%s %d/%d", word != nullptr ? word : "", stop + 1, stops);
    SetFontSize(boldFont, b.captionSize, b.captionSize);
    SetColour(kPanelWhite);
    DrawText(b.x + 7, b.captionTop, caption, static_cast<int32_t>(std::strlen(caption)), boldFont);
    DrawImage(b.x + 7, b.iconTop, gServiceIconSet, 1);

    const UnitSystem units = static_cast<UnitSystem>(std::min<uint8_t>(options_.distanceUnit, 2));
    std::string number, unit;
    FormatDistance(nextStopDistance, units, true, false, &number, &unit);
    SetFontSize(boldFont, b.numberSize, b.numberSize);
    SetColour(kPanelBlue);
    DrawText(b.textX, b.numberTop, number.c_str(), static_cast<int32_t>(number.size()), boldFont);
    // The width must be taken while the font still has the number size, because the unit is placed
    // right after the number.
    int32_t nw = 0, nh = 0;
    MeasureText(number.c_str(), static_cast<int32_t>(number.size()), boldFont, &nw, &nh);
    SetFontSize(boldFont, b.unitSize, b.unitSize);
    SetColour(kPanelWhite);
    DrawText(b.textX + nw + (wide ? 5 : 0), b.unitTop, unit.c_str(), static_cast<int32_t>(unit.size()), boldFont);

    // With no time left to show, the box keeps its size and just leaves the time row blank.
    if (nextStopTime <= 0) return;
    SetFontSize(boldFont, b.numberSize, b.numberSize);
    SetColour(kPanelBlue);
    // The same row shows either the time still to go or the clock time of arrival, worked out from
    // the local time passed in.
    if (options_.remainingTime) {
        const std::string t = RemainingTimeText(nextStopTime);
        DrawText(b.textX, b.timeTop, t.c_str(), static_cast<int32_t>(t.size()), boldFont);
        return;
    }
    const ClockTime t = ArrivalTime(localHour, localMinute, nextStopTime, options_.twelveHour);
    char clock[16];
    std::snprintf(clock, sizeof clock, "%02d:%02d", t.hour, t.minute);
    DrawText(b.textX, b.timeTop, clock, static_cast<int32_t>(std::strlen(clock)), boldFont);
    if (options_.twelveHour && !options_.noAmPm) {
        int32_t cw = 0, ch = 0;
        // Measured before the switch to the unit size, as the suffix starts 5 pixels after the
        // clock. A missing suffix text leaves the clock standing alone.
        MeasureText(clock, static_cast<int32_t>(std::strlen(clock)), boldFont, &cw, &ch);
        const char* suffix = GetText(t.morning ? 95 : 96);
        if (suffix != nullptr) {
            SetFontSize(boldFont, b.unitSize, b.unitSize);
            SetColour(kPanelWhite);
            DrawText(b.textX + cw + 5, b.suffixTop, suffix, static_cast<int32_t>(std::strlen(suffix)), boldFont);
        }
    }
}

}  // namespace nav
