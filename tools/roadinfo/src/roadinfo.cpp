/*
 * Turns command-line words into a checked request, then answers it with one line of text about the
 * road nearest a point. Parsing touches no card: it returns a message, or an empty string when the
 * request is complete. The lookup opens the container file, the map database on it and the readers
 * on that, and closes them in the reverse order once the line is built. The snapped link, given a
 * travel direction, feeds both the speed limit search and the road texts.
 */
#include "nav/roadinfo/roadinfo.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <vector>

#include "nav/mapdb/container_file.h"
#include "nav/platform/device_fs.h"
#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/layer_numbering.h"
#include "nav/mapdb/map_db.h"
#include "nav/mapdb/map_header.h"
#include "nav/mapdb/map_queries.h"
#include "nav/screens/map/widgets/road_texts.h"
#include "nav/search/code_page.h"
#include "nav/search/map_readers.h"
#include "nav/text/text.h"
#include "nav/text/text_table.h"

namespace nav::roadinfo {

namespace {

// Leaves *out alone on failure. strtol stops at the first character it cannot use, so "3x" leaves
// end on the x and is refused.
bool ParseInt(const std::string& s, int lo, int hi, int* out) {
    char* end = nullptr;
    const long v = std::strtol(s.c_str(), &end, 10);
    if (s.empty() || *end != 0 || v < lo || v > hi) return false;
    *out = static_cast<int>(v);
    return true;
}

// "YYYY-MM-DDTHH:MM:SSZ" as seconds since 1970.
bool ParseUtc(const std::string& s, int64_t* out) {
    int y, mo, d, h, mi, se;
    char z = 0, extra = 0;
    // The last %c is there to catch trailing text: seven conversions are a full time with its
    // letter, eight mean that something follows it.
    if (std::sscanf(s.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c%c", &y, &mo, &d, &h, &mi, &se, &z, &extra) != 7 ||
        z != 'Z')
        return false;
    if (y < 1970 || y > 2099 || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || se > 59 || h < 0 ||
        mi < 0 || se < 0)
        return false;
    // Days from the civil date (proleptic Gregorian).
    const int yy = y - (mo <= 2);
    // Years are counted from March, so a leap day falls at the end of its year and shifts no later
    // month. 1970-01-01 gives yy 1969, era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 + 135080
    // is 719468, which the subtraction brings to day 0.
    const int era = yy / 400;
    const int yoe = yy - era * 400;
    const int doy = (153 * (mo + (mo > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const int64_t days = int64_t{era} * 146097 + doe - 719468;
    *out = days * 86400 + h * 3600 + mi * 60 + se;
    return true;
}

std::string Utf8(const char16_t* text, int length) {
    return Utf16ToUtf8String(std::u16string_view(text, static_cast<size_t>(length)));
}

// Quotes and backslashes escaped, so a name cannot end its field.
std::string Quoted(const std::string& s) {
    std::string out = "\"";
    // Going byte by byte is enough for UTF-8, where the bytes of a quote or backslash never occur
    // inside a longer character.
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + '"';
}

// The travel direction of link at p for a heading: the direction of the
// link's segment nearest to p that lies within 90 degrees of it.
uint16_t DirectionFor(RoadView& view, const LinkRef& link, MapPoint p, double heading) {
    std::vector<MapPoint> line;
    // With fewer than two points there is no bearing to compare, so the heading is ignored.
    if (view.GetLinkPolyline(link.index(), &line) < 2) return kDirStartToEnd;
    double m[4];
    MapToGrid(p, m);
    double best = 1e300;
    double bearing = 0;
    for (size_t i = 0; i + 1 < line.size(); ++i) {
        // Segment ends are taken relative to p and scaled per axis, which makes p the origin: the
        // squared length of (ex, ey) below is then the squared distance from p.
        const double ax = (line[i].x - p.x) * m[0], ay = (line[i].y - p.y) * m[3];
        const double bx = (line[i + 1].x - p.x) * m[0], by = (line[i + 1].y - p.y) * m[3];
        const double dx = bx - ax, dy = by - ay;
        const double len2 = dx * dx + dy * dy;
        double t = len2 > 0 ? -(ax * dx + ay * dy) / len2 : 0;
        // Clamping keeps the nearest point on the segment itself, not on the line extended beyond
        // its ends.
        t = std::fmax(0, std::fmin(1, t));
        const double ex = ax + t * dx, ey = ay + t * dy;
        const double dist = ex * ex + ey * ey;
        // A segment of no length has no bearing and is passed over. Of equally near segments the
        // first one stays.
        if (dist < best && len2 > 0) {
            best = dist;
            // dx comes first so that 0 lies along +y and 90 along +x, the way the heading is
            // counted.
            bearing = std::atan2(dx, dy) * 180 / M_PI;
        }
    }
    // Folds the difference into 0..180. A bearing of -170 against a heading of 180 differs by 350,
    // which becomes 10, so the travel is start to end.
    double diff = std::fmod(std::fabs(bearing - heading), 360.0);
    if (diff > 180) diff = 360 - diff;
    return diff <= 90 ? kDirStartToEnd : kDirEndToStart;
}

}  // namespace

std::string Usage() {
    return "usage: roadinfo CARD LAT,LON [--heading DEG] [--profile car|caravan|truck] [--class 0-3]\n"
           "                [--units metric|yards|feet] [--utc YYYY-MM-DDTHH:MM:SSZ]\n"
           "  prints link=<col>,<row>,0x<word> class= dual= motorway= country= map= limit_kmh=\n"
           "  source=timed|plain|default|legal|none road=\"<information bar>\" name=\"<link name>\"\n"
           "  --heading  chooses the travel direction on the snapped link (default: its start to end)\n"
           "  --profile  caravan and truck editions apply the legal limits of --class\n"
           "  --utc      the clock counts as set from the GPS at that time: timed limits apply\n";
}

std::string ParseArgs(int argc, char** argv, RoadInfoArgs* a) {
    std::vector<std::string> positional;
    for (int i = 0; i < argc; ++i) {
        const std::string s = argv[i];
        // Only a double dash marks an option, so a southern latitude such as -33.9,18.4 stays
        // positional.
        if (s.rfind("--", 0) != 0) {
            positional.push_back(s);
            continue;
        }
        if (i + 1 >= argc) return s + " wants a value";
        const std::string v = argv[++i];
        if (s == "--heading") {
            char* end = nullptr;
            a->heading = std::strtod(v.c_str(), &end);
            // strtod also accepts "inf" and "nan", which the wrapping below could not bring into
            // range.
            if (v.empty() || *end != 0 || !std::isfinite(a->heading)) return "--heading wants degrees";
            // fmod keeps the sign of its argument, hence the added turn and the second fmod: -90
            // becomes 270, and 450 becomes 90.
            a->heading = std::fmod(std::fmod(a->heading, 360.0) + 360.0, 360.0);
            a->hasHeading = true;
        } else if (s == "--profile") {
            if (v == "car") a->edition = VehicleEdition::kNone;
            else if (v == "caravan") a->edition = VehicleEdition::kCaravan;
            else if (v == "truck") a->edition = VehicleEdition::kTruck;
            else return "--profile wants car, caravan or truck";
        } else if (s == "--class") {
            if (!ParseInt(v, 0, 3, &a->vehicleClass)) return "--class wants 0 to 3";
        } else if (s == "--units") {
            if (v == "metric") a->units = 0;
            else if (v == "yards") a->units = 1;
            else if (v == "feet") a->units = 2;
            else return "--units wants metric, yards or feet";
        } else if (s == "--utc") {
            if (!ParseUtc(v, &a->utc)) return "--utc wants YYYY-MM-DDTHH:MM:SSZ";
            a->hasUtc = true;
        } else {
            return "unknown option " + s;
        }
    }
    if (positional.size() != 2) return "wants CARD and LAT,LON";
    a->card = positional[0];
    char extra = 0;
    // The %c catches text after the longitude. The comparisons are negated so that a NaN, for
    // which every comparison is false, is refused as well.
    if (std::sscanf(positional[1].c_str(), "%lf,%lf%c", &a->lat, &a->lon, &extra) != 2 || !(a->lat >= -90) ||
        !(a->lat <= 90) || !(a->lon >= -180) || !(a->lon <= 180))
        return "LAT,LON wants degrees";
    return {};
}

std::string RoadInfo(const RoadInfoArgs& a, std::string* error) {
    std::filesystem::path path = a.card;
    std::filesystem::path cardDir;
    // For a bare map file cardDir stays empty, and the string archive step further down is
    // skipped.
    if (std::filesystem::is_directory(path)) {
        cardDir = path;
        path = path / "tavrin" / "db" / "navimap.zfs";
    }
    ContainerFile file(1);
    if (const int err = file.OpenHostFile(path); err != 0) {
        *error = path.string() + ": cannot open (error " + std::to_string(err) + ")";
        return {};
    }
    RegisterMapHeaderPart();
    search::RegisterCodePagePart();
    MapDb db;
    // The header that decides the numbering can only be read once the database is open, so this
    // first numbering serves until NumberMapLayersFor replaces it.
    NumberMapLayers(db.layers(), 4, false, false, false, false, false, false);
    int err = db.Open(&file, 8 << 20);
    const MapHeader* header = GetMapHeader(&db);
    if (err != 0 || !header) {
        *error = path.string() + ": not a road map (error " + std::to_string(err) + ")";
        file.Close();
        return {};
    }
    NumberMapLayersFor(db.layers(), *header, false);
    // The file header holds the origin in steps of 1e-5 degrees, so 1300000 means 13 degrees. It
    // is set before DegreesToMap converts the point.
    SetMapOrigin(file.header().originLon * 1e-5, file.header().originLat * 1e-5);
    if (!cardDir.empty()) {
        // The program reads its texts by device path under the card's
        // program folder.
        if (std::filesystem::exists(cardDir / "tavrin" / "app" / "string.arc") &&
            platform::DeviceFs::SetRoot(cardDir / "tavrin")) {
            SetStringArchivePath("\\app\\string.arc");
            SetUiLanguage(0);
        }
    }
    std::string line;
    {
        // The readers work on db, so this block ends them before db and file are closed.
        search::MapReaders rd;
        rd.Open(&db);
        MapPoint p;
        DegreesToMap(a.lon, a.lat, &p);
        LinkRef link;
        if (!rd.roads.isOpen() || SnapToRoad(rd.roads, p, &link) != 0) {
            *error = "no road near the point";
        } else {
            // The link getters take only an index within a tile, so the link's own tile must be
            // the loaded one.
            rd.roads.LoadTile(link.column, link.row);
            const uint16_t oneWay = rd.roads.GetLinkOneWay(link.index());
            uint16_t dir = a.hasHeading ? DirectionFor(rd.roads, link, p, a.heading) : kDirStartToEnd;
            // Without a heading, a link open only from end to start is taken that way. A given
            // heading is kept even against a one-way.
            if (!a.hasHeading && oneWay == kDirEndToStart) dir = kDirEndToStart;
            link.word = static_cast<uint16_t>(link.index() | dir);

            SpeedLimitContext ctx;
            ctx.roads = &rd.roads;
            ctx.guidance = &rd.guidance;
            ctx.places = &rd.places;
            ctx.placeTable = &rd.placeTable;
            ctx.clockSetFromGps = a.hasUtc;
            ctx.utcNow = a.hasUtc ? a.utc : static_cast<int64_t>(std::time(nullptr));
            ctx.imperialDisplay = a.units != 0;
            ctx.edition = a.edition;
            // The car edition ignores --class and passes class 0.
            ctx.vehicleClass = a.edition == VehicleEdition::kNone ? 0 : a.vehicleClass;
            SpeedLimitState state;
            FindRoadSpeedLimit(ctx, link, &state);

            // The limit search was handed this same road view and may have left another tile
            // loaded.
            rd.roads.LoadTile(link.column, link.row);
            const int roadClass = rd.roads.GetLinkClass(link.index());
            const int dual = rd.roads.IsLinkInBitSetB(link.index());
            const int motorway = rd.roads.IsLinkFlag0(link.index());

            RoadTextReaders texts{&rd.roads, &rd.linkNames, &rd.roadNames, header, 0};
            char16_t road[kRoadTextCapacity];
            uint8_t parts[6];
            // Street-type words are stored as written: the short form is the
            // same text, so no font is needed to measure it.
            const int roadLength = GetCurrentRoadText(texts, link, road, 800 - 160, nullptr, parts);
            char16_t name[kRoadTextCapacity];
            const std::u16string fallback = UnnamedRoadText();
            const int nameLength = GetLinkName(texts, link, name, nullptr, nullptr, false, true, fallback);

            char head[256];
            const bool found = state.source != SpeedLimitSource::kNone;
            // Map values 0 and 254 print as "-", while limit_kmh still shows the limit that was
            // found.
            const bool mapValue = found && state.mapLimit != 0 && state.mapLimit != 254;
            std::snprintf(head, sizeof head,
                          "link=%d,%d,0x%04x class=%d dual=%d motorway=%d country=%u map=%s limit_kmh=%u source=%s",
                          link.column, link.row, link.word, roadClass, dual, motorway, found ? state.country : 0u,
                          mapValue ? std::to_string(state.mapLimit).c_str() : "-", found ? state.limitKmh : 0u,
                          SpeedLimitSourceName(state.source));
            // The names are appended outside the fixed buffer, so their length cannot cut the line
            // short.
            line = std::string(head) + " road=" + Quoted(Utf8(road, roadLength)) +
                   " name=" + Quoted(Utf8(name, nameLength)) + "\n";
        }
        rd.Close();
    }
    db.Close();
    file.Close();
    return line;
}

}  // namespace nav::roadinfo
