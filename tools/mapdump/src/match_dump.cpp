/*
 * Answers two questions about a road map from the command line: which links lie near a point, and
 * whether IsWarningPointAhead accepts a point for a given link. RunMatchDump gathers the options
 * as text, checks them completely for the chosen mode, and only then opens the map through
 * OpenedMap. The road view of that map is handed to a RoadViewPair, which the matching calls work
 * on. The result is 2 for a bad command line, 1 when the map cannot be opened and 0 otherwise,
 * even if no link is found.
 */
#include "nav/mapdump/match_dump.h"

#include <climits>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "nav/mapdb/container_file.h"
#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/map_db.h"
#include "nav/mapdb/map_header.h"
#include "nav/mapdb/road_match.h"
#include "nav/mapdb/road_view.h"

namespace nav {

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: mapdump MAP --near LAT,LON --radius M [--max N]\n"
                 "       mapdump MAP --ahead COL,ROW,0xWORD --point LAT,LON --radii FIRST,LAST --max-m M\n");
    return 2;
}

// The %c catches text after the second number: "47.1,8.5" converts two fields and passes,
// "47.1,8.5x" converts three and is refused.
bool Pair(const std::string& s, double* a, double* b) {
    char tail = 0;
    return std::sscanf(s.c_str(), "%lf,%lf%c", a, b, &tail) == 2;
}

// Base 0 lets the prefix choose the base, so "0x10" is 16 and "010" is 8. The out value is left
// untouched when the text is refused.
bool Int(const std::string& s, long lo, long hi, long* out) {
    char* end = nullptr;
    const long v = std::strtol(s.c_str(), &end, 0);
    if (s.empty() || *end != '\0' || v < lo || v > hi) return false;
    *out = v;
    return true;
}

// The map opened as the program opens it, with a road view on it.
struct OpenedMap {
    // Declared first so that it is destroyed last: db is opened on the address of file, and view
    // on the address of db.
    ContainerFile file{1};
    MapDb db;
    RoadView view;

    bool Open(const std::string& where) {
        std::filesystem::path path = where;
        std::error_code ec;
        // A directory is taken as the root of a card and completed to the map inside it; a path to
        // a file is used as given.
        if (std::filesystem::is_directory(path, ec)) path = path / "tavrin" / "db" / "navimap.zfs";
        int err = file.OpenHostFile(path);
        if (err != 0) {
            std::fprintf(stderr, "mapdump: %s: cannot open (error %d)\n", path.string().c_str(), err);
            return false;
        }
        RegisterMapHeaderPart();
        err = db.Open(&file, 4 << 20);
        const MapHeader* header = GetMapHeader(&db);
        // The header is needed for the layer numbering below, so a container that opens without
        // one is refused as well.
        if (err != 0 || !header) {
            std::fprintf(stderr, "mapdump: %s: not a road map (error %d)\n", path.string().c_str(), err);
            return false;
        }
        NumberMapLayersFor(db.layers(), *header, false);
        // The header keeps the origin in units of 1e-5 degree, so 850000 becomes 8.5. RunMatchDump
        // calls PointAt only after Open has succeeded, when the origin of this map is in place.
        SetMapOrigin(file.header().originLon * 1e-5, file.header().originLat * 1e-5);
        if ((err = view.Open(&db)) != 0) {
            std::fprintf(stderr, "mapdump: road levels cannot be opened (error %d)\n", err);
            return false;
        }
        return true;
    }
};

MapPoint PointAt(double lat, double lon) {
    MapPoint p;
    DegreesToMap(lon, lat, &p);
    return p;
}

}  // namespace

int RunMatchDump(int argc, char** argv, std::FILE* out) {
    if (argc < 4) return Usage();
    // The first option chooses the mode, so --near or --ahead must come directly after the map.
    const std::string what = argv[2];
    std::string near, radius, max = "10", ahead, point, radii, maxM;
    // Starts at the mode option itself, which is read as the first name and value pair. An option
    // given twice keeps its last value.
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string k = argv[i], v = argv[i + 1];
        if (k == "--near") near = v;
        else if (k == "--radius") radius = v;
        else if (k == "--max") max = v;
        else if (k == "--ahead") ahead = v;
        else if (k == "--point") point = v;
        else if (k == "--radii") radii = v;
        else if (k == "--max-m") maxM = v;
        else return Usage();
    }
    // Program name and map make two arguments and the options come in pairs, so an odd count means
    // an option without its value, which the loop above did not look at.
    if (argc % 2 != 0) return Usage();

    if (what == "--near") {
        double lat = 0, lon = 0, r = 0;
        long n = 0;
        char tail = 0;
        // Written as !(r >= 0) so that a NaN radius is refused too. Options of the --ahead mode
        // must be absent.
        if (!Pair(near, &lat, &lon) || std::sscanf(radius.c_str(), "%lf%c", &r, &tail) != 1 || !(r >= 0) ||
            !Int(max, 0, 1000000, &n) || !ahead.empty() || !point.empty() || !radii.empty() || !maxM.empty()) {
            return Usage();
        }
        OpenedMap m;
        if (!m.Open(argv[1])) return 1;
        RoadViewPair pair;
        pair.Set(&m.view);
        std::vector<NearLink> found;
        FindLinksNearPointAround(pair, PointAt(lat, lon), static_cast<size_t>(n), &found, r);
        for (const NearLink& l : found) {
            std::fprintf(out, "link=%d,%d,0x%04X dist_m=%.1f\n", l.ref.column, l.ref.row, l.ref.word, l.distanceM);
        }
        return 0;
    }
    if (what == "--ahead") {
        int col = 0, row = 0, word = 0;
        double lat = 0, lon = 0;
        int first = 0, last = 0;
        long d = 0;
        char tail = 0;
        // The values are read as int and range-checked before they are narrowed in the call below,
        // so a word of 0x10000 is refused instead of becoming 0. %i takes the word in hexadecimal
        // or decimal.
        if (std::sscanf(ahead.c_str(), "%d,%d,%i%c", &col, &row, &word, &tail) != 3 || col < INT16_MIN ||
            col > INT16_MAX || row < INT16_MIN || row > INT16_MAX || word < 0 || word > 0xFFFF ||
            !Pair(point, &lat, &lon) || std::sscanf(radii.c_str(), "%d,%d%c", &first, &last, &tail) != 2 ||
            first < 0 || last < first || !Int(maxM, 0, INT32_MAX, &d) || !near.empty() || !radius.empty()) {
            return Usage();
        }
        OpenedMap m;
        if (!m.Open(argv[1])) return 1;
        RoadViewPair pair;
        pair.Reset(first, last);
        pair.Set(&m.view);
        const bool yes = IsWarningPointAhead(pair, static_cast<uint16_t>(word), static_cast<int16_t>(col),
                                             static_cast<int16_t>(row), 0, PointAt(lat, lon), static_cast<int32_t>(d));
        // Both answers end with result 0, so a script has to read the printed line.
        std::fprintf(out, "ahead=%d\n", yes ? 1 : 0);
        return 0;
    }
    return Usage();
}

}  // namespace nav
