// TMC tables from tags: TMC:cid_<C>:tabcd_<T>:<field> on nodes (points),
// on ways and on relations of type TMC (a relation of nodes is a point on
// all of them, the member's role its Direction; a relation of ways is a
// road or segment). Fields: LocationCode; NextLocationCode and
// PrevLocationCode (the positive and negative neighbours); Direction
// (positive, negative, both); RoadLCD (the road of a segment, or of a
// point that lies on no tagged way).
//
// The synthesised table: a point where a motorway, trunk or primary road
// meets another of those roads, the points of a road ordered along a spine
// (its longest run) and no more than 3 km apart, codes ascending along it.
#include "model/tmc_plan.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <queue>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "model/text_layers.h"

namespace nav::cardbuilder {

namespace {

// One key of the tagging scheme split into the pair that names a location list (cid, tabcd) and
// the rest of the key. That pair becomes the map key under which TmcFields and PlanTmc keep the
// lists apart.
struct TmcKey {
    int cid = 0;
    int tabcd = 0;
    std::string field;
};

// "TMC:cid_58:tabcd_1:LocationCode" taken apart.
bool ParseTmcKey(const std::string& key, TmcKey* out) {
    // sscanf returns 2 as soon as both numbers are read, even when the colon after the second is
    // missing. %n is then never reached and used stays 0, so the used test is what rejects such a
    // key. For "TMC:cid_58:tabcd_1:LocationCode" used becomes 19 and the field is the text from
    // there on.
    int c = 0, t = 0, used = 0;
    if (std::sscanf(key.c_str(), "TMC:cid_%d:tabcd_%d:%n", &c, &t, &used) != 2 || used <= 0) return false;
    // The accepted ranges are those of 10 bits for cid and 6 bits for tabcd; a key outside them is
    // treated like any foreign tag.
    if (c < 0 || c > 1023 || t < 0 || t > 63) return false;
    out->cid = c;
    out->tabcd = t;
    out->field = key.substr(static_cast<size_t>(used));
    return true;
}

using Fields = std::map<std::string, std::string>;

// The TMC fields of an element per location list (cid, tabcd).
std::map<std::pair<int, int>, Fields> TmcFields(const TagList& tags) {
    // One element may belong to several lists at once, so its fields are grouped by list and
    // callers loop over the result. Tags that do not parse are skipped, and an element without TMC
    // tags gives an empty map.
    std::map<std::pair<int, int>, Fields> out;
    for (const auto& [k, v] : tags) {
        TmcKey t;
        if (ParseTmcKey(k, &t)) out[{t.cid, t.tabcd}][t.field] = v;
    }
    return out;
}

// A location code in 1 to 0xFFFE, or -1 when the field is missing, empty, out of range or followed
// by other characters ("12a" gives -1). 0xFFFF has to stay excluded because the plan uses it for
// "no neighbour".
int CodeOf(const Fields& f, const char* field) {
    const auto it = f.find(field);
    if (it == f.end() || it->second.empty()) return -1;
    char* end = nullptr;
    const long v = std::strtol(it->second.c_str(), &end, 10);
    return *end == 0 && v >= 1 && v <= 0xFFFE ? static_cast<int>(v) : -1;
}

// A missing or unrecognised Direction counts as both, so the node then serves travel either way
// when BuildTmc picks a point's nodes by direction.
uint8_t DirectionOf(const Fields& f) {
    const auto it = f.find("Direction");
    if (it == f.end()) return kTmcBoth;
    if (it->second == "positive") return kTmcPositive;
    if (it->second == "negative") return kTmcNegative;
    return kTmcBoth;
}

// Keeps "name" and the "name:" keys with their prefix intact. BuildTmc relies on this: it cuts
// five characters off any key other than "name" to get the language suffix.
TagList NameTags(const TagList& tags) {
    TagList out;
    for (const auto& [k, v] : tags) {
        if (k == "name" || k.rfind("name:", 0) == 0) out.emplace_back(k, v);
    }
    return out;
}

// One table being gathered from tags: codes to linears and points.
struct TagTable {
    // Linears and points are referred to by their index in this table, not by pointer, since the
    // vectors grow while elements are read. The RoadLCD values stay raw codes until all elements
    // are in, because the linear they name may be read later than the one that names it.
    TmcPlanTable table;
    std::map<uint16_t, size_t> linearOf, pointOf;
    std::map<size_t, int> parentCode;  // linear -> RoadLCD
    std::map<size_t, int> pointRoad;   // point -> RoadLCD
};

// Adds one way or relation to the linear of its LocationCode. The first element with a code
// creates the linear and gives its names and ref; later ones with the same code only add their
// ways, and a RoadLCD if none was known yet. Elements without a valid code are ignored.
void AddLinear(TagTable* t, const Fields& f, const TagList& tags, const std::string& ref,
               const std::vector<int64_t>& ways) {
    const int code = CodeOf(f, "LocationCode");
    if (code < 0) return;
    // The current size is the index the new linear will get, so emplace either records it or
    // returns the index of the existing one.
    auto [it, isNew] = t->linearOf.emplace(static_cast<uint16_t>(code), t->table.linears.size());
    if (isNew) {
        TmcPlanLinear l;
        l.code = static_cast<uint16_t>(code);
        l.names = NameTags(tags);
        l.ref = ref;
        t->table.linears.push_back(std::move(l));
    }
    TmcPlanLinear& l = t->table.linears[it->second];
    l.ways.insert(l.ways.end(), ways.begin(), ways.end());
    const int parent = CodeOf(f, "RoadLCD");
    if (parent >= 0 && !t->parentCode.count(it->second)) t->parentCode[it->second] = parent;
}

// ---- The synthesised table ----

bool IsMajor(const std::string& highway) {
    return highway == "motorway" || highway == "trunk" || highway == "primary";
}

// Points are (longitude, latitude) in units of 1e-5 degree, one unit of latitude being 1.11132 m,
// so 1000 units north give about 1111 m. Longitude shrinks with the cosine of the middle latitude.
// This flat approximation suits the short steps between road nodes.
double DegreeMetres(std::pair<int32_t, int32_t> a, std::pair<int32_t, int32_t> b) {
    const double lat = (a.second + b.second) / 2.0 * 1e-5 * M_PI / 180;
    const double dx = (b.first - a.first) * 1.11319 * std::cos(lat);
    const double dy = (b.second - a.second) * 1.11132;
    return std::sqrt(dx * dx + dy * dy);
}

// The three vectors run in parallel, one entry per node, and the arc positions never decrease from
// the 0 of the first node.
struct Spine {
    std::vector<int64_t> nodes;
    std::vector<std::pair<int32_t, int32_t>> coords;
    std::vector<double> at;  // metres from the first node
};

// Where a point projects onto a spine: arc position and distance.
std::pair<double, double> Project(const Spine& s, std::pair<int32_t, int32_t> p) {
    double best = 1e18, arc = 0;
    // Each segment is measured in a flat frame in metres with its first node as origin. On the
    // equator, for a segment from (0, 0) to (0, 1000) and a point at (100, 250), t is 0.25, the
    // distance about 111 m and the arc position 278 m past the segment's start. Of equally near
    // segments the earlier wins.
    for (size_t k = 0; k + 1 < s.coords.size(); ++k) {
        const auto a = s.coords[k], b = s.coords[k + 1];
        const double lat = a.second * 1e-5 * M_PI / 180;
        const double sx = 1.11319 * std::cos(lat), sy = 1.11132;
        const double ax = 0, ay = 0;
        const double bx = (b.first - a.first) * sx, by = (b.second - a.second) * sy;
        const double px = (p.first - a.first) * sx, py = (p.second - a.second) * sy;
        const double len2 = bx * bx + by * by;
        double t = len2 > 0 ? ((px - ax) * bx + (py - ay) * by) / len2 : 0;
        // Clamping keeps the foot of the projection on the segment, so a point beyond either end
        // is measured to that end. A segment of zero length has t = 0.
        t = std::clamp(t, 0.0, 1.0);
        const double dx = px - t * bx, dy = py - t * by;
        const double d = std::sqrt(dx * dx + dy * dy);
        if (d < best) {
            best = d;
            arc = s.at[k] + t * std::sqrt(len2);
        }
    }
    // A spine of one node has no segment for the loop to measure, so the distance to that node is
    // taken instead.
    if (s.coords.size() == 1) return {0, DegreeMetres(s.coords[0], p)};
    return {arc, best};
}

struct SynthJunction {
    double at = 0;
    int64_t node = 0;
    std::string name;
};

// Builds a whole table from major roads alone: roads are grouped by key, each group gets spines,
// the junctions are projected onto them, and the points follow in arc order. Names, neighbours and
// codes all derive from that order, so the containers that decide it are sorted or ordered to give
// the same codes on each run.
void Synthesise(const OsmRoadSet& roads, uint16_t service, TmcPlan* plan) {
    constexpr double kMaxGap = 3000;     // metres between neighbouring points
    constexpr double kSameJunction = 120;  // carriageways of one crossing
    constexpr double kNearSpine = 200;
    std::map<std::string, std::vector<size_t>> groups;
    std::unordered_map<int64_t, std::pair<int32_t, int32_t>> where;
    // Per node the major roads through it (road indexes).
    std::unordered_map<int64_t, std::vector<size_t>> majorAt;
    for (size_t r = 0; r < roads.roads.size(); ++r) {
        const OsmRoad& road = roads.roads[r];
        if (!IsMajor(road.highway)) continue;
        for (size_t k = 0; k < road.nodes.size() && k < road.coords.size(); ++k) {
            // Filled for all major roads before any group is handled, since a junction is found by
            // looking up the other roads at a node. A road with neither ref nor name forms no
            // group of its own but still counts as a crossing road here.
            majorAt[road.nodes[k]].push_back(r);
            where[road.nodes[k]] = road.coords[k];
        }
        const std::string key = TmcRoadKey(road);
        if (!key.empty()) groups[key].push_back(r);
    }
    TmcPlanTable table;
    table.service = service;
    // One number sequence serves linears and points alike, so no code is used twice in the table.
    // It is an int and is checked against the upper limit before it is narrowed to 16 bits.
    int next = 1;
    for (const auto& [key, members] : groups) {
        if (next > 0xF7FF) break;
        // The road's node graph.
        std::unordered_map<int64_t, std::vector<std::pair<int64_t, double>>> graph;
        std::map<std::string, size_t> names;
        for (size_t r : members) {
            const OsmRoad& road = roads.roads[r];
            if (!road.name.empty()) ++names[road.name];
            for (size_t k = 0; k + 1 < road.nodes.size() && k + 1 < road.coords.size(); ++k) {
                const double m = DegreeMetres(road.coords[k], road.coords[k + 1]);
                // Edges go both ways whatever the driving direction, because the spine only
                // describes the run of the road.
                graph[road.nodes[k]].push_back({road.nodes[k + 1], m});
                graph[road.nodes[k + 1]].push_back({road.nodes[k], m});
            }
        }
        if (graph.empty()) continue;
        // Shortest distances in metres from one node to the nodes of its component; prev, when
        // given, receives the node before each on its path. A node is queued again whenever it
        // gets nearer, and the outdated entries are dropped when popped.
        auto dijkstra = [&](int64_t from, std::unordered_map<int64_t, double>* dist,
                            std::unordered_map<int64_t, int64_t>* prev) {
            using Item = std::pair<double, int64_t>;
            std::priority_queue<Item, std::vector<Item>, std::greater<>> q;
            (*dist)[from] = 0;
            q.push({0, from});
            while (!q.empty()) {
                const auto [d, n] = q.top();
                q.pop();
                if (d > (*dist)[n]) continue;
                for (const auto& [m, len] : graph[n]) {
                    const auto it = dist->find(m);
                    if (it == dist->end() || d + len < it->second) {
                        (*dist)[m] = d + len;
                        if (prev) (*prev)[m] = n;
                        q.push({d + len, m});
                    }
                }
            }
        };
        // Components, longest first; each makes a spine unless it runs
        // beside one already made (the other carriageway).
        std::vector<Spine> spines;
        std::unordered_set<int64_t> seen;
        std::vector<std::pair<double, int64_t>> starts;
        std::vector<int64_t> order;
        for (const auto& [n, arms] : graph) order.push_back(n);
        // The hash map has no fixed order, so node ids are sorted to make the choice of each
        // component's start node repeatable.
        std::sort(order.begin(), order.end());
        for (int64_t n : order) {
            if (seen.count(n)) continue;
            std::unordered_map<int64_t, double> dist;
            dijkstra(n, &dist, nullptr);
            double total = 0;
            for (const auto& [m, d] : dist) {
                seen.insert(m);
                total = std::max(total, d);
            }
            // The length kept here is the distance from the component's smallest node id to its
            // farthest node, which can be less than the full run. It serves only to order the
            // components.
            starts.push_back({total, n});
        }
        std::sort(starts.begin(), starts.end(), [](const auto& a, const auto& b) {
            return a.first != b.first ? a.first > b.first : a.second < b.second;
        });
        // Two sweeps find the ends of the run: a is the farthest node from the start, b the
        // farthest from a. On a chain 1-2-3-4 with 100 m steps started at 2, a is 4 (200 m) and b
        // is 1 (300 m), so the spine covers the whole chain. Where the road has loops the result
        // is a long shortest path, not necessarily the longest possible. Ties go to the smaller
        // id.
        for (const auto& [len, n] : starts) {
            std::unordered_map<int64_t, double> d1;
            dijkstra(n, &d1, nullptr);
            int64_t a = n;
            for (const auto& [m, d] : d1) {
                if (d > d1[a] || (d == d1[a] && m < a)) a = m;
            }
            std::unordered_map<int64_t, double> d2;
            std::unordered_map<int64_t, int64_t> prev;
            dijkstra(a, &d2, &prev);
            int64_t b = a;
            for (const auto& [m, d] : d2) {
                if (d > d2[b] || (d == d2[b] && m < b)) b = m;
            }
            Spine s;
            // prev leads from b back to a, and a itself has no entry there, so the loop must stop
            // on reaching it. The reversal then makes the spine start at a, and that end becomes
            // the negative side.
            for (int64_t at = b;; at = prev[at]) {
                s.nodes.push_back(at);
                if (at == a) break;
            }
            std::reverse(s.nodes.begin(), s.nodes.end());
            double run = 0;
            for (size_t k = 0; k < s.nodes.size(); ++k) {
                s.coords.push_back(where[s.nodes[k]]);
                if (k > 0) run += DegreeMetres(s.coords[k - 1], s.coords[k]);
                s.at.push_back(run);
            }
            // Only the middle node is tested against the spines already kept. A component dropped
            // here does not lose its junctions: they are projected onto a kept spine below if they
            // lie near enough.
            const auto mid = where[s.nodes[s.nodes.size() / 2]];
            bool beside = false;
            for (const Spine& o : spines) beside = beside || Project(o, mid).second < kNearSpine;
            if (!beside) spines.push_back(std::move(s));
        }
        // The junctions, each on its nearest spine.
        std::vector<std::vector<SynthJunction>> onSpine(spines.size());
        std::vector<int64_t> junctionNodes;
        for (const auto& [n, arms] : graph) {
            const auto at = majorAt.find(n);
            if (at == majorAt.end()) continue;
            std::string crossing;
            bool crosses = false;
            for (size_t r : at->second) {
                const OsmRoad& other = roads.roads[r];
                // Another way of the same road is no crossing. Where two keyed major roads share a
                // node, the node is found once in each group and so can yield a point on either
                // road.
                if (TmcRoadKey(other) == key) continue;
                crosses = true;
                if (crossing.empty()) crossing = !other.name.empty() ? other.name : TmcRoadKey(other);
            }
            if (!crosses) continue;
            junctionNodes.push_back(n);
            SynthJunction j;
            j.node = n;
            const auto jn = roads.junctionNames.find(n);
            const auto jr = roads.junctionRefs.find(n);
            // The junction's own name comes first, then its ref, then the name or key of the first
            // crossing road that has one. The result may be empty.
            j.name = jn != roads.junctionNames.end() ? jn->second : jr != roads.junctionRefs.end() ? jr->second : crossing;
            size_t best = 0;
            double bestDist = 1e18;
            for (size_t s = 0; s < spines.size(); ++s) {
                const auto [arc, d] = Project(spines[s], where[n]);
                if (d < bestDist) {
                    bestDist = d;
                    best = s;
                    j.at = arc;
                }
            }
            // A node more than 200 m from all spines, such as one on a long side branch, gets no
            // point, because its arc position would say nothing about its place along the road.
            if (bestDist <= kNearSpine) onSpine[best].push_back(j);
        }
        TmcPlanLinear linear;
        linear.code = static_cast<uint16_t>(next++);
        std::string name;
        size_t most = 0;
        for (const auto& [n, count] : names) {
            // The most frequent name wins; with equal counts the alphabetically first stays, as
            // the map is ordered and the test is strict.
            if (count > most) {
                most = count;
                name = n;
            }
        }
        if (!name.empty()) linear.names.emplace_back("name", name);
        const auto refs = SplitList(roads.roads[members[0]].ref);
        if (!refs.empty()) linear.ref = refs[0];
        for (size_t r : members) linear.ways.push_back(roads.roads[r].wayId);
        const int linearIndex = static_cast<int>(table.linears.size());
        table.linears.push_back(std::move(linear));
        for (size_t s = 0; s < spines.size(); ++s) {
            auto& js = onSpine[s];
            std::sort(js.begin(), js.end(), [](const SynthJunction& a, const SynthJunction& b) {
                return a.at != b.at ? a.at < b.at : a.node < b.node;
            });
            // Junction nodes close together along the road are one point
            // (a crossing of both carriageways).
            struct Stop {
                double at;
                std::vector<int64_t> nodes;
                std::string name;
            };
            std::vector<Stop> stops;
            for (const SynthJunction& j : js) {
                // The distance is taken from the first node of the stop, not the last one added,
                // so a stop cannot stretch on without end. With nodes at 0, 100 and 180 m, the
                // second joins the first and the third opens a new stop.
                if (!stops.empty() && j.at - stops.back().at <= kSameJunction) {
                    stops.back().nodes.push_back(j.node);
                    if (stops.back().name.empty()) stops.back().name = j.name;
                    continue;
                }
                stops.push_back({j.at, {j.node}, j.name});
            }
            if (stops.empty()) continue;
            // Long stretches get points at spine nodes in between.
            std::vector<Stop> all;
            const Spine& sp = spines[s];
            for (size_t k = 0; k < stops.size(); ++k) {
                if (k > 0) {
                    const double from = stops[k - 1].at, to = stops[k].at;
                    // The number of points to insert so that even spacing stays within the gap
                    // limit. For 7000 m it is ceil(2.33) - 1 = 2, aimed at about 2333 and 4667 m;
                    // for 3000 m or less it is 0.
                    const int extra = static_cast<int>(std::ceil((to - from) / kMaxGap)) - 1;
                    double last = from;
                    for (int e = 1; e <= extra; ++e) {
                        const double target = from + (to - from) * e / (extra + 1);
                        size_t bestNode = 0;
                        for (size_t q = 0; q < sp.at.size(); ++q) {
                            if (std::fabs(sp.at[q] - target) < std::fabs(sp.at[bestNode] - target)) bestNode = q;
                        }
                        // Points can sit only on existing nodes, so two targets may pick the same
                        // one. If the 7000 m stretch has a single node at 3500 m, the first target
                        // takes it and the second is skipped here. This keeps positions rising
                        // strictly between the two stops, though gaps can stay above the limit
                        // where nodes are sparse.
                        if (sp.at[bestNode] <= last + 1 || sp.at[bestNode] >= to - 1) continue;
                        last = sp.at[bestNode];
                        all.push_back({last, {sp.nodes[bestNode]}, ""});
                    }
                }
                all.push_back(stops[k]);
            }
            const size_t first = table.points.size();
            for (const Stop& st : all) {
                if (next > 0xF7FF) break;
                TmcPlanPoint p;
                p.code = static_cast<uint16_t>(next++);
                for (int64_t n : st.nodes) p.nodes.push_back({n, kTmcBoth});
                if (!st.name.empty()) p.names.emplace_back("name", st.name);
                p.linear = linearIndex;
                p.roadKey = key;
                table.points.push_back(std::move(p));
            }
            // Neighbours are linked only within this spine, which is why the start index was
            // remembered. Codes 101, 102, 103 give 102 the negative neighbour 101 and the positive
            // 103; the outer points keep no neighbour on their open side, even if the road has
            // another spine.
            for (size_t k = first; k < table.points.size(); ++k) {
                if (k > first) table.points[k].negative = table.points[k - 1].code;
                if (k + 1 < table.points.size()) table.points[k].positive = table.points[k + 1].code;
            }
        }
    }
    plan->tables.push_back(std::move(table));
}

}  // namespace

// The first entry of ref, else the name, else "". BuildTmc compares a point's roadKey with the
// result of this function for each link, so both sides must keep using it or the walks leave the
// road.
std::string TmcRoadKey(const OsmRoad& road) {
    const auto refs = SplitList(road.ref);
    return !refs.empty() ? refs[0] : road.name;
}

TmcPlan PlanTmc(const OsmRoadSet& roads, const OsmPlaceSet& places, const TmcCardOptions& options) {
    TmcPlan plan;
    std::map<std::pair<int, int>, TagTable> lists;
    std::unordered_map<int64_t, size_t> roadOfWay;
    for (size_t r = 0; r < roads.roads.size(); ++r) roadOfWay.emplace(roads.roads[r].wayId, r);
    // Roads and segments first, so that points find them.
    std::set<int64_t> waysDone;
    for (const OsmRoad& r : roads.roads) {
        // A way cut by the extract's edge is several roads: one way.
        if (!waysDone.insert(r.wayId).second) continue;
        for (const auto& [list, f] : TmcFields(r.tags)) {
            const auto refs = SplitList(r.ref);
            AddLinear(&lists[list], f, r.tags, refs.empty() ? "" : refs[0], {r.wayId});
        }
    }
    // Relations follow the ways, so for a code found on both, names and ref come from the way and
    // the relation adds its member ways.
    for (const OsmTmcRelation& rel : places.tmcRelations) {
        std::string ref;
        for (const auto& [k, v] : rel.tags) {
            if (k == "ref" && !SplitList(v).empty()) ref = SplitList(v)[0];
        }
        for (const auto& [list, f] : TmcFields(rel.tags)) AddLinear(&lists[list], f, rel.tags, ref, rel.ways);
    }
    for (const OsmTmcNode& n : places.tmcNodes) {
        for (const auto& [list, f] : TmcFields(n.tags)) {
            const int code = CodeOf(f, "LocationCode");
            if (code < 0) continue;
            TagTable& t = lists[list];
            auto [it, isNew] = t.pointOf.emplace(static_cast<uint16_t>(code), t.table.points.size());
            if (isNew) {
                TmcPlanPoint p;
                p.code = static_cast<uint16_t>(code);
                t.table.points.push_back(std::move(p));
            }
            TmcPlanPoint& p = t.table.points[it->second];
            // All nodes of a code are collected, each with its own direction, so the two
            // carriageways of a road can serve opposite travel.
            p.nodes.push_back({n.id, DirectionOf(f)});
            // The first node that tells a neighbour or a name gives it: the
            // nodes of one code (one per carriageway) repeat each other.
            const int nextCode = CodeOf(f, "NextLocationCode");
            const int prevCode = CodeOf(f, "PrevLocationCode");
            if (p.positive == 0xFFFF && nextCode >= 0) p.positive = static_cast<uint16_t>(nextCode);
            if (p.negative == 0xFFFF && prevCode >= 0) p.negative = static_cast<uint16_t>(prevCode);
            if (p.names.empty()) p.names = NameTags(n.tags);
            const int road = CodeOf(f, "RoadLCD");
            if (road >= 0 && !t.pointRoad.count(it->second)) t.pointRoad[it->second] = road;
        }
    }
    // Per node the roads through it.
    std::unordered_map<int64_t, std::vector<size_t>> roadsAt;
    // Creating an empty entry for each point node first lets the pass over all roads record only
    // those nodes and skip the rest.
    for (auto& [list, t] : lists) {
        for (const TmcPlanPoint& p : t.table.points) {
            for (const auto& [n, dir] : p.nodes) roadsAt[n];
        }
    }
    for (size_t r = 0; r < roads.roads.size(); ++r) {
        for (int64_t n : roads.roads[r].nodes) {
            const auto it = roadsAt.find(n);
            // A closed way passes its first node twice; the search keeps the road from being
            // listed twice there.
            if (it != roadsAt.end() && std::find(it->second.begin(), it->second.end(), r) == it->second.end()) {
                it->second.push_back(r);
            }
        }
    }
    for (auto& [list, t] : lists) {
        const int service = options.services.ServiceId(list.first, list.second);
        if (service < 0) {
            ++plan.unknownLists;
            continue;
        }
        TmcPlanTable& table = t.table;
        table.service = static_cast<uint16_t>(service);
        // Parent codes are turned into indexes now that all linears of the list exist. A code that
        // names no linear, or the linear itself, leaves the parent unset.
        for (const auto& [l, code] : t.parentCode) {
            const auto it = t.linearOf.find(static_cast<uint16_t>(code));
            if (it != t.linearOf.end() && it->second != l) table.linears[l].parent = static_cast<int>(it->second);
        }
        std::unordered_map<int64_t, int> linearOfWay;
        for (size_t l = 0; l < table.linears.size(); ++l) {
            // emplace keeps the first linear that lists a way, so a way shared by several linears
            // belongs to the one with the lowest index.
            for (int64_t w : table.linears[l].ways) linearOfWay.emplace(w, static_cast<int>(l));
        }
        for (size_t k = 0; k < table.points.size(); ++k) {
            TmcPlanPoint& p = table.points[k];
            int bestClass = 99;
            for (const auto& [n, dir] : p.nodes) {
                for (size_t r : roadsAt[n]) {
                    const OsmRoad& road = roads.roads[r];
                    const auto lin = linearOfWay.find(road.wayId);
                    // The first tagged way found settles both linear and road key, and after that
                    // neither changes in this loop. It also replaces a key taken earlier from an
                    // untagged road, so that the two describe the same road. Ramps count here, but
                    // not in the fallback by class.
                    if (lin != linearOfWay.end() && p.linear < 0) {
                        p.linear = lin->second;
                        p.roadKey = TmcRoadKey(road);
                    }
                    // Without a tagged way the most important road there.
                    if (p.linear < 0 && !road.ramp && road.roadClass < bestClass) {
                        bestClass = road.roadClass;
                        p.roadKey = TmcRoadKey(road);
                    }
                }
            }
            const auto road = t.pointRoad.find(k);
            // RoadLCD is used only when no tagged way gave a linear; the road key found by class
            // stays as it is.
            if (p.linear < 0 && road != t.pointRoad.end()) {
                const auto it = t.linearOf.find(static_cast<uint16_t>(road->second));
                if (it != t.linearOf.end()) p.linear = static_cast<int>(it->second);
            }
        }
        // A code is one location: a point's code used by a linear keeps
        // the linear.
        std::vector<TmcPlanPoint> points;
        for (TmcPlanPoint& p : table.points) {
            // This must follow the loop above, since pointRoad refers to points by index and
            // removal shifts them. Neighbours may still name a removed code; BuildTmc then finds
            // no such point and falls back to walking along the road.
            if (!t.linearOf.count(p.code)) points.push_back(std::move(p));
        }
        table.points = std::move(points);
        plan.tables.push_back(std::move(table));
    }
    if (options.synth) {
        const uint16_t service = TmcServiceId(options.synthCc, options.synthLtn);
        // A table read from tags takes precedence: the synthesised one is left out when its
        // service number is already in use.
        const bool taken = std::any_of(plan.tables.begin(), plan.tables.end(),
                                       [&](const TmcPlanTable& t) { return t.service == service; });
        if (!taken) Synthesise(roads, service, &plan);
    }
    // The sort has to come before the removal of duplicates, because unique compares only adjacent
    // tables.
    std::sort(plan.tables.begin(), plan.tables.end(),
              [](const TmcPlanTable& a, const TmcPlanTable& b) { return a.service < b.service; });
    // Two lists mapped to one service: the first keeps it.
    plan.tables.erase(std::unique(plan.tables.begin(), plan.tables.end(),
                                  [](const TmcPlanTable& a, const TmcPlanTable& b) { return a.service == b.service; }),
                      plan.tables.end());
    // The section counts its tables in one byte.
    if (plan.tables.size() > 255) plan.tables.resize(255);
    // Gathered last, so that only tables that stay in the plan contribute. BuildTmc finds links
    // only where a piece starts or ends, so a point's node in the middle of a piece would get
    // none. A node shared by several points is listed more than once.
    for (const TmcPlanTable& t : plan.tables) {
        for (const TmcPlanPoint& p : t.points) {
            for (const auto& [n, dir] : p.nodes) plan.splitNodes.push_back(n);
        }
    }
    return plan;
}

}  // namespace nav::cardbuilder
