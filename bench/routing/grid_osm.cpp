/*
 * Streams a square street grid to a file as OpenStreetMap XML, keeping none of it in memory. All
 * nodes come first, row by row, then the north-south streets and then the east-west ones; both
 * parts rely on the same numbering of nodes.
 */
#include "grid_osm.h"

#include <algorithm>
#include <cstdio>

namespace nav::bench {

bool WriteGridOsm(const std::string& path, int lines, const std::string& minor) {
    FILE* out = std::fopen(path.c_str(), "w");
    if (!out) return false;
    const double step = 0.0008;  // degrees: 50 nodes to a 0.04-degree tile
    const double lon0 = 8.0, lat0 = 48.0;
    std::fputs("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<osm version=\"0.6\" generator=\"grid_osm\">\n", out);
    // Ids start at 1 and run along the rows: with 700 lines, x = 3 and y = 2 give 1 + 1400 + 3 =
    // 1404.
    auto node = [&](int x, int y) { return 1 + static_cast<long>(y) * lines + x; };
    for (int y = 0; y < lines; ++y)
        for (int x = 0; x < lines; ++x)
            std::fprintf(out, " <node id=\"%ld\" version=\"1\" lat=\"%.7f\" lon=\"%.7f\"/>\n", node(x, y),
                         lat0 + y * step, lon0 + x * step);
    long way = 1;
    constexpr int kWayNodes = 50;
    for (int horizontal = 0; horizontal < 2; ++horizontal) {
        for (int k = 0; k < lines; ++k) {
            const char* highway = k % 10 == 0 ? "trunk" : minor.c_str();
            // Steps by 49 so that neighbouring ways share a node (0 to 49, 49 to 98) and the
            // street stays connected. The condition keeps a way from having a single node: with 50
            // lines the second start, 49, ends the loop.
            for (int from = 0; from + 1 < lines; from += kWayNodes - 1) {
                const int to = std::min(lines - 1, from + kWayNodes - 1);
                std::fprintf(out, " <way id=\"%ld\" version=\"1\">\n", way++);
                for (int i = from; i <= to; ++i)
                    std::fprintf(out, "  <nd ref=\"%ld\"/>\n", horizontal ? node(i, k) : node(k, i));
                std::fprintf(out, "  <tag k=\"highway\" v=\"%s\"/>\n </way>\n", highway);
            }
        }
    }
    std::fputs("</osm>\n", out);
    // Buffered output may fail only when it is flushed here, so a full disk can still show up as
    // false.
    return std::fclose(out) == 0;
}

}  // namespace nav::bench
