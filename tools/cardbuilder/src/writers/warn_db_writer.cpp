/*
 * Turns warning points into text lines and writes them to a file. WarnDbLines builds the lines
 * through WarnDbPointLine, which splits both coordinates, derives a key from the latitude seconds
 * and scrambles the byte-sized fields with it. WriteWarnDb takes finished lines, whoever made
 * them, and ends with WriteInfFor for the same path.
 */
#include "nav/cardbuilder/warn_db_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

#include "nav/traffic/warn_db_format.h"
#include "writers/write_helpers.h"

namespace nav::cardbuilder {

namespace {
namespace warn_db_writer {

// One coordinate as the file holds it: hemisphere, whole degrees and
// minutes, and seconds in ten-thousandths. The point is placed in the
// middle of its 1e-5 degree cell, so that the reader's truncation lands on
// the cell whatever the rounding of its arithmetic.
struct Sexagesimal {
    char hemisphere;
    int degrees;
    int minutes;
    int64_t secondsE4;
};

Sexagesimal Split(int32_t units, char positive, char negative) {
    // Widened before negating, since the lowest int32_t has no positive counterpart in 32 bits.
    const int64_t m = units < 0 ? -int64_t{units} : int64_t{units};
    const int64_t rest = m % 100000;
    // (rest + 0.5) x 1e-5 degree in 1e-4 seconds.
    const int64_t withinDegree = (2 * rest + 1) * 180;
    Sexagesimal s;
    s.hemisphere = units < 0 ? negative : positive;
    s.degrees = static_cast<int>(m / 100000);
    // 5212345 units are 52 degrees and rest 12345, so withinDegree is 24691 x 180 = 4444380. That
    // holds 7 minutes of 600000 and leaves 244380, or 24.4380 seconds. The largest rest, 99999,
    // gives 35999820, so minutes never reach 60.
    s.minutes = static_cast<int>(withinDegree / 600000);
    s.secondsE4 = withinDegree - int64_t{s.minutes} * 600000;
    return s;
}

std::string Fraction4(int64_t e4) {
    char buf[8];
    std::snprintf(buf, sizeof buf, ".%04d", static_cast<int>(e4 % 10000));
    return buf;
}

}  // namespace warn_db_writer
}  // namespace

namespace ww = warn_db_writer;

std::string WarnDbPointLine(const WarnDbPoint& point, int cutAfterField) {
    const ww::Sexagesimal lat = ww::Split(point.lat, kWarnDbNorth, kWarnDbSouth);
    const ww::Sexagesimal lon = ww::Split(point.lon, kWarnDbEast, kWarnDbWest);
    const int64_t lineKey = lat.secondsE4 / 10000;
    // Scrambling subtracts from this key modulo 256, so the same subtraction undoes it: with key
    // 100, 52 becomes 48, and 100 - 48 is 52 again. lineKey itself goes out in the latitude
    // seconds field, only offset, so the line carries what decoding needs.
    const int byteKey = static_cast<int>((kWarnDbByteConstant - lineKey) & 0xFF);
    const auto scrambled = [byteKey](int v) { return std::to_string((byteKey - v) & 0xFF); };
    // Zero goes in as the sentinel where the format allows it.
    const auto orSentinel = [&](int v) { return v == 0 ? std::to_string(kWarnDbSentinel) : scrambled(v); };

    std::string value;
    if (point.type == kWarnTypeLowBridge) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.2f", point.value);
        value = buf;
    } else {
        // Rounded and clamped first, because scrambling keeps only the low eight bits.
        value = orSentinel(static_cast<int>(std::clamp(std::round(point.value), 0.0, 255.0)));
    }
    const std::string fields[kWarnDbPointFields] = {
        scrambled(lat.hemisphere),
        orSentinel(lat.degrees),
        orSentinel(lat.minutes),
        std::to_string(kWarnDbSecondsOffset + lineKey) + ww::Fraction4(lat.secondsE4),
        scrambled(lon.hemisphere),
        orSentinel(lon.degrees),
        orSentinel(lon.minutes),
        orSentinel(static_cast<int>(lon.secondsE4 / 10000)) + ww::Fraction4(lon.secondsE4),
        scrambled(point.direction),
        orSentinel(point.type),
        orSentinel(point.subKind),
        value,
        orSentinel(point.unit),
    };
    const int count = cutAfterField > 0 ? std::min(cutAfterField, kWarnDbPointFields) : kWarnDbPointFields;
    std::string line;
    for (int i = 0; i < count; ++i) line += (i == 0 ? "" : ",") + fields[i];
    return line;
}

std::string WarnDbSwitchLine(int value) { return std::string(kWarnDbLowBridgeField) + "," + std::to_string(value); }

std::string WarnDbOverlongLine(const std::string& head, const std::string& rest) {
    std::string line = head;
    // Pads a short head so that rest starts right after the characters a buffer of this size holds
    // beside its terminator; a longer head stays as it is.
    if (line.size() < kWarnDbLineBuffer - 1) line.append(kWarnDbLineBuffer - 1 - line.size(), ',');
    return line + rest;
}

std::vector<std::string> WarnDbLines(const std::vector<WarnDbPoint>& points) {
    std::vector<std::string> lines;
    if (std::any_of(points.begin(), points.end(), [](const WarnDbPoint& p) { return p.type == kWarnTypeLowBridge; })) {
        lines.push_back(WarnDbSwitchLine(1));
    }
    for (const WarnDbPoint& p : points) lines.push_back(WarnDbPointLine(p));
    return lines;
}

bool WriteWarnDb(const std::filesystem::path& file, const std::vector<std::string>& lines,
                 const LayoutOptions& options, std::string* error) {
    {
        // Binary mode keeps the explicit CR LF from being changed on Windows.
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        for (const std::string& line : lines) out << line << "\r\n";
        // Closing flushes, so the check below also sees a late write error; an open that failed
        // shows there too.
        out.close();
        if (!out) return Fail(error, "cannot write " + file.string());
    }
    return WriteInfFor(file, options, error);
}

}  // namespace nav::cardbuilder
