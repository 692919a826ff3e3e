// The rules of the guidance panel, the street box and the next-stop box
// that need no drawing: their layout by screen width, the near form and
// the lit distance segments, where arrows and roundabout arms lie, how a
// text is narrowed and wrapped into a width, and the times the next-stop
// box shows.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace nav {

// Manoeuvres at or within this many metres (or yards) show the near form.
inline constexpr int32_t kNearFormDistance = 400;
inline constexpr int kDistanceSegments = 6;

struct PanelLayout {
    int32_t panelWidth;        // D
    int32_t arrowHeight;       // A
    int32_t textHeight;        // B
    int32_t nearShiftUp;
    int32_t nearArrowShift;
    int32_t barX, barY;        // distance bar offsets, normal form
    int32_t nearBarX, nearBarY;
    int32_t segmentGap;
    int32_t lineAdvance;
    int32_t signFont;
    int32_t wordFont, numberFont;  // distance: one word / number and unit
    int32_t bandFont, bandHeight;
    int32_t originX, originY;  // the panel origins x0, y0
    int32_t barHeight;         // the map screen's bottom bar, T
};
PanelLayout PanelLayoutFor(int32_t screenWidth);

// The distance the panel compares, in the settings' unit: yards for
// units 1 (yards) and 2 (feet), else metres.
int32_t PanelDistance(int32_t metres, int distanceUnit);
bool NearForm(int32_t panelDistance);
// Lit segments of the distance bar, 0 to 6.
int LitSegments(int32_t panelDistance);

// The panel's left and top edges on a screen.
int32_t PanelLeft(int32_t width, const PanelLayout& l);
int32_t PanelTop(int32_t height, const PanelLayout& l);
// The distance bar's left edge: the table's offset on 800-wide screens;
// on narrower ones that offset lies over the widest arrows (or past the
// right edge), so the bar runs down the panel's right edge there.
int32_t DistanceBarX(int32_t width, const PanelLayout& l, bool near, int32_t segmentWidth);

// The image set of the panel's pictures. Screens narrower than 480 pixels
// share the card's archive with the 480 layout, whose arrows are too big
// for their panel: they take the set drawn at their size.
const char* PanelImageSetName(int32_t width, int32_t height);

inline constexpr int32_t kPanelRingBaseFrame = 81;
inline constexpr int32_t kPanelRoadBaseFrame = 82;
inline constexpr int32_t kPanelNearBaseFrame = 83;
// Where the panel's pictures lie from the panel corner (X - 7, Y) on a
// screen of this width, before the near form's shift: an arrow (false
// without a place), a roundabout arm, a base (one of the frames above).
bool PanelArrowAt(int32_t icon, int32_t width, int32_t* x, int32_t* y);
bool PanelArmAt(int32_t direction, int32_t width, int32_t* x, int32_t* y);
void PanelBaseAt(int32_t frame, int32_t width, const PanelLayout& l, int32_t* x, int32_t* y);

// Where arrow `icon` lies from the panel corner (X - 7, Y); false for an
// icon without a place.
bool ArrowPlacement(int32_t icon, bool wide, int32_t* ax, int32_t* ay);
// Where the arm of direction 0..15 lies.
bool ArmPlacement(int32_t direction, bool wide, int32_t* rx, int32_t* ry);

// Width of a text in a font narrowed by `narrow` pixels.
using TextMeasure = std::function<int32_t(std::u16string_view text, int32_t narrow)>;
// The narrowing (0..maxSteps) at which the text fits the width; maxSteps
// when it never does. A negative maxSteps allows as many steps as the font
// has pixels of width (`fontSize`), never more.
int32_t NarrowToFit(std::u16string_view text, int32_t width, int32_t maxSteps, int32_t fontSize,
                    const TextMeasure& measure);

// The near form's line in the band at the top: the manoeuvre's texts
// (up to three, joined with ",", at most 128 units) and ". " with the
// distance text (at most 20 units); the distance alone when there are no
// texts, so that it is never lost near the turn. The narrowing makes the
// line fit the width; a line that no narrowing fits keeps its distance
// whole and loses the end of its texts (with an ellipsis) instead.
struct NearBand {
    std::u16string line;
    int32_t narrow = 0;
};
std::u16string NearBandLine(const std::vector<std::u16string>& texts, std::u16string_view distance);
NearBand FitNearBand(const std::vector<std::u16string>& texts, std::u16string_view distance, int32_t width,
                     int32_t fontSize, const TextMeasure& measure);

// A text broken into two lines for a width.
struct TextSplit {
    std::u16string first;
    std::u16string second;
    int32_t narrow = 0;  // the steps the wider part needed
};
// Breaks at the last space whose first part fits, never inside a word;
// `preferred` (the text's preferred break, none when not below its length)
// is taken instead only where it falls on a space. `maxSteps` is the
// narrowing allowed after the break (4 in the panel, more in the street
// box); a part still too wide then, such as a single long word, is
// shortened with an ellipsis. A text without a space stays on one line
// (`second` empty).
TextSplit WrapText(std::u16string_view text, int32_t preferred, int32_t width, int32_t maxSteps,
                   const TextMeasure& measure);

// The text box above the panel (normal form): its top and height and the
// top of each line. `lines` holds each text's lines (1, or 2 when
// wrapped), `notFitting` how many texts do not fit one line, `lineHeight`
// the sign face's cell (ascent and descent). The box ends on the panel's
// top and is as high as its lines need, so no line runs into the arrow.
struct PanelTextBox {
    int32_t y = 0, h = 0;
    std::vector<int32_t> lineTops;
};
PanelTextBox PanelTextBoxFor(int32_t panelTop, const PanelLayout& l, bool wide, const std::vector<int>& lines,
                             int notFitting, int32_t lineHeight);

// The street box beside the map, ending on row `bottom`: `nameLines` is 0
// (no name), 1 or 2 (a wrapped name); the cells are the name, number and
// unit faces' heights (ascent and descent). The separators and the number
// and unit sit at their usual places unless the texts above them need
// more room; then they move down and the box grows upwards, so no cell
// crosses a separator or the box's edge. All positions are screen rows.
struct StreetBoxLayout {
    int32_t x = 0, y = 0, w = 0, h = 0;
    std::vector<int32_t> lineTops;
    std::vector<int32_t> separators;
    int32_t numberTop = 0, unitTop = 0;
};
StreetBoxLayout StreetBoxFor(int32_t width, int32_t bottom, int nameLines, int32_t nameCell, int32_t numberCell,
                             int32_t unitCell);

// The next-stop box at the screen's right edge, ending a row above the
// bottom bar (`barHeight` high): the caption, the flag picture, the
// distance and its unit, and the time with its am/pm suffix. The cells
// are the caption, number and unit faces' heights (ascent and descent);
// the rows stack them so no cell runs into the next, and the box grows
// upwards from its usual height when they need more. The rows are the
// texts' tops; the unit and the suffix end with their number's cell.
struct NextStopBoxLayout {
    int32_t x = 0, y = 0, w = 0, h = 0;
    int32_t captionSize = 0, numberSize = 0, unitSize = 0;
    int32_t textX = 0;  // the distance and the time
    int32_t captionTop = 0, iconTop = 0, numberTop = 0, unitTop = 0, timeTop = 0, suffixTop = 0;
};
// The next-stop box's width (wider for imperial units on small screens)
// and its usual height before its rows need more.
int32_t NextStopBoxWidth(int32_t screenWidth, bool metric);
int32_t NextStopBoxBaseHeight(int32_t screenWidth);
NextStopBoxLayout NextStopBoxFor(int32_t width, int32_t height, int32_t barHeight, bool metric, int32_t captionCell,
                                 int32_t numberCell, int32_t unitCell);

// The next-stop box's time: remaining "%2d:%02d" ("%d h" from 100 hours),
// or the arrival clock from a local time.
std::string RemainingTimeText(int32_t seconds);
struct ClockTime {
    int32_t hour = 0;
    int32_t minute = 0;
    bool morning = false;  // before noon, from the 24-hour value
};
ClockTime ArrivalTime(int32_t localHour, int32_t localMinute, int32_t seconds, bool twelveHour);

// The two values of the warning panel in the settings' distance unit (0
// metres, 1 yards, 2 feet): the first with or without its unit, the
// second and its unit when above 0, else the "none" text as the second.
// A null output is skipped.
void FormatWarningValues(int32_t first, int32_t second, bool withUnit, int distanceUnit,
                         std::string* p, std::string* q, std::string* r);

}  // namespace nav
