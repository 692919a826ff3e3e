#include "nav/cardbuilder/golf_db_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "writers/write_helpers.h"

namespace nav::cardbuilder {

namespace {
namespace golf_db_writer {

// The position scrambling of golf.db. Its two constants belong to the
// data: the program's reader uses the same ones.
//   kKeyBase   B = 81920: a position's key is B minus the longitude's
//              seconds in hundredths (the fourth field, written plain).
//   kReserved  R = 97: a degree or minute field holding R stands for 0.
// Hemisphere fields hold key - character code ('E'/'W', 'N'/'S'); degree
// and minute fields key - value (R for 0). The eighth field holds the
// latitude's seconds times the key; a reader divides it by R instead when
// its integer part is R, so such a value is moved just off R.
constexpr int64_t kKeyBase = 81920;
constexpr int64_t kReserved = 97;

// A reader holds attribute values and texts of at most this many bytes.
constexpr size_t kValueLimit = 127;

std::string Scrambled(int64_t key, int64_t value) {
    return std::to_string(value == 0 ? kReserved : key - value);
}

// The value escaped for an attribute or a text, cut before the character
// (or entity) that would pass the reader's limit.
std::string Escaped(const std::string& value) {
    std::string out;
    size_t i = 0;
    while (i < value.size()) {
        const unsigned char c = static_cast<unsigned char>(value[i]);
        size_t len = 1;
        if (c >= 0xF0) {
            len = 4;
        } else if (c >= 0xE0) {
            len = 3;
        } else if (c >= 0xC0) {
            len = 2;
        }
        if (i + len > value.size()) len = value.size() - i;
        std::string piece;
        switch (c) {
            case '&': piece = "&amp;"; break;
            case '<': piece = "&lt;"; break;
            case '>': piece = "&gt;"; break;
            case '"': piece = "&quot;"; break;
            case '\'': piece = "&apos;"; break;
            default: piece = value.substr(i, len); break;
        }
        if (out.size() + piece.size() > kValueLimit) break;
        out += piece;
        i += len;
    }
    return out;
}

void Attribute(std::string* out, const char* name, const std::string& value) {
    *out += ' ';
    *out += name;
    *out += "=\"";
    *out += Escaped(value);
    *out += '"';
}

void OptionalAttribute(std::string* out, const char* name, const std::optional<std::string>& value) {
    if (value) Attribute(out, name, *value);
}

constexpr const char* kEol = "\r\n";

}  // namespace golf_db_writer
}  // namespace

namespace gw = golf_db_writer;

std::string GolfDbPositionText(const GolfDbPoint& point) {
    // Longitude: whole hundredths of a second, rounded once so that the
    // carry reaches minutes and degrees.
    const int64_t lonHundredths = std::llround(std::fabs(point.lon) * 360000.0);
    const int64_t lonDegrees = lonHundredths / 360000;
    const int64_t lonMinutes = lonHundredths % 360000 / 6000;
    const int64_t lonSeconds = lonHundredths % 6000;
    const int64_t key = gw::kKeyBase - lonSeconds;

    const double latAbs = std::fabs(point.lat) * 3600.0;
    const double latDegrees = std::floor(latAbs / 3600.0);
    const double latMinutes = std::floor((latAbs - latDegrees * 3600.0) / 60.0);
    const double latSeconds = std::max(0.0, latAbs - latDegrees * 3600.0 - latMinutes * 60.0);

    char eighth[48];
    std::snprintf(eighth, sizeof eighth, "%.4f", latSeconds * static_cast<double>(key));
    if (std::atoll(eighth) == gw::kReserved) {
        // Off the reserved integer part by the nearer side; the error is
        // below 1/key of a second.
        std::snprintf(eighth, sizeof eighth, "%.4f",
                      std::strtod(eighth, nullptr) < gw::kReserved + 0.5 ? gw::kReserved - 0.0001
                                                                          : gw::kReserved + 1.0);
    }

    std::string text;
    text += std::to_string(key - (point.lon < 0 ? 'W' : 'E'));
    text += ',' + gw::Scrambled(key, lonDegrees);
    text += ',' + gw::Scrambled(key, lonMinutes);
    text += ',' + std::to_string(lonSeconds);
    text += ',' + std::to_string(key - (point.lat < 0 ? 'S' : 'N'));
    text += ',' + gw::Scrambled(key, static_cast<int64_t>(latDegrees));
    text += ',' + gw::Scrambled(key, static_cast<int64_t>(latMinutes));
    text += ',';
    text += eighth;
    return text;
}

std::string GolfDbText(const std::vector<GolfDbCourse>& courses) {
    using gw::Attribute;
    using gw::kEol;
    using gw::OptionalAttribute;
    std::string out;
    for (const GolfDbCourse& c : courses) {
        out += "<GC";
        Attribute(&out, "NM", c.name);
        out += '>';
        out += kEol;
        out += "<HD";
        OptionalAttribute(&out, "AD", c.address);
        OptionalAttribute(&out, "PS", c.postcode);
        if (c.club) Attribute(&out, "WX", GolfDbPositionText(*c.club));
        OptionalAttribute(&out, "PH", c.phone);
        OptionalAttribute(&out, "WB", c.web);
        OptionalAttribute(&out, "ST", c.text);
        OptionalAttribute(&out, "DU", c.distanceUnit);
        out += '>';
        out += kEol;
        for (const std::string& colour : c.teeColours) {
            out += "<TC>" + gw::Escaped(colour) + "</TC>" + kEol;
        }
        out += std::string("</HD>") + kEol + "<BD>" + kEol;
        for (const GolfDbHole& h : c.holes) {
            out += "<HL";
            Attribute(&out, "NO", std::to_string(h.number));
            Attribute(&out, "WX", GolfDbPositionText(h.point));
            out += '>';
            out += kEol;
            for (const GolfDbTeeBox& t : h.tees) {
                out += "<TB";
                OptionalAttribute(&out, "TY", t.type);
                Attribute(&out, "YD", std::to_string(t.distance));
                Attribute(&out, "PA", std::to_string(t.par));
                Attribute(&out, "SI", std::to_string(t.strokeIndex));
                out += std::string("></TB>") + kEol;
            }
            for (const GolfDbGreenPoint& g : h.green) {
                out += "<GR";
                // The reader takes a green point's position only once it
                // knows which point it is.
                if (g.positionFirst) Attribute(&out, "WX", GolfDbPositionText(g.position));
                Attribute(&out, "TY", g.type);
                if (!g.positionFirst) Attribute(&out, "WX", GolfDbPositionText(g.position));
                out += std::string("></GR>") + kEol;
            }
            for (const GolfDbHazard& z : h.hazards) {
                out += "<TR";
                Attribute(&out, "TY", z.type);
                Attribute(&out, "WX", GolfDbPositionText(z.position));
                if (z.side) Attribute(&out, "PO", std::to_string(*z.side));
                out += std::string("></TR>") + kEol;
            }
            out += std::string("</HL>") + kEol;
        }
        out += std::string("</BD>") + kEol + "</GC>" + kEol;
    }
    return out;
}

bool WriteGolfDb(const std::filesystem::path& file, const std::vector<GolfDbCourse>& courses, std::string* error) {
    const std::string text = GolfDbText(courses);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    if (!out) return Fail(error, "cannot write " + file.string());
    return true;
}

}  // namespace nav::cardbuilder
