// Units and formatting: distances, vehicle dimensions, speed-limit steps,
// coordinates and phone numbers as the user interface shows them, in the
// chosen unit system and with the decimal separator of the UI language.
//
// Texts are UTF-8. The unit words, the "near" word, the hemisphere letters
// and the decimal separator come from the current text table (main texts
// 123 miles, 124 yards, 125 near, 173 feet; section E texts 0 east, 2
// north, 4 west, 6 south); without one they are empty.
//
// Thread: the formatters read the text table, which belongs to the
// user-interface thread; the conversions and tables are pure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace nav {

// The unit system of distances (the settings' main byte 23).
enum class UnitSystem : uint8_t {
    kMetric = 0,
    kMilesYards = 1,
    kMilesFeet = 2,
};

inline constexpr double kMetresToMiles = 0.0006213881811967936;
inline constexpr double kYardsToMetres = 0.9144;
inline constexpr double kMetresToYards = 1.0936132983377078;
inline constexpr double kMetresToFeet = 3.280839895013123;  // distances
inline constexpr double kMetresToFeetVehicle = 3.28084;     // vehicle lengths
inline constexpr double kCentimetresToFeet = 0.032808;
inline constexpr float kFeetToMetres = 0.3048f;
// Below these distances the imperial systems show yards or feet.
inline constexpr double kYardsBelowMetres = 868.68;
inline constexpr double kFeetBelowMetres = 289.56;

// Text numbers of the words the formatters use.
inline constexpr int kTextMiles = 123;
inline constexpr int kTextYards = 124;
inline constexpr int kTextNear = 125;
inline constexpr int kTextFeet = 173;
// Section E holds the eight compass words from north clockwise (the
// information bar's direction box); the hemispheres are four of them.
inline constexpr int kTextNorth = 0;  // section E
inline constexpr int kTextEast = 2;
inline constexpr int kTextSouth = 4;
inline constexpr int kTextWest = 6;

double MetresToMiles(double metres);
// Truncated.
int YardsToMetres(int yards);
int MetresToYards(int metres);

// Speed limits offered in the other unit: a value not in the step table
// gives 0.
int MphToKmhStep10(int mph);
int MphToKmhStep5(int mph);
int KmhToMphStep10(int kmh);
int KmhToMphStep5(int kmh);

// Vehicle heights in feet offered as metres: 0 unless 9 <= feet < 17,
// else feet x 0.3048 + 0.02 (single precision throughout).
float FeetToMetres(float feet);
// The feet step of a height in metres: 0 below 2.7, 9 up to 3.1, 10 up
// to 3.4, ... 16 up to 5.2, 0 from 5.2 on.
int MetresToFeetStep(float metres);
// A vehicle height in centimetres as feet and inches: the rounded steps
// of the height table, else feet = trunc(cm x 0.032808) and inches =
// trunc(fraction x 12).
void HeightToFeetInches(int centimetres, int* feet, int* inches);

// FormatDistance results.
inline constexpr int kDistanceNumber = 1;
inline constexpr int kDistanceNear = 2;

// A distance in metres as a number text and a unit text. The number is
// printed "%4d" with the width flag, "%d" without; tenths and hundredths
// of kilometres and miles use the language's separator; numbers from
// 10,000 km or miles on print "9999". Distances below the yard/feet
// threshold (metric: 1000 m) that count as near (below 100 m with the near
// flag, below 50 m without) answer kDistanceNear with the near word as the
// number and an empty unit; otherwise kDistanceNumber.
int FormatDistance(int metres, UnitSystem units, bool widthFlag, bool nearFlag, std::string* number,
                   std::string* unit);
// The same for a distance below the yard/feet threshold (metric: 1000 m),
// also where FormatDistance would answer the near word: the whole metres,
// yards or feet with their unit.
void FormatShortDistance(int metres, UnitSystem units, bool widthFlag, std::string* number, std::string* unit);

// Kinds of vehicle dimension.
inline constexpr int kDimensionHeight = 1;
inline constexpr int kDimensionWeight = 2;
inline constexpr int kDimensionLength = 3;  // also width
// Unit system of a vehicle profile: 1 metric, any other value imperial.
inline constexpr int kVehicleUnitsMetric = 1;

// A vehicle dimension of `hundredths` hundredths of its unit (metres or
// feet, tonnes): weights as "7.5" / "12"; metric lengths and heights as
// "3.8m" / "4m" (without the "m" when withUnit is false); imperial ones as
// feet and inches ("12'6\"", "13'"). storedInFeet says the value is kept
// in feet. An unknown kind gives an empty text.
void FormatVehicleDimension(int kind, int unitSystem, bool withUnit, bool storedInFeet, int hundredths,
                            std::string* out);

// Degrees as "%3d°%2d'%2d.%01d\" %s" (degrees, minutes, seconds, tenths,
// hemisphere text), truncated at each step.
void FormatDegrees(double latitude, double longitude, std::string* latitudeText,
                   std::string* longitudeText);

// What phone-number formatting needs of the map: the international
// dialling code of the country a point of interest lies in. The map side
// implements it over its place readers for one point (text sits below the
// map database and cannot read places itself).
class DiallingCodeSource {
public:
    virtual ~DiallingCodeSource() = default;
    // The code (44, 33 ...); 0 when the point lies in no place that has
    // one; -1 when the places cannot be read.
    virtual int DiallingCode() = 0;
};

// Writes the number into out with the dialling code in front ("+44 (0)"
// and the number), or the number alone when it begins with "+", when the
// point has no code, when the places cannot be read, or without a source.
// Writes at most out.size() - 1 units and a terminating zero; answers the
// units written. Characters that do not fit are dropped.
size_t FormatPhoneNumber(DiallingCodeSource* places, std::u16string_view number, std::span<char16_t> out);

// ---- Clipped text runs ------------------------------------------------------

// What DrawClippedText needs of a widget: its text measure and drawing.
class TextCanvas {
public:
    virtual ~TextCanvas() = default;
    // The width in pixels of the text in the font.
    virtual int MeasureText(std::u16string_view text, int font) = 0;
    // Draws the text at x, y clipped to the rectangle x, y, width, height.
    virtual void DrawTextInRect(int x, int y, int width, int height, std::u16string_view text, int font,
                                uint16_t colour) = 0;
};

// The text layout record of a widget: up to three runs of its text as
// (start, length) unit pairs, length 0 for a run that is not there.
struct TextRuns {
    uint8_t firstStart = 0, firstLength = 0;    // first leading run
    uint8_t secondStart = 0, secondLength = 0;  // second leading run
    uint8_t trailStart = 0, trailLength = 0;    // trailing run
    bool any() const { return firstLength != 0 || secondLength != 0 || trailLength != 0; }
};

// Draws the text in the rectangle: whole when runs is null or empty,
// otherwise run by run (first leading, second leading, the main text
// after the last leading run, trailing), each clipped to what is left of
// the rectangle from the current x, which advances by each run's width.
// Runs reaching past the text are cut to it. Answers the x after the text.
int DrawClippedText(TextCanvas& canvas, const TextRuns* runs, int x, int y, int width, int height,
                    std::u16string_view text, int font, uint16_t colour);

// A canvas without fonts (the program's fonts draw through the user
// interface's SurfaceTextCanvas): every character is a
// cell of cellWidth x cellHeight pixels drawn as a filled block one pixel
// narrower than the cell, on RGB565 pixels in memory (rows of `pitch`
// pixels), clipped to the rectangle and the pixels.
class FixedWidthTextCanvas final : public TextCanvas {
public:
    FixedWidthTextCanvas(std::span<uint16_t> pixels, int width, int height, int pitch, int cellWidth = 8,
                         int cellHeight = 12);
    int MeasureText(std::u16string_view text, int font) override;
    void DrawTextInRect(int x, int y, int width, int height, std::u16string_view text, int font,
                        uint16_t colour) override;

private:
    std::span<uint16_t> pixels_;
    int width_;
    int height_;
    int pitch_;
    int cellWidth_;
    int cellHeight_;
};

}  // namespace nav
