#include "place_grid_osm.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "nav/text/text.h"

namespace nav::bench {

namespace {

// The grid's south-west corner and its side, in degrees.
constexpr double kLat0 = 48.0;
constexpr double kLon0 = 10.0;
constexpr double kSide = 1.0;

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
    const long firstPlace = id;
    const size_t perRow = static_cast<size_t>(std::ceil(std::sqrt(static_cast<double>(names.size()))));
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
    return std::fclose(f) == 0;
}

}  // namespace nav::bench
