/*
 * Reads golf courses with their holes, tees, greens and hazards from an OSM extract and turns them
 * into golf database records. ReadOsmGolf makes three passes, over relations, ways and nodes,
 * because each pass names the ids the next one must keep, and it leaves a flat list of features.
 * BuildGolfCourses then takes each course outline, projects the features near it onto a plane in
 * metres, claims those with a vertex inside and sorts them by kind. Hazards are given to the
 * nearest hole before BuildHole computes lengths, green points and doglegs. Geometry stays in
 * plane metres until Plane::From turns results back into degrees.
 */
#include "nav/cardbuilder/osm_golf.h"

#include <osmium/handler.hpp>
#include <osmium/io/any_input.hpp>
#include <osmium/visitor.hpp>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "osm/osm_values.h"

namespace nav::cardbuilder {

namespace {
namespace osm_golf {

// The common filter for relations, ways and nodes. Water is kept wherever it lies, since the
// course outlines are not known while reading; BuildGolfCourses later drops what is outside them.
bool Wanted(const osmium::TagList& tags) {
    const char* leisure = tags.get_value_by_key("leisure");
    if (leisure != nullptr && Trim(leisure) == "golf_course") return true;
    if (tags.get_value_by_key("golf") != nullptr) return true;
    const char* natural = tags.get_value_by_key("natural");
    return natural != nullptr && Trim(natural) == "water";
}

// Values are trimmed here once, so that the later exact comparisons also match a value with stray
// spaces around it.
std::vector<std::pair<std::string, std::string>> TagsOf(const osmium::TagList& tags) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const osmium::Tag& t : tags) out.emplace_back(t.key(), Trim(t.value()));
    return out;
}

// Holds a relation by ids alone until the way and node passes have supplied its geometry.
struct PendingRelation {
    int64_t id = 0;
    std::vector<std::pair<std::string, std::string>> tags;
    std::vector<int64_t> ways;  // outer and inner alike: rings are even-odd
};

// One way can be both a feature and a member of a relation. A mere member has its tags left empty,
// as only its nodes are used.
struct PendingWay {
    int64_t id = 0;
    std::vector<std::pair<std::string, std::string>> tags;
    std::vector<int64_t> nodes;
    bool tagged = false;  // a feature of its own (else only a member)
};

// Records the wanted multipolygons and, in members, the ids of their ways, which tell WayPass to
// keep ways that have no golf tag themselves.
class RelationPass : public osmium::handler::Handler {
public:
    RelationPass(std::vector<PendingRelation>* out, std::unordered_set<int64_t>* members)
        : out_(out), members_(members) {}
    void relation(const osmium::Relation& r) {
        const char* type = r.tags().get_value_by_key("type");
        if (type == nullptr || Trim(type) != "multipolygon" || !Wanted(r.tags())) return;
        PendingRelation p;
        p.id = r.id();
        p.tags = TagsOf(r.tags());
        for (const auto& m : r.members()) {
            if (m.type() != osmium::item_type::way) continue;
            p.ways.push_back(m.ref());
            members_->insert(m.ref());
        }
        out_->push_back(std::move(p));
    }

private:
    std::vector<PendingRelation>* out_;
    std::unordered_set<int64_t>* members_;
};

// Needs the complete member set, so it has to run after RelationPass. It stores node ids only; the
// positions follow in NodePass.
class WayPass : public osmium::handler::Handler {
public:
    WayPass(const std::unordered_set<int64_t>* members, std::unordered_map<int64_t, PendingWay>* ways)
        : members_(members), ways_(ways) {}
    void way(const osmium::Way& w) {
        const bool tagged = Wanted(w.tags());
        if (!tagged && members_->count(w.id()) == 0) return;
        PendingWay p;
        p.id = w.id();
        p.tagged = tagged;
        if (tagged) p.tags = TagsOf(w.tags());
        for (const auto& nr : w.nodes()) p.nodes.push_back(nr.ref());
        (*ways_)[w.id()] = std::move(p);
    }

private:
    const std::unordered_set<int64_t>* members_;
    std::unordered_map<int64_t, PendingWay>* ways_;
};

// The keys of locations must be in place beforehand: only positions of nodes already listed there
// are filled in, which keeps the map to the nodes that kept ways use.
class NodePass : public osmium::handler::Handler {
public:
    NodePass(std::unordered_map<int64_t, GolfDbPoint>* locations, std::vector<OsmGolfFeature>* points)
        : locations_(locations), points_(points) {}
    void node(const osmium::Node& n) {
        if (!n.location().valid()) return;
        const GolfDbPoint p{n.location().lat(), n.location().lon()};
        const auto it = locations_->find(n.id());
        if (it != locations_->end()) it->second = p;
        if (!Wanted(n.tags())) return;
        OsmGolfFeature f;
        f.shape = OsmGolfFeature::Shape::kPoint;
        f.id = n.id();
        f.tags = TagsOf(n.tags());
        // A point is stored as one ring with one position, so code for pins can read rings[0][0]
        // as it would for other shapes.
        f.rings = {{p}};
        points_->push_back(std::move(f));
    }

private:
    std::unordered_map<int64_t, GolfDbPoint>* locations_;
    std::vector<OsmGolfFeature>* points_;
};

// Keeps the order of nodes but leaves out those not found, so the result may be shorter or empty
// and callers test its size.
std::vector<GolfDbPoint> Located(const std::vector<int64_t>& nodes,
                                 const std::unordered_map<int64_t, GolfDbPoint>& locations,
                                 const std::unordered_set<int64_t>& found) {
    std::vector<GolfDbPoint> out;
    for (int64_t id : nodes) {
        if (found.count(id) != 0) out.push_back(locations.at(id));
    }
    return out;
}

// Joins member ways end to end into closed rings; pieces that close no
// ring are dropped.
std::vector<std::vector<int64_t>> JoinRings(std::vector<std::vector<int64_t>> pieces) {
    std::vector<std::vector<int64_t>> rings;
    while (!pieces.empty()) {
        // Starts from one piece and extends only its back end, which is enough because a closed
        // ring must come round to its front. For example, with 1-2-3, 5-4-3 and 5-6-1, it starts
        // at 5-6-1, adds 2-3, then takes 5-4-3 reversed and ends as 5-6-1-2-3-4-5. Way direction
        // therefore does not matter.
        std::vector<int64_t> ring = std::move(pieces.back());
        pieces.pop_back();
        bool grown = true;
        while (ring.size() >= 2 && ring.front() != ring.back() && grown) {
            grown = false;
            for (size_t i = 0; i < pieces.size(); ++i) {
                std::vector<int64_t>& p = pieces[i];
                if (p.size() < 2) continue;
                if (p.front() == ring.back()) {
                } else if (p.back() == ring.back()) {
                    std::reverse(p.begin(), p.end());
                } else {
                    continue;
                }
                // The first node of the piece is already the last of the ring, so it is not added
                // again.
                ring.insert(ring.end(), p.begin() + 1, p.end());
                // Erasing shifts the later pieces and invalidates p, so the scan stops here and
                // starts afresh for the new end of the ring.
                pieces.erase(pieces.begin() + static_cast<std::ptrdiff_t>(i));
                grown = true;
                break;
            }
        }
        // Four ids are three corners and the repeated first one. A way closed on its own skips the
        // loop above and is only tested here.
        if (ring.size() >= 4 && ring.front() == ring.back()) rings.push_back(std::move(ring));
    }
    return rings;
}

// ---- Plane geometry in metres about a course's reference point. ----

struct Xy {
    // Metres from the plane's origin, x to the east and y to the north.
    double x = 0, y = 0;
};

Xy Sub(Xy a, Xy b) { return {a.x - b.x, a.y - b.y}; }
Xy Add(Xy a, Xy b) { return {a.x + b.x, a.y + b.y}; }
Xy Mul(Xy a, double k) { return {a.x * k, a.y * k}; }
double Dot(Xy a, Xy b) { return a.x * b.x + a.y * b.y; }
// Positive when b points to the left of a, given x east and y north. The side of a hazard, the
// sense of a dogleg and the signed ring areas all depend on this sign.
double Cross(Xy a, Xy b) { return a.x * b.y - a.y * b.x; }
double Len(Xy a) { return std::hypot(a.x, a.y); }

// Local east/north metres on the WGS84 ellipsoid: the radii of curvature
// at the reference latitude keep a course's few hundred metres within
// centimetres.
class Plane {
public:
    explicit Plane(GolfDbPoint origin) : origin_(origin) {
        constexpr double a = 6378137.0;
        constexpr double f = 1 / 298.257223563;
        constexpr double e2 = f * (2 - f);
        const double phi = origin.lat * kRad;
        const double w = 1 - e2 * std::sin(phi) * std::sin(phi);
        // The radius of curvature along the meridian, and below it the radius across it, shrunk by
        // the cosine of the latitude. One degree of longitude comes to about 111,319 m at the
        // equator and about 55,800 m at 60 degrees.
        northPerRad_ = a * (1 - e2) / (w * std::sqrt(w));
        eastPerRad_ = a / std::sqrt(w) * std::cos(phi);
    }
    Xy To(GolfDbPoint p) const {
        return {(p.lon - origin_.lon) * kRad * eastPerRad_, (p.lat - origin_.lat) * kRad * northPerRad_};
    }
    // Undoes To with the same two factors, so a point survives the round trip but for rounding.
    GolfDbPoint From(Xy q) const {
        return {origin_.lat + q.y / northPerRad_ / kRad, origin_.lon + q.x / eastPerRad_ / kRad};
    }

private:
    static constexpr double kRad = 3.14159265358979323846 / 180.0;
    GolfDbPoint origin_;
    double northPerRad_ = 1, eastPerRad_ = 1;
};

using Ring = std::vector<Xy>;

// A feature projected onto the plane of one course, with rings in the same order as in the
// feature. It points into the OsmGolfSet, which has to outlive it.
struct Shape {
    const OsmGolfFeature* feature = nullptr;
    std::vector<Ring> rings;  // closed rings repeat their first point
    bool area = false;
};

// Counts the edges to the right of p over all rings together, so holes work without knowing which
// ring is inner. In a 0 to 10 square with a 4 to 6 hole, a ray from (5, 5) meets x = 6 and x = 10,
// two flips, and the point is outside. Lines and points contain nothing.
bool Inside(const Shape& s, Xy p) {
    if (!s.area) return false;
    bool in = false;
    for (const Ring& r : s.rings) {
        for (size_t i = 1; i < r.size(); ++i) {
            const Xy a = r[i - 1], b = r[i];
            // An edge counts only if its ends lie on different sides of p.y, with equality on one
            // fixed side. A shared vertex is thus not counted twice, and level edges drop out
            // before the division by b.y - a.y.
            if ((a.y > p.y) != (b.y > p.y) && p.x < a.x + (p.y - a.y) / (b.y - a.y) * (b.x - a.x)) in = !in;
        }
    }
    return in;
}

// One vertex is enough, so a feature that straddles the boundary belongs to the course. A feature
// whose edges cross it with no vertex inside does not.
bool AnyVertexInside(const Shape& course, const Shape& s) {
    for (const Ring& r : s.rings) {
        for (const Xy& p : r) {
            if (Inside(course, p)) return true;
        }
    }
    return false;
}

Xy Centroid(const Shape& s) {
    // The largest ring's area centroid; a degenerate ring gives the mean of
    // its points.
    const Ring* best = nullptr;
    // Starts below zero so that a ring of zero area, such as a single point, can still be chosen.
    double bestArea = -1;
    for (const Ring& r : s.rings) {
        double area = 0;
        for (size_t i = 1; i < r.size(); ++i) area += Cross(r[i - 1], r[i]);
        if (std::fabs(area) > bestArea) {
            bestArea = std::fabs(area);
            best = &r;
        }
    }
    if (best == nullptr || best->empty()) return {};
    const Ring& r = *best;
    // Here a is twice the signed area, so the usual divisor of six areas becomes 3 * a. For the
    // square from (0, 0) to (2, 2), a is 8 and cx is 24, giving x = 1. The ring's direction
    // cancels out, as both sums carry the same sign.
    double a = 0, cx = 0, cy = 0;
    for (size_t i = 1; i < r.size(); ++i) {
        const double c = Cross(r[i - 1], r[i]);
        a += c;
        cx += (r[i - 1].x + r[i].x) * c;
        cy += (r[i - 1].y + r[i].y) * c;
    }
    // Points and straight lines enclose no area and would divide by nearly zero; a single point
    // yields itself.
    if (std::fabs(a) < 1e-9) {
        Xy sum;
        for (const Xy& p : r) sum = Add(sum, p);
        return Mul(sum, 1.0 / static_cast<double>(r.size()));
    }
    return {cx / (3 * a), cy / (3 * a)};
}

// The nearest point to p on a polyline, with its distance along it and the
// index of its segment.
struct OnLine {
    Xy point;
    double distance = std::numeric_limits<double>::infinity();
    double along = 0;
    size_t segment = 0;
};

// Projects p onto each segment and keeps the closest foot. On the line (0,0), (10,0), (10,10) the
// point (12,5) lands on (10,5): distance 2, along 15, segment 1. An empty line leaves the distance
// infinite.
OnLine Nearest(const Ring& line, Xy p) {
    OnLine best;
    if (line.size() == 1) {
        best.point = line[0];
        best.distance = Len(Sub(p, line[0]));
        return best;
    }
    double walked = 0;
    for (size_t i = 1; i < line.size(); ++i) {
        const Xy a = line[i - 1], d = Sub(line[i], a);
        const double l2 = Dot(d, d);
        // Clamping keeps the foot within the segment, and a segment of zero length uses its start
        // instead of dividing by zero.
        const double t = l2 > 0 ? std::clamp(Dot(Sub(p, a), d) / l2, 0.0, 1.0) : 0.0;
        const Xy q = Add(a, Mul(d, t));
        const double dist = Len(Sub(p, q));
        // Being strict, the comparison keeps the earlier segment on a tie, as at a vertex that two
        // segments share.
        if (dist < best.distance) best = {q, dist, walked + t * std::sqrt(l2), i - 1};
        walked += std::sqrt(l2);
    }
    return best;
}

double Length(const Ring& line) {
    double l = 0;
    for (size_t i = 1; i < line.size(); ++i) l += Len(Sub(line[i], line[i - 1]));
    return l;
}

// Where segment a-b meets segment c-d: the parameter along a-b, or none.
std::optional<double> Meet(Xy a, Xy b, Xy c, Xy d) {
    const Xy r = Sub(b, a), s = Sub(d, c);
    const double den = Cross(r, s);
    // Parallel segments report no meeting, even where they overlap, and neither does a segment of
    // zero length.
    if (std::fabs(den) < 1e-12) return std::nullopt;
    const double t = Cross(Sub(c, a), s) / den;
    const double u = Cross(Sub(c, a), r) / den;
    // Both ends of both segments count, so a hit exactly on an outline vertex is reported for each
    // of the two edges that share it.
    if (t < 0 || t > 1 || u < 0 || u > 1) return std::nullopt;
    return t;
}

struct Crossing {
    double along = 0;
    Xy point;
};

// Returns every meeting of the way with the outline, measured in metres along the way. The result
// is empty both for a way clear of the shape and for one wholly inside it.
std::vector<Crossing> Crossings(const Ring& way, const Shape& s) {
    std::vector<Crossing> out;
    double walked = 0;
    for (size_t i = 1; i < way.size(); ++i) {
        const Xy a = way[i - 1], b = way[i];
        const double l = Len(Sub(b, a));
        for (const Ring& r : s.rings) {
            for (size_t k = 1; k < r.size(); ++k) {
                if (const auto t = Meet(a, b, r[k - 1], r[k])) {
                    out.push_back({walked + *t * l, Add(a, Mul(Sub(b, a), *t))});
                }
            }
        }
        walked += l;
    }
    // Hits are found in the order of the rings within each segment, so they must be sorted before
    // front() is the first one met and back() the last.
    std::sort(out.begin(), out.end(), [](const Crossing& x, const Crossing& y) { return x.along < y.along; });
    return out;
}

// The outline point of s nearest the way, its distance and its place on
// the way. Without crossings the nearest pair has a vertex on one side.
struct Beside {
    Xy point;
    double distance = std::numeric_limits<double>::infinity();
    OnLine onWay;
};

// Tries the outline's vertices against the way, then the way's vertices against the outline. The
// second search finds a point on the outline, which is projected back onto the way so that onWay
// is filled in both cases. It relies on the caller having found no crossing.
Beside NearestOutline(const Ring& way, const Shape& s) {
    Beside best;
    for (const Ring& r : s.rings) {
        for (const Xy& v : r) {
            const OnLine on = Nearest(way, v);
            if (on.distance < best.distance) best = {v, on.distance, on};
        }
        for (const Xy& w : way) {
            const OnLine on = Nearest(r, w);
            if (on.distance < best.distance) best = {on.point, on.distance, Nearest(way, on.point)};
        }
    }
    return best;
}

// Accepts a text only if it is all digits: "7" gives 7, while "7a" and an empty text give none.
// The limit on v stops a long text before it can overflow an int.
std::optional<int> NumberOf(const std::string* text) {
    if (text == nullptr || text->empty()) return std::nullopt;
    int v = 0;
    for (char c : *text) {
        if (c < '0' || c > '9' || v > 100000) return std::nullopt;
        v = v * 10 + (c - '0');
    }
    return v;
}

// Leading digits, 0 without any ("4" of "4;5", "12" of "12a").
int LeadingNumber(const std::string* text) {
    int v = 0;
    if (text == nullptr) return 0;
    for (char c : *text) {
        // The same limit as in NumberOf, but here the digits read so far are kept: "1234567" gives
        // 123456.
        if (c < '0' || c > '9' || v > 100000) break;
        v = v * 10 + (c - '0');
    }
    return v;
}

// Compares the whole value, so an entry in a list such as "red;white" does not match.
bool Is(const OsmGolfFeature& f, const char* key, std::string_view value) {
    const std::string* v = f.Tag(key);
    return v != nullptr && *v == value;
}

// The order of this table is the order of the tee columns in each course. A colour not listed here
// gets no column.
constexpr struct {
    const char* colour;
    const char* letter;
} kTeeColours[] = {{"white", "W"}, {"yellow", "Y"}, {"blue", "B"}, {"red", "R"}, {"green", "G"}, {"black", "K"}};

std::vector<std::string> TeeColoursOf(const OsmGolfFeature& f) {
    std::vector<std::string> out;
    const std::string* tee = f.Tag("tee");
    if (tee == nullptr) return out;
    size_t start = 0;
    // The test includes the end of the text, so an empty value or a trailing semicolon yields an
    // empty entry, which matches no name in kTeeColours. "red; white" yields "red" and "white".
    while (start <= tee->size()) {
        size_t end = tee->find(';', start);
        if (end == std::string::npos) end = tee->size();
        out.push_back(Trim(tee->substr(start, end - start)));
        start = end + 1;
    }
    return out;
}

constexpr double kTeeReach = 100;     // metres from a hole's first node
constexpr double kGreenReach = 30;    // metres from its last node
constexpr double kHazardReach = 50;   // metres from its way
constexpr double kDoglegDegrees = 20;

// Features of one course by kind. Each entry in holes is a line of at least two points with a
// numeric ref, which BuildHole relies on without checking.
struct CourseParts {
    std::vector<Shape> clubhouses, tees, holes, greens, pins, hazards;
};

// Entries that must stay together when sorted, such as the two points where a way enters and
// leaves water, share one position along the way.
struct Hazard {
    double along = 0;
    std::vector<GolfDbHazard> entries;
};

// Builds one hole record, working in metres on the course's plane. holeIndex selects the row of
// hazards, so it must be the position of this hole in the sorted parts.holes.
GolfDbHole BuildHole(const Plane& plane, const Shape& hole, const CourseParts& parts,
                     const std::vector<std::string>& colourNames, const std::vector<std::vector<Hazard>>& hazards,
                     size_t holeIndex) {
    const Ring& way = hole.rings[0];
    const OsmGolfFeature& f = *hole.feature;
    GolfDbHole h;
    h.number = *NumberOf(f.Tag("ref"));
    h.point = plane.From(way.front());
    const double length = Length(way);
    const int par = LeadingNumber(f.Tag("par"));
    const int strokeIndex = LeadingNumber(f.Tag("handicap"));
    // Adds one tee per colour even if this hole has none of that colour, so that the entries stay
    // in step with the course's teeColours.
    for (const std::string& colour : colourNames) {
        const Shape* tee = nullptr;
        double teeDistance = kTeeReach;
        for (const Shape& t : parts.tees) {
            const std::vector<std::string> colours = TeeColoursOf(*t.feature);
            if (std::find(colours.begin(), colours.end(), colour) == colours.end()) continue;
            const double d = Len(Sub(Centroid(t), way.front()));
            // The limit starts at kTeeReach, so a tee further off is never taken. Among equally
            // near tees the last one wins.
            if (d <= teeDistance) {
                teeDistance = d;
                tee = &t;
            }
        }
        // The length runs from where the tee projects onto the way. On a 350 m way, a tee 20 m
        // along gives 330; without a tee, or with one behind the start, it stays 350.
        const double from = tee != nullptr ? Nearest(way, Centroid(*tee)).along : 0.0;
        h.tees.push_back({static_cast<int>(std::lround(length - from)), par, strokeIndex, std::nullopt});
    }
    if (colourNames.empty()) {
        // A course whose tees carry no colour still keeps each hole's
        // length, par and stroke index.
        h.tees.push_back({static_cast<int>(std::lround(length)), par, strokeIndex, std::nullopt});
    }

    // The green: the one holding the way's end, else the nearest within
    // reach of it.
    const Xy end = way.back();
    const Shape* green = nullptr;
    double greenDistance = kGreenReach;
    for (const Shape& g : parts.greens) {
        if (Inside(g, end)) {
            green = &g;
            break;
        }
    }
    if (green == nullptr) {
        for (const Shape& g : parts.greens) {
            // Measures to the outline, not to the centre, so a large green is not put at a
            // disadvantage.
            double d = std::numeric_limits<double>::infinity();
            for (const Ring& r : g.rings) d = std::min(d, Nearest(r, end).distance);
            if (d <= greenDistance) {
                greenDistance = d;
                green = &g;
            }
        }
    }
    // With no green in reach, all three points stay at the end of the way.
    Xy centre = end, front = end, back = end;
    if (green != nullptr) {
        centre = Centroid(*green);
        // The first pin standing on the green replaces the computed centre, and the front and back
        // are then measured through it.
        for (const Shape& pin : parts.pins) {
            if (Inside(*green, pin.rings[0][0])) {
                centre = pin.rings[0][0];
                break;
            }
        }
        front = back = centre;
        // The last segment gives the direction of approach. If its two nodes coincide there is no
        // direction, and front and back remain at the centre.
        const Xy dir = Sub(way[way.size() - 1], way[way.size() - 2]);
        const double dirLen = Len(dir);
        if (dirLen > 0) {
            // The line through the centre along the last segment, far
            // enough both ways to leave any green.
            const Xy unit = Mul(dir, 1.0 / dirLen);
            constexpr double kReach = 10000;
            const Xy a = Sub(centre, Mul(unit, kReach)), b = Add(centre, Mul(unit, kReach));
            double before = -std::numeric_limits<double>::infinity();
            double after = std::numeric_limits<double>::infinity();
            for (const Ring& r : green->rings) {
                for (size_t k = 1; k < r.size(); ++k) {
                    const auto t = Meet(a, b, r[k - 1], r[k]);
                    if (!t) continue;
                    // The centre lies at t = 0.5 of a 20 km line, so t = 0.501 is 20 m beyond it.
                    // The closest hits on either side win, which matters for a green whose outline
                    // the line meets more than twice.
                    const double s = (*t - 0.5) * 2 * kReach;  // metres from the centre
                    if (s < 0 && s > before) before = s;
                    if (s > 0 && s < after) after = s;
                }
            }
            // A side without a hit keeps the centre, as the infinite starting value would give no
            // usable point.
            if (std::isfinite(before)) front = Add(centre, Mul(unit, before));
            if (std::isfinite(after)) back = Add(centre, Mul(unit, after));
        }
    }
    h.green = {{"F", plane.From(front), false}, {"C", plane.From(centre), false}, {"B", plane.From(back), false}};

    // Works on a copy, because doglegs are added to it and its entries are moved out below.
    std::vector<Hazard> rows = hazards[holeIndex];
    double walked = 0;
    // Visits the inner nodes only, since a bend needs a segment on each side. The distance is
    // added before the zero-length test, so it is right for later nodes too.
    for (size_t i = 1; i + 1 < way.size(); ++i) {
        const Xy in = Sub(way[i], way[i - 1]), out = Sub(way[i + 1], way[i]);
        walked += Len(in);
        if (Len(in) == 0 || Len(out) == 0) continue;
        // A signed angle, positive to the left. Going from (10, 0) to (10, 10) gives a cross and a
        // dot product of 100 each, so 45 degrees left and code 2; right turns get 3, the same
        // codes as for hazards beside the way.
        const double turn = std::atan2(Cross(in, out), Dot(in, out)) * 180 / 3.14159265358979323846;
        if (std::fabs(turn) <= kDoglegDegrees) continue;
        rows.push_back({walked, {{"D", plane.From(way[i]), turn > 0 ? 2 : 3}}});
    }
    // Being stable, the sort leaves a hazard ahead of a dogleg at the same distance.
    std::stable_sort(rows.begin(), rows.end(), [](const Hazard& a, const Hazard& b) { return a.along < b.along; });
    for (Hazard& row : rows) {
        for (GolfDbHazard& e : row.entries) h.hazards.push_back(std::move(e));
    }
    return h;
}

// Skips null and empty parts, so no gap appears at either end or doubled; with nothing left it
// returns none, not an empty text.
std::optional<std::string> Joined(std::initializer_list<const std::string*> parts, const char* gap) {
    std::string out;
    for (const std::string* p : parts) {
        if (p == nullptr || p->empty()) continue;
        if (!out.empty()) out += gap;
        out += *p;
    }
    if (out.empty()) return std::nullopt;
    return out;
}

// Falls back to the other key when the first is absent or empty. The result can still be null or
// empty, so callers test for both.
const std::string* EitherTag(const OsmGolfFeature& f, const char* key, const char* other) {
    const std::string* v = f.Tag(key);
    return v != nullptr && !v->empty() ? v : f.Tag(other);
}

}  // namespace osm_golf
}  // namespace

// The pointer leads into this feature's own tags and is valid only while they are unchanged. It is
// null when the key is absent.
const std::string* OsmGolfFeature::Tag(const char* key) const {
    for (const auto& [k, v] : tags) {
        if (k == key) return &v;
    }
    return nullptr;
}

// Positions are read last because the nodes worth keeping are known only once the ways have been
// read. A read error returns false with *out still empty, as features are stored only after the
// last pass.
bool ReadOsmGolf(const std::string& path, OsmGolfSet* out, std::string* error) {
    namespace og = osm_golf;
    *out = {};
    try {
        osmium::io::File file(path);
        std::vector<og::PendingRelation> relations;
        std::unordered_set<int64_t> members;
        {
            osmium::io::Reader reader(file, osmium::osm_entity_bits::relation);
            og::RelationPass pass(&relations, &members);
            osmium::apply(reader, pass);
            reader.close();
        }
        std::unordered_map<int64_t, og::PendingWay> ways;
        {
            osmium::io::Reader reader(file, osmium::osm_entity_bits::way);
            og::WayPass pass(&members, &ways);
            osmium::apply(reader, pass);
            reader.close();
        }
        std::unordered_map<int64_t, GolfDbPoint> locations;
        for (const auto& [id, w] : ways) {
            // Lists each node the kept ways use, so that NodePass knows which positions to store.
            for (int64_t n : w.nodes) locations.emplace(n, GolfDbPoint{});
        }
        // A node the extract does not hold keeps NaN and is left out of
        // its ways.
        for (auto& [id, p] : locations) p.lat = std::numeric_limits<double>::quiet_NaN();
        std::vector<OsmGolfFeature> points;
        {
            osmium::io::Reader reader(file, osmium::osm_entity_bits::node);
            og::NodePass pass(&locations, &points);
            osmium::apply(reader, pass);
            reader.close();
        }
        std::unordered_set<int64_t> found;
        for (const auto& [id, p] : locations) {
            if (!std::isnan(p.lat)) found.insert(id);
        }
        out->features = std::move(points);
        std::vector<int64_t> wayIds;
        for (const auto& [id, w] : ways) {
            if (w.tagged) wayIds.push_back(id);
        }
        // The hash map has no fixed order, so sorting by id keeps the features, and what is built
        // from them, the same from run to run.
        std::sort(wayIds.begin(), wayIds.end());
        for (int64_t id : wayIds) {
            const og::PendingWay& w = ways.at(id);
            OsmGolfFeature f;
            f.id = id;
            f.tags = w.tags;
            // Judged by node ids before missing nodes are dropped. A way that ends where it began
            // is an area whatever its tags, so a closed golf=hole way does not count as a hole
            // later.
            const bool closed = w.nodes.size() >= 4 && w.nodes.front() == w.nodes.back();
            f.shape = closed ? OsmGolfFeature::Shape::kArea : OsmGolfFeature::Shape::kLine;
            std::vector<GolfDbPoint> pts = og::Located(w.nodes, locations, found);
            if (pts.empty()) continue;
            f.rings.push_back(std::move(pts));
            out->features.push_back(std::move(f));
        }
        for (const og::PendingRelation& r : relations) {
            std::vector<std::vector<int64_t>> pieces;
            for (int64_t id : r.ways) {
                const auto it = ways.find(id);
                // Copies the nodes, since a way may belong to several relations or be a feature
                // itself. Members the extract lacks are skipped, and JoinRings then drops a ring
                // they leave open.
                if (it != ways.end()) pieces.push_back(it->second.nodes);
            }
            OsmGolfFeature f;
            f.shape = OsmGolfFeature::Shape::kArea;
            f.id = r.id;
            f.relation = true;
            f.tags = r.tags;
            for (const std::vector<int64_t>& ring : og::JoinRings(std::move(pieces))) {
                std::vector<GolfDbPoint> pts = og::Located(ring, locations, found);
                if (pts.size() >= 4) f.rings.push_back(std::move(pts));
            }
            if (!f.rings.empty()) out->features.push_back(std::move(f));
        }
    } catch (const std::exception& e) {
        if (error) *error = path + ": " + e.what();
        return false;
    }
    return true;
}

// Returns one course per golf_course area, in the order of the set. It keeps pointers to the
// features, so the set must not change meanwhile, and it expects each course area to have a first
// point, as ReadOsmGolf provides.
std::vector<GolfDbCourse> BuildGolfCourses(const OsmGolfSet& set) {
    namespace og = osm_golf;
    using Shape = OsmGolfFeature::Shape;
    std::vector<GolfDbCourse> courses;
    std::vector<const OsmGolfFeature*> areas;
    for (const OsmGolfFeature& f : set.features) {
        if (f.shape == Shape::kArea && og::Is(f, "leisure", "golf_course")) areas.push_back(&f);
    }
    if (areas.empty()) return courses;
    // Bounds first: an extract's water areas far outnumber its courses.
    struct Bounds {
        // Starts inside out, so the first point sets all four limits.
        double minLat = 90, maxLat = -90, minLon = 180, maxLon = -180;
        bool Meets(const Bounds& o) const {
            return minLat <= o.maxLat && o.minLat <= maxLat && minLon <= o.maxLon && o.minLon <= maxLon;
        }
    };
    std::unordered_map<const OsmGolfFeature*, Bounds> bounds;
    for (const OsmGolfFeature& f : set.features) {
        Bounds& b = bounds[&f];
        for (const auto& ring : f.rings) {
            for (const GolfDbPoint& p : ring) {
                b.minLat = std::min(b.minLat, p.lat);
                b.maxLat = std::max(b.maxLat, p.lat);
                b.minLon = std::min(b.minLon, p.lon);
                b.maxLon = std::max(b.maxLon, p.lon);
            }
        }
    }
    // Features already given to a course; where outlines overlap, the earlier course keeps them.
    std::unordered_set<const OsmGolfFeature*> taken;
    for (const OsmGolfFeature* area : areas) {
        const Bounds& areaBounds = bounds.at(area);
        const og::Plane plane(area->rings[0][0]);
        auto shapeOf = [&plane](const OsmGolfFeature& f) {
            og::Shape s;
            s.feature = &f;
            s.area = f.shape == Shape::kArea;
            for (const auto& ring : f.rings) {
                og::Ring r;
                for (const GolfDbPoint& p : ring) r.push_back(plane.To(p));
                s.rings.push_back(std::move(r));
            }
            return s;
        };
        const og::Shape course = shapeOf(*area);
        og::CourseParts parts;
        for (const OsmGolfFeature& f : set.features) {
            // The cheap tests come first, so that the projection and the vertex test run only for
            // features whose bounds meet the course.
            if (&f == area || taken.count(&f) != 0 || f.rings.empty() || !areaBounds.Meets(bounds.at(&f))) continue;
            const std::string* golf = f.Tag("golf");
            const bool water = og::Is(f, "natural", "water") && f.shape == Shape::kArea;
            if (golf == nullptr && !water) continue;
            og::Shape s = shapeOf(f);
            if (!og::AnyVertexInside(course, s)) continue;
            std::vector<og::Shape>* into = nullptr;
            if (golf == nullptr) {
                into = &parts.hazards;
            } else if (*golf == "clubhouse") {
                into = &parts.clubhouses;
            } else if (*golf == "tee") {
                into = &parts.tees;
            } else if (*golf == "hole" && f.shape == Shape::kLine && f.rings[0].size() >= 2 &&
                       og::NumberOf(f.Tag("ref"))) {
                into = &parts.holes;
            } else if (*golf == "green" && f.shape == Shape::kArea) {
                into = &parts.greens;
            } else if (*golf == "pin" && f.shape == Shape::kPoint) {
                into = &parts.pins;
            } else if (*golf == "bunker" || *golf == "water_hazard" || *golf == "lateral_water_hazard") {
                into = &parts.hazards;
            }
            // Other golf values are passed over without being marked as taken.
            if (into == nullptr) continue;
            taken.insert(&f);
            into->push_back(std::move(s));
        }

        GolfDbCourse c;
        const std::string* name = area->Tag("name");
        c.name = name != nullptr && !name->empty() ? *name : "Golf course " + std::to_string(area->id);
        const std::optional<std::string> street =
            og::Joined({area->Tag("addr:street"), area->Tag("addr:housenumber")}, " ");
        // Gives, for example, "High Street 5, Newtown". The pointer refers to street, which has to
        // live until this call is done.
        c.address = og::Joined({street ? &*street : nullptr, area->Tag("addr:city")}, ", ");
        if (const std::string* v = area->Tag("addr:postcode"); v != nullptr && !v->empty()) c.postcode = *v;
        if (const std::string* v = og::EitherTag(*area, "phone", "contact:phone"); v != nullptr && !v->empty()) {
            c.phone = *v;
        }
        if (const std::string* v = og::EitherTag(*area, "website", "contact:website"); v != nullptr && !v->empty()) {
            c.web = *v;
        }
        c.club = plane.From(parts.clubhouses.empty() ? og::Centroid(course) : og::Centroid(parts.clubhouses[0]));
        c.distanceUnit = "M";
        std::vector<std::string> colourNames;
        for (const auto& tc : og::kTeeColours) {
            for (const og::Shape& t : parts.tees) {
                const std::vector<std::string> colours = og::TeeColoursOf(*t.feature);
                if (std::find(colours.begin(), colours.end(), tc.colour) != colours.end()) {
                    // Name and letter are added together, so both lists have the same order;
                    // BuildHole makes its tees by the names.
                    colourNames.push_back(tc.colour);
                    c.teeColours.push_back(tc.letter);
                    break;
                }
            }
        }

        // Orders the holes by number before hazards are assigned, since the hazard rows are found
        // by position. Holes with the same number keep their order in the set.
        std::stable_sort(parts.holes.begin(), parts.holes.end(), [](const og::Shape& a, const og::Shape& b) {
            return *og::NumberOf(a.feature->Tag("ref")) < *og::NumberOf(b.feature->Tag("ref"));
        });
        // Each hazard goes to the hole whose way comes nearest it.
        std::vector<std::vector<og::Hazard>> hazards(parts.holes.size());
        for (const og::Shape& z : parts.hazards) {
            const bool isWater = !og::Is(*z.feature, "golf", "bunker");
            size_t bestHole = 0;
            double bestDistance = std::numeric_limits<double>::infinity();
            std::vector<og::Crossing> bestCrossings;
            og::Beside bestBeside;
            for (size_t i = 0; i < parts.holes.size(); ++i) {
                const og::Ring& way = parts.holes[i].rings[0];
                std::vector<og::Crossing> crossings = og::Crossings(way, z);
                const og::Beside beside = crossings.empty() ? og::NearestOutline(way, z) : og::Beside{};
                // A crossed outline counts as distance 0. As only a smaller distance replaces the
                // best, a hazard crossed by several holes goes to the first of them.
                const double d = crossings.empty() ? beside.distance : 0.0;
                if (d < bestDistance) {
                    bestDistance = d;
                    bestHole = i;
                    bestCrossings = std::move(crossings);
                    bestBeside = beside;
                }
            }
            // Also covers a course without holes: the distance is still infinite, so bestHole is
            // never used on an empty list.
            if (bestDistance > og::kHazardReach) continue;
            og::Hazard row;
            const char* kind = isWater ? "W" : "B";
            if (!bestCrossings.empty()) {
                row.along = bestCrossings.front().along;
                row.entries.push_back({kind, plane.From(bestCrossings.front().point), 1});
                // Water met more than once is given its last crossing as well; a bunker keeps just
                // the first.
                if (isWater && bestCrossings.size() >= 2) {
                    row.entries.push_back({kind, plane.From(bestCrossings.back().point), 5});
                }
            } else {
                const og::Ring& way = parts.holes[bestHole].rings[0];
                const og::OnLine& on = bestBeside.onWay;
                // The next point exists, because a hole has at least two and Nearest reports the
                // index of a segment's start.
                const og::Xy dir = og::Sub(way[on.segment + 1], way[on.segment]);
                // For a way heading north, direction (0, 10), a hazard 5 m to the west gives a
                // cross product of 50 and is on the left. A point exactly in line counts as left.
                const bool left = og::Cross(dir, og::Sub(bestBeside.point, on.point)) >= 0;
                row.along = on.along;
                row.entries.push_back({kind, plane.From(bestBeside.point), left ? 2 : 3});
            }
            hazards[bestHole].push_back(std::move(row));
        }
        for (size_t i = 0; i < parts.holes.size(); ++i) {
            c.holes.push_back(og::BuildHole(plane, parts.holes[i], parts, colourNames, hazards, i));
        }
        courses.push_back(std::move(c));
    }
    return courses;
}

}  // namespace nav::cardbuilder
