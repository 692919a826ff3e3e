/*
 * Holds the sizes, places and text rules of the maneuver panel and of the boxes near it, for three
 * classes of screen: exactly 800 wide, 480 and up, and below 480. The functions draw nothing and
 * keep no state; text widths come from a measure callback supplied by the caller. A caller takes a
 * PanelLayout first and passes it to the functions that place the panel's parts. Boxes are laid
 * out from their own top, grown to hold the text cells, and only then moved to their place on the
 * screen.
 */
#include "nav/screens/map/panel_rules.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "nav/text/text_table.h"

namespace nav {
namespace {

constexpr int kTextWarnYards = 124;
constexpr int kTextWarnNone = 125;
constexpr int kTextWarnFeet = 173;

// Rows are found by icon number and not by index, as the numbers have gaps. Each icon that
// ChooseManeuverIcon can give apart from -1 has a row; a new icon needs one too, or ArrowPlacement
// reports failure.
struct Place {
    int16_t icon;
    int16_t wx, wy;  // 800 wide
    int16_t nx, ny;  // other screens
};

constexpr Place kArrows[] = {
    {2, 23, 47, 15, 23},   {3, 28, 13, 23, 13},   {4, 43, 12, 34, 8},    {5, 84, 30, 62, 22},
    {6, 78, 12, 56, 8},    {7, 82, 13, 58, 13},   {8, 84, 46, 57, 23},   {9, 45, 29, 32, 18},
    {11, 54, 30, 42, 22},  {12, 84, 30, 62, 22},  {13, 114, 30, 82, 22}, {14, 48, 35, 35, 21},
    {15, 86, 35, 60, 21},  {19, 37, 18, 37, 20},  {20, 49, 20, 49, 22},  {22, 39, 20, 39, 22},
    {24, 45, 17, 45, 19},  {25, 52, 18, 52, 20},  {28, 52, 106, 34, 72}, {29, 20, 95, 18, 64},
    {30, 12, 86, 8, 59},   {31, 7, 74, 8, 50},    {32, 22, 59, 14, 40},  {33, 42, 48, 28, 32},
    {34, 49, 34, 32, 23},  {35, 45, 26, 31, 19},  {36, 47, 31, 31, 22},  {37, 48, 41, 32, 28},
    {38, 48, 48, 32, 34},  {39, 47, 48, 32, 34},  {40, 46, 48, 32, 33},  {41, 47, 47, 32, 33},
    {42, 49, 49, 33, 33},  {43, 49, 48, 34, 34},  {44, 46, 72, 31, 49},  {45, 43, 52, 28, 32},
    {46, 102, 106, 68, 72}, {47, 102, 95, 68, 64}, {48, 102, 86, 68, 59}, {49, 102, 74, 68, 50},
    {50, 102, 59, 68, 40}, {51, 102, 48, 69, 32}, {52, 102, 34, 68, 23}, {53, 95, 26, 64, 19},
    {54, 64, 31, 45, 22},  {55, 36, 41, 26, 28},  {56, 25, 48, 18, 34},  {57, 8, 48, 8, 34},
    {58, 10, 48, 8, 33},   {59, 31, 47, 21, 33},  {60, 49, 49, 34, 33},  {61, 49, 48, 34, 34},
    {62, 8, 72, 9, 49},    {63, 43, 52, 28, 32},  {64, 31, 16, 31, 18},
};

// Indexed by direction in sixteenths of a turn, with y growing downwards: 0 is at the bottom, 4 at
// the left, 8 at the top and 12 at the right.
constexpr int16_t kArmsWide[16][2] = {
    {101, 127}, {56, 120}, {27, 106}, {17, 93},  {16, 80},  {23, 63},  {41, 50},  {71, 43},
    {106, 43},  {132, 43}, {158, 50}, {178, 63}, {191, 81}, {184, 93}, {163, 107}, {134, 120},
};
constexpr int16_t kArmsNarrow[16][2] = {
    {67, 86}, {35, 82}, {16, 74}, {10, 65}, {9, 55},   {15, 43},  {28, 36},  {47, 29},
    {69, 30}, {88, 30}, {106, 37}, {120, 43}, {126, 56}, {121, 66}, {107, 75}, {91, 80},
};

// The measure gives the text's width in the font narrowed by that many pixels; a text exactly as
// wide as the space fits.
bool Fits(std::u16string_view text, int32_t width, int32_t narrow, const TextMeasure& measure) {
    return measure(text, narrow) <= width;
}

}  // namespace

// The values are given by position, so they must keep the order of PanelLayout's fields. Widths of
// 480 and up other than 800 share one row, and the smallest class differs from it in the first two
// values alone.
PanelLayout PanelLayoutFor(int32_t screenWidth) {
    if (screenWidth == 800) {
        return {261, 195, 64, 39, 35, 90, 30, 90, 60, 3, 28, 24, 36, 30, 36, 77, 5, 0, 70};
    }
    if (screenWidth >= 480) {
        return {172, 115, 36, 23, 5, 0, 0, 0, 9, 1, 18, 14, 26, 20, 22, 48, 5, 2, 39};
    }
    return {104, 92, 36, 23, 5, 0, 0, 0, 9, 1, 18, 14, 26, 20, 22, 48, 5, 2, 39};
}

// Units 1 and 2 both count in yards here, although FormatWarningValues writes feet for unit 2. The
// fraction is dropped: 100 metres give 109.
int32_t PanelDistance(int32_t metres, int distanceUnit) {
    if (distanceUnit == 1 || distanceUnit == 2) {
        return static_cast<int32_t>(metres * 1.0936132983377078);
    }
    return metres;
}

// The limit itself still counts as near.
bool NearForm(int32_t d) { return d <= kNearFormDistance; }

// Each limit belongs to the nearer step: 501 lights none, 500 one, 51 five and 50 all six.
int LitSegments(int32_t d) {
    if (d > 500) return 0;
    if (d > 400) return 1;
    if (d > 300) return 2;
    if (d > 200) return 3;
    if (d > 100) return 4;
    if (d > 50) return 5;
    return 6;
}

// Leaves two pixels at the screen's right edge: a panel 172 wide on a 480 screen starts at 306.
int32_t PanelLeft(int32_t width, const PanelLayout& l) { return width - l.panelWidth - 2; }

// The text, arrow and bar heights are stacked up from the bottom of the given height, with the
// whole moved down by 5.
int32_t PanelTop(int32_t height, const PanelLayout& l) {
    return height - l.textHeight - l.arrowHeight - l.barHeight + 5;
}

int32_t DistanceBarX(int32_t width, const PanelLayout& l, bool near, int32_t segmentWidth) {
    // Below 800 the table's place lies over the ink of the widest arrows
    // (their shafts reach past two thirds of the panel): the bar runs down
    // the panel's right edge instead.
    if (width != 800) return PanelLeft(width, l) + l.panelWidth - segmentWidth - 2;
    return PanelLeft(width, l) + (near ? l.nearBarX : l.barX) + 139 + l.originX;
}

// A screen 234 high takes the small pictures even when it is 480 wide.
const char* PanelImageSetName(int32_t width, int32_t height) {
    return width < 480 || height == 234 ? "SVC234" : "SERVICE";
}

namespace {

// The 320-wide panel's pictures are the 480 ones scaled by 4/7; this maps
// a 480 place onto it (the card's pictures are cut at the same places).
void PanelSmallPlace(int32_t* x, int32_t* y) {
    *x = *x * 4 / 7 + 4;
    *y = *y * 4 / 7 + 19;
}

}  // namespace

// Lays out the text box that stands on the panel's top edge. The list holds, for each text, how
// many lines it takes, and notFitting chooses how much taller than usual the box starts.
PanelTextBox PanelTextBoxFor(int32_t panelTop, const PanelLayout& l, bool wide, const std::vector<int>& lines,
                             int notFitting, int32_t lineHeight) {
    const int32_t B = l.textHeight;
    PanelTextBox box;
    int32_t inset = 0;
    if (lines.size() == 1) {
        // A single text that fits gets a lower box with some space above it.
        box.h = notFitting == 0 ? B - 12 : B;
        inset = notFitting == 0 ? (wide ? 8 : 4) : 2;
    } else if (notFitting == 0) {
        box.h = B;
    } else {
        box.h = B + (notFitting == 1 ? (wide ? 20 : 16) : 32);
    }
    // A wrapped text's second line follows at the cell's height, the next
    // text at the line advance; the box grows to hold the last line whole.
    int32_t y = inset;
    // For lines of 2 and 1 with a cell of 18 and an advance of 24, starting at 0, the tops are 0,
    // 18 and 42, so the box must be at least 60 high.
    for (const int n : lines) {
        for (int k = 0; k < n; ++k) {
            box.lineTops.push_back(y);
            if (k + 1 < n) y += lineHeight;
        }
        // The advance gives way to a taller cell, so that two texts do not overlap.
        y += std::max(l.lineAdvance, lineHeight);
    }
    if (!box.lineTops.empty()) box.h = std::max(box.h, box.lineTops.back() + lineHeight);
    // The box grows upwards from the panel, so its top is known only after the height is final;
    // the line tops are moved after that.
    box.y = panelTop - box.h;
    for (int32_t& t : box.lineTops) t += box.y;
    return box;
}

// Lays out the name, number and unit from top to bottom. It starts from the usual places and
// pushes each part down when the cell above it needs more room, so the order of the steps below
// matters. The box stands on the given bottom and grows upwards.
StreetBoxLayout StreetBoxFor(int32_t width, int32_t bottom, int nameLines, int32_t nameCell, int32_t numberCell,
                             int32_t unitCell) {
    const bool wide = width == 800;
    const int32_t textArea = wide ? 180 : 106;
    StreetBoxLayout box;
    box.w = wide ? 170 : 100;
    box.x = width - box.w - 1;
    // The usual places, from the box's top: its height, the separators and
    // the number's top; the unit lies a fixed step below the number.
    int32_t h = 0, numberTop = 0;
    std::vector<int32_t> seps;
    if (nameLines <= 0) {
        h = wide ? 144 : 85;
        seps = {wide ? 90 : 61};
        // Keeps the number as far above the bottom as in the forms with a name: 130 at 800 wide
        // and 80 otherwise.
        numberTop = h - textArea + (wide ? 50 : 26);
    } else if (nameLines == 1) {
        h = textArea;
        seps = {wide ? 45 : 27, wide ? 126 : 80};
        numberTop = wide ? 50 : 26;
    } else {
        h = textArea + 20;
        seps = {wide ? 79 : 47, wide ? 160 : 100};
        numberTop = wide ? 70 : 46;
    }
    int32_t unitTop = numberTop + (wide ? 85 : 56);
    // The name's lines, each a cell below the last; a separator may not
    // cut the cell above it, nor a text start on or above its separator.
    int32_t below = 0;
    for (int k = 0; k < nameLines; ++k) {
        box.lineTops.push_back(2 + k * nameCell);
        below = 2 + (k + 1) * nameCell;
    }
    // The index of the separator below the number: the first one without a name, the second one
    // with it.
    size_t next = 0;
    if (nameLines > 0) {
        seps[0] = std::max(seps[0], below);
        numberTop = std::max(numberTop, seps[0] + 1);
        next = 1;
    }
    // At 800 wide with one name, a name cell of 50 and a number cell of 80, the first separator
    // moves from 45 to 52, the number from 50 to 53 and this one from 126 to 133. The unit can
    // stay at 135.
    seps[next] = std::max(seps[next], numberTop + numberCell);
    unitTop = std::max(unitTop, seps[next] + 1);
    // The outline's last row stays clear of the unit's cell.
    h = std::max(h, unitTop + unitCell + 1);

    box.h = h;
    box.y = bottom - h;
    // Everything so far was counted from the box's top; from here on the places are the screen's.
    for (int32_t& t : box.lineTops) t += box.y;
    for (int32_t& r : seps) r += box.y;
    box.separators = std::move(seps);
    box.numberTop = box.y + numberTop;
    box.unitTop = box.y + unitTop;
    return box;
}

// Gives false for an icon without a place and leaves x and y as they were, so the caller must
// check before using them.
bool PanelArrowAt(int32_t icon, int32_t width, int32_t* x, int32_t* y) {
    if (!ArrowPlacement(icon, width == 800, x, y)) return false;
    if (width < 480) PanelSmallPlace(x, y);
    return true;
}

bool PanelArmAt(int32_t direction, int32_t width, int32_t* x, int32_t* y) {
    if (!ArmPlacement(direction, width == 800, x, y)) return false;
    if (width < 480) PanelSmallPlace(x, y);
    // The east arm's tip would touch the distance bar at the panel's edge:
    // its root moves onto the ring's rim instead.
    else if (width != 800 && direction == 12) *x -= 3;
    return true;
}

// The origin is added before the scaling for narrow screens, so it is scaled as well: a sum of 45
// across becomes 45 * 4 / 7 + 4 = 29.
void PanelBaseAt(int32_t frame, int32_t width, const PanelLayout& l, int32_t* x, int32_t* y) {
    const bool wide = width == 800;
    if (frame == kPanelRingBaseFrame) {
        *x = (wide ? 40 : 25) + l.originX;
        *y = (wide ? 53 : 35) + l.originY;
    } else if (frame == kPanelNearBaseFrame) {
        *x = l.originX + 22 + 7;
        *y = (wide ? 15 : 5) + l.originY + l.textHeight - 7 - 21;
    } else {
        *x = (wide ? 55 : 45) + l.originX;
        *y = (wide ? 15 : 5) + l.originY;
    }
    if (width < 480) PanelSmallPlace(x, y);
}

bool ArrowPlacement(int32_t icon, bool wide, int32_t* ax, int32_t* ay) {
    for (const Place& p : kArrows) {
        if (p.icon != icon) continue;
        *ax = wide ? p.wx : p.nx;
        *ay = wide ? p.wy : p.ny;
        return true;
    }
    return false;
}

bool ArmPlacement(int32_t direction, bool wide, int32_t* rx, int32_t* ry) {
    // Guards the tables, which have sixteen rows each.
    if (direction < 0 || direction > 15) return false;
    const int16_t* p = wide ? kArmsWide[direction] : kArmsNarrow[direction];
    *rx = p[0];
    *ry = p[1];
    return true;
}

// Gives the number of pixels to narrow the font by, the smallest that makes the text fit. When
// even the limit is not enough it returns the limit, so the caller has to test the fit again.
int32_t NarrowToFit(std::u16string_view text, int32_t width, int32_t maxSteps, int32_t fontSize,
                    const TextMeasure& measure) {
    // A font narrowed to no width draws nothing: one pixel is the floor.
    const int32_t floor = std::max(0, fontSize - 1);
    // A negative maxSteps means no limit but the font's own: size 14 allows 13 steps, and so does
    // a maxSteps of 20.
    const int32_t limit = maxSteps < 0 ? floor : std::min(maxSteps, floor);
    int32_t narrow = 0;
    while (!Fits(text, width, narrow, measure) && narrow < limit) ++narrow;
    return narrow;
}

namespace {

// The text cut at its end, with an ellipsis, until it fits the width in
// the narrowed font; only the ellipsis when nothing else fits.
std::u16string PanelShortened(std::u16string_view text, int32_t width, int32_t narrow, const TextMeasure& measure) {
    if (Fits(text, width, narrow, measure)) return std::u16string(text);
    size_t keep = text.size();
    std::u16string out;
    // Each round drops at least one unit and then any spaces before the cut, so the ellipsis
    // follows a word directly. "Main St" is tried as "Main S…" and next as "Main…".
    do {
        --keep;
        while (keep > 0 && text[keep - 1] == u' ') --keep;
        out = std::u16string(text.substr(0, keep)) + u"\u2026";
    } while (keep > 0 && !Fits(out, width, narrow, measure));
    return out;
}

}  // namespace

namespace {

constexpr size_t kNearTextUnits = 128;
constexpr size_t kNearDistanceUnits = 20;

// Joins at most three texts with commas and stops at the first empty one: "A", an empty text and
// "B" give "A".
std::u16string NearTexts(const std::vector<std::u16string>& texts) {
    std::u16string joined;
    for (size_t i = 0; i < texts.size() && i < 3 && !texts[i].empty(); ++i) {
        if (!joined.empty()) joined += u",";
        joined += texts[i];
    }
    // The cut applies to the joined texts alone, so the distance added later is not lost by it.
    if (joined.size() > kNearTextUnits) joined.resize(kNearTextUnits);
    return joined;
}

std::u16string NearJoin(std::u16string_view texts, std::u16string_view distance) {
    const std::u16string_view d = distance.substr(0, kNearDistanceUnits);
    if (texts.empty()) return std::u16string(d);
    return std::u16string(texts) + u". " + std::u16string(d);
}

}  // namespace

// Gives the full line without fitting it to a width; FitNearBand starts from the same line.
std::u16string NearBandLine(const std::vector<std::u16string>& texts, std::u16string_view distance) {
    return NearJoin(NearTexts(texts), distance);
}

// Narrows the font first and shortens the texts only if that is not enough. The returned narrowing
// belongs to the returned line and must be used to draw it.
NearBand FitNearBand(const std::vector<std::u16string>& texts, std::u16string_view distance, int32_t width,
                     int32_t fontSize, const TextMeasure& measure) {
    NearBand out;
    const std::u16string joined = NearTexts(texts);
    out.line = NearJoin(joined, distance);
    out.narrow = NarrowToFit(out.line, width, -1, fontSize, measure);
    // With no texts there is nothing to shorten, so the distance goes out even if it is too wide.
    if (Fits(out.line, width, out.narrow, measure) || joined.empty()) return out;
    // The texts give way: the distance is what the driver needs here.
    const std::u16string tail = u". " + std::u16string(distance.substr(0, kNearDistanceUnits));
    // What the texts may use once the separator and the distance have their place. It can be
    // negative, and is then taken as 0, which leaves an ellipsis before the distance.
    const int32_t room = width - measure(tail, out.narrow);
    out.line = PanelShortened(joined, std::max(0, room), out.narrow, measure) + tail;
    return out;
}

// Splits a text into two lines that share one narrowing of the font. A text with a usable space is
// split even if it would fit on one line, so the choice to wrap lies with the caller.
TextSplit WrapText(std::u16string_view text, int32_t preferred, int32_t width, int32_t maxSteps,
                   const TextMeasure& measure) {
    TextSplit out;
    const int32_t length = static_cast<int32_t>(text.size());
    // Lines break at spaces only: a word split in two reads as two words.
    int32_t cut = -1;
    // Searches from the end for the last space whose leading part fits at full font width. Index 0
    // is left out, as it would make an empty first line.
    for (int32_t i = length - 1; i > 0; --i) {
        if (text[static_cast<size_t>(i)] == u' ' && Fits(text.substr(0, static_cast<size_t>(i)), width, 0, measure)) {
            cut = i;
            break;
        }
    }
    // The preferred break counts only where it falls on a space.
    const bool preferredAtSpace = preferred > 0 && preferred < length && text[static_cast<size_t>(preferred)] == u' ';
    if (cut >= 0 && preferredAtSpace) {
        const int32_t h = length / 2;
        // The preferred break wins if the found one is more than a fifth of the length off the
        // middle and farther off than the preferred one. With length 20, a cut at 16 and a
        // preferred 9, the distances are 6 and 1 against a limit of 4, so 9 is taken.
        if (std::abs(h - cut) > length / 5 && std::abs(h - cut) > std::abs(h - preferred)) cut = preferred;
    }
    if (cut < 0) {
        // Not even the first word fits: it stands alone on the first line
        // (shortened below), the rest goes on the second.
        const size_t space = text.find(u' ');
        if (space != std::u16string_view::npos && space > 0) cut = static_cast<int32_t>(space);
    }
    if (cut < 0) {
        // A text without a usable space stays whole on the first line, and the second stays empty.
        out.first = std::u16string(text);
    } else {
        out.first = std::u16string(text.substr(0, static_cast<size_t>(cut)));
        size_t from = static_cast<size_t>(cut);
        while (from < text.size() && text[from] == u' ') ++from;
        out.second = std::u16string(text.substr(from));
    }
    // The wider line sets the narrowing for both, so they are drawn in the same font.
    const std::u16string& wider =
        measure(out.first, 0) >= measure(out.second, 0) ? out.first : out.second;
    out.narrow = 0;
    while (out.narrow < maxSteps && !Fits(wider, width, out.narrow, measure)) ++out.narrow;
    // When the allowed steps run out, each line is shortened by itself; a line that fits comes
    // back unchanged.
    out.first = PanelShortened(out.first, width, out.narrow, measure);
    if (!out.second.empty()) out.second = PanelShortened(out.second, width, out.narrow, measure);
    return out;
}

int32_t NextStopBoxWidth(int32_t screenWidth, bool metric) { return screenWidth == 800 ? 200 : metric ? 130 : 140; }

int32_t NextStopBoxBaseHeight(int32_t screenWidth) { return screenWidth == 800 ? 95 : 60; }

// Places the caption, number and time rows below one another and stands the box one pixel above
// the information bar. At 800 wide with a caption cell of 28 and a number cell of 36, the number
// starts at 30, the time at 66, and the height grows from 95 to 103.
NextStopBoxLayout NextStopBoxFor(int32_t width, int32_t height, int32_t barHeight, bool metric, int32_t captionCell,
                                 int32_t numberCell, int32_t unitCell) {
    const bool wide = width == 800;
    NextStopBoxLayout b;
    b.w = NextStopBoxWidth(width, metric);
    b.x = width - b.w - 1;
    b.captionSize = wide ? 22 : 12;
    b.numberSize = wide ? 30 : 20;
    b.unitSize = wide ? 20 : 12;
    b.textX = b.x + 40;
    // Rows from the box's top; the box's last row stays clear of the time.
    const int32_t captionTop = 2;
    const int32_t numberTop = std::max(wide ? 26 : 16, captionTop + captionCell);
    const int32_t timeTop = std::max(numberTop + (wide ? 30 : 20), numberTop + numberCell);
    b.h = std::max(NextStopBoxBaseHeight(width), timeTop + numberCell + 1);
    b.y = height - barHeight - 1 - b.h;
    b.captionTop = b.y + captionTop;
    b.numberTop = b.y + numberTop;
    b.iconTop = b.numberTop + 7;
    // A unit smaller than the number is lowered by the difference of their cells, so that both
    // cells end on the same row; a larger one starts level with the number.
    b.unitTop = b.numberTop + std::max(0, numberCell - unitCell);
    b.timeTop = b.y + timeTop;
    b.suffixTop = b.timeTop + std::max(0, numberCell - unitCell);
    return b;
}

std::string RemainingTimeText(int32_t seconds) {
    if (seconds <= 0) return {};
    // The started minute counts in full, so the text does not show 0:00 while time remains: 59
    // seconds give 1 minute, and 3540 seconds give 60, shown as 1:00.
    const int32_t minutes = seconds / 60 + 1;
    const int32_t hours = minutes / 60;
    char text[32];
    // From 100 hours on the minutes are left out.
    if (hours >= 100) {
        std::snprintf(text, sizeof text, "%d h", hours);
    } else {
        std::snprintf(text, sizeof text, "%2d:%02d", hours, minutes % 60);
    }
    return text;
}

// Adds the same started minute as RemainingTimeText, so the two agree. At 23:50 with 1200 seconds
// left, 21 minutes are added, which gives 0:11, or 12:11 in the morning on a twelve hour clock.
ClockTime ArrivalTime(int32_t localHour, int32_t localMinute, int32_t seconds, bool twelveHour) {
    const int32_t minutes = seconds / 60 + 1;
    ClockTime t;
    t.hour = (localHour + (localMinute + minutes) / 60) % 24;
    t.minute = (localMinute + minutes) % 60;
    // Taken before the change to twelve hours; afterwards 13 would have become 1 and read as
    // morning.
    t.morning = t.hour < 12;
    if (twelveHour) {
        if (t.hour > 12) t.hour -= 12;
        else if (t.hour == 0) t.hour = 12;
    }
    return t;
}

// Each of the three outputs may be null and is then skipped. The first value can carry its unit in
// the same string, while the second gets its unit separately through r.
void FormatWarningValues(int32_t first, int32_t second, bool withUnit, int distanceUnit,
                         std::string* p, std::string* q, std::string* r) {
    double factor = 1.0;
    std::string unit = "m";
    if (distanceUnit == 1) {
        factor = 1.0936;
        unit = GetText(kTextWarnYards);
    } else if (distanceUnit == 2) {
        factor = 3.28084;
        unit = GetText(kTextWarnFeet);
    }
    char text[64];
    if (p != nullptr) {
        // The fraction is dropped: 100 becomes 109 yards or 328 feet.
        const int v = static_cast<int>(first * factor);
        if (withUnit) std::snprintf(text, sizeof text, "%d%s", v, unit.c_str());
        else std::snprintf(text, sizeof text, "%d", v);
        *p = text;
    }
    // Without a second value q gets the text for none and r is left as it was, so the caller must
    // not rely on r being written.
    if (second <= 0) {
        if (q != nullptr) *q = GetText(kTextWarnNone);
        return;
    }
    if (q != nullptr) {
        std::snprintf(text, sizeof text, "%d", static_cast<int>(second * factor));
        *q = text;
    }
    if (r != nullptr) *r = unit;
}

}  // namespace nav
