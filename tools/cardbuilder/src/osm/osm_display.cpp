/*
 * Picks the coastline, lines and areas to draw out of an OSM extract and gathers them in one
 * OsmDisplaySet. ReadOsmDisplay goes over the file twice: the first pass tells the multipolygon
 * manager which relations matter, and the second sends each object through the node location
 * index, then DisplayHandler, then the area assembler, whose finished areas come back to the same
 * handler. Apart from the coastline, two tag tables read from the top choose the type, and an
 * object that matches no row is left out. Positions are held as 32-bit integers made by Units,
 * longitude first.
 */
#include "nav/cardbuilder/osm_display.h"

// GCC's -O2 string checks misread a copy inside the area builder (a
// region it takes for empty): the warning is not about our code.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstringop-overread"
#include <osmium/area/assembler.hpp>
#include <osmium/area/multipolygon_manager.hpp>
#include <osmium/builder/osm_object_builder.hpp>
#pragma GCC diagnostic pop
#include <osmium/handler.hpp>
#include <osmium/handler/node_locations_for_ways.hpp>
#include <osmium/index/map/flex_mem.hpp>
#include <osmium/io/any_input.hpp>
#include <osmium/relations/relations_manager.hpp>
#include <osmium/visitor.hpp>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <exception>

#include "osm/osm_values.h"

namespace nav::cardbuilder {

namespace {

struct AreaRule {
    const char* key;
    const char* value;  // null: any value but "no"
    int type;
};

// The first rule that matches decides; buildings before everything else,
// piers and water before the land uses they lie in.
constexpr AreaRule kAreaRules[] = {
    {"building", nullptr, kAreaBuilding},
    {"man_made", "pier", kAreaPier},
    {"man_made", "breakwater", kAreaPier},
    {"natural", "water", kAreaWater},
    {"waterway", "riverbank", kAreaWater},
    {"waterway", "dock", kAreaWater},
    {"landuse", "reservoir", kAreaWater},
    {"landuse", "basin", kAreaWater},
    {"aeroway", "aerodrome", 63},
    {"aeroway", "heliport", 63},
    {"leisure", "park", 29},
    {"leisure", "garden", 29},
    {"leisure", "playground", 29},
    {"landuse", "cemetery", 29},
    {"amenity", "grave_yard", 29},
    {"landuse", "forest", 42},
    {"natural", "wood", 43},
    {"landuse", "grass", 45},
    {"landuse", "meadow", 45},
    {"landuse", "village_green", 45},
    {"natural", "grassland", 45},
    {"natural", "scrub", 45},
    {"natural", "heath", 45},
    {"natural", "beach", 48},
    {"natural", "sand", 48},
    {"landuse", "farmland", 55},
    {"landuse", "orchard", 55},
    {"landuse", "vineyard", 55},
    {"amenity", "hospital", 32},
    {"amenity", "school", 32},
    {"amenity", "university", 32},
    {"amenity", "college", 32},
    {"place", "square", 57},
    {"highway", "pedestrian", 57},
    {"landuse", "residential", 13},
    {"landuse", "commercial", 33},
    {"landuse", "retail", 33},
    {"landuse", "industrial", 15},
    {"landuse", "railway", 19},
};

// Unlike in AreaRule, value has no wildcard form: DisplayLineType compares it as a string, so it
// must not be null.
struct LineRule {
    const char* key;
    const char* value;
    int type;
};

// Waterway rows stand before railway rows, so a way tagged both waterway=stream and railway=rail
// gets type 2 and never reaches the tunnel test.
constexpr LineRule kLineRules[] = {
    {"waterway", "river", 1},       {"waterway", "canal", 1},    {"waterway", "stream", 2},
    {"waterway", "ditch", 2},       {"waterway", "drain", 2},    {"railway", "rail", 3},
    {"railway", "tram", 3},         {"railway", "light_rail", 3}, {"railway", "narrow_gauge", 3},
    {"railway", "preserved", 3},
};

// Returns a pointer into tags, valid only while that vector lives unchanged, or null if the key is
// absent. With a repeated key the first entry wins.
const std::string* Find(const std::vector<std::pair<std::string, std::string>>& tags, const char* key) {
    for (const auto& [k, v] : tags) {
        if (k == key) return &v;
    }
    return nullptr;
}

std::vector<std::pair<std::string, std::string>> Tags(const osmium::TagList& tags) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const osmium::Tag& t : tags) out.emplace_back(t.key(), t.value());
    return out;
}

// Nodes without a valid location are skipped, so the result can be shorter than the ring and its
// neighbours on both sides of a gap are joined straight. Callers therefore check the size of the
// result, not that of the ring.
DisplayCoords CoordsOf(const osmium::NodeRefList& ring) {
    DisplayCoords r;
    for (const auto& n : ring) {
        if (n.location().valid()) r.emplace_back(Units(n.location().lon()), Units(n.location().lat()));
    }
    return r;
}

// Collects into a set it does not own. Ways must reach it after the location index has filled in
// their nodes, and Finish must come after the last node.
class DisplayHandler : public osmium::handler::Handler {
public:
    explicit DisplayHandler(OsmDisplaySet* out) : out_(out) {}

    // Every located node widens the extent, tagged or not, but Finish uses it only when the file
    // header gave no bounds.
    void node(const osmium::Node& n) {
        if (!n.location().valid()) return;
        const int32_t lon = Units(n.location().lon()), lat = Units(n.location().lat());
        minLon_ = std::min(minLon_, lon);
        maxLon_ = std::max(maxLon_, lon);
        minLat_ = std::min(minLat_, lat);
        maxLat_ = std::max(maxLat_, lat);
    }

    void way(const osmium::Way& w) {
        const auto tags = Tags(w.tags());
        const std::string* natural = Find(tags, "natural");
        // The coastline is taken before the line table is asked, so such a way never appears among
        // the lines as well, whatever its other tags.
        if (natural && *natural == "coastline") {
            DisplayCoords c = CoordsOf(w.nodes());
            if (c.size() >= 2) out_->coastline.push_back(std::move(c));
            return;
        }
        const int type = DisplayLineType(tags);
        if (type < 0) return;
        OsmDisplayLine line{type, CoordsOf(w.nodes())};
        if (line.points.size() >= 2) out_->lines.push_back(std::move(line));
    }

    // Receives closed ways and multipolygon relations alike, once assembled. All rings go into one
    // flat list, each outer ring followed by its own inner rings.
    void area(const osmium::Area& a) {
        const int type = DisplayAreaType(Tags(a.tags()));
        if (type < 0) return;
        OsmDisplayArea area;
        area.type = type;
        for (const auto& outer : a.outer_rings()) {
            DisplayCoords o = CoordsOf(outer);
            // A closed ring needs three corners and the repeated first point, hence four. Skipping
            // the outer ring here also skips its holes, which mean nothing without it.
            if (o.size() < 4) continue;
            area.rings.push_back(std::move(o));
            for (const auto& inner : a.inner_rings(outer)) {
                DisplayCoords i = CoordsOf(inner);
                if (i.size() >= 4) area.rings.push_back(std::move(i));
            }
        }
        if (!area.rings.empty()) out_->areas.push_back(std::move(area));
    }

    void Finish() {
        // Bounds from the header win. The comparison is false until a node has been seen, because
        // the minimum starts at INT32_MAX and the maximum at INT32_MIN.
        if (!out_->hasBounds && minLon_ <= maxLon_) {
            out_->minLon = minLon_;
            out_->maxLon = maxLon_;
            out_->minLat = minLat_;
            out_->maxLat = maxLat_;
            out_->hasBounds = true;
        }
    }

private:
    OsmDisplaySet* out_;
    int32_t minLon_ = INT32_MAX, minLat_ = INT32_MAX, maxLon_ = INT32_MIN, maxLat_ = INT32_MIN;
};

}  // namespace

// Walks the table in order and returns the first matching type, or -1. With building=no and
// landuse=retail the building row fails on "no" and the search goes on to 33.
int DisplayAreaType(const std::vector<std::pair<std::string, std::string>>& tags) {
    for (const AreaRule& r : kAreaRules) {
        const std::string* v = Find(tags, r.key);
        if (!v) continue;
        if (r.value ? *v == r.value : *v != "no") {
            // A pedestrian street is a square only where it is an area.
            if (std::strcmp(r.key, "highway") == 0) {
                // A street without area=yes moves on to the later rows instead of failing:
                // highway=pedestrian with landuse=residential gives 13.
                const std::string* area = Find(tags, "area");
                if (!area || *area != "yes") continue;
            }
            return r.type;
        }
    }
    return -1;
}

int DisplayLineType(const std::vector<std::pair<std::string, std::string>>& tags) {
    for (const LineRule& r : kLineRules) {
        const std::string* v = Find(tags, r.key);
        if (!v || *v != r.value) continue;
        if (r.type == 3) {
            // Every tunnel value but "no" hides a railway, and the return ends the search.
            // Waterways in tunnels are kept, as they do not get here.
            const std::string* tunnel = Find(tags, "tunnel");
            if (tunnel && *tunnel != "no") return -1;
        }
        return r.type;
    }
    return -1;
}

// The numbers and tags in this text are written out by hand, not taken from kAreaRules and
// kLineRules, so a change to those tables has to be repeated here.
std::string DisplayTypeTables() {
    std::string s = "Display layers (sections 30 and 31):\n  area types (drawn in this order: land use, green, water, piers, buildings):\n";
    const struct {
        int type;
        const char* what;
    } areas[] = {
        {13, "landuse=residential"},
        {33, "landuse=commercial|retail"},
        {57, "place=square, highway=pedestrian + area=yes"},
        {15, "landuse=industrial"},
        {19, "landuse=railway"},
        {32, "amenity=hospital|school|university|college"},
        {63, "aeroway=aerodrome|heliport"},
        {55, "landuse=farmland|orchard|vineyard"},
        {29, "leisure=park|garden|playground, landuse=cemetery, amenity=grave_yard"},
        {42, "landuse=forest"},
        {43, "natural=wood"},
        {45, "landuse=grass|meadow|village_green, natural=grassland|scrub|heath"},
        {48, "natural=beach|sand"},
        {1, "the sea: natural=coastline joined and closed along the extract's bounds\n"
            "        (else the data's extent); a coast cut short inside them is carried\n"
            "        straight on to the nearest border, with a warning"},
        {14, "natural=water, waterway=riverbank|dock, landuse=reservoir|basin"},
        {2, "man_made=pier|breakwater (areas)"},
        {12, "building=* (level 0 only)"},
    };
    // snprintf cuts text that does not fit and would lose the closing newline. The three-line
    // entry for the sea is the longest and sets the size needed.
    char line[320];
    for (const auto& a : areas) {
        std::snprintf(line, sizeof line, "    %2d  %s\n", a.type, a.what);
        s += line;
    }
    s += "  line types:\n"
         "     0  administrative boundaries (admin_level 2, 4-10)\n"
         "     1  waterway=river|canal\n"
         "     2  waterway=stream|ditch|drain\n"
         "     3  railway=rail|tram|light_rail|narrow_gauge|preserved, not in a tunnel\n"
         "  roads: levels 1-4 from the routing roads, one group per routing level\n"
         "        (level 1 groups 0-3, 2 groups 0-2, 3 groups 0-1, 4 group 0), kind 0\n"
         "  level 0 keeps full geometry; levels 1-4 are simplified to half a pixel\n"
         "  at their finest scale and drop tiny areas; buildings only at level 0\n";
    return s;
}

// Clears *out first. On an exception it returns false with the path and reason in error, which may
// be null, and *out can then hold part of the data.
bool ReadOsmDisplay(const std::string& path, OsmDisplaySet* out, std::string* error) {
    *out = {};
    try {
        osmium::io::File file(path);
        osmium::area::Assembler::config_type config;
        config.create_empty_areas = false;
        // Objects that match no rule are not assembled. The keys below have to cover each key used
        // in kAreaRules: a rule with a key missing here would never see an area.
        osmium::TagsFilter filter{false};
        for (const char* key : {"building", "man_made", "natural", "waterway", "landuse", "leisure", "amenity",
                                "aeroway", "place", "highway"}) {
            filter.add_rule(true, osmium::TagMatcher{key});
        }
        osmium::area::MultipolygonManager<osmium::area::Assembler> areas{config, filter};
        // This pass must finish before the main one, because the manager has to know the member
        // ways of each relation when those ways come by.
        osmium::relations::read_relations(file, areas);

        osmium::io::Reader reader(file, osmium::osm_entity_bits::node | osmium::osm_entity_bits::way |
                                            osmium::osm_entity_bits::relation);
        const osmium::Box box = reader.header().box();
        if (box.valid()) {
            out->minLon = Units(box.bottom_left().lon());
            out->minLat = Units(box.bottom_left().lat());
            out->maxLon = Units(box.top_right().lon());
            out->maxLat = Units(box.top_right().lat());
            out->hasBounds = true;
        }
        using Index = osmium::index::map::FlexMem<osmium::unsigned_object_id_type, osmium::Location>;
        Index index;
        osmium::handler::NodeLocationsForWays<Index> locations(index);
        // An extract often cuts ways at its border. Without this call, a way that refers to a node
        // outside the file would throw and end the whole read; with it the location stays invalid
        // and CoordsOf leaves the point out.
        locations.ignore_errors();
        DisplayHandler handler(out);
        // The order of arguments is the order in which each object is handed on, so locations has
        // to come first for the others to see way coordinates. The callback feeds completed areas
        // to DisplayHandler::area while the file is still being read.
        osmium::apply(reader, locations, handler, areas.handler([&handler](osmium::memory::Buffer&& buffer) {
                          osmium::apply(buffer, handler);
                      }));
        reader.close();
        handler.Finish();
    } catch (const std::exception& e) {
        if (error) *error = path + ": " + e.what();
        return false;
    }
    return true;
}

}  // namespace nav::cardbuilder
