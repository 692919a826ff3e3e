/*
 * Writes generated regions as OpenStreetMap XML and turns an extract into a card file. Both
 * generators stream straight to disk: all nodes first, numbered from 1 in the order written, then
 * the ways that refer to those numbers, so the id of a node must be kept until its way is printed.
 * Names given by the caller are escaped before they reach an attribute. The card step takes the
 * path of an extract and runs two readers, the builder and the file writer as a chain that stops
 * at the first failure.
 */
#include "place_grid_osm.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "nav/cardbuilder/osm_card.h"
#include "nav/cardbuilder/osm_places.h"
#include "nav/cardbuilder/osm_roads.h"
#include "nav/text/text.h"

namespace nav::bench {

namespace {

// The grid's south-west corner and its side, in degrees.
constexpr double kLat0 = 48.0;
constexpr double kLon0 = 10.0;
constexpr double kSide = 1.0;

// Goes byte by byte and never rescans its output, so "A&B" gives "A&amp;B"; a second pass would
// escape that ampersand again, so each name must pass through once. UTF-8 bytes of accented
// letters match no case and are copied. An apostrophe may stay, as the attributes are in double
// quotes.
std::string XmlEscaped(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

}  // namespace

bool WritePlaceGridOsm(const std::string& path, const std::vector<std::u16string>& names) {
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return false;
    std::fprintf(f, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<osm version=\"0.6\">\n");
    long id = 1;
    auto node = [&](double lat, double lon) {
        std::fprintf(f, " <node id=\"%ld\" version=\"1\" lat=\"%.7f\" lon=\"%.7f\"/>\n", id, lat, lon);
        return id++;
    };
    // Roads: the grid's border and a cross through its middle, every
    // corner and crossing a shared node.
    const long sw = node(kLat0, kLon0), se = node(kLat0, kLon0 + kSide);
    const long ne = node(kLat0 + kSide, kLon0 + kSide), nw = node(kLat0 + kSide, kLon0);
    const long s = node(kLat0, kLon0 + kSide / 2), n = node(kLat0 + kSide, kLon0 + kSide / 2);
    const long w = node(kLat0 + kSide / 2, kLon0), e = node(kLat0 + kSide / 2, kLon0 + kSide);
    const long mid = node(kLat0 + kSide / 2, kLon0 + kSide / 2);
    // Nine road nodes came before, so the places start at id 10. They are numbered from here by
    // index, and id itself stays put because no node follows them.
    const long firstPlace = id;
    const size_t perRow = static_cast<size_t>(std::ceil(std::sqrt(static_cast<double>(names.size()))));
    // Dividing by perRow + 1 keeps a margin of one pitch inside the border roads. Ten names give
    // perRow 4 and pitch 0.2, so k = 5 is row 1, column 1, at 48.4, 10.4. With no names perRow is
    // 0, but the loop that divides by it does not run.
    const double pitch = kSide / static_cast<double>(perRow + 1);
    static const char* kPlaces[] = {"village", "hamlet", "suburb"};
    for (size_t k = 0; k < names.size(); ++k) {
        const double lat = kLat0 + pitch * static_cast<double>(k / perRow + 1);
        const double lon = kLon0 + pitch * static_cast<double>(k % perRow + 1);
        std::fprintf(f,
                     " <node id=\"%ld\" version=\"1\" lat=\"%.7f\" lon=\"%.7f\">\n"
                     "  <tag k=\"place\" v=\"%s\"/>\n  <tag k=\"name\" v=\"%s\"/>\n </node>\n",
                     firstPlace + static_cast<long>(k), lat, lon, kPlaces[k % 3],
                     XmlEscaped(Utf16ToUtf8String(names[k])).c_str());
    }
    long way = 1;
    auto road = [&](std::vector<long> nodes, const char* highway, const char* name) {
        std::fprintf(f, " <way id=\"%ld\" version=\"1\">\n", way++);
        for (long r : nodes) std::fprintf(f, "  <nd ref=\"%ld\"/>\n", r);
        std::fprintf(f, "  <tag k=\"highway\" v=\"%s\"/>\n  <tag k=\"name\" v=\"%s\"/>\n </way>\n", highway, name);
    };
    road({sw, s, se}, "secondary", "South Road");
    road({se, e, ne}, "secondary", "East Road");
    road({ne, n, nw}, "secondary", "North Road");
    road({nw, w, sw}, "secondary", "West Road");
    road({s, mid, n}, "primary", "Long Road");
    road({w, mid, e}, "primary", "Cross Road");
    std::fprintf(f, "</osm>\n");
    // Closing flushes what is still buffered, so a write that fails only then also returns false.
    return std::fclose(f) == 0;
}

bool WriteStreetGridOsm(const std::string& path, const std::vector<std::u16string>& names, int numberedLinks,
                        const std::string& numberedName, int cityParts, const std::string& cityName) {
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return false;
    std::fprintf(f, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<osm version=\"0.6\">\n");
    long id = 1;
    auto node = [&](double lat, double lon, const std::string& tags = "") {
        if (tags.empty()) {
            std::fprintf(f, " <node id=\"%ld\" version=\"1\" lat=\"%.7f\" lon=\"%.7f\"/>\n", id, lat, lon);
        } else {
            std::fprintf(f, " <node id=\"%ld\" version=\"1\" lat=\"%.7f\" lon=\"%.7f\">\n%s </node>\n", id, lat, lon,
                         tags.c_str());
        }
        return id++;
    };
    // Ways wait here, with names already escaped, until every node is written. An empty name marks
    // a side road.
    std::vector<std::pair<std::vector<long>, std::string>> ways;
    const size_t perRow = static_cast<size_t>(std::ceil(std::sqrt(static_cast<double>(names.size()))));
    const double pitch = kSide / static_cast<double>(perRow + 1);
    // The other three quarters stay free, so neighbouring streets in a row neither touch nor share
    // a node.
    const double length = pitch / 4;  // a quarter of the pitch east
    for (size_t k = 0; k < names.size(); ++k) {
        const double lat = kLat0 + pitch * static_cast<double>(k / perRow + 1);
        const double lon = kLon0 + pitch * static_cast<double>(k % perRow + 1);
        const long a = node(lat, lon), b = node(lat, lon + length);
        ways.push_back({{a, b}, XmlEscaped(Utf16ToUtf8String(names[k]))});
    }
    // The numbered street: 20 m links (1.8e-4 degree of latitude is 20 m;
    // at 48 degrees 2.7e-4 of longitude), a side road at every inner node.
    const double latS = kLat0 - 0.01, step = 2.7e-4, off = 9e-5;
    std::vector<long> street;
    // One node more than links: 3 links give nodes 0 to 3 and side roads at 1 and 2. Each side
    // road starts at the street's own node, which makes a junction there.
    for (int k = 0; k <= numberedLinks; ++k) {
        const double lon = kLon0 + step * k;
        street.push_back(node(latS, lon));
        if (k > 0 && k < numberedLinks) ways.push_back({{street.back(), node(latS - 2 * off, lon)}, ""});
    }
    ways.push_back({street, XmlEscaped(numberedName)});
    for (int k = 0; k < numberedLinks; ++k) {
        const double lon = kLon0 + step * (k + 0.5);
        // The street is drawn eastwards, so side 0, to the north, is its left. Link k = 2 gets 5
        // on the north and 6 on the south, both at its middle, clear of the side roads at its
        // ends.
        for (int side = 0; side < 2; ++side) {
            char tags[256];
            std::snprintf(tags, sizeof tags,
                          "  <tag k=\"addr:housenumber\" v=\"%d\"/>\n  <tag k=\"addr:street\" v=\"%s\"/>\n",
                          2 * k + 1 + side, XmlEscaped(numberedName).c_str());
            node(side == 0 ? latS + off : latS - off, lon, tags);
        }
    }
    // The city's strips reach a little beyond the grid, the numbered
    // street included.
    std::vector<std::vector<long>> strips;
    for (int p = 0; p < cityParts; ++p) {
        // One strip's east is computed like the next one's west, so they meet without a gap: two
        // parts run from 9.999 to 10.5 and from 10.5 to 11.001. With cityParts 0 no boundary is
        // written.
        const double west = kLon0 - 0.001 + (kSide + 0.002) * p / cityParts;
        const double east = kLon0 - 0.001 + (kSide + 0.002) * (p + 1) / cityParts;
        const double south = kLat0 - 0.02, north = kLat0 + kSide + 0.001;
        const long sw = node(south, west), se = node(south, east), ne = node(north, east), nw = node(north, west);
        // The first node is repeated at the end to close the ring.
        strips.push_back({sw, se, ne, nw, sw});
    }
    long way = 1;
    for (const auto& [nodes, name] : ways) {
        std::fprintf(f, " <way id=\"%ld\" version=\"1\">\n", way++);
        for (long r : nodes) std::fprintf(f, "  <nd ref=\"%ld\"/>\n", r);
        std::fprintf(f, "  <tag k=\"highway\" v=\"%s\"/>\n", name.empty() ? "service" : "residential");
        if (!name.empty()) std::fprintf(f, "  <tag k=\"name\" v=\"%s\"/>\n", name.c_str());
        std::fprintf(f, " </way>\n");
    }
    // Boundaries go on with the same way counter, so their ids do not clash with the streets'.
    for (const auto& nodes : strips) {
        std::fprintf(f, " <way id=\"%ld\" version=\"1\">\n", way++);
        for (long r : nodes) std::fprintf(f, "  <nd ref=\"%ld\"/>\n", r);
        std::fprintf(f,
                     "  <tag k=\"boundary\" v=\"administrative\"/>\n  <tag k=\"admin_level\" v=\"8\"/>\n"
                     "  <tag k=\"name\" v=\"%s\"/>\n </way>\n",
                     XmlEscaped(cityName).c_str());
    }
    std::fprintf(f, "</osm>\n");
    return std::fclose(f) == 0;
}

bool BuildOsmCardFile(const std::string& osm, const std::filesystem::path& out, const char* country,
                      cardbuilder::OsmBuildStats* stats, std::string* error) {
    cardbuilder::OsmRoadSet roads;
    cardbuilder::OsmPlaceSet places;
    cardbuilder::OsmCardOptions options;
    options.country = country;
    std::unique_ptr<cardbuilder::RoadMapWriter> writer;
    // The extract is read twice, for roads and then for places. BuildRoadMap must succeed before
    // writer is used, and the && order ensures that; no file is written to out if an earlier step
    // fails.
    return cardbuilder::ReadOsmRoads(osm, &roads, error) && cardbuilder::ReadOsmPlaces(osm, &places, error) &&
           cardbuilder::BuildRoadMap(roads, options, &writer, stats, error, &places) && writer->WriteFile(out, error);
}

}  // namespace nav::bench
