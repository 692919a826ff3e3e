// Writer of the golf course database, golf.db: tagged text of course
// elements, each a GC (NM name) with an HD head (AD PS WX PH WB ST DU and
// one TC tee colour per tee) and a BD body of HL holes (NO WX) holding TB
// tee boxes (YD PA SI), GR green points (TY WX) and TR hazards (TY WX PO).
// Positions (WX) are written in the file's scrambled form
// (GolfDbPositionText).
//
// The model takes what a card needs from OpenStreetMap and what it never
// gives, for tests: courses in yards, any tee letters, hazards without a
// side or with a side outside 1..5, any TY letter, and green points whose
// position comes before their TY.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace nav::cardbuilder {

struct GolfDbPoint {
    double lat = 0;  // degrees, north positive
    double lon = 0;  // degrees, east positive
};

struct GolfDbTeeBox {
    int distance = 0;  // in the course's unit (DU)
    int par = 0;
    int strokeIndex = 0;
    std::optional<std::string> type;  // TY, written first when set
};

struct GolfDbGreenPoint {
    std::string type;  // "F" front, "C" centre, "B" back
    GolfDbPoint position;
    // Writes WX before TY: a point the reader must not take (tests).
    bool positionFirst = false;
};

struct GolfDbHazard {
    std::string type;  // "B" bunker, "W" water, "D" dogleg, ... any letter
    GolfDbPoint position;
    std::optional<int> side;  // PO: 1 front, 2 left, 3 right, 4 centre, 5 back; none: no PO
};

struct GolfDbHole {
    int number = 0;
    GolfDbPoint point;  // the hole's reference point (its tee end)
    std::vector<GolfDbTeeBox> tees;
    std::vector<GolfDbGreenPoint> green;
    std::vector<GolfDbHazard> hazards;
};

struct GolfDbCourse {
    std::string name;
    // Absent ones are not written.
    std::optional<std::string> address, postcode, phone, web, text;
    std::optional<std::string> distanceUnit;  // "M" metres; absent or else: yards
    std::optional<GolfDbPoint> club;
    std::vector<std::string> teeColours;  // TC texts, in the order of every hole's TB
    std::vector<GolfDbHole> holes;
};

// The scrambled eight fields of a position (see the .cpp for the form).
std::string GolfDbPositionText(const GolfDbPoint& point);

// The file's text: the courses in their order, lines ended by CR LF.
// Attribute values are entity-escaped and cut (at a character) to what a
// reader holds.
std::string GolfDbText(const std::vector<GolfDbCourse>& courses);

// Writes GolfDbText to `file`. False with a message when it cannot.
bool WriteGolfDb(const std::filesystem::path& file, const std::vector<GolfDbCourse>& courses, std::string* error);

}  // namespace nav::cardbuilder
