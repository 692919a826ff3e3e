/*
 * Simulates a receiver: DriveFixes lays the path out in one flat metric frame, moves the vehicle
 * along it second by second and adds a random error to its position. Each fix is first printed as
 * NMEA field text and then read back, so it holds the rounded values that a log can carry. NmeaLog
 * later prints sentences from those fixes alone, without the path or the true positions.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "nav/core/civil_time.h"
#include "nav/drivesim/drive.h"

namespace nav::drivesim {

namespace {

constexpr double kMetresPerDegLat = 111320.0;
constexpr double kPi = 3.14159265358979323846;

double MetresPerDegLon(double lat) { return kMetresPerDegLat * std::cos(lat * kPi / 180); }

// A flat frame in metres around a base point.
struct Frame {
    GeoPos base;
    // The longitude scale is fixed at the base's latitude, which makes ToDegrees the inverse of
    // ToMetres but misstates x for points far north or south of the base.
    double mx = 0;
    explicit Frame(GeoPos b) : base(b), mx(MetresPerDegLon(b.lat)) {}
    void ToMetres(GeoPos p, double* x, double* y) const {
        *x = (p.lon - base.lon) * mx;
        *y = (p.lat - base.lat) * kMetresPerDegLat;
    }
    GeoPos ToDegrees(double x, double y) const { return GeoPos{base.lon + x / mx, base.lat + y / kMetresPerDegLat}; }
};

// "ddmm.mmmmm" (or dddmm for longitudes) and its hemisphere letter.
void FormatAngle(double deg, int degreeDigits, char positive, char negative, char* text, size_t size,
                 char* hemisphere) {
    *hemisphere = deg < 0 ? negative : positive;
    const double a = std::min(std::fabs(deg), 180.0);
    int whole = static_cast<int>(a);
    // Minutes in units of 1e-5.
    long long minutes = std::llround((a - whole) * 60 * 1e5);
    // Rounding can reach a full 60 minutes: 51.999999999 degrees gives 6000000 units, which is
    // carried to 52 degrees and 0 minutes instead of printing 60.
    if (minutes >= 6000000) {
        minutes -= 6000000;
        ++whole;
    }
    const unsigned deg3 = static_cast<unsigned>(std::clamp(whole, 0, 180));
    const unsigned m = static_cast<unsigned>(std::clamp(minutes, 0LL, 5999999LL));
    std::snprintf(text, size, "%0*u%02u.%05u", degreeDigits, deg3 % 1000u, (m / 100000u) % 100u, m % 100000u);
}

// The value a reader takes from a printed angle field.
double ReadAngle(const char* text, char hemisphere) {
    const double v = std::strtod(text, nullptr);
    // 5130.75 splits into 51 degrees and 30.75 minutes, which is 51.5125.
    const double d = std::trunc(v * 0.01);
    const double deg = d + (v - 100 * d) / 60;
    return hemisphere == 'S' || hemisphere == 'W' ? -deg : deg;
}

std::string Sentence(const std::string& body) {
    uint8_t sum = 0;
    for (char c : body) sum ^= static_cast<uint8_t>(c);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
    return "$" + body + tail;
}

struct Clock {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

Clock ClockAt(int64_t utc) {
    Clock c;
    // Rounding down keeps secs within 0 to 86399 for times before 1970 too: -1 gives day -1 and
    // 23:59:59.
    const int64_t days = civil::FloorDiv(utc, 86400);
    const int64_t secs = utc - days * 86400;
    int64_t y = 0;
    civil::CivilFromDays(days, &y, &c.month, &c.day);
    c.year = static_cast<int>(y);
    c.hour = static_cast<int>(secs / 3600);
    c.minute = static_cast<int>(secs / 60 % 60);
    c.second = static_cast<int>(secs % 60);
    return c;
}

// The texts of one fix, as the log writes them.
struct FixText {
    char time[16], date[8], lat[16], lon[16], speed[16], course[16], hdop[8];
    char ns = 'N', ew = 'E';
};

}  // namespace

double DrivePath::LengthM() const {
    double total = 0;
    // Each leg is measured at its own start's latitude, while DriveFixes uses one frame for the
    // whole path, so the last alongM may differ a little from this sum.
    for (size_t i = 1; i < points.size(); ++i) total += MetresBetween(points[i - 1], points[i]);
    return total;
}

double MetresBetween(GeoPos a, GeoPos b) {
    const Frame f(a);
    double x = 0, y = 0;
    f.ToMetres(b, &x, &y);
    return std::hypot(x, y);
}

std::vector<DriveFix> DriveFixes(const DrivePath& path, const FixOptions& options) {
    std::vector<DriveFix> out;
    // At least two points and a speed for each leg are needed, else there are no fixes; surplus
    // speeds are ignored.
    if (path.points.size() < 2 || path.speedMps.size() + 1 < path.points.size()) return out;
    const Frame frame(path.points.front());
    const size_t n = path.points.size();
    std::vector<double> xs(n), ys(n), len(n - 1);
    for (size_t i = 0; i < n; ++i) frame.ToMetres(path.points[i], &xs[i], &ys[i]);
    for (size_t i = 0; i + 1 < n; ++i) len[i] = std::hypot(xs[i + 1] - xs[i], ys[i + 1] - ys[i]);

    // The generator's numbers are the same everywhere, but normal_distribution may turn them into
    // different values in another standard library.
    std::mt19937 rng(options.seed);
    const double keep = std::clamp(options.noise.keep, 0.0, 0.999);
    std::normal_distribution<double> gauss(0.0, options.noise.sigmaM);
    // Keeps the variance level: with keep 0.9, fresh is sqrt(0.19), and 0.81 + 0.19 makes 1 times
    // the variance. The first error is drawn at full sigma, so this holds from the first fix.
    const double fresh = std::sqrt(1 - keep * keep);
    double ex = gauss(rng), ey = gauss(rng);

    size_t seg = 0;    // segment the vehicle is on
    double at = 0;     // metres into it
    double along = 0;  // metres since the start
    for (int64_t t = 0;; ++t) {
        // Skip segments of no length (and a start at a segment's end).
        while (seg + 1 < n - 1 && at >= len[seg] - 1e-9) {
            at -= len[seg];
            ++seg;
        }
        // The end, give or take the rounding of the steps.
        const bool done = seg + 1 >= n - 1 && at >= len[seg] - 1e-6;
        const double f = len[seg] > 0 ? std::min(at / len[seg], 1.0) : 1.0;
        const double x = xs[seg] + (xs[seg + 1] - xs[seg]) * f;
        const double y = ys[seg] + (ys[seg + 1] - ys[seg]) * f;
        const double speed = path.speedMps[seg];
        // East goes in first, so the angle runs clockwise from north: due east gives 90, due west
        // -90, which becomes 270.
        double course = std::atan2(xs[seg + 1] - xs[seg], ys[seg + 1] - ys[seg]) * 180 / kPi;
        if (course < 0) course += 360;

        DriveFix d;
        d.truth = frame.ToDegrees(x, y);
        d.alongM = along;
        const GeoPos reported = frame.ToDegrees(x + ex, y + ey);

        FixText s;
        const Clock c = ClockAt(options.startUtc + t);
        std::snprintf(s.time, sizeof s.time, "%02d%02d%02d.00", c.hour, c.minute, c.second);
        std::snprintf(s.date, sizeof s.date, "%02d%02d%02d", c.day, c.month, c.year % 100);
        FormatAngle(reported.lat, 2, 'N', 'S', s.lat, sizeof s.lat, &s.ns);
        FormatAngle(reported.lon, 3, 'E', 'W', s.lon, sizeof s.lon, &s.ew);
        std::snprintf(s.speed, sizeof s.speed, "%.2f", speed * 3600 / 1852);
        // Rounding to tenths comes first, so 359.96 turns into 360 and then 0, and not into the
        // 359 that cutting alone would give.
        double shown = std::round(course * 10) / 10;
        if (shown >= 360) shown -= 360;
        std::snprintf(s.course, sizeof s.course, "%.1f", shown);
        std::snprintf(s.hdop, sizeof s.hdop, "%.1f", options.hdop);

        GpsFix& g = d.fix;
        g.valid = 1;
        g.satellitesUsed = options.satellites;
        g.latitude = ReadAngle(s.lat, s.ns);
        g.longitude = ReadAngle(s.lon, s.ew);
        g.course = static_cast<int32_t>(shown);
        // The field holds metres per hour: 13.89 m/s prints as 27.00 knots, and 27 x 1852 is
        // 50004.
        g.speedMph = static_cast<int32_t>(std::strtod(s.speed, nullptr) * 1852);
        g.year = c.year;
        g.month = c.month;
        g.day = c.day;
        g.hour = c.hour;
        g.minute = c.minute;
        g.second = c.second;
        g.detailKind = kGpsDetailNmeaGga;
        g.hdopX10 = static_cast<uint8_t>(std::strtod(s.hdop, nullptr) * 10);
        d.errorM = MetresBetween(d.truth, GeoPos{g.longitude, g.latitude});
        out.push_back(d);
        if (done) break;

        ex = keep * ex + fresh * gauss(rng);
        ey = keep * ey + fresh * gauss(rng);
        // One second of driving, each segment at its own speed.
        double left = 1.0;
        while (left > 0) {
            // The floor lets a leg with speed 0 be crossed at 0.1 m/s, so the drive still ends;
            // the fixes there report the path's own speed.
            const double v = std::max(path.speedMps[seg], 0.1);
            const double toEnd = (len[seg] - at) / v;
            // With 4 m left at 10 m/s, 0.4 s go to this segment and the other 0.6 s to the next
            // one at its speed. On the last segment the step is cut at the end point.
            if (toEnd > left || seg + 1 >= n - 1) {
                const double step = std::min(v * left, len[seg] - at);
                at += step;
                along += step;
                break;
            }
            along += len[seg] - at;
            left -= toEnd;
            at = 0;
            ++seg;
        }
    }
    return out;
}

std::vector<GpsFix> FixesOf(const std::vector<DriveFix>& drive) {
    std::vector<GpsFix> out;
    out.reserve(drive.size());
    for (const DriveFix& d : drive) out.push_back(d.fix);
    return out;
}

std::string NmeaLog(const std::vector<DriveFix>& drive) {
    std::string log;
    char body[160];
    for (const DriveFix& d : drive) {
        const GpsFix& g = d.fix;
        FixText s;
        std::snprintf(s.time, sizeof s.time, "%02d%02d%02d.00", g.hour, g.minute, g.second);
        std::snprintf(s.date, sizeof s.date, "%02d%02d%02d", g.day, g.month, g.year % 100);
        FormatAngle(g.latitude, 2, 'N', 'S', s.lat, sizeof s.lat, &s.ns);
        FormatAngle(g.longitude, 3, 'E', 'W', s.lon, sizeof s.lon, &s.ew);
        std::snprintf(body, sizeof body, "GPGGA,%s,%s,%c,%s,%c,1,%02d,%.1f,0.0,M,0.0,M,,", s.time, s.lat, s.ns, s.lon,
                      s.ew, g.satellitesUsed, g.hdopX10 / 10.0);
        log += Sentence(body);
        // Course is held in whole degrees, so its tenth is a constant 0; speed goes back from
        // metres per hour to knots.
        std::snprintf(body, sizeof body, "GPRMC,%s,A,%s,%c,%s,%c,%.2f,%d.%d,%s,,,A", s.time, s.lat, s.ns, s.lon, s.ew,
                      g.speedMph / 1852.0, g.course, 0, s.date);
        log += Sentence(body);
    }
    return log;
}

}  // namespace nav::drivesim
