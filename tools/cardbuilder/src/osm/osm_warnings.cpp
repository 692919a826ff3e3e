/*
 * Collects road warning data from an OSM extract in two passes over the same file. The first pass
 * reads ways and relations: height limits, school zone ways and enforcement relations, whose nodes
 * are noted by id alone. Those ids then fill a lookup table that the second pass completes with
 * positions and tags while it also gathers camera and school zone nodes. Finally the table's
 * entries are copied back into the relations and ways.
 */
#include "nav/cardbuilder/osm_warnings.h"

#include <osmium/handler.hpp>
#include <osmium/io/any_input.hpp>
#include <osmium/visitor.hpp>

#include <exception>
#include <string_view>
#include <unordered_map>

#include "osm/osm_values.h"

namespace nav::cardbuilder {

namespace {
namespace osm_warnings {

TagList TagsOf(const osmium::TagList& tags) {
    TagList out;
    for (const osmium::Tag& t : tags) out.emplace_back(t.key(), t.value());
    return out;
}

// A missing key never matches. Outer spaces are ignored but case is not: " school_zone " matches
// school_zone, "School_Zone" does not.
bool TagIs(const osmium::TagList& tags, const char* key, std::string_view value) {
    const char* v = tags.get_value_by_key(key);
    return v != nullptr && Trim(v) == value;
}

// Ways and relations come after the nodes in an extract: they are read
// first, so that the second pass knows which nodes to keep.
class WayRelationHandler : public osmium::handler::Handler {
public:
    explicit WayRelationHandler(OsmWarningSet* out) : out_(out) {}

    void way(const osmium::Way& w) {
        // Taken before the school zone test, so a way without a hazard tag still gives its height,
        // as untouched tag text.
        if (const char* height = w.tags().get_value_by_key("maxheight")) out_->wayHeights.emplace(w.id(), height);
        if (!TagIs(w.tags(), "hazard", "school_zone")) return;
        OsmSchoolWay school;
        school.wayId = w.id();
        // Only the id is known in this pass; the false flag and zero position stand until the node
        // is found.
        for (const auto& nr : w.nodes()) school.nodes.push_back(OsmWarnNode{nr.ref(), false, 0, 0, {}});
        out_->schoolWays.push_back(std::move(school));
    }

    void relation(const osmium::Relation& rel) {
        if (!TagIs(rel.tags(), "type", "enforcement")) return;
        OsmEnforcement e;
        e.relationId = rel.id();
        e.tags = TagsOf(rel.tags());
        for (const auto& m : rel.members()) {
            if (m.type() != osmium::item_type::node) continue;
            const std::string_view role = m.role();
            if (role == "device") e.devices.push_back(m.ref());
            // Every device goes into the devices list, but from, to and device hold one node each.
            // Id 0 marks an empty slot, so with devices 7 and 9 the list gets both and the slot
            // keeps 7.
            OsmWarnNode* slot = role == "from"     ? &e.from
                                : role == "to"     ? &e.to
                                : role == "device" ? &e.device
                                                   : nullptr;
            if (slot != nullptr && slot->id == 0) slot->id = m.ref();
        }
        out_->enforcements.push_back(std::move(e));
    }

private:
    OsmWarningSet* out_;
};

class NodeHandler : public osmium::handler::Handler {
public:
    NodeHandler(OsmWarningSet* out, std::unordered_map<int64_t, OsmWarnNode>* wanted) : out_(out), wanted_(wanted) {}

    void node(const osmium::Node& n) {
        // A wanted node without a valid location keeps its placeholder, flag still false.
        if (!n.location().valid()) return;
        const auto it = wanted_->find(n.id());
        const bool camera = TagIs(n.tags(), "highway", "speed_camera");
        const bool school = TagIs(n.tags(), "hazard", "school_zone");
        if (it == wanted_->end() && !camera && !school) return;
        // Longitude 13.377704 becomes 1337770 map units.
        OsmWarnNode node{n.id(), true, Units(n.location().lon()), Units(n.location().lat()), TagsOf(n.tags())};
        // One node may be wanted, a camera and a school zone at once, so it is copied here and
        // moved only at its last use.
        if (it != wanted_->end()) it->second = node;
        if (camera) out_->cameras.push_back(node);
        if (school) out_->schoolNodes.push_back(std::move(node));
    }

private:
    OsmWarningSet* out_;
    std::unordered_map<int64_t, OsmWarnNode>* wanted_;
};

}  // namespace osm_warnings
}  // namespace

bool ReadOsmWarnings(const std::string& path, OsmWarningSet* out, std::string* error) {
    namespace ow = osm_warnings;
    *out = {};
    try {
        osmium::io::File file(path);
        {
            osmium::io::Reader reader(file, osmium::osm_entity_bits::way | osmium::osm_entity_bits::relation);
            ow::WayRelationHandler handler(out);
            osmium::apply(reader, handler);
            // Closing explicitly lets a late read error reach the catch below; the destructor
            // would swallow it.
            reader.close();
        }
        std::unordered_map<int64_t, OsmWarnNode> wanted;
        for (const OsmEnforcement& e : out->enforcements) {
            for (const OsmWarnNode* n : {&e.from, &e.to, &e.device}) {
                if (n->id != 0) wanted.emplace(n->id, *n);
            }
        }
        for (const OsmSchoolWay& w : out->schoolWays) {
            for (const OsmWarnNode& n : w.nodes) wanted.emplace(n.id, n);
        }
        osmium::io::Reader reader(file, osmium::osm_entity_bits::node);
        ow::NodeHandler handler(out, &wanted);
        osmium::apply(reader, handler);
        reader.close();
        for (OsmEnforcement& e : out->enforcements) {
            for (OsmWarnNode* n : {&e.from, &e.to, &e.device}) {
                // The lookup cannot throw, as every nonzero id was entered above; a node absent
                // from the extract comes back as its placeholder.
                if (n->id != 0) *n = wanted.at(n->id);
            }
        }
        for (OsmSchoolWay& w : out->schoolWays) {
            for (OsmWarnNode& n : w.nodes) {
                n = wanted.at(n.id);
                n.tags.clear();
            }
        }
    } catch (const std::exception& e) {
        if (error) *error = path + ": " + e.what();
        return false;
    }
    return true;
}

}  // namespace nav::cardbuilder
