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

#include "grid_osm.h"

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
    if (!nav::bench::WriteGridOsm(argv[1], lines, minor)) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
