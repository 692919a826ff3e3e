/*
 * Reads a command line, then converts one position or a stream of them to text answers. Run fills
 * Options and calls Convert for each pair; Convert reports a bad pair in the answer itself, so one
 * bad line does not stop the rest. With a card, OpenCard must run before the first Convert, since
 * it sets the map origin that DegreesToMap works from without being passed it.
 */
#include "nav/coordconv/coordconv.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <istream>
#include <optional>
#include <ostream>

#include "nav/mapdb/container_file.h"
#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/national_grid.h"

namespace nav::coordconv {

namespace {

// kNone doubles as the mark that no --from or --to has been taken yet, which is how Run turns away
// a second one.
enum class Mode { kNone, kOsgb, kOsgb36, kLocal };

struct Options {
    Mode mode = Mode::kNone;
    double lat0 = 0, lon0 = 0;  // --to local
    bool card = false;
};

constexpr const char* kUsage =
    "usage: coordconv --from osgb   [--card CARD] [EASTING NORTHING]\n"
    "       coordconv --from osgb36 [--card CARD] [LAT LON]\n"
    "       coordconv --to local:LAT0,LON0 [--card CARD] [LAT LON]\n"
    "Without a position: one pair per line from standard input.\n";

std::optional<double> Number(const std::string& s) {
    if (s.empty()) return std::nullopt;
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    // The whole text must be used up: "12x" stops at the x and "abc" at its start. The finite test
    // drops "inf", "nan" and overflows such as 1e999.
    if (*end != '\0' || !std::isfinite(v)) return std::nullopt;
    return v;
}

// The fields of a line, split at blanks, tabs and commas.
std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : line) {
        // The carriage return counts as a separator, so CR LF input works. Runs of separators give
        // no empty fields: "1, 2" is two.
        if (c == ' ' || c == '\t' || c == ',' || c == '\r') {
            if (!cur.empty()) out.push_back(std::move(cur));
            // A moved-from string has no guaranteed content, so it is emptied before reuse.
            cur.clear();
        } else {
            cur.push_back(c);
        }
    }
    if (!cur.empty()) out.push_back(std::move(cur));
    return out;
}

std::string Format(const char* format, double a, double b) {
    char buf[128];
    // The format must take exactly two doubles, so the answer with four values needs two calls.
    std::snprintf(buf, sizeof buf, format, a, b);
    return buf;
}

// One answer line, or "error=<reason>" with false.
bool Convert(const Options& o, const std::vector<std::string>& fields, std::string* line) {
    if (fields.size() != 2) {
        *line = "error=expected two numbers";
        return false;
    }
    const std::optional<double> first = Number(fields[0]);
    const std::optional<double> second = Number(fields[1]);
    if (!first || !second) {
        *line = "error=not a number";
        return false;
    }
    double lon = 0, lat = 0;  // the position map units are given for
    if (o.mode == Mode::kOsgb) {
        const double e = *first, n = *second;
        if (e < 0 || e > kGridMaxEasting) {
            *line = "error=easting outside 0..700000";
            return false;
        }
        if (n < 0 || n > kGridMaxNorthing) {
            *line = "error=northing outside 0..1300000";
            return false;
        }
        double olon = 0, olat = 0;
        // These calls pass longitude before latitude, while input and answers have latitude first;
        // swapping them would still compile.
        GridToLatLon(e, n, &olon, &olat);
        DatumToWgs84(olon, olat, &lon, &lat);
        *line = Format("osgb36_lat=%.9f osgb36_lon=%.9f", olat, olon) + Format(" wgs84_lat=%.9f wgs84_lon=%.9f", lat, lon);
    } else {
        const double inLat = *first, inLon = *second;
        if (std::fabs(inLat) > 90) {
            *line = "error=latitude beyond 90";
            return false;
        }
        if (std::fabs(inLon) > 180) {
            *line = "error=longitude beyond 180";
            return false;
        }
        if (o.mode == Mode::kOsgb36) {
            DatumToWgs84(inLon, inLat, &lon, &lat);
            *line = Format("wgs84_lat=%.9f wgs84_lon=%.9f", lat, lon);
        } else {
            double x = 0, y = 0;
            TransverseMercator(inLon, inLat, o.lon0, o.lat0, &x, &y);
            *line = Format("x_m=%.3f y_m=%.3f", x, y);
            // Input for --to local is WGS84 already, so it serves for the map position unchanged.
            lon = inLon;
            lat = inLat;
        }
    }
    if (o.card) {
        MapPoint p;
        DegreesToMap(lon, lat, &p);
        char buf[64];
        std::snprintf(buf, sizeof buf, " map_x=%d map_y=%d", p.x, p.y);
        *line += buf;
    }
    return true;
}

bool OpenCard(const std::string& where, std::ostream& err) {
    std::filesystem::path path = where;
    std::error_code ec;
    // With ec the test does not throw; a path that does not exist is no directory and is left for
    // OpenHostFile to report.
    if (std::filesystem::is_directory(path, ec)) path = path / "tavrin" / "db" / "navimap.zfs";
    ContainerFile f(1);
    const int rc = f.OpenHostFile(path);
    if (rc != 0) {
        err << "coordconv: " << path.string() << ": cannot open (error " << rc << ")\n";
        return false;
    }
    // The header keeps its origin in units of 1e-5 degree, so 5212345 becomes 52.12345.
    SetMapOrigin(f.header().originLon * 1e-5, f.header().originLat * 1e-5);
    return true;
}

}  // namespace

int Run(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err) {
    Options o;
    std::vector<std::string> position;
    std::string card;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool hasValue = i + 1 < args.size();
        // A repeated mode or a missing value fails these conditions and falls through to the
        // unexpected argument error below.
        if (a == "--from" && hasValue && o.mode == Mode::kNone) {
            const std::string& v = args[++i];
            if (v == "osgb") {
                o.mode = Mode::kOsgb;
            } else if (v == "osgb36") {
                o.mode = Mode::kOsgb36;
            } else {
                err << "coordconv: unknown --from '" << v << "'\n" << kUsage;
                return 2;
            }
        } else if (a == "--to" && hasValue && o.mode == Mode::kNone) {
            const std::string& v = args[++i];
            // "local:51.5,-0.12" loses its six-character prefix and splits into 51.5 and -0.12.
            // Without the prefix the list is empty, so both numbers stay unset and the check below
            // refuses it.
            const std::vector<std::string> f = v.rfind("local:", 0) == 0 ? Fields(v.substr(6)) : std::vector<std::string>{};
            const std::optional<double> lat0 = f.size() == 2 ? Number(f[0]) : std::nullopt;
            const std::optional<double> lon0 = f.size() == 2 ? Number(f[1]) : std::nullopt;
            if (!lat0 || !lon0 || std::fabs(*lat0) > 90 || std::fabs(*lon0) > 180) {
                err << "coordconv: bad --to '" << v << "' (local:LAT0,LON0)\n" << kUsage;
                return 2;
            }
            o.mode = Mode::kLocal;
            o.lat0 = *lat0;
            o.lon0 = *lon0;
        } else if (a == "--card" && hasValue && card.empty()) {
            card = args[++i];
        } else if (a == "--help" || a == "-h") {
            out << kUsage;
            return 0;
        } else if (a.size() > 1 && a[0] == '-' && !Number(a)) {
            // Negative numbers do not end up here: "-0.12" passes Number and is kept as a
            // coordinate.
            err << "coordconv: unexpected argument '" << a << "'\n" << kUsage;
            return 2;
        } else {
            position.push_back(a);
        }
    }
    if (o.mode == Mode::kNone || (!position.empty() && position.size() != 2)) {
        err << kUsage;
        return 2;
    }
    if (!card.empty()) {
        if (!OpenCard(card, err)) return 2;
        o.card = true;
    }
    std::string answer;
    if (!position.empty()) {
        const bool ok = Convert(o, position, &answer);
        out << answer << '\n';
        return ok ? 0 : 1;
    }
    int status = 0;
    std::string line;
    while (std::getline(in, line)) {
        // One bad line sets the status for good, but reading goes on and each line gets its
        // answer.
        if (!Convert(o, Fields(line), &answer)) status = 1;
        out << answer << '\n';
    }
    out.flush();
    return status;
}

}  // namespace nav::coordconv
