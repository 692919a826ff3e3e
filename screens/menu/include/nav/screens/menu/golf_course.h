// The golf courses of golf.db: an index of the courses by name, one course
// loaded at a time into records, the current hole and tee, and the
// distances (in yards) from the player to the green and the hazards.
//
// golf.db is tagged text read by XmlDoc: GC courses (NM name) holding an
// HD head (AD PS WX PH WB ST DU, TC tee colours) and a BD body of HL holes
// (NO WX; TB tee boxes YD PA SI; GR green points TY WX; TR hazards TY WX
// PO). Positions (WX) are eight scrambled fields; see DecodeGolfPosition.
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nav/text/xml.h"

namespace nav {

struct GolfPoint {
    double longitude = 0;  // degrees
    double latitude = 0;
};

struct GolfTeeBox {
    uint16_t distance = 0;  // in the course's unit (DU)
    uint8_t par = 0;
    uint8_t strokeIndex = 0;
};

// Hazard kinds and sides as stored.
enum GolfHazardKind : uint8_t {
    kGolfHazard = 0, kGolfDogleg = 1, kGolfBunker = 2, kGolfWater = 3,
    kGolfStream = 4, kGolfCarry = 5, kGolfTree = 6, kGolfPath = 7,
};
// "Hazard", "Dogleg", ... for kinds 0..7; "Hazard" outside.
const char* GolfHazardKindName(int kind);
// "Front", "Left", "Right", "Centre", "Back" for sides 1..5; null outside.
const char* GolfSideName(int side);
// The kind of a TY letter ("X" and every unknown letter: 0).
uint8_t GolfHazardKindOf(std::string_view letter);

struct GolfHazard {
    uint8_t kind = 0;
    uint8_t side = 0;
    GolfPoint position;
    double fromPlayer = 0;   // yards
    double toGreen = 0;      // yards, to the green centre
    double fromHole = 0;     // yards, from the hole point
};

struct GolfHole {
    uint8_t number = 0;
    std::vector<GolfTeeBox> tees;
    GolfPoint holePoint;
    GolfPoint greenFront, greenCentre, greenBack;
    double toFront = 0, toCentre = 0, toBack = 0;  // yards, last computed
    std::vector<GolfHazard> hazards;
};

struct GolfCourseRecord {
    // Null when absent.
    std::optional<std::string> name, address, postcode, phone, web, text, distanceUnit;
    std::vector<std::string> teeColours;
    GolfPoint club;
    std::vector<GolfHole> holes;
    // DU "M": tee distances in metres; anything else or absent: yards.
    bool InMetres() const { return distanceUnit && *distanceUnit == "M"; }
};

// Distance in yards between two positions (1 / 0.914 yards a metre: the
// data's own factor, which the stored yardages were made with).
double GolfYards(const GolfPoint& a, const GolfPoint& b);

// A computed distance as the golf pages show it: cut to whole yards, then
// converted when the display counts in metres.
int GolfShownDistance(double yards, bool displayMetres);
// A tee box's stored distance (in the course's unit) in the display's.
int GolfShownTeeDistance(int stored, bool courseMetres, bool displayMetres);

// The scrambled position form of WX (eight comma-separated fields). False
// (and 0, 0) when it holds fewer than eight fields, or fields that give no
// position on the globe (their distances could not be computed).
bool DecodeGolfPosition(std::string_view wx, GolfPoint* out);

class GolfCourse {
public:
    GolfCourse();
    ~GolfCourse();
    GolfCourse(const GolfCourse&) = delete;
    GolfCourse& operator=(const GolfCourse&) = delete;

    // Indexes the GC elements by NM, sorted by name in the place-name
    // language (gMapLanguage); the count, -1 when the file (a device
    // path) does not open.
    int OpenIndex(std::string_view devicePath);
    int courseCount() const { return courseCount_; }
    // Course i's name; null outside the index.
    const char* CourseName(int i) const;
    // False (and no course loaded) when course i does not parse.
    bool LoadCourse(int i);
    void SetHole(int n) { hole_ = static_cast<uint8_t>(n); }
    void SetTee(int n) { tee_ = static_cast<uint8_t>(n); }
    int hole() const { return hole_; }
    int tee() const { return tee_; }
    int loadedIndex() const { return loaded_; }
    // 0 and the loaded record (shared), -1 when none is loaded.
    int GetCourseRecord(GolfCourseRecord** out);
    // The current hole; null without a course or outside its holes.
    GolfHole* CurrentHole();
    // The current hole's tee box of the tee choice; null outside.
    const GolfTeeBox* CurrentTee();
    // Distances of the current hole from the player, and its hazards
    // ordered as the play page lists them.
    void ComputeDistances(const GolfPoint& player);
    void FreeCourse();

private:
    XmlDoc index_;
    std::unique_ptr<GolfCourseRecord> course_;
    int courseCount_ = -1;
    int16_t loaded_ = -1;
    uint8_t hole_ = 0;
    uint8_t tee_ = 0;
};

// Orders a hole's hazards for a player whose distance to the green centre
// is playerToGreen (the distances already computed): ascending by distance
// to the green centre; then, up to the first hazard not nearer the green
// than the player (or the last), farthest from the player first, each
// front water edge right behind its back edge.
void OrderGolfHazards(std::vector<GolfHazard>* hazards, double playerToGreen);

// The kinds in the order the play page lists them.
inline constexpr uint8_t kGolfListedKinds[8] = {kGolfBunker, kGolfWater,  kGolfDogleg, kGolfHazard,
                                                kGolfStream, kGolfCarry, kGolfTree,   kGolfPath};

// The hazards of one kind that the play page lists for a hole whose
// distances are computed: those not farther from the green centre than
// the player, in the hole's order.
std::vector<const GolfHazard*> GolfListedHazards(const GolfHole& hole, int kind);
// Those of every kind, kind after kind in kGolfListedKinds order.
std::vector<const GolfHazard*> GolfListedHazards(const GolfHole& hole);

}  // namespace nav
