/*
 * Reads an OSM extract into an OsmPlaceSet: places, addresses, house number interpolations, TMC
 * points and roads, administrative and postcode areas, and hints about the country. ReadOsmPlaces
 * goes through the input several times, relations first, because PlaceHandler looks up each node
 * and way in tables that the relations filled. Libosmium assembles the boundary polygons and hands
 * them back to the same handler as areas. Afterwards ExtractCountry decides which country the
 * extract is about, and its answer can be given to CountryTest, which builds a point-in-country
 * test from the assembled level 2 areas.
 */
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

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <exception>
#include <map>
#include <set>

#include "osm/osm_text_tags.h"
#include "osm/osm_values.h"

namespace nav::cardbuilder {

namespace {

// Gives 0 for everything that is not an administrative boundary of level 2 or 4 to 10, so callers
// can use 0 as "not wanted". Level 3 is refused too.
int AdminLevel(const osmium::TagList& tags) {
    const char* b = tags.get_value_by_key("boundary");
    const char* l = tags.get_value_by_key("admin_level");
    if (!b || std::strcmp(b, "administrative") != 0 || !l) return 0;
    char* end = nullptr;
    const long v = std::strtol(l, &end, 10);
    // The whole value must be a number: "4;6" stops at the semicolon and is refused. An empty
    // value parses as 0 and fails the range test.
    if (*end != 0 || !(v == 2 || (v >= 4 && v <= 10))) return 0;
    return static_cast<int>(v);
}

bool IsTmcTagged(const osmium::TagList& tags) {
    for (const osmium::Tag& t : tags) {
        if (std::strncmp(t.key(), "TMC:", 4) == 0) return true;
    }
    return false;
}

// A two-letter country code as lower case, "" when the text is none.
std::string CountryCode(const char* v) {
    if (v == nullptr) return "";
    const std::string t = Trim(v);
    if (t.size() != 2 || !std::isalpha(static_cast<unsigned char>(t[0])) ||
        !std::isalpha(static_cast<unsigned char>(t[1]))) {
        return "";
    }
    std::string lower = t;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // "uk" is folded into "gb", so both spellings count as one country. Codes compared with the
    // result must be lower case and use "gb".
    return lower == "uk" ? "gb" : lower;
}

// Adds one vote for a country. Empty codes are dropped here, so callers can pass the result of
// CountryCode unchecked and "" can't win the count in ExtractCountry.
void Mention(std::map<std::string, size_t>* mentions, const std::string& code) {
    if (!code.empty()) ++(*mentions)[code];
}

OsmRing Ring(const osmium::NodeRefList& ring) {
    OsmRing r;
    for (const auto& n : ring) {
        if (n.location().valid()) r.points.emplace_back(Units(n.location().lon()), Units(n.location().lat()));
    }
    return r;
}

// Collects everything into the OsmPlaceSet it is given, which it doesn't own and which must
// outlive it. CountryRelation and TmcRelation have to run over all relations before the first node
// or way arrives, since node() and way() look up their members. Links between records are kept as
// indexes into the output vectors, which stay right while those vectors grow; nothing may be
// removed or reordered during the read.
class PlaceHandler : public osmium::handler::Handler {
public:
    explicit PlaceHandler(OsmPlaceSet* out) : out_(out) {}

    // One node can give several records: a place, an address, a postcode point and TMC points are
    // tested independently. A node without a valid location gives none, nor a country vote.
    void node(const osmium::Node& n) {
        if (!n.location().valid()) return;
        const char* place = n.tags().get_value_by_key("place");
        Mention(&out_->countryMentions, CountryCode(n.tags().get_value_by_key("addr:country")));
        if (const char* code = n.tags().get_value_by_key("addr:postcode")) {
            out_->addressPostcodes.push_back({code, Units(n.location().lon()), Units(n.location().lat())});
        }
        if (place) {
            const char* code = n.tags().get_value_by_key("country_code");
            // is_in:country_code is consulted only when country_code is absent; a country_code
            // that is no two-letter code gives no vote.
            Mention(&out_->countryMentions, CountryCode(code ? code : n.tags().get_value_by_key("is_in:country_code")));
            OsmPlaceNode p;
            p.id = n.id();
            p.lon = Units(n.location().lon());
            p.lat = Units(n.location().lat());
            p.place = place;
            p.tags = KeepTextTags(n.tags());
            out_->placeNodes.push_back(std::move(p));
        }
        if (const char* number = n.tags().get_value_by_key("addr:housenumber")) {
            // The index is taken before the push, so it names the entry added on the next line.
            // Interpolation() uses it later to find the address of a way's node.
            addressNodes_[n.id()] = out_->addresses.size();
            out_->addresses.push_back(Address(n.tags(), number, Units(n.location().lon()), Units(n.location().lat())));
        }
        if (IsTmcTagged(n.tags())) {
            OsmTmcNode t;
            t.id = n.id();
            t.lon = Units(n.location().lon());
            t.lat = Units(n.location().lat());
            t.tags = KeepTextTags(n.tags());
            out_->tmcNodes.push_back(std::move(t));
        }
        const auto member = tmcMembers_.find(n.id());
        if (member != tmcMembers_.end()) {
            // One point is written for each membership, so a node in two TMC relations gives two,
            // besides the one for its own TMC tags. The relation's tags are sure to be there:
            // TmcRelation stores them before it registers the members.
            for (const auto& [rel, role] : member->second) {
                OsmTmcNode t;
                t.id = n.id();
                t.lon = Units(n.location().lon());
                t.lat = Units(n.location().lat());
                t.tags = tmcRelationTags_[rel];
                t.relation = rel;
                if (role == "positive" || role == "negative" || role == "both") {
                    // The role tells the direction of this node: it
                    // replaces the relation's own Direction.
                    TagList kept;
                    std::string prefix;
                    for (const auto& [k, v] : t.tags) {
                        if (k.rfind("TMC:", 0) == 0 && k.size() > 10 && k.compare(k.size() - 10, 10, ":Direction") == 0) continue;
                        if (k.rfind("TMC:", 0) == 0 && k.size() > 13 &&
                            k.compare(k.size() - 13, 13, ":LocationCode") == 0) {
                            // The new Direction key is built from the key of the location code:
                            // "TMC:cid_58:tabcd_1:LocationCode" gives the prefix
                            // "TMC:cid_58:tabcd_1", and role "positive" then yields
                            // "TMC:cid_58:tabcd_1:Direction" = "positive". Without a LocationCode
                            // key there is no prefix and no Direction is added.
                            prefix = k.substr(0, k.size() - 13);
                        }
                        kept.emplace_back(k, v);
                    }
                    if (!prefix.empty()) kept.emplace_back(prefix + ":Direction", role);
                    t.tags = std::move(kept);
                }
                out_->tmcNodes.push_back(std::move(t));
            }
        }
    }

    // Needs the node locations already filled in on the way, and the nodes already handled,
    // because Interpolation() looks up their addresses.
    void way(const osmium::Way& w) {
        Mention(&out_->countryMentions, CountryCode(w.tags().get_value_by_key("addr:country")));
        if (const char* code = w.tags().get_value_by_key("addr:postcode")) {
            // The middle of the way's located nodes stands for the address.
            int64_t lon = 0, lat = 0, n = 0;
            for (const auto& ref : w.nodes()) {
                if (!ref.location().valid()) continue;
                lon += Units(ref.location().lon());
                lat += Units(ref.location().lat());
                ++n;
            }
            if (n > 0) out_->addressPostcodes.push_back({code, static_cast<int32_t>(lon / n), static_cast<int32_t>(lat / n)});
        }
        if (const char* number = w.tags().get_value_by_key("addr:housenumber")) BuildingAddress(w, number);
        if (const char* kind = w.tags().get_value_by_key("addr:interpolation")) Interpolation(w, kind);
        auto it = boundaryWays_.find(w.id());
        if (it != boundaryWays_.end()) {
            // Counts how many of a boundary's member ways are really in the extract. Neighbouring
            // countries share border ways, so one way may count for several boundaries.
            for (size_t b : it->second) ++out_->countryBoundaries[b].present;
        }
    }

    // The member ways of the country boundaries, read before the ways.
    void CountryRelation(const osmium::Relation& r) {
        if (AdminLevel(r.tags()) != 2) return;
        std::string code = CountryCode(r.tags().get_value_by_key("ISO3166-1:alpha2"));
        if (code.empty()) code = CountryCode(r.tags().get_value_by_key("ISO3166-1"));
        if (code.empty()) return;
        OsmPlaceSet::CountryBoundary b;
        b.code = code;
        std::set<int64_t> seen;
        for (const auto& m : r.members()) {
            // A way listed twice counts once, so the share is one of distinct ways.
            if (m.type() != osmium::item_type::way || !seen.insert(m.ref()).second) continue;
            // The index is that of the entry pushed after the loop. If no way was found nothing is
            // pushed, but then no index was stored either.
            boundaryWays_[m.ref()].push_back(out_->countryBoundaries.size());
            ++b.ways;
        }
        if (b.ways > 0) out_->countryBoundaries.push_back(std::move(b));
    }

    // The TMC relations, read before the nodes: node members become
    // points, way members make a road or segment.
    void TmcRelation(const osmium::Relation& r) {
        const char* type = r.tags().get_value_by_key("type");
        if (!type || strcasecmp(type, "tmc") != 0 || !IsTmcTagged(r.tags())) return;
        tmcRelationTags_[r.id()] = KeepTextTags(r.tags());
        OsmTmcRelation rel;
        rel.id = r.id();
        rel.tags = KeepTextTags(r.tags());
        // One node member is enough to make the relation a point; its way members are then left
        // unused.
        bool nodes = false;
        for (const auto& m : r.members()) {
            if (m.type() == osmium::item_type::node) {
                tmcMembers_[m.ref()].emplace_back(r.id(), m.role());
                nodes = true;
            } else if (m.type() == osmium::item_type::way) {
                rel.ways.push_back(m.ref());
            }
        }
        // Node members make a point; only a relation of ways is a road.
        if (!nodes && !rel.ways.empty()) out_->tmcRelations.push_back(std::move(rel));
    }

    // Only counts: the ids gathered here are compared in skipped() with those that came back as
    // areas. Postcode boundaries have level 0 and are not counted.
    void relation(const osmium::Relation& r) {
        const char* type = r.tags().get_value_by_key("type");
        if (type && (std::strcmp(type, "boundary") == 0 || std::strcmp(type, "multipolygon") == 0) &&
            AdminLevel(r.tags()) != 0) {
            relations_.insert(r.id());
        }
    }

    // Receives the polygons libosmium assembled, from relations as well as from closed ways. An
    // area is either administrative or postal, as both are values of the same boundary tag.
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
            // A closed ring repeats its first point at the end, so a triangle has 4 points and
            // anything shorter encloses nothing. Ring() may also have shortened it by dropping
            // points without a location.
            if (poly.outer.points.size() >= 4) area.polygons.push_back(std::move(poly));
        }
        // A broken boundary gives an empty area: it is left out.
        if (area.polygons.empty()) return;
        if (postcode) {
            out_->postcodeAreas.push_back(std::move(area));
            return;
        }
        // Ways and relations are numbered separately in OSM, so a way's area must not mark a
        // relation with the same number as assembled.
        if (!a.from_way()) assembled_.insert(area.id);
        if (level != 2) {
            // "LI-05": the country of a region or district.
            const char* sub = a.tags().get_value_by_key("ISO3166-2");
            if (sub && std::strlen(sub) > 3 && sub[2] == '-') {
                Mention(&out_->countryMentions, CountryCode(std::string(sub, 2).c_str()));
            }
        }
        out_->areas.push_back(std::move(area));
    }

    // A closed way (a building) stands at the centre of its outline: the
    // mean of its points, the closing one counted once.
    void BuildingAddress(const osmium::Way& w, const char* number) {
        const auto& refs = w.nodes();
        if (refs.size() < 4 || refs.front().ref() != refs.back().ref()) return;
        int64_t lon = 0, lat = 0, n = 0;
        for (size_t k = 0; k + 1 < refs.size(); ++k) {
            if (!refs[k].location().valid()) continue;
            lon += Units(refs[k].location().lon());
            lat += Units(refs[k].location().lat());
            ++n;
        }
        if (n == 0) return;
        out_->addresses.push_back(
            Address(w.tags(), number, static_cast<int32_t>(lon / n), static_cast<int32_t>(lat / n)));
    }

    // Keeps a way only if its kind is odd, even or all and at least two of its nodes carry a house
    // number, since numbers can only be spread between two known ones. Other ways are counted as
    // skipped.
    void Interpolation(const osmium::Way& w, const char* kind) {
        if (std::strcmp(kind, "odd") != 0 && std::strcmp(kind, "even") != 0 && std::strcmp(kind, "all") != 0) {
            ++out_->interpolationsSkipped;
            return;
        }
        OsmInterpolation ip;
        ip.id = w.id();
        ip.kind = kind;
        if (const char* street = w.tags().get_value_by_key("addr:street")) ip.street = Trim(street);
        for (const auto& ref : w.nodes()) {
            if (!ref.location().valid()) continue;
            // Repeated positions are dropped so that no segment of the line has zero length.
            if (!ip.points.empty() && ip.points.back() == std::make_pair(Units(ref.location().lon()),
                                                                         Units(ref.location().lat()))) {
                continue;
            }
            ip.points.emplace_back(Units(ref.location().lon()), Units(ref.location().lat()));
            const auto at = addressNodes_.find(ref.ref());
            if (at == addressNodes_.end()) continue;
            // Pairs the position in ip.points, not in the way's node list, with the index of the
            // address. If the way's first node had no location, its second node becomes point 0.
            ip.numbered.emplace_back(ip.points.size() - 1, at->second);
            // Without a street of its own the way takes the first non-empty one among its numbered
            // nodes.
            if (ip.street.empty()) ip.street = out_->addresses[at->second].street;
        }
        if (ip.numbered.size() < 2) {
            ++out_->interpolationsSkipped;
            return;
        }
        out_->interpolations.push_back(std::move(ip));
    }

    // Shared by nodes and buildings. The place flag tells only that addr:place is present; its
    // text is not kept.
    static OsmAddress Address(const osmium::TagList& tags, const char* number, int32_t lon, int32_t lat) {
        OsmAddress a;
        a.number = number;
        if (const char* street = tags.get_value_by_key("addr:street")) a.street = Trim(street);
        if (const char* code = tags.get_value_by_key("addr:postcode")) a.postcode = code;
        a.place = tags.has_key("addr:place");
        a.lon = lon;
        a.lat = lat;
        return a;
    }

    size_t seen() const { return relations_.size(); }
    // Boundary relations that were seen but gave no usable area. Relations and areas arrive in no
    // fixed order to each other, so the figure is right only after the whole read.
    size_t skipped() const {
        size_t n = 0;
        for (int64_t id : relations_) n += assembled_.count(id) ? 0 : 1;
        return n;
    }

private:
    OsmPlaceSet* out_;
    std::map<int64_t, std::vector<size_t>> boundaryWays_;
    std::map<int64_t, size_t> addressNodes_;  // node id -> its address
    std::set<int64_t> relations_;
    std::set<int64_t> assembled_;
    std::map<int64_t, std::vector<std::pair<int64_t, std::string>>> tmcMembers_;  // node -> (relation, role)
    std::map<int64_t, TagList> tmcRelationTags_;
};

}  // namespace

// Returns the first match, or a static empty string when the key is missing. The reference points
// into the list, so it must not be used after the list is changed or gone.
const std::string& TagValue(const TagList& tags, const std::string& key) {
    static const std::string kEmpty;
    for (const auto& [k, v] : tags) {
        if (k == key) return v;
    }
    return kEmpty;
}

// Inner rings can't widen the box, so only outer ones are read. With no points at all it returns
// false and leaves the box untouched.
bool OuterBox(const std::vector<OsmPolygon>& polygons, OsmBox* box) {
    bool first = true;
    for (const OsmPolygon& poly : polygons) {
        for (const auto& [x, y] : poly.outer.points) {
            if (first) {
                box->minLon = box->maxLon = x;
                box->minLat = box->maxLat = y;
                first = false;
            }
            box->minLon = std::min(box->minLon, x);
            box->maxLon = std::max(box->maxLon, x);
            box->minLat = std::min(box->minLat, y);
            box->maxLat = std::max(box->maxLat, y);
        }
    }
    return !first;
}

namespace {

// Even-odd test: counts the edges crossed to the right of the point. In a square from 0 to 10, the
// point (5, 5) meets the edges at x = 0 and x = 10; only the second lies to its right, one
// crossing, so it is inside. An empty ring never enters the loop and gives false.
bool InOsmRing(const OsmRing& r, int32_t x, int32_t y) {
    bool in = false;
    const auto& p = r.points;
    for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) {
        const double xi = p[i].first, yi = p[i].second, xj = p[j].first, yj = p[j].second;
        // Comparing with > at one end and its opposite at the other counts a corner shared by two
        // edges once. It also rules out horizontal edges before the division, so yj - yi can't be
        // 0 there.
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
    }
    return in;
}

// Borrows its area from the OsmPlaceSet by pointer, so the set must stay alive, with its areas
// unmoved, as long as the shape is used.
struct CountryShape {
    std::string code;
    const OsmArea* area = nullptr;
    int32_t minLon = 0, minLat = 0, maxLon = 0, maxLat = 0;
    bool Holds(int32_t x, int32_t y) const {
        // The box turns away most distant points cheaply before the rings are walked.
        if (x < minLon || x > maxLon || y < minLat || y > maxLat) return false;
        for (const OsmPolygon& poly : area->polygons) {
            // A point in the hole of one polygon may still lie in another, such as an exclave
            // inside a neighbour's enclave, so the search goes on after a hole.
            if (!InOsmRing(poly.outer, x, y)) continue;
            bool hole = false;
            for (const OsmRing& in : poly.inners) hole = hole || InOsmRing(in, x, y);
            if (!hole) return true;
        }
        return false;
    }
};

std::vector<CountryShape> CountryShapes(const OsmPlaceSet& places) {
    std::vector<CountryShape> shapes;
    for (const OsmArea& a : places.areas) {
        if (a.adminLevel != 2) continue;
        std::string code = CountryCode(TagValue(a.tags, "ISO3166-1:alpha2").c_str());
        if (code.empty()) code = CountryCode(TagValue(a.tags, "ISO3166-1").c_str());
        if (code.empty()) continue;
        CountryShape s;
        s.code = code;
        s.area = &a;
        OsmBox box;
        if (!OuterBox(a.polygons, &box)) continue;
        s.minLon = box.minLon;
        s.maxLon = box.maxLon;
        s.minLat = box.minLat;
        s.maxLat = box.maxLat;
        shapes.push_back(std::move(s));
    }
    return shapes;
}

}  // namespace

// The returned function keeps pointers into places.areas when the country has a shape: places must
// outlive it and its areas must not change meanwhile. The code is compared as CountryCode writes
// it, in lower case. Without a shape the answer is the same for every point: true if the code is
// the extract's own country, else false.
std::function<bool(int32_t lon, int32_t lat)> CountryTest(const OsmPlaceSet& places, const std::string& code,
                                                          const std::string& extractCountry) {
    std::vector<CountryShape> own;
    for (CountryShape& shape : CountryShapes(places)) {
        if (shape.code == code) own.push_back(std::move(shape));
    }
    if (!own.empty()) {
        return [own = std::move(own)](int32_t lon, int32_t lat) {
            return std::any_of(own.begin(), own.end(), [&](const CountryShape& s) { return s.Holds(lon, lat); });
        };
    }
    // No closed boundary of that country: an extract cut inside one country
    // holds none of its own.
    const bool all = !code.empty() && code == extractCountry;
    return [all](int32_t, int32_t) { return all; };
}

// Tries three sources in order of strength: roads inside closed country shapes, then the boundary
// with the largest share of its ways present, then the country codes mentioned in tags. Returns ""
// if none gives an answer.
std::string ExtractCountry(const OsmPlaceSet& places, const OsmRoadSet& roads) {
    const std::vector<CountryShape> shapes = CountryShapes(places);
    // An extract cut around a country holds pieces of its neighbours' roads
    // (and sometimes their boundaries): the country is where most roads are.
    std::map<std::string, size_t> roadsIn;
    if (!shapes.empty()) {
        constexpr size_t kSamples = 4000;
        // Takes every road up to 7999 and thins out beyond that: 10000 roads give step 2 and 5000
        // samples. Spacing the samples over the whole list keeps one region from deciding alone.
        const size_t step = std::max<size_t>(1, roads.roads.size() / kSamples);
        for (size_t k = 0; k < roads.roads.size(); k += step) {
            const auto& coords = roads.roads[k].coords;
            if (coords.empty()) continue;
            // The middle point stands for the road, and it votes for the first shape that holds
            // it, so a road has one vote at most.
            const auto [x, y] = coords[coords.size() / 2];
            for (const CountryShape& s : shapes) {
                if (s.Holds(x, y)) {
                    ++roadsIn[s.code];
                    break;
                }
            }
        }
    }
    auto most = [](const std::map<std::string, size_t>& votes) {
        std::string best;
        size_t n = 0;
        for (const auto& [code, count] : votes) {
            // The strict comparison lets the first code in alphabetical order win a tie, which
            // keeps the result the same from run to run.
            if (count > n) {
                best = code;
                n = count;
            }
        }
        return best;
    };
    if (!roadsIn.empty()) return most(roadsIn);
    std::string cut;
    // At least half of a boundary's ways must be present: 60 of 100 qualifies, 45 of 100 doesn't.
    // The bar then rises to the best share so far; on a tie the later boundary wins.
    // CountryRelation stores no boundary with zero ways, so the division holds.
    double share = 0.5;
    for (const OsmPlaceSet::CountryBoundary& b : places.countryBoundaries) {
        const double s = static_cast<double>(b.present) / static_cast<double>(b.ways);
        if (s >= share) {
            cut = b.code;
            share = s;
        }
    }
    if (!cut.empty()) return cut;
    return most(places.countryMentions);
}

// Clears the output first. On failure it returns false with the message in error, if given, and
// the output may hold part of the data, so it must not be used then. The input is read from the
// start several times.
bool ReadOsmPlaces(const std::string& path, OsmPlaceSet* out, std::string* error) {
    *out = {};
    try {
        osmium::io::File file(path);
        osmium::area::Assembler::config_type config;
        // Boundaries that can't be assembled then give no area at all, and show up in the skipped
        // count instead.
        config.create_empty_areas = false;
        osmium::TagsFilter filter{false};
        filter.add_rule(true, "boundary", "administrative");
        filter.add_rule(true, "boundary", "postal_code");
        osmium::area::MultipolygonManager<osmium::area::Assembler> areas{config, filter};
        // First pass: the manager notes which ways the wanted relations need, so it can collect
        // them when they come by in the main pass.
        osmium::relations::read_relations(file, areas);

        PlaceHandler handler(out);
        {
            // Second pass, relations only: fills the handler's member tables before any node or
            // way is read.
            osmium::io::Reader relations(file, osmium::osm_entity_bits::relation);
            while (osmium::memory::Buffer buffer = relations.read()) {
                for (const osmium::Relation& r : buffer.select<osmium::Relation>()) {
                    handler.CountryRelation(r);
                    handler.TmcRelation(r);
                }
            }
            relations.close();
        }

        osmium::io::Reader reader(file, osmium::osm_entity_bits::node | osmium::osm_entity_bits::way |
                                            osmium::osm_entity_bits::relation);
        using Index = osmium::index::map::FlexMem<osmium::unsigned_object_id_type, osmium::Location>;
        Index index;
        osmium::handler::NodeLocationsForWays<Index> locations(index);
        // An extract cut at a border lacks some nodes of its ways. Without this a missing one
        // would throw and end the read; now its location stays invalid, which the handlers test
        // for.
        locations.ignore_errors();
        // The order matters: each object passes the handlers from left to right, so locations are
        // written into a way before PlaceHandler and the area assembly read them. Finished areas
        // come back in buffers and go to PlaceHandler::area.
        osmium::apply(reader, locations, handler, areas.handler([&handler](osmium::memory::Buffer&& buffer) {
                          osmium::apply(buffer, handler);
                      }));
        reader.close();
        // Taken after the main pass, when all relations and areas have reached the handler.
        out->boundariesSeen = handler.seen();
        out->boundariesSkipped = handler.skipped();
    } catch (const std::exception& e) {
        if (error) *error = path + ": " + e.what();
        return false;
    }
    return true;
}

}  // namespace nav::cardbuilder
