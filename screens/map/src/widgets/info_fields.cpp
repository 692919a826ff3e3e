/*
 * Draws the information bar at the bottom of the map screen: clock or speed, heading, road name or
 * route figures, and status icons. MakeInfoBarLayout picks fixed sizes for the screen,
 * InfoBarBoxesFor turns them into rectangles, and InfoBar::Draw paints the boxes first and the
 * texts over them. The route figures are measured in ever smaller faces until they fit, and are
 * drawn only once their places are settled. The road and arrival texts are members and outlast a
 * call, while the other values come in through InfoFieldsInput, whose callbacks may be unset.
 */
#include "nav/screens/map/widgets/info_fields.h"

#include <algorithm>
#include <cstdio>

#include "nav/text/text_table.h"
#include "nav/text/units.h"
#include "widget_colours.h"

namespace nav {

namespace {

const uint16_t kBlue = PackRgb565(0, 136, 255);
// The night boxes: an ordinary and a (darker) status face, a lighter rim
// along their top as the day pictures have, and the light text.
const uint16_t kNightBoxFace = PackRgb565(44, 48, 58);
const uint16_t kNightStatusFace = PackRgb565(32, 35, 43);
const uint16_t kNightBoxRim = PackRgb565(88, 94, 108);
const uint16_t kNightInk = PackRgb565(236, 238, 242);

// DrawClippedText over the drawer.
class DrawerCanvas final : public TextCanvas {
public:
    // Holds only a reference, so the drawer must outlive the canvas.
    explicit DrawerCanvas(MapDrawer& d) : d_(d) {}
    int MeasureText(std::u16string_view text, int font) override { return d_.MeasureTextW(text, font); }
    void DrawTextInRect(int x, int y, int width, int height, std::u16string_view text, int font,
                        uint16_t colour) override {
        // The drawer's text call takes no colour of its own, so the colour has to be set first. It
        // stays set afterwards, which is why later code sets its colour again.
        d_.SetColour(colour);
        d_.DrawTextInRectW(x, y, width, height, text, font);
    }

private:
    MapDrawer& d_;
};

// Midnight and noon both give 12: 0 becomes 12, 12 stays, 13 becomes 1.
int Hour12(int h) { return h > 12 ? h - 12 : h == 0 ? 12 : h; }

}  // namespace

// Bar, gap and box sizes depend on the width alone, but unitWidth looks at the height too: 800x480
// gives 119, 480x272 gives 70 and every other size 40, even one that is 800 wide.
InfoBarLayout MakeInfoBarLayout(int width, int height) {
    const bool wide = width == 800;
    InfoBarLayout l{};
    l.barHeight = wide ? 70 : 39;
    l.gap = wide ? 2 : 1;
    l.firstWidth = wide ? 100 : 71;
    l.directionWidth = wide ? 80 : 48;
    l.statusWidth = wide ? 70 : 40;
    l.unitWidth = width == 800 && height == 480 ? 119 : width == 480 && height == 272 ? 70 : 40;
    return l;
}

// The third box takes what the fixed ones leave. With width 800, a sign of 60 and no client that
// is 800 - 60 - 100 - 80 - 70 - 4 * 2 = 482. An active client takes a status width and a gap out
// of it, leaving 410, so the last box ends one gap before the right edge either way.
InfoBarBoxes InfoBarBoxesFor(int width, int height, int signWidth, bool clientActive) {
    const InfoBarLayout l = MakeInfoBarLayout(width, height);
    const int top = height - l.barHeight, D = l.gap, B = l.statusWidth;
    const int roadWidth = width - signWidth - l.firstWidth - l.directionWidth - B - 4 * D;
    InfoBarBoxes b;
    b.first = {signWidth, top, l.firstWidth, l.barHeight};
    b.direction = {b.first.right() + D, top, l.directionWidth, l.barHeight};
    b.third = {b.direction.right() + D, top, clientActive ? roadWidth - B - D : roadWidth, l.barHeight};
    b.status = {b.third.right() + D, top, B, l.barHeight};
    if (clientActive) b.client = {b.status.right() + D, top, B, l.barHeight};
    return b;
}

InfoFieldsTexts InfoTextsOfProgram() {
    InfoFieldsTexts t;
    t.am = GetText(95);
    t.pm = GetText(96);
    // A text table without the speed units still gets the speed's unit.
    auto orUnit = [](const char* text, const char* unit) {
        // Null and empty texts are treated alike, so the unit beside the speed is not blank.
        return std::string(text != nullptr && *text != '\0' ? text : unit);
    };
    t.kmh = orUnit(GetText(114), "km/h");
    t.mph = orUnit(GetText(115), "mph");
    t.remaining = GetText(91);
    for (int k = 0; k < 8; ++k) t.directions[k] = GetTextD(k);
    return t;
}

// Returns the local time it worked out, on the early return for the plain road name as well as at
// the end. The order of drawing matters: the background covers the whole bar, then come the boxes,
// then the texts. Font sizes changed on the way are put back before the next text relies on them.
InfoBar::LocalTime InfoBar::Draw(MapDrawer& d, const InfoFieldsInput& in) {
    const bool wide = in.width == 800;
    const InfoBarLayout l = MakeInfoBarLayout(in.width, in.height);
    auto pick = [wide](int a, int b) { return wide ? a : b; };
    auto font = [&](int a, int b) { return in.fonts[static_cast<size_t>(wide ? a : b)]; };
    const int W = in.width, top = in.height - l.barHeight, D = l.gap, C = l.firstWidth, E = l.directionWidth,
              B = l.statusWidth, U = l.unitWidth;
    int S = 0, signH = 0, edge = 0, edgeH = 0;
    d.ImageSize(in.commonSet, kInfoSignFrame, &S, &signH);
    d.ImageSize(in.commonSet, kInfoBoxFrame, &edge, &edgeH);
    // The width comes from the same function that gives out the box rectangles, so the drawn box
    // agrees with them. The x positions below repeat its sums and must change together with it.
    const int F = InfoBarBoxesFor(W, in.height, S, in.clientActive).third.w;
    const uint16_t ink = in.night ? kNightInk : kBlack;

    // Background and boxes.
    d.SetColour(kBlack);
    d.FillRect(0, top, W, l.barHeight);
    auto nightBox = [&](int base, int x, int w) {
        d.SetColour(base == kInfoStatusFrame ? kNightStatusFace : kNightBoxFace);
        d.FillRect(x, top, w, l.barHeight);
        d.SetColour(kNightBoxRim);
        d.FillRect(x, top, w, 2);
    };
    // By day a box is made of three pictures: base at the left, base + 1 repeated at each pixel
    // column between, and base + 2 at the right. The max keeps the right piece from landing on the
    // left one when the box is narrower than two edges.
    auto box = [&](int base, int x, int w) {
        if (in.night) return nightBox(base, x, w);
        d.DrawImage(x, top, in.commonSet, base);
        for (int px = x + edge; px <= x + w - edge - 1; ++px) d.DrawImage(px, top, in.commonSet, base + 1);
        d.DrawImage(x + std::max(edge, w - edge), top, in.commonSet, base + 2);
    };
    // The first box follows the space of the sign directly, so by day it has no left edge piece
    // and its middle starts at S.
    if (in.night) {
        nightBox(kInfoBoxFrame, S, C);
    } else {
        for (int px = S; px <= S + C - edge - 1; ++px) d.DrawImage(px, top, in.commonSet, kInfoBoxFrame + 1);
        d.DrawImage(S + std::max(0, C - edge), top, in.commonSet, kInfoBoxFrame + 2);
    }
    box(kInfoBoxFrame, S + C + D, E);
    const int thirdX = S + C + E + 2 * D;
    box(kInfoBoxFrame, thirdX, F);
    const int statusX = thirdX + F + D;
    box(kInfoStatusFrame, statusX, B);
    if (in.clientActive) {
        const int clientX = statusX + B + D;
        box(kInfoStatusFrame, clientX, B);
        d.DrawImage(clientX + pick(10, 6), top + pick(20, 12), in.mapDecoSet, kClientIconFrame);
    }

    // Local time at the vehicle; the program's own when the link has none
    // (no valid link yet), not a clock stuck at 00:00.
    LocalTime local;
    bool gotTime = in.localTimeAtVehicle &&
                   in.localTimeAtVehicle(in.year, in.month, in.day, in.hour, in.minute, &local.hour, &local.minute,
                                         &local.weekDay);
    if (!gotTime && in.programLocalTime)
        gotTime = in.programLocalTime(in.year, in.month, in.day, in.hour, in.minute, &local.hour, &local.minute,
                                      &local.weekDay);
    // A callback that failed may already have written some of the fields, so they are all reset.
    if (!gotTime) local = LocalTime{};

    char text[32];
    int tw = 0, th = 0;
    if (in.clockBox) {
        std::snprintf(text, sizeof text, "%02d:%02d", in.clock12h ? Hour12(local.hour) : local.hour, local.minute);
        d.SetColour(ink);
        d.DrawText(S + 4, top, text, font(6, 3));
        if (in.clock12h && !in.hideAmPm) {
            // The half of the day is taken from the 24-hour value, because Hour12 loses it.
            const std::string& ampm = local.hour < 12 ? in.texts.am : in.texts.pm;
            d.MeasureText(ampm, font(4, 1), &tw, &th);
            d.DrawText(S + (C - tw) / 2 + 1, top + pick(31, 21), ampm, font(4, 1));
        }
    } else {
        const bool imperial = in.distanceUnit == 1 || in.distanceUnit == 2;
        // Both ways drop the fraction: 50900 metres per hour shows as 50 km/h.
        const int value = imperial ? static_cast<int>(MetresToMiles(in.speedMetresPerHour)) : in.speedMetresPerHour / 1000;
        // The field has room for three digits. A larger value is shown as 0, padded to the same
        // three characters.
        if (value <= 999) std::snprintf(text, sizeof text, "%3d", value);
        else std::snprintf(text, sizeof text, "  0");
        d.SetColour(in.speeding ? kRed : ink);
        d.MeasureText(text, font(7, 4), &tw, &th);
        d.DrawText(S + C - 10 - tw, top, text, font(7, 4));
        const std::string& unit = imperial ? in.texts.mph : in.texts.kmh;
        d.SetColour(ink);
        d.MeasureText(unit, font(4, 0), &tw, &th);
        d.DrawText(S + C - 10 - tw, top + pick(33, 23), unit, font(4, 0));
    }

    if (in.drawStatusIcons) in.drawStatusIcons(in.clientActive ? W - 2 * B - D : W - B, top);

    // Without a valid link the text of an earlier draw stays, so the road name does not vanish
    // when the link is lost for a moment.
    if (in.linkValid && in.currentRoadText) roadText_ = in.currentRoadText(W - 160);

    // Direction, narrowed to its box.
    {
        // Adding 22 centres each 45 degree sector on its direction: 338 to 359 and 0 to 22 give
        // index 0, and 23 gives 45 / 45 = 1. The remainder of a negative heading is negative in
        // C++, hence the correction below: -30 becomes -8, then 352, which is index 7.
        int index = (in.heading + 22) % 360;
        if (index < 0) index += 360;
        const std::string& dir = in.texts.directions[index / 45];
        const int dirFont = font(7, 5);
        int cw = 0, ch = 0;
        d.GetFontSize(dirFont, &cw, &ch);
        int cell = cw;
        d.MeasureText(dir, dirFont, &tw, &th);
        // The cell width shrinks by one per step while the height stays, until the text fits with
        // four pixels to spare. The lower bound of 1 ends the loop for a text that cannot fit.
        while (tw > E - 4 && cell > 1) {
            d.SetFontSize(dirFont, --cell, ch);
            d.MeasureText(dir, dirFont, &tw, &th);
        }
        d.SetColour(ink);
        // As high as the face's cell, so that nothing of it is cut.
        const int dirY = std::min(top + pick(14, 4), in.height - th - 1);
        d.DrawTextInRect(S + C + (E - tw) / 2, dirY, E - 4, std::max(pick(36, 26), th), dir, dirFont);
        // The size belongs to the font and not to this one text, so it is restored for whatever
        // uses the font next.
        d.SetFontSize(dirFont, cw, ch);
    }

    DrawerCanvas canvas(d);
    const int x0 = S + C + E + 10;
    const int boxRight = thirdX + F - 2;
    // The road text's clip is as high as the face (ascent and descent), and
    // kept above the screen's edge, so that descenders are not cut.
    int roadH = pick(24, 14);
    {
        int rw = 0, rh = 0;
        d.MeasureText("Qy", font(4, 1), &rw, &rh);
        roadH = std::max(roadH, rh);
    }
    auto roadY = [&](int y) { return std::min(y, in.height - roadH - 1); };
    // With no route, or in arrival phase 2, the road name has the box to itself and is drawn in
    // the middle of the bar's height.
    if (!(in.hasRoute && in.arrivalPhase != 2)) {
        DrawClippedText(canvas, nullptr, x0, roadY(top + pick(21, 11)), boxRight - x0, roadH, roadText_, font(4, 1),
                        ink);
        return local;
    }
    // The route's figures: the distance, its unit, the remaining or
    // arrival time and its label or AM/PM.
    std::string number, unit;
    const UnitSystem units = in.distanceUnit == 1 ? UnitSystem::kMilesYards : in.distanceUnit == 2 ? UnitSystem::kMilesFeet
                                                                                              : UnitSystem::kMetric;
    bool hasDistance = FormatDistance(in.remainingDistance, units, true, false, &number, &unit) == kDistanceNumber;
    // The formatter has only its near word for the last metres, and the
    // field would go blank there: it counts them down to the arrival.
    if (!hasDistance && in.remainingDistance > 0) {
        FormatShortDistance(in.remainingDistance, units, true, &number, &unit);
        hasDistance = true;
    }
    std::string time, suffix;
    if (in.remainingTime != 0) {
        // Counts the started minute as a whole one: 59 seconds give 1 minute, 60 give 2. A
        // remaining time of zero never gets here and leaves the field empty.
        const int minutes = static_cast<int>(in.remainingTime / 60 + 1);
        if (in.remainingTimeBox) {
            const int hours = minutes / 60;
            // From 100 hours the minutes are dropped to keep the text short: 6000 minutes show as
            // "100 h", 5999 as "99:59".
            if (hours >= 100) std::snprintf(text, sizeof text, "%d h", hours);
            else std::snprintf(text, sizeof text, "%2d:%02d", hours, minutes - 60 * hours);
            suffix = in.texts.remaining;
        } else {
            LocalTime dest;
            bool destTime = in.localTimeAtDestination &&
                            in.localTimeAtDestination(in.year, in.month, in.day, in.hour, in.minute, &dest.hour,
                                                      &dest.minute, &dest.weekDay);
            // Without a time at the destination, the arrival is reckoned from the time shown for
            // the vehicle.
            if (!destTime) dest = local;
            // Whole hours are carried over and wrap at midnight: 23:50 plus 25 minutes gives m =
            // 75, so h = 24 % 24 = 0 and m = 15, shown as 00:15.
            int m = dest.minute + minutes;
            const int h = (dest.hour + m / 60) % 24;
            m %= 60;
            std::snprintf(text, sizeof text, "%02d:%02d", in.clock12h ? Hour12(h) : h, m);
            if (in.clock12h && !in.hideAmPm) suffix = h < 12 ? in.texts.am : in.texts.pm;
            // Set only in arrival mode. While the remaining time is shown, the member keeps its
            // last arrival text.
            arrivalText_ = std::string(text) + suffix;
        }
        time = text;
    }

    // The unit and label are narrowed to U as the direction is to its box.
    auto narrowedWidth = [&](const std::string& s, int f, int* cell) {
        int cw = 0, ch = 0;
        d.GetFontSize(f, &cw, &ch);
        *cell = cw;
        d.MeasureText(s, f, &tw, &th);
        while (tw > U && *cell > 1) {
            d.SetFontSize(f, --*cell, ch);
            d.MeasureText(s, f, &tw, &th);
        }
        // Measuring leaves the font as it was. Only the cell width found is handed back, and
        // drawNarrowed applies it again for the moment of drawing.
        d.SetFontSize(f, cw, ch);
        return tw;
    };
    auto drawNarrowed = [&](const std::string& s, int f, int cell, int x, int y, uint16_t colour) {
        int cw = 0, ch = 0;
        d.GetFontSize(f, &cw, &ch);
        d.SetFontSize(f, cell, ch);
        d.SetColour(colour);
        d.DrawText(x, y, s, f);
        d.SetFontSize(f, cw, ch);
    };
    auto height = [&](int f) {
        int w = 0, h = 0;
        d.MeasureText("Qy", f, &w, &h);
        return h;
    };

    // The figures take the largest of the widget's faces at which they fit
    // the box beside each other, in the usual columns while those hold
    // them; on the narrowest bars, where not even the smallest face holds
    // them in a row, the time and its suffix go below the distance in
    // place of the road, whose name the guidance panel's street box shows.
    const int bigDefault = wide ? 6 : 3, smallDefault = wide ? 3 : 0;
    // One text ready to draw. It points at the strings number, unit, time and suffix above, which
    // must not change or go away before the last loop. A cell of 0 means the font's own size.
    struct Placed {
        const std::string* s;
        int font, cell, x, y;
        uint16_t colour;
    };
    std::vector<Placed> placed;
    bool twoRows = false;
    // Counts down through the indices of in.fonts, which are taken to run from small to large.
    // Each round measures everything afresh and refills the list, so the list left at the break is
    // the one that fitted.
    for (int big = bigDefault; big >= 0; --big) {
        // The unit and label never use a higher index than the figures: on a wide bar 6 goes with
        // 3, but 2 goes with 2.
        const int small = std::min(smallDefault, big);
        const int fb = in.fonts[static_cast<size_t>(big)], fs = in.fonts[static_cast<size_t>(small)];
        int unitCell = 0, suffixCell = 0;
        const int numberW = hasDistance ? (d.MeasureText(number, fb, &tw, &th), tw) : 0;
        const int unitW = hasDistance ? narrowedWidth(unit, fs, &unitCell) : 0;
        const int timeW = time.empty() ? 0 : (d.MeasureText(time, fb, &tw, &th), tw);
        const int suffixW = suffix.empty() ? 0 : narrowedWidth(suffix, fs, &suffixCell);
        const bool usual = big == bigDefault;
        const int gap = pick(6, 3);
        // With the first face the unit stands in a fixed column unless the number reaches past it:
        // on a wide bar a number 90 wide leaves it at x0 + 98, one 110 wide pushes it to x0 + 111.
        // Smaller faces have no columns and simply close up.
        const int unitX = x0 + std::max(usual ? pick(98, 58) : 0, numberW + 1);
        const int timeX = hasDistance ? std::max(usual ? x0 + U + pick(100, 60) : 0, unitX + unitW + gap) : x0;
        const int suffixX = timeX + std::max(usual ? pick(95, 65) : 0, timeW + 1);
        // In the smaller faces the small text is lowered by the difference in height, so that it
        // ends near the bottom of the figures instead of hanging at their top.
        const int smallY = usual ? top + pick(10, 7) : top + 2 + height(fb) - height(fs) - pick(2, 1);
        placed.clear();
        if (hasDistance) {
            placed.push_back({&number, fb, 0, x0, top + 2, kBlue});
            placed.push_back({&unit, fs, unitCell, unitX, smallY, ink});
        }
        if (!time.empty()) {
            placed.push_back({&time, fb, 0, timeX, top + 2, kBlue});
            if (!suffix.empty()) placed.push_back({&suffix, fs, suffixCell, suffixX, smallY, ink});
        }
        const int end = suffix.empty() ? timeX + timeW : suffixX + suffixW;
        if (end <= boxRight) break;
        // Only after the smallest face has failed does the code go on to two rows.
        if (big > 0) continue;
        // Two rows, each at most half the bar.
        twoRows = true;
        for (int two = bigDefault; two >= 0; --two) {
            const int f2 = in.fonts[static_cast<size_t>(two)];
            const int s2 = in.fonts[static_cast<size_t>(std::min(smallDefault, two))];
            const int rowH = l.barHeight / 2;
            // Measured even when the text is empty. The width is then replaced by 0 on the next
            // line, so the result does not count.
            d.MeasureText(number, f2, &tw, &th);
            const int nW = hasDistance ? tw : 0;
            d.MeasureText(time, f2, &tw, &th);
            const int tW = time.empty() ? 0 : tw;
            const int uW = hasDistance ? narrowedWidth(unit, s2, &unitCell) : 0;
            const int sW = suffix.empty() ? 0 : narrowedWidth(suffix, s2, &suffixCell);
            const int left = thirdX + 2;
            const bool fits = height(f2) <= rowH && left + nW + 1 + uW <= boxRight && left + tW + 1 + sW <= boxRight;
            // The smallest face is accepted even if it does not fit, so the figures are still
            // drawn, though they may run over.
            if (!fits && two > 0) continue;
            // Half of a 39 pixel bar is 19, so the second row starts 20 pixels below the top.
            const int y1 = top + 1, y2 = top + 1 + rowH;
            // Lowers the small text so that it ends one pixel above the bottom of the figure
            // beside it.
            const int drop = height(f2) - height(s2) - 1;
            placed.clear();
            if (hasDistance) {
                placed.push_back({&number, f2, 0, left, y1, kBlue});
                placed.push_back({&unit, s2, unitCell, left + nW + 1, y1 + drop, ink});
            }
            if (!time.empty()) {
                placed.push_back({&time, f2, 0, left, y2, kBlue});
                if (!suffix.empty()) placed.push_back({&suffix, s2, suffixCell, left + tW + 1, y2 + drop, ink});
            }
            break;
        }
        break;
    }
    // In two rows the time takes the road's place, so the road name is left out.
    if (!twoRows) {
        // The road's clip ends with its box, not under the status box.
        DrawClippedText(canvas, nullptr, x0, roadY(top + pick(35, 21)), boxRight - x0, roadH, roadText_, font(4, 1),
                        ink);
    }
    // Drawn after the road name, so the figures lie on top where the two touch.
    for (const Placed& p : placed) {
        if (p.cell > 0) {
            drawNarrowed(*p.s, p.font, p.cell, p.x, p.y, p.colour);
        } else {
            d.SetColour(p.colour);
            d.DrawText(p.x, p.y, *p.s, p.font);
        }
    }
    return local;
}

}  // namespace nav
