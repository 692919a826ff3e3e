// roadinfo CARD LAT,LON [--heading DEG] [--profile car|caravan|truck]
//          [--class 0-3] [--units metric|yards|feet] [--utc TIME]
#include <cstdio>
#include <string>

#include "nav/roadinfo/roadinfo.h"

// Exits with 2 and the usage text for a bad command line, 1 when the lookup fails, and 0 after
// printing. A successful line ends in a newline, so an empty one can only mean failure.
int main(int argc, char** argv) {
    nav::roadinfo::RoadInfoArgs args;
    const std::string bad = nav::roadinfo::ParseArgs(argc - 1, argv + 1, &args);
    if (!bad.empty()) {
        std::fprintf(stderr, "roadinfo: %s\n%s", bad.c_str(), nav::roadinfo::Usage().c_str());
        return 2;
    }
    std::string error;
    const std::string line = nav::roadinfo::RoadInfo(args, &error);
    if (line.empty()) {
        std::fprintf(stderr, "roadinfo: %s\n", error.c_str());
        return 1;
    }
    std::fputs(line.c_str(), stdout);
    return 0;
}
