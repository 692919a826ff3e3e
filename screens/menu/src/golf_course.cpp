#include "nav/screens/menu/golf_course.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>

#include "nav/mapdb/geodesy.h"
#include "nav/shell/app_globals.h"
#include "nav/text/units.h"

namespace nav {

namespace {

// WX scrambling: a key is kGolfWxBase less the integer part of field 4
// (the longitude's seconds in hundredths, kept plain); the hemisphere,
// degree and minute fields hold the key less their value, and the stored
// value kGolfWxReserved in a degree or minute field stands for 0. Field 8
// holds the latitude's seconds times the key, or times kGolfWxReserved
// when its integer part is kGolfWxReserved. golf.db files are written with
// the same two values (the card builder's writer).
constexpr double kGolfWxBase = 81920;
constexpr double kGolfWxReserved = 97;
constexpr size_t kGolfWxFields = 8;

// The yardages of golf.db, and the other readers of its files, were made
// with 1 / 0.914 yards a metre rather than 1 / 0.9144; distances keep the
// data's own factor so that they agree with the stored tee distances (the
// two differ by 0.04 %). Displays in metres convert with the units helpers.
constexpr double kGolfYardsPerMetre = 1.0940919037199124;

// A whole number as atoi reads it, saturated instead of overflowing.
int GolfAttributeNumber(const std::string* text) {
    if (text == nullptr) return 0;
    const long v = std::strtol(text->c_str(), nullptr, 10);
    return static_cast<int>(std::clamp<long>(v, INT_MIN, INT_MAX));
}

std::optional<std::string> GolfAttributeText(const XmlNode& element, std::string_view name) {
    const std::string* value = element.AttributeValue(name);
    if (value == nullptr) return std::nullopt;
    return *value;
}

// The sign of a scrambled hemisphere field: +1 for `positive`, -1 for
// anything else.
double GolfHemisphereSign(double key, double field, char positive) {
    return std::fabs(key - field - static_cast<unsigned char>(positive)) < 0.5 ? 1.0 : -1.0;
}

double GolfDegreesOrMinutes(double key, double field) { return field == kGolfWxReserved ? 0.0 : key - field; }

void GolfReadPosition(const XmlNode& element, GolfPoint* out) {
    if (const std::string* wx = element.AttributeValue("WX")) DecodeGolfPosition(*wx, out);
}

void GolfReadAddress(const XmlNode& head, GolfCourseRecord* course) {
    course->address = GolfAttributeText(head, "AD");
    course->postcode = GolfAttributeText(head, "PS");
    course->phone = GolfAttributeText(head, "PH");
    course->web = GolfAttributeText(head, "WB");
    course->text = GolfAttributeText(head, "ST");
    course->distanceUnit = GolfAttributeText(head, "DU");
    GolfReadPosition(head, &course->club);
    for (const XmlNode* child = head.firstChild; child != nullptr; child = child->next) {
        // An empty TC still holds its tee box's place.
        if (child->name == "TC") course->teeColours.push_back(child->text.value_or(std::string()));
    }
}

// TY names the green point that a following WX sets; a WX before any TY
// sets nothing.
void GolfReadGreen(const XmlNode& green, GolfHole* hole) {
    GolfPoint* point = nullptr;
    for (const XmlNode* a = green.attributes; a != nullptr; a = a->next) {
        const std::string value = a->text.value_or(std::string());
        if (a->name == "TY") {
            if (value == "F") {
                point = &hole->greenFront;
            } else if (value == "C") {
                point = &hole->greenCentre;
            } else if (value == "B") {
                point = &hole->greenBack;
            } else {
                point = nullptr;
            }
        } else if (a->name == "WX" && point != nullptr) {
            DecodeGolfPosition(value, point);
        }
    }
}

void GolfReadHole(const XmlNode& element, GolfCourseRecord* course) {
    GolfHole& hole = course->holes.emplace_back();
    hole.number = static_cast<uint8_t>(GolfAttributeNumber(element.AttributeValue("NO")));
    GolfReadPosition(element, &hole.holePoint);
    for (const XmlNode* child = element.firstChild; child != nullptr; child = child->next) {
        if (child->name == "TB") {
            GolfTeeBox& tee = hole.tees.emplace_back();
            tee.distance = static_cast<uint16_t>(GolfAttributeNumber(child->AttributeValue("YD")));
            tee.par = static_cast<uint8_t>(GolfAttributeNumber(child->AttributeValue("PA")));
            tee.strokeIndex = static_cast<uint8_t>(GolfAttributeNumber(child->AttributeValue("SI")));
        } else if (child->name == "GR") {
            GolfReadGreen(*child, &hole);
        } else if (child->name == "TR") {
            GolfHazard& hazard = hole.hazards.emplace_back();
            const std::string* type = child->AttributeValue("TY");
            hazard.kind = GolfHazardKindOf(type ? std::string_view(*type) : std::string_view());
            GolfReadPosition(*child, &hazard.position);
            hazard.side = static_cast<uint8_t>(GolfAttributeNumber(child->AttributeValue("PO")));
        }
    }
}

bool GolfIsWater(const GolfHazard& h, int side) { return h.kind == kGolfWater && h.side == side; }

// Files list a water hazard's front edge before its back edge; the hole
// keeps the back edge first.
void GolfSwapWaterPairs(std::vector<GolfHazard>* hazards) {
    for (size_t j = 0; j + 1 < hazards->size(); ++j) {
        if (GolfIsWater((*hazards)[j], 1) && GolfIsWater((*hazards)[j + 1], 5)) {
            std::swap((*hazards)[j], (*hazards)[j + 1]);
            ++j;
        }
    }
}

}  // namespace

const char* GolfHazardKindName(int kind) {
    static const char* const kNames[] = {"Hazard", "Dogleg", "Bunker", "Water", "Stream", "Carry", "Tree", "Path"};
    return kind >= 0 && kind < 8 ? kNames[kind] : kNames[0];
}

const char* GolfSideName(int side) {
    static const char* const kNames[] = {"Front", "Left", "Right", "Centre", "Back"};
    return side >= 1 && side <= 5 ? kNames[side - 1] : nullptr;
}

uint8_t GolfHazardKindOf(std::string_view letter) {
    static constexpr std::string_view kLetters = "HDBWSCTP";
    if (letter.size() != 1) return kGolfHazard;
    const size_t at = kLetters.find(letter[0]);
    if (at == std::string_view::npos) return kGolfHazard;
    return static_cast<uint8_t>(at);
}

double GolfYards(const GolfPoint& a, const GolfPoint& b) {
    double x = 0;
    double y = 0;
    TransverseMercator(a.longitude, a.latitude, b.longitude, b.latitude, &x, &y);
    return std::sqrt(x * x + y * y) * kGolfYardsPerMetre;
}

int GolfShownDistance(double yards, bool displayMetres) {
    const int whole = static_cast<int>(yards);
    return displayMetres ? YardsToMetres(whole) : whole;
}

int GolfShownTeeDistance(int stored, bool courseMetres, bool displayMetres) {
    if (courseMetres == displayMetres) return stored;
    return displayMetres ? YardsToMetres(stored) : MetresToYards(stored);
}

bool DecodeGolfPosition(std::string_view wx, GolfPoint* out) {
    *out = GolfPoint{};
    double f[kGolfWxFields + 1] = {};
    size_t count = 0;
    size_t start = 0;
    while (count < kGolfWxFields) {
        const size_t comma = wx.find(',', start);
        const size_t length = comma == std::string_view::npos ? std::string_view::npos : comma - start;
        const std::string field(wx.substr(start, length));
        f[++count] = std::strtod(field.c_str(), nullptr);
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    if (count < kGolfWxFields) return false;
    const double key = kGolfWxBase - std::trunc(f[4]);
    const double latSecondsDivisor = std::trunc(f[8]) == kGolfWxReserved ? kGolfWxReserved : key;
    const double lon = GolfHemisphereSign(key, f[1], 'E') *
                       (GolfDegreesOrMinutes(key, f[2]) + GolfDegreesOrMinutes(key, f[3]) / 60 + f[4] / 100 / 3600);
    const double lat = GolfHemisphereSign(key, f[5], 'N') * (GolfDegreesOrMinutes(key, f[6]) +
                                                            GolfDegreesOrMinutes(key, f[7]) / 60 +
                                                            f[8] / latSecondsDivisor / 3600);
    // Damaged fields (a key of 0, numbers beyond every degree) would give
    // distances that are not numbers at all; such a position stays unset.
    if (!std::isfinite(lon) || !std::isfinite(lat) || std::fabs(lon) > 180 || std::fabs(lat) > 90) return false;
    out->longitude = lon;
    out->latitude = lat;
    return true;
}

GolfCourse::GolfCourse() = default;

GolfCourse::~GolfCourse() {
    FreeCourse();
    index_.Close();
}

int GolfCourse::OpenIndex(std::string_view devicePath) {
    // The course list reads in the order of the user's place-name language,
    // like every other list of names.
    courseCount_ = index_.BuildIndex(devicePath, "GC", "NM", gMapLanguage);
    return courseCount_;
}

const char* GolfCourse::CourseName(int i) const { return index_.GetIndexKey(i); }

bool GolfCourse::LoadCourse(int i) {
    const XmlNode* element = index_.LoadByIndex(i);
    FreeCourse();
    if (element == nullptr) return false;
    auto course = std::make_unique<GolfCourseRecord>();
    course->name = GolfAttributeText(*element, "NM");
    for (const XmlNode* child = element->firstChild; child != nullptr; child = child->next) {
        if (child->name == "HD") {
            GolfReadAddress(*child, course.get());
        } else if (child->name == "BD") {
            for (const XmlNode* h = child->firstChild; h != nullptr; h = h->next) {
                if (h->name == "HL") GolfReadHole(*h, course.get());
            }
        }
    }
    for (GolfHole& hole : course->holes) GolfSwapWaterPairs(&hole.hazards);
    course_ = std::move(course);
    loaded_ = static_cast<int16_t>(i);
    return true;
}

int GolfCourse::GetCourseRecord(GolfCourseRecord** out) {
    if (!course_) return -1;
    *out = course_.get();
    return 0;
}

GolfHole* GolfCourse::CurrentHole() {
    if (!course_ || hole_ >= course_->holes.size()) return nullptr;
    return &course_->holes[hole_];
}

const GolfTeeBox* GolfCourse::CurrentTee() {
    const GolfHole* hole = CurrentHole();
    if (hole == nullptr || tee_ >= hole->tees.size()) return nullptr;
    return &hole->tees[tee_];
}

void GolfCourse::ComputeDistances(const GolfPoint& player) {
    GolfHole* hole = CurrentHole();
    if (hole == nullptr) return;
    for (GolfHazard& h : hole->hazards) {
        h.toGreen = GolfYards(hole->greenCentre, h.position);
        h.fromHole = GolfYards(hole->holePoint, h.position);
    }
    hole->toFront = GolfYards(player, hole->greenFront);
    hole->toCentre = GolfYards(player, hole->greenCentre);
    hole->toBack = GolfYards(player, hole->greenBack);
    for (GolfHazard& h : hole->hazards) h.fromPlayer = GolfYards(player, h.position);
    OrderGolfHazards(&hole->hazards, hole->toCentre);
}

void GolfCourse::FreeCourse() {
    course_.reset();
    loaded_ = -1;
}

void OrderGolfHazards(std::vector<GolfHazard>* hazards, double playerToGreen) {
    std::vector<GolfHazard>& list = *hazards;
    if (list.empty()) return;
    // Stable sorts: equal distances keep their order, as when only pairs
    // strictly out of order are swapped.
    std::stable_sort(list.begin(), list.end(),
                     [](const GolfHazard& a, const GolfHazard& b) { return a.toGreen < b.toGreen; });
    size_t k = list.size() - 1;
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].toGreen >= playerToGreen) {
            k = i;
            break;
        }
    }
    const auto end = list.begin() + static_cast<std::ptrdiff_t>(k) + 1;
    std::stable_sort(list.begin(), end,
                     [](const GolfHazard& a, const GolfHazard& b) { return a.fromPlayer > b.fromPlayer; });
    for (size_t m = k; m > 0; --m) {
        if (!GolfIsWater(list[m], 1)) continue;
        for (size_t j = m; j-- > 0;) {
            if (GolfIsWater(list[j], 5)) {
                // The back edge moves to just before its front edge; those
                // between move one place towards the front.
                std::rotate(list.begin() + static_cast<std::ptrdiff_t>(j),
                            list.begin() + static_cast<std::ptrdiff_t>(j) + 1,
                            list.begin() + static_cast<std::ptrdiff_t>(m));
                break;
            }
        }
    }
}

std::vector<const GolfHazard*> GolfListedHazards(const GolfHole& hole, int kind) {
    std::vector<const GolfHazard*> out;
    for (const GolfHazard& h : hole.hazards) {
        if (h.kind == kind && !(h.toGreen > hole.toCentre)) out.push_back(&h);
    }
    return out;
}

std::vector<const GolfHazard*> GolfListedHazards(const GolfHole& hole) {
    std::vector<const GolfHazard*> out;
    for (const uint8_t kind : kGolfListedKinds) {
        const std::vector<const GolfHazard*> rows = GolfListedHazards(hole, kind);
        out.insert(out.end(), rows.begin(), rows.end());
    }
    return out;
}

}  // namespace nav
