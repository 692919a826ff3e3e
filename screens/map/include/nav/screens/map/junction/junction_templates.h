// Junction-view templates: the per-country document that says how the
// signposts of a junction view look, read into a JunctionTemplateSet.
//
// The document ("<folder>\cfg\GMS_<CC>.cfg.xml"):
//   <GMS country="DE">
//     <ROUTE_NUMBER_REPRESENTATION>
//       <RT shield="SHIELD_RT1" representation="A#+"><TEXT fill="#ffffff" size="14"/></RT>
//     </ROUTE_NUMBER_REPRESENTATION>
//     <REPLACEMENT_ICONS><ICON string="Airport" language="ENG" icon="AIRPORT"/></REPLACEMENT_ICONS>
//     <TEMPLATE name="EXIT_A_R" width="300" height="120">
//       <PANEL x="0" y="0"> RECT, EXIT, ARROW_DIRECTIONS, ARROW_LANES,
//         SHIELDS, ROWS ... </PANEL>
//     </TEMPLATE>
//   </GMS>
//
// Every list holds at most 255 entries; further elements are skipped.
// Thread: a set belongs to the thread that paints the junction view.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nav {

inline constexpr size_t kJunctionListLimit = 255;
// Bounds of the numbers a document may give. Coordinates, sizes, radii and
// text sizes stay within a few times the largest screen (800 x 480); stroke
// widths are drawn one pixel ring at a time and stay small. A document with
// a number beyond them is refused as a whole.
inline constexpr int32_t kJunctionCoordinateLimit = 4096;
inline constexpr int32_t kJunctionStrokeLimit = 64;

// Position codes: high nibble horizontal (15 left, 0 centre, 1 right),
// low nibble vertical (1 top, 0 centre, 15 bottom).
enum JunctionPosition : uint8_t {
    kPosCentreCentre = 0,
    kPosTopCentre = 1,
    kPosBottomCentre = 15,
    kPosCentreRight = 16,
    kPosTopRight = 17,
    kPosBottomRight = 31,
    kPosCentreLeft = 240,
    kPosTopLeft = 241,
    kPosBottomLeft = 255,
};

struct JunctionTextStyle {
    int32_t x = 0;
    int32_t y = 0;
    uint8_t weight = 0;  // 0 normal, 1 bold
    uint8_t anchor = 0;  // 0 start, 1 middle, 2 end
    int16_t size = 0;
    uint8_t red = 0, green = 0, blue = 0;
};

struct ReplacementIcon {
    std::string text;
    std::string language;
    std::string icon;
};

struct RouteNumberStyle {
    std::string shield;
    std::string representation;
    JunctionTextStyle style;
};

struct JunctionShield {
    uint8_t present = 0;
    uint8_t type = 0;  // 0 "BR", 1 "TO"
    std::string icon;
    JunctionTextStyle style;
};

struct JunctionRect {
    uint8_t present = 0;
    int32_t x = 0, y = 0;
    int32_t width = 0, height = 0, rx = 0, ry = 0, strokeWidth = 0;
    uint8_t fillRed = 0, fillGreen = 0, fillBlue = 0;
    uint8_t strokeRed = 0, strokeGreen = 0, strokeBlue = 0;
};

struct JunctionPanel {
    int32_t x = 0, y = 0, width = 0, height = 0;
    JunctionRect rect;
    // Exit plate.
    uint8_t exitPresent = 0;
    std::string exitIcon;
    uint8_t exitPosition = 0;
    JunctionTextStyle exitStyle;
    // Shields.
    uint8_t shieldsPosition = 0;
    std::vector<JunctionShield> shields;
    // Destination rows.
    uint8_t rowsHasPosition = 0;
    uint8_t rowsPosition = 0;
    JunctionTextStyle rowsStyle;
    JunctionShield rowShield;
    // Direction and lane arrows.
    uint8_t arrowsPresent = 0;
    uint8_t arrowsPosition = 0;
    std::string arrowsIcon;
    uint8_t lanesPresent = 0;
    uint8_t lanesPosition = 0;
    std::string lanesIcon;
};

struct JunctionTemplate {
    std::string name;
    int32_t width = 0, height = 0;
    std::vector<JunctionPanel> panels;
};

struct JunctionTemplateSet {
    std::string country;
    std::vector<ReplacementIcon> icons;
    std::vector<RouteNumberStyle> representations;
    std::vector<JunctionTemplate> templates;
};

// Reads the document at a device path into a cleared set: 0, or -1 when
// the file cannot be read or parsed, or gives a number beyond the bounds
// above (the set is then empty).
int LoadJunctionTemplates(JunctionTemplateSet* set, std::string_view devicePath);
// Empties every list and the country.
void ClearJunctionTemplates(JunctionTemplateSet* set);
// Frees what the set holds (not the set).
void FreeJunctionTemplates(JunctionTemplateSet* set);

const JunctionTemplate* FindJunctionTemplate(const JunctionTemplateSet& set, std::string_view name);
// The icon name of the first replacement icon whose text occurs in the
// UTF-8 text and whose language matches the code in its first three
// characters, with the byte position and length of the match; null none.
const std::string* FindReplacementIcon(const JunctionTemplateSet& set, std::string_view text,
                                       std::string_view language, int32_t* position, int32_t* length);
// The representation to draw a road number with, by the patterns of the
// set and the rules of its country; null none.
const RouteNumberStyle* MatchRouteNumber(const JunctionTemplateSet& set, std::string_view roadNumber);

// Attribute readers of the document.
int32_t ParseJunctionNumber(std::string_view value);
// "#rrggbb" into red, green, blue; any other form gives black.
void ParseJunctionColour(std::string_view value, uint8_t* red, uint8_t* green, uint8_t* blue);
uint8_t ParseJunctionPosition(std::string_view value);

// A name that may become part of a file name: letters, digits, "_" and
// "-" only, not empty.
bool IsSafeJunctionName(std::string_view name);

}  // namespace nav
