#include "nav/cardbuilder/osm_places.h"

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

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <set>

#include "osm/osm_text_tags.h"
#include "osm/osm_values.h"

namespace nav::cardbuilder {

namespace {

int AdminLevel(const osmium::TagList& tags) {
    const char* b = tags.get_value_by_key("boundary");
    const char* l = tags.get_value_by_key("admin_level");
    if (!b || std::strcmp(b, "administrative") != 0 || !l) return 0;
    char* end = nullptr;
    const long v = std::strtol(l, &end, 10);
    if (*end != 0 || !(v == 2 || (v >= 4 && v <= 10))) return 0;
    return static_cast<int>(v);
}

bool IsTmcTagged(const osmium::TagList& tags) {
    for (const osmium::Tag& t : tags) {
        if (std::strncmp(t.key(), "TMC:", 4) == 0) return true;
    }
    return false;
}

OsmRing Ring(const osmium::NodeRefList& ring) {
    OsmRing r;
    for (const auto& n : ring) {
        if (n.location().valid()) r.points.emplace_back(Units(n.location().lon()), Units(n.location().lat()));
    }
    return r;
}

class PlaceHandler : public osmium::handler::Handler {
public:
    explicit PlaceHandler(OsmPlaceSet* out) : out_(out) {}

    void node(const osmium::Node& n) {
        if (!n.location().valid()) return;
        const char* place = n.tags().get_value_by_key("place");
        if (place) {
            OsmPlaceNode p;
            p.id = n.id();
            p.lon = Units(n.location().lon());
            p.lat = Units(n.location().lat());
            p.place = place;
            p.tags = KeepTextTags(n.tags());
            out_->placeNodes.push_back(std::move(p));
        }
        if (IsTmcTagged(n.tags())) {
            OsmTmcNode t;
            t.id = n.id();
            t.lon = Units(n.location().lon());
            t.lat = Units(n.location().lat());
            t.tags = KeepTextTags(n.tags());
            out_->tmcNodes.push_back(std::move(t));
        }
    }

    void relation(const osmium::Relation& r) {
        const char* type = r.tags().get_value_by_key("type");
        if (type && (std::strcmp(type, "boundary") == 0 || std::strcmp(type, "multipolygon") == 0) &&
            AdminLevel(r.tags()) != 0) {
            relations_.insert(r.id());
        }
    }

    void area(const osmium::Area& a) {
        const int level = AdminLevel(a.tags());
        const char* b = a.tags().get_value_by_key("boundary");
        const bool postcode = b && std::strcmp(b, "postal_code") == 0;
        if (level == 0 && !postcode) return;
        OsmArea area;
        area.id = a.orig_id();
        area.adminLevel = level;
        area.tags = KeepTextTags(a.tags());
        for (const auto& outer : a.outer_rings()) {
            OsmPolygon poly;
            poly.outer = Ring(outer);
            for (const auto& inner : a.inner_rings(outer)) poly.inners.push_back(Ring(inner));
            if (poly.outer.points.size() >= 4) area.polygons.push_back(std::move(poly));
        }
        // A broken boundary gives an empty area: it is left out.
        if (area.polygons.empty()) return;
        if (postcode) {
            out_->postcodeAreas.push_back(std::move(area));
            return;
        }
        if (!a.from_way()) assembled_.insert(area.id);
        out_->areas.push_back(std::move(area));
    }

    size_t seen() const { return relations_.size(); }
    size_t skipped() const {
        size_t n = 0;
        for (int64_t id : relations_) n += assembled_.count(id) ? 0 : 1;
        return n;
    }

private:
    OsmPlaceSet* out_;
    std::set<int64_t> relations_;
    std::set<int64_t> assembled_;
};

}  // namespace

const std::string& TagValue(const TagList& tags, const std::string& key) {
    static const std::string kEmpty;
    for (const auto& [k, v] : tags) {
        if (k == key) return v;
    }
    return kEmpty;
}

bool ReadOsmPlaces(const std::string& path, OsmPlaceSet* out, std::string* error) {
    *out = {};
    try {
        osmium::io::File file(path);
        osmium::area::Assembler::config_type config;
        config.create_empty_areas = false;
        osmium::TagsFilter filter{false};
        filter.add_rule(true, "boundary", "administrative");
        filter.add_rule(true, "boundary", "postal_code");
        osmium::area::MultipolygonManager<osmium::area::Assembler> areas{config, filter};
        osmium::relations::read_relations(file, areas);

        osmium::io::Reader reader(file, osmium::osm_entity_bits::node | osmium::osm_entity_bits::way |
                                            osmium::osm_entity_bits::relation);
        using Index = osmium::index::map::FlexMem<osmium::unsigned_object_id_type, osmium::Location>;
        Index index;
        osmium::handler::NodeLocationsForWays<Index> locations(index);
        locations.ignore_errors();
        PlaceHandler handler(out);
        osmium::apply(reader, locations, handler, areas.handler([&handler](osmium::memory::Buffer&& buffer) {
                          osmium::apply(buffer, handler);
                      }));
        reader.close();
        out->boundariesSeen = handler.seen();
        out->boundariesSkipped = handler.skipped();
    } catch (const std::exception& e) {
        if (error) *error = path + ": " + e.what();
        return false;
    }
    return true;
}

}  // namespace nav::cardbuilder
