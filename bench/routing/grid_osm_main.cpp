// grid_osm FILE.osm [LINES] [MINOR]
//
// Writes the benchmark's generated grid town as an OpenStreetMap extract,
// so that mkcard's time and memory on a map of about a million links can be
// measured: LINES x LINES nodes (700 by default: some 980,000 links) about
// 89 m apart, every tenth street a trunk road (level 0) and the others of
// the class MINOR (secondary, as in the benchmark's grid, or residential,
// which leaves the level-3 network to join across them). Each street is cut
// into ways of at most 50 nodes, as mappers split long roads.
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: grid_osm FILE.osm [LINES] [secondary|residential]\n", stderr);
        return 2;
    }
    const int lines = argc > 2 ? std::atoi(argv[2]) : 700;
    const std::string minor = argc > 3 ? argv[3] : "secondary";
    if (lines < 2 || lines > 2000 || (minor != "secondary" && minor != "residential")) {
        std::fputs("grid_osm: 2..2000 lines; minor class secondary or residential\n", stderr);
        return 2;
    }
    FILE* out = std::fopen(argv[1], "w");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    const double step = 0.0008;  // degrees: 50 nodes to a 0.04-degree tile
    const double lon0 = 8.0, lat0 = 48.0;
    std::fputs("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<osm version=\"0.6\" generator=\"grid_osm\">\n", out);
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
    return std::fclose(out) == 0 ? 0 : 1;
}
