/*
 * Reads an OSM file and reduces each node, way and multipolygon relation that passes a tag filter
 * to one point with its tags. ReadOsmPoints goes through the file twice: the first pass collects
 * relations, the second feeds PointHandler, which fills one list per object kind. Closed ways and
 * relations get a centre of area from RingCentre, other ways their half-way point from Middle. The
 * lists are sorted by id and joined at the end.
 */
#include "nav/cardbuilder/osm_points.h"

// GCC's -O2 string checks misread a copy inside the area builder (a
// region it takes for empty): the warning is not about our code.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstringop-overread"
#include <osmium/area/assembler.hpp>
#include <osmium/area/multipolygon_manager.hpp>
#pragma GCC diagnostic pop
#include <osmium/handler.hpp>
#include <osmium/handler/node_locations_for_ways.hpp>
#include <osmium/index/map/flex_mem.hpp>
#include <osmium/io/any_input.hpp>
#include <osmium/visitor.hpp>

#include <algorithm>
#include <cmath>
#include <exception>

#include "osm/osm_values.h"

namespace nav::cardbuilder {

namespace {

TagList AllTags(const osmium::TagList& tags) {
    TagList out;
    for (const osmium::Tag& t : tags) out.emplace_back(t.key(), t.value());
    return out;
}

bool HasKey(const osmium::TagList& tags, const std::vector<std::string>& keys) {
    for (const std::string& k : keys) {
        if (tags.has_key(k.c_str())) return true;
    }
    return false;
}

// Nodes without a position are dropped, so the result can be shorter than the way, or empty.
std::vector<std::pair<int32_t, int32_t>> Located(const osmium::NodeRefList& refs) {
    std::vector<std::pair<int32_t, int32_t>> out;
    for (const auto& n : refs) {
        if (n.location().valid()) out.emplace_back(Units(n.location().lon()), Units(n.location().lat()));
    }
    return out;
}

// The point half way along a line.
std::pair<double, double> Middle(const std::vector<std::pair<int32_t, int32_t>>& pts) {
    // A degree of longitude shrinks with latitude, so east-west differences are scaled by the
    // cosine at the first point. Coordinates count 1e-5 degrees. The list must not be empty.
    const double kx = std::cos(pts.front().second * 1e-5 * M_PI / 180);
    double total = 0;
    for (size_t k = 1; k < pts.size(); ++k) {
        total += std::hypot((pts[k].first - pts[k - 1].first) * kx, pts[k].second - pts[k - 1].second);
    }
    // For (0,0), (100,0), (100,300) at the equator the total is 400 and the half 200. The first
    // step uses up 100, the second covers the other 100 of its 300, giving (100,100).
    double left = total / 2;
    for (size_t k = 1; k < pts.size(); ++k) {
        const double step = std::hypot((pts[k].first - pts[k - 1].first) * kx, pts[k].second - pts[k - 1].second);
        // Repeated points make steps of length zero, which would divide by zero below.
        if (step > 0 && left <= step) {
            const double t = left / step;
            return {pts[k - 1].first + (pts[k].first - pts[k - 1].first) * t,
                    pts[k - 1].second + (pts[k].second - pts[k - 1].second) * t};
        }
        left -= step;
    }
    // Reached when the line has no length, as with a single located node.
    return {static_cast<double>(pts.front().first), static_cast<double>(pts.front().second)};
}

class PointHandler : public osmium::handler::Handler {
public:
    PointHandler(const OsmPointFilter& filter, std::vector<OsmPoint>* nodes, std::vector<OsmPoint>* ways,
                 std::vector<OsmPoint>* relations)
        : filter_(filter), nodes_(nodes), ways_(ways), relations_(relations) {}

    void node(const osmium::Node& n) {
        // The key test comes first so that tags are copied only for candidates; keep then decides
        // on the full list.
        if (!n.location().valid() || !HasKey(n.tags(), filter_.keys)) return;
        TagList tags = AllTags(n.tags());
        if (!filter_.keep(tags)) return;
        nodes_->push_back({OsmObjectKind::kNode, n.id(), Units(n.location().lon()), Units(n.location().lat()),
                           std::move(tags)});
    }

    void way(const osmium::Way& w) {
        if (!HasKey(w.tags(), filter_.keys)) return;
        TagList tags = AllTags(w.tags());
        if (!filter_.keep(tags)) return;
        const auto pts = Located(w.nodes());
        if (pts.empty()) return;
        double lon = 0, lat = 0, area = 0;
        // A triangle is the smallest ring: three corners plus the repeated first node make four.
        if (w.is_closed() && pts.size() >= 4) {
            RingCentre(pts, &lon, &lat, &area);
        } else {
            std::tie(lon, lat) = Middle(pts);
        }
        ways_->push_back({OsmObjectKind::kWay, w.id(), static_cast<int32_t>(std::lround(lon)),
                          static_cast<int32_t>(std::lround(lat)), std::move(tags)});
    }

    void area(const osmium::Area& a) {
        // Closed ways were already handled in way(); taking their areas too would add them twice.
        if (a.from_way() || !filter_.keep(AllTags(a.tags()))) return;
        // The outer rings weighed by their area, less their inner rings.
        double sumLon = 0, sumLat = 0, sumArea = 0, anyLon = 0, anyLat = 0;
        bool any = false;
        for (const osmium::OuterRing& outer : a.outer_rings()) {
            auto addRing = [&](const osmium::NodeRefList& ring, double sign) {
                double lon = 0, lat = 0, area = 0;
                if (!RingCentre(Located(ring), &lon, &lat, &area)) return;
                // The first ring's centre stands in when the summed area is not positive, as with
                // rings that are flat.
                if (!any) {
                    anyLon = lon;
                    anyLat = lat;
                    any = true;
                }
                // An outer ring of area 100 centred at 10 with a hole of 20 centred at 15 gives
                // (1000 - 300) / 80 = 8.75.
                sumLon += sign * area * lon;
                sumLat += sign * area * lat;
                sumArea += sign * area;
            };
            addRing(outer, 1);
            for (const osmium::InnerRing& inner : a.inner_rings(outer)) addRing(inner, -1);
        }
        if (!any) return;
        const double lon = sumArea > 0 ? sumLon / sumArea : anyLon;
        const double lat = sumArea > 0 ? sumLat / sumArea : anyLat;
        // An area's own id is derived by libosmium; orig_id() gives back the relation's id.
        relations_->push_back({OsmObjectKind::kRelation, a.orig_id(), static_cast<int32_t>(std::lround(lon)),
                               static_cast<int32_t>(std::lround(lat)), AllTags(a.tags())});
    }

private:
    // Held by reference, so the filter must outlive the handler.
    const OsmPointFilter& filter_;
    std::vector<OsmPoint>* nodes_;
    std::vector<OsmPoint>* ways_;
    std::vector<OsmPoint>* relations_;
};

}  // namespace

// Centroid and unsigned area of a ring in either winding, since the sign cancels in the division.
// A square of side 10 from the origin gives a2 = 200 and cx = 3000, so its centre lies at 3000 /
// 600 = 5 and its area is 100. Returns false only for an empty ring.
bool RingCentre(const std::vector<std::pair<int32_t, int32_t>>& ring, double* lon, double* lat, double* area) {
    if (ring.empty()) return false;
    // Shoelace sums about the first point, which keeps the products small.
    const double x0 = ring.front().first, y0 = ring.front().second;
    double a2 = 0, cx = 0, cy = 0, mx = 0, my = 0;
    const size_t n = ring.size();
    for (size_t k = 0; k < n; ++k) {
        const double xa = ring[k].first - x0, ya = ring[k].second - y0;
        // The modulo closes an open ring; if the first point is repeated at the end, the extra
        // edge adds nothing.
        const double xb = ring[(k + 1) % n].first - x0, yb = ring[(k + 1) % n].second - y0;
        const double cross = xa * yb - xb * ya;
        a2 += cross;
        cx += (xa + xb) * cross;
        cy += (ya + yb) * cross;
        mx += xa;
        my += ya;
    }
    // Flat rings would divide by almost zero, so they get the mean of their points and area 0,
    // which carries no weight in a relation's sum.
    if (std::abs(a2) < 1e-9) {
        *lon = x0 + mx / static_cast<double>(n);
        *lat = y0 + my / static_cast<double>(n);
        *area = 0;
        return true;
    }
    *lon = x0 + cx / (3 * a2);
    *lat = y0 + cy / (3 * a2);
    *area = std::abs(a2) / 2;
    return true;
}

bool ReadOsmPoints(const std::string& path, const OsmPointFilter& filter, OsmPointSet* out, std::string* error) {
    *out = {};
    // With no keys or no keep function nothing can match: an empty set and success, without
    // opening the file.
    if (filter.keys.empty() || !filter.keep) return true;
    std::vector<OsmPoint> nodes, ways, relations;
    try {
        osmium::io::File file(path);
        osmium::area::Assembler::config_type config;
        config.create_empty_areas = false;
        // Matches nothing by default; each key then admits relations carrying it with any value.
        osmium::TagsFilter tagsFilter{false};
        for (const std::string& k : filter.keys) tagsFilter.add_rule(true, osmium::TagMatcher{k});
        osmium::area::MultipolygonManager<osmium::area::Assembler> areas{config, tagsFilter};
        // Must run before the main pass, so that the manager knows which member ways to hold on
        // to.
        osmium::relations::read_relations(file, areas);

        PointHandler handler(filter, &nodes, &ways, &relations);
        osmium::io::Reader reader(file, osmium::osm_entity_bits::node | osmium::osm_entity_bits::way |
                                            osmium::osm_entity_bits::relation);
        using Index = osmium::index::map::FlexMem<osmium::unsigned_object_id_type, osmium::Location>;
        Index index;
        osmium::handler::NodeLocationsForWays<Index> locations(index);
        // Without this, a way referring to a node absent from the file would throw and end the
        // read.
        locations.ignore_errors();
        // The order matters: locations must put positions on a way's nodes before the handler and
        // the area builder see it. Finished areas arrive in buffers and go back through the same
        // handler, which calls area().
        osmium::apply(reader, locations, handler, areas.handler([&handler](osmium::memory::Buffer&& buffer) {
                          osmium::apply(buffer, handler);
                      }));
        reader.close();
    } catch (const std::exception& e) {
        if (error) *error = path + ": " + e.what();
        return false;
    }
    // Ids are unique only within a kind, so each list is sorted alone; the result holds nodes,
    // then ways, then relations.
    auto byId = [](const OsmPoint& a, const OsmPoint& b) { return a.id < b.id; };
    std::stable_sort(nodes.begin(), nodes.end(), byId);
    std::stable_sort(ways.begin(), ways.end(), byId);
    std::stable_sort(relations.begin(), relations.end(), byId);
    out->points = std::move(nodes);
    out->points.insert(out->points.end(), std::make_move_iterator(ways.begin()), std::make_move_iterator(ways.end()));
    out->points.insert(out->points.end(), std::make_move_iterator(relations.begin()),
                       std::make_move_iterator(relations.end()));
    return true;
}

}  // namespace nav::cardbuilder
