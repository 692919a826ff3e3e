// golfinfo: the courses of a card's golf.db, and what the golf play page
// shows a player standing at a point.
//
//   golfinfo CARD --list
// One line per course in index order:
//   course=<i> name=<NM> holes=<n> tees=<TC letters> club=<lat>,<lon>
//
//   golfinfo CARD --at LAT,LON [--course I] [--hole N] [--tee C] [--metres] [--all]
// Stands the player at the point on course I (index order; default the
// course with a hole point or green point nearest the player), hole number
// N (default the hole whose line from its hole point to its green centre
// passes nearest) and tee colour C (default the course's first), then
// prints the play page's values:
//   course=<name> hole=<NO> par=<PA> tee=<C> tee_dist=<n> unit=<yds|m>
//     stroke=<SI> front=<n> centre=<n> back=<n>
// and one line per hazard row of the page's list, in its order:
//   hazard=<Kind> side=<Front|Left|Right|Centre|Back|-> dist=<n>
// With --all, instead, every hazard of the hole in the order the course
// holds them (as loaded):
//   hazard=... side=... dist=<n> to_green=<n> from_hole=<n> lat=... lon=...
// Distances are the computed yards cut to whole yards; with --metres those
// whole yards are converted to metres as the page does, and the tee
// distance is shown in metres too.
//
// CARD is a host folder used as the device root; golf.db is read at its
// root, else in db or in the data folder's db.
//
// Exit 1 without golf.db ("no golf.db"), without such a course, hole or
// tee colour; 2 for bad arguments.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "nav/platform/device_fs.h"
#include "nav/screens/menu/golf_course.h"

namespace {

struct Options {
    std::string card;
    bool list = false;
    bool at = false;
    double lat = 0;
    double lon = 0;
    int course = -1;
    int hole = -1;
    std::string tee;
    bool metres = false;
    bool all = false;
};

void Usage() {
    std::fprintf(stderr,
                 "usage: golfinfo CARD --list\n"
                 "       golfinfo CARD --at LAT,LON [--course I] [--hole N] [--tee C] [--metres] [--all]\n");
}

bool ParseWhole(const char* text, int* out) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end != 0 || v < 0 || v > 1000000) return false;
    *out = static_cast<int>(v);
    return true;
}

bool ParsePoint(const std::string& text, double* lat, double* lon) {
    const size_t comma = text.find(',');
    if (comma == std::string::npos) return false;
    const std::string a = text.substr(0, comma);
    const std::string b = text.substr(comma + 1);
    char* end = nullptr;
    *lat = std::strtod(a.c_str(), &end);
    if (a.empty() || *end != 0) return false;
    *lon = std::strtod(b.c_str(), &end);
    if (b.empty() || *end != 0) return false;
    return std::isfinite(*lat) && std::isfinite(*lon) && std::fabs(*lat) <= 90 && std::fabs(*lon) <= 180;
}

bool ParseOptions(int argc, char** argv, Options* o) {
    if (argc < 3) return false;
    o->card = argv[1];
    bool courseGiven = false, holeGiven = false, teeGiven = false;
    for (int i = 2; i < argc; ++i) {
        const std::string_view a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--list") {
            o->list = true;
        } else if (a == "--at" && hasValue) {
            if (o->at || !ParsePoint(argv[++i], &o->lat, &o->lon)) return false;
            o->at = true;
        } else if (a == "--course" && hasValue) {
            if (courseGiven || !ParseWhole(argv[++i], &o->course)) return false;
            courseGiven = true;
        } else if (a == "--hole" && hasValue) {
            if (holeGiven || !ParseWhole(argv[++i], &o->hole)) return false;
            holeGiven = true;
        } else if (a == "--tee" && hasValue) {
            o->tee = argv[++i];
            if (teeGiven || o->tee.empty()) return false;
            teeGiven = true;
        } else if (a == "--metres") {
            o->metres = true;
        } else if (a == "--all") {
            o->all = true;
        } else {
            return false;
        }
    }
    if (o->list == o->at) return false;
    if (o->list && (courseGiven || holeGiven || teeGiven || o->metres || o->all)) return false;
    return true;
}

// Texts of the file go on one line of tab-separated fields.
std::string OneLine(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    }
    return out;
}

bool IsSet(const nav::GolfPoint& p) { return p.longitude != 0 || p.latitude != 0; }

// Metres on the sphere: only to choose among courses.
double GreatCircleMetres(double lat1, double lon1, double lat2, double lon2) {
    constexpr double kRad = M_PI / 180;
    const double dlat = (lat2 - lat1) * kRad;
    const double dlon = (lon2 - lon1) * kRad;
    const double h = std::sin(dlat / 2) * std::sin(dlat / 2) +
                     std::cos(lat1 * kRad) * std::cos(lat2 * kRad) * std::sin(dlon / 2) * std::sin(dlon / 2);
    return 2 * 6371008.8 * std::asin(std::sqrt(std::fmin(1.0, h)));
}

double NearestPointOfCourse(const nav::GolfCourseRecord& course, double lat, double lon) {
    double best = std::numeric_limits<double>::infinity();
    for (const nav::GolfHole& h : course.holes) {
        for (const nav::GolfPoint* p : {&h.holePoint, &h.greenFront, &h.greenCentre, &h.greenBack}) {
            if (IsSet(*p)) best = std::fmin(best, GreatCircleMetres(lat, lon, p->latitude, p->longitude));
        }
    }
    return best;
}

// The distance from the player to the line from the hole point to the
// green centre, in a plane about the player (a lone point when the other
// is missing); infinity for a hole with neither.
double HoleLineMetres(const nav::GolfHole& h, double lat, double lon) {
    constexpr double kMetresPerDegree = 111195.0;
    const double k = std::cos(lat * M_PI / 180);
    auto local = [&](const nav::GolfPoint& p, double* x, double* y) {
        *x = (p.longitude - lon) * k * kMetresPerDegree;
        *y = (p.latitude - lat) * kMetresPerDegree;
    };
    const bool hasTee = IsSet(h.holePoint);
    const bool hasGreen = IsSet(h.greenCentre);
    if (!hasTee && !hasGreen) return std::numeric_limits<double>::infinity();
    double ax = 0, ay = 0, bx = 0, by = 0;
    local(hasTee ? h.holePoint : h.greenCentre, &ax, &ay);
    local(hasGreen ? h.greenCentre : h.holePoint, &bx, &by);
    const double dx = bx - ax, dy = by - ay;
    const double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? -(ax * dx + ay * dy) / len2 : 0;
    t = std::fmin(1.0, std::fmax(0.0, t));
    return std::hypot(ax + t * dx, ay + t * dy);
}

// A computed distance in yards as the page shows it.
int Shown(double yards, bool metres) { return nav::GolfShownDistance(yards, metres); }

const char* SideText(int side) {
    const char* name = nav::GolfSideName(side);
    return name ? name : "-";
}

// golf.db where a card keeps it; empty when it has none.
std::string FindGolfDb() {
    for (const char* path : {"\\golf.db", "\\db\\golf.db", "\\tavrin\\db\\golf.db"}) {
        const nav::platform::ResolvedPath r = nav::platform::DeviceFs::Resolve(path);
        std::error_code ec;
        if (r.ok() && std::filesystem::is_regular_file(r.host, ec)) return path;
    }
    return {};
}

int List(nav::GolfCourse& golf) {
    for (int i = 0; i < golf.courseCount(); ++i) {
        const char* name = golf.CourseName(i);
        nav::GolfCourseRecord* record = nullptr;
        std::string tees;
        size_t holes = 0;
        nav::GolfPoint club;
        if (golf.LoadCourse(i) && golf.GetCourseRecord(&record) == 0) {
            for (const std::string& t : record->teeColours) tees += t;
            holes = record->holes.size();
            club = record->club;
        }
        std::printf("course=%d\tname=%s\tholes=%zu\ttees=%s\tclub=%.6f,%.6f\n", i, OneLine(name ? name : "").c_str(),
                    holes, OneLine(tees).c_str(), club.latitude, club.longitude);
    }
    return 0;
}

int At(nav::GolfCourse& golf, const Options& o) {
    int courseIndex = o.course;
    if (courseIndex < 0) {
        double best = std::numeric_limits<double>::infinity();
        for (int i = 0; i < golf.courseCount(); ++i) {
            nav::GolfCourseRecord* record = nullptr;
            if (!golf.LoadCourse(i) || golf.GetCourseRecord(&record) != 0) continue;
            const double d = NearestPointOfCourse(*record, o.lat, o.lon);
            if (courseIndex < 0 || d < best) {
                courseIndex = i;
                best = d;
            }
        }
    }
    if (courseIndex < 0 || courseIndex >= golf.courseCount()) {
        std::fprintf(stderr, "golfinfo: no such course\n");
        return 1;
    }
    nav::GolfCourseRecord* record = nullptr;
    if (!golf.LoadCourse(courseIndex) || golf.GetCourseRecord(&record) != 0) {
        std::fprintf(stderr, "golfinfo: course %d does not load\n", courseIndex);
        return 1;
    }

    int holeIndex = -1;
    double best = std::numeric_limits<double>::infinity();
    for (size_t i = 0; i < record->holes.size(); ++i) {
        const nav::GolfHole& h = record->holes[i];
        if (o.hole >= 0) {
            if (h.number == o.hole) {
                holeIndex = static_cast<int>(i);
                break;
            }
            continue;
        }
        const double d = HoleLineMetres(h, o.lat, o.lon);
        if (holeIndex < 0 || d < best) {
            holeIndex = static_cast<int>(i);
            best = d;
        }
    }
    if (holeIndex < 0) {
        std::fprintf(stderr, "golfinfo: no such hole\n");
        return 1;
    }

    int teeIndex = 0;
    if (!o.tee.empty()) {
        teeIndex = -1;
        for (size_t i = 0; i < record->teeColours.size(); ++i) {
            if (record->teeColours[i] == o.tee) {
                teeIndex = static_cast<int>(i);
                break;
            }
        }
        if (teeIndex < 0) {
            std::fprintf(stderr, "golfinfo: no tee colour %s\n", OneLine(o.tee).c_str());
            return 1;
        }
    }

    golf.SetHole(holeIndex);
    golf.SetTee(teeIndex);
    nav::GolfHole& hole = record->holes[static_cast<size_t>(holeIndex)];
    const std::vector<nav::GolfHazard> stored = hole.hazards;
    const nav::GolfPoint player{o.lon, o.lat};
    golf.ComputeDistances(player);

    const nav::GolfTeeBox* tee = golf.CurrentTee();
    const int teeDistance = nav::GolfShownTeeDistance(tee ? tee->distance : 0, record->InMetres(), o.metres);
    const size_t teeSlot = static_cast<size_t>(teeIndex);
    const std::string teeName = teeSlot < record->teeColours.size() ? record->teeColours[teeSlot] : "-";
    std::printf("course=%s\thole=%d\tpar=%d\ttee=%s\ttee_dist=%d\tunit=%s\tstroke=%d\tfront=%d\tcentre=%d\tback=%d\n",
                OneLine(record->name.value_or("")).c_str(), hole.number, tee ? tee->par : 0, OneLine(teeName).c_str(),
                teeDistance, o.metres ? "m" : "yds", tee ? tee->strokeIndex : 0, Shown(hole.toFront, o.metres),
                Shown(hole.toCentre, o.metres), Shown(hole.toBack, o.metres));

    if (o.all) {
        for (const nav::GolfHazard& h : stored) {
            std::printf("hazard=%s\tside=%s\tdist=%d\tto_green=%d\tfrom_hole=%d\tlat=%.7f\tlon=%.7f\n",
                        nav::GolfHazardKindName(h.kind), SideText(h.side),
                        Shown(nav::GolfYards(player, h.position), o.metres),
                        Shown(nav::GolfYards(hole.greenCentre, h.position), o.metres),
                        Shown(nav::GolfYards(hole.holePoint, h.position), o.metres), h.position.latitude,
                        h.position.longitude);
        }
    } else {
        for (const nav::GolfHazard* h : nav::GolfListedHazards(hole)) {
            std::printf("hazard=%s\tside=%s\tdist=%d\n", nav::GolfHazardKindName(h->kind), SideText(h->side),
                        Shown(h->fromPlayer, o.metres));
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!ParseOptions(argc, argv, &o)) {
        Usage();
        return 2;
    }
    std::error_code ec;
    std::string db;
    if (std::filesystem::is_directory(o.card, ec) && nav::platform::DeviceFs::SetRoot(o.card)) db = FindGolfDb();
    nav::GolfCourse golf;
    if (db.empty() || golf.OpenIndex(db) < 0) {
        std::fprintf(stderr, "no golf.db\n");
        return 1;
    }
    return o.list ? List(golf) : At(golf, o);
}
