/*
 * Turns distances, speeds, vehicle dimensions, coordinates and phone numbers into display values
 * and strings, and draws text either as one piece or as reordered runs. Speeds go through fixed
 * tables, while most other values are multiplied by a factor, cut to an int by Trunc and printed,
 * with unit names taken from the text table or a built-in abbreviation. The formatting functions
 * keep nothing between calls and write into strings or buffers the caller owns. DrawClippedText
 * works through the TextCanvas it is given, and FixedWidthTextCanvas offers the same measuring and
 * drawing calls by filling plain blocks in a pixel buffer.
 */
#include "nav/text/units.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <utility>

#include "nav/text/text.h"
#include "nav/text/text_table.h"

namespace nav {

namespace {

using Step = std::pair<int, int>;

// The step tables are searched by exact key in StepOf, so a speed between two keys has no entry.
// They are not inverses of each other: 60 mph gives 90 km/h here, but 90 km/h gives 50 mph in
// kKmhToMph10.
constexpr std::array<Step, 14> kMphToKmh10 = {{{20, 30}, {30, 50}, {40, 60}, {50, 80}, {60, 90}, {70, 110},
                                               {80, 120}, {90, 140}, {100, 160}, {110, 170}, {120, 190},
                                               {130, 210}, {140, 220}, {150, 240}}};

// The finer table is not a superset of the coarser one: 60 mph gives 95 here and 90 in
// kMphToKmh10, so the two must not be merged.
constexpr std::array<Step, 30> kMphToKmh5 = {
    {{5, 10},    {10, 20},   {15, 25},   {20, 30},   {25, 40},   {30, 50},   {35, 55},   {40, 60},
     {45, 70},   {50, 80},   {55, 90},   {60, 95},   {65, 100},  {70, 110},  {75, 120},  {80, 125},
     {85, 135},  {90, 140},  {95, 150},  {100, 160}, {105, 165}, {110, 170}, {115, 185}, {120, 190},
     {125, 200}, {130, 210}, {135, 215}, {140, 220}, {145, 230}, {150, 240}}};

constexpr std::array<Step, 14> kKmhToMph10 = {{{20, 10}, {30, 20}, {40, 20}, {50, 30}, {60, 40}, {70, 40},
                                               {80, 50}, {90, 50}, {100, 60}, {110, 70}, {120, 70},
                                               {130, 80}, {140, 90}, {150, 90}}};

// Neighbouring keys may share a result, for example 100 and 105 km/h both give 65 mph, so the
// original speed cannot be recovered from the answer.
constexpr std::array<Step, 48> kKmhToMph5 = {
    {{5, 5},     {10, 5},    {15, 10},   {20, 10},   {25, 15},   {30, 20},   {35, 20},   {40, 25},
     {45, 25},   {50, 30},   {55, 35},   {60, 40},   {65, 40},   {70, 45},   {75, 45},   {80, 50},
     {85, 50},   {90, 55},   {95, 60},   {100, 65},  {105, 65},  {110, 70},  {115, 70},  {120, 75},
     {125, 80},  {130, 80},  {135, 85},  {140, 90},  {145, 90},  {150, 95},  {155, 95},  {160, 100},
     {165, 105}, {170, 110}, {175, 110}, {180, 115}, {185, 115}, {190, 120}, {195, 120}, {200, 125},
     {205, 125}, {210, 130}, {215, 135}, {220, 140}, {225, 140}, {230, 145}, {235, 145}, {240, 150}}};

// One fixed answer for a height that HeightToFeetInches looks up before it calculates anything.
struct HeightStep {
    int centimetres;
    int feet;
    int inches;
};

constexpr std::array<HeightStep, 22> kHeightSteps = {{{200, 6, 6},   {210, 6, 10},  {270, 8, 10},  {300, 9, 10},
                                                      {330, 10, 9},  {340, 11, 1},  {350, 11, 5},  {360, 11, 9},
                                                      {370, 12, 1},  {380, 12, 5},  {390, 12, 9},  {400, 13, 1},
                                                      {410, 13, 5},  {420, 13, 9},  {430, 14, 1},  {440, 14, 5},
                                                      {450, 14, 9},  {460, 15, 1},  {470, 15, 5},  {480, 15, 8},
                                                      {490, 16, 0},  {990, 32, 5}}};

// Linear search for an exact key. A value that is not listed gives 0, which no table holds as a
// result, so callers can read 0 as "no step".
template <size_t N>
int StepOf(const std::array<Step, N>& table, int value) {
    for (const Step& s : table) {
        if (s.first == value) return s.second;
    }
    return 0;
}

// A double truncated towards zero into an int, saturating (the inputs are
// metres of a route, never near the limits, but nothing here may overflow).
int Trunc(double v) {
    // The comparison is negated so that NaN, which compares false with everything, also returns
    // here instead of reaching the cast, where it would be undefined behaviour.
    if (!(v > -2147483648.0)) return INT32_MIN;
    if (v >= 2147483647.0) return INT32_MAX;
    return static_cast<int>(v);
}

std::string Printf(const char* format, int value) {
    char buf[32];
    std::snprintf(buf, sizeof buf, format, value);
    return buf;
}

// With widthFlag the number is padded on the left to four columns, so 85 becomes two spaces and
// "85". Longer numbers are not cut.
std::string WholeNumber(int value, bool widthFlag) { return Printf(widthFlag ? "%4d" : "%d", value); }

// The flag raises the limit from 50 to 100 metres. The limit itself is exclusive: without the
// flag, 49 is near and 50 is not.
bool IsNear(int metres, bool nearFlag) { return metres < (nearFlag ? 100 : 50); }

// A card may carry a text table without these texts (its placeholder
// archive has none at all): a distance is never shown without its unit or
// its decimal point, so the common abbreviations stand in.
std::string TextOr(int index, const char* fallback) {
    const char* t = GetText(index);
    // A null pointer and an empty text are treated alike, and both give the fallback.
    return t != nullptr && *t != '\0' ? std::string(t) : std::string(fallback);
}

const char* DecimalSeparatorOrPoint() {
    const char* s = GetDecimalSeparator();
    return s != nullptr && *s != '\0' ? s : ".";
}

// Miles from the threshold on: "9999" from 10,000 miles on, hundredths
// below 10 miles, whole miles between.
std::string MilesText(double metres, bool widthFlag) {
    const double miles = MetresToMiles(metres);
    // Tenths are cut, not rounded, and choose the format: 12.98 miles gives 129 tenths and prints
    // "12".
    const int tenths = Trunc(miles * 10);
    if (tenths >= 100001) return WholeNumber(9999, widthFlag);
    if (tenths < 100) {
        // Taken again from the miles, since the tenths have already lost the second decimal. 1.507
        // miles gives 150 and prints "1.50"; %02d keeps the zero in values such as "1.05". The
        // width flag has no effect on this form.
        const int hundredths = Trunc(miles * 100);
        char buf[48];
        std::snprintf(buf, sizeof buf, "%d%s%02d", hundredths / 100, DecimalSeparatorOrPoint(), hundredths % 100);
        return buf;
    }
    return WholeNumber(tenths / 10, widthFlag);
}

}  // namespace

double MetresToMiles(double metres) { return metres * kMetresToMiles; }
// Both whole-number conversions drop the fraction, so converting there and back can lose a unit.
int YardsToMetres(int yards) { return Trunc(yards * kYardsToMetres); }
int MetresToYards(int metres) { return Trunc(metres * kMetresToYards); }

int MphToKmhStep10(int mph) { return StepOf(kMphToKmh10, mph); }
int MphToKmhStep5(int mph) { return StepOf(kMphToKmh5, mph); }
int KmhToMphStep10(int kmh) { return StepOf(kKmhToMph10, kmh); }
int KmhToMphStep5(int kmh) { return StepOf(kKmhToMph5, kmh); }

float FeetToMetres(float feet) {
    // Accepts 9 up to but not including 17 feet. Anything else, NaN included, gives 0, which
    // therefore means "no value" rather than a height.
    if (!(feet >= 9.0f && feet < 17.0f)) return 0.0f;
    return feet * kFeetToMetres + 0.02f;
}

// Picks a whole-foot step by upper bounds that are exclusive, so the tests must stay in ascending
// order. 3.5 m passes the 3.4 test, stops at 3.7 and gives 11. Below 2.7 m and from 5.2 m on the
// result is 0.
int MetresToFeetStep(float metres) {
    if (metres < 2.7f) return 0;
    if (metres < 3.1f) return 9;
    if (metres < 3.4f) return 10;
    if (metres < 3.7f) return 11;
    if (metres < 4.0f) return 12;
    if (metres < 4.3f) return 13;
    if (metres < 4.6f) return 14;
    if (metres < 4.9f) return 15;
    if (metres < 5.2f) return 16;
    return 0;
}

void HeightToFeetInches(int centimetres, int* feet, int* inches) {
    for (const HeightStep& s : kHeightSteps) {
        if (s.centimetres == centimetres) {
            *feet = s.feet;
            *inches = s.inches;
            return;
        }
    }
    // Heights without a table entry are calculated. If f comes to 8.37, the result is 8 feet, and
    // 0.37 * 12 = 4.44 gives 4 inches; cutting instead of rounding keeps the inches from reaching
    // 12.
    const double f = centimetres * kCentimetresToFeet;
    *feet = Trunc(f);
    *inches = Trunc((f - *feet) * 12);
}

// Fills number and unit and returns which kind of answer they hold. Inside the switch, a return
// means a number was written, while a break leads to the shared "near" ending below.
int FormatDistance(int metres, UnitSystem units, bool widthFlag, bool nearFlag, std::string* number,
                   std::string* unit) {
    const double d = metres;
    switch (units) {
        case UnitSystem::kMilesYards:
        case UnitSystem::kMilesFeet: {
            const bool yards = units == UnitSystem::kMilesYards;
            // The limit for miles is tested before IsNear, so the near text can appear only at or
            // below that limit. A distance exactly on the limit still counts in yards or feet.
            if (d > (yards ? kYardsBelowMetres : kFeetBelowMetres)) {
                *number = MilesText(d, widthFlag);
                *unit = TextOr(kTextMiles, "mi");
                return kDistanceNumber;
            }
            // Nearness is judged in metres for yards and feet too, before any conversion.
            if (IsNear(metres, nearFlag)) break;
            *number = WholeNumber(Trunc(d * (yards ? kMetresToYards : kMetresToFeet)), widthFlag);
            *unit = yards ? TextOr(kTextYards, "yd") : TextOr(kTextFeet, "ft");
            return kDistanceNumber;
        }
        case UnitSystem::kMetric:
        // An unknown unit system is shown as metric.
        default: {
            if (metres >= 1000) {
                // Tenths of a kilometre, cut: 1234 m gives 12 and prints "1.2", while 12345 m
                // gives 123 and prints "12", because the decimal is dropped from 10 km on.
                const int tenths = Trunc(d * 0.001 * 10);
                if (tenths >= 100001) {
                    *number = WholeNumber(9999, widthFlag);
                } else if (tenths < 100) {
                    char buf[48];
                    std::snprintf(buf, sizeof buf, "%d%s%d", tenths / 10, DecimalSeparatorOrPoint(), tenths % 10);
                    *number = buf;
                } else {
                    *number = WholeNumber(tenths / 10, widthFlag);
                }
                *unit = "km";
                return kDistanceNumber;
            }
            if (IsNear(metres, nearFlag)) break;
            *number = WholeNumber(metres, widthFlag);
            unit->assign(1, 'm');
            return kDistanceNumber;
        }
    }
    *number = GetText(kTextNear);
    // The near text stands alone, so a unit left over from the caller's last use of the string
    // must go.
    unit->clear();
    return kDistanceNear;
}

// Unlike FormatDistance, this stays in the small unit at any length and has no near text: 1500
// metres is "1500" and "m".
void FormatShortDistance(int metres, UnitSystem units, bool widthFlag, std::string* number, std::string* unit) {
    const double d = metres;
    switch (units) {
        case UnitSystem::kMilesYards:
            *number = WholeNumber(Trunc(d * kMetresToYards), widthFlag);
            *unit = TextOr(kTextYards, "yd");
            return;
        case UnitSystem::kMilesFeet:
            *number = WholeNumber(Trunc(d * kMetresToFeet), widthFlag);
            *unit = TextOr(kTextFeet, "ft");
            return;
        case UnitSystem::kMetric:
        default:
            *number = WholeNumber(metres, widthFlag);
            unit->assign(1, 'm');
            return;
    }
}

// The value comes in hundredths, of a foot when storedInFeet is set for a height or length.
// Clearing out first means an unknown kind leaves an empty string. withUnit matters only for
// metric heights and lengths: weights carry no unit, and feet and inches always have their marks.
void FormatVehicleDimension(int kind, int unitSystem, bool withUnit, bool storedInFeet, int hundredths,
                            std::string* out) {
    out->clear();
    double q = hundredths * 0.01;
    char buf[48];
    if (kind == kDimensionWeight) {
        // A small fraction is dropped rather than shown as a decimal: 305 gives "3", 350 gives
        // "3.5".
        if (q - std::trunc(q) > 0.1) {
            std::snprintf(buf, sizeof buf, "%0.1f", q);
        } else {
            std::snprintf(buf, sizeof buf, "%d", Trunc(q));
        }
        *out = buf;
        return;
    }
    if (kind != kDimensionHeight && kind != kDimensionLength) return;
    if (unitSystem == kVehicleUnitsMetric) {
        // Feet become metres before the fraction is tested: 1150 is 11.5 ft, then 3.5052 m, shown
        // as "3.5".
        if (storedInFeet) q *= 0.3048;
        if (q - std::trunc(q) > 0.1) {
            std::snprintf(buf, sizeof buf, withUnit ? "%0.1fm" : "%0.1f", q);
        } else {
            std::snprintf(buf, sizeof buf, withUnit ? "%dm" : "%d", Trunc(q));
        }
        *out = buf;
        return;
    }
    int feet = 0;
    int inches = 0;
    if (kind == kDimensionHeight && !storedInFeet) {
        // Hundredths of a metre are centimetres, so the raw value is passed on and not q. 380
        // finds its table entry and prints 12'5".
        HeightToFeetInches(hundredths, &feet, &inches);
    } else {
        // A length skips the height table and is converted directly. Values stored in feet, of
        // either kind, are used as they are: 1250 is 12.5 and prints 12'6".
        if (kind == kDimensionLength && !storedInFeet) q *= kMetresToFeetVehicle;
        feet = Trunc(q);
        inches = Trunc((q - feet) * 12);
    }
    // Whole feet are printed without an inch part, so a height of 490 gives 16'.
    if (inches == 0) {
        std::snprintf(buf, sizeof buf, "%d'", feet);
    } else {
        std::snprintf(buf, sizeof buf, "%d'%d\"", feet, inches);
    }
    *out = buf;
}

namespace {

// Splits the value by cutting off each whole part and scaling the rest. 12.3456 gives 12 degrees,
// 20.736 minutes, 44.16 seconds, and so 12, 20, 44 and tenth 1. Cutting at each level avoids a
// carry, so 60 never shows up as minutes or seconds.
std::string DegreesText(double v, int positiveText, int negativeText) {
    int hemisphere = positiveText;
    // The sign moves into the hemisphere text before the split. Zero takes the positive one.
    if (v < 0) {
        v = -v;
        hemisphere = negativeText;
    }
    const int d = Trunc(v);
    const double minutes = (v - d) * 60;
    const int m = Trunc(minutes);
    const double seconds = (minutes - m) * 60;
    const int s = Trunc(seconds);
    const int t = Trunc((seconds - s) * 10);
    char buf[64];
    // The two escaped bytes are the degree sign in UTF-8.
    std::snprintf(buf, sizeof buf, "%3d\xC2\xB0%2d'%2d.%01d\" ", d, m, s, t);
    return std::string(buf) + GetTextD(hemisphere);
}

}  // namespace

void FormatDegrees(double latitude, double longitude, std::string* latitudeText, std::string* longitudeText) {
    *latitudeText = DegreesText(latitude, kTextNorth, kTextSouth);
    *longitudeText = DegreesText(longitude, kTextEast, kTextWest);
}

// Writes a zero-terminated number and returns its length without the zero. With code 49, "89123"
// becomes "+49 (0)89123"; a number that starts with "+" is copied unchanged. What does not fit is
// cut off silently.
size_t FormatPhoneNumber(DiallingCodeSource* places, std::u16string_view number, std::span<char16_t> out) {
    if (out.empty()) return 0;
    // One place is kept back for the terminating zero, which is why an empty buffer has to be
    // turned away first.
    const size_t room = out.size() - 1;
    size_t n = 0;
    auto put = [&](std::u16string_view s) {
        for (char16_t c : s) {
            if (n == room) return;
            out[n++] = c;
        }
    };
    if (places != nullptr && (number.empty() || number.front() != u'+')) {
        // A number without "+" is national: the country's code goes in
        // front. Places that cannot be read leave it national.
        const int code = places->DiallingCode();
        if (code > 0) {
            char prefix[24];
            std::snprintf(prefix, sizeof prefix, "+%d (0)", code);
            char16_t wide[24];
            const size_t len = Utf8ToUtf16(prefix, wide);
            put(std::u16string_view(wide, len));
        }
    }
    put(number);
    out[n] = 0;
    return n;
}

// Returns the x position after the text. It comes from measured widths, so it can lie beyond the
// right edge when the text was clipped.
int DrawClippedText(TextCanvas& canvas, const TextRuns* runs, int x, int y, int width, int height,
                    std::u16string_view text, int font, uint16_t colour) {
    if (runs == nullptr || !runs->any()) {
        canvas.DrawTextInRect(x, y, width, height, text, font, colour);
        return x + canvas.MeasureText(text, font);
    }
    const int right = x + width;
    const size_t size = text.size();
    // A run of the record, cut to the text.
    auto run = [&](size_t start, size_t length) {
        // substr throws when the start lies past the end, so a run that does not match the text
        // shrinks to an empty one instead.
        start = std::min(start, size);
        return text.substr(start, std::min(length, size - start));
    };
    auto draw = [&](std::u16string_view part) {
        if (part.empty()) return;
        // Each part gets the width still left of the rectangle; once x has passed the right edge
        // this is 0, not negative.
        canvas.DrawTextInRect(x, y, std::max(0, right - x), height, part, font, colour);
        x += canvas.MeasureText(part, font);
    };
    const std::u16string_view first = run(runs->firstStart, runs->firstLength);
    const std::u16string_view second = run(runs->secondStart, runs->secondLength);
    const std::u16string_view trail = run(runs->trailStart, runs->trailLength);
    size_t mainStart = 0;
    if (runs->firstLength != 0) mainStart = size_t{runs->firstStart} + runs->firstLength;
    // The main part begins after the second run if there is one, otherwise after the first,
    // otherwise at 0. This relies on the leading runs standing in that order in the text.
    if (runs->secondLength != 0) mainStart = size_t{runs->secondStart} + runs->secondLength;
    const size_t taken = size_t{runs->firstLength} + runs->secondLength + runs->trailLength;
    // The main part is whatever the runs do not claim. For ten characters with runs 0+2, 2+1 and a
    // trail of 1, taken is 4, so it starts at 3 and has 6 characters. Runs that claim more than
    // the text leave it empty.
    const size_t mainLength = size > taken ? size - taken : 0;
    draw(first);
    draw(second);
    draw(run(mainStart, mainLength));
    draw(trail);
    return x;
}

FixedWidthTextCanvas::FixedWidthTextCanvas(std::span<uint16_t> pixels, int width, int height, int pitch,
                                           int cellWidth, int cellHeight)
    : pixels_(pixels),
      width_(std::max(0, width)),
      height_(std::max(0, height)),
      pitch_(std::max(0, pitch)),
      cellWidth_(std::max(1, cellWidth)),
      cellHeight_(std::max(1, cellHeight)) {
    // Never address past the pixels handed in.
    if (pitch_ < width_) width_ = pitch_;
    // Pitch counts pixels, not bytes, and just the whole rows that fit are used: 1000 pixels at
    // pitch 64 give at most 15 rows. DrawTextInRect depends on this and on width_ not exceeding
    // pitch_ for its indexes.
    if (pitch_ > 0) height_ = std::min<int64_t>(height_, static_cast<int64_t>(pixels_.size()) / pitch_);
    else height_ = 0;
}

int FixedWidthTextCanvas::MeasureText(std::u16string_view text, int) {
    // The font is ignored, as every character takes one cell. The count is capped before the cast
    // to int.
    return static_cast<int>(std::min<size_t>(text.size(), 1 << 20)) * cellWidth_;
}

// Draws a filled block for each character, whatever the character is, blanks included. Positions
// are 64-bit so that adding sizes to x and y cannot overflow an int.
void FixedWidthTextCanvas::DrawTextInRect(int x, int y, int width, int height, std::u16string_view text, int,
                                          uint16_t colour) {
    const int64_t clipLeft = std::max<int64_t>(x, 0);
    const int64_t clipTop = std::max<int64_t>(y, 0);
    const int64_t clipRight = std::min<int64_t>(int64_t{x} + std::max(0, width), width_);
    const int64_t clipBottom = std::min<int64_t>(int64_t{y} + std::max(0, height), height_);
    for (size_t i = 0; i < text.size(); ++i) {
        const int64_t left = int64_t{x} + static_cast<int64_t>(i) * cellWidth_;
        // Cells only move to the right, so none after this one can be visible.
        if (left >= clipRight) break;
        const int64_t x0 = std::max(left, clipLeft);
        // The last column of a cell stays empty to separate neighbours: with x 10 and cells 6
        // wide, the third character fills columns 22 to 26.
        const int64_t x1 = std::min(left + cellWidth_ - 1, clipRight);
        const int64_t y1 = std::min<int64_t>(int64_t{y} + cellHeight_, clipBottom);
        for (int64_t py = clipTop; py < y1; ++py) {
            for (int64_t px = x0; px < x1; ++px) {
                pixels_[static_cast<size_t>(py * pitch_ + px)] = colour;
            }
        }
    }
}

}  // namespace nav
